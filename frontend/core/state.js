// The page state and the reply snapshots. `snapshot.full` is the `dashboard` reply of the selected
// account as the native side sent it: every page reads it. `snapshot.view` is the same reply narrowed by
// the dashboard's filters, read by the Dashboard and Journal pages only (null while no filter applies or
// while it loads). Each name means one thing on every page.

import { formatMoney, singleCurrency, viewCurrencies } from './format.js';
import { prefs } from './prefs.js';

export const state = {
  /** the page on show: overview, journal, trades, strategies … */
  tab: 'overview',
  /** the month the calendars show */
  currentDate: new Date(),
  equityMode: 'pnl',
  filterError: '',
  viewLoading: false,
  /** a selector the next render focuses, once */
  restoreFocus: /** @type {string | null} */ (null),
};

export const snapshot = {
  /** @type {any} */
  full: null,
  /** @type {any} */
  view: null,
};

/**
 * Stores a new full reply; the filtered view made from the earlier one no longer holds.
 * @param {any} reply
 */
export function setFullSnapshot(reply) {
  snapshot.full = reply;
  snapshot.view = null;
  // A reply in one piece holds its own rows: the rows kept from parts are let go.
  rowsHeld.byIndex = new Map();
  rowsHeld.version = null;
  rowsHeld.account = '';
}

// The per-trade rows arrive after the rest of the reply (see frame.js). The rows held are those of
// snapshot.full's `dailyTrades`, by row index: the same objects, not a copy, so a later rows part that
// carries only the rows that changed is patched in.
const rowsHeld = {
  /** @type {Map<number, any>} */
  byIndex: new Map(),
  /** the data version of the rows held; null while none are */
  version: /** @type {number | null} */ (null),
  account: '',
};

/**
 * The data version of the rows held for an account, to ask only for what changed since; null when the
 * rows held are another account's, or none are.
 * @param {string} accountId
 * @returns {number | null}
 */
export function heldRowsVersion(accountId) {
  return rowsHeld.account === accountId ? rowsHeld.version : null;
}

/**
 * Stores the summary of a new full reply (the reply with `dailyTrades` and the charts' per-trade
 * series still null). The rows held stay in place until the rows part arrives, so a refresh keeps
 * drawing the trades it had; a first load, or another account, has none yet.
 * @param {any} reply @param {string} accountId
 */
export function setSummarySnapshot(reply, accountId) {
  const held = snapshot.full;
  if (held && reply && reply.dailyTrades == null && held.dailyTrades && rowsHeld.account === accountId) {
    reply.dailyTrades = held.dailyTrades;
    if (reply.charts && held.charts) {
      reply.charts.tradePnl = held.charts.tradePnl;
      reply.charts.tradeEquity = held.charts.tradeEquity;
    }
  }
  snapshot.full = reply;
  snapshot.view = null;
}

/**
 * Patches the rows part into snapshot.full: `days` gives every day with its row indexes in order,
 * `rows` the rows sent (all of them when `since` is null); rows no day lists are let go. A new
 * snapshot object is stored, so whatever was derived from the earlier one is derived again.
 * @param {any} part  {dataVersion, since, days, rows, tradePnl, tradeEquity}
 * @param {string} accountId
 */
export function applyRowsPart(part, accountId) {
  const full = snapshot.full;
  if (!full || !part) return;
  const known = part.since != null && rowsHeld.account === accountId && rowsHeld.version === part.since;
  const byIndex = known ? rowsHeld.byIndex : new Map();
  for (const row of part.rows || []) byIndex.set(row.rowIndex, row);
  /** @type {Record<string, any[]>} */
  const daily = {};
  const kept = new Map();
  for (const [day, indexes] of part.days || []) {
    daily[day] = indexes.map((/** @type {number} */ index) => {
      const row = byIndex.get(index);
      kept.set(index, row);
      return row;
    });
  }
  rowsHeld.byIndex = kept;
  rowsHeld.version = part.dataVersion;
  rowsHeld.account = accountId;
  const charts = full.charts ? { ...full.charts, tradePnl: part.tradePnl, tradeEquity: part.tradeEquity } : full.charts;
  snapshot.full = { ...full, dailyTrades: daily, charts };
}

/**
 * Whether a rows part can be patched onto the rows held: a part sent for a version the page does not
 * hold (a lost race) cannot, and the page asks for every row again.
 * @param {any} part @param {string} accountId
 */
export function rowsPartFits(part, accountId) {
  return Boolean(part) && (part.since == null || (rowsHeld.account === accountId && rowsHeld.version === part.since));
}

/**
 * The reply a Dashboard or Journal widget reads: the filtered view when there is one, else the full reply.
 * @returns {any}
 */
export function workspaceSnapshot() {
  return snapshot.view || snapshot.full;
}

/**
 * A list of the full reply that may be missing while its section is still being built: missing is empty.
 * @param {string} key
 * @returns {any[]}
 */
export function fullList(key) {
  const source = snapshot.full;
  return source && Array.isArray(source[key]) ? source[key] : [];
}

/** The accounts the full reply knows. @returns {any[]} */
export function knownAccounts() {
  return fullList('accounts').filter((a) => a && a.id);
}

/** @param {string} id */
export function accountCurrency(id) {
  const account = knownAccounts().find((a) => a.id === id);
  return (account && account.currency) || 'USD';
}

/**
 * The account whose currency money is shown in: the selected account, else on the Trades page the
 * account its filter picked, else all.
 */
export function currencyAccount() {
  const selected = prefs.account || 'all';
  if (selected !== 'all') return selected;
  if (state.tab === 'trades') {
    const filterAccount = prefs.tradesView && prefs.tradesView.account;
    if (filterAccount && filterAccount !== 'all') return filterAccount;
  }
  return 'all';
}

/** The currencies of what is on show. @param {string} [account] */
export function shownCurrencies(account) {
  return viewCurrencies(knownAccounts(), account === undefined ? currencyAccount() : account);
}

/** The currency of what is on show, or null when its accounts mix currencies. @param {string} [account] */
export function displayCurrency(account) {
  return singleCurrency(shownCurrencies(account));
}

/**
 * Money in the currency of what is on show (or the one given).
 * @param {unknown} n
 * @param {{ currency?: string | null, digits?: number, sign?: boolean }} [options]
 */
export function money(n, options = {}) {
  return formatMoney(n, { ...options, currency: options.currency === undefined ? displayCurrency() : options.currency });
}

/** @type {(reason: string) => void} */
let renderer = () => {};

/**
 * Sets the function that draws the frame and the page on show (the frame module).
 * @param {(reason: string) => void} fn
 */
export function setRenderer(fn) {
  renderer = fn;
}

/**
 * Draws the page on show again.
 * @param {string} [reason]
 */
export function render(reason = 'refresh') {
  renderer(reason);
}

/**
 * The device's own name for an account, else its stored name, else a readable stand-in.
 * @param {string} id
 */
export function accountDisplayName(id) {
  const names = prefs.accountNames;
  const own = names && typeof names === 'object' && typeof names[id] === 'string' ? names[id].trim() : '';
  if (own) return own;
  const account = knownAccounts().find((a) => a.id === id);
  if (account && account.name) return String(account.name);
  if (id === 'all') return 'All accounts';
  if (id) return String(id);
  return 'Unassigned';
}
