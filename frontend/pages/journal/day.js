// Whole days in the journal: the queue behind every "Journal now" (trades first, a day at a time, then
// the daily recaps of recent days that have none), the daily recap card, and the day-complete moment
// after a day's last save with the goals it finished and what the day did to the 30-day scores.

import { defineActions } from '../../core/actions.js';
import { errorText, showError } from '../../core/dialogs.js';
import { holdWhile } from '../../core/focus.js';
import { fmtCount, formatDate, outcomeTone } from '../../core/format.js';
import { classes, html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { money, snapshot, tradeCurrency, tradesCurrency } from '../../core/state.js';
import { showToast } from '../../core/toast.js';
import { invoke } from '../../core/transport.js';
import { defineEntry, openEntry } from '../../core/registry.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { breakevenBadge } from '../../shared/trade-row.js';
import { goalsCelebrationHtml } from '../goals/celebration.js';
import { goalPrefs, goalsFinish } from '../goals/model.js';
import { claimGoalsCelebration } from '../goals/state.js';
import { reducedMotion } from '../../core/motion.js';
import { tourState } from '../../tour/engine.js';
import {
  DAY_ENTRY, RECAP_FIELDS, changeText, dayScoreReason, hasDayScores, localDayKey, needsJournal, scoreChange,
} from './model.js';
import { dayNoteStatus, recapIsLate } from './recap-status.js';
import { journalFieldOn } from './tags.js';
import { openWithRows } from '../../core/with-rows.js';
import {
  cardDialog, closeCard, dayTimeline, dayWindowHtml, dialogOpen, focusCard, loadSession, goToRow, openSessionRecap,
  recapAsked, recapDone, recapWritten, renderCard, resumeAt, startSession, useJournalPane,
} from './session.js';
import {
  cardDate, dayDrafts, dayRows, draftHasText, emptyDraft, findRow, index, isDayEntry, isJournalled, jc,
} from './session-state.js';

/** Every "Journal now": the oldest day with trades to journal, else the recent days without a recap. */
export function openJournalQueue() {
  openWithRows(openQueue);
}

function openQueue() {
  const waiting = index().waiting;
  if (waiting.length) {
    openEntry('openJournalSession', cardDate(waiting[0]));
    return;
  }
  const days = dayNoteStatus().recentMissing.slice().sort();
  if (!days.length) {
    showToast('All caught up: every trade is journalled and every recent day has a recap.', 3500);
    return;
  }
  startSession(days.map((d) => DAY_ENTRY + d), 0, true);
}

export const launchQuiz = openJournalQueue;

// ---- goals around a day's saves ----

/** The day's goal status and daily streak, or nothing when the reply is for another day or fails. @param {string} date */
async function readDayGoals(date) {
  try {
    const reply = await invoke('read_goals_status', { dayKey: date });
    if (!reply || !reply.day || reply.day.key !== date) return { goals: null, streak: null, today: null };
    return { goals: reply.day, streak: reply.streaks ? reply.streaks.daily ?? null : null, today: reply.today ?? null };
  } catch (_) {
    return { goals: null, streak: null, today: null };
  }
}

/** Records the day's goals before its first save in this opening. @param {string} date */
export async function captureBefore(date) {
  if (jc.before.has(date)) return;
  jc.before.set(date, { goals: null, streak: null });
  const { goals, streak } = await readDayGoals(date);
  jc.before.set(date, { goals, streak });
}

/**
 * Where "Next day" goes: in a chosen list its next position; otherwise the trading day of the oldest
 * trade still to journal that is neither this day nor skipped.
 * @param {string} date @param {number} resume @param {Set<string>} skippedDays
 * @returns {string | { index: number } | null}
 */
export function nextDayAfter(date, resume, skippedDays) {
  if (jc.bulk) return resume >= 0 ? { index: resume } : null;
  for (const row of index().waiting) {
    const day = cardDate(row);
    if (day === date || skippedDays.has(day) || jc.done.has(Number(row.rowIndex))) continue;
    if (!needsJournal(row)) continue;
    return day;
  }
  return null;
}

/** @param {number} ms */
function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));
}

/**
 * The day-complete moment: fresh replies, the day's session and goals, at least `delay` after the
 * start; dropped when the dialog moved on or closed meanwhile.
 * @param {string} date @param {number} resume @param {number} delay
 */
export async function showDaySummary(date, resume, delay) {
  const start = Date.now();
  const summary = { date, loading: true, resume };
  jc.summary = summary;
  jc.redraw = true;
  try {
    await refreshSnapshot();
  } catch (error) {
    showError(error);
  }
  jc.saved = 0;
  const session = await loadSession(date);
  const goals = session && session.recent ? await readDayGoals(date) : { goals: null, streak: null, today: null };
  await wait(delay - (Date.now() - start));
  if (jc.summary !== summary || !dialogOpen()) return;
  const before = jc.before.get(date) || { goals: null, streak: null };
  Object.assign(summary, {
    loading: false, session, goals: goals.goals, goalsToday: goals.today, goalsStart: before.goals, goalsPrev: before.goals,
    next: nextDayAfter(date, resume, new Set(jc.skippedDays)), recap: false, recapSaved: false, shown: false, fromTrades: false,
  });
  markPerfectDay(goals.goals, date);
  renderCard('');
  summary.shown = true;
  focusCard();
}

/** @param {any} goals @param {string} date */
function markPerfectDay(goals, date) {
  if (!goals || date !== localDayKey()) return;
  const total = Number(goals.pointsTotal) || 0;
  if (total > 0 && Number(goals.points) === total && prefs.perfectDayShown !== date) {
    prefs.perfectDayShown = date;
    savePrefs();
  }
}

// ---- score changes ----

/** What the day did to the 30-day scores. @param {any} scores @param {string} [extra] */
export function dayScoresHtml(scores, extra = '') {
  if (!hasDayScores(scores)) return html``;
  /** @type {Array<['discipline' | 'trading', string]>} */
  const kinds = [['discipline', 'Discipline'], ['trading', 'Trading score']];
  const items = kinds.filter(([key]) => scores[key] && scores[key].after !== null && scores[key].after !== undefined).map(([key, label]) => {
    const part = scores[key];
    const change = scoreChange(part.before, part.after);
    const text = changeText(change);
    const tone = change.isNew || (change.delta !== null && change.delta > 0) ? 'is-up' : change.delta !== null && change.delta < 0 ? 'is-down' : '';
    return html`<li class="jd-score"><span class="jd-score-name">${label}</span><b class="jd-score-value">${String(Math.round(Number(part.after)))}</b>${
      text !== 'No change' ? html`<span class="${classes('jd-score-change', tone)}">${text}</span>` : ''}<small class="jd-score-reason">${dayScoreReason(key, scores)}</small></li>`;
  });
  return html`<section class="${classes('jd-scores', extra)}" aria-label="What this day did to your 30-day scores"><ul>${items}</ul><p class="jd-scores-note">30-day scores, before and after this day</p></section>`;
}

// ---- the daily recap card ----

/**
 * The guided recap's hold on a day's recap in this dialog (set by the recaps page): when it takes a date,
 * the dialog draws its host in place of the recap card and the guided recap mounts into it once drawn.
 * @typedef {object} DayRecapHost
 * @property {(date: string) => boolean} takes
 * @property {(date: string, mode: 'queue' | 'summary') => void} mount
 */

/** @type {DayRecapHost | null} */
let recapHost = null;

/** @param {DayRecapHost} host */
export function setDayRecapHost(host) {
  recapHost = host;
}

/** @param {string} date */
function guided(date) {
  return Boolean(recapHost && recapHost.takes(date));
}

/** @param {string} date */
function draftFor(date) {
  let draft = dayDrafts.get(date);
  if (!draft) {
    draft = emptyDraft();
    dayDrafts.set(date, draft);
  }
  return draft;
}

/**
 * The daily recap card of a date: in the queue, or in the day's window (`inWindow`).
 * @param {string} date @param {boolean} inWindow
 */
function recapCardHtml(date, inWindow) {
  if (recapHost && recapHost.takes(date)) {
    const host = recapHost;
    const mode = inWindow ? 'summary' : 'queue';
    // The dialog sets this markup in the same task; the guided recap mounts into it right after.
    queueMicrotask(() => host.mount(date, mode));
    return html`<section class="${classes('jd-flow-host', inWindow && 'in-window')}" data-date="${date}" data-mode="${mode}"><p class="jd-flow-eyebrow">DAILY RECAP</p><p class="jd-loading">Loading…</p></section>`;
  }
  const draft = draftFor(date);
  const single = inWindow || jc.queue.length <= 1;
  const position = jc.index + 1;
  const last = single || position >= jc.queue.length;
  const rows = dayRows(date);
  const full = snapshot.full;
  const pnl = full && full.calendarTrades ? full.calendarTrades[date] : undefined;
  const outcome = full && full.dayOutcomes ? full.dayOutcomes[date] : '';
  const done = rows.filter((t) => isJournalled(Number(t.rowIndex))).length;
  const meta = [html`${fmtCount(rows.length, 'trade')}`];
  if (pnl !== undefined && pnl !== null) meta.push(html` · <span class="${outcomeTone(outcome)}">${money(pnl, { sign: true, currency: tradesCurrency(rows) })}</span>${breakevenBadge(outcome)}`);
  if (rows.length) meta.push(html`${` · ${done} of ${rows.length} journalled`}`);
  const eyebrow = single ? 'DAILY RECAP' : `DAILY RECAP · ${position} OF ${jc.queue.length}`;
  const stars = [1, 2, 3, 4, 5].map((n) => html`<button type="button" class="${classes('jd-star', draft.rating !== null && n <= draft.rating && 'is-on')}" data-action="jd-rate" data-rating="${n}" data-date="${date}" aria-label="${`${n} of 5`}" aria-pressed="${draft.rating === n ? 'true' : 'false'}">★</button>`);
  const fields = RECAP_FIELDS.map((f) => html`<label class="jd-field"><span>${f.label}</span><textarea rows="${f.lines}" maxlength="5000" data-jc-key="${'recap-' + f.key}" data-field="${f.key}" data-date="${date}" data-on-input="jd-draft">${/** @type {any} */ (draft)[f.key]}</textarea></label>`);
  const trades = rows.map((t) => html`<li><span>${t.symbol || 'Unknown'} ${t.side || ''}${t.setup ? ` · ${t.setup}` : ''}</span><span class="${outcomeTone(t.outcome)}">${t.pnl === null || t.pnl === undefined ? 'Needs review' : money(t.pnl, { sign: true, currency: tradeCurrency(t) })}</span></li>`);
  const session = inWindow && jc.summary ? jc.summary.session : null;
  const late = recapIsLate(date);
  const back = inWindow ? html`<button type="button" class="btn jd-back" data-action="jd-back">${jc.summary && jc.summary.fromTrades ? 'Back to trades' : 'Back'}</button>` : '';
  return html`<section class="${classes('jd-recap', inWindow && 'in-window')}" data-date="${date}"><header class="jd-recap-head"><div><p class="jd-eyebrow">${eyebrow}</p><h3 class="jd-recap-title">${formatDate(date, 'full')}</h3><p class="jd-meta">${meta}</p></div>${
    inWindow ? '' : html`<button type="button" class="icon-btn jc-close" data-action="jc-close" aria-label="Close journal">×</button>`}</header>${
    single ? '' : html`<div class="jd-progress" role="progressbar" aria-label="Journal progress" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${Math.round((jc.index / jc.queue.length) * 100)}"><span style="${'width:' + Math.round((jc.index / jc.queue.length) * 100) + '%'}"></span></div>`}<div class="jd-recap-body">${
    session ? dayScoresHtml(session.scores, 'is-compact') : ''}${late ? html`<p class="jd-late"><b>Late recap.</b> It is saved to your journal, but a daily recap only counts toward your Commitment score on the day or the day after.</p>` : ''}<div class="jd-rating"><span>How was the day?</span><span class="jd-stars">${stars}</span>${
    draft.rating ? html`<button type="button" class="link-btn jd-clear" data-action="jd-rate" data-rating="0" data-date="${date}">Clear</button>` : ''}</div>${fields}${
    rows.length ? html`<div class="jd-trades"><p class="jc-sub">Trades this day</p><ul>${trades}</ul></div>` : ''}<p class="${classes('jc-status', jc.statusError && 'is-error')}" role="status" aria-live="polite">${jc.status}</p></div><footer class="jd-foot">${back}<span class="jc-keys">Ctrl+Enter save</span><span class="jc-foot-actions">${
    single ? '' : html`<button type="button" class="btn jd-skip" data-action="jd-skip">Skip</button>`}<button type="button" class="btn accent-btn jd-save" data-action="jd-save" data-date="${date}">${last ? 'Save recap' : 'Save & next'}</button></span></footer></section>`;
}

/**
 * Whether the moment shows the daily goals celebration: the day's goals now have a finish level other
 * than before the day's first save, and the day was not celebrated yet. Decided once per moment and then
 * claimed, so it plays at most once a day whatever shows it next.
 * @param {any} s  the summary
 */
function dayCelebrates(s) {
  if (s.celebrate === undefined) {
    const level = goalsFinish(s.goals);
    const celebrated = goalPrefs(prefs).goalsCelebrated;
    s.celebrate = Boolean(level && level !== goalsFinish(s.goalsStart) && celebrated.daily !== s.goals.key);
    if (s.celebrate) claimGoalsCelebration('daily', s.goals);
  }
  return s.celebrate;
}

/**
 * The XP display of the moment (the achievements page's scene): `fill` reads the journal's fresh XP into a
 * slot and plays it, answering the reply (null on failure); `still` draws a gain already read.
 * @typedef {object} DayXpDisplay
 * @property {(slot: Element) => Promise<any>} fill
 * @property {(slot: Element, reply: any) => void} still
 */

/** @type {DayXpDisplay | null} */
let xpDisplay = null;

/** @param {DayXpDisplay} display */
export function setDayXpDisplay(display) {
  xpDisplay = display;
}

/** Fills the moment's XP slot: read once per moment, the same gain drawn still on every later drawing. @param {any} s */
function fillMomentXp(s) {
  const slotNow = () => (jc.summary === s && !s.recap ? cardDialog()?.querySelector('.jd-moment [data-xp-slot]') || null : null);
  const slot = slotNow();
  if (!slot || !xpDisplay) return;
  const display = xpDisplay;
  if (s.xp) display.still(slot, s.xp);
  if (s.xpAsked) return;
  s.xpAsked = true;
  display.fill(slot).then((reply) => {
    s.xp = reply;
    // The moment was drawn again while the reply was on its way: the new slot shows it.
    const now = slotNow();
    if (reply && now && now !== slot) display.still(now, reply);
    if (now && now.firstElementChild) showAboveFooter(now);
  });
}

/** Room kept between a revealed block and the footer or the pane's top edge, in pixels. */
const REVEAL_MARGIN = 12;

/**
 * The moment scrolls under its footer, without a scroll bar: a gain drawn lower than the footer's top
 * line would be cut by it, so the pane scrolls just enough to show it whole (from its top when it is
 * taller than the room).
 * @param {Element} block
 */
function showAboveFooter(block) {
  const pane = block.closest('.jc-pane');
  const foot = pane && pane.querySelector('.jd-moment-foot');
  if (!pane || !foot) return;
  const box = block.getBoundingClientRect();
  const below = box.bottom - (foot.getBoundingClientRect().top - REVEAL_MARGIN);
  const by = Math.min(below, box.top - pane.getBoundingClientRect().top - REVEAL_MARGIN);
  if (below > 0 && by > 0) pane.scrollBy({ top: by, behavior: reducedMotion() ? 'auto' : 'smooth' });
}

/**
 * Whether a trade of the day was journalled without a mindset while the card asks for one: such a trade
 * earns no XP, so the moment says what would earn it. The session's grade is provisional exactly then.
 * @param {string} date
 */
function mindsetMissing(date) {
  if (!journalFieldOn('mindset')) return false;
  return dayTimeline(date).some((/** @type {any} */ t) => t && t.journalled === true && t.grade && t.grade.provisional === true);
}

/** The day-complete moment. */
function momentHtml() {
  const s = jc.summary;
  // The dialog sets this markup in the same task; the slot is filled right after.
  queueMicrotask(() => fillMomentXp(s));
  const session = s.session || {};
  const date = s.date;
  const weekday = formatDate(date, { weekday: 'long' });
  const skipped = dayTimeline(date).filter((t) => !isJournalled(Number(t.rowIndex))).length;
  const count = Number(session.count ?? dayTimeline(date).length) || 0;
  const startDone = new Set(((s.goalsStart && s.goalsStart.goals) || []).filter((/** @type {any} */ g) => g.state === 'done').map((/** @type {any} */ g) => g.id));
  const finished = ((s.goals && s.goals.goals) || []).filter((/** @type {any} */ g) => g.state === 'done' && !startDone.has(g.id));
  const unlocked = recapAsked(date) && !recapDone(date) && !s.recapSaved;
  const written = s.recapSaved || (recapAsked(date) && recapDone(date));
  const first = !s.shown && !reducedMotion();
  const t = 1000 + 140 * finished.length;
  const celebration = dayCelebrates(s) ? html`<div class="jd-celebrate" style="${'--t:' + t + 'ms'}">${goalsCelebrationHtml('daily', s.goals, { compact: true })}</div>` : '';
  let block;
  if (unlocked) {
    block = html`<div class="jd-unlock" style="${'--t:' + t + 'ms'}"><b>Daily recap unlocked</b><span>Your scores, best trade and a focus for tomorrow</span></div>`;
  } else {
    block = html`<div class="jd-after" style="${'--t:' + t + 'ms'}">${written ? html`<p class="jd-written">✓ Daily recap written</p>` : ''}${dayScoresHtml(session.scores)}</div>`;
  }
  const next = s.next;
  const buttons = [];
  if (unlocked) buttons.push(html`<button type="button" class="btn accent-btn jd-accent jd-write" data-action="jd-write">Write daily recap</button>`);
  const accent = unlocked ? '' : ' accent-btn jd-accent';
  // A guide leads through one day and goes on once the dialog is closed: it ends the day with Done.
  buttons.push(next && !tourState.active
    ? html`<button type="button" class="${'btn jd-next' + accent}" data-action="jd-next">Next day</button>`
    : html`<button type="button" class="${'btn jd-done' + accent}" data-action="jc-close" data-done>Done</button>`);
  return html`<section class="${classes('jd-moment', first && 'is-first')}" style="${'--t:' + t + 'ms'}"><div class="jd-trophy" aria-hidden="true"><span class="jd-glow"></span><svg class="jd-cup" viewBox="0 0 24 24" width="56" height="56" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"><path d="M8 4h8v5a4 4 0 0 1-8 0z"/><path d="M8 6H5a3 3 0 0 0 3 4"/><path d="M16 6h3a3 3 0 0 1-3 4"/><path d="M12 13v4"/><path d="M8 20h8"/><path d="M10 17h4"/></svg></div><h3 class="jd-title">${weekday + ' journalled'}</h3><p class="jd-meta">${fmtCount(count, 'trade')} · <span class="${outcomeTone(session.outcome)}">${money(session.pnl ?? 0, { sign: true, currency: tradesCurrency(dayTimeline(date)) })}</span>${breakevenBadge(session.outcome)}${skipped ? ` · ${skipped} skipped` : ''}</p><div class="jd-xp" data-xp-slot></div>${
    mindsetMissing(date) ? html`<p class="jd-xp-note">Add a mindset to earn XP for a journalled trade</p>` : ''}${
    finished.length ? html`<div class="jd-goals"><p class="jc-sub">Goals finished</p><ul>${finished.map((/** @type {any} */ g, i) => html`<li style="${'--i:' + i}"><span aria-hidden="true">✓</span> ${g.label}</li>`)}</ul></div>` : ''}${celebration}${block}<p class="${classes('jc-status', jc.statusError && 'is-error')}" role="status" aria-live="polite">${jc.status}</p><footer class="jd-foot jd-moment-foot">${buttons}</footer></section>`;
}

/** The markup of the dialog when no trade card shows: the moment, a recap, or a recap queue entry. */
export function dayPaneHtml() {
  const s = jc.summary;
  if (s) {
    const stage = s.recap ? 'recap' : 'summary';
    if (s.loading) return dayWindowHtml(s.date, stage, html`<p class="jd-loading">…</p>`);
    const pane = s.recap ? recapCardHtml(s.date, true) : momentHtml();
    return dayWindowHtml(s.date, stage, pane);
  }
  const entry = jc.queue[jc.index];
  if (entry === undefined) {
    return html`<section class="jd-queue jd-end"><p class="jd-eyebrow">JOURNAL</p><h3>Nothing to journal</h3><p>Every trade is journalled and every recent trading day has a recap.</p><footer class="jd-foot"><button type="button" class="btn accent-btn jc-close" data-action="jc-close">Close</button></footer></section>`;
  }
  const date = String(entry).slice(DAY_ENTRY.length);
  const draft = draftFor(date);
  if (draft.carried && !jc.resumedSaid.has('day:' + date)) {
    jc.resumedSaid.add('day:' + date);
    draft.carried = false;
    jc.status = 'Picked up where you left off.';
    jc.statusError = false;
  }
  return html`<div class="jd-queue">${recapCardHtml(date, false)}</div>`;
}

/** The recap shown now, in the queue or the day's window. */
function shownRecapDate() {
  if (jc.summary && jc.summary.recap) return jc.summary.date;
  const entry = jc.queue[jc.index];
  return entry !== undefined && isDayEntry(entry) ? String(entry).slice(DAY_ENTRY.length) : '';
}

/** Keys while a recap or the moment shows: Ctrl+Enter (or the command key with Enter) saves a recap. @param {KeyboardEvent} event */
export function handleDayKey(event) {
  if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || event.isComposing) return;
  if (!shownRecapDate() || guided(shownRecapDate())) return;
  event.preventDefault();
  saveDayRecap();
}

/** @param {string} date @param {any} draft */
function recapArgs(date, draft) {
  return {
    recap: {
      period: 'daily', periodKey: date, rating: draft.rating || null, wentWell: draft.wentWell || '', improve: draft.improve || '',
      focus: draft.focus || '', notes: draft.notes || '',
    },
  };
}

/** @param {string} status */
function disableSave(status) {
  const line = cardDialog()?.querySelector('.jc-status');
  if (line) line.textContent = status;
}

/** Saves the recap of the queue's current day, then goes on to the next entry. */
async function saveQueueRecap() {
  const date = shownRecapDate();
  if (!date) return;
  const draft = draftFor(date);
  const generation = jc.generation;
  const single = jc.queue.length <= 1;
  disableSave('Saving…');
  try {
    await invoke('save_recap', recapArgs(date, draft));
  } catch (error) {
    if (generation !== jc.generation || !dialogOpen()) return;
    renderCard(errorText(error), true);
    return;
  }
  dayDrafts.delete(date);
  if (generation !== jc.generation) return;
  recapWritten(date);
  jc.saved += 1;
  jc.savedDays += 1;
  if (single || jc.index + 1 >= jc.queue.length) {
    closeCard();
    return;
  }
  jc.index += 1;
  renderCard('Saved. Next.');
  focusCard();
}

/**
 * Saves the day's recap, in the day's window or in the queue, with its Save held meanwhile: a second
 * press while it runs does nothing, so the recap is saved once and the card moves on once.
 */
function saveDayRecap() {
  return holdWhile(cardDialog()?.querySelector('.jd-save'), () => (jc.summary && jc.summary.recap ? saveSummaryRecap() : saveQueueRecap()), 'jd-save');
}

/** Saves the recap opened in the day's window. */
export async function saveSummaryRecap() {
  const s = jc.summary;
  if (!s) return;
  const date = s.date;
  const draft = draftFor(date);
  const generation = jc.generation;
  disableSave('Saving…');
  try {
    await invoke('save_recap', recapArgs(date, draft));
  } catch (error) {
    if (generation !== jc.generation || !dialogOpen()) return;
    renderCard(errorText(error), true);
    return;
  }
  dayDrafts.delete(date);
  jc.savedDays += 1;
  if (generation === jc.generation) recapWritten(date);
  try {
    await refreshSnapshot();
  } catch (error) {
    showError(error);
  }
  if (generation !== jc.generation || jc.summary !== s || !dialogOpen()) return;
  if (s.fromTrades) {
    jc.summary = null;
    renderCard('Daily recap saved.');
    return;
  }
  if (s.session && s.session.recent) {
    const goals = await readDayGoals(date);
    if (jc.summary !== s) return;
    s.goalsPrev = s.goals;
    if (goals.goals) s.goals = goals.goals;
  }
  s.recap = false;
  s.recapSaved = true;
  renderCard('Daily recap saved.');
  focusCard();
}

defineActions({
  'jd-draft': (el) => {
    const date = el.dataset.date || '';
    const field = el.dataset.field || '';
    const draft = /** @type {any} */ (draftFor(date));
    if (field in draft) draft[field] = /** @type {HTMLTextAreaElement} */ (el).value;
  },
  'jd-rate': (el) => {
    const date = el.dataset.date || '';
    const n = Number(el.dataset.rating) || 0;
    draftFor(date).rating = n >= 1 && n <= 5 ? n : null;
    renderCard();
    /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`.jd-star[data-rating="${n >= 1 ? n : 1}"]`) || null)?.focus();
  },
  'jd-skip': () => {
    if (jc.index + 1 >= jc.queue.length) {
      closeCard();
      return;
    }
    jc.index += 1;
    renderCard('');
    focusCard();
  },
  'jd-save': () => saveDayRecap(),
  'jd-write': () => {
    if (!jc.summary) return;
    jc.summary.recap = true;
    jc.summary.fromTrades = false;
    renderCard('');
    focusCard();
  },
  'jd-back': () => {
    const s = jc.summary;
    if (!s) return;
    if (s.fromTrades) jc.summary = null;
    else s.recap = false;
    renderCard('');
    focusCard();
  },
  'jd-next': () => {
    const s = jc.summary;
    if (!s || !s.next) return;
    if (typeof s.next === 'string') {
      const skipped = new Set(jc.skippedDays);
      jc.summary = null;
      openEntry('openNextJournalDay', s.next, skipped);
      return;
    }
    resumeAt(s.next.index);
  },
  'jc-pick': (el) => {
    const value = /** @type {HTMLSelectElement} */ (el).value;
    if (value === 'recap') {
      openSessionRecapFromPicker(el.dataset.date || '');
      return;
    }
    if (value !== '') goToRowFromPicker(Number(value));
  },
  'jc-go-row': (el) => goToRowFromPicker(Number(el.dataset.row)),
  'jc-open-recap': (el) => openSessionRecapFromPicker(el.dataset.date || ''),
});

/** @param {number} row */
function goToRowFromPicker(row) {
  if (findRow(row)) goToRow(row);
}

/** @param {string} date */
function openSessionRecapFromPicker(date) {
  openSessionRecap(date);
}

defineEntry('launchQuiz', launchQuiz);

useJournalPane({ dayPaneHtml, handleDayKey, nextDayAfter, showDaySummary });
