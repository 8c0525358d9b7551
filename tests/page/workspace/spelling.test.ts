import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type HostCall } from './fake_host';

type SpellingModule = typeof import('../../../page/workspace/spelling');

let spelling: SpellingModule;
let calls: HostCall[];
let refuse: string | null;

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  document.body.innerHTML = '<div id="editor"></div><div id="toast" hidden></div>';
  refuse = null;
  calls = installFakeHost((cmd) => {
    if (cmd === 'spelling.set_enabled' && refuse !== null) throw new Error(refuse);
    return null;
  });
  spelling = await import('../../../page/workspace/spelling');
});

const hostCalls = () => calls.filter((c) => c.cmd === 'spelling.set_enabled').map((c) => c.args.enabled);
const shown = () => ({
  enabled: spelling.spellingEnabled(),
  attribute: document.getElementById('editor')!.getAttribute('spellcheck'),
  stored: localStorage.getItem('quiltpad.spelling'),
});

describe('start-up', () => {
  it.each([
    [null, true, 'on'],
    ['on', true, 'on'],
    ['off', false, 'off'],
    ['OFF', true, 'on'],
    ['', true, 'on'],
    ['no', true, 'on'],
  ] as const)('a stored %j turns checking %s', async (stored, on, written) => {
    if (stored !== null) localStorage.setItem('quiltpad.spelling', stored);
    await spelling.initSpelling();
    expect(hostCalls()).toEqual([on]);
    expect(shown()).toEqual({ enabled: on, attribute: on ? 'true' : 'false', stored: written });
  });
});

describe('toggleSpelling', () => {
  it('turns the host checker and the editor attribute off and on again, storing each choice', async () => {
    await spelling.initSpelling();
    await spelling.toggleSpelling();
    expect(shown()).toEqual({ enabled: false, attribute: 'false', stored: 'off' });
    await spelling.toggleSpelling();
    expect(shown()).toEqual({ enabled: true, attribute: 'true', stored: 'on' });
    expect(hostCalls()).toEqual([true, false, true]);
  });

  it('shows a refusal of the host and changes nothing', async () => {
    await spelling.initSpelling();
    refuse = 'spelling.set_enabled not allowed on window main';
    await spelling.toggleSpelling();
    expect(shown()).toEqual({ enabled: true, attribute: 'true', stored: 'on' });
    const toast = document.getElementById('toast')!;
    expect(toast.hidden).toBe(false);
    expect(toast.textContent).toBe('spelling.set_enabled not allowed on window main');
  });
});
