// The dashboard's view filter as plain data: the stored shape and its repair, the `filter` argument of
// the `dashboard` command, the strategy summary, the custom range's first window, and the starting
// balance typed by the user. No DOM and no page state, so every rule is tested without a browser.

import { AMOUNT_LIMIT, fmtCount, parseTypedNumber } from '../../core/format.js';

/** @type {ReadonlyArray<readonly [string, string]>} */
export const FILTER_RANGES = Object.freeze([
  ['all', 'All time'], ['day', 'Day'], ['week', 'Week'], ['month', 'Month'], ['3m', '3 months'], ['custom', 'Custom'],
]);

export const DEFAULT_UNTAGGED = '__untagged__';

/**
 * @typedef {object} ViewFilter
 * @property {string} range
 * @property {string} start
 * @property {string} end
 * @property {string[]} strategies
 */

/**
 * The stored filter repaired: an unknown range is "all", a date that is not text is "", strategies keep
 * the texts that are not blank (untrimmed), each once, first occurrence first.
 * @param {unknown} value
 * @returns {ViewFilter}
 */
export function normalizeFilter(value) {
  const f = /** @type {Record<string, unknown>} */ (value && typeof value === 'object' && !Array.isArray(value) ? value : {});
  const range = typeof f.range === 'string' && FILTER_RANGES.some(([key]) => key === f.range) ? f.range : 'all';
  const text = (/** @type {unknown} */ v) => (typeof v === 'string' ? v : '');
  /** @type {string[]} */
  const strategies = [];
  if (Array.isArray(f.strategies)) {
    for (const name of f.strategies) {
      if (typeof name === 'string' && name.trim() !== '' && !strategies.includes(name)) strategies.push(name);
    }
  }
  return { range, start: text(f.start), end: text(f.end), strategies };
}

/** @param {ViewFilter} f */
export function timeActive(f) {
  return f.range !== 'all';
}

/** @param {ViewFilter} f */
export function strategyActive(f) {
  return f.strategies.length > 0;
}

/** @param {ViewFilter} f */
export function isFilterActive(f) {
  return timeActive(f) || strategyActive(f);
}

/**
 * The `filter` argument of `dashboard`: dates only for the custom range, an empty date as null.
 * @param {ViewFilter} f
 */
export function filterArgOf(f) {
  const custom = f.range === 'custom';
  return {
    range: f.range,
    start: custom && f.start ? f.start : null,
    end: custom && f.end ? f.end : null,
    strategies: [...f.strategies],
  };
}

/** @param {string} name @param {string} untagged */
export function strategyFilterName(name, untagged = DEFAULT_UNTAGGED) {
  return name === untagged ? 'Untagged' : name;
}

/**
 * "All strategies", one or two names joined with " or ", from three on "{n} strategies".
 * @param {string[]} selected @param {string} [untagged]
 */
export function strategySummaryOf(selected, untagged = DEFAULT_UNTAGGED) {
  if (!selected.length) return 'All strategies';
  if (selected.length <= 2) return selected.map((name) => strategyFilterName(name, untagged)).join(' or ');
  return `${selected.length} strategies`;
}

/** @param {Date} d */
function dayKey(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * The custom range's first window: 30 days ending today, both ends included, counted at local noon.
 * @param {string | null | undefined} today  "YYYY-MM-DD" from the reply, else the local date
 * @param {Date} [now]
 */
export function customWindow(today, now = new Date()) {
  const match = typeof today === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(today) : null;
  const end = match ? new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12)
    : new Date(now.getFullYear(), now.getMonth(), now.getDate(), 12);
  const start = new Date(end.getFullYear(), end.getMonth(), end.getDate() - 29, 12);
  return { start: dayKey(start), end: dayKey(end) };
}

/**
 * The sentence of the panel for an account with trades none of which match.
 * @param {{ account: string, accountTrades: number, label: string, filter: ViewFilter, untagged?: string }} p
 */
export function noMatchSentence({ account, accountTrades, label, filter, untagged }) {
  let text = `${account} has ${fmtCount(accountTrades, 'trade')}, but none `;
  if (timeActive(filter)) text += `in ${label}`;
  if (timeActive(filter) && strategyActive(filter)) text += ' and ';
  if (strategyActive(filter)) text += `tagged ${strategySummaryOf(filter.strategies, untagged)}`;
  return text + '.';
}

export const STARTING_BALANCE_REFUSED = 'Starting balance must be a positive amount below 10 trillion';

/**
 * A typed starting balance read whole: a number above 0 and below 10 trillion, else null. A minus sign
 * is never dropped, and a comma is only a thousands separator.
 * @param {unknown} text
 */
export function startingBalanceOf(text) {
  const amount = parseTypedNumber(/** @type {any} */ (text));
  return typeof amount === 'number' && Number.isFinite(amount) && amount > 0 && amount < AMOUNT_LIMIT ? amount : null;
}
