// The Enter manually tab: one trade typed in, checked on the page before it is sent, and a banner that
// keeps the form's date, account, strategy, multiplier and side for the next trade.

import { defineActions } from '../../core/actions.js';
import { holdWhile } from '../../core/focus.js';
import { readTradeNumber } from '../../core/format.js';
import { html } from '../../core/html.js';
import { prefs } from '../../core/prefs.js';
import { runHooks } from '../../core/registry.js';
import { accountCurrency, money, render, snapshot } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { accountOptionsHtml, closeImporter, drawImporter, failureText, imp, importBusy, setImportStatus } from './state.js';

/**
 * The number fields: key, label, and whether only a number above 0 is taken (refused in the same words the
 * native side uses, so a value is refused with one sentence whichever side refuses it).
 */
const MANUAL_NUMBERS = /** @type {Array<[string, string, boolean]>} */ ([
  ['qty', 'Quantity', true],
  ['entry', 'Entry price', true],
  ['exit', 'Exit price', true],
  ['multiplier', 'Multiplier', true],
  ['fees', 'Fees', false],
  ['netPnl', 'Net P&L', false],
]);

/** The fields the native refusals that name no number field are about, by the refusal's first words. */
const MANUAL_REFUSAL_FIELDS = [
  ['Enter a symbol', 'symbol'],
  ['Choose Long or Short', 'side'],
  ['Enter a valid date', 'date'],
  ['Enter the time', 'time'],
  ['Strategy or notes', 'notes'],
  // A P&L worked out past the bound: the quantity, the first of the fields it is worked out from.
  ['The P&L worked out', 'qty'],
];

function todayKey() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * @param {string} id @param {string} label @param {import('../../core/html.js').SafeHtml} input @param {string} [hint]
 */
function field(id, label, input, hint) {
  return html`<label class="manual-field" for="${'manual-' + id}"><span>${label}</span>${input}${hint ? html`<small>${hint}</small>` : ''}</label>`;
}

// Number fields are text fields: a browser's number field reads "6012,5" as 60125 without a word, where a
// text field lets the page refuse what is not a number.
/** @param {string} id @param {import('../../core/html.js').SafeHtml | string} [extra] */
function num(id, extra = '') {
  return html`<input id="${'manual-' + id}" type="text" inputmode="decimal" autocomplete="off"${extra}>`;
}

export function manualHtml() {
  const keep = imp.manualKeep || {};
  const saved = imp.manualSaved;
  const account = keep.account !== undefined ? keep.account : (prefs.account && prefs.account !== 'all' ? prefs.account : '');
  const strategies = ((snapshot.full && snapshot.full.strategies) || []).filter((/** @type {any} */ s) => s && s.name);
  const banner = saved ? html`<div class="manual-saved" role="status">Saved ${saved.symbol} ${saved.side}, ${
    money(saved.netPnl, { sign: true, currency: accountCurrency(saved.account) })}<div class="importer-actions"><button type="button" class="btn accent-btn" id="manual-journal" data-action="import-manual-journal">Journal this trade</button><button type="button" class="btn" data-action="import-close">Done</button></div></div>` : '';
  return html`${banner}<form class="manual-form" novalidate data-on-submit="import-manual-submit">${
    field('date', 'Date *', html`<input id="manual-date" type="date" value="${keep.date || todayKey()}">`)}${
    field('time', 'Entry time', html`<input id="manual-time" type="time">`, 'Local time. Optional.')}${
    field('account', 'Account', html`<select id="manual-account"><option value="">Default account</option>${accountOptionsHtml(account)}</select>`)}${
    field('symbol', 'Symbol *', html`<input id="manual-symbol" type="text" maxlength="32" placeholder="e.g. NQ" autocomplete="off">`)}${
    field('side', 'Side *', html`<select id="manual-side"><option${keep.side === 'Short' ? '' : html` selected`}>Long</option><option${keep.side === 'Short' ? html` selected` : ''}>Short</option></select>`)}${
    field('qty', 'Quantity', num('qty'))}${field('entry', 'Entry price', num('entry'))}${field('exit', 'Exit price', num('exit'))}${
    field('multiplier', 'Multiplier', num('multiplier', html` value="${keep.multiplier ?? 1}"`), 'Value of one point per contract, e.g. 20 for NQ, 1 for stocks.')}${
    field('fees', 'Fees', num('fees', html` placeholder="0"`))}${
    field('netPnl', 'Net P&L', num('netPnl'), 'Leave blank to calculate from prices, quantity, multiplier and fees.')}${
    field('setup', 'Strategy', html`<select id="manual-setup"><option value="">None</option>${strategies.map((/** @type {any} */ s) =>
      html`<option value="${s.name}"${s.name === keep.setup ? html` selected` : ''}>${s.name}</option>`)}</select>`)}${
    field('notes', 'Notes', html`<textarea id="manual-notes" maxlength="2000" rows="3"></textarea>`)}<div class="importer-actions"><button type="button" class="btn" data-action="import-close">Cancel</button><button type="submit" class="btn accent-btn"${
    imp.busy ? html` disabled` : ''}>Add trade</button></div></form>`;
}

/** @param {string} id */
function manualField(id) {
  return /** @type {HTMLInputElement | null} */ (document.getElementById('manual-' + id));
}

async function saveManualTrade() {
  if (imp.busy) return;
  const value = (/** @type {string} */ id) => manualField(id)?.value || '';
  /** @type {Record<string, any>} */
  const trade = {
    date: value('date').trim(), time: value('time').trim(), account: value('account'), symbol: value('symbol').trim(),
    side: value('side') || 'Long',
  };
  if (!trade.symbol) {
    setImportStatus('Enter a symbol.', true);
    manualField('symbol')?.focus();
    return;
  }
  if (!trade.date) {
    setImportStatus('Enter the trade date.', true);
    manualField('date')?.focus();
    return;
  }
  for (const [key, label, positive] of MANUAL_NUMBERS) {
    const { value: n, refusal } = readTradeNumber(value(key), label);
    const problem = refusal || (positive && n !== null && !(n > 0) ? `${label} must be a positive number` : '');
    if (problem) {
      setImportStatus(problem, true);
      manualField(key)?.focus();
      return;
    }
    trade[key] = n;
  }
  trade.setup = value('setup');
  trade.notes = value('notes').trim();
  importBusy(true);
  setImportStatus('Saving…');
  try {
    const reply = await invoke('add_manual_trade', { trade });
    importBusy(false);
    const saved = reply && typeof reply === 'object' && reply.trade ? reply.trade : reply;
    imp.manualSaved = {
      symbol: trade.symbol.toUpperCase(), side: trade.side,
      netPnl: saved && saved.netPnl !== undefined && saved.netPnl !== null ? saved.netPnl : (trade.netPnl ?? 0),
      rowIndex: saved && saved.rowIndex !== undefined ? saved.rowIndex : (reply && reply.rowIndex),
      account: String((saved && saved.account) ?? trade.account ?? ''),
    };
    imp.manualKeep = { date: trade.date, account: trade.account, setup: trade.setup, multiplier: trade.multiplier ?? 1, side: trade.side };
    setImportStatus('');
    try {
      await refreshSnapshot();
    } catch (_) {
      // The dashboard answers its own failure when drawn.
    }
    render();
    drawImporter();
    document.getElementById('manual-journal')?.focus();
  } catch (error) {
    // A refusal keeps the form as typed (no redraw) and points at the field it is about.
    importBusy(false);
    const text = failureText(error);
    setImportStatus(text, true);
    manualField(refusedField(text, trade))?.focus();
  }
}

/**
 * The field a native refusal of the trade is about: the number field it names, the field of its first
 * words, or, for a P&L that cannot be worked out, the first of quantity and prices still empty (Net P&L
 * when none is).
 * @param {string} text @param {Record<string, any>} trade
 */
function refusedField(text, trade) {
  const named = MANUAL_NUMBERS.find(([, label]) => text.startsWith(label + ' '));
  if (named) return named[0];
  const start = MANUAL_REFUSAL_FIELDS.find(([words]) => text.startsWith(words));
  if (start) return start[1];
  if (text.startsWith('Enter Net P&L')) return ['qty', 'entry', 'exit'].find((k) => trade[k] === null) || 'netPnl';
  return '';
}

defineActions({
  'import-manual-submit': (el, event) => {
    event.preventDefault();
    return holdWhile(el.querySelector('button[type="submit"]'), saveManualTrade, 'import-manual-submit');
  },
  'import-manual-journal': () => {
    const saved = imp.manualSaved;
    imp.afterClose = () => { if (saved) runHooks('journalRequested', saved.rowIndex ?? null); };
    closeImporter();
  },
});
