// The user's name as My workspace keeps it, and its initials: shown in the dashboard's heading, My
// workspace and the recap share cards.

import { snapshot } from '../core/state.js';

/** The user's name from My workspace: the setting `displayName` trimmed, else empty. */
export function workspaceName() {
  const settings = snapshot.full && snapshot.full.settings;
  const name = settings && typeof settings.displayName === 'string' ? settings.displayName : '';
  return name.trim().replace(/\s+/g, ' ');
}

/** The first letters of the name's first two words in upper case, else "QM". @param {string} name */
export function initials(name) {
  const letters = String(name || '').trim().split(/\s+/).filter(Boolean).slice(0, 2).map((word) => [...word][0].toLocaleUpperCase());
  return letters.length ? letters.join('') : 'QM';
}
