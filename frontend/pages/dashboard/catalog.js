// The widget catalogue: every widget id a stored layout may hold, with its title, its library category
// and its minimum width; the grid of a fresh workspace, the activity sidebar's default widgets and the
// three built-in layouts.

/** @type {Readonly<Record<string, string>>} */
export const WIDGET_TITLES = Object.freeze({
  totalMini: 'Total P&L', weekly: 'This week', monthly: 'This month', daily: 'Today', calendar: 'Trading calendar',
  strategies: 'Strategies', recent: 'Recent trades', score: 'Trading score', risk: 'Risk & reward',
  consistency: 'Daily consistency', drawdown: 'Drawdown & recovery', insight: 'Review insight',
  accountRules: 'Account rules', goals: 'Personal goals', commitment: 'Commitment score',
  goalsProgress: 'Goals progress', scoresOverview: 'Scores overview', timeSession: 'Time & session',
  symbols: 'Symbols', streaks: 'Streaks', direction: 'Long vs short', tradeWinRate: 'Trade win %',
  avgRR: 'Avg R:R', dayWinRate: 'Day win %', avgWinLoss: 'Avg win/loss trade', profitFactor: 'Profit factor',
  'j-discipline': 'Discipline', 'j-mistakes': 'Cost of mistakes', 'j-mindset': 'Mindset & results',
  'j-confluence': 'Confluence checklist', 'j-coverage': 'Journal coverage',
});

export const WIDGET_IDS = Object.freeze(Object.keys(WIDGET_TITLES));

/** @param {unknown} id @returns {id is string} */
export function isCatalogWidget(id) {
  return typeof id === 'string' && Object.prototype.hasOwnProperty.call(WIDGET_TITLES, id);
}

/** @param {string} id */
export function widgetTitle(id) {
  return isCatalogWidget(id) ? WIDGET_TITLES[id] : String(id);
}

export const DEFAULT_WIDGETS = Object.freeze(['totalMini', 'daily', 'weekly', 'calendar', 'tradeWinRate', 'consistency', 'drawdown']);

/** The activity sidebar's widgets on a fresh workspace and after a reset; no preset places them. */
export const DEFAULT_SIDEBAR_WIDGETS = Object.freeze(['scoresOverview', 'goalsProgress', 'recent']);

/** The key-stat cards: three columns wide when no size is stored. */
export const KEY_STATS = Object.freeze(['tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor']);

/** The widget library's categories in display order; catalogue widgets in none fall under "Other". */
export const WIDGET_CATEGORIES = Object.freeze([
  { name: 'P&L', ids: ['totalMini', 'daily', 'weekly', 'monthly'] },
  { name: 'Key stats', ids: [...KEY_STATS] },
  { name: 'Calendar & trades', ids: ['calendar', 'recent', 'strategies', 'symbols'] },
  { name: 'Performance', ids: ['score', 'consistency', 'insight', 'scoresOverview', 'timeSession', 'streaks', 'direction'] },
  { name: 'Risk & rules', ids: ['risk', 'drawdown', 'accountRules'] },
  { name: 'Goals', ids: ['goals', 'commitment', 'goalsProgress'] },
  { name: 'Psychology', ids: ['j-discipline', 'j-mistakes', 'j-mindset', 'j-confluence'] },
  { name: 'Journal', ids: ['j-coverage'] },
]);

/** Every category with its catalogue widgets, "Other" last when some widget is in none. */
export function libraryCategories() {
  const listed = new Set(WIDGET_CATEGORIES.flatMap((c) => c.ids));
  const other = WIDGET_IDS.filter((id) => !listed.has(id));
  const list = WIDGET_CATEGORIES.map((c) => ({ name: c.name, ids: c.ids.filter(isCatalogWidget) }));
  if (other.length) list.push({ name: 'Other', ids: other });
  return list.filter((c) => c.ids.length);
}

/** Minimum widths in columns; every other widget has 3. */
export const SPAN_LIMITS = Object.freeze(/** @type {Record<string, number>} */ ({
  calendar: 6, score: 5, strategies: 4, drawdown: 4, accountRules: 4, goalsProgress: 4, 'j-discipline': 4,
  'j-mistakes': 4, 'j-mindset': 4, timeSession: 4, symbols: 4,
}));

/** @param {string} id */
export function spanMin(id) {
  return Object.prototype.hasOwnProperty.call(SPAN_LIMITS, id) ? SPAN_LIMITS[id] : 3;
}

/**
 * @typedef {object} LayoutPreset
 * @property {string} name
 * @property {string} description
 * @property {string[][]} rows
 * @property {Record<string, string>} [sizes]
 * @property {Record<string, string>} [heights]
 * @property {Record<string, number>} [heightPx]
 * @property {Record<string, string>} [types]
 * @property {Record<string, boolean>} [chartHidden]
 * @property {Record<string, boolean>} [frameless]
 * @property {Record<string, string[]>} [stacks]
 */

/** @param {Record<string, number>} map @returns {Record<string, string>} */
const spans = (map) => Object.fromEntries(Object.entries(map).map(([id, n]) => [id, `span-${n}`]));
/** @param {string[]} ids @param {any} value */
const each = (ids, value) => Object.fromEntries(ids.map((id) => [id, value]));

/** The three built-in dashboards, in the order the layout choice shows them. */
export const LAYOUT_PRESETS = Object.freeze(/** @type {Record<string, LayoutPreset>} */ ({
  balanced: {
    name: 'Default',
    description: 'Your total P&L, today and this week, the calendar and your key stats, then daily consistency and drawdown.',
    rows: [['totalMini'], ['daily', 'weekly'], ['calendar', 'tradeWinRate'], ['consistency'], ['drawdown']],
    sizes: spans({ daily: 6, weekly: 6, calendar: 7, tradeWinRate: 5 }),
    heights: { ...each(['daily', 'weekly', 'consistency', 'drawdown'], 'compact'), ...each(['calendar', 'tradeWinRate'], 'normal') },
    heightPx: { daily: 180, weekly: 180, calendar: 460, tradeWinRate: 151, consistency: 180, drawdown: 360 },
    types: each(['daily', 'weekly', 'totalMini'], 'line'),
    chartHidden: { totalMini: true },
    frameless: { totalMini: true },
    stacks: { tradeWinRate: ['avgRR', 'profitFactor'] },
  },
  rules: {
    name: 'Rules & Insights',
    description: 'Your total and key stats, account rules, mindset and the cost of mistakes, your strategies and time of day, then daily consistency and a review insight.',
    rows: [['totalMini', 'profitFactor', 'avgRR', 'tradeWinRate'], ['accountRules'], ['j-mindset', 'j-mistakes'], ['strategies', 'timeSession'], ['consistency'], ['insight']],
    sizes: spans({ 'j-mindset': 5, 'j-mistakes': 7 }),
    heights: each(['totalMini', 'profitFactor', 'avgRR', 'tradeWinRate', 'accountRules', 'j-mindset', 'strategies', 'timeSession', 'consistency'], 'compact'),
    heightPx: { ...each(['totalMini', 'profitFactor', 'avgRR', 'tradeWinRate'], 149), accountRules: 320, 'j-mindset': 239, 'j-mistakes': 239, strategies: 360, timeSession: 360, consistency: 180 },
    types: { totalMini: 'line' },
  },
  progress: {
    name: 'Scores & Progress',
    description: 'Your total P&L and key rates, the calendar beside your trading score, then discipline, journal coverage and your commitment score.',
    rows: [['totalMini'], ['dayWinRate', 'tradeWinRate', 'avgRR', 'profitFactor'], ['calendar', 'score'], ['j-discipline', 'j-coverage', 'commitment']],
    sizes: spans({ score: 5 }),
    heights: { ...each(['totalMini', 'dayWinRate', 'tradeWinRate', 'avgRR', 'j-discipline', 'j-coverage', 'commitment'], 'compact'), calendar: 'normal', score: 'normal' },
    heightPx: { dayWinRate: 150, tradeWinRate: 150, avgRR: 128, profitFactor: 159, calendar: 440, score: 440 },
    types: { totalMini: 'line' },
    chartHidden: { totalMini: true },
    frameless: { totalMini: true },
  },
}));

export const PRESET_KEYS = Object.freeze(Object.keys(LAYOUT_PRESETS));

/** @param {unknown} key @returns {key is string} */
export function isPresetKey(key) {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(LAYOUT_PRESETS, key);
}
