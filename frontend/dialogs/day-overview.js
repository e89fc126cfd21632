// The day and week overview: one dialog over a trading day, or the seven days of a week, with its
// trades, figures, curve, mistakes and goals. What the full reply holds shows at once; the goals arrive
// from their command. Every opening takes a new token, so an answer for an earlier day or week is
// dropped instead of landing in the one on show.

import { defineActions } from '../core/actions.js';
import { closeDialog, openDialog, showError } from '../core/dialogs.js';
import { fmtCount, formatDate, outcomeTone, pnlTone, sumMoney, tradeDayKey } from '../core/format.js';
import { classes, html, setHtml } from '../core/html.js';
import { prefs } from '../core/prefs.js';
import { money, snapshot, tradeCurrency, viewPnl, workspaceSnapshot } from '../core/state.js';
import { NO_BRIDGE_TEXT, invoke } from '../core/transport.js';
import { defineEntry, openEntry } from '../core/registry.js';
import { focusControl, focusNearest, holdWhile, keepFocus } from '../core/focus.js';
import { openWithRows } from '../core/with-rows.js';
import { fillThumbs, loadScreenshots, tradeShots } from '../shared/screenshots.js';
import { RULE_EDITOR_TYPES } from './accounts/rules-editor.js';
import { needsJournal } from '../pages/journal/model.js';
import { jc } from '../pages/journal/session-state.js';
import { dayHasRecap } from '../pages/journal/recap-status.js';
import { weekKeyOfDay } from '../pages/goals/model.js';
import { goalXp } from '../pages/goals/rows.js';
import { refreshGoals } from '../pages/goals/state.js';
import { tagLabel } from '../pages/journal/tags.js';
import { averageExecution, dayFigures, dayMindset, dayMistakes, dayRules, goalsFailureText, isoWeekNumber, mondayOf, stepFrom, tradingDays, tradingWeeks, weekDaysOf } from './day-figures.js';

/** The overview on show: its period, its days and the token of its latest filling. */
export const dayView = { period: /** @type {'day' | 'week'} */ ('day'), days: /** @type {string[]} */ ([]), token: 0, goalsRead: 0 };

/** The full reply's day rows (the drawn reply without one), so a filter never hides a day's trades. */
function dailyTrades() {
  const reply = snapshot.full || workspaceSnapshot() || {};
  return reply.dailyTrades || {};
}

/** A day's trades sorted by their date text (stable). @param {string} key */
function tradesOf(key) {
  const rows = dailyTrades()[key];
  return Array.isArray(rows) ? rows.slice().sort((a, b) => String(a.date ?? '').localeCompare(String(b.date ?? ''))) : [];
}

/** @param {any} t */
function timeOf(t) {
  if (t.hasTime === false) return '—';
  return String(t.entryTime || t.date || '').slice(11, 16) || '—';
}

/** @param {unknown} r */
function rText(r) {
  return typeof r === 'number' && Number.isFinite(r) ? `${r > 0 ? '+' : ''}${r.toFixed(1)}R` : '—';
}

/** A trade's journal cell: a tick when it needs no journal, else a button that opens its day's session. @param {any} t */
function journalCellHtml(t) {
  if (!needsJournal(t)) return html`<td class="do-journal"><span title="Journalled" aria-label="Journalled">✓</span></td>`;
  return html`<td class="do-journal"><button type="button" class="btn do-journal-btn" data-action="dw-day-journal" data-row="${t.rowIndex}" data-day="${tradeDayKey(t)}">Journal</button></td>`;
}

/** @param {any[]} trades @param {boolean} week */
function tradesCardHtml(trades, week) {
  const rows = trades.map((t) => html`<tr>${week ? html`<td>${formatDate(String(t.day || t.date || '').slice(0, 10), { weekday: 'short', day: 'numeric' })}</td>` : ''}<td>${timeOf(t)}</td><td class="do-sym"><button type="button" class="link-btn" data-action="dw-day-trade" data-row="${t.rowIndex}">${t.symbol ? String(t.symbol) : 'Unknown'}</button></td><td>${t.side || '—'}</td><td class="${typeof t.pnl === 'number' ? outcomeTone(t.outcome) : 'muted'}">${typeof t.pnl === 'number' ? money(t.pnl, { sign: true, currency: tradeCurrency(t) }) : '—'}</td><td>${rText(t.realizedR)}</td><td class="do-name">${t.setup || '—'}</td>${journalCellHtml(t)}</tr>`);
  const waiting = trades.filter(needsJournal).length;
  const all = waiting ? html`<button type="button" class="btn accent-btn do-journal-all" data-action="dw-day-journal-all">${`Journal all (${waiting})`}</button>` : '';
  return html`<section class="do-card"><div class="do-card-head"><h3>Trades</h3>${all}</div><table class="do-trades"><thead><tr>${week ? html`<th>Day</th>` : ''}<th>Time</th><th>Symbol</th><th>Side</th><th>P&amp;L</th><th>R</th><th>Strategy</th><th><span class="sr-only">Journal</span></th></tr></thead><tbody>${rows}</tbody></table></section>`;
}

/**
 * Leaves the overview for the journal session of a day (with a trade current when given); the session
 * asks for that day's recap too.
 * @param {string} day @param {number} [row]
 */
function journalDay(day, row) {
  if (!day) return;
  closeDialog('dialog.day-overview');
  jc.recapDay = day;
  openEntry('openJournalSession', day, row);
}

/** The running P&L as a small line. @param {number[]} curve */
function curveHtml(curve) {
  if (curve.length < 2) return '';
  const lo = Math.min(0, ...curve);
  const hi = Math.max(0, ...curve);
  const span = hi - lo || 1;
  const x = (/** @type {number} */ i) => ((i / (curve.length - 1)) * 240).toFixed(1);
  const y = (/** @type {number} */ v) => (64 - 4 - ((v - lo) / span) * 56).toFixed(1);
  const last = curve[curve.length - 1];
  const tone = last > 0 ? 'positive' : last < 0 ? 'negative' : 'accent';
  const points = curve.map((v, i) => `${x(i)},${y(v)}`).join(' ');
  // Only numbers computed here reach the drawing's attributes.
  const dots = curve.slice(1).map((v, i) => html`<circle cx="${x(i + 1)}" cy="${y(v)}" r="2.4"></circle>`);
  return html`<svg class="${'do-curve ' + tone}" viewBox="0 0 240 64" role="img" aria-label="${"The day's P&L trade by trade, ending at " + money(last, { sign: true })}"><line class="do-zero" x1="0" x2="240" y1="${y(0)}" y2="${y(0)}"></line><polyline points="${points}"></polyline>${dots}</svg>`;
}

/** @param {ReturnType<typeof dayFigures>} f */
function statsCardHtml(f) {
  const cell = (/** @type {string} */ label, /** @type {any} */ value, tone = '') => html`<div><span>${label}</span><b class="${tone}">${value}</b></div>`;
  return html`<section class="do-card"><h3>Stats</h3><div class="do-figures">${cell('P&L', money(f.pnl, { sign: true }), pnlTone(f.pnl))}${cell('Win rate', f.winRate === null ? '—' : `${f.winRate}%`)}${cell('Avg R', rText(f.avgR))}${cell('Best', f.best ? money(f.best.pnl, { sign: true }) : '—', f.best && f.best.pnl > 0 ? 'positive' : '')}${cell('Worst', f.worst ? money(f.worst.pnl, { sign: true }) : '—', f.worst && f.worst.pnl < 0 ? 'negative' : '')}${cell('Fees', f.fees ? money(-Math.abs(f.fees), { sign: true }) : '—')}</div>${curveHtml(f.curve)}</section>`;
}

/** @param {any[]} trades */
function mistakesCardHtml(trades) {
  const list = dayMistakes(trades);
  const rules = html`<div id="do-rules"></div>`;
  if (!list.length) return html`<section class="do-card"><h3>Mistakes and rules</h3><p class="muted">No mistakes tagged.</p>${rules}</section>`;
  const total = sumMoney(list.map((m) => m.cost));
  const items = list.map((m) => html`<li><span>${tagLabel(m.tag)}</span><span class="muted">×${m.count}</span>${m.cost ? html`<b class="negative">${money(-m.cost, { sign: true })}</b>` : html`<b class="muted">—</b>`}</li>`);
  return html`<section class="do-card"><h3>Mistakes and rules</h3><ul class="do-mistakes">${items}</ul><p class="do-mistake-total">Cost of mistakes <b class="negative">${money(-total, { sign: true })}</b></p>${rules}</section>`;
}

/** @param {any[]} trades */
function journalCardHtml(trades) {
  const mindset = dayMindset(trades);
  const mindsetText = !mindset ? '—' : trades.filter((t) => typeof t.mindset === 'string' && t.mindset).length > 1 ? `${mindset.label} ${mindset.count} of ${mindset.answers}` : mindset.label;
  return html`<section class="do-card"><h3>From the journal</h3><div class="do-figures"><div><span>Avg Execution</span><b id="do-execution">…</b></div><div><span>Mindset</span><b>${mindsetText}</b></div></div><div class="do-recap-details" id="do-recap-details" hidden></div></section><p class="do-xp" id="do-xp" hidden></p>`;
}

const GOALS_LOADING = html`<section class="do-card do-goals" id="do-goals"><h3>Goals</h3><p class="muted">Loading…</p></section>`;

/** @param {string} key */
function weekDayButtonHtml(key) {
  const trades = tradesOf(key);
  const pnl = sumMoney(trades.map((t) => (typeof t.pnl === 'number' ? t.pnl : 0)));
  return html`<li><button type="button" class="do-week-day" data-action="dw-day-open" data-day="${key}" data-focus-successor="day-overview-title"${trades.length ? '' : html` disabled`}><span>${formatDate(key, { weekday: 'short', day: 'numeric' })}</span><span class="muted">${trades.length ? fmtCount(trades.length, 'trade') : 'No trades'}${
    trades.length && dayHasRecap(key) ? html` <span class="do-recap-mark" title="Daily recap written" aria-label="Daily recap written">✓</span>` : ''}</span><b class="${trades.length ? pnlTone(pnl) || 'muted' : 'muted'}">${trades.length ? money(pnl, { sign: true }) : '—'}</b></button></li>`;
}

/**
 * The head's recap button: a day with trades offers its daily recap ("Open recap ✓" once written), a
 * week its weekly recap, which reads "Weekly recap" until its recap is read.
 * @param {boolean} week @param {boolean} traded
 */
function recapButtonHtml(week, traded) {
  if (week) return html`<button type="button" class="btn accent-btn do-recap" data-action="dw-day-recap">Weekly recap</button>`;
  if (!traded) return '';
  return dayHasRecap(dayView.days[0])
    ? html`<button type="button" class="btn do-recap" data-action="dw-day-recap">Open recap ✓</button>`
    : html`<button type="button" class="btn accent-btn do-recap" data-action="dw-day-recap">Write daily recap</button>`;
}

/** The recap period and key of the view on show. @returns {[string, string]} */
function recapOfView() {
  return dayView.period === 'week' ? ['weekly', weekKeyOfDay(dayView.days[0])] : ['daily', dayView.days[0]];
}

/** Whether a recap read back holds anything: a rating or a written answer. @param {any} recap */
function recapWritten(recap) {
  if (!recap || typeof recap !== 'object') return false;
  if (Number(recap.rating) > 0) return true;
  return ['wentWell', 'improve', 'focus', 'notes'].some((key) => typeof recap[key] === 'string' && recap[key].trim() !== '');
}

/**
 * Reads the recap of the view on show: a week's recap button says whether it is written, and a written
 * recap's rating and focus go under the journal figures. Failures leave both as they are.
 */
async function fillRecap() {
  const token = dayView.token;
  const week = dayView.period === 'week';
  if (!week && !(dailyTradesOn(dayView.days[0]) && dayHasRecap(dayView.days[0]))) return;
  const [period, key] = recapOfView();
  let reply;
  try {
    reply = await invoke('read_recap', { period, periodKey: key });
  } catch (_) {
    return;
  }
  if (token !== dayView.token) return;
  const recap = reply && typeof reply === 'object' && reply.recap && typeof reply.recap === 'object' ? reply.recap : null;
  const button = document.querySelector('dialog.day-overview .do-recap');
  if (week && button instanceof HTMLElement) {
    const written = recapWritten(recap);
    button.textContent = written ? 'Open recap ✓' : 'Write weekly recap';
    button.classList.toggle('accent-btn', !written);
  }
  const details = document.getElementById('do-recap-details');
  if (!details || !recap) return;
  const rating = Math.max(0, Math.min(5, Math.round(Number(recap.rating) || 0)));
  const focus = typeof recap.focus === 'string' ? recap.focus.trim() : '';
  if (!rating && !focus) return;
  const stars = rating ? html`<p class="do-stars" role="img" aria-label="${`Rated ${rating} of 5`}">${'★'.repeat(rating)}<span class="muted">${'★'.repeat(5 - rating)}</span></p>` : '';
  const focusLine = focus ? html`<p class="do-focus">${week ? "Next week's focus" : "Tomorrow's focus"}: <b>${focus}</b></p>` : '';
  setHtml(details, html`<h4>${week ? 'Weekly recap' : 'Daily recap'}</h4>${stars}${focusLine}`);
  details.hidden = false;
}

/** Whether a day has trades in the full reply. @param {string} key */
function dailyTradesOn(key) {
  return tradesOf(key).length > 0;
}

/** The dialog's markup for the view on show. */
function overviewHtml() {
  const week = dayView.period === 'week';
  const trades = dayView.days.flatMap(tradesOf);
  const figures = dayFigures(trades);
  const first = dayView.days[0];
  const all = tradingDays(dailyTrades());
  const steps = week ? tradingWeeks(all) : all;
  const at = week ? mondayOf(first) : first;
  const previous = stepFrom(steps, at, -1);
  const next = stepFrom(steps, at, 1);
  const noun = week ? 'week' : 'day';
  const eyebrow = week ? `Week overview · Week ${isoWeekNumber(first)}` : 'Day overview';
  const title = week ? `${formatDate(first, 'short')} – ${formatDate(dayView.days[6], 'shortYear')}` : formatDate(first, 'full');
  const tradedDays = dayView.days.filter((d) => tradesOf(d).length).length;
  const line = trades.length
    ? html`<span class="${pnlTone(figures.pnl)}">${viewPnl(figures.pnl)}</span> · ${fmtCount(trades.length, 'trade')}${week ? ` · ${fmtCount(tradedDays, 'trading day')}` : ''}`
    : 'No trades';
  const head = html`<header class="do-head"><button type="button" class="icon-btn do-step" data-action="dw-day-step" data-to="${previous || ''}" aria-label="${'Previous trading ' + noun}"${previous ? '' : html` disabled`}>‹</button><div class="do-title"><p class="eyebrow">${eyebrow}</p><h2 id="day-overview-title" data-focus-key="day-overview-title">${title}</h2><p class="do-line">${line}</p></div><button type="button" class="icon-btn do-step" data-action="dw-day-step" data-to="${next || ''}" aria-label="${'Next trading ' + noun}"${next ? '' : html` disabled`}>›</button>${recapButtonHtml(week, trades.length > 0)}<button type="button" class="dialog-close" aria-label="Close" data-action="dw-day-close">×</button></header>`;
  const days = week ? html`<section class="do-card"><h3>Days</h3><ul class="do-week-days">${dayView.days.map(weekDayButtonHtml)}</ul></section>` : '';
  if (!trades.length) {
    const none = week ? '' : html`<section class="do-card"><h3>No trades this day</h3><p class="muted">Traded but it isn't here? Add it by hand or import the day's file.</p><button type="button" class="btn" data-action="dw-day-add">Add trade</button></section>`;
    return html`${head}<div class="do-body">${days}${none}${GOALS_LOADING}</div>`;
  }
  return html`${head}<div class="do-body"><div class="do-main">${days}${tradesCardHtml(trades, week)}<section class="do-card do-shots" id="do-shots" hidden><h3>Screenshots</h3><div class="do-shot-strip"></div></section></div><div class="do-side">${statsCardHtml(figures)}${GOALS_LOADING}${mistakesCardHtml(trades)}${journalCardHtml(trades)}</div></div>`;
}

/** @param {any} goal */
function goalLineHtml(goal, periodKey) {
  const mark = goal.state === 'done' ? '✓' : goal.state === 'failed' ? '✗' : '';
  if (goal.custom) {
    return html`<li><button type="button" role="checkbox" class="do-goal-box" aria-checked="${goal.state === 'done' ? 'true' : 'false'}" data-action="dw-day-goal" data-focus-key="${`goal:${goal.id}:${periodKey}`}" data-goal="${goal.id}" data-period="${periodKey}" data-state="${goal.state}">${mark}</button><span>${goal.label ?? ''}</span></li>`;
  }
  return html`<li><span class="do-goal-box automatic" aria-hidden="true">${mark}</span><span>${goal.label ?? ''}</span><small class="muted">automatic</small></li>`;
}

/**
 * Reads the goals of the view on show and fills the goals card, unless another view took its place or a
 * later reading of the goals did. A goal's box that has the focus keeps it.
 */
async function fillGoals() {
  const token = dayView.token;
  const reading = ++dayView.goalsRead;
  const week = dayView.period === 'week';
  const first = dayView.days[0];
  let markup;
  try {
    const reply = await invoke('read_goals_status', { dayKey: first });
    const period = reply && (week ? reply.week : reply.day);
    const goals = period && Array.isArray(period.goals) ? period.goals.filter((/** @type {any} */ g) => g && g.state !== 'notApplicable') : [];
    if (!period || (!week && period.key !== first) || !goals.length) {
      markup = html`<h3>Goals</h3><p class="muted">No ${week ? 'weekly' : 'daily'} goals for this ${week ? 'week' : 'day'}.</p>`;
    } else {
      const done = goals.filter((/** @type {any} */ g) => g.state === 'done').length;
      markup = html`<h3>${week ? 'Weekly goals' : 'Goals'} <small class="muted">${done}/${goals.length} done</small></h3><ul class="do-goal-list">${goals.map((/** @type {any} */ g) => goalLineHtml(g, String(period.key)))}</ul>`;
    }
  } catch (error) {
    markup = html`<h3>Goals</h3><p class="do-goals-error">${goalsFailureText(error, NO_BRIDGE_TEXT)}</p>`;
  }
  if (token !== dayView.token || reading !== dayView.goalsRead) return;
  const card = document.getElementById('do-goals');
  if (card) keepFocus(card, () => setHtml(card, markup));
}

/**
 * Fills the rules, the execution level and the experience points of a view with trades. Each answer is
 * optional: a failure leaves its part as it was.
 */
async function fillRest() {
  const token = dayView.token;
  const days = dayView.days.slice();
  const trades = days.flatMap(tradesOf);
  if (!trades.length) return;
  const current = () => token === dayView.token;
  const put = (/** @type {string} */ id, /** @type {import('../core/html.js').SafeHtml} */ markup) => {
    const element = document.getElementById(id);
    if (element && current()) setHtml(element, markup);
    return element;
  };
  const rules = invoke('read_all_account_rule_status').then((reply) => {
    const lines = dayRules(reply, trades, days, RULE_EDITOR_TYPES);
    if (!lines.length) return;
    const week = dayView.period === 'week';
    put('do-rules', html`<h4>Account rules</h4><ul class="do-rule-list">${lines.map((l) => html`<li><span>${l.label}</span>${l.broken ? html`<b class="negative">${week && l.broken > 1 ? `Broken ×${l.broken}` : 'Broken'}</b>` : html`<b class="positive">Kept</b>`}</li>`)}</ul>`);
  }, () => {});
  const traded = days.filter((d) => tradesOf(d).length);
  const execution = Promise.all(traded.map((date) => invoke('journal_session', { accountId: prefs.account || 'all', date, mindsetOn: true }).catch(() => null))).then((sessions) => {
    const mean = averageExecution(sessions, new Set(trades.map((t) => Number(t.rowIndex))));
    put('do-execution', html`${mean === null ? '—' : `${mean.toFixed(1)} / 5`}`);
  });
  const xp = fillXp();
  const shots = loadScreenshots(false).then(() => {
    const week = dayView.period === 'week';
    const found = trades.flatMap((t) => tradeShots(t.rowIndex).map((shot) => ({ t, shot })));
    const card = document.getElementById('do-shots');
    if (!found.length || !card || !current()) return;
    const buttons = found.map(({ t, shot }) => {
      const time = timeOf(t) === '—' ? '' : timeOf(t);
      const day = week ? formatDate(String(t.day || t.date || '').slice(0, 10), { weekday: 'short', day: 'numeric' }) : '';
      const caption = [t.symbol ? String(t.symbol) : 'Trade', day, time].filter(Boolean).join(' · ');
      return html`<button type="button" class="do-shot" data-action="dw-day-trade" data-row="${t.rowIndex}" aria-label="${[t.symbol ? String(t.symbol) : 'Trade', time, 'screenshot'].filter(Boolean).join(' ')}"><img alt="" data-shot-id="${shot.id}" data-shot-size="thumb"><span>${caption}</span></button>`;
    });
    const strip = card.querySelector('.do-shot-strip');
    if (strip) setHtml(/** @type {HTMLElement} */ (strip), html`${buttons}`);
    card.hidden = false;
    fillThumbs(card);
  }, () => {});
  await Promise.all([rules, execution, xp, shots]);
}

/** Reads the experience points earned in the view on show into its line; a failure leaves the line as it was. */
async function fillXp() {
  const token = dayView.token;
  const days = new Set(dayView.days);
  let reply;
  try {
    reply = await invoke('read_achievements');
  } catch (_) {
    return;
  }
  const activity = reply && reply.activity && Array.isArray(reply.activity.days) ? reply.activity.days : [];
  const sum = activity.reduce((total, /** @type {any} */ d) => total + (d && days.has(d.date) && Number.isFinite(Number(d.xp)) ? Number(d.xp) : 0), 0);
  const line = document.getElementById('do-xp');
  if (sum <= 0 || !line || token !== dayView.token) return;
  setHtml(line, html`<b>+${sum} XP</b> earned this ${dayView.period}`);
  line.hidden = false;
}

/** Shows the overview of the view now in `dayView`, in the open dialog or a new one. */
function showOverview() {
  dayView.token += 1;
  const open = /** @type {HTMLDialogElement | null} */ (document.querySelector('dialog.day-overview[open]'));
  if (open) {
    // Stepping replaces the content in place; focus stays on the arrow that stepped, held rather than
    // disabled at the first or last trading day, so the arrow keys keep working.
    const active = document.activeElement;
    const steps = [...open.querySelectorAll('.do-step')];
    const stepIndex = active instanceof HTMLElement ? steps.indexOf(active) : -1;
    if (stepIndex < 0) {
      // Another control (the recap button under an arrow key, a day of the week) keeps the focus, or
      // hands it to the successor it names.
      keepFocus(open, () => setHtml(open, overviewHtml()));
    } else {
      setHtml(open, overviewHtml());
      const again = /** @type {HTMLButtonElement | undefined} */ (open.querySelectorAll('.do-step')[stepIndex]);
      if (!focusControl(again)) focusNearest(open);
    }
  } else {
    openEntry('closeWidgetDetail');
    const opened = dayView.period === 'day' ? dayView.days[0] : null;
    const dialog = openDialog({
      className: 'day-overview widget-detail-dialog', content: overviewHtml(), labelledBy: 'day-overview-title',
      // Stepped to another day, the trader is at that day's cell of the calendar.
      returnFocus: () => {
        const day = dayView.period === 'day' ? dayView.days[0] : null;
        return day && day !== opened ? document.querySelector(`#app > main [data-action="dw-cal-day"][data-day="${CSS.escape(day)}"]`) : null;
      },
    });
    dialog.addEventListener('keydown', stepWithArrows);
  }
  void fillGoals();
  void fillRecap();
  void fillRest();
}

/** Left and Right press the enabled step arrows while focus is not in a text field. @param {KeyboardEvent} event */
function stepWithArrows(event) {
  if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
  const target = /** @type {HTMLElement} */ (event.target);
  if (target && target.closest('input, textarea, select, [contenteditable="true"]')) return;
  const arrows = document.querySelectorAll('dialog.day-overview .do-step');
  const arrow = /** @type {HTMLButtonElement | undefined} */ (arrows[event.key === 'ArrowLeft' ? 0 : 1]);
  if (arrow && !arrow.disabled && arrow.getAttribute('aria-disabled') !== 'true') {
    event.preventDefault();
    arrow.click();
  }
}

/** The overview of a day (the first ten characters of the argument are its date). @param {string} date */
export function openDayOverview(date) {
  openWithRows(() => {
    dayView.period = 'day';
    dayView.days = [String(date).slice(0, 10)];
    showOverview();
  });
}

/** The overview of the Monday-to-Sunday week holding a day (or the first of a list of days). @param {string | string[]} day */
export function openWeekOverview(day) {
  const first = Array.isArray(day) ? day[0] : day;
  if (!first) return;
  openWithRows(() => {
    dayView.period = 'week';
    dayView.days = weekDaysOf(String(first).slice(0, 10));
    showOverview();
  });
}

defineActions({
  'dw-day-close': () => closeDialog('dialog.day-overview'),
  'dw-day-step': (element) => {
    const to = element.dataset.to;
    if (!to) return;
    if (dayView.period === 'week') openWeekOverview(to);
    else openDayOverview(to);
  },
  'dw-day-open': (element) => openDayOverview(String(element.dataset.day)),
  'dw-day-trade': (element) => {
    closeDialog('dialog.day-overview');
    return openEntry('openTradeDetail', Number(element.dataset.row));
  },
  'dw-day-journal': (element) => journalDay(String(element.dataset.day || ''), Number(element.dataset.row)),
  'dw-day-journal-all': () => {
    const days = dayView.days;
    journalDay(days.find((day) => tradesOf(day).some(needsJournal)) || days[0] || '');
  },
  'dw-day-recap': () => {
    const [period, key] = recapOfView();
    closeDialog('dialog.day-overview');
    return period === 'daily' ? openEntry('openDayRecap', key) : openEntry('openRecap', period, key);
  },
  'dw-day-add': () => {
    closeDialog('dialog.day-overview');
    return openEntry('openImporter', 'manual');
  },
  // Held while the tick is on its way (a box ticked from the keyboard keeps the focus).
  'dw-day-goal': (element) => holdWhile(element, async () => {
    const token = dayView.token;
    const clear = element.dataset.state === 'done' || element.dataset.state === 'failed';
    const goalId = String(element.dataset.goal || '');
    const periodKey = String(element.dataset.period || '');
    try {
      await invoke('set_goal_check', { goalId, periodKey, done: clear ? null : true });
      // A tick earns the goal's experience points; the goals page reads its data again meanwhile.
      if (!clear) await goalXp(`${goalId}|${periodKey}`, periodKey);
      refreshGoals().catch(() => {});
    } catch (error) {
      showError(error);
    }
    // Only the goals and the points they earned change: the rest of the overview stays as it is.
    if (token !== dayView.token || !document.querySelector('dialog.day-overview[open]')) return;
    await fillGoals();
    void fillXp();
  }, ''),
});

defineEntry('openDayOverview', openDayOverview);
defineEntry('openWeekOverview', openWeekOverview);
