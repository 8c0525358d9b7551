// Where the user left off, kept by the host across runs: the document that
// was open, the folder the sidebar showed and, for the documents opened
// last, where the caret and the view were. The page holds the session and
// hands it to the host whole when the document or the folder changes, when
// another document takes the editor's place and when the window goes; never
// while the user types.

import { invoke } from '../host/bridge';
import type { ViewPlace } from '../document/view_place';

/** How many documents keep their place, the most recent first. */
export const PLACES_LIMIT = 20;

export interface StoredPlace extends ViewPlace {
  path: string;
}

export interface StoredSession {
  document: string | null;
  folder: string | null;
  places: StoredPlace[];
}

/** The session as the program found it at start, and whether a file on the command line took the document's place. */
export interface SessionAtStart extends StoredSession {
  commandLineFile: boolean;
}

const isIndex = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function placeFrom(value: unknown): StoredPlace | null {
  if (typeof value !== 'object' || value === null) return null;
  const { path, anchor, head, block, offset } = value as Record<string, unknown>;
  if (typeof path !== 'string' || path === '') return null;
  if (!isIndex(anchor) || !isIndex(head) || !isIndex(block)) return null;
  if (typeof offset !== 'number' || !Number.isFinite(offset)) return null;
  return { path, anchor, head, block, offset };
}

/** The host's answer as a session; whatever does not fit reads as nothing. */
export function readSessionAnswer(value: unknown): SessionAtStart {
  const answer = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const text = (field: unknown) => (typeof field === 'string' && field !== '' ? field : null);
  const places = Array.isArray(answer.places) ? answer.places : [];
  return {
    commandLineFile: answer.command_line_file === true,
    document: text(answer.document),
    folder: text(answer.folder),
    places: places
      .map(placeFrom)
      .filter((place): place is StoredPlace => place !== null)
      .slice(0, PLACES_LIMIT),
  };
}

/** The places with `place` first: an earlier place of its path goes, and the oldest beyond the limit. */
export function withPlace(places: readonly StoredPlace[], place: StoredPlace): StoredPlace[] {
  return [place, ...places.filter((known) => known.path !== place.path)].slice(0, PLACES_LIMIT);
}

let session: StoredSession = { document: null, folder: null, places: [] };
/** What the host was last given, so that the same session is not written twice. */
let lastWritten: string | null = null;
let writing: Promise<void> = Promise.resolve();

/** Asks the host for the session it found at start and holds it from now on. */
export async function loadSession(): Promise<SessionAtStart> {
  let answer: unknown = null;
  try {
    answer = await invoke('session_read');
  } catch (error) {
    console.error('No session to reopen:', error);
  }
  const atStart = readSessionAnswer(answer);
  session = { document: atStart.document, folder: atStart.folder, places: atStart.places };
  return atStart;
}

/**
 * Hands the session to the host, after any earlier write; resolves once it
 * is written (or failed: a session that cannot be kept only costs the next
 * start its place).
 */
export function keepSession(): Promise<void> {
  const text = JSON.stringify(session);
  writing = writing.then(async () => {
    if (text === lastWritten) return;
    try {
      await invoke('session_write', JSON.parse(text) as Record<string, unknown>);
      lastWritten = text;
    } catch (error) {
      console.error('The session is not kept:', error);
    }
  });
  return writing;
}

/** The open document (null: none, or untitled); written when it changed. */
export function noteDocument(path: string | null): void {
  if (session.document === path) return;
  session.document = path;
  void keepSession();
}

/** The folder the sidebar shows; written when it changed. */
export function noteFolder(folder: string): void {
  if (session.folder === folder) return;
  session.folder = folder;
  void keepSession();
}

/** Where the user is in the document at `path`; kept with the next write. */
export function notePlace(path: string, place: ViewPlace): void {
  session.places = withPlace(session.places, { path, ...place });
}

/** Where the user left the document at `path`, if that is kept. */
export function placeOf(path: string): ViewPlace | null {
  const found = session.places.find((place) => place.path === path);
  if (!found) return null;
  const { anchor, head, block, offset } = found;
  return { anchor, head, block, offset };
}
