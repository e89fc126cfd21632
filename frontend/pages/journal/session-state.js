// The journal session's state: the queue of the opening, what was saved and skipped, the session and
// preview replies, and what the user typed. Typed answers and recap drafts are kept for the life of the
// page, by row and by date, so closing the dialog or moving on never throws text away; a successful
// save of that trade or recap drops them.

import { prefs } from '../../core/prefs.js';
import { snapshot } from '../../core/state.js';
import { tradeDayKey } from '../../core/format.js';
import { DAY_ENTRY, journalIndex, needsJournal, nextQueueIndex } from './model.js';

/** @typedef {import('./model.js').CardAnswers & { dirty?: boolean, carried?: boolean }} HeldAnswers */
/** @typedef {{ rating: number | null, wentWell: string, improve: string, focus: string, notes: string, carried?: boolean }} RecapDraft */

export const jc = {
  /** row indices, or "day:YYYY-MM-DD" entries of the recap queue @type {Array<number | string>} */
  queue: [],
  index: 0,
  bulk: false,
  /** the answers of the saved trade before: setup, confluences, mindset, context @type {any} */
  last: null,
  saved: 0,
  savedDays: 0,
  /** days whose daily recap was saved in this opening: written before the replies are read again @type {Set<string>} */
  recapsWritten: new Set(),
  /** @type {Set<number>} */ done: new Set(),
  /** @type {Set<number>} */ skipped: new Set(),
  /** @type {Set<string>} */ skippedDays: new Set(),
  /** @type {Map<string, number>} */ daySaved: new Map(),
  /** @type {Map<string, any>} */ sessions: new Map(),
  /** @type {Map<string, number>} */ loading: new Map(),
  /** @type {Map<number, { sig: string, reply: any }>} */ preview: new Map(),
  /** @type {Map<number, string>} */ previewAsked: new Map(),
  /** preview replies by their signature, for this opening @type {Map<string, any>} */ previewCache: new Map(),
  /** @type {Map<number, { sig: string, reply: any }>} */ risk: new Map(),
  /** @type {Map<number, string>} */ riskAsked: new Map(),
  /** @type {Map<string, number>} */ started: new Map(),
  /** @type {Map<string, { goals: any, streak: any }>} */ before: new Map(),
  /** @type {Array<{ date: string, recap: boolean }> | null} */ run: null,
  /** @type {string | null} */ recapDay: null,
  /** @type {any} */ summary: null,
  /** @type {number | null} */ pop: null,
  goalPop: false,
  /** @type {number | null} */ shareRow: null,
  /** the plan's "What went wrong?" block slides in on this draw */
  planSlide: false,
  /** the Execution dots pop on this draw */
  execPop: false,
  /** the Execution explanation is open */
  execHelp: false,
  /** the next draw of the same card redraws the whole window (its top bar and timeline changed) */
  windowStale: false,
  /** the page is drawn again when the dialog closes (a day's moment refreshed the replies) */
  redraw: false,
  addingTag: false,
  addingContext: false,
  addingExit: false,
  newStrategy: false,
  planMissing: false,
  closeTimer: 0,
  /**
   * an opening was shown and its closing has not been wound up yet: the dialog's close event comes a
   * task after `close()`, so a new opening in between winds the last one up first
   */
  closePending: false,
  /** texts of the open inline inputs, kept across renders and refusals @type {Record<string, string>} */
  inline: {},
  status: '',
  statusError: false,
  /** increases with every opening and day, so replies for an earlier one are dropped */
  generation: 0,
  /** the row whose "Picked up where you left off." was said in this opening @type {Set<string>} */
  resumedSaid: new Set(),
};

/** Each trade's answers, kept for the life of the page. @type {Map<number, HeldAnswers>} */
export const heldAnswers = new Map();
/** Each day's recap draft, kept for the life of the page. @type {Map<string, RecapDraft>} */
export const dayDrafts = new Map();

/** The account the session commands are sent for. */
export function sessionAccount() {
  return prefs.account || 'all';
}

/** The journal index of the account-wide reply. */
export function index() {
  return journalIndex(snapshot.full);
}

/** @param {unknown} row */
export function findRow(row) {
  return index().byRow.get(Number(row)) || null;
}

/** A trade's trading day. @param {any} trade */
export function cardDate(trade) {
  return tradeDayKey(trade);
}

/** @param {number | string} entry */
export function isDayEntry(entry) {
  return typeof entry === 'string' && entry.startsWith(DAY_ENTRY);
}

/** The current queue entry's trade row index, or null on a recap entry or past the end. */
export function currentRowIndex() {
  const entry = jc.queue[jc.index];
  return typeof entry === 'number' ? entry : null;
}

/** The current trade row, or null. */
export function currentTrade() {
  const row = currentRowIndex();
  return row === null ? null : findRow(row);
}

/** The day of a queued row (its snapshot row, else the loaded session that lists it). @param {number} row */
export function rowDay(row) {
  const trade = findRow(row);
  return trade ? cardDate(trade) : '';
}

/** Whether a row counts as journalled. @param {number} row */
export function isJournalled(row) {
  if (jc.done.has(row)) return true;
  const day = rowDay(row);
  const session = day ? jc.sessions.get(day) : null;
  if (session && Array.isArray(session.trades)) {
    const t = session.trades.find((/** @type {any} */ x) => Number(x.rowIndex) === row);
    if (t) return Boolean(t.journalled);
  }
  return !needsJournal(findRow(row));
}

/** The next position of the queue to show, or -1. */
export function nextIndex() {
  const rows = jc.queue.map((e) => (typeof e === 'number' ? e : -1));
  return nextQueueIndex(rows, jc.index, jc.bulk, (row) => row < 0 || isJournalled(row) || jc.skipped.has(row));
}

/** A day's rows in card order (the snapshot's). @param {string} date @returns {any[]} */
export function dayRows(date) {
  return index().days.get(date) || [];
}

/** The answers of a row, made from the stored trade the first time it shows. @param {number} row */
export function answersFor(row) {
  return heldAnswers.get(row) || null;
}

/** @returns {RecapDraft} */
export function emptyDraft() {
  return { rating: null, wentWell: '', improve: '', focus: '', notes: '' };
}

/** @param {RecapDraft} draft */
export function draftHasText(draft) {
  return Boolean(draft.rating) || ['wentWell', 'improve', 'focus', 'notes'].some((k) => String(/** @type {any} */ (draft)[k] || '').trim() !== '');
}

/** Resets the state for an opening or a new day: the typed answers and drafts stay, marked as carried over. */
export function resetSession() {
  jc.generation += 1;
  jc.queue = [];
  jc.index = 0;
  jc.bulk = false;
  jc.saved = 0;
  jc.savedDays = 0;
  jc.done = new Set();
  jc.skipped = new Set();
  jc.skippedDays = new Set();
  jc.daySaved = new Map();
  jc.sessions = new Map();
  jc.loading = new Map();
  jc.preview = new Map();
  jc.previewAsked = new Map();
  jc.previewCache = new Map();
  jc.risk = new Map();
  jc.riskAsked = new Map();
  jc.started = new Map();
  jc.before = new Map();
  jc.summary = null;
  jc.pop = null;
  jc.goalPop = false;
  jc.addingTag = false;
  jc.addingContext = false;
  jc.addingExit = false;
  jc.newStrategy = false;
  jc.planMissing = false;
  jc.inline = {};
  jc.status = '';
  jc.statusError = false;
  jc.resumedSaid = new Set();
  for (const [row, answers] of heldAnswers) {
    if (answers.dirty) answers.carried = true;
    else heldAnswers.delete(row);
  }
  for (const [date, draft] of dayDrafts) {
    if (draftHasText(draft)) draft.carried = true;
    else dayDrafts.delete(date);
  }
}
