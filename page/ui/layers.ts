// The stack of closable layers: prompts, dialogs, menus and panels register
// here so that Escape closes the newest one and the keyboard knows when a
// blocking prompt is open.

export interface LayerOptions {
  /** While a blocking layer is open only a few commands run. */
  blocking?: boolean;
}

interface Layer {
  close: () => void;
  blocking: boolean;
}

const stack: Layer[] = [];

/** Pushes a layer; returns the function that takes exactly this layer off again. */
export function registerLayer(close: () => void, options: LayerOptions = {}): () => void {
  const layer: Layer = { close, blocking: options.blocking ?? false };
  stack.push(layer);
  return () => {
    const index = stack.lastIndexOf(layer);
    if (index >= 0) stack.splice(index, 1);
  };
}

/** Takes the newest layer off and closes it; false when nothing was open. */
export function closeTopLayer(): boolean {
  const layer = stack.pop();
  if (!layer) return false;
  layer.close();
  return true;
}

/** True while any open layer is blocking. */
export function hasBlockingLayer(): boolean {
  return stack.some((layer) => layer.blocking);
}
