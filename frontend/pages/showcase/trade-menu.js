// The Trades page's menu of one trade: "Open trade", "Share trade…" and the journal entry, opened by
// the "⋯" button of a card or row, or by a right-click on the trade. It sits under the button's right
// edge or at the pointer, at least 8 pixels inside the window; the arrow keys cycle through its items,
// Escape closes it and gives the focus back to the button, and a press elsewhere closes it.

import { defineActions } from '../../core/actions.js';
import { html, setHtml } from '../../core/html.js';
import { openEntry } from '../../core/registry.js';
import { findTrade } from '../../shared/trade-row.js';
import { needsJournal } from '../journal/model.js';

const EDGE = 8;

/** The "⋯" button of a trade on the Trades page. @param {number} rowIndex */
export function tradeMenuButton(rowIndex) {
  return html`<button type="button" class="icon-btn trade-menu-btn" data-action="trade-menu-open" data-row="${rowIndex}" aria-label="More actions" aria-haspopup="menu">⋯</button>`;
}

/** @type {HTMLElement | null} */
let opener = null;

export function closeTradeMenu(returnFocus = false) {
  const menu = document.getElementById('trade-menu');
  if (!menu) return;
  menu.remove();
  document.removeEventListener('pointerdown', pressElsewhere, true);
  if (returnFocus && opener && opener.isConnected) opener.focus();
  opener = null;
}

/** @param {Event} event */
function pressElsewhere(event) {
  const menu = document.getElementById('trade-menu');
  if (menu && !menu.contains(/** @type {Node} */ (event.target))) closeTradeMenu(false);
}

/**
 * Places a box at (x, y), kept at least 8 pixels inside the window.
 * @param {{ width: number, height: number }} box @param {number} x @param {number} y @param {{ width: number, height: number }} view
 */
export function menuPlace(box, x, y, view) {
  const left = Math.max(EDGE, Math.min(x, view.width - box.width - EDGE));
  const top = Math.max(EDGE, Math.min(y, view.height - box.height - EDGE));
  return { left, top };
}

/**
 * Opens the menu of a trade under a button's right edge, or at a pointer position.
 * @param {number} rowIndex @param {{ button?: HTMLElement, x?: number, y?: number }} at
 */
export function openTradeMenu(rowIndex, at) {
  const trade = findTrade(rowIndex);
  if (!trade) return;
  closeTradeMenu(false);
  opener = at.button || /** @type {HTMLElement | null} */ (document.activeElement instanceof HTMLElement ? document.activeElement : null);
  const symbol = String(trade.symbol || '').trim() || 'Unknown';
  const menu = document.createElement('div');
  menu.id = 'trade-menu';
  menu.className = 'trade-menu-pop';
  menu.setAttribute('role', 'menu');
  menu.setAttribute('aria-label', `Actions for ${symbol}`);
  menu.dataset.row = String(rowIndex);
  setHtml(menu, html`<button type="button" role="menuitem" data-action="trade-menu-item" data-item="open">Open trade</button><button type="button" role="menuitem" data-action="trade-menu-item" data-item="share">Share trade…</button><button type="button" role="menuitem" data-action="trade-menu-item" data-item="journal">${needsJournal(trade) ? 'Journal this trade' : 'Edit journal'}</button>`);
  const host = document.querySelector('dialog[open]') || document.body;
  host.appendChild(menu);
  const box = menu.getBoundingClientRect();
  let x = at.x ?? 0;
  let y = at.y ?? 0;
  if (at.button) {
    const b = at.button.getBoundingClientRect();
    x = b.right - box.width;
    y = b.bottom + 4;
  }
  const place = menuPlace(box, x, y, { width: window.innerWidth, height: window.innerHeight });
  menu.style.left = `${place.left}px`;
  menu.style.top = `${place.top}px`;
  menu.addEventListener('keydown', (event) => {
    const items = /** @type {HTMLElement[]} */ ([...menu.querySelectorAll('[role="menuitem"]')]);
    const now = items.indexOf(/** @type {HTMLElement} */ (document.activeElement));
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeTradeMenu(true);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      items[(now + step + items.length) % items.length].focus();
    } else if (event.key === 'Tab') {
      closeTradeMenu(false);
    }
  });
  document.addEventListener('pointerdown', pressElsewhere, true);
  /** @type {HTMLElement | null} */ (menu.querySelector('[role="menuitem"]'))?.focus();
}

// A right-click on a trade of the Trades page opens the same menu at the pointer.
document.addEventListener('contextmenu', (event) => {
  const target = /** @type {HTMLElement | null} */ (event.target instanceof Element ? event.target : null);
  const trade = target && target.closest('main[data-page="trades"] [data-trade-row]');
  if (!trade) return;
  event.preventDefault();
  openTradeMenu(Number(/** @type {HTMLElement} */ (trade).dataset.tradeRow), { x: event.clientX, y: event.clientY });
});

defineActions({
  'trade-menu-open': (el, event) => {
    event.stopPropagation();
    openTradeMenu(Number(el.dataset.row), { button: el });
  },
  'trade-menu-item': (el, event) => {
    event.stopPropagation();
    const menu = el.closest('#trade-menu');
    const row = Number(menu && /** @type {HTMLElement} */ (menu).dataset.row);
    // The focus goes back to the "⋯" button first: the dialog an item opens gives it back there.
    closeTradeMenu(true);
    if (el.dataset.item === 'open') openEntry('openTradeDetail', row);
    else if (el.dataset.item === 'share') openEntry('openTradeShare', row);
    else openEntry('openJournalCard', row);
  },
});
