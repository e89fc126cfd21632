// Small readers of the accounts in the full reply, and the lists the account dialogs and the import
// dialog share (currencies offered first, the time zones an export may be written in).

import { charCount, collapseSpace, formatMoney, trimSpace } from '../../core/format.js';
import { html } from '../../core/html.js';
import { knownAccounts } from '../../core/state.js';

export const COMMON_CURRENCIES = ['USD', 'EUR', 'GBP', 'CHF', 'JPY', 'AUD', 'CAD'];

/** The longest account name, in characters. */
export const ACCOUNT_NAME_LIMIT = 32;

/**
 * A typed account name as it is kept: trimmed (for a new account also its inner spaces made one, as the
 * native side stores it); null when that leaves no character or more than the limit.
 * @param {unknown} text @param {{ collapse?: boolean }} [options]
 */
export function accountNameOf(text, { collapse = false } = {}) {
  const name = collapse ? collapseSpace(text) : trimSpace(text);
  const length = charCount(name);
  return length > 0 && length <= ACCOUNT_NAME_LIMIT ? name : null;
}

/** The zones an export's times can be read in: [value, label], 'local' first. */
export const IMPORT_ZONES = [
  ['local', "This computer's time"],
  ['mt-server', 'MetaTrader server time (UTC+2/+3)'],
  ['UTC', 'UTC'],
  ['America/New_York', 'New York'],
  ['America/Chicago', 'Chicago'],
  ['Europe/London', 'London'],
  ['Europe/Berlin', 'Frankfurt / Berlin'],
  ['Asia/Tokyo', 'Tokyo'],
  ['Australia/Sydney', 'Sydney'],
];

/** The accounts of the full reply. @returns {any[]} */
export function knownAccountList() {
  return knownAccounts();
}

/** @param {unknown} id @returns {any} */
export function accountEntry(id) {
  return knownAccountList().find((a) => String(a.id) === String(id)) || null;
}

/** The account's starting balance, or null when it has none. @param {unknown} id */
export function accountBalance(id) {
  const entry = accountEntry(id);
  return entry && entry.startingBalance !== undefined && entry.startingBalance !== null ? Number(entry.startingBalance) : null;
}

/** The account's currency code (USD when it has none). @param {unknown} id */
export function accountCode(id) {
  const entry = accountEntry(id);
  return entry && entry.currency ? String(entry.currency) : 'USD';
}

/** @param {unknown} n @param {string} currency */
export function fmtMoney(n, currency) {
  return formatMoney(n, { currency });
}

/** The English name of a currency code, or the code itself. @param {string} code */
export function currencyName(code) {
  try {
    const name = new Intl.DisplayNames(['en'], { type: 'currency' }).of(code);
    return name || code;
  } catch (_) {
    return code;
  }
}

/** A zone's label in the lists, or its IANA name made readable. @param {string} zone */
export function zoneLabel(zone) {
  const listed = IMPORT_ZONES.find(([v]) => v === zone);
  return listed ? listed[1] : String(zone).replace(/_/g, ' ');
}

/**
 * The browser's other IANA zones, after the listed ones, as an option group (nothing where the browser
 * cannot list them).
 * @param {Set<string>} known
 */
export function otherZonesHtml(known) {
  let extra = [];
  try {
    extra = (Intl.supportedValuesOf ? Intl.supportedValuesOf('timeZone') : []).filter((z) => !known.has(z));
  } catch (_) {
    extra = [];
  }
  if (!extra.length) return '';
  return html`<optgroup label="All time zones">${extra.map((z) => html`<option value="${z}">${z.replace(/_/g, ' ')}</option>`)}</optgroup>`;
}
