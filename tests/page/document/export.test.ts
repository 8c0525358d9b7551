import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, settle, type HostAnswer, type HostCall } from '../workspace/fake_host';
import { stateOf, workspace } from '../../../page/workspace/workspace';
import {
  EXPORT_STYLESHEET,
  buildHtmlDocument,
  exportHtml,
  exportTitle,
  exportWithPandoc,
  htmlEscapeTitle,
  printDocument,
  renderMarkdown,
} from '../../../page/document/export';

/** The document exported: the workspace's, its editor's complete Markdown set by each test. */
const shown = workspace.active;
const fullMarkdown = vi.spyOn(shown.editor, 'fullMarkdown').mockReturnValue('');
const setCurrentPath = (path: string | null) => shown.setPath(path);
const setDirty = (dirty: boolean) => shown.setDirty(dirty);

function toastText(): string | null {
  const toast = document.getElementById('toast')!;
  return toast.hidden ? null : toast.textContent;
}

/** Elements and attributes through which markup could run script. */
function liveScript(root: ParentNode): string[] {
  const found: string[] = [];
  for (const element of root.querySelectorAll('*')) {
    const tag = element.tagName.toLowerCase();
    if (['script', 'iframe', 'object', 'embed', 'frame', 'base', 'meta', 'form'].includes(tag)) {
      found.push(`<${tag}>`);
    }
    for (const attr of element.attributes) {
      // Browsers skip spaces and control characters in an address's scheme.
      const value = [...attr.value]
        .filter((c) => c.charCodeAt(0) > 0x20)
        .join('')
        .toLowerCase();
      if (attr.name.startsWith('on')) found.push(`${tag}[${attr.name}]`);
      if (/^(javascript|vbscript|data):/.test(value) && !/^data:image\/(gif|png|jpeg|webp);/.test(value)) {
        found.push(`${tag}[${attr.name}=${attr.value}]`);
      }
    }
  }
  return found;
}

const HOSTILE = [
  '# Title',
  '',
  '<script>window.__ran = 1</script>',
  '',
  '<img src="x" onerror="window.__ran = 2">',
  '',
  '<a href="javascript:window.__ran=3">raw</a> <div onclick="x()">div</div>',
  '',
  '[md link](javascript:alert(1)) [upper](JAVASCRIPT:alert(1)) [spaced]( javascript:alert(1))',
  '[entity](&#106;avascript:alert(1)) [tab](java\tscript:alert(1)) [vb](vbscript:msgbox(1))',
  '[data](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)',
  '![img](javascript:alert(1)) <javascript:alert(1)> [ref]',
  '',
  '[ref]: javascript:alert(1)',
  '',
  '```html',
  '<script>alert(1)</script>',
  '```',
  '',
].join('\n');

beforeEach(() => {
  vi.clearAllMocks();
  fullMarkdown.mockReturnValue('');
  document.body.innerHTML = '<div id="app"></div><div id="print-view"></div><div id="toast" hidden></div>';
  setCurrentPath(null);
});

describe('the export style sheet', () => {
  it('holds the rules in order, one per line, between line feeds', () => {
    const rules = [...EXPORT_STYLESHEET.matchAll(/([^{}]+)\{([^}]*)\}/g)].map(([, selector, body]) => [
      selector!.trim(),
      body!.replace(/\s+/g, ' ').trim(),
    ]);
    expect(rules).toEqual([
      [
        'body',
        'font-family: Georgia, "Times New Roman", serif; max-width: 760px; margin: 40px auto; padding: 0 20px; line-height: 1.6; color: #222;',
      ],
      ['h1, h2, h3, h4', 'font-family: system-ui, sans-serif; line-height: 1.25;'],
      ['pre', 'background: #f5f5f5; padding: 12px; border-radius: 6px; overflow-x: auto;'],
      ['code', 'background: #f5f5f5; padding: 1px 4px; border-radius: 3px; font-size: .92em;'],
      ['pre code', 'background: none; padding: 0;'],
      ['blockquote', 'border-left: 3px solid #ccc; margin-left: 0; padding-left: 14px; color: #555;'],
      ['table', 'border-collapse: collapse;'],
      ['th, td', 'border: 1px solid #ccc; padding: 5px 10px;'],
      ['img', 'max-width: 100%;'],
    ]);
    expect(EXPORT_STYLESHEET.startsWith('\n')).toBe(true);
    expect(EXPORT_STYLESHEET.endsWith('}\n')).toBe(true);
    const lines = EXPORT_STYLESHEET.slice(1, -1).split('\n');
    expect(lines).toHaveLength(10); // the body rule continues on a second line
    const [bodyStart, bodyEnd, ...others] = lines;
    expect(bodyStart).toMatch(/^ {2}body \{[^{}]*$/);
    for (const line of others) expect(line).toMatch(/^ {2}[^\s{}][^{}]*\{[^{}]*\}$/);
    expect(bodyEnd).toMatch(/^ {4}[^{}]*\}$/);
  });

  it('is a sheet a browser reads without dropping anything', () => {
    const style = document.createElement('style');
    style.textContent = EXPORT_STYLESHEET;
    document.head.append(style);
    const sheet = style.sheet!;
    expect([...sheet.cssRules].map((rule) => (rule as CSSStyleRule).selectorText)).toEqual([
      'body',
      'h1, h2, h3, h4',
      'pre',
      'code',
      'pre code',
      'blockquote',
      'table',
      'th, td',
      'img',
    ]);
    expect((sheet.cssRules[0] as CSSStyleRule).style.getPropertyValue('font-family')).toBe(
      'Georgia, "Times New Roman", serif',
    );
    style.remove();
  });
});

describe('the Markdown renderer', () => {
  it.each([
    [
      'raw HTML shows as text',
      '<b>bold</b> <script>x()</script>\n',
      '<p>&lt;b&gt;bold&lt;/b&gt; &lt;script&gt;x()&lt;/script&gt;</p>\n',
    ],
    [
      'a bare web address becomes a link',
      'see https://example.org/a?b=1 now\n',
      '<p>see <a href="https://example.org/a?b=1">https://example.org/a?b=1</a> now</p>\n',
    ],
    ['no typographic replacements', '"quotes" -- (c) ...\n', '<p>&quot;quotes&quot; -- (c) ...</p>\n'],
    ['a single line break stays a line feed', 'one\ntwo\n', '<p>one\ntwo</p>\n'],
    [
      'code blocks carry their language, without highlighting',
      '```js\nlet a = 1 < 2;\n```\n',
      '<pre><code class="language-js">let a = 1 &lt; 2;\n</code></pre>\n',
    ],
    [
      'front matter is ordinary Markdown',
      '---\ntitle: x\n---\n\nBody\n',
      '<hr>\n<h2>title: x</h2>\n<p>Body</p>\n',
    ],
    [
      'tables',
      '| a | b |\n|---|---|\n| 1 | 2 |\n',
      '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n',
    ],
    ['nothing for nothing', '', ''],
  ])('%s', (_what, markdown, html) => {
    expect(renderMarkdown(markdown)).toBe(html);
  });

  it('produces no live script, handler or script address from hostile text', () => {
    const html = renderMarkdown(HOSTILE);
    const holder = document.createElement('div');
    holder.innerHTML = html;
    expect(liveScript(holder)).toEqual([]);
    // The raw markup is still there for the reader, as text.
    expect(holder.textContent).toContain('<script>window.__ran = 1</script>');
    expect(holder.textContent).toContain('<img src="x" onerror="window.__ran = 2">');
    // Safe links survive next to the dropped ones.
    expect(renderMarkdown('[ok](https://example.org/)')).toContain('<a href="https://example.org/">ok</a>');
  });
});

describe('htmlEscapeTitle', () => {
  it.each([
    ['a&b<c>.md', 'a&amp;b&lt;c&gt;.md'],
    ['say "hi".md', 'say &quot;hi&quot;.md'],
    ["it's.md", "it's.md"],
    ['&lt;.md', '&amp;lt;.md'],
    ['', ''],
  ])('%j gives %j', (text, escaped) => {
    expect(htmlEscapeTitle(text)).toBe(escaped);
  });
});

describe('exportTitle', () => {
  it.each([
    [null, 'Untitled'],
    ['/home/u/notes/a&b<c>.md', 'a&b<c>.md'],
    ['C:\\notes\\win.md', 'win.md'],
    ['mixed/dir\\last.md', 'last.md'],
    // The document state keeps paths in normal form, without a trailing "/".
    ['/home/u/notes/', 'notes'],
  ])('%j gives %j', (path, title) => {
    setCurrentPath(path);
    expect(exportTitle(shown.path)).toBe(title);
  });
});

describe('buildHtmlDocument', () => {
  it('writes the document line by line and ends without a line feed', () => {
    expect(buildHtmlDocument('# Hi\n', 'a&b<c>.md')).toBe(
      [
        '<!doctype html>',
        '<html>',
        '<head>',
        '<meta charset="utf-8">',
        '<title>a&amp;b&lt;c&gt;.md</title>',
        `<style>${EXPORT_STYLESHEET}</style>`,
        '</head>',
        '<body>',
        '<h1>Hi</h1>\n',
        '</body>',
        '</html>',
      ].join('\n'),
    );
  });

  it('an empty document still makes a whole page', () => {
    const html = buildHtmlDocument('', 'Untitled');
    expect(html).toContain('<title>Untitled</title>');
    expect(html.endsWith('</head>\n<body>\n\n</body>\n</html>')).toBe(true);
  });

  it('keeps hostile text inert in the exported page', () => {
    const html = buildHtmlDocument(HOSTILE, '"><script>alert(1)</script>.md');
    const page = new DOMParser().parseFromString(html, 'text/html');
    expect(page.title).toBe('"><script>alert(1)</script>.md');
    expect(liveScript(page.body)).toEqual([]);
    expect(page.head.querySelectorAll('script')).toHaveLength(0);
    expect(page.body.querySelectorAll('a[href]')).toHaveLength(0);
  });
});

describe('exportHtml', () => {
  let calls: HostCall[];
  let dialogAnswer: string | null;
  let saveAnswer: HostAnswer;

  beforeEach(() => {
    dialogAnswer = '/out/doc.html';
    saveAnswer = () => null;
    calls = installFakeHost((cmd, args) => {
      if (cmd === 'stat_path')
        throw `Cannot stat ${String(args.path)}: No such file or directory (os error 2)`;
      return cmd === 'dialog.save' ? dialogAnswer : saveAnswer(cmd, args);
    });
  });

  it('asks for a file with the HTML filter and writes the whole document there', async () => {
    setCurrentPath("/notes/it's a&b.md");
    setDirty(true);
    fullMarkdown.mockReturnValue('---\nk: v\n---\n\nVisit https://example.org\n');
    await exportHtml(shown);
    // The dialog starts beside the document, with its name and the export's extension.
    expect(calls[0]).toEqual({
      cmd: 'dialog.save',
      args: { filters: [{ name: 'HTML', extensions: ['html'] }], defaultPath: "/notes/it's a&b.html" },
    });
    expect(calls[1]).toEqual({
      cmd: 'save_file',
      args: { path: '/out/doc.html', content: buildHtmlDocument(fullMarkdown(), "it's a&b.md") },
    });
    const content = calls[1]!.args.content as string;
    expect(content).toContain("<title>it's a&amp;b.md</title>");
    expect(content).toContain('<a href="https://example.org">https://example.org</a>');
    expect(content).toContain('<h2>k: v</h2>');
    expect(calls).toHaveLength(2);
    expect(toastText()).toBe('Exported: /out/doc.html');
    // The export leaves the document as it was.
    expect(stateOf(shown)).toEqual({ currentPath: "/notes/it's a&b.md", dirty: true });
  });

  it('adds ".html" to a bare name and titles an untitled document "Untitled"', async () => {
    dialogAnswer = '/out/no-extension';
    await exportHtml(shown);
    expect(calls[0]!.args.defaultPath).toBe('Untitled.html');
    expect(calls.map((c) => c.cmd)).toEqual(['dialog.save', 'stat_path', 'save_file']);
    expect(calls[2]!.args.path).toBe('/out/no-extension.html');
    expect(calls[2]!.args.content as string).toContain('<title>Untitled</title>');
  });

  it('a cancelled dialog writes nothing and shows nothing', async () => {
    dialogAnswer = null;
    await exportHtml(shown);
    expect(calls.map((c) => c.cmd)).toEqual(['dialog.save']);
    expect(toastText()).toBeNull();
  });

  it('shows the host failure text and nothing else', async () => {
    saveAnswer = () => {
      throw new Error('Cannot save /out/doc.html: Permission denied (os error 13)');
    };
    setCurrentPath('/notes/a.md');
    await exportHtml(shown);
    expect(toastText()).toBe('Cannot save /out/doc.html: Permission denied (os error 13)');
    expect(stateOf(shown)).toEqual({ currentPath: '/notes/a.md', dirty: false });
  });
});

describe('printDocument', () => {
  const print = vi.fn();
  beforeEach(() => {
    window.print = print;
  });
  afterEach(() => {
    print.mockReset();
  });

  const view = () => document.getElementById('print-view')!;

  it('fills the print view, prints, and empties the view once printing ends', async () => {
    fullMarkdown.mockReturnValue('# Print me\n\n<b>raw</b>\n');
    let duringPrint = '';
    print.mockImplementation(() => (duringPrint = view().innerHTML));
    await printDocument(shown);
    expect(print).toHaveBeenCalledTimes(1);
    expect(duringPrint).toBe(
      `<style>@media print {${EXPORT_STYLESHEET}}</style><h1>Print me</h1>\n<p>&lt;b&gt;raw&lt;/b&gt;</p>\n`,
    );
    expect(view().querySelector('b')).toBeNull();
    window.dispatchEvent(new Event('afterprint'));
    expect(view().innerHTML).toBe('');
    expect(document.getElementById('app')).not.toBeNull();
  });

  it.each([
    ['/notes/plan.md', '/notes/plan.pdf'],
    ['/notes/v1.2 plan.md', '/notes/v1.2 plan.pdf'],
    [null, 'Untitled.pdf'],
  ])('a document at %s is offered to printing to a file as %s before the dialog', async (doc, offered) => {
    setCurrentPath(doc);
    const calls = installFakeHost();
    let seenAtPrint: HostCall[] = [];
    print.mockImplementation(() => (seenAtPrint = [...calls]));
    await printDocument(shown);
    expect(seenAtPrint).toEqual([{ cmd: 'print.suggest_file', args: { path: offered } }]);
  });

  it('prints also when the host takes no suggestion', async () => {
    setCurrentPath('/notes/plan.md');
    installFakeHost((cmd) => {
      if (cmd === 'print.suggest_file') throw 'Unknown service print.suggest_file';
      return null;
    });
    await printDocument(shown);
    expect(print).toHaveBeenCalledTimes(1);
  });

  it('styles print media only, so a print that never reports its end leaves the screen alone', () => {
    printDocument(shown);
    const sheet = view().querySelector('style')!.sheet!;
    expect(sheet.cssRules).toHaveLength(1);
    const media = sheet.cssRules[0] as CSSMediaRule;
    expect(media.media.mediaText).toBe('print');
    expect([...media.cssRules].map((rule) => (rule as CSSStyleRule).selectorText)).toEqual([
      'body',
      'h1, h2, h3, h4',
      'pre',
      'code',
      'pre code',
      'blockquote',
      'table',
      'th, td',
      'img',
    ]);
  });

  it('empties only once per print: a later print keeps its own content until it ends', () => {
    fullMarkdown.mockReturnValue('first\n');
    printDocument(shown);
    window.dispatchEvent(new Event('afterprint'));
    fullMarkdown.mockReturnValue('second\n');
    printDocument(shown);
    expect(view().textContent).toContain('second');
    window.dispatchEvent(new Event('afterprint'));
    expect(view().innerHTML).toBe('');
  });

  it('puts no live script, handler or script address into the page', () => {
    fullMarkdown.mockReturnValue(HOSTILE);
    printDocument(shown);
    expect(liveScript(view())).toEqual([]);
    expect(view().querySelectorAll('style')).toHaveLength(1);
    expect(view().textContent).toContain('<script>window.__ran = 1</script>');
  });
});

describe('exportWithPandoc', () => {
  let calls: HostCall[];
  let dialogAnswer: string | null;
  let pandoc: HostAnswer;

  beforeEach(() => {
    dialogAnswer = '/out/doc';
    pandoc = (_cmd, args) => args.outPath;
    calls = installFakeHost((cmd, args) => {
      if (cmd === 'stat_path')
        throw `Cannot stat ${String(args.path)}: No such file or directory (os error 2)`;
      return cmd === 'dialog.save' ? dialogAnswer : pandoc(cmd, args);
    });
  });

  it.each([
    ['docx', 'Word'],
    ['odt', 'OpenDocument'],
    ['rtf', 'Rich Text'],
  ])('%s: asks with the "%s" filter and has the host convert the whole text', async (format, name) => {
    fullMarkdown.mockReturnValue('---\nk: v\n---\n# T\n');
    setCurrentPath('/notes/a.md');
    setDirty(true);
    dialogAnswer = `/out/doc.${format}`;
    await exportWithPandoc(shown, format);
    expect(calls).toEqual([
      {
        cmd: 'dialog.save',
        args: { filters: [{ name, extensions: [format] }], defaultPath: `/notes/a.${format}` },
      },
      {
        cmd: 'export_pandoc',
        args: {
          markdown: '---\nk: v\n---\n# T\n',
          format,
          outPath: `/out/doc.${format}`,
          docPath: '/notes/a.md',
        },
      },
    ]);
    expect(toastText()).toBe(`Exported: /out/doc.${format}`);
    expect(stateOf(shown)).toEqual({ currentPath: '/notes/a.md', dirty: true });
  });

  it('the toast names what the host answered', async () => {
    pandoc = () => '/resolved/by/host.docx';
    await exportWithPandoc(shown, 'docx');
    expect(toastText()).toBe('Exported: /resolved/by/host.docx');
  });

  it('a cancelled dialog converts nothing and shows nothing', async () => {
    dialogAnswer = null;
    await exportWithPandoc(shown, 'odt');
    expect(calls.map((c) => c.cmd)).toEqual(['dialog.save']);
    expect(toastText()).toBeNull();
  });

  it.each(['Pandoc error: complaint', 'Pandoc failed to run: No such file or directory'])(
    'shows the host failure %j as it is',
    async (message) => {
      pandoc = () => {
        throw new Error(message);
      };
      await exportWithPandoc(shown, 'rtf');
      await settle();
      expect(toastText()).toBe(message);
    },
  );
});
