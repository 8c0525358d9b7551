// The commands as the rest of the page uses them: the table, the entries'
// shape, and the runner.

export { commandLabel, sectionTitles, type CommandEntry, type Section } from './command_entry';
export { commandTable, findCommandById, insertLink, selectAll } from './command_table';
export { runCommand } from './command_runner';
export { focusEditor } from './editor_focus';
