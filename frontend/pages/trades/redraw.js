// Drawing the Trades page again from any of its parts (the menus, the bulk bar, the export): the page
// sets how it draws, and its parts ask for a draw here without importing the page.

import { state } from '../../core/state.js';

/** @type {() => void} */
let draw = () => {};

/** Sets how the page is drawn (the page's own module). @param {() => void} fn */
export function useTradesDrawer(fn) {
  draw = fn;
}

/** Draws the page into its <main>, if it is on show. */
export function renderTradesPage() {
  draw();
}

/**
 * Draws the page again and puts focus (and the caret) back on the control that caused it.
 * @param {string | null} [control]
 */
export function redrawTrades(control) {
  const active = /** @type {HTMLElement | null} */ (document.activeElement);
  const mark = control || (active && active.dataset ? active.dataset.tradesControl : null);
  const field = /** @type {HTMLInputElement | null} */ (active);
  let caret = null;
  try {
    caret = field && typeof field.selectionStart === 'number' ? [field.selectionStart, field.selectionEnd] : null;
  } catch (_) {
    caret = null;
  }
  const open = [...document.querySelectorAll('.trades-menu')].findIndex((menu) => /** @type {HTMLDetailsElement} */ (menu).open);
  draw();
  if (open >= 0) document.querySelectorAll('.trades-menu')[open]?.setAttribute('open', '');
  const target = /** @type {HTMLInputElement | null} */ (mark ? document.querySelector(`[data-trades-control="${CSS.escape(mark)}"]`) : null);
  if (target && target !== document.activeElement) {
    target.focus({ preventScroll: true });
    if (caret && typeof target.setSelectionRange === 'function') {
      try { target.setSelectionRange(caret[0], caret[1]); } catch (_) { /* not a text field */ }
    }
  }
}

export function redrawIfTrades() {
  if (state.tab === 'trades') redrawTrades();
}

export function closeTradeMenus() {
  document.querySelectorAll('.trades-menu[open]').forEach((menu) => menu.removeAttribute('open'));
}
