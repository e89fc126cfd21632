// The day drawer: a panel that slides in over the page, closed by its dimming layer.

import { defineActions } from '../core/actions.js';

export function openDrawer() {
  document.getElementById('day-drawer')?.classList.add('open');
  document.getElementById('drawer-overlay')?.classList.add('open');
}

export function closeDrawer() {
  document.getElementById('day-drawer')?.classList.remove('open');
  document.getElementById('drawer-overlay')?.classList.remove('open');
}

defineActions({ 'frame-close-drawer': () => closeDrawer() });
