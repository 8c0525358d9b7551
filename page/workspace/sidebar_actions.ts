// What the tree's context menus do: create, rename, move and trash items
// through the host. A failed host command is shown in the toast and leaves
// the tree as it is; after a success the tree is rebuilt from its root.

import { dialog, invoke } from '../host/bridge';
import { confirmDelete, promptText } from '../ui/prompts';
import { showError } from './sidebar_errors';
import { followMovedItem, forgetTrashedItem } from './sidebar_follow';
import { isMarkdownName, joinPath, lastComponent, parentFolder } from '../util/paths';
import type { Entry } from './sidebar_tree';

export const NEW_FILE_PROMPT = 'Имя файла:';
export const NEW_FILE_NAME = 'note';
export const NEW_FOLDER_PROMPT = 'Имя папки:';
export const NEW_FOLDER_NAME = 'folder';

export interface SidebarActionContext {
  /** Rebuilds the tree at its root; reports its own failures. */
  reload(): Promise<void>;
  /** Opens a file in the editor; reports its own failures and rejects on them. */
  open(path: string): Promise<void>;
}

/** The typed name with ".md" added unless it already ends so (exactly). */
export function newFileName(answer: string): string {
  return answer.endsWith('.md') ? answer : `${answer}.md`;
}

/** Runs the host command; false (after the toast) when it failed. */
async function hostCommand(command: string, args: Record<string, unknown>): Promise<boolean> {
  try {
    await invoke(command, args);
    return true;
  } catch (error) {
    showError(error);
    return false;
  }
}

/** Asks for a name, creates the note in the folder and opens it. */
export async function createFileIn(folder: string, context: SidebarActionContext): Promise<void> {
  const answer = await promptText(NEW_FILE_PROMPT, NEW_FILE_NAME);
  if (answer === null) return;
  const name = newFileName(answer);
  if (!(await hostCommand('create_file', { parentDir: folder, name }))) return;
  await context.reload();
  // The open shows its own failure.
  await context.open(joinPath(folder, name)).catch(() => undefined);
}

/** Asks for a name and creates the folder inside `folder`. */
export async function createFolderIn(folder: string, context: SidebarActionContext): Promise<void> {
  const answer = await promptText(NEW_FOLDER_PROMPT, NEW_FOLDER_NAME);
  if (answer === null) return;
  if (!(await hostCommand('create_folder', { parentDir: folder, name: answer }))) return;
  await context.reload();
}

/** The length of a file name without its extension (the whole name for ".hidden" or "notes"). */
export function stemLength(name: string): number {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? dot : name.length;
}

/** A new name for a Markdown file gets ".md" when it has no extension, as a new file does. */
export function renamedFileName(entry: Entry, answer: string): string {
  return !entry.is_dir && isMarkdownName(entry.name) && !answer.includes('.') ? `${answer}.md` : answer;
}

/**
 * Asks for a new name, with a file's name preselected without its extension;
 * an unchanged or cancelled answer does nothing. Yields the item's new path,
 * or null when it kept its name.
 */
export async function renameEntry(entry: Entry, context: SidebarActionContext): Promise<string | null> {
  const selected = entry.is_dir ? entry.name.length : stemLength(entry.name);
  const answer = await promptText(`Rename "${entry.name}" to:`, entry.name, selected);
  if (answer === null) return null;
  const name = renamedFileName(entry, answer);
  if (name === entry.name) return null;
  if (!(await hostCommand('rename_path', { from: entry.path, newName: name }))) return null;
  const renamed = joinPath(parentFolder(entry.path), name);
  followMovedItem(entry.path, renamed);
  await context.reload();
  return renamed;
}

/**
 * Moves the item into the folder, as the host's move does (never over an
 * existing item, never a folder into itself); the open document and the
 * recent list follow it. Yields the item's new path, or null when it stayed.
 */
export async function moveEntryTo(
  entry: Entry,
  destination: string,
  context: SidebarActionContext,
): Promise<string | null> {
  if (!(await hostCommand('move_to_dir', { from: entry.path, destDir: destination }))) return null;
  const moved = joinPath(destination, lastComponent(entry.path));
  followMovedItem(entry.path, moved);
  await context.reload();
  return moved;
}

/** Lets the user pick a folder and moves the item into it; yields its new path, or null. */
export async function moveEntry(entry: Entry, context: SidebarActionContext): Promise<string | null> {
  let destination: string | null;
  try {
    destination = await dialog.open({ directory: true });
  } catch (error) {
    showError(error);
    return null;
  }
  if (!destination) return null;
  return moveEntryTo(entry, destination, context);
}

/** Asks, then moves the item to the desktop's trash; true once it is there. */
export async function deleteEntry(entry: Entry, context: SidebarActionContext): Promise<boolean> {
  if (!(await confirmDelete(entry.name))) return false;
  if (!(await hostCommand('delete_path', { path: entry.path }))) return false;
  forgetTrashedItem(entry.path);
  await context.reload();
  return true;
}
