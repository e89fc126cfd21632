// The P&L check: the trades the native side could not fully resolve, one editable row each, saved row
// by row through review_trade, which checks and recalculates.

import { html, attrs, setHtml } from '../core/html.js';
import { holdDisabled, keepFocus } from '../core/focus.js';
import { defineActions } from '../core/actions.js';
import { errorText, openDialog, setStatusLine, showError } from '../core/dialogs.js';
import { invoke } from '../core/transport.js';
import { prefs } from '../core/prefs.js';
import { accountDisplayName, money, render, reviewTradesOf, snapshot, tradeCurrency } from '../core/state.js';
import { fmtCount, pnlTone, readTradeNumber } from '../core/format.js';
import { previewTradePnl } from '../pages/trades/view.js';
import { refreshSnapshot } from '../frame/frame.js';

/** @type {Record<string, [string, string[]]>} */
const REVIEW_ISSUES = {
  'pnl-review-required': ['P&L missing', ['side', 'entry', 'exit', 'qty', 'multiplier', 'netPnl']],
  'invalid-broker-net': ['Broker P&L unreadable', ['netPnl']],
  'unknown-side': ['Side missing', ['side']],
  'missing-symbol': ['Symbol missing', ['symbol']],
  'invalid-date': ['Date unreadable', ['entryTime']],
};
/** @type {Record<string, string>} */
const REVIEW_NUMBER_LABELS = { entry: 'Entry price', exit: 'Exit price', qty: 'Quantity', multiplier: 'Multiplier', netPnl: 'Net P&L' };
/** @type {Record<string, string>} */
const REVIEW_HINTS = {
  excluded: 'These trades are left out of your totals. Fill in side, entry, exit, quantity and multiplier to calculate the P&L, or enter the Net P&L your broker reported. A Net P&L of 0 counts as breakeven.',
  counted: 'These trades already count in your totals but are missing details. Their P&L does not change unless you edit the Net P&L.',
};

const pnlReview = {
  /** @type {Map<number, any>} */ trades: new Map(),
  /** @type {'excluded' | 'counted'} */ tab: 'excluded',
  /** @type {Set<number>} */ saving: new Set(),
  /** what was typed in rows not yet saved, by row index and field: kept through redraws and tab changes */
  /** @type {Map<number, Record<string, string>>} */ typed: new Map(),
};

/** @returns {HTMLDialogElement | null} */
function reviewDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('pnl-review-dialog'));
}

/** @returns {any[]} */
function reviewEntries() {
  const source = snapshot.full && Array.isArray(snapshot.full.reviewTrades) ? snapshot.full : snapshot.view;
  return reviewTradesOf(source).filter((/** @type {any} */ e) => e && e.rowIndex !== undefined);
}

function reviewGroups() {
  const entries = reviewEntries().slice().sort((a, b) => (String(a.date) < String(b.date) ? 1 : String(a.date) > String(b.date) ? -1 : 0));
  return {
    excluded: entries.filter((e) => e.pnl === null || e.pnl === undefined),
    counted: entries.filter((e) => e.pnl !== null && e.pnl !== undefined),
  };
}

async function loadReviewTrades() {
  const trades = await invoke('read_trades', {});
  pnlReview.trades = new Map((Array.isArray(trades) ? trades : []).map((t) => [Number(t.rowIndex), t]));
}

/** Opens the P&L check (or draws the open one again with fresh trades). */
export async function openPnlReview() {
  try {
    await loadReviewTrades();
  } catch (error) {
    showError(error);
    return;
  }
  let dialog = reviewDialog();
  if (!dialog || !dialog.open) {
    dialog = openDialog({
      className: 'appearance-dialog pnl-review-dialog',
      labelledBy: 'pnl-review-title',
      replace: false,
      content: html``,
    });
    pnlReview.typed.clear();
    dialog.id = 'pnl-review-dialog';
    dialog.dataset.onInput = 'trades-review-edit';
    dialog.dataset.onChange = 'trades-review-edit';
    dialog.dataset.onKeydown = 'trades-review-key';
  }
  drawPnlReview();
  /** @type {HTMLElement} */ (dialog.querySelector('tr[data-review-row] input, tr[data-review-row] select') || dialog.querySelector('.pnl-review-close'))?.focus();
}

/** @param {any} row @param {string} key */
function reviewField(row, key) {
  const t = pnlReview.trades.get(Number(row.rowIndex)) || {};
  const value = key === 'entryTime' ? t.entryTime || t.date : t[key];
  return value === null || value === undefined ? '' : String(value);
}

/** @param {any} entry */
function reviewRowHtml(entry) {
  const id = Number(entry.rowIndex);
  const t = pnlReview.trades.get(id) || {};
  const flags = Array.isArray(entry.flags) ? entry.flags.map(String) : [];
  const field = (/** @type {string} */ key, /** @type {string} */ placeholder) => {
    const value = reviewField(entry, key);
    return html`<input type="text" data-field="${key}" data-shown="${value.trim()}" value="${value}" placeholder="${placeholder}" aria-label="${placeholder}"${
      attrs({ inputmode: key === 'symbol' || key === 'entryTime' ? null : 'decimal' })}>`;
  };
  const when = String(t.entryTime || t.date || entry.date || '');
  const day = /^\d{4}-\d{2}-\d{2}/.test(when) ? when.slice(0, 10) : when.slice(0, 16);
  const account = String(t.account ?? '');
  const side = reviewField(entry, 'side');
  const where = day + ((prefs.account || 'all') === 'all' ? ` · ${accountDisplayName(account)}` : '');
  const dateUnreadable = flags.includes('invalid-date');
  return html`<tr data-review-row="${id}"${attrs({ class: dateUnreadable ? 'review-date-unreadable' : null })}><td class="review-trade">${field('symbol', 'Symbol')}${
    dateUnreadable ? field('entryTime', 'YYYY-MM-DD HH:MM') : html`<small title="${where}">${where}</small>`}<span class="review-chips">${
    flags.map((/** @type {string} */ f) => html`<span class="trade-badge">${REVIEW_ISSUES[f] ? REVIEW_ISSUES[f][0] : f}</span>`)}</span></td><td><select data-field="side" data-shown="${side.trim()}" aria-label="Side">${
    [['', '—'], ['Long', 'Long'], ['Short', 'Short']].map(([v, l]) => html`<option value="${v}"${attrs({ selected: v === side })}>${l}</option>`)}</select></td>${
    ['entry', 'exit', 'qty', 'multiplier'].map((k) => html`<td>${field(k, REVIEW_NUMBER_LABELS[k])}</td>`)}<td>${field('netPnl', 'Net P&L')}<small class="review-note"></small></td><td><button type="button" class="btn review-save" data-action="trades-review-save" disabled>Save</button></td></tr>`;
}

/** Notes what the rows on screen hold that differs from what they were drawn with. @param {HTMLElement} dialog */
function keepTyped(dialog) {
  for (const row of /** @type {NodeListOf<HTMLElement>} */ (dialog.querySelectorAll('tr[data-review-row]'))) {
    /** @type {Record<string, string>} */
    const typed = {};
    for (const field of /** @type {NodeListOf<HTMLInputElement>} */ (row.querySelectorAll('[data-field]'))) {
      if (field.value.trim() !== field.dataset.shown) typed[field.dataset.field || ''] = field.value;
    }
    const id = Number(row.dataset.reviewRow);
    if (Object.keys(typed).length) pnlReview.typed.set(id, typed);
    else pnlReview.typed.delete(id);
  }
}

/** Puts back what was typed into a freshly drawn row. @param {HTMLElement} row */
function restoreTyped(row) {
  const typed = pnlReview.typed.get(Number(row.dataset.reviewRow));
  if (!typed) return;
  for (const [key, value] of Object.entries(typed)) {
    const field = /** @type {HTMLInputElement | null} */ (row.querySelector(`[data-field="${key}"]`));
    if (field) field.value = value;
  }
}

/**
 * Draws the whole dialog; every row but the one just saved keeps what was typed in it.
 * @param {string} [status] @param {number} [saved]  the row index just saved
 */
function drawPnlReview(status, saved) {
  const dialog = reviewDialog();
  if (!dialog) return;
  keepTyped(dialog);
  if (saved !== undefined) pnlReview.typed.delete(saved);
  const groups = reviewGroups();
  if (!groups[pnlReview.tab].length) pnlReview.tab = groups.excluded.length ? 'excluded' : 'counted';
  const total = groups.excluded.length + groups.counted.length;
  const both = groups.excluded.length > 0 && groups.counted.length > 0;
  const tab = pnlReview.tab;
  /** @type {Array<['excluded' | 'counted', string]>} */
  const tabs = [['excluded', 'Not in totals'], ['counted', 'Missing details']];
  keepFocus(dialog, () => {
    setHtml(dialog, html`<div class="appearance-head"><div><div class="importer-eyebrow">P&amp;L check</div><h2 id="pnl-review-title">${total ? `${fmtCount(total, 'trade')} to check` : 'All trades checked'}</h2></div><button type="button" class="icon-btn pnl-review-close" data-action="trades-review-close" aria-label="Close P&amp;L check">×</button></div>${
    total ? html`${both ? html`<div class="importer-tabs" role="tablist">${tabs.map(([k, l]) => html`<button type="button" role="tab" class="${k === tab ? 'importer-tab active' : 'importer-tab'}" aria-selected="${String(k === tab)}" data-review-tab="${k}" data-action="trades-review-tab">${l} <span class="review-count">${groups[k].length}</span></button>`)}</div>` : ''}<p class="account-note">${REVIEW_HINTS[tab]}</p><div class="import-table-wrap"><table class="import-table review-table"><thead><tr><th>Trade</th><th>Side</th><th>Entry</th><th>Exit</th><th>Qty</th><th>Multiplier</th><th>Net P&amp;L</th><th>Save</th></tr></thead><tbody>${groups[tab].map(reviewRowHtml)}</tbody></table></div>`
      : html`<p>Every trade has a usable P&amp;L and the details it needs.</p><div class="dialog-actions"><button type="button" class="btn pnl-review-close" data-action="trades-review-close">Close</button></div>`
  }<p class="account-status pnl-review-status" role="status" aria-live="polite">${status || ''}</p>`);
    // What was typed goes back into the rows before the focus returns, so a field keeps its caret.
    dialog.querySelectorAll('tr[data-review-row]').forEach((row) => restoreTyped(/** @type {HTMLTableRowElement} */ (row)));
  });
  dialog.querySelectorAll('tr[data-review-row]').forEach((row) => updateReviewRow(/** @type {HTMLTableRowElement} */ (row)));
}

/** @param {Element} row @param {string} key */
function reviewValue(row, key) {
  return /** @type {HTMLInputElement | null} */ (row.querySelector(`[data-field="${key}"]`))?.value ?? '';
}

/** @param {HTMLElement} row */
function updateReviewRow(row) {
  const id = Number(row.dataset.reviewRow);
  const entry = reviewEntries().find((e) => Number(e.rowIndex) === id) || { flags: [] };
  const fields = /** @type {HTMLInputElement[]} */ ([...row.querySelectorAll('[data-field]')]);
  const changed = fields.some((f) => f.value.trim() !== f.dataset.shown);
  const saving = pnlReview.saving.has(id);
  const save = /** @type {HTMLButtonElement} */ (row.querySelector('.review-save'));
  holdDisabled(save, !changed || saving);
  row.classList.toggle('is-changed', changed);
  const preview = previewTradePnl(reviewValue(row, 'side'), reviewValue(row, 'entry'), reviewValue(row, 'exit'), reviewValue(row, 'qty'), reviewValue(row, 'multiplier'));
  const net = reviewValue(row, 'netPnl').trim();
  const resolves = net !== '' || preview !== null;
  const pointed = new Set();
  for (const flag of entry.flags || []) {
    const issue = REVIEW_ISSUES[flag];
    if (!issue || (flag === 'pnl-review-required' && resolves)) continue;
    issue[1].forEach((k) => pointed.add(k));
  }
  for (const f of fields) f.classList.toggle('is-missing', pointed.has(f.dataset.field) && f.value.trim() === '');
  const netField = /** @type {HTMLInputElement} */ (row.querySelector('[data-field="netPnl"]'));
  netField.placeholder = preview === null ? 'Net P&L' : money(preview, { sign: true, currency: tradeCurrency(pnlReview.trades.get(id) || entry) });
  const note = /** @type {HTMLElement} */ (row.querySelector('.review-note'));
  note.className = 'review-note';
  if (net !== '') note.textContent = '';
  else if (preview !== null) {
    note.textContent = 'Calculated';
    const tone = pnlTone(preview);
    if (tone) note.classList.add(tone);
  } else note.textContent = 'Needs all fields';
}

/** @param {HTMLElement} row */
async function saveReviewRow(row) {
  const dialog = reviewDialog();
  if (!dialog) return;
  const status = dialog.querySelector('.pnl-review-status');
  const id = Number(row.dataset.reviewRow);
  /** @type {Record<string, unknown>} */
  const data = {};
  for (const field of /** @type {NodeListOf<HTMLInputElement>} */ (row.querySelectorAll('[data-field]'))) {
    const key = field.dataset.field || '';
    const text = field.value.trim();
    if (text === field.dataset.shown) continue;
    if (REVIEW_NUMBER_LABELS[key]) {
      const { value, refusal } = readTradeNumber(text, REVIEW_NUMBER_LABELS[key]);
      if (refusal) {
        setStatusLine(status, refusal, true);
        field.focus();
        return;
      }
      data[key] = value;
    } else {
      data[key] = text;
    }
  }
  if (!Object.keys(data).length) return;
  const groupsBefore = reviewGroups();
  const tabsBefore = groupsBefore.excluded.length > 0 && groupsBefore.counted.length > 0;
  const save = /** @type {HTMLButtonElement} */ (row.querySelector('.review-save'));
  pnlReview.saving.add(id);
  // Held, not disabled, while it has the focus: a refused save leaves the focus on it.
  holdDisabled(save, true);
  save.textContent = 'Saving…';
  try {
    await invoke('review_trade', { rowIndex: id, data });
    await loadReviewTrades();
    await refreshSnapshot();
    render('refresh');
  } catch (error) {
    pnlReview.saving.delete(id);
    save.textContent = 'Save';
    updateReviewRow(row);
    setStatusLine(status, errorText(error), true);
    return;
  }
  pnlReview.saving.delete(id);
  const symbol = data.symbol || (pnlReview.trades.get(id) || {}).symbol || 'trade';
  const still = reviewEntries().some((e) => Number(e.rowIndex) === id);
  const text = `Saved ${symbol}.` + (still ? ' It still needs a check.' : '');
  const groups = reviewGroups();
  const tabsNow = groups.excluded.length > 0 && groups.counted.length > 0;
  if (!groups[pnlReview.tab].length || tabsBefore !== tabsNow) {
    drawPnlReview(text, id);
    /** @type {HTMLElement | null} */ (dialog.querySelector('tr[data-review-row] input') || dialog.querySelector('.pnl-review-close'))?.focus();
    return;
  }
  const entry = groups[pnlReview.tab].find((e) => Number(e.rowIndex) === id);
  pnlReview.typed.delete(id);
  if (entry) {
    row.outerHTML = reviewRowHtml(entry).text;
    const fresh = /** @type {HTMLElement} */ (dialog.querySelector(`tr[data-review-row="${id}"]`));
    updateReviewRow(fresh);
    /** @type {HTMLElement} */ (fresh.querySelector('input')).focus();
  } else {
    const next = row.nextElementSibling || row.previousElementSibling;
    row.remove();
    /** @type {HTMLElement | null} */ (next ? next.querySelector('input') : dialog.querySelector('.pnl-review-close'))?.focus();
  }
  const total = groups.excluded.length + groups.counted.length;
  const title = dialog.querySelector('#pnl-review-title');
  if (title) title.textContent = total ? `${fmtCount(total, 'trade')} to check` : 'All trades checked';
  dialog.querySelectorAll('[data-review-tab]').forEach((tab) => {
    const count = tab.querySelector('.review-count');
    const key = /** @type {'excluded' | 'counted'} */ (/** @type {HTMLElement} */ (tab).dataset.reviewTab);
    if (count) count.textContent = String(groups[key].length);
  });
  setStatusLine(status, text);
}

defineActions({
  'trades-open-review': () => openPnlReview(),
  'trades-review-close': () => reviewDialog()?.close(),
  'trades-review-tab': (el) => {
    pnlReview.tab = el.dataset.reviewTab === 'counted' ? 'counted' : 'excluded';
    drawPnlReview();
  },
  'trades-review-save': (el) => {
    const row = /** @type {HTMLElement | null} */ (el.closest('tr'));
    if (row) return saveReviewRow(row);
    return undefined;
  },
  'trades-review-edit': (_dialog, event) => {
    const row = /** @type {HTMLElement | null} */ (/** @type {HTMLElement} */ (event.target).closest('tr[data-review-row]'));
    if (row) updateReviewRow(row);
  },
  'trades-review-key': (_dialog, event) => {
    const target = /** @type {HTMLElement} */ (event.target);
    const row = /** @type {HTMLElement | null} */ (target.closest('tr[data-review-row]'));
    if (/** @type {KeyboardEvent} */ (event).key === 'Enter' && row && target.matches('input')) {
      event.preventDefault();
      const save = /** @type {HTMLButtonElement | null} */ (row.querySelector('.review-save'));
      if (save && !save.disabled && save.getAttribute('aria-disabled') !== 'true') saveReviewRow(row);
    }
  },
});
