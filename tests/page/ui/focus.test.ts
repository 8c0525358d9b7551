import { describe, expect, it } from 'vitest';
import { focusInFieldOrCodeBlock, focusedTextField } from '../../../page/ui/focus';

describe('focus helpers', () => {
  it.each<[string, () => HTMLElement, boolean, boolean]>([
    ['a text input', () => Object.assign(document.createElement('input'), { type: 'text' }), true, true],
    ['a search input', () => Object.assign(document.createElement('input'), { type: 'search' }), true, true],
    ['a text area', () => document.createElement('textarea'), true, true],
    ['a checkbox', () => Object.assign(document.createElement('input'), { type: 'checkbox' }), false, false],
    ['a button', () => document.createElement('button'), false, false],
    [
      'a code editor',
      () => {
        const cm = document.createElement('div');
        cm.className = 'cm-editor';
        const content = document.createElement('div');
        content.setAttribute('contenteditable', 'true');
        cm.append(content);
        document.body.append(cm);
        return content;
      },
      false,
      true,
    ],
  ])('%s', (_name, make, isField, inFieldOrCode) => {
    const element = make();
    if (!element.isConnected) document.body.append(element);
    element.focus();
    expect(document.activeElement).toBe(element);
    expect(focusedTextField() === element).toBe(isField);
    expect(focusInFieldOrCodeBlock()).toBe(inFieldOrCode);
    (element.closest('.cm-editor') ?? element).remove();
  });

  it('nothing focused is neither a field nor a code block', () => {
    expect(focusedTextField()).toBeNull();
    expect(focusInFieldOrCodeBlock()).toBe(false);
  });
});
