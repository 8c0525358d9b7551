// The text of a failure, as the page shows it in the toast.

/** The host rejects with a plain string, which is the text; a thrown error gives its message. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
