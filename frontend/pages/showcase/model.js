// The Showcase's rules without the page: its fixed tables, which cards a filter and a strategy keep,
// the sorts, grouping by month, the texts of a card, and the achievement lookups shared with the
// Achievements page. Pure: the payload and the money format come in by argument.

import { MONTHS } from '../../core/format.js';
import { fmtR } from '../journal/model.js';
import { TRADE_SHARE_DEFAULTS } from './share-model.js';

export const SC_FILTERS = Object.freeze([['all', 'All'], ['trade', 'Trades'], ['lesson', 'Lessons'], ['daily', 'Daily'], ['weekly', 'Weekly'], ['monthly', 'Monthly']]);
export const SC_SORTS = Object.freeze([['newest', 'Newest first'], ['oldest', 'Oldest first'], ['best', 'Best result'], ['worst', 'Worst result']]);
export const SC_KIND_LABEL = Object.freeze(/** @type {Record<string, string>} */ ({ trade: 'Trade', lesson: 'Lesson', daily: 'Daily', weekly: 'Weekly', monthly: 'Monthly' }));
export const SC_GROUPS = Object.freeze([['start', 'Getting started'], ['trades', 'Trades'], ['journal', 'Journal'], ['recaps', 'Recaps'], ['collector', 'Collection']]);
export const TIER_COLORS = Object.freeze(/** @type {Record<string, string>} */ ({ gold: '#f2c46d', silver: '#c9d3df', bronze: '#d99a6c' }));
export const SHOWCASE_PREFS_DEFAULTS = Object.freeze({ filter: 'all', strategy: 'all', sort: 'newest' });

/** @param {any} card */
export function isTradeCard(card) {
  return Boolean(card) && (card.kind === 'trade' || card.kind === 'lesson');
}

/** The Showcase preferences, repaired. @param {any} stored */
export function showcasePrefs(stored) {
  const s = stored && typeof stored === 'object' ? stored : {};
  return {
    filter: SC_FILTERS.some(([k]) => k === s.filter) ? s.filter : 'all',
    strategy: typeof s.strategy === 'string' && s.strategy ? s.strategy : 'all',
    sort: SC_SORTS.some(([k]) => k === s.sort) ? s.sort : 'newest',
  };
}

/** The count of each filter. @param {any[]} cards @returns {Record<string, number>} */
export function scFilterCounts(cards) {
  /** @type {Record<string, number>} */
  const counts = { all: cards.length };
  for (const [key] of SC_FILTERS) if (key !== 'all') counts[key] = cards.filter((c) => c.kind === key).length;
  return counts;
}

/** The sorted distinct strategies of the trade cards. @param {any[]} cards */
export function scStrategies(cards) {
  const set = new Set();
  for (const card of cards) {
    const setup = isTradeCard(card) && card.trade ? String(card.trade.setup || '').trim() : '';
    if (setup) set.add(setup);
  }
  return [...set].sort((a, b) => a.localeCompare(b));
}

/**
 * The cards a filter and a strategy keep: a chosen strategy keeps only trade and lesson cards of it.
 * @param {any[]} cards @param {{ filter: string, strategy: string }} view
 */
export function scVisible(cards, view) {
  return cards.filter((card) => {
    if (view.filter !== 'all' && card.kind !== view.filter) return false;
    if (view.strategy !== 'all') return isTradeCard(card) && card.trade && String(card.trade.setup || '').trim() === view.strategy;
    return true;
  });
}

/** @param {any} card */
function cardResult(card) {
  const source = isTradeCard(card) ? card.trade : card.recap;
  const n = Number(source && source.pnl);
  return source && source.pnl !== null && Number.isFinite(n) ? n : 0;
}

/** @param {any} card */
function cardTime(card) {
  if (isTradeCard(card)) return card.trade ? `${card.trade.date || ''} ${card.trade.time || ''}` : '';
  return card.recap ? String(card.recap.start || '') : '';
}

/**
 * Sorted cards: best and worst by result, oldest and newest by time. Stable for equal keys.
 * @param {any[]} cards @param {string} sort
 */
export function scSorted(cards, sort) {
  const list = cards.slice();
  if (sort === 'best') list.sort((a, b) => cardResult(b) - cardResult(a));
  else if (sort === 'worst') list.sort((a, b) => cardResult(a) - cardResult(b));
  else if (sort === 'oldest') list.sort((a, b) => (cardTime(a) < cardTime(b) ? -1 : cardTime(a) > cardTime(b) ? 1 : 0));
  else list.sort((a, b) => (cardTime(a) > cardTime(b) ? -1 : cardTime(a) < cardTime(b) ? 1 : 0));
  return list;
}

/** "March 2024" for "2024-03"; "Undated" for none. @param {string} month */
export function monthHeading(month) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(month || ''));
  if (!m || Number(m[2]) < 1 || Number(m[2]) > 12) return 'Undated';
  return `${MONTHS[Number(m[2]) - 1]} ${m[1]}`;
}

/**
 * The unpinned cards grouped by month (newest first, oldest first with "oldest"); inside a month the
 * sections Trades, Daily, Weekly and Monthly, each sorted (Monthly: Results before Process).
 * @param {any[]} cards @param {string} sort
 */
export function scMonthGroups(cards, sort) {
  /** @type {Map<string, any[]>} */
  const byMonth = new Map();
  for (const card of cards) {
    const key = typeof card.month === 'string' && card.month ? card.month : '';
    if (!byMonth.has(key)) byMonth.set(key, []);
    /** @type {any[]} */ (byMonth.get(key)).push(card);
  }
  const keys = [...byMonth.keys()].sort((a, b) => {
    if (a === b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return sort === 'oldest' ? (a < b ? -1 : 1) : (a < b ? 1 : -1);
  });
  return keys.map((month) => {
    const list = /** @type {any[]} */ (byMonth.get(month));
    const monthly = scSorted(list.filter((c) => c.kind === 'monthly'), sort);
    const sections = [
      ['Trades', scSorted(list.filter(isTradeCard), sort)],
      ['Daily', scSorted(list.filter((c) => c.kind === 'daily'), sort)],
      ['Weekly', scSorted(list.filter((c) => c.kind === 'weekly'), sort)],
      ['Monthly', [...monthly.filter((c) => c.style !== 'process'), ...monthly.filter((c) => c.style === 'process')]],
    ].filter(([, items]) => items.length);
    return { month, heading: monthHeading(month), sections: /** @type {Array<[string, any[]]>} */ (sections) };
  });
}

/** A trade card's options: its settings over the Showcase's defaults. @param {any} settings */
export function scTradeOptions(settings) {
  const own = settings && typeof settings === 'object' && !Array.isArray(settings) ? settings : {};
  return { ...TRADE_SHARE_DEFAULTS, details: true, journal: true, shot: false, hideMoney: false, unit: undefined, ...own };
}

/** A recap card's options: its settings over best, pills and name on. @param {any} settings */
export function scRecapOptions(settings) {
  const own = settings && typeof settings === 'object' && !Array.isArray(settings) ? settings : {};
  return { best: true, pills: true, name: true, ...own };
}

/** A card's title: the trade's symbol and side, or the recap's label. @param {any} card */
export function scTitle(card) {
  if (isTradeCard(card)) {
    const t = card.trade || {};
    return [String(t.symbol || '').trim() || 'Unknown', String(t.side || '')].filter(Boolean).join(' ');
  }
  return String((card.recap && card.recap.label) || '');
}

/**
 * The result text of a card: "Needs review" for an unresolved trade; with money hidden, the R (trade)
 * or "Hidden"; else the P&L in the money format given, with the currency the card's figures carry.
 * @param {any} card @param {(n: number, currency: unknown) => string} moneyText
 */
export function scResultText(card, moneyText) {
  const settings = card && card.settings && typeof card.settings === 'object' ? card.settings : {};
  const hide = settings.hideMoney === true || (settings.unit !== undefined && settings.unit !== 'money');
  if (isTradeCard(card)) {
    const t = card.trade || {};
    if (t.pnl === null || t.pnl === undefined) return 'Needs review';
    if (hide) return t.realizedR !== null && t.realizedR !== undefined && Number.isFinite(Number(t.realizedR)) ? fmtR(t.realizedR) : 'Hidden';
    return moneyText(Number(t.pnl), t.currency);
  }
  const r = card && card.recap ? card.recap : {};
  if (hide) return 'Hidden';
  return moneyText(Number(r.pnl) || 0, r.currency);
}

/** The tile's tone: win green, loss red, else neutral (a Process card: accent). @param {any} card */
export function scTone(card) {
  if (card.style === 'process') return 'accent';
  const outcome = isTradeCard(card) ? card.trade && card.trade.outcome : card.recap && card.recap.outcome;
  return outcome === 'win' ? 'green' : outcome === 'loss' ? 'red' : 'neutral';
}

/** Whether a trade counts as losing: outcome loss, or no outcome and a P&L below 0. @param {any} trade */
export function isLosingTrade(trade) {
  if (!trade) return false;
  if (trade.outcome) return trade.outcome === 'loss';
  const n = Number(trade.pnl);
  return trade.pnl !== null && trade.pnl !== undefined && Number.isFinite(n) && n < 0;
}

/** The name a card's PNG is saved under. @param {any} card */
export function scFileName(card) {
  if (isTradeCard(card)) {
    const t = card.trade || {};
    const name = `Quillmark ${String(t.symbol || '').trim() || 'trade'} ${t.date || ''}`.trim();
    return card.kind === 'lesson' ? `${name} lesson` : name;
  }
  const label = `Quillmark ${(card.recap && card.recap.label) || card.reference || ''}`.trim();
  return card.style === 'process' ? `${label} process` : label;
}

// ---- achievement lookups ----

/** @param {string} tier */
export function scTierName(tier) {
  const text = String(tier || '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * The entry with an id, or for a tier id ("{parent}-bronze" …) its parent made into the tier's entry.
 * @param {any[]} list @param {string} id
 */
export function scAchievement(list, id) {
  const found = list.find((a) => a && a.id === id);
  if (found) return found;
  const m = /^(.*)-(bronze|silver|gold)$/.exec(String(id));
  if (!m) return null;
  const parent = list.find((a) => a && a.id === m[1]);
  if (!parent) return null;
  const tier = (Array.isArray(parent.tiers) ? parent.tiers : []).find((/** @type {any} */ t) => t && t.tier === m[2]);
  return { ...parent, id, title: `${parent.title} ${scTierName(m[2])}`, tier: m[2], unlocked: tier ? tier.unlocked : null, tiers: [] };
}

/** Every tier unlocked for a tiered entry, else unlocked. @param {any} a */
export function scDone(a) {
  const tiers = Array.isArray(a && a.tiers) ? a.tiers : [];
  return tiers.length ? tiers.every((t) => t && t.unlocked) : Boolean(a && a.unlocked);
}

/** Unlocked and total medals, each tier counting as one. @param {any[]} list */
export function scMedalCount(list) {
  let unlocked = 0;
  let total = 0;
  for (const a of list) {
    const tiers = Array.isArray(a && a.tiers) ? a.tiers : [];
    if (tiers.length) {
      total += tiers.length;
      unlocked += tiers.filter((t) => t && t.unlocked).length;
    } else {
      total += 1;
      if (a && a.unlocked) unlocked += 1;
    }
  }
  return { unlocked, total };
}

/** The first tier not unlocked. @param {any} a */
export function scNextTier(a) {
  const tiers = Array.isArray(a && a.tiers) ? a.tiers : [];
  return tiers.find((t) => t && !t.unlocked) || null;
}

/** A progress share 0..1 of a progress object (0 without a target). @param {any} progress */
export function progressShare(progress) {
  const current = Number(progress && progress.current) || 0;
  const target = Number(progress && progress.target) || 0;
  return target > 0 ? Math.max(0, Math.min(1, current / target)) : 0;
}

/** The three entries not done that are furthest along, ties by the larger target. @param {any[]} list */
export function scNextUp(list) {
  return list.filter((a) => a && !scDone(a))
    .map((a, i) => ({ a, i, share: progressShare(a.progress), target: Number(a.progress && a.progress.target) || 0 }))
    .sort((x, y) => y.share - x.share || y.target - x.target || x.i - y.i)
    .slice(0, 3)
    .map((x) => x.a);
}
