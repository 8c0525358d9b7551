// The toast: the one place where errors and short confirmations appear.

const TOAST_MS = 4000;

let hideTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows the message as plain text for 4 s, replacing any message on show. */
export function showToast(message: string): void {
  const toast = document.getElementById('toast');
  if (!toast) return;
  toast.textContent = String(message);
  toast.hidden = false;
  if (hideTimer !== null) clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = null;
    toast.hidden = true;
  }, TOAST_MS);
}
