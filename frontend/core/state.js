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
