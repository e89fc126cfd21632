// What the Account rules card shows, worked out from the rule reports alone: no page, no state.

/** The rule kinds in the order the rules editor lists them, with their titles. @type {Readonly<Record<string, string>>} */
export const RULE_TITLES = Object.freeze({
  dailyLossLimit: 'Daily loss limit',
  maxDrawdown: 'Max drawdown',
  maxLossPerTrade: 'Max loss per trade',
  maxTradesPerDay: 'Max trades per day',
  lossStreak: 'Losses in a row',
  tradingHours: 'Trading hours',
  profitTarget: 'Profit target',
  minimumTradingDays: 'Minimum trading days',
});

const ORDER = Object.keys(RULE_TITLES);
const MONEY_KINDS = ['dailyLossLimit', 'maxDrawdown', 'maxLossPerTrade', 'profitTarget'];
const GOAL_KINDS = ['profitTarget', 'minimumTradingDays'];

/** @type {Readonly<Record<string, string>>} */
const STATUS_TEXT = Object.freeze({ breached: 'Breached', passed: 'Passed', nearLimit: 'Near a limit', onTrack: 'On track' });

/** @param {unknown} n */
const finite = (n) => (typeof n === 'number' && Number.isFinite(n) ? n : null);

/**
 * The accounts that have a rule in force today, their rules in the editor's order, and the breaches
 * of those accounts, latest first.
 * @param {any[]} reports  rule reports, one per account
 */
export function accountRulesView(reports) {
  const accounts = [];
  const violations = [];
  for (const report of Array.isArray(reports) ? reports : []) {
    if (!report || typeof report !== 'object' || !Array.isArray(report.rules) || !report.rules.length) continue;
    const id = String(report.accountId ?? '');
    const status = typeof report.status === 'string' && STATUS_TEXT[report.status] ? report.status : 'onTrack';
    const rules = report.rules.filter((r) => r && typeof r.kind === 'string')
      .sort((a, b) => rank(a.kind) - rank(b.kind));
    const resetFrom = report.settings && typeof report.settings.resetFrom === 'string' ? report.settings.resetFrom : '';
    accounts.push({ id, status, statusText: STATUS_TEXT[status], rules, resetFrom });
    for (const v of Array.isArray(report.violations) ? report.violations : []) {
      if (v && typeof v === 'object') violations.push({ ...v, accountId: id });
    }
  }
  // Latest first; breaches of one date keep the order they were counted in.
  const dated = violations.map((v, i) => ({ v, i, day: String(v.date || '') }));
  dated.sort((a, b) => (a.day < b.day ? 1 : a.day > b.day ? -1 : a.i - b.i));
  return { accounts, violations: dated.map((d) => d.v), anyReset: accounts.some((a) => a.resetFrom) };
}

/** @param {string} kind */
function rank(kind) {
  const i = ORDER.indexOf(kind);
  return i < 0 ? ORDER.length : i;
}

/**
 * How full a rule's meter reads: "negative" once broken, "accent" for a goal, "warning" from 80 % of a
 * limit, else "positive".
 * @param {any} item
 */
export function ruleTone(item) {
  if (item.breached) return 'negative';
  if (GOAL_KINDS.includes(item.kind)) return 'accent';
  return (finite(item.progress) ?? 0) >= 80 ? 'warning' : 'positive';
}

/** @param {unknown} n */
const count = (n) => String(Math.round(finite(n) ?? 0));

/**
 * The amount a rule shows: what is used of what (money in the account's currency, counts as they
 * are), the same in words for assistive technology, and a note for the detail.
 * @param {any} item @param {(n: number | null) => string} money
 */
export function ruleAmountText(item, money) {
  const used = finite(item.used);
  const limit = finite(item.limit);
  const rule = item.rule && typeof item.rule === 'object' ? item.rule : {};
  const severity = item.kind === 'profitTarget' || item.kind === 'minimumTradingDays' ? 'Goal' : rule.severity === 'soft' ? 'Soft limit' : 'Hard limit';
  const share = `${Math.round(finite(item.progress) ?? 0)}%`;
  if (item.kind === 'tradingHours') {
    const windows = Array.isArray(rule.windows) ? rule.windows.filter((w) => w && w.start && w.end).map((w) => `${w.start}–${w.end}`) : [];
    const text = windows.length ? windows.join(', ') : 'No windows';
    return { text, label: `Trading hours ${text}${item.breached ? ', broken' : ''}`, note: `${severity}${item.breached ? ' · a trade was placed outside these hours' : ''}` };
  }
  const isMoney = MONEY_KINDS.includes(item.kind);
  const show = (/** @type {number | null} */ n) => (isMoney ? money(n) : count(n));
  const text = `${show(used ?? 0)} / ${show(limit ?? 0)}`;
  const of = item.kind === 'minimumTradingDays' ? `${count(used)} of ${count(limit)} trading days`
    : item.kind === 'profitTarget' ? `${show(used ?? 0)} of a ${show(limit ?? 0)} target`
      : `${show(used ?? 0)} used of ${show(limit ?? 0)}`;
  return { text, label: `${of}, ${share}`, note: `${severity} · ${share}${item.breached ? ' · broken since the last reset' : ''}` };
}

/**
 * One breach in words: the measured value against its limit.
 * @param {any} v @param {(n: number | null) => string} money
 */
export function violationText(v, money) {
  if (v.kind === 'tradingHours') return 'Placed outside trading hours';
  const value = finite(v.value);
  const limit = finite(v.limit);
  if (MONEY_KINDS.includes(v.kind)) return `${money(value)} against ${money(limit)}`;
  return `${count(value)} against a limit of ${count(limit)}`;
}
