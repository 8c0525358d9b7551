import { describe, expect, it } from 'vitest';
import { editorWith, selectText } from '../workspace/editor_fixture';
import { insertLinkCommand, selectAllCommand } from '../../../page/document/editor_commands';

describe('editor commands', () => {
  it.each([
    ['select all', selectAllCommand],
    ['insert a link', insertLinkCommand('https://example.org')],
  ])('%s: asked without dispatch, says it can run and changes nothing', async (_name, command) => {
    const view = await editorWith('see here now\n');
    selectText(view, 'here');
    const before = view.state;
    expect(command(view.state)).toBe(true);
    expect(view.state).toBe(before);
  });

  it('a link in a schema without links is refused', async () => {
    const view = await editorWith('text\n');
    const schemaWithoutLinks = Object.create(view.state, {
      schema: { value: { ...view.state.schema, marks: {} } },
    }) as typeof view.state;
    let dispatched = false;
    expect(insertLinkCommand('https://example.org')(schemaWithoutLinks, () => (dispatched = true))).toBe(
      false,
    );
    expect(dispatched).toBe(false);
  });
});
