import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeTopLayer } from '../../../page/ui/layers';
import { showToast } from '../../../page/ui/toast';

let toast: HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<button id="focused">x</button><div id="toast" hidden></div>';
  toast = document.getElementById('toast')!;
});

afterEach(() => {
  vi.useRealTimers();
});

describe('showToast', () => {
  it('shows the message for 4000 ms', () => {
    showToast('Файл удалён на диске');
    expect(toast.hidden).toBe(false);
    expect(toast.textContent).toBe('Файл удалён на диске');

    vi.advanceTimersByTime(3999);
    expect(toast.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toast.hidden).toBe(true);
  });

  it('replaces a shown message at once and gives the new one the full time', () => {
    showToast('first');
    vi.advanceTimersByTime(3000);
    showToast('second');
    expect(toast.textContent).toBe('second');

    vi.advanceTimersByTime(3999);
    expect(toast.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toast.hidden).toBe(true);
  });

  it('shows markup as plain text', () => {
    const message = 'Failed to open <img src=x onerror="alert(1)"> & <b>bold</b>';
    showToast(message);
    expect(toast.textContent).toBe(message);
    expect(toast.children).toHaveLength(0);
    expect(document.querySelector('img, b')).toBeNull();
  });

  it('is not a layer and never takes the focus', () => {
    const focused = document.getElementById('focused')!;
    focused.focus();
    showToast('saved');
    expect(closeTopLayer()).toBe(false);
    expect(toast.hidden).toBe(false);
    expect(document.activeElement).toBe(focused);
  });
});
