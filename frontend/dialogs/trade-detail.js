// The trade detail dialog: a trade's facts, stepping to the previous and next trade of the list (or of
// the trades selected for editing), editing and deleting it, and its screenshots (pasted, dropped or
// chosen, each with a caption, shown full size in a viewer).

import { html, attrs, setHtml } from '../core/html.js';
import { defineActions } from '../core/actions.js';
import { defineEntry, openEntry, runHooks } from '../core/registry.js';
import { errorText, focusDialogHeading, openDialog, showError } from '../core/dialogs.js';
import { focusNearest, holdWhile, keepFocus } from '../core/focus.js';
import { invoke } from '../core/transport.js';
import { accountDisplayName, money, render, snapshot, state, tradeCurrency } from '../core/state.js';
import { AMOUNT_LIMIT, MoneySum, parseTypedNumber, readTradeNumber, tradeDayKey } from '../core/format.js';
import { optNumber, previewTradePnl, rowNeedsJournal, tradeFees } from '../pages/trades/view.js';
import { tradesPage } from '../pages/trades/model.js';
import { refreshSnapshot } from '../frame/frame.js';
import {
  fillThumbs, listenForImageDrops, loadScreenshots, NO_PASTED_IMAGE, openShotViewer, pastedImages, SHOT_LIMIT, storedText, storeScreenshots,
  tradeShots, tradeShotState,
} from '../shared/screenshots.js';
import { findTrade, pnlMarkup } from '../shared/trade-row.js';

// The screenshot helpers as this dialog's module offers them too (the page tests reach them here).
export { prepareScreenshot, screenshotUrl, tradeShots } from '../shared/screenshots.js';
import { tradeJournalFactsHtml } from '../pages/journal/detail-facts.js';

export const tradeDetail = {
  /** @type {number | null} */ openId: null,
  /** @type {{ edit?: boolean }} */ options: {},
};

/** @returns {HTMLDialogElement | null} */
function detailDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('trade-detail-dialog'));
}

/** @param {string} text */
function shotStatus(text) {
  const line = document.querySelector('#trade-detail-dialog .trade-detail-status');
  if (line) line.textContent = text || '';
}

/** @param {ClipboardEvent} event */
function onTradePaste(event) {
  if (tradeDetail.openId === null) return;
  const files = pastedImages(event);
  if (files === null) return;
  event.preventDefault();
  if (!files.length) {
    shotStatus(NO_PASTED_IMAGE);
    return;
  }
  addScreenshots(files);
}

/**
 * Opens a trade in the dialog (or shows it in the open one).
 * @param {unknown} id @param {{ edit?: boolean }} [options]
 */
export async function openTradeDetail(id, options = {}) {
  const row = findTrade(id);
  if (!row) return;
  tradeDetail.openId = Number(id);
  tradeDetail.options = { ...options };
  try {
    await loadScreenshots(false);
  } catch (error) {
    showError(error);
  }
  if (tradeDetail.openId !== Number(id)) return;
  let dialog = detailDialog();
  /** The trade the dialog opened at, and the one it showed last. @type {number | null} */
  const opened = Number(id);
  let shown = /** @type {number | null} */ (null);
  if (dialog && dialog.open) {
    renderTradeDetail();
  } else {
    dialog = openDialog({
      className: 'appearance-dialog trade-detail-dialog',
      labelledBy: 'trade-detail-title',
      replace: false,
      content: html``,
      onClose: () => {
        shown = tradeDetail.openId;
        tradeDetail.openId = null;
        tradeDetail.options = {};
        tradesPage.editQueue = null;
        document.removeEventListener('paste', onTradePaste);
        if (state.tab === 'trades') render('refresh');
      },
      // Stepped to another trade, the trader is at that trade's card or row of the page.
      returnFocus: () => (shown !== null && shown !== opened ? document.querySelector(`#app > main [data-trade-row="${shown}"]`) : null),
    });
    dialog.id = 'trade-detail-dialog';
    dialog.dataset.onKeydown = 'trades-detail-key';
    renderTradeDetail();
  }
  document.removeEventListener('paste', onTradePaste);
  document.addEventListener('paste', onTradePaste);
  // Opened, the dialog shows the trade from its heading; a trade stepped to keeps the focus on the
  // pressed control where it stays.
  const field = tradeDetail.options.edit ? /** @type {HTMLElement | null} */ (dialog.querySelector('.trade-edit-form input')) : null;
  if (field) field.focus();
  else if (!dialog.contains(document.activeElement) || document.activeElement === dialog) focusDialogHeading(dialog);
}

/** The facts of a trade with its journal cells. @param {any} row */
function tradeFactsHtml(row) {
  return tradeJournalFactsHtml(row);
}

/** @param {number} id */
function tradeShotsHtml(id) {
  const shots = tradeShots(id);
  const full = shots.length >= SHOT_LIMIT;
  const items = shots.map((shot, i) => {
    const n = i + 1;
    const caption = String(shot.caption || '');
    // Deleting a screenshot gives the focus to the one after it, which then stands in its place, else to
    // the list's heading.
    const successor = i < shots.length - 1 ? `trade-shot-${i}` : 'trade-shots';
    return html`<li class="trade-shot" data-focus-key="${`trade-shot-${i}`}"><button type="button" class="trade-shot-view" data-action="trades-shot-view" data-shot-index="${i}" aria-label="${`View screenshot ${n}` + (caption ? `: ${caption}` : '')}"><img alt="" data-shot-id="${shot.id}" data-shot-size="thumb"></button><input type="text" class="trade-shot-caption" data-on-change="trades-shot-caption" data-shot-id="${shot.id}" maxlength="200" placeholder="Add a caption" aria-label="${`Caption of screenshot ${n}`}" value="${caption}"><button type="button" class="link-btn trade-shot-delete" data-action="trades-shot-delete" data-shot-id="${shot.id}" data-focus-successor="${successor}" aria-label="${`Delete screenshot ${n}`}">Delete</button></li>`;
  });
  return html`<section class="trade-shots"><h3 data-focus-key="trade-shots">Screenshots <small>${shots.length}${full ? ' (limit reached)' : ''}</small></h3>${
    items.length ? html`<ul class="trade-shot-grid">${items}</ul>` : ''}${
    full ? '' : html`<div class="trade-drop" tabindex="0" role="button" aria-label="Add a screenshot" data-action="trades-shot-choose"><p><b>Paste a screenshot</b> (Ctrl+V or ⌘V), drop an image here, or <span class="link-btn trade-choose">choose a file</span></p><small>PNG, JPEG or WebP, up to 15 MB. To capture your chart, use Win+Shift+S on Windows or ⌘⇧4 with Control on a Mac; the screenshot is copied and can be pasted here.</small><input type="file" class="trade-file" data-on-change="trades-shot-file" accept="image/png,image/jpeg,image/webp" multiple hidden></div>`
  }</section>`;
}

// ---- Stepping through the list ----

/** The order to step through: the edit queue when it holds the open trade, else the page's list order. @param {number | null} id */
function tradeStepOrder(id) {
  if (id === null) return null;
  if (tradesPage.editQueue && tradesPage.editQueue.includes(id)) return { ids: tradesPage.editQueue, queue: true };
  if (state.tab === 'trades' && tradesPage.listed.some((r) => r.id === id)) return { ids: tradesPage.listed.map((r) => r.id), queue: false };
  return null;
}

/** @param {number} id */
function tradeDetailNavHtml(id) {
  const order = tradeStepOrder(id);
  if (!order) return '';
  const at = order.ids.indexOf(id);
  return html`<div class="trade-step"><span>${`${at + 1} of ${order.ids.length}${order.queue ? ' selected' : ''}`}</span><button type="button" class="icon-btn trade-prev" data-action="trades-detail-step" data-step="-1" aria-label="Previous trade" title="Previous trade (←)"${attrs({ disabled: at <= 0 })}>‹</button><button type="button" class="icon-btn trade-next" data-action="trades-detail-step" data-step="1" aria-label="Next trade" title="Next trade (→)"${attrs({ disabled: at >= order.ids.length - 1 })}>›</button></div>`;
}

/** @param {number} delta */
function stepTrade(delta) {
  const order = tradeStepOrder(tradeDetail.openId);
  if (!order || tradeDetail.openId === null) return;
  const next = order.ids[order.ids.indexOf(tradeDetail.openId) + delta];
  if (next === undefined) return;
  openTradeDetail(next, { edit: order.queue && Boolean(tradeDetail.options.edit) });
}

// ---- Editing ----

const TRADE_EDIT_FIELDS = [
  { key: 'symbol', label: 'Symbol', kind: 'text' },
  { key: 'side', label: 'Side', kind: 'side' },
  { key: 'setup', label: 'Strategy', kind: 'strategy' },
  { key: 'entryTime', label: 'Entry time', kind: 'time' },
  { key: 'exitTime', label: 'Exit time', kind: 'time' },
  { key: 'qty', label: 'Quantity', kind: 'number' },
  { key: 'entry', label: 'Entry price', kind: 'number' },
  { key: 'exit', label: 'Exit price', kind: 'number' },
  { key: 'multiplier', label: 'Multiplier', kind: 'number' },
  { key: 'fees', label: 'Fees', kind: 'number' },
  { key: 'netPnl', label: 'Net P&L', kind: 'number' },
];

/** @param {any} row @param {string} key */
function editFieldText(row, key) {
  const value = key === 'fees' ? tradeFees(row) : row[key];
  return value === null || value === undefined ? '' : String(value);
}

/** The keys of the edit form a trade's gross P&L is worked out from. */
const PRICE_KEYS = ['qty', 'entry', 'exit', 'multiplier', 'side'];

/**
 * The P&L Save will store while the Net P&L field is empty, as the native edit works it out: the prices'
 * gross P&L, less the costs the trade carries where a net it held is cleared (a trade that holds no net
 * keeps its gross P&L whatever its fees), added exactly and rounded once; null while the prices give none.
 * A trade left for the P&L check without a net is priced once its prices or fees are edited: its gross
 * (the prices' when they were edited, else the one it carries) less its costs; it stays for the check,
 * and the hint shows no figure, while that net is past the amount bound.
 * @param {HTMLFormElement} form @param {any} row
 */
function editedTradePnl(form, row) {
  const field = (/** @type {string} */ k) => /** @type {HTMLInputElement} */ (form.querySelector(`[data-edit="${k}"]`));
  const get = (/** @type {string} */ k) => field(k).value;
  const changed = (/** @type {string} */ k) => get(k).trim() !== field(k).dataset.shown;
  if (get('netPnl').trim() !== '') return null;
  const gross = previewTradePnl(get('side'), get('entry'), get('exit'), get('qty'), get('multiplier'));
  const leftForCheck = !changed('netPnl') && optNumber(row && row.netPnl) === null &&
    Array.isArray(row && row.flags) && row.flags.includes('pnl-review-required');
  let base = gross;
  if (leftForCheck) {
    const pricesEdited = PRICE_KEYS.some(changed);
    if (!pricesEdited && !changed('fees')) return null;
    const carried = optNumber(row.grossPnl);
    if (gross === null || (!pricesEdited && carried !== null)) base = carried;
    if (base === null) return null;
  } else if (gross === null || !changed('netPnl')) {
    return gross;
  }
  // Fees typed are all of the trade's costs: they replace its commission; a swap is added.
  const typedFees = changed('fees') ? parseTypedNumber(get('fees').trim()) : null;
  const fees = changed('fees') ? (Number.isFinite(typedFees) ? typedFees : null) : optNumber(row && row.fees);
  const commission = changed('fees') ? null : optNumber(row && row.commission);
  const swap = optNumber(row && row.swap);
  if (!leftForCheck && fees === null && commission === null && swap === null) return gross;
  const net = new MoneySum().add(base).add(-Math.abs(commission ?? 0)).add(-Math.abs(fees ?? 0)).add(swap ?? 0).cents();
  return leftForCheck && !(Math.abs(net) < AMOUNT_LIMIT) ? null : net;
}

/** @param {HTMLFormElement} form */
function tradeEditHint(form) {
  const row = tradeDetail.openId === null ? null : findTrade(tradeDetail.openId);
  const calc = editedTradePnl(form, row);
  return 'Net P&L is what counts in your totals. Leave it empty to calculate it from side, prices, quantity and multiplier' +
    (calc === null ? '' : ` (now ${money(calc, { sign: true, currency: tradeCurrency(row) })})`) + '.';
}

/** @param {ParentNode} dialog */
function updateTradeEditHint(dialog) {
  const form = /** @type {HTMLFormElement | null} */ (dialog.querySelector('.trade-edit-form'));
  const hint = form && form.querySelector('.trade-edit-hint');
  if (form && hint) hint.textContent = tradeEditHint(form);
}

/** @param {any} row */
function tradeEditFormHtml(row) {
  const strategies = new Set();
  const options = snapshot.full && snapshot.full.strategyOptions;
  const list = Array.isArray(options) ? options : options && Array.isArray(options.strategies) ? options.strategies : [];
  for (const s of list) if (s && (s.name || typeof s === 'string')) strategies.add(String(s.name || s));
  const own = String(row.setup || '').trim();
  if (own) strategies.add(own);
  const fields = TRADE_EDIT_FIELDS.map((f) => {
    const value = editFieldText(row, f.key).trim();
    const common = attrs({ 'data-edit': f.key, 'data-shown': value, id: `trade-edit-${f.key}`, 'data-focus-successor': 'trade-edit' });
    let input;
    if (f.kind === 'side') {
      input = html`<select${common}>${[['', '—'], ['Long', 'Long'], ['Short', 'Short']].map(([v, l]) => html`<option value="${v}"${attrs({ selected: v === value })}>${l}</option>`)}</select>`;
    } else if (f.kind === 'strategy') {
      input = html`<select${common}><option value="">Untagged</option>${[...strategies].map((s) => html`<option value="${s}"${attrs({ selected: s === value })}>${s}</option>`)}</select>`;
    } else {
      input = html`<input type="text"${common}${attrs({ inputmode: f.kind === 'number' ? 'decimal' : null, placeholder: f.kind === 'time' ? 'YYYY-MM-DD HH:MM' : null })} value="${value}">`;
    }
    return html`<label class="manual-field" for="trade-edit-${f.key}">${f.label}${input}</label>`;
  });
  return html`<form class="trade-edit-form manual-form" novalidate data-on-submit="trades-detail-save" data-on-input="trades-detail-edit-input">${fields}<p class="account-note trade-edit-hint"></p><p class="account-status is-error trade-edit-status" role="alert"></p><div class="dialog-actions"><button type="button" class="btn trade-edit-cancel" data-action="trades-detail-edit-cancel" data-focus-successor="trade-edit">Cancel</button><button type="submit" class="btn accent-btn trade-edit-save" data-focus-successor="trade-edit">Save trade</button></div></form>`;
}

async function saveTradeEdit() {
  const dialog = detailDialog();
  const form = dialog && dialog.querySelector('.trade-edit-form');
  if (!form) return;
  const status = /** @type {HTMLElement} */ (form.querySelector('.trade-edit-status'));
  /** @type {Record<string, unknown>} */
  const data = {};
  for (const f of TRADE_EDIT_FIELDS) {
    const field = /** @type {HTMLInputElement} */ (form.querySelector(`[data-edit="${f.key}"]`));
    const text = field.value.trim();
    if (text === field.dataset.shown) continue;
    if (f.kind === 'number') {
      const { value, refusal } = readTradeNumber(text, f.label);
      if (refusal) {
        status.textContent = refusal;
        field.focus();
        return;
      }
      data[f.key] = value;
    } else {
      data[f.key] = text;
    }
  }
  if (!Object.keys(data).length) {
    tradeDetail.options.edit = false;
    renderTradeDetail('No changes.');
    return;
  }
  const id = tradeDetail.openId;
  status.textContent = '';
  try {
    await invoke('edit_trade', { rowIndex: id, data });
    await refreshSnapshot();
    if (tradeDetail.openId !== id) return;
    tradeDetail.options.edit = false;
    renderTradeDetail('Trade saved.');
  } catch (error) {
    // The refused form keeps what was typed and points at the field the refusal is about.
    const text = errorText(error);
    status.textContent = text;
    const key = refusedEditField(text, data);
    if (key) /** @type {HTMLElement | null} */ (form.querySelector(`[data-edit="${key}"]`))?.focus();
  }
}

/** The fields of the edit form a native refusal is about, by its first words. */
const EDIT_REFUSAL_FIELDS = [
  ['Enter a symbol', 'symbol'],
  ['Symbols', 'symbol'],
  ['Net P&L', 'netPnl'],
  ['Fees', 'fees'],
  // A P&L worked out past the bound: the quantity, the first of the fields it is worked out from.
  ['The P&L worked out', 'qty'],
];

/**
 * The field of the edit form a native refusal is about: the field of its first words, or, for a refusal
 * of the prices, quantity, multiplier and fees together, the first of those that was changed; else none.
 * @param {string} text @param {Record<string, unknown>} data
 */
function refusedEditField(text, data) {
  const named = EDIT_REFUSAL_FIELDS.find(([words]) => text.startsWith(words));
  if (named) return named[1];
  if (text.startsWith('Prices')) return ['qty', 'entry', 'exit', 'multiplier', 'fees'].find((key) => key in data) || '';
  return '';
}

// ---- Drawing ----

/**
 * Draws the open trade.
 * @param {string} [status]
 */
export function renderTradeDetail(status) {
  const dialog = detailDialog();
  const id = tradeDetail.openId;
  const row = id === null ? null : findTrade(id);
  if (!dialog || !row || id === null) return;
  const account = String(row.accountId ?? row.account ?? '');
  const date = String(row.date || '');
  const pnl = optNumber(row.pnl);
  const editing = Boolean(tradeDetail.options.edit);
  const where = accountDisplayName(account);
  // The control pressed keeps the focus, or hands it to the successor it names (Cancel and Save to Edit
  // trade, a deleted screenshot's Delete to the next screenshot).
  keepFocus(dialog, () => setHtml(dialog, html`<div class="appearance-head trade-detail-head"><div><div class="importer-eyebrow trade-detail-where">${`${where} · ${tradeDayKey(row)} ${date.slice(11, 16)}`}</div><h2 id="trade-detail-title"><span class="trade-symbol">${row.symbol || 'Unknown'}</span> <span class="trade-side">${row.side || ''}</span> ${pnlMarkup(pnl, row.outcome, tradeCurrency(row))}</h2></div>${tradeDetailNavHtml(id)}<button type="button" class="icon-btn trade-detail-close" data-action="trades-detail-close" aria-label="Close trade">×</button></div>${
    editing ? tradeEditFormHtml(row) : tradeFactsHtml(row)}${tradeShotsHtml(id)}<p class="account-status trade-detail-status" role="status" aria-live="polite">${status || ''}</p><div class="dialog-actions trade-detail-actions">${
    editing ? '' : html`<button type="button" class="btn danger-btn trade-delete" data-action="trades-detail-delete">Delete trade</button><span class="spacer"></span><button type="button" class="btn trade-edit" data-action="trades-detail-edit" data-focus-key="trade-edit">Edit trade</button>`}<button type="button" class="btn trade-recap" data-action="trades-detail-recap">Daily recap</button>${
    rowNeedsJournal(row) ? html`<button type="button" class="btn accent-btn trade-journal" data-action="trades-detail-journal">Journal this trade</button>` : html`<button type="button" class="btn trade-journal" data-action="trades-detail-journal">Edit journal</button>`}${
    editing ? '' : html`<button type="button" class="btn trade-share" data-action="trade-share-open" data-row="${id}">Share card</button>`}</div>`));
  if (editing) updateTradeEditHint(dialog);
  listenForDrops(dialog);
  fillThumbs(dialog);
  runHooks('tradeDetailDrawn', dialog, id, editing);
}

/** @param {HTMLElement} dialog */
function listenForDrops(dialog) {
  const zone = dialog.querySelector('.trade-drop');
  if (zone instanceof HTMLElement) listenForImageDrops(zone, addScreenshots);
}

/** @param {File[]} files */
export async function addScreenshots(files) {
  const id = tradeDetail.openId;
  if (id === null || !files.length) return;
  const result = await storeScreenshots(Number(id), files, shotStatus);
  if (tradeDetail.openId !== id) return;
  renderTradeDetail(storedText(result));
}

/** @param {HTMLElement} el */
function chooseFile(el) {
  /** @type {HTMLElement | null} */ (el.closest('.trade-drop')?.querySelector('.trade-file') || null)?.click();
}

defineActions({
  'trades-detail-close': () => detailDialog()?.close(),
  'trades-detail-step': (el) => stepTrade(Number(el.dataset.step)),
  'trades-detail-edit': () => {
    const dialog = detailDialog();
    if (!dialog) return;
    tradeDetail.options.edit = true;
    renderTradeDetail();
    // The form opens on its first field, to type in: with nothing typed, its Enter closes the form
    // ("No changes.") and writes nothing.
    focusNearest(dialog.querySelector('.trade-edit-form'));
    updateTradeEditHint(dialog);
  },
  'trades-detail-edit-cancel': () => {
    tradeDetail.options.edit = false;
    renderTradeDetail();
  },
  'trades-detail-edit-input': () => {
    const dialog = detailDialog();
    if (dialog) updateTradeEditHint(dialog);
  },
  // Held while it saves (a submit from a field too): a second press saves nothing more.
  'trades-detail-save': (_el, event) => {
    event.preventDefault();
    return holdWhile(detailDialog()?.querySelector('.trade-edit-save'), saveTradeEdit, 'trades-detail-save');
  },
  'trades-detail-delete': () => {
    const id = tradeDetail.openId;
    detailDialog()?.close();
    if (id !== null) openEntry('deleteTrades', [id]);
  },
  'trades-detail-recap': () => {
    const id = tradeDetail.openId;
    const row = id === null ? null : findTrade(id);
    detailDialog()?.close();
    if (row) openEntry('openDayRecap', tradeDayKey(row));
  },
  'trades-detail-journal': () => {
    const id = tradeDetail.openId;
    detailDialog()?.close();
    if (id !== null) openEntry('openJournalCard', id);
  },
  'trades-shot-choose': (el, event) => {
    const target = /** @type {HTMLElement} */ (event.target);
    if (target.closest('input')) return;
    chooseFile(el);
  },
  'trades-shot-view': (el) => openShotViewer(Number(el.dataset.shotIndex), tradeDetail.openId),
  'trades-shot-delete': async (el) => {
    const shotId = el.dataset.shotId || '';
    try {
      await invoke('delete_trade_screenshot', { id: shotId });
      tradeShotState.images.delete(`${shotId}|thumb`);
      tradeShotState.images.delete(`${shotId}|full`);
      await loadScreenshots(true);
      renderTradeDetail('Screenshot deleted.');
    } catch (error) {
      shotStatus(errorText(error));
    }
  },
  'trades-shot-file': (el) => {
    const input = /** @type {HTMLInputElement} */ (el);
    const files = [...(input.files || [])];
    input.value = '';
    addScreenshots(files);
  },
  'trades-shot-caption': async (el) => {
    const input = /** @type {HTMLInputElement} */ (el);
    try {
      await invoke('update_trade_screenshot', { id: input.dataset.shotId, caption: input.value });
      await loadScreenshots(true);
      shotStatus('Caption saved.');
    } catch (error) {
      shotStatus(errorText(error));
    }
  },
  // The arrow keys step through the list (not while typing, not under the viewer, not while editing
  // one trade alone); Enter or Space on the drop zone chooses a file.
  'trades-detail-key': (_dialog, event) => {
    const key = /** @type {KeyboardEvent} */ (event).key;
    const target = /** @type {HTMLElement} */ (event.target);
    const zone = target.closest && target.closest('.trade-drop');
    if (zone && (key === 'Enter' || key === ' ')) {
      event.preventDefault();
      chooseFile(/** @type {HTMLElement} */ (zone));
      return;
    }
    if (key !== 'ArrowLeft' && key !== 'ArrowRight') return;
    if (document.getElementById('shot-viewer')) return;
    if (target.matches && target.matches('input, select, textarea')) return;
    if (tradeDetail.options.edit && !tradesPage.editQueue) return;
    event.preventDefault();
    stepTrade(key === 'ArrowLeft' ? -1 : 1);
  },
});

defineEntry('openTradeDetail', openTradeDetail);
