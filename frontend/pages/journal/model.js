// The journal's pure rules: card answers and what a save sends, price and R formats, the field switches
// and tracked mistakes, the index of trades to journal made once per reply, the order of a day's queue,
// the recap reminder window, score-change texts and the Journal page's rows. No DOM, no page state:
// what they read comes in as arguments, so the node tables can pin them.

export { journalFieldLabel, journalFieldOn } from '../../journal-fields.js';

import { fmtCount, parseTypedNumber, tradeDayKey } from '../../core/format.js';

export const PLAN_OPTIONS = Object.freeze([
  { key: 'yes', label: 'Yes', hotkey: 'Y' }, { key: 'partly', label: 'Partly', hotkey: 'P' }, { key: 'no', label: 'No', hotkey: 'N' },
]);
export const MINDSET_OPTIONS = Object.freeze([
  { key: 'calm', label: 'Calm' }, { key: 'hesitant', label: 'Hesitant' }, { key: 'impulsive', label: 'Impulsive' }, { key: 'tilted', label: 'Tilted' },
]);
export const OUTCOME_CHOICES = Object.freeze([
  { key: '', label: 'Auto' }, { key: 'breakeven', label: 'Breakeven' }, { key: 'not_breakeven', label: 'Not breakeven' },
]);
/** Older emotional states and the mindset each stands for. */
export const EMOTION_MINDSET = Object.freeze(/** @type {Record<string, string>} */ ({
  Calm: 'calm', Focused: 'calm', Anxious: 'hesitant', Overconfident: 'impulsive', FOMO: 'impulsive', Revenge: 'tilted', Frustrated: 'tilted',
}));
export const PLAN_ANSWERS = Object.freeze(['yes', 'partly', 'no']);
export const SCORE_AXES = Object.freeze(['Win rate', 'Profit factor', 'Reward / risk', 'Consistency', 'Discipline']);
export const RECAP_REMINDER_CHOICES = Object.freeze([0, 3, 7, 14]);
export const RECAP_FIELDS = Object.freeze([
  { key: 'wentWell', label: 'What went well', lines: 2 }, { key: 'improve', label: 'What to improve', lines: 2 },
  { key: 'focus', label: 'Focus for tomorrow', lines: 2 }, { key: 'notes', label: 'Notes', lines: 3 },
]);
export const DAY_ENTRY = 'day:';
export const PRICE_HINT = 'Enter prices as numbers, for example 20212.50';

/** A trade row still needs journalling: its flag says so, or without the flag its emotional state is empty. @param {any} row */
export function needsJournal(row) {
  if (!row) return false;
  if (row.journalled === false) return true;
  if (row.journalled === undefined || row.journalled === null) return !row.emotionalState;
  return false;
}

/**
 * Whether a mistake tag is tracked. Never saved: the first three built-in tags not archived and every
 * custom tag not archived; an empty list tracks every tag; otherwise the listed ids.
 * @param {string} id @param {any[]} tags @param {any} settings
 */
export function isMistakeTracked(id, tags, settings) {
  const list = settings ? settings.trackedMistakes : undefined;
  if (Array.isArray(list)) return list.length === 0 || list.includes(id);
  const live = tags.filter((t) => t && !t.archived);
  if (live.some((t) => t.custom && t.id === id)) return true;
  return live.filter((t) => !t.custom).slice(0, 3).some((t) => t.id === id);
}

/** A trade's price decimals, held between 2 and 5 (2 when missing). @param {any} row */
export function priceDecimals(row) {
  const n = Number(row && row.priceDecimals);
  if (!Number.isFinite(n)) return 2;
  return Math.min(5, Math.max(2, Math.round(n)));
}

/**
 * A price with US grouping and exactly its decimals; empty for nothing or a value that is not a number.
 * @param {unknown} value @param {unknown} decimals
 */
export function fmtPrice(value, decimals) {
  if (value === null || value === undefined || value === '') return '';
  const n = Number(value);
  if (!Number.isFinite(n)) return '';
  const d = Number.isFinite(Number(decimals)) && decimals !== null ? Math.min(5, Math.max(2, Math.round(Number(decimals)))) : 2;
  return n.toLocaleString('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });
}

/** A size with at most 4 decimals. @param {unknown} value */
export function fmtSize(value) {
  if (value === null || value === undefined || value === '') return '';
  const n = Number(value);
  if (!Number.isFinite(n)) return '';
  return n.toLocaleString('en-US', { maximumFractionDigits: 4 });
}

/** @param {number} n */
function oneOrTwoDecimals(n) {
  return n.toLocaleString('en-US', { minimumFractionDigits: 1, maximumFractionDigits: 2, useGrouping: false });
}

/** An R multiple: +1.5R, −0.75R. @param {unknown} r */
export function fmtR(r) {
  const n = Number(r);
  if (r === null || r === undefined || !Number.isFinite(n)) return '';
  const sign = n > 0 ? '+' : n < 0 ? '\u2212' : '';
  return `${sign}${oneOrTwoDecimals(Math.abs(n))}R`;
}

/** A planned reward-to-risk: "1 : 2.0". @param {unknown} rr */
export function fmtRR(rr) {
  const n = Number(rr);
  if (rr === null || rr === undefined || !Number.isFinite(n)) return '';
  return `1 : ${oneOrTwoDecimals(n)}`;
}

/** Time held: 45s, 12m, 1h 05m; empty without a figure. @param {unknown} seconds */
export function heldText(seconds) {
  const s = Number(seconds);
  if (seconds === null || seconds === undefined || !Number.isFinite(s) || s < 0) return '';
  if (s < 60) return `${Math.floor(s)}s`;
  if (s < 3600) return `${Math.min(59, Math.round(s / 60))}m`;
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  return `${hours}h ${String(minutes).padStart(2, '0')}m`;
}

/**
 * A typed price: empty gives null, a number the number, anything else the text as typed (the native
 * side refuses it with its own sentence). Commas count only as thousands separators: "1,5" is text.
 * @param {unknown} text @returns {number | string | null}
 */
export function readPrice(text) {
  const typed = String(text ?? '');
  if (typed.trim() === '') return null;
  const n = parseTypedNumber(typed.trim());
  if (n === null) return null;
  return Number.isFinite(n) ? n : typed;
}

/** @param {unknown} value @param {number} decimals */
function priceText(value, decimals) {
  if (value === null || value === undefined || value === '') return '';
  const n = Number(value);
  return Number.isFinite(n) ? n.toFixed(decimals) : '';
}

/**
 * @typedef {object} CardAnswers
 * @property {string} setup
 * @property {boolean} setupSet
 * @property {string} plan
 * @property {string[]} mistakes
 * @property {string} mindset
 * @property {string[]} confluences
 * @property {string} notes
 * @property {string} stop
 * @property {string} target
 * @property {string} exitReason
 * @property {string[]} context
 * @property {string} outcome
 */

/** @param {unknown} list @returns {string[]} */
function idList(list) {
  return Array.isArray(list) ? list.filter((x) => typeof x === 'string') : [];
}

/**
 * A card's first answers from the stored trade; an empty strategy takes the one saved last.
 * @param {any} row @param {{ setup?: string } | null} last
 * @returns {CardAnswers}
 */
export function initialAnswers(row, last) {
  const own = String(row.setup || '').trim();
  const setup = own || (last && last.setup ? String(last.setup) : '');
  let plan = PLAN_ANSWERS.includes(row.planFollowed) ? row.planFollowed : '';
  if (!plan && row.riskFollowed === true) plan = 'yes';
  if (!plan && row.riskFollowed === false) plan = 'no';
  const mindset = row.mindset ? String(row.mindset) : (EMOTION_MINDSET[String(row.emotionalState || '')] || '');
  const decimals = priceDecimals(row);
  const override = row.outcomeOverride === 'breakeven' || row.outcomeOverride === 'not_breakeven' ? row.outcomeOverride : '';
  return {
    setup, setupSet: setup !== '', plan, mistakes: idList(row.mistakes), mindset, confluences: idList(row.confluences),
    notes: String(row.notes || ''), stop: priceText(row.initialStop, decimals), target: priceText(row.target, decimals),
    exitReason: String(row.exitReason || ''), context: idList(row.context), outcome: override,
  };
}

/**
 * What the preview depends on: the row, strategy, plan, mindset and the number of mistakes (0 with Yes).
 * @param {number} rowIndex @param {CardAnswers} a
 */
export function previewSignature(rowIndex, a) {
  return JSON.stringify([rowIndex, a.setup, a.plan, a.mindset, a.plan === 'yes' ? 0 : a.mistakes.length]);
}

/**
 * The `data` of a save: the fields that are on, and the override only when it changed.
 * @param {any} row @param {CardAnswers} a @param {(key: string) => boolean} fieldOn @param {string[]} strategyConfluences
 */
export function journalData(row, a, fieldOn, strategyConfluences) {
  /** @type {Record<string, unknown>} */
  const data = { setup: a.setup, planFollowed: a.plan, mistakes: a.plan === 'yes' ? [] : a.mistakes.slice(), mindset: a.mindset };
  if (fieldOn('confluences')) data.confluences = a.confluences.filter((c) => strategyConfluences.includes(c));
  if (fieldOn('note')) data.notes = a.notes.trim();
  if (fieldOn('risk')) {
    data.initialStop = readPrice(a.stop);
    data.target = readPrice(a.target);
  }
  if (fieldOn('exitReason')) data.exitReason = a.exitReason;
  if (fieldOn('context')) data.context = a.context.slice();
  const stored = row.outcomeOverride === 'breakeven' || row.outcomeOverride === 'not_breakeven' ? row.outcomeOverride : '';
  if (row.pnl !== null && row.pnl !== undefined && a.outcome !== stored) data.outcomeOverride = a.outcome || null;
  return data;
}

/** "strategy, confluences, mindset and context". @param {string[]} parts */
export function andList(parts) {
  if (parts.length <= 1) return parts.join('');
  return `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;
}

/**
 * The trade's time order text: entry time, else date, trimmed, "T" read as a space.
 * @param {any} row
 */
export function tradeTimeText(row) {
  return String(row.entryTime || row.date || '').trim().replace(/T/g, ' ');
}

/**
 * @typedef {object} JournalIndex
 * @property {Map<number, any>} byRow        row index → trade row
 * @property {Map<string, any[]>} days       trading day → its rows in card order (date text, then row index)
 * @property {any[]} waiting                 rows to journal, oldest first (date-time text, then row index)
 */

/** @type {WeakMap<object, JournalIndex>} */
const indexes = new WeakMap();

/** @param {any} a @param {any} b */
function byDateText(a, b) {
  const x = String(a.date || '');
  const y = String(b.date || '');
  if (x !== y) return x < y ? -1 : 1;
  return Number(a.rowIndex) - Number(b.rowIndex);
}

/**
 * The trades a "your last n" line adds up, as far as the rows tell: those before the trade (by date-time
 * text, then row) of its symbol, side and setup, the last `count` of them. Their currencies name the sum's.
 * @param {Iterable<any>} rows @param {any} trade @param {{ count?: unknown, symbol?: unknown, side?: unknown, setup?: unknown }} similar
 */
export function similarRows(rows, trade, similar) {
  const same = (/** @type {unknown} */ a, /** @type {unknown} */ b) => String(a ?? '').trim().toLowerCase() === String(b ?? '').trim().toLowerCase();
  const earlier = [...rows].filter((row) => row && Number(row.rowIndex) !== Number(trade.rowIndex) && byDateText(row, trade) < 0
    && same(row.symbol, similar.symbol) && same(row.side, similar.side) && String(row.setup ?? '').trim() === String(similar.setup ?? '').trim());
  earlier.sort(byDateText);
  const count = Math.max(0, Number(similar.count) || 0);
  return count ? earlier.slice(-count) : [];
}

/**
 * The reply's trades indexed once: every later look-up (a day's rows, a row, the trades to journal)
 * reads this instead of walking `dailyTrades` again.
 * @param {any} reply
 * @returns {JournalIndex}
 */
export function journalIndex(reply) {
  if (!reply || typeof reply !== 'object') return { byRow: new Map(), days: new Map(), waiting: [] };
  const known = indexes.get(reply);
  if (known) return known;
  const byRow = new Map();
  const days = new Map();
  const waiting = [];
  const daily = reply.dailyTrades && typeof reply.dailyTrades === 'object' ? reply.dailyTrades : {};
  for (const list of Object.values(daily)) {
    if (!Array.isArray(list)) continue;
    for (const row of list) {
      if (!row || row.rowIndex === undefined || row.rowIndex === null) continue;
      byRow.set(Number(row.rowIndex), row);
      const day = tradeDayKey(row);
      if (!days.has(day)) days.set(day, []);
      days.get(day).push(row);
      if (needsJournal(row)) waiting.push(row);
    }
  }
  for (const rows of days.values()) rows.sort(byDateText);
  waiting.sort(byDateText);
  const index = { byRow, days, waiting };
  indexes.set(reply, index);
  return index;
}

/**
 * The next position to show: in a chosen list the next one (-1 after the last); otherwise after the
 * current one, wrapping once and never back to it, the first row neither journalled nor skipped.
 * @param {number[]} queue @param {number} index @param {boolean} bulk @param {(row: number) => boolean} settled
 */
export function nextQueueIndex(queue, index, bulk, settled) {
  if (bulk) return index + 1 < queue.length ? index + 1 : -1;
  for (let step = 1; step < queue.length; step += 1) {
    const at = (index + step) % queue.length;
    if (at === index) break;
    if (!settled(queue[at])) return at;
  }
  return -1;
}

/** Adds whole days to a "YYYY-MM-DD" date. @param {string} date @param {number} days */
export function addDays(date, days) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(date));
  if (!m) return '';
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + days));
  return d.toISOString().slice(0, 10);
}

/** A local date as "YYYY-MM-DD" (today when none). @param {Date} [d] */
export function localDayKey(d = new Date()) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** The reminder setting: 0, 3, 7 or 14, else 7. @param {any} settings */
export function recapReminderDaysOf(settings) {
  const n = settings ? settings.recapReminderDays : undefined;
  return RECAP_REMINDER_CHOICES.includes(n) ? n : 7;
}

/**
 * The daily recap status narrowed to the reminder window of `days` days ending `today`.
 * @param {any} journalStatus @param {number} days @param {string} today
 */
export function dayNoteStatusOf(journalStatus, days, today) {
  const given = journalStatus && (journalStatus.dailyRecaps || journalStatus.dayNotes);
  const status = {
    recentMissing: Array.isArray(given && given.recentMissing) ? given.recentMissing.slice() : [],
    missingDates: Array.isArray(given && given.missingDates) ? given.missingDates.slice() : [],
    missing: Number(given && given.missing) || 0,
    windowDays: Number(given && given.windowDays) || 14,
    tradingDays: Number(given && given.tradingDays) || 0,
  };
  if (days >= status.windowDays) return status;
  const cutoff = addDays(today, -Math.max(0, days - 1));
  status.recentMissing = days === 0 ? [] : status.recentMissing.filter((d) => String(d) >= cutoff);
  status.windowDays = days;
  return status;
}

/** A recap is late once today is past the day after its trading day. @param {string} date @param {string} today */
export function recapIsLateOn(date, today) {
  const due = addDays(date, 1);
  return Boolean(due) && today > due;
}

/** The reminder's dismissal key: trades to journal, the newest trade, recent days without a recap. @param {any} js */
export function journalNoticeKey(js) {
  const recaps = js && (js.dailyRecaps || js.dayNotes);
  const m = recaps && Array.isArray(recaps.recentMissing) ? recaps.recentMissing.length : 0;
  return `${Number(js && js.unjournalled) || 0}:${js && js.latestRowIndex !== undefined ? js.latestRowIndex : ''}:${m}`;
}

/** @param {unknown} v */
function present(v) {
  return v !== null && v !== undefined && Number.isFinite(Number(v));
}

/**
 * A score's change over a day: the delta when both sides are known, new when only the after is.
 * @param {unknown} before @param {unknown} after
 * @returns {{ delta: number | null, isNew: boolean }}
 */
export function scoreChange(before, after) {
  if (present(before) && present(after)) return { delta: Math.round((Number(after) - Number(before)) * 10) / 10, isNew: false };
  return { delta: null, isNew: !present(before) && present(after) };
}

/** "New", "+3", "−2" or "No change". @param {{ delta: number | null, isNew: boolean }} change */
export function changeText(change) {
  if (change.isNew) return 'New';
  if (change.delta === null || change.delta === 0) return 'No change';
  return change.delta > 0 ? `+${change.delta}` : `\u2212${Math.abs(change.delta)}`;
}

/** Whether the day's scores have something to show. @param {any} scores */
export function hasDayScores(scores) {
  if (!scores || typeof scores !== 'object') return false;
  const plan = scores.plan || {};
  const answered = (Number(plan.yes) || 0) + (Number(plan.partly) || 0) + (Number(plan.no) || 0);
  return answered > 0 && (present(scores.discipline && scores.discipline.after) || present(scores.trading && scores.trading.after));
}

/**
 * Why a score moved over the day.
 * @param {'discipline' | 'trading'} kind @param {any} scores
 */
export function dayScoreReason(kind, scores) {
  const part = (scores && scores[kind]) || {};
  const change = scoreChange(part.before, part.after);
  if (change.isNew) return kind === 'discipline' ? 'your first plan answers' : 'its first value';
  if (change.delta === null || change.delta === 0) return 'no change this day';
  if (kind === 'trading') {
    const before = Array.isArray(part.valuesBefore) ? part.valuesBefore : [];
    const after = Array.isArray(part.valuesAfter) ? part.valuesAfter : [];
    let best = 0;
    let most = -1;
    SCORE_AXES.forEach((_, i) => {
      const diff = Math.abs((Number(after[i]) || 0) - (Number(before[i]) || 0));
      if (diff > most) {
        most = diff;
        best = i;
      }
    });
    return `most from ${SCORE_AXES[best].toLowerCase()}`;
  }
  const plan = scores.plan || {};
  const yes = Number(plan.yes) || 0;
  const partly = Number(plan.partly) || 0;
  const no = Number(plan.no) || 0;
  if (change.delta > 0) return yes > 0 ? `${fmtCount(yes, 'trade')} with plan followed` : 'this day\u2019s plan answers';
  const missed = partly + no;
  if (missed === 0) return 'mistake tags or broken rules this day';
  if (partly === 0) return `${fmtCount(missed, 'trade')} with plan not followed`;
  if (no === 0) return `${fmtCount(missed, 'trade')} only partly followed`;
  return `${fmtCount(missed, 'trade')} with plan not fully followed`;
}

export const JOURNAL_LOCKED = Object.freeze(['j-todo', 'j-today']);

/**
 * The Journal page's rows: the locked pair as two full-width rows, To journal above Today, with only
 * allowed widgets around it; a row cut at its first locked id; no empty rows.
 * @param {unknown} rows @param {readonly string[]} allowed
 * @returns {string[][]}
 */
export function normalizeJournalRows(rows, allowed) {
  const ok = new Set(allowed);
  const seen = new Set();
  const keep = (/** @type {unknown[]} */ ids) => /** @type {string[]} */ (ids.filter((id) => typeof id === 'string' && ok.has(id) && !seen.has(id) && seen.add(id)));
  /** @type {string[][]} */
  const beforePair = [];
  /** @type {string[][]} */
  const afterPair = [];
  let passed = false;
  let anyLocked = false;
  for (const row of Array.isArray(rows) ? rows : []) {
    if (!Array.isArray(row)) continue;
    const at = row.findIndex((id) => JOURNAL_LOCKED.includes(id));
    if (at < 0) {
      const kept = keep(row);
      if (kept.length) (passed ? afterPair : beforePair).push(kept);
      continue;
    }
    anyLocked = true;
    const left = keep(row.slice(0, at));
    if (left.length) (passed ? afterPair : beforePair).push(left);
    passed = true;
    const right = keep(row.slice(at + 1).filter((id) => !JOURNAL_LOCKED.includes(id)));
    if (right.length) afterPair.push(right);
  }
  const pair = JOURNAL_LOCKED.map((id) => [id]);
  return anyLocked ? [...beforePair, ...pair, ...afterPair] : [...pair, ...beforePair];
}

/** The Discipline score's word. @param {number} score */
export function disciplineLabel(score) {
  if (score >= 90) return 'Excellent';
  if (score >= 75) return 'Strong';
  if (score >= 50) return 'Building';
  return 'Slipping';
}

/** Journal coverage's word. @param {number} pct */
export function coverageLabel(pct) {
  if (pct >= 100) return 'Complete';
  if (pct >= 90) return 'Excellent';
  if (pct >= 75) return 'Strong';
  if (pct >= 50) return 'Building';
  return 'Behind';
}
