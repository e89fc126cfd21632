// Drawing the Trades page again from any of its parts (the menus, the bulk bar, the export): the page
// sets how it draws, and its parts ask for a draw here without importing the page.

import { focusControl, isShown, markFocus, restoreFocus } from '../../core/focus.js';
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
 * Draws the page again; the focus (and the caret) stays on the control it was on, or goes to `control`
 * (a data-trades-control name) when that is shown, or to what the focus keeper finds in its place.
 * @param {string | null} [control]
 */
export function redrawTrades(control) {
  const mark = markFocus();
  const open = [...document.querySelectorAll('.trades-menu')].findIndex((menu) => /** @type {HTMLDetailsElement} */ (menu).open);
  draw();
  if (open >= 0) document.querySelectorAll('.trades-menu')[open]?.setAttribute('open', '');
  const named = control ? [...document.querySelectorAll(`[data-trades-control="${CSS.escape(control)}"]`)].find(isShown) : null;
  if (named && mark && mark.element.getAttribute('data-trades-control') !== control) focusControl(named);
  else if (!restoreFocus(mark) && named) focusControl(named);
}

export function redrawIfTrades() {
  if (state.tab === 'trades') redrawTrades();
}

export function closeTradeMenus() {
  document.querySelectorAll('.trades-menu[open]').forEach((menu) => menu.removeAttribute('open'));
}
