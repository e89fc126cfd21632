// The journal session dialog: one modal window that works through one trading day at a time. A top bar
// says where the user is and how much is left, a timeline (a picker on narrow windows) lists the day's
// trades and its daily recap, and a pane shows the current stage: a trade's card, the day-complete
// moment or the day's recap. Saving or skipping moves to the next trade; after the day's last one the
// day-complete moment follows, and from there the next day of the run.

import { errorText, focusDialogHeading, rememberOpener, showError } from '../../core/dialogs.js';
import { focusScreen, markFocus, restoreFocus } from '../../core/focus.js';
import { fmtCount, formatDate, outcomeTone, sumMoney } from '../../core/format.js';
import { classes, html, raw, setHtml } from '../../core/html.js';
import { money, render, snapshot, state, tradeCurrency, tradesCurrency } from '../../core/state.js';
import { openWithRows } from '../../core/with-rows.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { loadScreenshots, screenshotsLoaded } from '../../shared/screenshots.js';
import { breakevenBadge } from '../../shared/trade-row.js';
import { reducedMotion } from '../../core/motion.js';
import { goalsState } from '../goals/state.js';
import { dayHasRecap, dayNoteStatus, recapIsLate } from './recap-status.js';
import { defineEntry, runHooks } from '../../core/registry.js';
import {
  cardDate, currentRowIndex, currentTrade, dayRows, findRow, index, isDayEntry, isJournalled, jc, nextIndex, resetSession,
  sessionAccount,
} from './session-state.js';

/**
 * The window's two panes, drawn and handled by their own modules, which set them here when they load:
 * the trade card (card.js) and the day's moments (day.js).
 * @typedef {object} JournalPanes
 * @property {typeof import('./card.js').cardPaneHtml} cardPaneHtml
 * @property {typeof import('./card.js').afterCardRender} afterCardRender
 * @property {typeof import('./card.js').handleCardKey} handleCardKey
 * @property {typeof import('./card.js').handleCardPaste} handleCardPaste
 * @property {typeof import('./card.js').focusPlan} focusPlan
 * @property {typeof import('./day.js').dayPaneHtml} dayPaneHtml
 * @property {typeof import('./day.js').handleDayKey} handleDayKey
 * @property {typeof import('./day.js').nextDayAfter} nextDayAfter
 * @property {typeof import('./day.js').showDaySummary} showDaySummary
 */

/** @type {JournalPanes} */
const panes = /** @type {any} */ ({});

/** A pane's module sets what it draws and handles. @param {Partial<JournalPanes>} pane */
export function useJournalPane(pane) {
  Object.assign(panes, pane);
}

export const DIALOG_ID = 'journal-card-dialog';

/** @returns {HTMLDialogElement | null} */
export function cardDialog() {
  const dialog = document.getElementById(DIALOG_ID);
  return dialog instanceof HTMLDialogElement ? dialog : null;
}

export function dialogOpen() {
  const dialog = cardDialog();
  return Boolean(dialog && dialog.open);
}

/** A date with the given calendar parts. @param {string} date @param {Intl.DateTimeFormatOptions} parts */
export function dayLabel(date, parts) {
  return formatDate(date, parts);
}

const SHORT_DAY = /** @type {Intl.DateTimeFormatOptions} */ ({ weekday: 'short', month: 'short', day: 'numeric' });
const LONG_DAY = /** @type {Intl.DateTimeFormatOptions} */ ({ weekday: 'long', month: 'short', day: 'numeric' });

// ---- opening ----

/** Opens the row's day with that trade current. @param {unknown} row */
export function openJournalCard(row) {
  openWithRows(() => openCardOf(row));
}

/** @param {unknown} row */
function openCardOf(row) {
  const trade = findRow(row);
  if (!trade) return;
  openDay(cardDate(trade), Number(row));
}

/**
 * Opens a day: its trades in date order; a given row not among them is added at the end. The current
 * trade is the given row, else the first that needs journalling, else the first.
 * @param {string} date @param {number} [row]
 */
export function openJournalSession(date, row) {
  openWithRows(() => openDay(date, row));
}

/** @param {string} date @param {number} [row] */
function openDay(date, row) {
  const rows = dayRows(date).map((t) => Number(t.rowIndex));
  if (row !== undefined && row !== null && !rows.includes(row)) rows.push(row);
  let at = row !== undefined && row !== null ? rows.indexOf(row) : -1;
  if (at < 0) at = rows.findIndex((r) => !isJournalled(r));
  startSession(rows, Math.max(0, at), false);
}

/** Opens a day and keeps the days skipped so far. @param {string} date @param {Iterable<string>} skippedDays */
export function openNextJournalDay(date, skippedDays) {
  const kept = new Set(skippedDays);
  openDay(date);
  jc.skippedDays = kept;
}

/** A chosen list in the given order, from its first trade. @param {unknown[]} rows */
export function openJournalList(rows) {
  openWithRows(() => openListOf(rows));
}

/** @param {unknown[]} rows */
function openListOf(rows) {
  const list = [...new Set(rows.map(Number))].filter((r) => findRow(r));
  if (!list.length) return;
  startSession(list, 0, true);
}

/**
 * Resets the session for the rows and opens the dialog.
 * @param {Array<number | string>} rows @param {number} at @param {boolean} bulk
 */
export function startSession(rows, at, bulk) {
  const dialog = cardDialog();
  if (jc.closePending && !dialog?.open) windUpClosing();
  clearTimeout(jc.closeTimer);
  resetSession();
  jc.queue = rows.slice();
  jc.index = Math.max(0, at);
  jc.bulk = bulk;
  openCardDialog();
}

/** The dialog element, made once; it listens for its keys, pastes and closing. */
function ensureDialog() {
  let dialog = cardDialog();
  if (dialog) return dialog;
  dialog = document.createElement('dialog');
  dialog.id = DIALOG_ID;
  dialog.className = 'journal-card-dialog qm-dialog';
  dialog.tabIndex = -1;
  dialog.setAttribute('aria-label', 'Journal');
  dialog.addEventListener('keydown', (event) => {
    if (jc.summary || isDayEntry(jc.queue[jc.index] ?? '') || jc.index >= jc.queue.length) panes.handleDayKey(event);
    else panes.handleCardKey(event);
  });
  dialog.addEventListener('paste', (event) => {
    if (!jc.summary && currentRowIndex() !== null) panes.handleCardPaste(event);
  });
  dialog.addEventListener('close', onDialogClosed);
  document.body.appendChild(dialog);
  return dialog;
}

/** Opens the dialog, or draws it again when it is open (a new day from the day-complete moment). */
export function openCardDialog() {
  const dialog = ensureDialog();
  const wasOpen = dialog.open;
  if (!wasOpen) buildRun();
  renderCard();
  if (!wasOpen) {
    rememberOpener(dialog);
    dialog.showModal();
    jc.closePending = true;
  }
  focusCard();
  const account = sessionAccount();
  if (!screenshotsLoaded(account)) {
    loadScreenshots(false).then(() => {
      if (dialogOpen() && currentRowIndex() !== null && !jc.summary) renderCard(jc.status);
    }).catch(() => {});
  }
}

/**
 * The focus after a draw: the first recap field, else the plan control, else the heading of the
 * day-complete moment (its "Write daily recap" or "Next day" would act on the Enter that led there,
 * pressed once more), else the card's heading.
 */
export function focusCard() {
  const dialog = cardDialog();
  if (!dialog) return;
  const target = /** @type {HTMLElement | null} */ (dialog.querySelector('.jd-field textarea') || dialog.querySelector('.jc-plan .jc-chip'));
  if (target) target.focus({ preventScroll: true });
  else if (!focusScreen(dialog.querySelector('.jd-moment'))) focusDialogHeading(dialog);
}

/** The run: every day with trades to journal, the queued days and the asked recap day, oldest first. */
function buildRun() {
  if (jc.bulk || !jc.queue.length || jc.queue.every((e) => typeof e !== 'number')) {
    jc.run = null;
    return;
  }
  const days = new Set();
  for (const row of index().waiting) days.add(cardDate(row));
  for (const entry of jc.queue) if (typeof entry === 'number') days.add(cardDate(findRow(entry)));
  const recent = new Set(dayNoteStatus().recentMissing);
  const asked = jc.recapDay;
  if (asked) days.add(asked);
  jc.recapDay = null;
  days.delete('');
  jc.run = [...days].sort().map((date) => ({ date, recap: recent.has(date) || date === asked }));
}

/** @param {string} date */
function runEntry(date) {
  if (!jc.run) return null;
  let entry = jc.run.find((e) => e.date === date);
  if (!entry && date) {
    entry = { date, recap: false };
    jc.run.push(entry);
    jc.run.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  }
  return entry || null;
}

/** Whether this opening asks for the day's recap. @param {string} date */
export function recapAsked(date) {
  const entry = jc.run ? jc.run.find((e) => e.date === date) : null;
  if (entry) return entry.recap;
  return !jc.bulk && dayNoteStatus().recentMissing.includes(date);
}

/** @param {string} date */
export function recapDone(date) {
  return jc.recapsWritten.has(date) || dayHasRecap(date);
}

/**
 * Notes a daily recap saved in this opening, so the top bar, the timeline and the picker count it at
 * once instead of after the replies are read again, and draws them anew when the day's window shows.
 * @param {string} date
 */
export function recapWritten(date) {
  jc.recapsWritten.add(date);
  const win = cardDialog()?.querySelector('.jc-window');
  if (win instanceof HTMLElement && win.dataset.date === date) swapChrome(date, jc.summary && jc.summary.recap ? 'recap' : 'summary');
}

/** The recap stays locked while a trade of the day is neither journalled nor skipped. @param {string} date */
export function recapLocked(date) {
  return dayTimeline(date).some((t) => !isJournalled(Number(t.rowIndex)) && !jc.skipped.has(Number(t.rowIndex)));
}

export function closeCard() {
  cardDialog()?.close();
}

/** The close event: winds up the closed opening, unless a new one was shown before the event came. */
function onDialogClosed() {
  if (!jc.closePending || cardDialog()?.open) return;
  windUpClosing();
}

/** Refreshes what the closed opening changed and ends its generation, so its replies are dropped. */
function windUpClosing() {
  jc.closePending = false;
  clearTimeout(jc.closeTimer);
  const saved = jc.saved > 0 || jc.savedDays > 0;
  const stageShown = Boolean(jc.summary) || jc.redraw;
  jc.redraw = false;
  jc.saved = 0;
  jc.savedDays = 0;
  jc.recapsWritten = new Set();
  jc.summary = null;
  jc.generation += 1;
  if (saved) {
    refreshSnapshot().catch((error) => showError(error)).finally(() => render('refresh'));
  } else if (stageShown) {
    render('refresh');
  }
}

// ---- the day's session ----

/**
 * Asks `journal_session` for a day and keeps the reply; a day queue then follows the reply's order.
 * A failure shows in the status line and answers null.
 * @param {string} date
 */
export async function loadSession(date) {
  const generation = jc.generation;
  const ticket = (jc.loading.get(date) || 0) + 1;
  jc.loading.set(date, ticket);
  try {
    const reply = await invoke('journal_session', { accountId: sessionAccount(), date, mindsetOn: true });
    if (generation !== jc.generation || jc.loading.get(date) !== ticket) return null;
    jc.sessions.set(date, reply);
    followReplyOrder(date, reply);
    return reply;
  } catch (error) {
    if (generation !== jc.generation) return null;
    setCardStatus(errorText(error), true);
    return null;
  } finally {
    if (jc.loading.get(date) === ticket) jc.loading.delete(date);
  }
}

/** @param {string} date @param {any} reply */
function followReplyOrder(date, reply) {
  if (jc.bulk || !reply || !Array.isArray(reply.trades)) return;
  const rows = jc.queue.filter((e) => typeof e === 'number');
  if (rows.length !== jc.queue.length || !rows.every((r) => cardDate(findRow(r)) === date || !findRow(r))) return;
  const current = jc.queue[jc.index];
  const order = reply.trades.map((/** @type {any} */ t) => Number(t.rowIndex));
  const extra = rows.filter((r) => !order.includes(r));
  jc.queue = [...order, ...extra];
  const at = jc.queue.indexOf(/** @type {number} */ (current));
  jc.index = at >= 0 ? at : jc.index;
}

/** The session reply row of a trade, when its day is loaded. @param {number} row */
export function sessionRow(row) {
  const session = jc.sessions.get(cardDate(findRow(row)));
  if (!session || !Array.isArray(session.trades)) return null;
  return session.trades.find((/** @type {any} */ t) => Number(t.rowIndex) === row) || null;
}

/**
 * The timeline's rows: the session's when loaded, else the snapshot's with time, symbol, P&L and flag.
 * @param {string} date @returns {any[]}
 */
export function dayTimeline(date) {
  const session = jc.sessions.get(date);
  if (session && Array.isArray(session.trades)) return session.trades;
  return dayRows(date).map((t) => ({
    rowIndex: t.rowIndex, time: String(t.date || '').slice(11, 16), symbol: t.symbol, pnl: t.pnl ?? null, outcome: t.outcome ?? null,
    journalled: !(t.journalled === false || ((t.journalled === undefined || t.journalled === null) && !t.emotionalState)), grade: null, flags: [],
  }));
}

// ---- drawing ----

/** Five dots, the first {level} filled. @param {unknown} level @param {string} [cls] */
export function execDots(level, cls = '') {
  const n = Number(level);
  const known = level !== null && level !== undefined && Number.isFinite(n) && n >= 1;
  const tone = !known ? '' : n >= 4 ? 'is-good' : n === 3 ? 'is-fair' : 'is-poor';
  const dots = [1, 2, 3, 4, 5].map((i) => html`<span class="${classes('exec-dot', known && i <= n && 'is-on')}"></span>`);
  return html`<span class="${classes('exec-dots', tone, cls)}" role="img" aria-label="${known ? `Execution ${n} of 5` : 'Execution not rated yet'}">${dots}</span>`;
}

/** A level as filled and empty circles. @param {unknown} level */
export function execText(level) {
  const n = Math.max(0, Math.min(5, Math.round(Number(level) || 0)));
  return '●'.repeat(n) + '○'.repeat(5 - n);
}

/** @param {any} t */
function pnlOf(t) {
  return t.pnl === null || t.pnl === undefined ? null : Number(t.pnl);
}

/** @param {string} date */
function dayCounts(date) {
  const rows = dayTimeline(date);
  const done = rows.filter((t) => isJournalled(Number(t.rowIndex))).length;
  return { n: rows.length, done };
}

/** @param {string} date */
function runDayCounts(date) {
  const rows = dayRows(date);
  let done = 0;
  for (const t of rows) if (jc.done.has(Number(t.rowIndex)) || isJournalled(Number(t.rowIndex))) done += 1;
  return { n: rows.length, done };
}

/** @param {string} date @param {string} stage */
function progressHtml(date, stage) {
  const current = currentRowIndex();
  if (!jc.run) {
    const rows = dayTimeline(date);
    const { n, done } = dayCounts(date);
    const segs = rows.map((t) => {
      const row = Number(t.rowIndex);
      return html`<span class="${classes('jc-seg', isJournalled(row) && 'is-done', stage === 'trade' && row === current && 'is-current')}"></span>`;
    });
    return html`<div class="jc-progress" role="progressbar" aria-label="Trades journalled this day" aria-valuemin="0" aria-valuemax="${n}" aria-valuenow="${done}" aria-valuetext="${`${done} of ${n} trades journalled`}"><div class="jc-progress-bar">${segs}</div></div>`;
  }
  runEntry(date);
  let total = 0;
  let doneAll = 0;
  let recaps = 0;
  let written = 0;
  const position = jc.run.findIndex((e) => e.date === date) + 1;
  const groups = jc.run.map((entry) => {
    const counts = entry.date === date ? dayCounts(entry.date) : runDayCounts(entry.date);
    const recapWritten = entry.recap && recapDone(entry.date);
    total += counts.n;
    doneAll += counts.done;
    if (entry.recap) {
      recaps += 1;
      if (recapWritten) written += 1;
    }
    const units = counts.n + (entry.recap ? 1 : 0);
    const tip = `${dayLabel(entry.date, SHORT_DAY)}: ${counts.done} of ${fmtCount(counts.n, 'trade')} journalled${entry.recap ? (recapWritten ? ', recap written' : ', recap to write') : ''}`;
    if (entry.date === date) {
      const segs = dayTimeline(date).map((t) => {
        const row = Number(t.rowIndex);
        return html`<span class="${classes('jc-seg', isJournalled(row) && 'is-done', stage === 'trade' && row === current && 'is-current')}"></span>`;
      });
      if (entry.recap) segs.push(html`<span class="${classes('jc-seg jc-seg-recap', recapWritten && 'is-done', stage === 'recap' && 'is-current')}"></span>`);
      return html`<span class="jc-group is-today" style="${'flex-grow:' + Math.max(1, units)}" title="${tip}">${segs}</span>`;
    }
    const fill = units ? Math.round(((counts.done + (recapWritten ? 1 : 0)) / units) * 100) : 0;
    return html`<span class="jc-group" style="${'flex-grow:' + Math.max(1, units)}" title="${tip}"><span class="jc-group-fill" style="${'width:' + fill + '%'}"></span></span>`;
  });
  const days = jc.run.length;
  const showLabel = days > 1 || recaps > 0;
  const label = showLabel ? `Day ${position} of ${days} · ${doneAll}/${fmtCount(total, 'trade')}${recaps ? ` · ${written}/${fmtCount(recaps, 'recap')}` : ''}` : '';
  const value = `${doneAll} of ${fmtCount(total, 'trade')} journalled${recaps ? `, ${written} of ${fmtCount(recaps, 'daily recap')} written` : ''}, day ${position} of ${days}`;
  return html`<div class="jc-progress" role="progressbar" aria-label="Journal progress" aria-valuemin="0" aria-valuemax="${total + recaps}" aria-valuenow="${doneAll + written}" aria-valuetext="${value}"><div class="jc-progress-bar">${groups}</div>${label ? html`<span class="jc-progress-label">${label}</span>` : ''}</div>`;
}

/** Whether the personal goal of kind journal is on, as the goals were last read; no such goal counts as on. */
function journalGoalOn() {
  const goals = goalsState.status && Array.isArray(goalsState.status.goals) ? goalsState.status.goals : [];
  const goal = goals.find((/** @type {any} */ g) => g && g.kind === 'journal');
  return !goal || goal.enabled !== false;
}

/** @param {string} date @param {string} stage */
function topBarHtml(date, stage) {
  let where = 'day complete';
  if (stage === 'recap') where = 'daily recap';
  if (stage === 'trade') {
    const rows = dayTimeline(date);
    const current = currentRowIndex();
    const at = rows.findIndex((t) => Number(t.rowIndex) === current);
    where = `trade ${at >= 0 ? at + 1 : jc.index + 1} of ${Math.max(rows.length, at + 1)}`;
    if (jc.bulk) where += ` · ${jc.index + 1} of ${jc.queue.length} selected`;
  }
  const session = jc.sessions.get(date);
  let chip = html``;
  if (session && session.today && journalGoalOn()) {
    const { n, done } = dayCounts(date);
    chip = html`<span class="${classes('jc-goal', done === n && n > 0 && 'is-done', jc.goalPop && 'is-pop')}" title="Daily goal">${`Journal today's trades ${done}/${n}`}</span>`;
  }
  return html`<header class="jc-top"><div class="jc-top-row"><h2 class="jc-title" id="jc-title">${`Session · ${dayLabel(date, SHORT_DAY)} · ${where}`}</h2>${chip}<button type="button" class="icon-btn jc-close" data-action="jc-close" aria-label="Close journal">×</button></div>${progressHtml(date, stage)}</header>`;
}

/** @param {string} date @param {string} stage */
function timelineHtml(date, stage) {
  const rows = dayTimeline(date);
  const session = jc.sessions.get(date);
  const current = stage === 'trade' ? currentRowIndex() : null;
  const total = session && session.pnl !== undefined ? session.pnl : sumMoney(rows.map((t) => pnlOf(t) || 0));
  const outcome = (session && session.outcome) || (snapshot.full && snapshot.full.dayOutcomes ? snapshot.full.dayOutcomes[date] : '');
  const items = rows.map((t) => {
    const row = Number(t.rowIndex);
    const level = t.grade && t.grade.level;
    let badge = html``;
    if (row === current) badge = html`<span class="jc-badge jc-now">now</span>`;
    else if (level) badge = execDots(level, jc.pop === row ? 'is-pop' : '');
    else if (isJournalled(row)) badge = html`<span class="jc-badge jc-tick" role="img" aria-label="Journalled">✓</span>`;
    const pnl = pnlOf(t);
    const money_ = pnl === null ? html`<span class="jc-pnl needs-review">Needs review</span>` : html`<span class="${'jc-pnl ' + outcomeTone(t.outcome)}"><span class="jc-dot"></span>${money(pnl, { sign: true, currency: tradeCurrency(t) })}</span>${breakevenBadge(t.outcome)}`;
    return html`<li><button type="button" class="${classes('jc-tl-trade', row === current && 'is-current')}" data-action="jc-go-row" data-row="${row}"${row === current ? raw(' aria-current="true"') : ''}><span class="jc-time">${t.time || '--:--'}</span><span class="jc-sym">${t.symbol || 'Unknown'}</span>${money_}${badge}</button></li>`;
  });
  let recap = html``;
  if (recapAsked(date)) {
    const written = recapDone(date);
    // A recap saved here reads as written at once, even while its finale still shows.
    const isCurrent = stage === 'recap' && !jc.recapsWritten.has(date);
    if (!written && !isCurrent && recapLocked(date)) {
      recap = html`<li class="jc-tl-recap is-locked" aria-label="Daily recap: unlocks after the trades"><svg class="jc-lock" viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="1.8" aria-hidden="true"><rect x="5" y="11" width="14" height="9" rx="2"/><path d="M8 11V8a4 4 0 0 1 8 0v3"/></svg><span>Daily recap</span><small>Unlocks after the trades</small></li>`;
    } else if (written && !isCurrent) {
      recap = html`<li class="jc-tl-recap is-written" aria-label="Daily recap: written"><span>Daily recap</span><small>Written</small><span class="jc-tick" aria-hidden="true">✓</span></li>`;
    } else {
      const note = (isCurrent ? 'Writing' : 'Ready to write') + (recapIsLate(date) ? ' · late' : '');
      recap = html`<li><button type="button" class="${classes('jc-tl-recap', isCurrent && 'is-current')}" data-action="jc-open-recap" data-date="${date}"><span>Daily recap</span><small>${note}</small></button></li>`;
    }
  }
  const flags = session && Array.isArray(session.flags) ? session.flags : [];
  return html`<aside class="jc-timeline" aria-label="${'Trades on ' + dayLabel(date, LONG_DAY)}"><div class="jc-day-head"><b>${dayLabel(date, LONG_DAY)}</b><span class="${'jc-day-pnl ' + outcomeTone(outcome)}">${money(total, { sign: true, currency: tradesCurrency(rows) })}</span><small>${fmtCount(rows.length, 'trade')}</small></div><ol class="jc-tl-list">${items}${recap}</ol>${
    flags.length ? html`<ul class="jc-day-flags" aria-label="Day flags">${flags.map((/** @type {any} */ f) => html`<li><span class="jc-warn" aria-hidden="true">⚠</span>${f.label}</li>`)}</ul>` : ''}</aside>`;
}

/** @param {string} date @param {string} stage */
function pickerHtml(date, stage) {
  const rows = dayTimeline(date);
  const current = stage === 'trade' ? currentRowIndex() : null;
  const options = rows.map((t) => {
    const row = Number(t.rowIndex);
    const pnl = pnlOf(t);
    let text = `${t.time || '--:--'} ${t.symbol || 'Unknown'} ${pnl === null ? 'Needs review' : money(pnl, { sign: true, currency: tradeCurrency(t) })}`;
    if (t.grade && t.grade.level) text += ` · ${execText(t.grade.level)}`;
    else if (isJournalled(row)) text += ' · ✓';
    return html`<option value="${row}"${row === current ? raw(' selected') : ''}>${text}</option>`;
  });
  const first = stage === 'summary' ? html`<option value="" disabled selected>Day complete</option>` : '';
  const recap = recapAsked(date) && (stage === 'recap' || (!recapDone(date) && !recapLocked(date)))
    ? html`<option value="recap"${stage === 'recap' ? raw(' selected') : ''}>Daily recap</option>` : '';
  return html`<label class="jc-picker"><span class="visually-hidden">Trade this day</span><select aria-label="Trade this day" data-on-change="jc-pick" data-date="${date}">${first}${options}${recap}</select></label>`;
}

/**
 * The day's window around a pane: top bar, timeline, picker and the pane for the stage.
 * @param {string} date @param {string} stage @param {import('../../core/html.js').SafeHtml} pane
 */
export function dayWindowHtml(date, stage, pane) {
  return html`<div class="${'jc-window stage-' + stage}" data-date="${date}">${topBarHtml(date, stage)}<div class="jc-body">${timelineHtml(date, stage)}<div class="jc-main">${pickerHtml(date, stage)}<div class="jc-pane" data-stage="${stage}">${pane}</div></div></div></div>`;
}

let lastDrawn = '';

/** Scroll offsets of every scrolled element in the dialog, by its place in the tree. @param {Element} root */
function scrollPlaces(root) {
  /** @type {Array<[number[], number, number]>} */
  const places = [];
  const walk = (/** @type {Element} */ el, /** @type {number[]} */ path) => {
    if (el.scrollTop || el.scrollLeft) places.push([path, el.scrollTop, el.scrollLeft]);
    [...el.children].forEach((child, i) => walk(child, [...path, i]));
  };
  walk(root, []);
  return places;
}

/** @param {Element} root @param {Array<[number[], number, number]>} places */
function restoreScroll(root, places) {
  for (const [path, top, left] of places) {
    let el = /** @type {Element | undefined} */ (root);
    for (const i of path) el = el ? el.children[i] : undefined;
    if (el) {
      el.scrollTop = top;
      el.scrollLeft = left;
    }
  }
}

/**
 * Draws the dialog for the current entry and stage with a status text; the same card keeps its scroll
 * places and the focused field.
 * @param {string} [status] @param {boolean} [isError]
 */
export function renderCard(status, isError = false) {
  const dialog = cardDialog();
  if (!dialog) return;
  if (status !== undefined) {
    jc.status = status;
    jc.statusError = isError;
  }
  // While the day-complete moment loads, the saved card stays as it is.
  if (jc.summary && jc.summary.loading && dialog.open) return;
  // A queued trade no longer in the reply is dropped when it would show.
  while (!jc.summary && typeof jc.queue[jc.index] === 'number' && !findRow(jc.queue[jc.index])) {
    jc.queue.splice(jc.index, 1);
  }
  const entry = jc.queue[jc.index];
  let date = '';
  let stage = 'trade';
  let markup;
  /** @type {import('../../core/html.js').SafeHtml | null} */
  let paneMarkup = null;
  if (jc.summary) {
    date = jc.summary.date;
    stage = jc.summary.recap ? 'recap' : 'summary';
    markup = panes.dayPaneHtml();
  } else if (entry === undefined || isDayEntry(entry)) {
    stage = 'queue';
    markup = panes.dayPaneHtml();
  } else {
    const trade = currentTrade();
    date = cardDate(trade);
    if (!jc.started.has(date)) jc.started.set(date, Date.now());
    runEntry(date);
    paneMarkup = panes.cardPaneHtml(trade);
    markup = dayWindowHtml(date, 'trade', paneMarkup);
  }
  const drawnKey = `${jc.index}|${entry}|${stage}|${date}`;
  const same = drawnKey === lastDrawn && dialog.open;
  const places = same ? scrollPlaces(dialog) : [];
  // The focused control is found again after the draw by the keeper (the same chip by its data, a field
  // with its caret); one that went hands the focus to what took its place, never to the dialog box,
  // whose Enter would save the trade.
  const active = document.activeElement;
  const focus = dialog.open && active instanceof HTMLElement && active !== dialog && dialog.contains(active) ? markFocus(active) : null;
  const previous = lastDrawn.split('|');
  lastDrawn = drawnKey;
  dialog.classList.toggle('is-session', stage !== 'queue');
  dialog.classList.toggle('is-summary', stage === 'summary');
  // The same card again (an answer changed): only its pane is drawn anew; the top bar, timeline and
  // picker change with saves, skips and moves, which draw the whole window.
  const shownPane = same && paneMarkup && !jc.windowStale ? dialog.querySelector('.jc-pane') : null;
  if (shownPane && paneMarkup) setHtml(shownPane, paneMarkup);
  else setHtml(dialog, markup);
  jc.windowStale = false;
  const pane = dialog.querySelector('.jc-pane, .jd-queue');
  if (pane && !same && dialog.open && !reducedMotion() && (previous[2] !== stage || previous[3] !== date)) pane.classList.add('jc-enter');
  if (stage === 'trade') panes.afterCardRender(dialog);
  runHooks('cardRendered', dialog);
  if (focus) restoreFocus(focus, dialog);
  if (places.length) {
    restoreScroll(dialog, places);
    requestAnimationFrame(() => restoreScroll(dialog, places));
  }
  if (stage === 'trade' && date && !jc.sessions.has(date) && !jc.loading.has(date)) {
    const generation = jc.generation;
    loadSession(date).then((reply) => {
      if (reply && generation === jc.generation && dialogOpen() && !jc.summary && cardDate(currentTrade()) === date) repaintSession(date);
    });
  }
}

/**
 * Draws the day window's top bar, timeline and picker anew for a stage, leaving its pane as it is.
 * @param {string} date @param {string} stage
 */
function swapChrome(date, stage) {
  const win = cardDialog()?.querySelector('.jc-window');
  if (!win) return;
  const holder = document.createElement('div');
  setHtml(holder, dayWindowHtml(date, stage, html``));
  const fresh = holder.firstElementChild;
  if (!fresh) return;
  for (const selector of ['.jc-top', '.jc-timeline', '.jc-picker']) {
    const old = win.querySelector(selector);
    const next = fresh.querySelector(selector);
    if (old && next) old.replaceWith(next);
  }
}

/** The session reply arrived: the top bar, picker, timeline, flags and facts follow, the focus stays. @param {string} date */
function repaintSession(date) {
  const dialog = cardDialog();
  const win = dialog ? dialog.querySelector('.jc-window') : null;
  if (!dialog || !win) return;
  swapChrome(date, 'trade');
  const trade = currentTrade();
  if (trade) {
    const holder2 = document.createElement('div');
    setHtml(holder2, panes.cardPaneHtml(trade));
    for (const selector of ['.jc-flags', '.jc-facts', '.jc-save']) {
      const old = dialog.querySelector(`.jc-pane ${selector}`);
      const next = holder2.querySelector(selector);
      if (old && next) old.replaceWith(next);
    }
  }
}

/** Writes the status line without drawing. @param {string} text @param {boolean} [isError] */
export function setCardStatus(text, isError = false) {
  jc.status = text;
  jc.statusError = isError;
  const line = cardDialog()?.querySelector('.jc-status');
  if (line) {
    line.textContent = text;
    line.classList.toggle('is-error', isError);
  }
}

// ---- moving between trades and stages ----

/** Closes any open inline input. */
export function closeInlineInputs() {
  jc.addingTag = false;
  jc.addingContext = false;
  jc.addingExit = false;
  jc.newStrategy = false;
}

/** Shows a row of the day (added after the current one when not queued). @param {number} row */
export function goToRow(row) {
  jc.summary = null;
  let at = jc.queue.indexOf(row);
  if (at < 0) {
    jc.queue.splice(jc.index + 1, 0, row);
    at = jc.index + 1;
  }
  if (at !== jc.index) jc.planMissing = false;
  jc.index = at;
  closeInlineInputs();
  renderCard('');
  /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`.jc-tl-trade[data-row="${row}"]`) || null)?.focus({ preventScroll: true });
}

/** Shows the day's recap (not while it is locked). @param {string} date */
export function openSessionRecap(date) {
  if (recapLocked(date) && !recapDone(date)) return;
  if (jc.summary && jc.summary.date === date && !jc.summary.loading) {
    jc.summary.recap = true;
  } else {
    jc.summary = { date, loading: false, session: jc.sessions.get(date) || null, recap: true, fromTrades: true, resume: -1, next: null };
  }
  renderCard('');
  focusCard();
}

/** Moves on to the next position after a save or skip, or hands over to the day-complete moment. */
export function skipCard() {
  const row = currentRowIndex();
  if (row === null) return;
  const date = cardDate(findRow(row));
  jc.skipped.add(row);
  const next = nextIndex();
  const nextRow = next >= 0 ? jc.queue[next] : null;
  const otherDay = next < 0 || (typeof nextRow === 'number' && cardDate(findRow(nextRow)) !== date);
  if (otherDay && (jc.daySaved.get(date) || 0) > 0) {
    panes.showDaySummary(date, next, 0);
    return;
  }
  if (next < 0) {
    const skippedDays = new Set([...jc.skippedDays, date]);
    const day = panes.nextDayAfter(date, -1, skippedDays);
    if (!day || typeof day !== 'string') {
      closeCard();
      return;
    }
    openNextJournalDay(day, skippedDays);
    return;
  }
  jc.index = next;
  jc.planMissing = false;
  closeInlineInputs();
  renderCard('');
  panes.focusPlan();
}

/**
 * After a successful save: count it, reload the day's session, say the Execution level, and move on
 * (or hand over to the day-complete moment after the day's last trade).
 * @param {number} row @param {any} answers
 */
export async function afterSave(row, answers) {
  const date = cardDate(findRow(row));
  const before = jc.sessions.get(date);
  const journalledBefore = before ? before.journalled : null;
  jc.saved += 1;
  jc.daySaved.set(date, (jc.daySaved.get(date) || 0) + 1);
  jc.done.add(row);
  jc.skipped.delete(row);
  jc.shareRow = row;
  jc.last = { setup: answers.setup, confluences: answers.confluences.slice(), mindset: answers.mindset, context: answers.context.slice() };
  closeInlineInputs();
  jc.planMissing = false;
  const generation = jc.generation;
  const reply = await loadSession(date);
  if (generation !== jc.generation || !dialogOpen()) return;
  jc.windowStale = true;
  jc.pop = row;
  jc.goalPop = Boolean(reply && reply.today && (before === undefined || reply.journalled !== journalledBefore));
  const graded = reply && Array.isArray(reply.trades) ? reply.trades.find((/** @type {any} */ t) => Number(t.rowIndex) === row) : null;
  let status = graded && graded.grade && graded.grade.level ? `Saved. Execution ${graded.grade.level} of 5.` : 'Saved.';
  const next = nextIndex();
  const nextRow = next >= 0 ? jc.queue[next] : null;
  if (next < 0 || (typeof nextRow === 'number' && cardDate(findRow(nextRow)) !== date)) {
    if (!jc.bulk) {
      const all = dayTimeline(date).every((t) => isJournalled(Number(t.rowIndex)));
      status += all ? ' Every trade this day is journalled.' : ' Skipped trades stay in the reminder.';
    }
    renderCard(status);
    jc.pop = null;
    jc.goalPop = false;
    panes.showDaySummary(date, next, reducedMotion() ? 0 : 900);
    return;
  }
  jc.index = next;
  renderCard(status);
  jc.pop = null;
  jc.goalPop = false;
  panes.focusPlan();
}

/** The trade of a chosen list that "Next day" resumes at. @param {number} at */
export function resumeAt(at) {
  jc.summary = null;
  jc.index = at;
  closeInlineInputs();
  renderCard('');
  panes.focusPlan();
}

/** Whether the dialog shows the current trade's card (for the keys). */
export function showsTradeCard() {
  return dialogOpen() && !jc.summary && currentRowIndex() !== null && state.tab !== undefined;
}

defineEntry('openJournalSession', openJournalSession);
defineEntry('openJournalCard', openJournalCard);
defineEntry('openJournalList', openJournalList);
defineEntry('openNextJournalDay', openNextJournalDay);
