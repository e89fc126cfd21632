// The getting-started checklist without the page: its steps, which are done (from the "start"
// achievements and the onboarding profile), the counts and XP still to earn, Next up and Skip, and the
// dashboard actions recorded in the `gettingStarted` setting. Pure: everything comes from the arguments.

// One row a step, in the order shown: id, title (Next up), label (list and sidebar), short line, long text, XP.
/** @type {ReadonlyArray<readonly [string, string, string, string, string, number]>} */
const STEP_ROWS = [
  ['account-setup', 'Finish account setup', 'Finish account setup', 'Markets, account, time zone and breakeven', 'A few quick questions: your markets, first account, time zone, breakeven range and starting dashboard.', 0],
  ['first-import', 'Import your first trades', 'Import your trades', "Bring in your platform's export file", 'Bring in an export file from your trading platform. Duplicates are checked, and you can undo an import.', 20],
  ['make-it-yours', 'Make the dashboard yours', 'Make the dashboard yours', 'Layouts, widgets and sizes, your way', 'Switch to a different layout (you can save your own layouts too), then remove a widget, add one and resize one.', 20],
  ['first-strategy', 'Add your first strategy', 'Add a strategy', 'A setup you trade, with its confluences', 'Name a setup you trade and add its confluences: the conditions you tick on every journal card, so the Strategies page shows which ones pay off.', 20],
  ['goal-setter', 'Set up personal goals', 'Set a daily goal', 'One daily goal of your own', 'Add at least one daily goal of your own. Weekly and monthly goals are optional. Quillmark will suggest more goals as you go.', 20],
  ['mistake-tags', 'What are your most common mistakes?', 'Tag your mistakes', 'The mistakes you want to track', "On the Mistakes page, tick the mistakes you make most often or add your own. You'll tag these when journalling, and Quillmark tracks what they cost you.", 20],
  ['first-entry', 'Journal your first trades', 'Journal a day', 'Every trade of one trading day', 'Journal every trade of one trading day: a short card per trade.', 20],
  ['day-one', 'Complete a daily recap', 'Write a daily recap', 'Close a day in a few questions', 'Close a trading day: what went well, what to improve and a focus for tomorrow.', 20],
  ['first-card', 'Make a trading card', 'Make a trading card', 'A trade worth keeping, as a card', 'Turn a trade into a card for your Showcase. Choose what it shows and its style, then save it as a PNG to share.', 20],
];

export const GS_STEPS = Object.freeze(STEP_ROWS.map(([id, title, label, short, text, xp]) => Object.freeze({ id, title, label, short, text, xp })));

export const GS_BONUS_XP = 50;
export const DASHBOARD_PARTS = Object.freeze(['layout', 'remove', 'add', 'resize']);

/** @typedef {(typeof GS_STEPS)[number] & { done: string | null }} GsStep */

/** A value read from stored data as a plain object, else an empty one. @param {unknown} value */
export function plainObject(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? /** @type {Record<string, any>} */ (value) : {};
}

/**
 * The steps shown with their done values: none while no achievements are known; "Finish account setup"
 * only while onboarding was skipped and its questions were never finished.
 * @param {unknown} achievements  the achievement entries of the showcase or achievements reply
 * @param {unknown} profile  the `onboarding` setting
 * @returns {GsStep[]}
 */
export function gsSteps(achievements, profile) {
  if (!Array.isArray(achievements) || !achievements.length) return [];
  /** @type {Map<string, string | null>} */
  const unlocked = new Map();
  for (const a of achievements) {
    if (a && a.group === 'start' && typeof a.id === 'string') unlocked.set(a.id, a.unlocked ? String(a.unlocked) : null);
  }
  const p = plainObject(profile);
  const setupOpen = p.status === 'skipped' && p.setup !== 'done';
  return GS_STEPS
    .map((step) => ({ ...step, done: step.id === 'account-setup' ? (setupOpen ? null : 'done') : unlocked.get(step.id) || null }))
    .filter((step) => step.id !== 'account-setup' || !step.done);
}

/** The counts of a list of steps and the XP still to earn. @param {GsStep[]} steps */
export function gsSummary(steps) {
  const total = steps.length;
  const open = steps.filter((s) => !s.done);
  const done = total - open.length;
  const xpLeft = open.reduce((sum, s) => sum + s.xp, 0) + (open.length ? GS_BONUS_XP : 0);
  return { done, total, open: open.length, xpLeft, percent: total ? Math.round((done / total) * 100) : 0 };
}

/** "1 step", "2 steps" … @param {number} n */
export function stepsText(n) {
  return `${n} ${n === 1 ? 'step' : 'steps'}`;
}

/** The progress line under the heading. @param {GsStep[]} steps */
export function progressLine(steps) {
  const s = gsSummary(steps);
  if (!s.open) return 'Every first step done. Your journal is set up.';
  return `${stepsText(s.open)} left · ${s.xpLeft} XP to earn`;
}

/** Next up: the picked step while it is open, else the first open step. @param {GsStep[]} steps @param {string | null} pick */
export function nextUp(steps, pick) {
  return steps.find((s) => s.id === pick && !s.done) || steps.find((s) => !s.done) || null;
}

/** The step Skip shows: the next open step after this one, after the last the first. @param {GsStep[]} steps @param {string} id */
export function skipFrom(steps, id) {
  const open = steps.filter((s) => !s.done);
  if (!open.length) return null;
  const at = open.findIndex((s) => s.id === id);
  return open[(at + 1) % open.length];
}

/**
 * The `gettingStarted` setting with one dashboard part recorded, or null when it already holds it.
 * @param {unknown} setting @param {string} part
 */
export function withDashboardPart(setting, part) {
  const current = plainObject(setting);
  const dashboard = plainObject(current.dashboard);
  if (dashboard[part] === true) return null;
  return { ...current, dashboard: { ...dashboard, [part]: true } };
}

/** Whether the four dashboard parts are recorded. @param {unknown} setting */
export function dashboardComplete(setting) {
  const dashboard = plainObject(plainObject(setting).dashboard);
  return DASHBOARD_PARTS.every((part) => dashboard[part] === true);
}

/**
 * What a save of the dashboard's widgets records: widgets that were not there before were added, ones
 * that are gone were removed. Each list holds the grid's and the sidebar's ids.
 * @param {string[]} before @param {string[]} after
 */
export function widgetChanges(before, after) {
  const was = new Set(before);
  const now = new Set(after);
  return { add: after.some((id) => !was.has(id)), remove: before.some((id) => !now.has(id)) };
}

/** The first word of the stored name, or '' for none. @param {unknown} name */
export function firstName(name) {
  return typeof name === 'string' ? name.trim().split(/\s+/)[0] || '' : '';
}

/** The trading days with trades, ascending. @param {unknown} dailyTrades */
export function tradingDays(dailyTrades) {
  const days = plainObject(dailyTrades);
  return Object.keys(days).filter((day) => Array.isArray(days[day]) && days[day].length > 0).sort();
}

/**
 * The day a daily recap opens on while the recap guide runs: a day without trades gives way to the latest
 * trading day with trades, so the first recap is never of an empty day; with no such day the day asked for.
 * @param {string} day @param {string[]} days  the trading days with trades, ascending
 */
export function recapDayWithTrades(day, days) {
  return days.length && !days.includes(day) ? days[days.length - 1] : day;
}
