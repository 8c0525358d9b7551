// Whether the sidebar is shown (`data-sidebar`), kept in local storage.

import { readSetting, SIDEBAR_KEY, storedSidebarHidden, writeSetting } from '../util/stored_settings';

/** The command `toggleSidebar`: hidden becomes shown, anything else hidden. */
export function toggleSidebar(): void {
  const next = document.documentElement.getAttribute('data-sidebar') === 'hidden' ? 'shown' : 'hidden';
  document.documentElement.setAttribute('data-sidebar', next);
  writeSetting(SIDEBAR_KEY, next);
}

/** Start-up: hidden only for a stored "hidden"; the stored text is left as it is. */
export function applyStoredSidebarVisibility(): void {
  const hidden = storedSidebarHidden(readSetting(SIDEBAR_KEY));
  document.documentElement.setAttribute('data-sidebar', hidden ? 'hidden' : 'shown');
}
