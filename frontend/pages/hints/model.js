// One-time hints without the page: the table in priority order, the facts their conditions read
// (worked out once per reply), and the choice of the one hint to show. No DOM, no state.

/**
 * @typedef {object} HintFacts
 * @property {number} trades      trades in every account
 * @property {number} accounts    accounts that hold trades
 * @property {any} breakeven      the first breakeven trade by day, or null
 * @property {boolean} recap      a day of the last two weeks has a recap
 */

/**
 * @typedef {object} Hint
 * @property {string} id
 * @property {string} page   the page it may show on; '' for any
 * @property {string} title
 * @property {string} text
 * @property {string} action the button's label; '' for none
 * @property {(facts: HintFacts & { days: number, ruleBroken: boolean }) => boolean} when
 */

/** @type {Hint[]} */
export const HINTS = [
  { id: 'journal-page', page: 'journal', title: 'Goals and your Commitment score',
    text: 'Set daily and weekly habits and tick them off here; they make up your Commitment score. Missed daily recaps from the last 7 days show above.',
    action: 'Edit goals', when: () => true },
  { id: 'rules', page: '', title: 'A rule was broken',
    text: 'The Account rules widget shows each limit, how close you are to it and recent violations.',
    action: 'Open account rules', when: (f) => f.ruleBroken },
  { id: 'breakeven', page: '', title: 'Breakeven trades',
    text: "Trades that close near zero count as breakeven: they're left out of your win rate and don't extend or end a streak. Set the breakeven range in account settings.",
    action: 'Account settings', when: (f) => Boolean(f.breakeven) },
  { id: 'accounts', page: 'overview', title: 'More than one account',
    text: 'Switch between accounts, or see them all together, at the top. Each account has its own currency, time zone and rules in its settings.',
    action: 'Accounts', when: (f) => f.accounts >= 2 },
  { id: 'weekly-recap', page: 'journal', title: 'Your first recap is in',
    text: 'At the end of each week, a weekly recap brings your days together: what worked, what to change, and your recap reviews.',
    action: '', when: (f) => f.recap },
  { id: 'customize', page: 'overview', title: 'Add widgets',
    text: 'Customize opens the widget library. Search it, drag widgets onto the dashboard, resize them and save layouts.',
    action: 'Customize', when: (f) => f.trades >= 5 },
  { id: 'strategies', page: '', title: 'Compare your strategies',
    text: 'On the Strategies page, select Compare to put setups side by side. Cost of mistakes shows what each mistake tag has cost you.',
    action: 'Strategies', when: (f) => f.trades >= 20 },
  { id: 'backup', page: 'overview', title: 'Back up your journal',
    text: 'Everything is stored on this computer. Export a backup file now and then, and use it to move to another computer.',
    action: 'Back up now', when: (f) => f.trades >= 1 && f.days >= 7 },
];

const DAY_MS = 86400000;

/** The `hintsSeen` setting: an object of ids, else empty. @param {any} settings @returns {Record<string, unknown>} */
export function hintsSeenOf(settings) {
  const value = settings && typeof settings === 'object' ? settings.hintsSeen : null;
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

/** @param {string} key @param {number} days */
function dayBefore(key, days) {
  const [y, m, d] = key.split('-').map(Number);
  const date = new Date(Date.UTC(y, m - 1, d - days));
  return date.toISOString().slice(0, 10);
}

/**
 * The facts of a reply: read once per reply, not per draw.
 * @param {any} full  the dashboard reply
 * @param {string} today  YYYY-MM-DD
 * @param {(date: string) => boolean} hasRecap
 * @returns {HintFacts}
 */
export function hintFacts(full, today, hasRecap) {
  const accounts = full && Array.isArray(full.accounts) ? full.accounts : [];
  const counts = accounts.map((a) => (a ? Number(a.tradeCount) || 0 : 0));
  const days = full && full.dailyTrades && typeof full.dailyTrades === 'object' ? full.dailyTrades : {};
  const keys = Object.keys(days).sort();
  let breakeven = null;
  for (const key of keys) {
    const rows = Array.isArray(days[key]) ? days[key] : [];
    breakeven = rows.find((t) => t && t.outcome === 'breakeven') || null;
    if (breakeven) break;
  }
  const from = /^\d{4}-\d{2}-\d{2}$/.test(today) ? dayBefore(today, 13) : '';
  const recap = Boolean(from) && keys.some((key) => key >= from && key <= today && hasRecap(key));
  return {
    trades: counts.reduce((a, b) => a + b, 0),
    accounts: counts.filter((n) => n !== 0).length,
    breakeven,
    recap,
  };
}

/**
 * Calendar days in the local zone from the onboarding profile's `at` to now, 0 without one: a trader reads
 * "7 days" as seven dates on, so a change of summer time between them (a day of 23 or 25 hours) counts
 * as a day like any other.
 * @param {any} profile @param {number} now
 */
export function daysSince(profile, now) {
  const at = new Date(profile && typeof profile.at === 'string' ? profile.at : NaN);
  const today = new Date(now);
  if (!Number.isFinite(at.getTime()) || !Number.isFinite(today.getTime())) return 0;
  const dayNumber = (/** @type {Date} */ d) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS;
  return Math.max(0, dayNumber(today) - dayNumber(at));
}

/** Whether any account rule state has a violation that is not a goal's, or a rule marked breached. @param {unknown} states */
export function ruleBroken(states) {
  for (const state of Array.isArray(states) ? states : []) {
    if (!state || typeof state !== 'object') continue;
    const violations = Array.isArray(state.violations) ? state.violations : [];
    if (violations.some((/** @type {any} */ v) => v && v.severity !== 'goal')) return true;
    const rules = Array.isArray(state.rules) ? state.rules : [];
    if (rules.some((/** @type {any} */ r) => r && (r.breached === true || r.status === 'breached'))) return true;
    if (state.breached === true) return true;
  }
  return false;
}

/**
 * The one hint to show on a page, or null.
 * @param {HintFacts & { days: number, ruleBroken: boolean }} facts
 * @param {Record<string, unknown>} seen @param {string} page
 */
export function pickHint(facts, seen, page) {
  for (const hint of HINTS) {
    if (seen[hint.id]) continue;
    if (hint.page && hint.page !== page) continue;
    if (hint.when(facts)) return hint;
  }
  return null;
}
