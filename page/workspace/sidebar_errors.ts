// Every failure of the sidebar ends in the toast as the host's own text.

import { showToast } from '../ui/toast';

/** The text of a rejection: the host rejects with a plain string. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Shows the failure's text in the toast. */
export function showError(error: unknown): void {
  showToast(errorText(error));
}
