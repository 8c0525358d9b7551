import { afterEach, describe, expect, it, vi } from 'vitest';
import { closeTopLayer, hasBlockingLayer, registerLayer } from '../../../page/ui/layers';

afterEach(() => {
  while (closeTopLayer());
});

describe('layer stack', () => {
  it('closes layers newest first and reports when nothing is left', () => {
    const closed: string[] = [];
    registerLayer(() => closed.push('a'));
    registerLayer(() => closed.push('b'));
    registerLayer(() => closed.push('c'));

    expect([closeTopLayer(), closeTopLayer(), closeTopLayer(), closeTopLayer()]).toEqual([
      true,
      true,
      true,
      false,
    ]);
    expect(closed).toEqual(['c', 'b', 'a']);
  });

  it('does nothing on Escape when the stack is empty', () => {
    expect(closeTopLayer()).toBe(false);
  });

  it('removes exactly its own layer, wherever it is and only once', () => {
    const close = vi.fn();
    const other = vi.fn();
    registerLayer(other);
    const removeFirst = registerLayer(close);
    registerLayer(close); // same function, still a layer of its own

    removeFirst();
    removeFirst();

    expect(closeTopLayer()).toBe(true);
    expect(close).toHaveBeenCalledTimes(1);
    expect(closeTopLayer()).toBe(true);
    expect(other).toHaveBeenCalledTimes(1);
    expect(closeTopLayer()).toBe(false);
  });

  it('leaves newer layers alone when a closed layer calls its remover', () => {
    const closed: string[] = [];
    let removeA = (): void => {};
    removeA = registerLayer(() => {
      closed.push('a');
      removeA();
    });
    closeTopLayer();
    registerLayer(() => closed.push('b'));
    removeA();

    expect(closeTopLayer()).toBe(true);
    expect(closed).toEqual(['a', 'b']);
  });

  it('is blocking while any blocking layer is open', () => {
    const removeMenu = registerLayer(() => {});
    expect(hasBlockingLayer()).toBe(false);

    const removePrompt = registerLayer(() => {}, { blocking: true });
    registerLayer(() => {});
    expect(hasBlockingLayer()).toBe(true);

    removeMenu();
    expect(hasBlockingLayer()).toBe(true);
    removePrompt();
    expect(hasBlockingLayer()).toBe(false);
  });
});
