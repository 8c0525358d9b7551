// A small W3C WebDriver client for WebKitWebDriver, over Node's fetch. It covers
// what the end-to-end tests use: sessions, scripts, elements, timeouts, windows.

/** The key under which W3C WebDriver returns an element reference. */
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export interface ElementRef {
  [ELEMENT_KEY]: string;
}

/** A failed WebDriver command: `error` is the W3C error code ("no such element", ...). */
export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
    readonly httpStatus: number,
  ) {
    super(`${error}: ${message}`);
    this.name = 'WebDriverError';
  }
}

export interface Timeouts {
  script?: number;
  pageLoad?: number;
  implicit?: number;
}

async function request(
  method: 'GET' | 'POST' | 'DELETE',
  url: string,
  body?: unknown,
  timeoutMs = 60000,
): Promise<unknown> {
  const res = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  let parsed: { value?: unknown };
  try {
    parsed = text ? (JSON.parse(text) as { value?: unknown }) : {};
  } catch {
    throw new WebDriverError('invalid response', `${res.status} ${text.slice(0, 200)}`, res.status);
  }
  const value = parsed.value;
  if (!res.ok) {
    const v = (value ?? {}) as { error?: string; message?: string };
    throw new WebDriverError(v.error ?? 'unknown error', v.message ?? text, res.status);
  }
  return value;
}

/** Answers true once the driver at `baseUrl` accepts new sessions. */
export async function driverReady(baseUrl: string): Promise<boolean> {
  try {
    const v = (await request('GET', `${baseUrl}/status`, undefined, 1000)) as { ready?: boolean };
    return v?.ready !== false;
  } catch {
    return false;
  }
}

export class WebDriverSession {
  private constructor(
    readonly baseUrl: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  /** Creates a session; with WebKitWebDriver this starts the browser program. */
  static async create(baseUrl: string, alwaysMatch: Record<string, unknown>): Promise<WebDriverSession> {
    const v = (await request('POST', `${baseUrl}/session`, { capabilities: { alwaysMatch } })) as {
      sessionId: string;
      capabilities: Record<string, unknown>;
    };
    return new WebDriverSession(baseUrl, v.sessionId, v.capabilities ?? {});
  }

  private url(path: string): string {
    return `${this.baseUrl}/session/${this.id}${path}`;
  }

  private cmd(method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<unknown> {
    return request(method, this.url(path), method === 'POST' ? (body ?? {}) : undefined);
  }

  setTimeouts(timeouts: Timeouts): Promise<unknown> {
    return this.cmd('POST', '/timeouts', timeouts);
  }

  /** Runs `script` as a function body in the page; `arguments` holds `args`. */
  execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.cmd('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  /** Like execute, with a callback as the last of `arguments`; resolves with what it is called with. */
  executeAsync<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.cmd('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  async findElement(css: string): Promise<ElementRef> {
    return (await this.cmd('POST', '/element', { using: 'css selector', value: css })) as ElementRef;
  }

  async findElements(css: string): Promise<ElementRef[]> {
    return (await this.cmd('POST', '/elements', { using: 'css selector', value: css })) as ElementRef[];
  }

  async click(element: ElementRef): Promise<void> {
    await this.cmd('POST', `/element/${element[ELEMENT_KEY]}/click`);
  }

  async sendKeys(element: ElementRef, text: string): Promise<void> {
    await this.cmd('POST', `/element/${element[ELEMENT_KEY]}/value`, { text });
  }

  /** The document's title as WebDriver reports it. */
  title(): Promise<string> {
    return this.cmd('GET', '/title') as Promise<string>;
  }

  currentUrl(): Promise<string> {
    return this.cmd('GET', '/url') as Promise<string>;
  }

  windowHandles(): Promise<string[]> {
    return this.cmd('GET', '/window/handles') as Promise<string[]>;
  }

  windowHandle(): Promise<string> {
    return this.cmd('GET', '/window') as Promise<string>;
  }

  async delete(): Promise<void> {
    await request('DELETE', this.url(''), undefined, 15000);
  }
}
