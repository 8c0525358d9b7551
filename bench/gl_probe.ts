// Which processes map Mesa's GL drivers, and what they hold, under a few
// renderer settings (run through bench/gl-probe): the program started with
// the 2 KB notes, two seconds after the text is shown.

import { readFileSync } from 'node:fs';

import { TestEnv, processName, processTree, programBinary, sleep } from '../tests/e2e/support/harness';
import { benchDocuments } from './documents';
import { waitShown } from './page_probe';
import { printTable } from './stats';

// Mesa's drivers, its GL vendor libraries and the compiler the drivers link.
const DRIVERS =
  /\/(?:dri\/[^/\s]+_dri\.so|libgallium[^/\s]*\.so|libEGL_mesa[^/\s]*|libGLX_mesa[^/\s]*|libLLVM[^/\s]*\.so[.\d]*)$/;

interface Mapped {
  drivers: string[];
  /** The drivers' PSS, resident size (what one program alone on the machine would pay) and private memory. */
  driverKiB: number;
  driverRssKiB: number;
  driverPrivateKiB: number;
  pssKiB: number;
}

function mapped(pid: number): Mapped {
  let smaps = '';
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return { drivers: [], driverKiB: 0, driverRssKiB: 0, driverPrivateKiB: 0, pssKiB: 0 };
  }
  const drivers = new Set<string>();
  let driverKiB = 0;
  let driverRssKiB = 0;
  let driverPrivateKiB = 0;
  let pssKiB = 0;
  let current = '';
  for (const line of smaps.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      current = head[1];
      continue;
    }
    const field = /^(Rss|Private_Clean|Private_Dirty):\s+(\d+) kB/.exec(line);
    if (field && DRIVERS.test(current)) {
      if (field[1] === 'Rss') driverRssKiB += Number(field[2]);
      else driverPrivateKiB += Number(field[2]);
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (!pss) continue;
    pssKiB += Number(pss[1]);
    if (DRIVERS.test(current)) {
      drivers.add(current.slice(current.lastIndexOf('/') + 1));
      driverKiB += Number(pss[1]);
    }
  }
  return { drivers: [...drivers], driverKiB, driverRssKiB, driverPrivateKiB, pssKiB };
}

export async function main(argv: string[]): Promise<void> {
  // A desktop sets none of these; the tests' environment turns the DMABUF renderer off.
  const settings: [string, Record<string, string>][] = [
    ['as a desktop starts it', {}],
    ['DMABUF renderer on', { WEBKIT_DISABLE_DMABUF_RENDERER: '0' }],
    ['DMABUF renderer off', { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }],
    ['compositing off', { WEBKIT_DISABLE_DMABUF_RENDERER: '0', WEBKIT_DISABLE_COMPOSITING_MODE: '1' }],
    ['both off', { WEBKIT_DISABLE_DMABUF_RENDERER: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' }],
    ['Skia CPU rendering', { WEBKIT_DISABLE_DMABUF_RENDERER: '0', WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' }],
  ];
  const only = argv.find((a) => a.startsWith('--only='))?.slice(7);
  const doc = (await benchDocuments(['2k'])).get('2k')!;
  const rows = [['setting', 'process', 'Mesa drivers mapped', 'their PSS / RSS / private, MiB', 'PSS, MiB']];
  for (const [name, env] of settings) {
    if (only && !name.includes(only)) continue;
    const t = await TestEnv.create();
    try {
      const app = await t.launch({
        binary: programBinary,
        args: [doc.path],
        noWait: true,
        env,
        unsetEnv: 'WEBKIT_DISABLE_DMABUF_RENDERER' in env ? [] : ['WEBKIT_DISABLE_DMABUF_RENDERER'],
      });
      await waitShown(app, doc.title, 60000);
      await sleep(2000);
      for (const p of processTree(app.pid)) {
        const m = mapped(p);
        if (!m.pssKiB) continue;
        rows.push([
          name,
          processName(p),
          m.drivers.join(' ') || 'none',
          [m.driverKiB, m.driverRssKiB, m.driverPrivateKiB].map((k) => (k / 1024).toFixed(1)).join(' / '),
          (m.pssKiB / 1024).toFixed(0),
        ]);
      }
    } finally {
      await t.dispose();
    }
  }
  printTable(rows);
}
