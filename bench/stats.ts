// Small helpers the page benchmarks share: medians, ranges, tables, the
// machine's load, and running TypeScript benchmark modules.

import { readFileSync } from 'node:fs';
import os from 'node:os';

export function median(xs: number[]): number {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return NaN;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

export function finite(xs: number[]): number[] {
  return xs.filter((x) => Number.isFinite(x));
}

/** "median [min … max]" with the given number of decimals. */
export function summary(xs: number[], decimals = 0): string {
  const f = finite(xs);
  if (!f.length) return 'n/a';
  const fmt = (v: number) => v.toFixed(decimals);
  return `${fmt(median(f))} [${fmt(Math.min(...f))} … ${fmt(Math.max(...f))}]`;
}

/** The value at quantile q (0..1) by nearest rank. */
export function quantile(xs: number[], q: number): number {
  const s = finite(xs).sort((a, b) => a - b);
  if (!s.length) return NaN;
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
}

export function ratio(a: number, b: number): string {
  return Number.isFinite(a) && Number.isFinite(b) && b > 0 ? `${(a / b).toFixed(2)}x` : 'n/a';
}

/** Prints rows as aligned columns; the first row is the header. */
export function printTable(rows: string[][]): void {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => (r[i] ?? '').length)));
  for (const [n, r] of rows.entries()) {
    console.log(r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
    if (n === 0) console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  }
}

/** "load 5.2 4.8 4.1 on 16 CPUs", for the report of a run on a shared machine. */
export function loadLine(): string {
  let load = os.loadavg().map((x) => x.toFixed(1));
  try {
    load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3);
  } catch {
    // os.loadavg is good enough
  }
  return `load ${load.join(' ')} on ${os.cpus().length} CPUs`;
}

/** Rotates a list by `n` places, so alternating runs meet the machine in turn. */
export function rotate<T>(xs: T[], n: number): T[] {
  const k = ((n % xs.length) + xs.length) % xs.length;
  return [...xs.slice(k), ...xs.slice(0, k)];
}
