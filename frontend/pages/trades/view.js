// What the Trades page lists, worked out without the page: the view's settings, each trade's derived
// values (TradeView), the filters, the sorts, grouping by day, duplicate groups and the P&L preview.
// Everything comes in by argument (the snapshot's rows, the view, the screenshot counts, the label of an
// exit reason), so the same functions run in the page and under node --test.

import { MoneySum, parseTypedNumber, sumMoney, tradeDayKey } from '../../core/format.js';

const tradeCollator = new Intl.Collator();

export const TRADES_PAGE_LENGTH = 48;
export const TRADES_VIEW_DEFAULTS = Object.freeze({
  view: 'gallery', sort: 'newest', result: 'all', strategy: 'all', journal: 'all', shots: false, side: 'all',
  account: 'all', dow: 'all', hour: 'all', tag: 'all', mindset: 'all', exitReason: 'all', context: 'all',
  pnlMin: '', pnlMax: '', dupes: false, group: false, columns: Object.freeze(['side', 'strategy', 'account', 'journal', 'shots']),
});
export const TRADE_FILTER_KEYS = ['result', 'strategy', 'journal', 'shots', 'side', 'account', 'dow', 'hour', 'tag', 'mindset',
  'exitReason', 'context', 'pnlMin', 'pnlMax', 'dupes'];
export const TRADE_MORE_FILTER_KEYS = ['side', 'account', 'dow', 'hour', 'tag', 'mindset', 'exitReason', 'context', 'pnlMin', 'pnlMax'];
/** @type {Array<[string, string]>} */
export const TRADE_LIST_COLUMNS = [
  ['side', 'Side'], ['strategy', 'Strategy'], ['account', 'Account'], ['entry', 'Entry'], ['exit', 'Exit'], ['qty', 'Qty'],
  ['stop', 'Stop'], ['target', 'Target'], ['r', 'R'], ['rr', 'Planned R:R'], ['fees', 'Fees'], ['duration', 'Duration'],
  ['pnl', 'Net P&L'], ['journal', 'Journal'], ['mistakes', 'Mistakes'], ['mindset', 'Mindset'], ['exitReason', 'Exit reason'],
  ['context', 'Market condition'], ['shots', 'Screenshots'],
];
/** @type {Record<string, string>} */
export const TRADE_NAMED_SORTS = { newest: 'date:desc', oldest: 'date:asc', best: 'pnl:desc', worst: 'pnl:asc' };
export const TRADE_DESC_FIRST = ['date', 'pnl', 'duration', 'qty', 'fees', 'shots'];
export const TRADE_WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
/** @type {Array<[string, string]>} */
export const TRADE_MINDSETS = [['calm', 'Calm'], ['hesitant', 'Hesitant'], ['impulsive', 'Impulsive'], ['tilted', 'Tilted']];
/** The keys a saved view keeps. */
export const TRADE_SAVED_KEYS = [...TRADE_FILTER_KEYS.filter((k) => k !== 'dupes'), 'view', 'sort', 'group', 'columns'];

/**
 * The view as stored over the defaults; the optional columns in their list order, Net P&L never among them.
 * @param {unknown} stored
 * @returns {Record<string, any>}
 */
export function normalizeTradesView(stored) {
  const given = stored && typeof stored === 'object' ? stored : {};
  /** @type {Record<string, any>} */
  const view = { ...TRADES_VIEW_DEFAULTS, ...given };
  const columns = Array.isArray(view.columns) ? view.columns : [];
  view.columns = TRADE_LIST_COLUMNS.map(([k]) => k).filter((k) => k !== 'pnl' && columns.includes(k));
  return view;
}

/** @param {Record<string, any>} view */
export function viewKeys(view) {
  /** @type {Record<string, any>} */
  const out = {};
  for (const k of TRADE_SAVED_KEYS) out[k] = view[k];
  return out;
}

/**
 * "YYYY-MM-DD HH:MM" with optional seconds, a space or "T" between date and time: minutes since the epoch.
 * @param {unknown} text
 */
export function tradeMinutes(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?/.exec(String(text || ''));
  if (!m) return null;
  const t = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]));
  return Number.isFinite(t) ? t / 60000 : null;
}

/** Minutes from entry to exit, or null when either time is missing or the exit comes first. @param {any} row */
export function tradeDuration(row) {
  if (row.hasTime === false) return null;
  const start = tradeMinutes(row.entryTime || row.date);
  const end = tradeMinutes(row.exitTime);
  if (start === null || end === null || end < start) return null;
  return Math.round(end - start);
}

/** @param {number | null | undefined} minutes */
export function durationText(minutes) {
  if (minutes === null || minutes === undefined) return '—';
  if (minutes < 60) return `${minutes}m`;
  if (minutes < 1440) return minutes % 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes / 60}h`;
  const hours = Math.floor((minutes % 1440) / 60);
  return `${Math.floor(minutes / 1440)}d` + (hours ? ` ${hours}h` : '');
}

/** Whether a trade still waits for its journal. @param {any} row */
export function rowNeedsJournal(row) {
  if (row.journalled === false) return true;
  if (row.journalled === undefined || row.journalled === null) return !row.emotionalState;
  return false;
}

/** @param {unknown} value */
export function mindsetLabel(value) {
  const found = TRADE_MINDSETS.find(([v]) => v === value);
  return found ? found[1] : String(value || '');
}

/** @type {WeakMap<any[], Map<string, string>>} */
const labelMaps = new WeakMap();

/**
 * The name of a mistake tag, market condition or exit reason in its list of the reply (each entry an
 * `id` and a `label`); an id the list does not name stands for itself.
 * @param {unknown} id @param {any[]} [list]
 */
export function tradeLabel(id, list = []) {
  let labels = labelMaps.get(list);
  if (!labels) {
    labels = new Map();
    for (const tag of list) if (tag && typeof tag.id === 'string' && tag.label) labels.set(tag.id, String(tag.label));
    labelMaps.set(list, labels);
  }
  return labels.get(String(id)) ?? String(id);
}

/**
 * The ids with their names, ordered by name, for a filter's choices.
 * @param {string[]} ids @param {(id: string) => string} label @returns {Array<[string, string]>}
 */
export function labelledChoices(ids, label) {
  return ids.map((id) => /** @type {[string, string]} */ ([id, label(id)])).sort((a, b) => tradeCollator.compare(a[1], b[1]));
}

/** @param {unknown} value @returns {number | null} */
export function optNumber(value) {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

/**
 * The fees a trade carries: its fees and its commission (the import keeps a broker's or an account
 * rate's commission apart from other fees), together; null when it has neither.
 * @param {any} row
 */
export function tradeFees(row) {
  const parts = tradeFeeParts(row);
  return parts.length ? sumMoney(parts) : null;
}

/**
 * A trade's fees and commission as they are stored, each as a cost (unsigned) and unrounded, for sums
 * over many trades that round once.
 * @param {any} row @returns {number[]}
 */
export function tradeFeeParts(row) {
  return /** @type {number[]} */ ([optNumber(row.fees), optNumber(row.commission)].filter((n) => n !== null)).map((n) => Math.abs(n));
}

/** A typed P&L bound; a text that is no number is no bound. @param {unknown} text */
export function pnlBound(text) {
  const n = parseTypedNumber(String(text ?? ''));
  return n === null || !Number.isFinite(n) ? null : n;
}

/** @type {ReadonlyArray<string>} */
const NO_TAGS = Object.freeze([]);

/** The number written as two digits at `at` in `text`, else null. @param {string} text @param {number} at */
function twoDigits(text, at) {
  const a = text.charCodeAt(at) - 48;
  const b = text.charCodeAt(at + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : null;
}

// One row of the page: the snapshot's row and what the page filters, sorts and draws it by. What every
// redraw needs is set when the snapshot arrives; the duration and search text are worked out on first
// use and kept. `rank` is the row's place newest first (later date, then higher row id) and
// `dateOrder`/`dayOrder` number its date and day in that order, so that sorts compare numbers.
export class TradeView {
  /**
   * @param {any} row @param {number} id @param {string} account @param {string} accountName
   * @param {string} day @param {number | null} weekday
   */
  constructor(row, id, account, accountName, day, weekday) {
    const date = typeof row.date === 'string' ? row.date : String(row.date || '');
    this.row = row;
    this.id = id;
    this.account = account;
    this.accountName = accountName;
    this.day = day;
    this.date = date;
    this.weekday = weekday;
    this.hour = row.hasTime === false ? null : twoDigits(date, 11);
    this.pnl = optNumber(row.pnl);
    this.journalled = !rowNeedsJournal(row);
    this.setup = row.setup ? String(row.setup).trim() : '';
    this.mistakes = Array.isArray(row.mistakes) && row.mistakes.length ? row.mistakes.map(String) : NO_TAGS;
    this.context = Array.isArray(row.context) && row.context.length ? row.context.map(String) : NO_TAGS;
    this.rank = 0;
    this.dateOrder = 0;
    this.dayOrder = 0;
    /** @type {number | null | undefined} */
    this.durationValue = undefined;
    /** @type {string | undefined} */
    this.searchText = undefined;
  }

  get time() {
    return this.date.slice(11, 16);
  }

  get duration() {
    if (this.durationValue === undefined) this.durationValue = tradeDuration(this.row);
    return this.durationValue;
  }

  get search() {
    if (this.searchText === undefined) {
      const row = this.row;
      let text = '';
      for (const v of [row.symbol, this.setup, row.notes, row.entryThesis, row.exitThesis, row.execution, row.ticket, this.accountName]) {
        text += (v === null || v === undefined ? '' : String(v)) + '\n';
      }
      this.searchText = text.toLowerCase();
    }
    return this.searchText;
  }
}

/** @param {TradeView} a @param {TradeView} b */
export function newestFirst(a, b) {
  if (a.date !== b.date) return a.date < b.date ? 1 : -1;
  return b.id - a.id;
}

/**
 * Trades in the order they were traded, the reverse of `newestFirst`: `date` text ascending, then row id
 * ascending.
 * @param {TradeView[]} rows
 */
export function oldestFirst(rows) {
  return rows.slice().sort((a, b) => newestFirst(b, a));
}

/**
 * Every trade of the reply's days, newest first (the later date, then the higher row id), numbered for
 * the sorts. A day whose key reads as no date has no weekday.
 * @param {unknown} daily  the reply's dailyTrades: day key → the day's rows, oldest first
 * @param {(account: string) => string} accountName
 * @returns {TradeView[]}
 */
export function deriveTradeRows(daily, accountName) {
  const days = daily && typeof daily === 'object' ? /** @type {Record<string, unknown>} */ (daily) : {};
  /** @type {TradeView[]} */
  const rows = [];
  const names = new Map();
  const weekdays = new Map();
  // Days latest first and each day's trades from its end: the reply lists them oldest first, so the
  // rows arrive nearly in order and the sort below has little left to do.
  for (const dayKey of Object.keys(days).sort().reverse()) {
    const list = days[dayKey];
    if (!Array.isArray(list)) continue;
    for (let i = list.length - 1; i >= 0; i -= 1) {
      const row = list[i];
      if (!row || row.rowIndex === undefined) continue;
      const account = String(row.accountId ?? row.account ?? '');
      const day = tradeDayKey(row);
      if (!names.has(account)) names.set(account, accountName(account));
      if (!weekdays.has(day)) {
        const noon = /^\d{4}-\d{2}-\d{2}$/.test(day) ? new Date(`${day}T12:00:00`) : new Date(NaN);
        weekdays.set(day, Number.isNaN(noon.getTime()) ? null : noon.getDay());
      }
      rows.push(new TradeView(row, Number(row.rowIndex), account, names.get(account), day, weekdays.get(day)));
    }
  }
  rows.sort(newestFirst);
  const dayList = [...weekdays.keys()].sort().reverse();
  const dayOrder = new Map(dayList.map((d, i) => [d, i]));
  let dateOrder = -1;
  for (let i = 0; i < rows.length; i += 1) {
    const r = rows[i];
    r.rank = i;
    if (i === 0 || r.date !== rows[i - 1].date) dateOrder += 1;
    r.dateOrder = dateOrder;
    r.dayOrder = dayOrder.get(r.day);
  }
  return rows;
}

/**
 * @typedef {object} ListContext  what the filters and sorts read besides the rows
 * @property {(r: TradeView) => number} [shotCount]   screenshots of a trade
 * @property {Map<number, number>} [dupeOf]           row id → its duplicate group
 * @property {(id: string) => string} [exitLabel]    the name of an exit reason
 */

/**
 * The rows that pass the search and filters, in the order given. `search` is lower case and trimmed;
 * with `single` (one account selected) the account filter does not apply. Filter values are read once.
 * @param {TradeView[]} rows @param {Record<string, any>} view @param {string} search @param {boolean} single
 * @param {ListContext} [ctx]
 */
export function filterTrades(rows, view, search, single, ctx = {}) {
  const shotCount = ctx.shotCount || (() => 0);
  const dupeOf = ctx.dupeOf || new Map();
  const result = view.result;
  const strategy = view.strategy;
  const side = view.side;
  const account = single ? 'all' : view.account;
  const dow = view.dow === 'all' ? null : Number(view.dow);
  const hour = view.hour === 'all' ? null : Number(view.hour);
  const bounded = String(view.pnlMin ?? '').trim() !== '' || String(view.pnlMax ?? '').trim() !== '';
  const min = bounded ? pnlBound(view.pnlMin) : null;
  const max = bounded ? pnlBound(view.pnlMax) : null;
  const active = search || result !== 'all' || strategy !== 'all' || view.journal !== 'all' || view.shots || side !== 'all' ||
    account !== 'all' || dow !== null || hour !== null || view.tag !== 'all' || view.mindset !== 'all' || view.exitReason !== 'all' ||
    view.context !== 'all' || bounded || view.dupes;
  if (!active) return rows;
  return rows.filter((r) => {
    const row = r.row;
    if (search && !r.search.includes(search)) return false;
    if (result === 'review' ? r.pnl !== null : result !== 'all' && row.outcome !== result) return false;
    if (strategy === '__untagged__' ? r.setup !== '' : strategy !== 'all' && r.setup !== strategy) return false;
    if (view.journal === 'pending' && r.journalled) return false;
    if (view.journal === 'done' && !r.journalled) return false;
    if (view.shots && shotCount(r) === 0) return false;
    if (side !== 'all' && row.side !== side) return false;
    if (account !== 'all' && r.account !== account) return false;
    if (dow !== null && r.weekday !== dow) return false;
    if (hour !== null && r.hour !== hour) return false;
    if (view.tag !== 'all' && !r.mistakes.includes(view.tag)) return false;
    if (view.mindset !== 'all' && row.mindset !== view.mindset) return false;
    if (view.exitReason !== 'all' && String(row.exitReason || '') !== view.exitReason) return false;
    if (view.context !== 'all' && !r.context.includes(view.context)) return false;
    if (bounded) {
      if (r.pnl === null) return false;
      if (min !== null && r.pnl < min) return false;
      if (max !== null && r.pnl > max) return false;
    }
    if (view.dupes && !dupeOf.has(r.id)) return false;
    return true;
  });
}

/**
 * A row's value for a sort: a number, a text, or null for none. Dates sort by their place in time.
 * @param {TradeView} r @param {string} key @param {ListContext} [ctx]
 * @returns {number | string | null}
 */
export function sortValue(r, key, ctx = {}) {
  const row = r.row;
  switch (key) {
    case 'date': return -r.dateOrder;
    case 'symbol': return String(row.symbol || '').toLowerCase() || null;
    case 'side': return row.side || null;
    case 'strategy': return r.setup ? r.setup.toLowerCase() : null;
    case 'account': return r.accountName.toLowerCase();
    case 'entry': return optNumber(row.entry);
    case 'exit': return optNumber(row.exit);
    case 'qty': return optNumber(row.qty);
    case 'stop': return optNumber(row.initialStop);
    case 'target': return optNumber(row.target);
    case 'r': return optNumber(row.realizedR);
    case 'rr': return optNumber(row.plannedRR);
    case 'fees': return tradeFees(row);
    case 'duration': return r.duration;
    case 'pnl': return r.pnl;
    case 'journal': return r.journalled ? 1 : 0;
    case 'mistakes': return r.mistakes.length;
    case 'mindset': return row.mindset ? mindsetLabel(row.mindset) : null;
    case 'exitReason': return row.exitReason ? (ctx.exitLabel ? ctx.exitLabel(row.exitReason) : String(row.exitReason)) : null;
    case 'context': return r.context.length;
    case 'shots': return ctx.shotCount ? ctx.shotCount(r) : 0;
    default: return -r.dateOrder;
  }
}

/** A sort setting ("best", "side:asc" …) as its key and direction; an unknown key sorts by date. @param {unknown} sort */
export function parseTradeSort(sort) {
  const text = TRADE_NAMED_SORTS[String(sort)] || String(sort || '');
  const [key, dir] = text.split(':');
  const known = key === 'date' || key === 'symbol' || TRADE_LIST_COLUMNS.some(([k]) => k === key);
  return { key: known ? key : 'date', asc: dir === 'asc' };
}

/**
 * The sort setting a click on a column's heading gives: the other direction when the list is sorted by
 * it, else its first direction; named sorts keep their names.
 * @param {unknown} current @param {string} key
 */
export function nextColumnSort(current, key) {
  const now = parseTradeSort(current);
  const asc = now.key === key ? !now.asc : !TRADE_DESC_FIRST.includes(key);
  const text = `${key}:${asc ? 'asc' : 'desc'}`;
  const named = Object.entries(TRADE_NAMED_SORTS).find(([, v]) => v === text);
  return named ? named[0] : text;
}

/**
 * Rows without a value come last in both directions; ties keep the newest-first order (the later date,
 * then the higher row id) that `rows` arrive in. Each row's value is read once per sort into a number
 * (texts are ranked once among their distinct values), so the sort itself compares numbers only. With
 * `dayAsc` given, days come first in that direction.
 * @param {TradeView[]} rows @param {string} key @param {boolean} asc @param {boolean | undefined} dayAsc
 * @param {ListContext} [ctx]
 */
export function sortTradeRows(rows, key, asc, dayAsc, ctx = {}) {
  if (key === 'date' && !asc && dayAsc === undefined) return rows.slice();
  const n = rows.length;
  const keys = new Float64Array(n);
  /** @type {Map<string, number[]>} */
  const texts = new Map();
  for (let i = 0; i < n; i += 1) {
    const v = sortValue(rows[i], key, ctx);
    if (v === null || v === undefined || v === '') keys[i] = Infinity;
    else if (typeof v === 'number') keys[i] = asc ? v : -v;
    else {
      const text = String(v);
      let list = texts.get(text);
      if (!list) texts.set(text, (list = []));
      list.push(i);
    }
  }
  if (texts.size) {
    let place = -1;
    /** @type {string | null} */
    let previous = null;
    for (const text of [...texts.keys()].sort(tradeCollator.compare)) {
      if (previous === null || tradeCollator.compare(previous, text) !== 0) place += 1;
      previous = text;
      for (const i of /** @type {number[]} */ (texts.get(text))) keys[i] = asc ? place : -place;
    }
  }
  const order = new Array(n);
  for (let i = 0; i < n; i += 1) order[i] = i;
  // Two rows without a value give Infinity - Infinity, which is no number: the index decides.
  if (dayAsc === undefined) order.sort((a, b) => keys[a] - keys[b] || a - b);
  else {
    const days = new Float64Array(n);
    for (let i = 0; i < n; i += 1) days[i] = dayAsc ? -rows[i].dayOrder : rows[i].dayOrder;
    order.sort((a, b) => days[a] - days[b] || keys[a] - keys[b] || a - b);
  }
  const sorted = new Array(n);
  for (let i = 0; i < n; i += 1) sorted[i] = rows[order[i]];
  return sorted;
}

/**
 * The matching rows in list order: duplicates group by group (each group's rows by row id), else by the
 * view's sort, by day first when a list is grouped.
 * @param {TradeView[]} rows @param {Record<string, any>} view @param {ListContext} [ctx]
 */
export function orderTrades(rows, view, ctx = {}) {
  if (view.dupes) {
    const dupeOf = ctx.dupeOf || new Map();
    const group = (/** @type {TradeView} */ r) => dupeOf.get(r.id) ?? Infinity;
    return rows.slice().sort((a, b) => (group(a) - group(b)) || a.id - b.id);
  }
  const { key, asc } = parseTradeSort(view.sort);
  return sortTradeRows(rows, key, asc, view.view === 'list' && view.group ? key === 'date' && asc : undefined, ctx);
}

/**
 * Whether the search or a filter narrows the list (the account filter not while one account is selected).
 * @param {Record<string, any>} view @param {string} search @param {boolean} single
 */
export function tradesFiltering(view, search, single) {
  const defaults = /** @type {Record<string, unknown>} */ (TRADES_VIEW_DEFAULTS);
  return search.trim() !== '' || TRADE_FILTER_KEYS.some((k) => {
    if (k === 'account' && single) return false;
    return JSON.stringify(view[k]) !== JSON.stringify(defaults[k]);
  });
}

/** How many of the More filters are set. @param {Record<string, any>} view @param {boolean} single */
export function moreFilterCount(view, single) {
  const defaults = /** @type {Record<string, unknown>} */ (TRADES_VIEW_DEFAULTS);
  return TRADE_MORE_FILTER_KEYS.filter((k) => !(k === 'account' && single) && String(view[k]) !== String(defaults[k])).length;
}

/**
 * The choices of More filters, found in one pass over the whole list: weekdays Monday first, hours in order.
 * @param {TradeView[]} all
 */
export function tradeFilterChoices(all) {
  const accounts = new Set();
  const days = new Set();
  const hours = new Set();
  const tags = new Set();
  const contexts = new Set();
  for (const r of all) {
    if (r.account !== '') accounts.add(r.account);
    if (r.weekday !== null) days.add(r.weekday);
    if (r.hour !== null) hours.add(r.hour);
    for (const t of r.mistakes) if (t !== '') tags.add(t);
    for (const c of r.context) if (c !== '') contexts.add(c);
  }
  return {
    /** @type {string[]} */ accounts: [...accounts],
    /** @type {number[]} */ days: [...days].sort((a, b) => ((a + 6) % 7) - ((b + 6) % 7)),
    /** @type {number[]} */ hours: [...hours].sort((a, b) => a - b),
    /** @type {string[]} */ tags: [...tags],
    /** @type {string[]} */ contexts: [...contexts],
  };
}

/**
 * The listed rows of each day that has a shown row, in list order.
 * @param {TradeView[]} listed @param {TradeView[]} shown
 */
export function rowsByShownDay(listed, shown) {
  const shownDays = new Set(shown.map((r) => r.day));
  /** @type {Map<string, TradeView[]>} */
  const byDay = new Map();
  for (const r of listed) {
    if (!shownDays.has(r.day)) continue;
    let list = byDay.get(r.day);
    if (!list) byDay.set(r.day, (list = []));
    list.push(r);
  }
  return byDay;
}

/**
 * A day's sum (to the cent) over the rows with a P&L, and how many rows have none. The sum is exact, so
 * it reads as every other screen reads the same day whatever order the rows are listed in.
 * @param {TradeView[]} rows
 */
export function daySum(rows) {
  const sum = new MoneySum();
  let missing = 0;
  for (const r of rows) {
    if (r.pnl === null) missing += 1;
    else sum.add(r.pnl);
  }
  return { sum: sum.cents(), missing };
}

/**
 * The duplicate groups of a `duplicate_trades` reply: groups of two or more row ids, each as numbers, and
 * each id's group.
 * @param {unknown} reply
 */
export function duplicateGroups(reply) {
  const groups = Array.isArray(reply) ? reply.filter((g) => Array.isArray(g) && g.length > 1).map((g) => g.map(Number)) : [];
  /** @type {Map<number, number>} */
  const dupeOf = new Map();
  groups.forEach((g, i) => g.forEach((/** @type {number} */ id) => dupeOf.set(id, i)));
  return { groups, dupeOf };
}

/**
 * The P&L the native side would calculate from side, prices, quantity and multiplier, as a preview;
 * null while a field is missing or no number.
 * @param {unknown} side @param {unknown} entry @param {unknown} exit @param {unknown} qty @param {unknown} multiplier
 */
export function previewTradePnl(side, entry, exit, qty, multiplier) {
  const nums = [entry, exit, qty, multiplier].map((t) => {
    const text = String(t ?? '').trim();
    if (text === '') return NaN;
    return parseTypedNumber(text);
  });
  if ((side !== 'Long' && side !== 'Short') || nums.some((n) => n === null || !Number.isFinite(n))) return null;
  const [e, x, q, m] = /** @type {number[]} */ (nums);
  const value = (x - e) * q * m * (side === 'Short' ? -1 : 1);
  return Number.isFinite(value) ? value : null;
}

/**
 * Row ids as ranges [from, to] of consecutive ids, ascending, each id once: a journal's trades come in
 * runs, so a whole list of them ("Select all") is a few ranges however long it is.
 * @param {Iterable<number>} ids
 * @returns {[number, number][]}
 */
export function rowRanges(ids) {
  const sorted = [...new Set(ids)].sort((a, b) => a - b);
  /** @type {[number, number][]} */
  const ranges = [];
  for (const id of sorted) {
    const last = ranges[ranges.length - 1];
    if (last && id === last[1] + 1) last[1] = id;
    else ranges.push([id, id]);
  }
  return ranges;
}

/**
 * The ids a selection click sets: the clicked row, or with Shift and an anchor still listed, every row
 * from the anchor to it; `on` is the state they all take.
 * @param {number[]} ids  listed ids in list order @param {Set<number>} selected @param {number | null} anchor
 * @param {number} id @param {boolean} shift
 */
export function selectionRange(ids, selected, anchor, id, shift) {
  const on = !selected.has(id);
  const from = anchor === null ? -1 : ids.indexOf(anchor);
  const to = ids.indexOf(id);
  const range = shift && from >= 0 && to >= 0 ? ids.slice(Math.min(from, to), Math.max(from, to) + 1) : [id];
  return { on, range };
}
