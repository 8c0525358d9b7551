// Modules re-imported for every test add their window listeners again; this
// records them so that a test can take them all away afterwards.

export function trackWindowListeners(): () => void {
  const added: [string, EventListenerOrEventListenerObject, boolean | EventListenerOptions | undefined][] =
    [];
  const add = window.addEventListener;
  window.addEventListener = function (
    this: Window,
    type: string,
    listener: EventListenerOrEventListenerObject | null,
    options?: boolean | AddEventListenerOptions,
  ) {
    if (!listener) return;
    added.push([type, listener, options]);
    add.call(this, type, listener, options);
  } as typeof window.addEventListener;
  return () => {
    window.addEventListener = add;
    for (const [type, listener, options] of added) window.removeEventListener(type, listener, options);
  };
}
