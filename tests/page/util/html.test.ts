import { describe, expect, it } from 'vitest';
import { escapeHtml } from '../../../page/util/html';

describe('escapeHtml', () => {
  it.each([
    [`<a href="x">Tom & Jerry's</a>`, true, '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;'],
    [`<a href="x">Tom & Jerry's</a>`, false, "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry's&lt;/a&gt;"],
    ['&amp;', true, '&amp;amp;'],
    ['plain', true, 'plain'],
    ['', true, ''],
  ])('%j (apostrophes %s) gives %j', (text, apostrophes, escaped) => {
    expect(escapeHtml(text, { apostrophes })).toBe(escaped);
  });

  it('gives text that markup shows as it was', () => {
    const text = `<img src=x onerror="alert(1)"> & 'quoted' &lt;`;
    const holder = document.createElement('div');
    holder.innerHTML = `<span title="${escapeHtml(text)}">${escapeHtml(text)}</span>`;
    const span = holder.querySelector('span')!;
    expect(span.textContent).toBe(text);
    expect(span.title).toBe(text);
    expect(holder.querySelector('img')).toBeNull();
  });
});
