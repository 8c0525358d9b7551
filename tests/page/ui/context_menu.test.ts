import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hideContextMenu, showContextMenu, type ContextMenuItem } from '../../../page/ui/context_menu';
import { closeTopLayer, hasBlockingLayer, registerLayer } from '../../../page/ui/layers';

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="sidebar-tree"><button id="row">row</button></div>';
});

afterEach(() => {
  hideContextMenu();
  while (closeTopLayer());
  vi.useRealTimers();
  document.body.replaceChildren();
});

function menus(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>('.context-menu')];
}

function items(...labels: string[]): ContextMenuItem[] {
  return labels.map((label) => ({ label, onClick: vi.fn() }));
}

describe('showContextMenu', () => {
  it('places its buttons at the point, danger entries marked', () => {
    showContextMenu(40, 120, [
      { label: 'Переименовать', onClick: () => {} },
      { label: 'Удалить', danger: true, onClick: () => {} },
    ]);
    const [menu] = menus();
    expect(document.body.lastElementChild).toBe(menu);
    expect([menu.style.left, menu.style.top]).toEqual(['40px', '120px']);
    const buttons = [...menu.querySelectorAll('button')];
    expect(buttons.map((b) => [b.textContent, b.classList.contains('danger')])).toEqual([
      ['Переименовать', false],
      ['Удалить', true],
    ]);
  });

  it('is not moved back into view near the window edges', () => {
    showContextMenu(window.innerWidth - 3, window.innerHeight - 2, items('a'));
    const [menu] = menus();
    expect(menu.style.left).toBe(`${window.innerWidth - 3}px`);
    expect(menu.style.top).toBe(`${window.innerHeight - 2}px`);
  });

  it('shows labels as text', () => {
    showContextMenu(0, 0, items('<img src=x onerror="alert(1)">'));
    expect(menus()[0].querySelector('button')!.textContent).toBe('<img src=x onerror="alert(1)">');
    expect(document.querySelector('img')).toBeNull();
  });

  it('removes the menu before running the chosen item', () => {
    const seen: number[] = [];
    const onClick = vi.fn(() => seen.push(menus().length));
    showContextMenu(0, 0, [{ label: 'Новый файл', onClick }]);
    vi.runAllTimers();
    menus()[0].querySelector('button')!.click();
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([0]);
    expect(closeTopLayer()).toBe(false);
  });

  it('is a non-blocking layer closed by Escape', () => {
    showContextMenu(0, 0, items('a'));
    expect(hasBlockingLayer()).toBe(false);
    expect(closeTopLayer()).toBe(true);
    expect(menus()).toHaveLength(0);
    expect(closeTopLayer()).toBe(false);
  });

  it('closes on Escape before the panel below it', () => {
    const closeFind = vi.fn();
    registerLayer(closeFind);
    showContextMenu(0, 0, items('a'));

    closeTopLayer();
    expect(menus()).toHaveLength(0);
    expect(closeFind).not.toHaveBeenCalled();
    closeTopLayer();
    expect(closeFind).toHaveBeenCalledTimes(1);
  });

  it('replaces a menu that is already open', () => {
    showContextMenu(0, 0, items('first'));
    showContextMenu(10, 10, items('second'));
    expect(menus().map((m) => m.textContent)).toEqual(['second']);
    expect(closeTopLayer()).toBe(true);
    expect(closeTopLayer()).toBe(false);
  });
});

describe('closing on a click', () => {
  it('closes on a click anywhere once the opening event is over', () => {
    showContextMenu(0, 0, items('a'));
    vi.runAllTimers();
    document.getElementById('row')!.click();
    expect(menus()).toHaveLength(0);
    expect(closeTopLayer()).toBe(false);
  });

  it('survives the click that opened it', () => {
    const row = document.getElementById('row')!;
    row.addEventListener('click', () => showContextMenu(5, 5, items('a')));
    row.click();
    vi.runAllTimers();
    expect(menus()).toHaveLength(1);
  });

  it('is not closed by a click listener left over from an earlier menu', () => {
    showContextMenu(0, 0, items('first'));
    vi.runAllTimers();
    closeTopLayer(); // Escape: the first menu goes, its click listener with it

    const row = document.getElementById('row')!;
    row.addEventListener('click', () => showContextMenu(5, 5, items('second')));
    row.click();
    vi.runAllTimers();
    expect(menus().map((m) => m.textContent)).toEqual(['second']);

    document.body.click();
    expect(menus()).toHaveLength(0);
  });

  it('keeps a menu that the chosen item opens', () => {
    showContextMenu(0, 0, [{ label: 'more', onClick: () => showContextMenu(1, 1, items('inner')) }]);
    vi.runAllTimers();
    menus()[0].querySelector('button')!.click();
    vi.runAllTimers();
    expect(menus().map((m) => m.textContent)).toEqual(['inner']);
  });
});
