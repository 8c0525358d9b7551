// The page's one way to the host: program commands, the shell's services and
// host events all pass through here. A failed call rejects with the host's
// message text as a plain string, ready for the toast; `invokeWithKind` also
// tells what kind of failure it was.

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

interface HostChannel {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quiltpad?: HostChannel } };
    /** The host delivers events by calling this. */
    __quiltpadHost?: { event(name: string, payload: unknown): void };
  }
}

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

function channel(): HostChannel {
  const ch = window.webkit?.messageHandlers?.quiltpad;
  if (!ch) throw 'The host bridge is not available';
  return ch;
}

/** What a failure was about: the cause the host found, whatever its words. */
export type ErrorKind =
  | 'not_found'
  | 'exists'
  | 'denied'
  | 'read_only'
  | 'no_space'
  | 'not_a_directory'
  | 'is_a_directory'
  | 'invalid_data'
  | 'invalid_input'
  | 'other';

const ERROR_KINDS: ReadonlySet<string> = new Set<ErrorKind>([
  'not_found',
  'exists',
  'denied',
  'read_only',
  'no_space',
  'not_a_directory',
  'is_a_directory',
  'invalid_data',
  'invalid_input',
  'other',
]);

/** A failed host call: the message to show, unchanged, and its kind. */
export class HostFailure {
  constructor(
    readonly message: string,
    readonly kind: ErrorKind,
  ) {}
}

/** The host sends a failure as JSON text {"message", "kind"} in the error. */
function failureOf(e: unknown): HostFailure {
  if (!(e instanceof Error)) return new HostFailure(String(e), 'other');
  try {
    const sent: unknown = JSON.parse(e.message);
    if (typeof sent === 'object' && sent !== null && 'message' in sent && typeof sent.message === 'string') {
      const kind =
        'kind' in sent && typeof sent.kind === 'string' && ERROR_KINDS.has(sent.kind) ? sent.kind : 'other';
      return new HostFailure(sent.message, kind as ErrorKind);
    }
  } catch {
    // Not from the host's reply: the error's own text.
  }
  return new HostFailure(e.message, 'other');
}

/** Calls a host command or service; rejects with a HostFailure (message and kind). */
export async function invokeWithKind<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  let text: unknown;
  try {
    // The arguments go as JSON text in a plain string, which the host takes as
    // it is and parses where the command runs: a whole document sent this way
    // costs the window's thread next to nothing.
    text = await channel().postMessage({ cmd: command, json: JSON.stringify(args) });
  } catch (e) {
    throw failureOf(e);
  }
  // Results arrive as JSON text, so records keep their key order.
  return (typeof text === 'string' ? JSON.parse(text) : text) as T;
}

/** Calls a host command or service; rejects with the error text (a string). */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invokeWithKind<T>(command, args);
  } catch (e) {
    throw e instanceof HostFailure ? e.message : e instanceof Error ? e.message : String(e);
  }
}

window.__quiltpadHost = {
  event(name: string, payload: unknown) {
    for (const handler of [...(handlers.get(name) ?? [])]) handler(payload);
  },
};

/** Subscribes to a host event; resolves with the function that unsubscribes. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const h = handler as Handler;
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(h);
  await invoke('event.listen', { event });
  return () => {
    set.delete(h);
    if (set.size === 0) {
      handlers.delete(event);
      void invoke('event.unlisten', { event });
    }
  };
}

/** Sends an event through the host to every listener of the page. */
export function emit(event: string, payload: Json = null): Promise<void> {
  return invoke('event.emit', { event, payload });
}

export interface CloseRequest {
  preventDefault(): void;
}

/** The window `main`. */
export const hostWindow = {
  setTitle: (title: string) => invoke<void>('window.set_title', { title }),
  isFullscreen: () => invoke<boolean>('window.is_fullscreen'),
  setFullscreen: (fullscreen: boolean) => invoke<void>('window.set_fullscreen', { fullscreen }),
  destroy: () => invoke<void>('window.destroy'),
  /**
   * Once subscribed, the host no longer closes the window itself: the handler
   * runs, and the window is destroyed afterwards unless it called preventDefault.
   */
  onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<() => void> {
    return listen('window:close-requested', () => {
      let held = false;
      const request = { preventDefault: () => (held = true) };
      void (async () => {
        try {
          await handler(request);
        } finally {
          if (!held) await hostWindow.destroy();
        }
      })();
    });
  },
  /** Called with true when the window gains focus, false when it loses it. */
  onFocusChanged: (handler: (focused: boolean) => void) =>
    listen<boolean>('window:focus-changed', (focused) => handler(focused)),
};

export const webview = {
  setZoom: (factor: number) => invoke<void>('webview.set_zoom', { factor }),
};

export const spelling = {
  /** Turns the web view's spell checker on or off. */
  setEnabled: (enabled: boolean) => invoke<void>('spelling.set_enabled', { enabled }),
};

export interface FileFilter {
  name: string;
  extensions: string[];
}

// How long to wait for a frame when the page draws none (a hidden window).
const PAINT_FALLBACK_MS = 100;

/**
 * Resolves once the page has drawn what it shows now: at the start of the
 * frame after the next one, so the next one has been painted. A native dialog
 * asked for after it finds the page drawn without the menu that was closed to
 * choose it; without frames it resolves after a short wait.
 */
export function painted(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, PAINT_FALLBACK_MS);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(fallback);
        resolve();
      }),
    );
  });
}

/** The window event sent when a native dialog is about to come up over the page. */
export const NATIVE_DIALOG_EVENT = 'quiltpad:native-dialog';

/**
 * Tells the page's menus that a native dialog comes up, so they close (a
 * shortcut pressed while a menu is open leaves it open otherwise), and
 * resolves once the page has been drawn without them.
 */
export function beforeNativeDialog(): Promise<void> {
  window.dispatchEvent(new Event(NATIVE_DIALOG_EVENT));
  return painted();
}

async function nativeDialog<T>(command: string, args: Record<string, unknown>): Promise<T> {
  await beforeNativeDialog();
  return invoke<T>(command, args);
}

/** Native dialogs; each is asked for once the page has drawn its current state. */
export const dialog = {
  /** The chosen path, or null when the user cancels. */
  open: (options: { title?: string; filters?: FileFilter[]; directory?: boolean } = {}) =>
    nativeDialog<string | null>('dialog.open', { ...options }),
  save: (options: { title?: string; filters?: FileFilter[]; defaultPath?: string } = {}) =>
    nativeDialog<string | null>('dialog.save', { ...options }),
  message: (message: string, options: { title?: string } = {}) =>
    nativeDialog<void>('dialog.message', { message, ...options }),
};

export const clipboard = {
  readText: () => invoke<string>('clipboard.read_text'),
  writeText: (text: string) => invoke<void>('clipboard.write_text', { text }),
};

export const printing = {
  /** The file that printing to a file offers next: folder and name (its extension is the format's). */
  suggestFile: (path: string) => invoke<void>('print.suggest_file', { path }),
};

export const shell = {
  /** Opens a path or address with the desktop's default application. */
  open: (path: string) => invoke<void>('shell.open', { path }),
};

export const path = {
  dirname: (p: string) => invoke<string>('path.dirname', { path: p }),
  basename: (p: string) => invoke<string>('path.basename', { path: p }),
  join: (...paths: string[]) => invoke<string>('path.join', { paths }),
};

export const app = {
  getVersion: () => invoke<string>('app.version'),
  getName: () => invoke<string>('app.name'),
  getIdentifier: () => invoke<string>('app.identifier'),
};

/** True only in the automation build started for WebDriver. */
export const isAutomation = () => invoke<boolean>('test.automation');
