// Selecting trades (a box per row, Shift for a range, Select all), the bar of what to do with the
// selection, and deleting with undo: the trades are hidden at once and the deletion is sent only when
// the undo window has passed, or at once when the page goes away before that (the window closed, the
// page unloaded): a deletion the trader saw done is done. A deletion names its rows as ranges together
// with the data version they were read at, so one chosen in a journal since replaced is refused whole.

import { html } from '../../core/html.js';
import { defineActions } from '../../core/actions.js';
import { errorText } from '../../core/dialogs.js';
import { actionToast } from '../../core/toast.js';
import { invoke, invokeLeaving, whenPageGoes } from '../../core/transport.js';
import { fmtCount } from '../../core/format.js';
import { fullRowsVersion } from '../../core/state.js';
import { defineEntry, openEntry } from '../../core/registry.js';
import { selectedTradeRows, tradesPage } from './model.js';
import { oldestFirst, rowRanges, selectionRange } from './view.js';
import { exportTradeRows } from './export.js';
import { redrawIfTrades, redrawTrades } from './redraw.js';
import { loadScreenshots } from '../../shared/screenshots.js';
import { redrawReviewButton, refreshSnapshot } from '../../frame/frame.js';

export const TRADES_UNDO_MS = 8000;

/** Adds trades to the selection. @param {Iterable<unknown>} ids */
export function selectTrades(ids) {
  for (const id of ids) tradesPage.selected.add(Number(id));
  redrawTrades();
}

/** A box toggles its row; with Shift and an anchor still listed, the whole range takes the new state. @param {number} id @param {boolean} shift */
function toggleTradeSelection(id, shift) {
  const ids = tradesPage.listed.map((r) => r.id);
  const { on, range } = selectionRange(ids, tradesPage.selected, tradesPage.anchor, id, shift);
  for (const each of range) {
    if (on) tradesPage.selected.add(each);
    else tradesPage.selected.delete(each);
  }
  tradesPage.anchor = id;
  redrawTrades(`select-${id}`);
}

/** @param {boolean} on */
function toggleAllTrades(on) {
  tradesPage.selected = on ? new Set(tradesPage.listed.map((r) => r.id)) : new Set();
  redrawTrades('select-all');
}

/** The bar of the selection, or nothing without one. @param {import('./view.js').TradeView[]} listed */
export function bulkBarHtml(listed) {
  const n = tradesPage.selected.size;
  if (!n) return html``;
  return html`<div class="trades-bulk" role="region" aria-label="Selected trades"><span>${fmtCount(n, 'trade') + ' selected'}</span>${
    n < listed.length ? html`<button type="button" class="link-btn" data-trades-control="bulk-all" data-focus-successor="trades-select-all" data-action="trades-bulk-all">${`Select all ${listed.length}`}</button>` : ''
  }<span class="trades-bulk-actions"><button type="button" class="btn" data-trades-control="bulk-edit" data-focus-successor="trades-select-all" data-action="trades-bulk-edit">Edit</button><button type="button" class="btn" data-trades-control="bulk-journal" data-focus-successor="trades-select-all" data-action="trades-bulk-journal">Journal</button><button type="button" class="btn" data-trades-control="bulk-export" data-focus-successor="trades-select-all" data-action="trades-bulk-export">Export</button><button type="button" class="btn danger-btn" data-trades-control="bulk-delete" data-focus-successor="trades-select-all" data-action="trades-bulk-delete">Delete</button><button type="button" class="btn" data-trades-control="bulk-clear" data-focus-successor="trades-select-all" data-action="trades-bulk-clear">Clear</button></span></div>`;
}

function editSelectedTrades() {
  const ids = selectedTradeRows().map((r) => r.id);
  if (!ids.length) return;
  tradesPage.editQueue = ids.length > 1 ? ids : null;
  openEntry('openTradeDetail', ids[0], { edit: true });
}

// The journal takes the selected trades in the order they were traded, the oldest first, whatever the
// list's sort.
function journalSelectedTrades() {
  const rows = selectedTradeRows();
  if (!rows.length) return;
  openEntry('openJournalList', oldestFirst(rows).map((r) => r.id));
}

/**
 * @typedef {object} Deletion  trades deleted on the page whose deletion is not sent yet
 * @property {number[]} ids
 * @property {{ rows: [number, number][], dataVersion: number | null }} args  what delete_trades is sent
 * @property {number} bytes    the length of the request's body
 * @property {number} timer     the end of the undo window
 * @property {() => void} release  shows the trades again
 */

// What the requests sent as the page is unloaded may carry, all of them together (the browser refuses
// more than 64 KiB): the pending deletions stay within it, so each leaves with the page. A deletion that
// would not fit beside them (thousands of scattered trades) is sent at once, with no undo.
const LEAVING_BYTES = 60 * 1024;

/** Draws again what leaves out the trades being deleted: the Trades page and the frame's P&L check count. */
function redrawHidden() {
  redrawIfTrades();
  redrawReviewButton();
}

/** The deletions inside their undo window. */
const pendingDeletions = /** @type {Set<Deletion>} */ (new Set());

/**
 * Sends a pending deletion now and answers the command's promise. While the page stays, the list is read
 * again once it is done (or the refusal shown) and the trades stop being hidden; a page being unloaded
 * only sends it, with a request that outlives the page.
 * @param {Deletion} deletion @param {boolean} [leaving]
 */
function sendDeletion(deletion, leaving = false) {
  pendingDeletions.delete(deletion);
  clearTimeout(deletion.timer);
  if (leaving) return invokeLeaving('delete_trades', deletion.args);
  const sent = invoke('delete_trades', deletion.args);
  void sent.then(async () => {
    await refreshSnapshot();
    await loadScreenshots(true);
  }).catch(async (error) => {
    actionToast(errorText(error), undefined, undefined, 10000);
    // A refusal may say the journal was replaced since the page read it: what is there now is shown.
    await refreshSnapshot().catch(() => {});
  }).then(() => {
    deletion.release();
    redrawHidden();
  });
  return sent;
}

// A page that goes away sends its pending deletions at once; the window waits for them before it closes.
whenPageGoes((leaving) => Promise.allSettled([...pendingDeletions].map((deletion) => sendDeletion(deletion, leaving))));

/** Hides the trades at once and sends the deletion only when the undo window has passed. @param {Iterable<unknown>} given */
export function deleteTrades(given) {
  const ids = [...new Set([...given].map(Number))].filter((id) => !tradesPage.hidden.has(id));
  if (!ids.length) return;
  for (const id of ids) {
    tradesPage.hidden.add(id);
    tradesPage.selected.delete(id);
  }
  const args = { rows: rowRanges(ids), dataVersion: fullRowsVersion() };
  /** @type {Deletion} */
  const deletion = {
    ids,
    args,
    bytes: JSON.stringify(args).length,
    timer: 0,
    release: () => {
      for (const id of ids) tradesPage.hidden.delete(id);
    },
  };
  const done = `Deleted ${fmtCount(ids.length, 'trade')}, with ${ids.length === 1 ? 'its' : 'their'} journal and screenshots.`;
  let owed = deletion.bytes;
  for (const pending of pendingDeletions) owed += pending.bytes;
  if (owed > LEAVING_BYTES) {
    redrawHidden();
    actionToast(done);
    void sendDeletion(deletion).catch(() => {});
    return;
  }
  deletion.timer = window.setTimeout(() => void sendDeletion(deletion).catch(() => {}), TRADES_UNDO_MS);
  pendingDeletions.add(deletion);
  redrawHidden();
  actionToast(done, 'Undo', () => {
    // A deletion already sent (before the data was replaced) cannot come back.
    if (!pendingDeletions.delete(deletion)) {
      actionToast(`Already deleted: ${fmtCount(ids.length, 'trade')} can no longer be restored.`);
      return;
    }
    clearTimeout(deletion.timer);
    deletion.release();
    redrawHidden();
    actionToast(`Restored ${fmtCount(ids.length, 'trade')}.`);
  }, TRADES_UNDO_MS);
}

defineActions({
  // The boxes act before the card or row they sit on, which would open the trade.
  'trades-select': (box, event) => {
    event.stopPropagation();
    const input = /** @type {HTMLInputElement} */ (box);
    if (input.dataset.select === 'all') toggleAllTrades(input.checked);
    else toggleTradeSelection(Number(input.dataset.select), /** @type {MouseEvent} */ (event).shiftKey);
  },
  'trades-bulk-all': () => toggleAllTrades(true),
  'trades-bulk-clear': () => toggleAllTrades(false),
  'trades-bulk-edit': () => editSelectedTrades(),
  'trades-bulk-journal': () => journalSelectedTrades(),
  'trades-bulk-export': () => exportTradeRows(selectedTradeRows()),
  'trades-bulk-delete': () => deleteTrades([...tradesPage.selected]),
});

defineEntry('deleteTrades', deleteTrades);
