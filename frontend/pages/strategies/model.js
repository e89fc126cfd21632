// The Strategies page's rules without the page: its stored preferences, the list's groups and sorts, the
// selection, the combination colours, the compare table's highlights, the builder's name check,
// conditions and suggestions, and the figure texts. Pure functions over the reply's objects.

import { wholeDigits } from '../../core/format.js';

export const SP_RANGES = /** @type {const} */ ([['all', 'All time'], ['3m', '3 months'], ['month', 'Month'], ['week', 'Week']]);
export const SP_SORTS = /** @type {const} */ ([['net', 'Net P&L'], ['trades', 'Trades'], ['winRate', 'Win rate'], ['recent', 'Last traded'], ['name', 'Name']]);
export const SP_BREAKDOWNS = /** @type {const} */ ([['sides', 'Side'], ['weekdays', 'Weekday'], ['sessions', 'Session'], ['symbols', 'Symbol']]);
export const SP_COMBO_MODES = /** @type {const} */ ([['cumulative', 'Cumulative P&L'], ['average', 'Avg per trade']]);
export const SP_COMPARE_MAX = 4;
export const SP_UNTAGGED = '__untagged__';
export const SP_COMBO_DEFAULT = 5;
export const SP_COMBO_FEW = 5;
export const SP_COMBO_PALETTE = ['#7aa7ff', '#f0b45e', '#b49cf2', '#4fc9c0', '#f28bb0', '#c9c35a', '#8fd2ff', '#ff9a76', '#9ccf7a',
  '#d59de0', '#6fb5a8', '#e3a3a3'];
export const SP_COMPARE_PALETTE = ['var(--accent)', 'var(--orange)', 'var(--purple, #b49cf2)', 'var(--blue)'];
/** @type {readonly string[]} */
export const SB_STEPS = Object.freeze(['name', 'model', 'review']);
export const CONFLUENCE_SUGGESTIONS = ['HTF bias aligned', 'Liquidity sweep', 'FVG', 'OB retest', 'Session timing', 'Trendline break'];
/** @type {Record<string, string[]>} */
export const SETUP_CONFLUENCES = {
  breakout: ['Key level break', 'Volume spike', 'Retest holds', 'With the trend'],
  pullback: ['Higher-timeframe trend', 'Pullback to EMA', 'Support or resistance', 'Rejection candle'],
  reversal: ['Liquidity sweep', 'Divergence', 'Key level', 'Change of structure'],
  'opening range': ['Opening range break', 'Above or below VWAP', 'Pre-market levels', 'Volume confirmation'],
  'vwap bounce': ['VWAP touch', 'With the trend', 'Rejection candle', 'Volume confirmation'],
};
export const NAME_LIMIT = 80;

/** @param {readonly (readonly [string, string])[]} table @param {unknown} key */
function known(table, key) {
  return table.some(([k]) => k === key);
}

/** @param {readonly (readonly [string, string])[]} table @param {unknown} key */
export function labelOf(table, key) {
  const found = table.find(([k]) => k === key);
  return found ? found[1] : '';
}

/**
 * The page's stored preferences, created when missing and repaired in place: unknown keys of the
 * constant tables fall back to their defaults and a `compare` that is not a list becomes empty.
 * @param {Record<string, any>} prefs  the device preferences
 */
export function strategyPrefs(prefs) {
  if (!prefs.strategyPage || typeof prefs.strategyPage !== 'object' || Array.isArray(prefs.strategyPage)) prefs.strategyPage = {};
  const sp = prefs.strategyPage;
  const defaults = { range: 'all', sort: 'net', selected: null, compare: [], comparing: false, breakdown: 'sides', confluence: null,
    comboMode: 'cumulative', comboBenchmark: true, combos: null };
  for (const [key, value] of Object.entries(defaults)) if (!(key in sp)) sp[key] = Array.isArray(value) ? [] : value;
  if (!known(SP_RANGES, sp.range)) sp.range = 'all';
  if (!known(SP_SORTS, sp.sort)) sp.sort = 'net';
  if (!known(SP_BREAKDOWNS, sp.breakdown)) sp.breakdown = 'sides';
  if (!known(SP_COMBO_MODES, sp.comboMode)) sp.comboMode = 'cumulative';
  if (!Array.isArray(sp.compare)) sp.compare = [];
  sp.compare = sp.compare.filter((/** @type {unknown} */ k) => typeof k === 'string').slice(0, SP_COMPARE_MAX);
  if (typeof sp.selected !== 'string') sp.selected = null;
  sp.comparing = sp.comparing === true;
  sp.comboBenchmark = sp.comboBenchmark !== false;
  return sp;
}

// The same test the native side makes before it stores a colour: "#" and 3, 4, 6 or 8 hex digits.
const COLOR_PATTERN = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

/**
 * A stored strategy colour when it is one; older databases and restored backups may hold any text.
 * @param {unknown} color
 * @returns {string} the colour, or '' when there is none to use
 */
export function strategyColor(color) {
  return typeof color === 'string' && COLOR_PATTERN.test(color) ? color : '';
}

/** @param {any} row @returns {number | null} */
function num(row) {
  return typeof row === 'number' && Number.isFinite(row) ? row : null;
}

const collator = new Intl.Collator();

/** @param {any} row */
function rowName(row) {
  return String((row && row.name) ?? '');
}

/** @param {number} a @param {number} b */
function descending(a, b) {
  return a === b ? 0 : a > b ? -1 : 1;
}

/**
 * The rows of one list group in the chosen order; ties and values that cannot be compared fall back
 * to the names in the locale's collation.
 * @param {any[]} rows @param {string} sort
 */
export function sortStrategyRows(rows, sort) {
  /** @type {(a: any, b: any) => number} */
  let by;
  switch (sort) {
    case 'trades': by = (a, b) => descending(num(a.trades) ?? 0, num(b.trades) ?? 0); break;
    case 'winRate': by = (a, b) => descending(num(a.winRate) ?? -1, num(b.winRate) ?? -1); break;
    case 'recent': by = (a, b) => {
      const x = typeof a.lastDate === 'string' && a.lastDate ? a.lastDate : null;
      const y = typeof b.lastDate === 'string' && b.lastDate ? b.lastDate : null;
      if (x === y) return 0;
      if (x === null) return 1;
      if (y === null) return -1;
      return x > y ? -1 : 1;
    }; break;
    case 'name': by = (a, b) => {
      const x = rowName(a).toLowerCase();
      const y = rowName(b).toLowerCase();
      return x === y ? 0 : x < y ? -1 : 1;
    }; break;
    default: by = (a, b) => descending(num(a.net) ?? 0, num(b.net) ?? 0);
  }
  return rows.slice().sort((a, b) => by(a, b) || collator.compare(rowName(a), rowName(b)));
}

/**
 * The list's groups: defined strategies, tags without a strategy, and the untagged row.
 * @param {any} page  the `strategyPage` object @param {string} sort
 */
export function listGroups(page, sort) {
  const rows = page && Array.isArray(page.rows) ? page.rows.filter((/** @type {any} */ r) => r && typeof r === 'object') : [];
  return {
    defined: sortStrategyRows(rows.filter((/** @type {any} */ r) => r.defined === true), sort),
    tags: sortStrategyRows(rows.filter((/** @type {any} */ r) => r.defined !== true), sort),
    untagged: page && page.untagged && typeof page.untagged === 'object' ? page.untagged : null,
  };
}

/** The key a row is stored under. @param {any} row @param {any} untagged */
export function rowKey(row, untagged) {
  return row && row === untagged ? SP_UNTAGGED : rowName(row);
}

/**
 * The row shown: the untagged row when chosen, else the row named, else the first defined row, the
 * first tag, the untagged row, or none.
 * @param {ReturnType<typeof listGroups>} groups @param {unknown} selected
 */
export function selectedRow(groups, selected) {
  if (selected === SP_UNTAGGED && groups.untagged) return groups.untagged;
  const named = groups.defined.find((r) => r.name === selected) || groups.tags.find((r) => r.name === selected);
  return named || groups.defined[0] || groups.tags[0] || groups.untagged || null;
}

/**
 * A row found by its key among the groups.
 * @param {ReturnType<typeof listGroups>} groups @param {unknown} key
 */
export function rowByKey(groups, key) {
  if (key === SP_UNTAGGED) return groups.untagged;
  return groups.defined.find((r) => r.name === key) || groups.tags.find((r) => r.name === key) || null;
}

/** 32-bit FNV-1a over UTF-16 code units. @param {string} text */
export function fnv1a(text) {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

/**
 * Colours of the combination groups, in list order (most traded first): the group without names gets
 * null (drawn in the tertiary text colour); the others a palette slot from the hash of their key,
 * moving on while the slot is taken, so a set keeps its colour across ranges.
 * @param {any[]} groups
 * @returns {Map<string, string | null>}
 */
export function comboColors(groups) {
  /** @type {Map<string, string | null>} */
  const out = new Map();
  const taken = new Set();
  for (const g of groups) {
    const key = String(g.key ?? '');
    if (!Array.isArray(g.names) || g.names.length === 0) {
      out.set(key, null);
      continue;
    }
    let slot = fnv1a(key) % SP_COMBO_PALETTE.length;
    for (let tries = 0; taken.has(slot) && tries < SP_COMBO_PALETTE.length; tries += 1) slot = (slot + 1) % SP_COMBO_PALETTE.length;
    taken.add(slot);
    out.set(key, SP_COMBO_PALETTE[slot]);
  }
  return out;
}

/**
 * The rows of the compare view's "Figures" table: label, one value per strategy, and which are best.
 * Values are numbers (or null); "No losses" is an infinite profit factor; for losses the smallest wins.
 * @param {any[]} rows
 */
export function compareFigures(rows) {
  /** @type {Array<[string, (r: any) => number | null, string]>} label, value, format */
  const figures = [
    ['Trades', (r) => num(r.trades), 'count'],
    ['Net P&L', (r) => num(r.net), 'money'],
    ['Win rate', (r) => num(r.winRate), 'percent'],
    ['Profit factor', (r) => (r.noLosses === true ? Infinity : num(r.profitFactor)), 'factor'],
    ['Expectancy', (r) => num(r.expectancy), 'money'],
    ['Average win', (r) => num(r.avgWin), 'money'],
    ['Average loss', (r) => num(r.avgLoss), 'money'],
    ['Average R', (r) => num(r.avgR), 'r'],
    ['Best trade', (r) => num(r.best), 'money'],
    ['Worst trade', (r) => num(r.worst), 'money'],
    ['All confluences present', (r) => num(r.adherence && r.adherence.percent), 'percent'],
    ['Trades without mistakes', (r) => num(r.cleanPercent), 'percent'],
  ];
  return figures.map(([label, read, format]) => {
    const values = rows.map(read);
    const present = values.filter((v) => v !== null);
    /** @type {Set<number>} */
    const best = new Set();
    if (label !== 'Trades' && present.length >= 2) {
      // Losses are negative amounts: the smallest loss is the one closest to zero, the highest value too.
      const target = Math.max(.../** @type {number[]} */ (present));
      values.forEach((v, i) => { if (v === target) best.add(i); });
    }
    return { label, values, format, best };
  });
}

/**
 * Condition suggestions for a setup name: its own list first, then the general ones, repeats (without
 * case) kept once.
 * @param {unknown} name
 */
export function confluenceSuggestions(name) {
  const own = SETUP_CONFLUENCES[String(name ?? '').trim().toLowerCase()] || [];
  const seen = new Set();
  /** @type {string[]} */
  const out = [];
  for (const s of [...own, ...CONFLUENCE_SUGGESTIONS]) {
    const k = s.toLowerCase();
    if (seen.has(k)) continue;
    seen.add(k);
    out.push(s);
  }
  return out;
}

/**
 * The builder's name check: '' when the name may be saved, else the sentence to show.
 * @param {string} name @param {string | null} originalName @param {any[]} strategies
 */
export function strategyNameProblem(name, originalName, strategies) {
  const trimmed = String(name ?? '').trim();
  if (!trimmed) return 'Give the strategy a name to continue.';
  const key = trimmed.toLowerCase();
  const other = (strategies || []).find((s) => s && typeof s.name === 'string' && s.name !== originalName &&
    s.name.trim().toLowerCase() === key);
  return other ? `A strategy called “${other.name}” already exists.` : '';
}

/**
 * The conditions with one more added, or null when it is empty or already listed (without case).
 * @param {string[]} list @param {unknown} text
 */
export function withCondition(list, text) {
  const value = String(text ?? '').trim();
  if (!value) return null;
  const key = value.toLowerCase();
  if (list.some((c) => c.toLowerCase() === key)) return null;
  return [...list, value];
}

/**
 * A list with one item moved to another place.
 * @template T @param {T[]} list @param {number} from @param {number} to
 */
export function moveItem(list, from, to) {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return list.slice();
  const out = list.slice();
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item);
  return out;
}

const MINUS = '−';

/** Whole units with a sign: "+$1,234", "−$56", "$0"; cents where whole units would read zero ("-$0.08"). @param {unknown} v @param {(n: number, o: any) => string} money */
export function spWhole(v, money) {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : null;
  if (n === null) return '—';
  return money(n, { digits: wholeDigits(n), sign: true });
}

/** R values: "+1.25R", "−0.50R", "0.00R", "—". @param {unknown} v */
export function fmtR(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '—';
  const text = Math.abs(v).toFixed(2);
  if (Number(text) === 0) return '0.00R';
  return (v > 0 ? '+' : MINUS) + text + 'R';
}

/** A percentage with no decimals, or "—". @param {unknown} v */
export function fmtPercent(v) {
  return typeof v === 'number' && Number.isFinite(v) ? `${Math.round(v)}%` : '—';
}

/** Points of lift: "+12", "−4", "0", "—". @param {unknown} v */
export function fmtLift(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '—';
  const n = Math.round(v);
  return n > 0 ? `+${n}` : n < 0 ? `${MINUS}${-n}` : '0';
}

/** A profit factor: two decimals, "No losses", or "—". @param {any} row */
export function fmtFactor(row) {
  if (row && row.noLosses === true) return 'No losses';
  const v = row ? row.profitFactor : null;
  return typeof v === 'number' && Number.isFinite(v) ? v.toFixed(2) : '—';
}

/**
 * A figure's text part way through its count-up: every number in it scaled by the fraction, with its
 * decimals, thousands separators, sign and symbols kept. A text without digits, or worth 0, stays.
 * @param {string} text @param {number} fraction  0 to 1
 */
export function countUpText(text, fraction) {
  const match = /\d[\d,]*(?:\.\d+)?/.exec(text);
  if (!match) return text;
  const digits = match[0];
  const value = Number(digits.replace(/,/g, ''));
  if (!Number.isFinite(value) || value === 0) return text;
  const decimals = digits.includes('.') ? digits.split('.')[1].length : 0;
  const grouped = digits.includes(',');
  const now = value * Math.max(0, Math.min(1, fraction));
  let shown = now.toFixed(decimals);
  if (grouped) {
    const [whole, part] = shown.split('.');
    shown = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + (part !== undefined ? '.' + part : '');
  }
  return text.slice(0, match.index) + shown + text.slice(match.index + digits.length);
}
