// Every failure of the sidebar ends in the toast as the host's own text.

import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

/** Shows the failure's text in the toast. */
export function showError(error: unknown): void {
  showToast(errorText(error));
}
