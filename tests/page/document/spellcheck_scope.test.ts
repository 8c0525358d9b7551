import { describe, expect, it } from 'vitest';
import { installUncheckedAddressFields } from '../../../page/document/spellcheck_scope';

describe('installUncheckedAddressFields', () => {
  it('unchecks the link and picture address fields as they take the focus, and no other field', () => {
    document.body.innerHTML = `
      <div id="editor" spellcheck="true">
        <div class="milkdown-link-edit"><div class="link-edit"><input class="input-area"></div></div>
        <input class="link-input-area">
        <input class="caption-input">
      </div>
      <input id="outside" class="link-input-area">`;
    installUncheckedAddressFields(document.getElementById('editor')!);
    const fields = [...document.querySelectorAll('input')];
    for (const field of fields) field.focus();
    expect(fields.map((f) => [f.className || f.id, f.getAttribute('spellcheck')])).toEqual([
      ['input-area', 'false'],
      ['link-input-area', 'false'],
      ['caption-input', null],
      ['link-input-area', null],
    ]);
  });
});
