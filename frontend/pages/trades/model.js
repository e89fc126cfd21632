// The Trades page's own state and what it keeps between redraws: the rows derived once per snapshot,
// the matching set kept while the search and filters are the same, the order kept while the sort is,
// the screenshot counts and the duplicate groups. The filters and sorts themselves are in view.js.

import { prefs, savePrefs } from '../../core/prefs.js';
import { accountDisplayName, fullList, pendingDeletedRows, snapshot } from '../../core/state.js';
import {
  TRADES_PAGE_LENGTH, TRADE_FILTER_KEYS, deriveTradeRows, filterTrades, normalizeTradesView, orderTrades, tradeFilterChoices,
  tradeLabel,
} from './view.js';

/** @typedef {import('./view.js').TradeView} TradeView */

export const tradesPage = {
  search: '',
  length: TRADES_PAGE_LENGTH,
  /** @type {any} */ derivedFor: null,
  derivedNames: '',
  version: 0,
  /** @type {TradeView[]} */ rows: [],
  /** @type {Map<number, TradeView> | null} */ byId: null,
  /** @type {TradeView[] | null} */ summaryRows: null,
  /** @type {any} */ summaryFor: null,
  /** @type {{ rows: TradeView[], snapshot: any } | ''} */ summaryPending: '',
  /** @type {any} */ summary: null,
  summaryStale: false,
  /** @type {{ snapshot: any, account: string } | null} */ dupesFor: null,
  /** @type {number[][]} */ dupeGroups: [],
  /** @type {Map<number, number>} */ dupeOf: new Map(),
  dupesVersion: 0,
  /** @type {Map<number, any[]>} */ shots: new Map(),
  shotsVersion: 0,
  /** the trades whose deletion waits for its undo */
  hidden: pendingDeletedRows,
  /** @type {Set<number>} */ selected: new Set(),
  /** @type {number | null} */ anchor: null,
  /** @type {TradeView[]} */ listed: [],
  /** @type {TradeView[]} */ matching: [],
  /** @type {number[] | null} */ editQueue: null,
  /** memo keys and their values */
  /** @type {any} */ memo: {},
};

/** The view as stored on this device over the defaults. */
export function tradesView() {
  return normalizeTradesView(prefs.tradesView);
}

/** @param {Record<string, unknown>} changes */
export function setTradesView(changes) {
  prefs.tradesView = { ...tradesView(), ...changes };
  savePrefs();
}

/** Whether one account is selected (then the account filter does not apply). */
export function singleAccount() {
  return (prefs.account || 'all') !== 'all';
}

/** The name of a mistake tag, custom tags included. @param {unknown} id */
export function mistakeLabel(id) {
  return tradeLabel(id, fullList('journalTags'));
}

/** The name of a market condition, custom conditions included. @param {unknown} id */
export function conditionLabel(id) {
  return tradeLabel(id, fullList('contextTags'));
}

/** @param {unknown} id */
export function exitLabel(id) {
  return tradeLabel(id, fullList('exitReasons'));
}

/** The names the list, its filters and the export show for the journal's tags. */
export const TAG_LABELS = Object.freeze({ mistake: mistakeLabel, context: conditionLabel, exit: exitLabel });

/** @param {TradeView} r */
export function shotCount(r) {
  const list = tradesPage.shots.get(r.id);
  return Array.isArray(list) ? list.length : 0;
}

/** What the filters and sorts read besides the rows. */
export function listContext() {
  return { shotCount, dupeOf: tradesPage.dupeOf, exitLabel };
}

// The search texts are worked out in small slices after the page is drawn, so that the first keystroke
// finds them ready; a search before they are done works out the rest itself.
/** @param {TradeView[]} rows */
function fillSearchTexts(rows) {
  let at = 0;
  const slice = () => {
    if (tradesPage.rows !== rows) return;
    const end = Math.min(rows.length, at + 2500);
    for (; at < end; at += 1) void rows[at].search;
    if (at < rows.length) setTimeout(slice, 0);
  };
  setTimeout(slice, 0);
}

/**
 * Every row of the snapshot, newest first, derived once per snapshot (and again when account names
 * change). Rows being deleted under an undo are left out.
 * @returns {TradeView[]}
 */
export function tradeRows() {
  const full = snapshot.full;
  const names = JSON.stringify(prefs.accountNames || {});
  if (tradesPage.derivedFor !== full || tradesPage.derivedNames !== names) {
    const rows = deriveTradeRows(full && full.dailyTrades, accountDisplayName);
    tradesPage.version += 1;
    tradesPage.rows = rows;
    tradesPage.byId = null;
    tradesPage.derivedFor = full;
    tradesPage.derivedNames = names;
    fillSearchTexts(rows);
  }
  if (!tradesPage.hidden.size) return tradesPage.rows;
  const memo = tradesPage.memo;
  const key = [...tradesPage.hidden].join(',');
  if (memo.visibleKey !== key || memo.visibleFor !== tradesPage.rows) {
    memo.visibleKey = key;
    memo.visibleFor = tradesPage.rows;
    memo.visibleRows = tradesPage.rows.filter((r) => !tradesPage.hidden.has(r.id));
  }
  return memo.visibleRows;
}

/** @param {unknown} id */
export function tradeViewById(id) {
  if (!tradesPage.byId) tradesPage.byId = new Map(tradesPage.rows.map((r) => [r.id, r]));
  return tradesPage.byId.get(Number(id)) || null;
}

/**
 * The matching rows in list order. The matching set is kept while the search and filters are the same,
 * and the order while the sort is, so that sorting does not filter again and "Show more" and selecting
 * only draw.
 * @param {Record<string, any>} view
 */
export function listedTrades(view) {
  const single = singleAccount();
  const search = tradesPage.search.trim().toLowerCase();
  const all = tradeRows();
  const memo = tradesPage.memo;
  const matchMemo = JSON.stringify([TRADE_FILTER_KEYS.map((k) => view[k]), search, single, tradesPage.version,
    [...tradesPage.hidden], tradesPage.dupesVersion, tradesPage.shotsVersion]);
  if (memo.match !== matchMemo || memo.matchFor !== all) {
    tradesPage.matching = filterTrades(all, view, search, single, listContext());
    memo.match = matchMemo;
    memo.matchFor = all;
    memo.listed = null;
  }
  const listedMemo = JSON.stringify([view.dupes, view.sort, view.view === 'list' && view.group]);
  if (memo.listed === listedMemo) return memo.listedRows;
  const listed = orderTrades(tradesPage.matching, view, listContext());
  memo.listed = listedMemo;
  memo.listedRows = listed;
  return listed;
}

/** How many rows of the whole list fall on a day, kept while the rows are the same. @param {string} day */
export function tradesOnDay(day) {
  const all = tradeRows();
  const memo = tradesPage.memo;
  if (memo.dayCountsFor !== all) {
    const counts = new Map();
    for (const r of all) counts.set(r.day, (counts.get(r.day) || 0) + 1);
    memo.dayCounts = counts;
    memo.dayCountsFor = all;
  }
  return memo.dayCounts.get(day) || 0;
}

/** The counts of the heading: trades not journalled and trades with screenshots. @param {TradeView[]} all */
export function tradeListCounts(all) {
  const memo = tradesPage.memo;
  const key = [tradesPage.version, memo.visibleKey || '', tradesPage.shotsVersion].join('|');
  if (memo.countsKey === key && memo.countsFor === all) return memo.counts;
  let unjournalled = 0;
  for (const r of all) if (!r.journalled) unjournalled += 1;
  let withShots = 0;
  for (const [id, list] of tradesPage.shots) {
    if (Array.isArray(list) && list.length && !tradesPage.hidden.has(id) && tradeViewById(id)) withShots += 1;
  }
  memo.counts = { unjournalled, withShots };
  memo.countsKey = key;
  memo.countsFor = all;
  return memo.counts;
}

/** The choices of More filters, kept while the rows are the same. @param {TradeView[]} all */
export function filterChoices(all) {
  const memo = tradesPage.memo;
  if (memo.choicesFor !== all) {
    memo.choices = tradeFilterChoices(all);
    memo.choicesFor = all;
  }
  return memo.choices;
}

/** The selected trades in list order. */
export function selectedTradeRows() {
  return tradesPage.listed.filter((r) => tradesPage.selected.has(r.id));
}
