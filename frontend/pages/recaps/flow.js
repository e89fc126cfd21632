// The guided recap in the recap dialog: the period replayed as story beats, then one question per screen
// with quick answers, the focus offered as a goal, the save, and a finale that stamps the period closed.
// A written recap opens read-only with Undo, Close and Edit. Drafts are kept per period and key over
// every close until that recap is saved or undone. Every render raises a token; a timer or animation step
// of an earlier render does nothing.

import { defineActions } from '../../core/actions.js';
import { errorText, showError } from '../../core/dialogs.js';
import { fmtCount, formatDate, moneyPrefix, outcomeTone } from '../../core/format.js';
import { attrs, classes, html, setHtml } from '../../core/html.js';
import { focusScreen, holdDisabled, holdWhile, keepFocus } from '../../core/focus.js';
import { prefs } from '../../core/prefs.js';
import { figureCurrency, money, render } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { figureCurrencyNoteHtml, mixedCurrencyNoteHtml } from '../../frame/notices.js';
import { charCount, goalsFinish, goalPrefs, keyDate, shiftDay, weekdayIndex } from '../goals/model.js';
import { claimGoalsCelebration, goalsState, pageToday, reducedMotion, refreshGoals } from '../goals/state.js';
import { execDots } from '../journal/session.js';
import { xpGained } from '../achievements/model.js';
import { XP_RECAP_KINDS, fillXpSlot, showXpIn } from '../achievements/xp.js';
import { screenshotUrl } from '../../shared/screenshots.js';
import { breakevenBadge } from '../../shared/trade-row.js';
import { SCORE_AXES, changeText, dayScoreReason, scoreChange } from '../journal/model.js';
import { weekendsOn } from '../../widgets/calendar.js';
import { statMoney } from '../../widgets/key-stats-model.js';
import { equityPoints } from './card-model.js';
import { paintShareCard, setShareHost, shareCardDrawable, shareCardHtml } from './share.js';
import { confirmUndoRecap, dropDraft, recapsChanged, setFlowRenderer } from './editor.js';
import {
  GOAL_LABEL_MAX, dayWord, flowSteps, focusCheckLabel, focusCheckPassed, goalExists, goalFirstDay, isBeat, questionFor, toggleLine, wordsTakeaway,
} from './flow-model.js';
import { PERIOD_INFO, draftKey, hasText, isClosed } from './model.js';

/** @typedef {import('./model.js').Period} Period */
/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

export const FLOW_HOLD_MS = 1600;
const PACE = 1.6;
/** The beats this window plays: the card only where a canvas draws text and radial gradients. */
function beatsPlayed() {
  const beats = new Set(['net', 'scores', 'days', 'weeks', 'equity', 'best', 'words', 'discipline', 'mistake', 'clean']);
  if (shareCardDrawable()) beats.add('card');
  return beats;
}
const EYEBROW = Object.freeze({ daily: 'CLOSE THE DAY', weekly: 'WEEK IN REVIEW', monthly: 'MONTH IN REVIEW' });
const STAMP = Object.freeze({ daily: 'Closed', weekly: 'Week closed', monthly: 'Month closed' });
const FIELD_LABEL = Object.freeze({ wentWell: 'What went well?', improve: 'What to improve?', notes: 'Anything else?' });
const KEPT = Object.freeze(/** @type {Record<string, string>} */ ({ yes: '✓ Kept', partly: '~ Partly', no: '✗ Not kept' }));
const GOAL_TOO_LONG = 'Goal names can be up to 60 characters. Go back and shorten it, or choose Not now.';

/**
 * @typedef {object} FlowDraft
 * @property {number | null} rating
 * @property {string} wentWell
 * @property {string} improve
 * @property {string} focus
 * @property {string} notes
 * @property {string} focusCheck
 */

/** Drafts by period and key, kept until that recap is saved or undone. @type {Map<string, FlowDraft>} */
export const flowDrafts = new Map();

/** @type {any} the flow on screen, or null */
export let recapFlow = null;

/** @param {any} recap @returns {FlowDraft} */
function draftOf(recap) {
  const r = recap || {};
  /** @param {unknown} v */
  const text = (v) => (typeof v === 'string' ? v : '');
  return {
    rating: Number.isInteger(r.rating) && r.rating >= 1 && r.rating <= 5 ? r.rating : null,
    wentWell: text(r.wentWell), improve: text(r.improve), focus: text(r.focus), notes: text(r.notes), focusCheck: text(r.focusCheck),
  };
}

/** @param {string} period @param {string} key */
export function dropFlowDraft(period, key) {
  flowDrafts.delete(draftKey(period, key));
}

/** @param {any} data */
function isLate(data) {
  const today = localToday();
  return Boolean(data.late) || (typeof data.due === 'string' && data.due !== '' && !isClosed(data.recap) && today > data.due);
}

function localToday() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** @param {number} ms */
function paced(ms) {
  return ms * PACE;
}

/**
 * What a host other than the recap dialog adds: the journal dialog's queue entry ("queue") and its day
 * summary ("summary") say what the finale's button reads and does, hear of a save, and give the summary's
 * back button.
 * @typedef {object} FlowHostHooks
 * @property {(flow: any) => string} finaleLabel
 * @property {(flow: any) => void} finaleDone
 * @property {(flow: any) => void} saved
 * @property {(flow: any) => SafeHtml | string} back
 */

/** @type {Record<string, FlowHostHooks>} */
const hostHooks = {};

/** @param {'queue' | 'summary'} mode @param {FlowHostHooks} hooks */
export function setFlowHostHooks(mode, hooks) {
  hostHooks[mode] = hooks;
}

/**
 * Starts the flow in a host: the recap dialog ("dialog"), or an element of the journal dialog ("queue",
 * "summary").
 * @param {HTMLElement} host @param {Period} period @param {string} key @param {any} data @param {{ edit?: boolean, mode?: 'dialog' | 'queue' | 'summary' }} [options]
 */
export function startFlow(host, period, key, data, options = {}) {
  const mode = options.mode || 'dialog';
  const k = draftKey(period, key);
  if (!flowDrafts.has(k)) flowDrafts.set(k, draftOf(data.recap));
  const late = isLate(data);
  cancelTimers();
  recapFlow = {
    host, period, key, data, mode, draft: flowDrafts.get(k), steps: flowSteps(period, data, beatsPlayed()), i: 0,
    view: isClosed(data.recap) && !options.edit && mode !== 'summary' ? 'written' : 'steps', late, goalsBefore: null, goalsAfter: null,
    goalAnswer: null, goalAdded: null, saving: false, xp: null, xpShown: false, celebrate: null, status: '', statusError: false, token: 0, card: null, shareAdded: false,
  };
  const flow = recapFlow;
  renderFlow();
  if (!late) readGoals(flow).then((goals) => {
    if (recapFlow !== flow) return;
    flow.goalsBefore = goals;
    // Only the screens that read the goals are drawn again, so a pending move of another screen stays.
    if (flow.view === 'steps' && flow.steps[flow.i] === 'focusCheck' && focusCheckPassed(flow.data, goals)) flowGo(1);
    else if (flow.view === 'steps' && flow.steps[flow.i] === 'goalAsk') renderFlow();
  });
}

/** The goal figures of the recap's period, or null. @param {any} flow */
async function readGoals(flow) {
  const arg = flow.period === 'daily' ? 'dayKey' : flow.period === 'weekly' ? 'weekKey' : 'monthKey';
  let reply;
  try {
    reply = await invoke('read_goals_status', { [arg]: flow.key });
  } catch (_) {
    return null;
  }
  const view = reply[flow.period === 'daily' ? 'day' : flow.period === 'weekly' ? 'week' : 'month'];
  return {
    status: view && view.key === flow.key ? view : null,
    today: reply.today,
    streak: reply.streaks ? reply.streaks[flow.period] : null,
    goals: Array.isArray(reply.goals) ? reply.goals : [],
  };
}

/** @type {Array<ReturnType<typeof setTimeout>>} */
let timers = [];
/** @type {number[]} */
let frames = [];

function cancelTimers() {
  for (const t of timers) clearTimeout(t);
  for (const f of frames) cancelAnimationFrame(f);
  timers = [];
  frames = [];
}

/** Runs later, unless another render came first. @param {() => void} fn @param {number} ms */
function later(fn, ms) {
  const flow = recapFlow;
  const token = flow && flow.token;
  timers.push(setTimeout(() => {
    if (recapFlow === flow && flow.token === token) fn();
  }, ms));
}

/** Signed money in a reply's currency (see figureCurrency). @param {unknown} currency */
const signedMoney = (currency) => (/** @type {number} */ n) => money(n, { sign: true, currency: figureCurrency(currency) });

/**
 * Counts an element's figure from zero, as signed money or as the text given.
 * @param {Element | null} element @param {number} value @param {number} delay @param {number} duration @param {(n: number) => string} text @param {boolean} [landing]  marks the figure landed at the end
 */
function countUp(element, value, delay, duration, text, landing = false) {
  if (!element) return;
  if (reducedMotion()) {
    element.textContent = text(value);
    return;
  }
  element.textContent = text(0);
  const flow = recapFlow;
  const token = flow.token;
  later(() => {
    const start = performance.now();
    const step = () => {
      if (recapFlow !== flow || flow.token !== token) return;
      const t = Math.min(1, (performance.now() - start) / duration);
      element.textContent = text(value * (1 - (1 - t) ** 3));
      if (t < 1) frames.push(requestAnimationFrame(step));
      else if (landing) element.classList.add('is-landed');
    };
    frames.push(requestAnimationFrame(step));
  }, delay);
}

// ---- screens ----

function title() {
  const f = recapFlow;
  return f.period === 'daily' ? formatDate(f.key, 'fullNoYear').replace(/^(\w+) /, '$1, ') : String(f.data.label || '');
}

/** @param {unknown} rating @param {string} [cls] */
function starsHtml(rating, cls = 'rf-stars') {
  const n = Number(rating);
  if (!Number.isInteger(n) || n < 1) return '';
  return html`<span class="${cls}" aria-label="${`Rated ${n} of 5`}">${'★'.repeat(n)}<span class="rf-off">${'★'.repeat(Math.max(0, 5 - n))}</span></span>`;
}

/** A P&L in the currency a reply gives it (see figureCurrency). @param {unknown} v @param {unknown} currency */
function moneyOr(v, currency) {
  return typeof v === 'number' && Number.isFinite(v) ? money(v, { sign: true, currency: figureCurrency(currency) }) : '–';
}

/** The short P&L ("+$1.2K") where space is short. @param {unknown} v @param {unknown} currency */
function shortMoneyOr(v, currency) {
  return typeof v === 'number' && Number.isFinite(v) ? statMoney(v, moneyPrefix(figureCurrency(currency)), true) : '–';
}

/** @param {unknown} outcome */
function toneOf(outcome) {
  return outcomeTone(outcome);
}

/** The trade rows of a net beat shown before its list is measured; the rest come hidden. */
const NET_ROWS_FIRST = 16;

const CONTINUE = html`<p class="rf-hint">Click or press Space to continue</p>`;

/** @param {any} s */
function netHtml(s) {
  const f = recapFlow;
  const unit = PERIOD_INFO[/** @type {Period} */ (f.period)].unit;
  const daily = f.period === 'daily';
  const rows = daily ? (Array.isArray(s.trades) ? s.trades : []) : f.period === 'weekly' ? (Array.isArray(s.tradeList) ? s.tradeList : []) : [];
  const days = Array.isArray(s.days) ? s.days : [];
  let line = '';
  if (daily) {
    const green = rows.filter((t) => t && t.outcome === 'win').length;
    const even = rows.filter((t) => t && t.outcome === 'breakeven').length;
    line = rows.length ? `${green} of ${fmtCount(rows.length, 'trade')} finished green${even ? ` · ${even} breakeven` : ''}` : 'No trades this day';
  } else {
    const green = days.filter((d) => d && d.outcome === 'win').length;
    const even = days.filter((d) => d && d.outcome === 'breakeven').length;
    line = days.length ? `${green} of ${fmtCount(days.length, 'trading day')} finished green${even ? ` · ${even} flat` : ''}` : `No trades this ${unit}`;
  }
  // A daily row has no weekday cell: its own columns give the symbol the room the weekday takes in a week.
  const rowHtml = rows.map((t, i) => html`<li class="${classes('rf-trade', daily && 'is-day')}" style="${`--i:${i}`}"${attrs({ hidden: i >= NET_ROWS_FIRST })}>${f.period === 'weekly' ? html`<span class="rf-day">${formatDate(t.date, { weekday: 'short' })}</span>` : ''}<span class="rf-time">${t.time || '--:--'}</span><span class="rf-sym" title="${t.symbol || 'Unknown'}">${t.symbol || 'Unknown'}</span><span class="rf-side">${t.side || ''}</span><span class="${'rf-pnl ' + toneOf(t.outcome)}">${moneyOr(t.pnl, t.currency)}${breakevenBadge(t.outcome)}</span>${
    t.level === null || t.level === undefined ? html`<span class="rf-dots is-skipped">–</span>` : execDots(Number(t.level), 'rf-exec')}</li>`);
  const late = daily && f.late ? html`<p class="rf-late"><b>Late recap.</b> It is saved to your journal but no longer counts toward your goals.</p>` : '';
  const body = f.period === 'monthly' ? monthCalendarHtml(days) : html`<ul class="${classes('rf-trades', rows.length > 6 && 'is-compact')}">${rowHtml}</ul><p class="rf-more" hidden></p>`;
  // A net (or a day of the month) that adds trades of different currencies names none and says so.
  const mixed = figureCurrencyNoteHtml(s.currency, ...(f.period === 'monthly' ? days : rows).map((d) => d && d.currency));
  return html`<div class="rf-beat rf-net"><span class="rf-pill">Net result</span><p class="${'rf-big ' + toneOf(s.outcome)}" data-count="${String(Number(s.pnl) || 0)}">${moneyOr(s.pnl, s.currency)}</p><p class="rf-line">${line}</p>${mixed}${body}${late}${CONTINUE}</div>`;
}

/** @param {any[]} days */
function monthCalendarHtml(days) {
  const f = recapFlow;
  const first = `${f.key}-01`;
  const byDate = new Map(days.map((d) => [d.date, d]));
  const weekend = days.some((d) => weekdayIndex(d.date) >= 5);
  const cols = weekend ? 7 : 5;
  const biggest = Math.max(0, ...days.map((d) => Math.abs(Number(d.pnl) || 0))) || 1;
  const cells = [];
  // A month starting on a weekend day the calendar leaves out starts with the Monday's row.
  const lead = weekdayIndex(first) < cols ? weekdayIndex(first) : 0;
  for (let i = 0; i < lead; i += 1) cells.push(html`<span class="rf-cal-cell is-blank"></span>`);
  let order = 0;
  for (let day = first; day.slice(0, 7) === f.key; day = shiftDay(day, 1)) {
    const w = weekdayIndex(day);
    if (w >= cols) continue;
    const d = byDate.get(day);
    if (!d) {
      cells.push(html`<span class="rf-cal-cell"><small>${String(keyDate(day).getDate())}</small></span>`);
      continue;
    }
    const strength = 0.25 + 0.75 * (Math.abs(Number(d.pnl) || 0) / biggest);
    cells.push(html`<span class="${'rf-cal-cell is-traded ' + toneOf(d.outcome)}" style="${`--s:${strength.toFixed(3)};--i:${order}`}"><small>${String(keyDate(day).getDate())}</small><b>${shortMoneyOr(d.pnl, d.currency)}</b>${breakevenBadge(d.outcome)}</span>`);
    order += 1;
  }
  return html`<div class="rf-cal" style="${`--cols:${cols}`}">${cells}</div>`;
}

/** @param {any} s @param {'days' | 'weeks'} kind */
function barsHtml(s, kind) {
  const items = Array.isArray(s[kind]) ? s[kind] : [];
  const biggest = Math.max(0, ...items.map((d) => Math.abs(Number(d.pnl) || 0))) || 1;
  const heights = items.map((d) => Math.max(4, Math.round((Math.abs(Number(d.pnl) || 0) / biggest) * 170)));
  const up = Math.max(0, ...items.map((d, i) => ((Number(d.pnl) || 0) >= 0 ? heights[i] : 0)));
  const down = Math.max(0, ...items.map((d, i) => ((Number(d.pnl) || 0) < 0 ? heights[i] : 0)));
  const bars = items.map((d, i) => {
    const positive = (Number(d.pnl) || 0) >= 0;
    const label = kind === 'days' ? formatDate(d.date, { weekday: 'short' }) : formatDate(d.start, 'short');
    const value = html`<span class="rf-bar-value">${moneyOr(d.pnl, d.currency)}</span>`;
    const fill = html`<span class="rf-bar-fill" style="${`--h:${heights[i]}px`}"></span>`;
    return html`<div class="${'rf-bar ' + (positive ? 'is-up ' : 'is-down ') + toneOf(d.outcome)}" style="${`--i:${i}`}"><div class="rf-bar-up">${positive ? [value, fill] : ''}</div><div class="rf-bar-down">${positive ? '' : [fill, value]}</div><small>${label}</small>${breakevenBadge(d.outcome)}${
      d.level === null || d.level === undefined ? '' : execDots(Math.round(Number(d.level)), 'rf-exec')}<span class="rf-recapped">${d.recap ? '✓' : '–'}</span></div>`;
  });
  const recapped = items.filter((d) => d && d.recap).length;
  const hint = kind === 'days' ? `${Number(s.recapped) || recapped} of ${fmtCount(items.length, 'day')} recapped` : `${recapped} of ${fmtCount(items.length, 'week')} recapped`;
  return html`<div class="rf-beat rf-bars-beat"><span class="rf-pill">${kind === 'days' ? 'Day by day' : 'Week by week'}</span><p class="rf-line">${fmtCount(Number(s.trades) || 0, 'trade')} · <span class="${toneOf(s.outcome)}">${moneyOr(s.pnl, s.currency)}</span></p><div class="rf-bars" style="${`--up:${up ? up + 22 : 0}px;--down:${down ? down + 22 : 0}px`}">${bars}</div><p class="rf-line">${hint}</p>${
    figureCurrencyNoteHtml(s.currency, ...items.map((d) => d && d.currency))}${CONTINUE}</div>`;
}

/** @param {any} s */
function bestHtml(s) {
  const f = recapFlow;
  const b = s.bestTrade || {};
  const decimals = Math.max(decimalsOf(b.entry), decimalsOf(b.exit));
  /** @param {unknown} v */
  const price = (v) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(decimals) : '');
  const qty = Number(b.qty);
  let size = '';
  if (Number.isFinite(qty) && qty > 0) size = b.sizeUnit === 'lot' || b.sizeUnit === 'contract' ? fmtCount(qty, b.sizeUnit) : `Size ${qty}`;
  const when = (/** @type {unknown} */ time) => {
    if (!time) return '';
    if (f.period === 'weekly') return `${formatDate(b.date, { weekday: 'short' })} ${time}`;
    if (f.period === 'monthly') return `${formatDate(b.date, 'weekdayShort')} ${time}`;
    return String(time);
  };
  const facts = [];
  facts.push(['Trade', [b.symbol || 'Unknown', b.side, size].filter(Boolean).join(' · '), '']);
  if (price(b.entry)) facts.push(['Open', price(b.entry), when(b.time)]);
  if (price(b.exit)) facts.push(['Close', price(b.exit), b.exitTime ? String(b.exitTime) : '']);
  if (price(b.entry) && price(b.exit)) {
    const move = (b.exit - b.entry) * (b.side === 'Short' ? -1 : 1);
    facts.push(['Move', `${move >= 0 ? '+' : '−'}${Math.abs(move).toFixed(decimals)}`, 'points']);
  }
  const level = b.level === null || b.level === undefined ? null : Number(b.level);
  const factHtml = facts.map(([label, value, sub], i) => html`<div class="rf-fact" style="${`--i:${i}`}"><span>${label}</span><b>${value}</b>${sub ? html`<small>${sub}</small>` : ''}</div>`);
  const exec = level === null ? '' : html`<div class="rf-fact" style="${`--i:${facts.length}`}"><span>Execution</span>${execDots(level, 'rf-exec')}<small>${`${level} of 5`}</small></div>`;
  return html`<div class="rf-beat rf-best"><span class="rf-pill">Best trade</span><p class="rf-big positive" data-count="${String(Number(b.pnl) || 0)}">${moneyOr(b.pnl, b.currency)}</p><div class="rf-best-card"><div class="rf-shot"></div><div class="rf-facts">${factHtml}${exec}</div></div>${CONTINUE}</div>`;
}

/** @param {unknown} v */
function decimalsOf(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return 0;
  const text = String(v);
  const dot = text.indexOf('.');
  return dot < 0 ? 0 : Math.min(8, text.length - dot - 1);
}

/** @param {any} s */
export function wordsTakeawayHtml(s) {
  const f = recapFlow;
  const unit = PERIOD_INFO[/** @type {Period} */ (f.period)].unit;
  const t = wordsTakeaway(s);
  const parts = [];
  if (t.kept) parts.push(html`<p>${`Focus kept on ${t.kept.yes} of ${fmtCount(t.kept.days, 'day')}${t.kept.partly ? `, partly on ${t.kept.partly}` : ''}.`}</p>`);
  if (t.improve) {
    const on = f.draft.focus.trim() === t.improve.text.trim();
    parts.push(html`<p>You wrote <b>${`“${t.improve.text}”`}</b>${` under improve on ${t.improve.count} days.`} <button type="button" class="${classes('btn rf-make-focus', on && 'is-on')}" aria-pressed="${String(on)}" data-action="rf-make-focus" data-line="${t.improve.text}">${on ? `✓ Next ${unit}’s focus` : `Make it next ${unit}’s focus`}</button></p>`);
  } else if (t.wentWell) {
    parts.push(html`<p><b>${`“${t.wentWell.text}”`}</b>${` went well on ${t.wentWell.count} days.`}</p>`);
  }
  return parts.length ? html`<div class="rf-takeaway">${parts}</div>` : '';
}

/** @param {any} s */
function wordsHtml(s) {
  const f = recapFlow;
  const entries = (Array.isArray(s.answers) ? s.answers : []).map((a, i) => {
    const day = f.period === 'monthly' ? `Week of ${formatDate(a.date, 'longNoYear')}` : formatDate(a.date, 'weekday');
    const lines = [...(Array.isArray(a.wentWell) ? a.wentWell : []).map((l) => html`<li class="rf-well">${l}</li>`), ...(Array.isArray(a.improve) ? a.improve : []).map((l) => html`<li class="rf-improve">${l}</li>`)];
    const focus = hasText(a.focus) ? html`<li class="rf-focus">${`Focus: ${a.focus}`}${a.focusKept && KEPT[a.focusKept] ? html` <span class="rf-kept">${KEPT[a.focusKept]}</span>` : ''}</li>` : '';
    const empty = !lines.length && !focus ? html`<li class="rf-rated">Rated only</li>` : '';
    return html`<li class="rf-entry" style="${`--i:${i}`}"><header><b>${day}</b>${starsHtml(a.rating)}</header><ul>${lines}${focus}${empty}</ul></li>`;
  });
  return html`<div class="rf-beat rf-words" data-stay><h3>In your words</h3>${wordsTakeawayHtml(s)}<ol class="rf-entries">${entries}</ol>${CONTINUE}</div>`;
}

/** @param {any} s */
function disciplineHtml(s) {
  const f = recapFlow;
  const unit = PERIOD_INFO[/** @type {Period} */ (f.period)].unit;
  const items = Array.isArray(f.period === 'weekly' ? s.days : s.weeks) ? (f.period === 'weekly' ? s.days : s.weeks) : [];
  const d = s.discipline || {};
  const bars = items.map((it, i) => {
    const v = typeof it.discipline === 'number' ? Math.round(it.discipline) : null;
    const label = f.period === 'weekly' ? formatDate(it.date, { weekday: 'short' }) : formatDate(it.start, 'short');
    return html`<div class="${classes('rf-dbar', v === null && 'is-empty')}" style="${`--v:${v ?? 0};--i:${i}`}"><span class="rf-dbar-fill"></span><b>${v === null ? '–' : `${v}%`}</b><small>${label}</small></div>`;
  });
  const change = typeof d.current === 'number' && typeof d.previous === 'number' && d.current !== d.previous ? d.current - d.previous : null;
  return html`<div class="rf-beat rf-discipline"><h3>${`Discipline this ${unit}`}</h3><div class="rf-dbars">${bars}</div><p class="rf-line"><b>${`${d.current}%`}</b>${typeof d.previous === 'number' ? ` · last ${unit} ${d.previous}%` : ''}${
    change !== null ? html` <span class="${change > 0 ? 'positive' : 'negative'}">${`${change > 0 ? '+' : '−'}${Math.abs(change)}`}</span>` : ''}</p>${CONTINUE}</div>`;
}

/** @param {any} s */
function mistakeHtml(s) {
  const m = s.topMistake || {};
  return html`<div class="rf-beat rf-mistake"><h3>Most common mistake</h3><p class="rf-big">${String(m.label || '')}</p><p class="rf-line">${fmtCount(Number(m.count) || 0, 'trade')} · <span class="${toneOf(Number(m.pnl) < 0 ? 'loss' : 'win')}">${moneyOr(m.pnl, m.currency)}</span></p>${figureCurrencyNoteHtml(m.currency)}${CONTINUE}</div>`;
}

/** @param {any} s */
function cleanHtml(s) {
  const f = recapFlow;
  const unit = PERIOD_INFO[/** @type {Period} */ (f.period)].unit;
  const c = s.clean || {};
  const before = s.previousClean && typeof s.previousClean.rate === 'number' ? s.previousClean.rate : null;
  const rate = typeof c.rate === 'number' ? c.rate : null;
  const change = rate !== null && before !== null && rate !== before ? rate - before : null;
  return html`<div class="rf-beat rf-clean"><h3>Clean trades</h3><p class="rf-big" data-percent="${String(rate ?? '')}">${rate === null ? '—' : `${rate}%`}</p><p class="rf-line">${`${Number(c.clean) || 0} of ${fmtCount(Number(c.journalled) || 0, 'journalled trade')}`}${before !== null ? ` · last ${unit} ${before}%` : ''}${
    change !== null ? html` <span class="${change > 0 ? 'positive' : 'negative'}">${`${change > 0 ? '+' : '−'}${Math.abs(change)}`}</span>` : ''}</p>${CONTINUE}</div>`;
}


/** @param {unknown} v */
function present(v) {
  return v !== null && v !== undefined && v !== '' && Number.isFinite(Number(v));
}

const RING_R = 52;
const RING_LEN = 2 * Math.PI * RING_R;
const RADAR_C = 120;
const RADAR_R = 84;

/** The radar's points for five values 0..100. @param {readonly unknown[]} values */
function radarPoints(values) {
  return SCORE_AXES.map((_, i) => {
    const v = Math.max(0, Math.min(100, Number(values[i]) || 0)) / 100;
    const a = -Math.PI / 2 + (i * 2 * Math.PI) / SCORE_AXES.length;
    return [RADAR_C + Math.cos(a) * RADAR_R * v, RADAR_C + Math.sin(a) * RADAR_R * v];
  });
}

/** @param {number[][]} points */
function pointsText(points) {
  return points.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ');
}

/** The part of the Trading score that moved most. @param {any} trading */
function movedPart(trading) {
  const before = Array.isArray(trading.valuesBefore) ? trading.valuesBefore : [];
  const after = Array.isArray(trading.valuesAfter) ? trading.valuesAfter : [];
  let most = -1;
  let at = 0;
  SCORE_AXES.forEach((_, i) => {
    const d = Math.abs((Number(after[i]) || 0) - (Number(before[i]) || 0));
    if (d > most) {
      most = d;
      at = i;
    }
  });
  return at;
}

/** Up (or new) is green, down red. @param {any} part */
function changeTone(part) {
  const change = scoreChange(part.before, part.after);
  return change.isNew || (change.delta !== null && change.delta > 0) ? 'is-up' : change.delta !== null && change.delta < 0 ? 'is-down' : '';
}

/** @param {any} s */
function scoresHtml(s) {
  const sc = s.scores || {};
  const parts = [];
  const disc = sc.discipline || {};
  if (present(disc.after)) {
    const change = changeText(scoreChange(disc.before, disc.after));
    parts.push(html`<div class="${'rf-score rf-score-ring ' + changeTone(disc)}"><div class="rf-ring-box"><svg class="rf-ring" viewBox="0 0 128 128" aria-hidden="true"><circle class="rf-ring-track" cx="64" cy="64" r="${RING_R}"></circle><circle class="rf-ring-fill" cx="64" cy="64" r="${RING_R}" stroke-dasharray="${RING_LEN.toFixed(2)}" stroke-dashoffset="${(RING_LEN * (1 - Number(disc.after) / 100)).toFixed(2)}"></circle></svg><b class="rf-ring-num">${String(Math.round(Number(disc.after)))}</b></div><h4>Discipline</h4><p class="rf-score-change">${change}</p><p class="rf-score-reason">${dayScoreReason('discipline', sc)}</p></div>`);
  }
  const trading = sc.trading || {};
  if (present(trading.after)) {
    const change = changeText(scoreChange(trading.before, trading.after));
    const tone = changeTone(trading);
    const after = radarPoints(trading.valuesAfter || []);
    const moved = movedPart(trading);
    const grid = [0.25, 0.5, 0.75, 1].map((k) => html`<polygon class="rf-radar-grid" points="${pointsText(radarPoints(SCORE_AXES.map(() => k * 100)))}"></polygon>`);
    const labels = SCORE_AXES.map((label, i) => {
      const a = -Math.PI / 2 + (i * 2 * Math.PI) / SCORE_AXES.length;
      const x = RADAR_C + Math.cos(a) * (RADAR_R + 18);
      const y = RADAR_C + Math.sin(a) * (RADAR_R + 18) + 4;
      return html`<text class="${classes('rf-radar-label', i === moved && 'is-moved')}" x="${x.toFixed(1)}" y="${y.toFixed(1)}" text-anchor="${Math.abs(Math.cos(a)) < 0.2 ? 'middle' : Math.cos(a) > 0 ? 'start' : 'end'}">${label}</text>`;
    });
    const old = Array.isArray(trading.valuesBefore) && present(trading.before) ? html`<polygon class="rf-radar-old" points="${pointsText(radarPoints(trading.valuesBefore))}"></polygon>` : '';
    parts.push(html`<div class="${'rf-score rf-score-radar ' + tone}"><svg class="rf-radar" viewBox="-40 0 320 240" aria-hidden="true">${grid}${old}<polygon class="rf-radar-new" points="${pointsText(after)}"></polygon><circle class="rf-radar-dot" cx="${after[moved][0].toFixed(1)}" cy="${after[moved][1].toFixed(1)}" r="5"></circle>${labels}</svg><h4>${`Trading score ${Math.round(Number(trading.after))}`}</h4><p class="rf-score-change">${change}</p><p class="rf-score-reason">${dayScoreReason('trading', sc)}</p></div>`);
  }
  const m = s.costliestMistake;
  const mistake = m && m.label !== undefined
    ? html`<p class="rf-line rf-scores-mistake">${`Costliest mistake: ${m.label} · ${fmtCount(Number(m.trades) || 0, 'trade')} · ${moneyOr(m.pnl, m.currency)}`}</p>` : '';
  return html`<div class="rf-beat rf-scores"><span class="rf-pill">Your scores</span><div class="rf-scores-row">${parts}</div>${mistake}${m && m.label !== undefined ? figureCurrencyNoteHtml(m.currency) : ''}<p class="rf-note">30-day scores, before and after this day</p>${CONTINUE}</div>`;
}

/** Morphs the ring, its number and the radar from the old values to the new. @param {HTMLElement} el @param {any} s */
function playScores(el, s) {
  const sc = s.scores || {};
  const disc = sc.discipline || {};
  const trading = sc.trading || {};
  const ring = /** @type {SVGCircleElement | null} */ (el.querySelector('.rf-ring-fill'));
  const num = el.querySelector('.rf-ring-num');
  const radar = el.querySelector('.rf-radar-new');
  const dot = el.querySelector('.rf-radar-dot');
  const fromDisc = present(disc.before) ? Number(disc.before) : 0;
  const toDisc = Number(disc.after) || 0;
  const fromVals = Array.isArray(trading.valuesBefore) && present(trading.before) ? trading.valuesBefore : SCORE_AXES.map(() => 0);
  const toVals = Array.isArray(trading.valuesAfter) ? trading.valuesAfter : [];
  const moved = movedPart(trading);
  /** @param {number} t */
  const frame = (t) => {
    const e = 1 - (1 - t) ** 3;
    const d = fromDisc + (toDisc - fromDisc) * e;
    if (ring) ring.setAttribute('stroke-dashoffset', (RING_LEN * (1 - d / 100)).toFixed(2));
    if (num) num.textContent = String(Math.round(d));
    if (radar) {
      const pts = radarPoints(SCORE_AXES.map((_, i) => (Number(fromVals[i]) || 0) + ((Number(toVals[i]) || 0) - (Number(fromVals[i]) || 0)) * e));
      radar.setAttribute('points', pointsText(pts));
      if (dot) {
        dot.setAttribute('cx', pts[moved][0].toFixed(1));
        dot.setAttribute('cy', pts[moved][1].toFixed(1));
      }
    }
  };
  const beat = el.querySelector('.rf-scores') || el;
  if (reducedMotion()) {
    frame(1);
    beat.classList.add('is-changed', 'is-mistake');
    return paced(2900);
  }
  frame(0);
  animate(paced(250), paced(1200), frame);
  later(() => beat.classList.add('is-pulse'), paced(1450));
  later(() => beat.classList.add('is-changed'), paced(1550));
  later(() => beat.classList.add('is-mistake'), paced(1900));
  return paced(2900);
}

/** Runs a frame callback from 0 to 1 over a duration, after a delay, for the current render only. @param {number} delay @param {number} duration @param {(t: number) => void} step */
function animate(delay, duration, step) {
  const flow = recapFlow;
  const token = flow.token;
  later(() => {
    const start = performance.now();
    const tick = () => {
      if (recapFlow !== flow || flow.token !== token) return;
      const t = Math.min(1, (performance.now() - start) / Math.max(1, duration));
      step(t);
      if (t < 1) frames.push(requestAnimationFrame(tick));
    };
    frames.push(requestAnimationFrame(tick));
  }, delay);
}

const EQ_W = 800;
const EQ_H = 260;
const EQ_M = 14;

/** @param {any} s */
function equityGeometry(s) {
  const eq = equityPoints(s);
  const all = [...eq.points, ...eq.previous];
  const lo = Math.min(...all);
  const hi = Math.max(...all);
  const span = hi - lo || 1;
  const n = Math.max(eq.points.length, eq.previous.length, 2);
  /** @param {number} i */
  const x = (i) => EQ_M + (i / (n - 1)) * (EQ_W - 2 * EQ_M);
  /** @param {number} v */
  const y = (v) => EQ_M + (1 - (v - lo) / span) * (EQ_H - 2 * EQ_M);
  return { eq, x, y };
}

/** @param {number[]} values @param {(i: number) => number} x @param {(v: number) => number} y */
function linePath(values, x, y) {
  return values.map((v, i) => `${i ? 'L' : 'M'}${x(i).toFixed(1)},${y(v).toFixed(1)}`).join('');
}

/** @param {any} s */
function equityHtml(s) {
  const { eq, x, y } = equityGeometry(s);
  const e = s.equity || {};
  const end = eq.points[eq.points.length - 1];
  const currency = figureCurrency(e.currency);
  const endText = money(end, { sign: !eq.hasBalance, currency });
  const chips = [
    html`<span class="rf-chip">${eq.hasBalance ? `Start ${money(eq.start, { currency })}` : `From ${money(0, { digits: 0, currency })}`}</span>`,
    html`<span class="rf-chip">This month <b class="${toneOf(s.outcome)}">${moneyOr(s.pnl, s.currency)}</b></span>`,
  ];
  // Last month's P&L alone adds last month's trades: their currency, where the story names it.
  const previousCurrency = 'previousCurrency' in e ? e.previousCurrency : e.currency;
  if (eq.previous.length) chips.push(html`<span class="rf-chip">Last month <b>${moneyOr(e.previousPnl, previousCurrency)}</b></span>`);
  // A line that adds accounts of different currencies names none and says so, as the dashboard does.
  const mixed = e.currency === null ? mixedCurrencyNoteHtml() : '';
  const last = eq.points.length - 1;
  return html`<div class="rf-beat rf-equity"><span class="rf-pill">${eq.hasBalance ? 'Equity curve' : 'P&L curve'}</span><p class="${'rf-big rf-eq-end ' + toneOf(s.outcome)}">${endText}</p><svg class="rf-eq" viewBox="${`0 0 ${EQ_W} ${EQ_H}`}" aria-hidden="true"><line class="rf-eq-base" x1="${EQ_M}" x2="${EQ_W - EQ_M}" y1="${y(eq.start).toFixed(1)}" y2="${y(eq.start).toFixed(1)}"></line>${
    eq.previous.length ? html`<path class="rf-eq-prev" d="${linePath(eq.previous, x, y)}"></path>` : ''}<path class="${'rf-eq-line ' + toneOf(s.outcome)}" d="${linePath(eq.points, x, y)}"></path><circle class="${'rf-eq-dot ' + toneOf(s.outcome)}" cx="${x(last).toFixed(1)}" cy="${y(end).toFixed(1)}" r="6"></circle></svg><p class="rf-eq-readout"></p><div class="rf-chips">${chips}</div>${mixed}${CONTINUE}</div>`;
}

/** Draws the curve left to right with a dot at its tip, the end value and the day's readout following. @param {HTMLElement} el @param {any} s */
function playEquity(el, s) {
  const { eq, x, y } = equityGeometry(s);
  const days = Array.isArray(s.days) ? s.days : [];
  const path = el.querySelector('.rf-eq-line');
  const dot = el.querySelector('.rf-eq-dot');
  const endEl = el.querySelector('.rf-eq-end');
  const readout = el.querySelector('.rf-eq-readout');
  const pts = eq.points;
  const currency = figureCurrency(s.equity && s.equity.currency);
  if (reducedMotion() || pts.length < 2) return paced(2600);
  const draw = Math.min(3200, 700 + 140 * days.length);
  /** @param {number} t */
  const frame = (t) => {
    const at = t * (pts.length - 1);
    const i = Math.floor(at);
    const part = at - i;
    const shown = pts.slice(0, i + 1);
    const tipValue = i + 1 < pts.length ? pts[i] + (pts[i + 1] - pts[i]) * part : pts[i];
    const tipX = i + 1 < pts.length ? x(i) + (x(i + 1) - x(i)) * part : x(i);
    path?.setAttribute('d', `${linePath(shown, x, y)}L${tipX.toFixed(1)},${y(tipValue).toFixed(1)}`);
    dot?.setAttribute('cx', tipX.toFixed(1));
    dot?.setAttribute('cy', y(tipValue).toFixed(1));
    if (endEl) endEl.textContent = money(tipValue, { sign: !eq.hasBalance, currency });
    const day = days[Math.max(0, Math.min(days.length - 1, Math.round(at) - 1))];
    if (readout && day && at >= 0.5) readout.textContent = `${formatDate(day.date, 'weekdayShort')} · ${moneyOr(day.pnl, day.currency)}`;
  };
  frame(0);
  animate(paced(450), paced(draw), frame);
  return paced(450 + draw + 900);
}

/** @param {any} _s */
function cardBeatHtml(_s) {
  const f = recapFlow;
  return html`<div class="rf-beat rf-card-beat" data-stay><span class="rf-pill">${`Your ${PERIOD_INFO[/** @type {Period} */ (f.period)].unit} in one card`}</span><div class="rf-share-slot">${shareCardHtml(f, { beat: true })}</div></div>`;
}

/** Paints the card; when it cannot be drawn the flow moves on at once. @param {HTMLElement} el */
function playCard(el) {
  const f = recapFlow;
  const token = f.token;
  const section = el.querySelector('.rf-share');
  const current = () => recapFlow === f && f.token === token;
  if (!section) {
    later(() => flowGo(1), 0);
    return null;
  }
  paintShareCard(section, f, current).then((ok) => {
    if (!ok && current()) flowGo(1);
  });
  return null;
}

/** Draws the share section again after a change of style or hidden money, keeping the screen. */
function redrawShare() {
  const f = recapFlow;
  if (!f) return;
  const slot = f.host.querySelector('.rf-share-slot');
  if (!slot) return;
  const token = f.token;
  keepFocus(slot, () => setHtml(/** @type {HTMLElement} */ (slot), shareCardHtml(f, { beat: f.view === 'steps' })));
  const section = slot.querySelector('.rf-share');
  if (section) paintShareCard(section, f, () => recapFlow === f && f.token === token);
}

setShareHost(() => recapFlow, redrawShare);

/** @type {Record<string, { screen: (s: any) => SafeHtml, play: (el: HTMLElement, s: any) => number | null }>} */
const BEATS = {
  net: {
    screen: netHtml,
    play(el, s) {
      countUp(el.querySelector('.rf-big'), Number(s.pnl) || 0, paced(250), paced(1400), signedMoney(s.currency), true);
      const rows = /** @type {HTMLElement[]} */ ([...el.querySelectorAll('.rf-trade')]);
      const list = /** @type {HTMLElement | null} */ (el.querySelector('.rf-trades'));
      let shown = rows.length;
      if (list) {
        // Rows past the first few come hidden, so a week of hundreds of trades lays out only the rows
        // that could show: more are shown, twice as many each time, while every shown row fits. Measured
        // by layout, not by the rows' entrance transforms; every shown row is measured before any is
        // hidden, as hiding one between two measures would lay the list out again for each row.
        shown = Math.min(rows.length, NET_ROWS_FIRST);
        for (;;) {
          const height = list.clientHeight;
          const past = rows.slice(0, shown).findIndex((row) => row.offsetTop + row.offsetHeight > height + 1);
          if (past >= 0) {
            shown = past;
            break;
          }
          if (shown === rows.length) break;
          const more = Math.min(rows.length, shown * 2);
          for (const row of rows.slice(shown, more)) row.hidden = false;
          shown = more;
        }
        for (const row of rows.slice(shown)) row.hidden = true;
        const more = /** @type {HTMLElement | null} */ (el.querySelector('.rf-more'));
        if (more && shown < rows.length) {
          more.hidden = false;
          more.textContent = `+${rows.length - shown} ${rows.length - shown === 1 ? 'more trade' : 'more trades'}`;
        }
      }
      const gap = shown ? Math.min(90, 900 / shown) : 0;
      el.style.setProperty('--gap', `${paced(gap)}ms`);
      el.style.setProperty('--pace', String(PACE));
      if (recapFlow.period === 'monthly') {
        const days = el.querySelectorAll('.rf-cal-cell.is-traded').length;
        el.style.setProperty('--gap', `${paced(Math.min(55, 1300 / Math.max(1, days)))}ms`);
        return paced(Math.max(2400, 350 + Math.min(55, 1300 / Math.max(1, days)) * days + 700));
      }
      return paced(Math.max(2400, 1300 + gap * shown + 200 + 700));
    },
  },
  days: { screen: (s) => barsHtml(s, 'days'), play: (el, s) => barsPlay(el, (s.days || []).length) },
  weeks: { screen: (s) => barsHtml(s, 'weeks'), play: (el, s) => barsPlay(el, (s.weeks || []).length) },
  best: {
    screen: bestHtml,
    play(el, s) {
      countUp(el.querySelector('.rf-big'), Number(s.bestTrade && s.bestTrade.pnl) || 0, 0, paced(900), signedMoney(s.bestTrade && s.bestTrade.currency), true);
      loadBestShot(el, s.bestTrade);
      return paced(4200);
    },
  },
  scores: { screen: scoresHtml, play: playScores },
  equity: { screen: equityHtml, play: playEquity },
  card: { screen: cardBeatHtml, play: playCard },
  words: { screen: wordsHtml, play: () => null },
  discipline: {
    screen: disciplineHtml,
    play(el) {
      const n = el.querySelectorAll('.rf-dbar').length;
      el.style.setProperty('--gap', `${paced(110)}ms`);
      return paced(650 + 110 * n);
    },
  },
  mistake: { screen: mistakeHtml, play: () => paced(800) },
  clean: {
    screen: cleanHtml,
    play(el, s) {
      const rate = s.clean && typeof s.clean.rate === 'number' ? s.clean.rate : null;
      if (rate !== null) countUp(el.querySelector('.rf-big'), rate, 0, paced(700), (n) => `${Math.round(n)}%`);
      return paced(900);
    },
  },
};

/** @param {HTMLElement} el @param {number} n */
function barsPlay(el, n) {
  el.style.setProperty('--gap', `${paced(150)}ms`);
  el.style.setProperty('--start', `${paced(250)}ms`);
  return paced(250 + 150 * n + 800);
}

/** The best trade's first screenshot; any failure leaves it out. @param {HTMLElement} el @param {any} best */
async function loadBestShot(el, best) {
  if (!best || best.rowIndex === undefined) return;
  const flow = recapFlow;
  const token = flow.token;
  try {
    const list = await invoke('list_trade_screenshots', { accountId: 'all' });
    const shots = Array.isArray(list) ? list : [];
    const shot = shots.find((/** @type {any} */ x) => x && x.rowIndex === best.rowIndex);
    if (!shot) return;
    const src = await screenshotUrl(String(shot.id), false);
    if (recapFlow !== flow || flow.token !== token) return;
    const img = document.createElement('img');
    img.src = src;
    img.alt = typeof shot.caption === 'string' && shot.caption ? shot.caption : 'Best trade screenshot';
    el.querySelector('.rf-shot')?.replaceChildren(img);
  } catch (_) {
    // no picture
  }
}

// ---- questions ----

function ratingHtml() {
  const f = recapFlow;
  const stars = [1, 2, 3, 4, 5].map((n) => html`<button type="button" class="${classes('rf-star', f.draft.rating !== null && n <= f.draft.rating && 'is-on')}" aria-label="${`${n} of 5`}" aria-pressed="${String(f.draft.rating === n)}" data-action="rf-rate" data-rating="${String(n)}">★</button>`);
  return html`<div class="rf-question"><h3 class="rf-prompt">How was the day?</h3><div class="rf-stars-pick">${stars}</div><p class="rf-hint">Pick one to continue, or press 1–5</p></div>`;
}

function focusCheckHtml() {
  const f = recapFlow;
  const prev = f.data.previousFocus || {};
  const choices = [['yes', 'Yes'], ['partly', 'Partly'], ['no', 'No']].map(([v, label]) => html`<button type="button" class="${classes('btn rf-choice', f.draft.focusCheck === v && 'is-on')}" aria-pressed="${String(f.draft.focusCheck === v)}" data-action="rf-check" data-value="${v}">${label}</button>`);
  return html`<div class="rf-question"><p class="rf-eyebrow-small">${focusCheckLabel(String(prev.from || ''), f.key)}</p><p class="rf-quote">${`“${prev.text || ''}”`}</p><h3 class="rf-prompt">Did you stick to it?</h3><div class="rf-choices">${choices}</div></div>`;
}

/** @param {'wentWell' | 'improve' | 'focus' | 'notes'} question */
function textQuestionHtml(question) {
  const f = recapFlow;
  const q = questionFor(question, f.period, f.data.story, { improve: f.draft.improve, money: (n, currency) => money(n, { sign: true, currency: figureCurrency(currency) }) });
  const value = f.draft[question];
  const quick = q.quick.map((text) => {
    const on = question === 'focus' ? value.trim() === text.trim() : value.split('\n').some((/** @type {string} */ l) => l.trim() === text.trim());
    return html`<button type="button" class="${classes('rf-quick', on && 'is-on')}" aria-pressed="${String(on)}" data-action="rf-quick" data-text="${text}">${text}</button>`;
  });
  const label = question === 'focus' ? PERIOD_INFO[/** @type {Period} */ (f.period)].focus : FIELD_LABEL[question];
  const placeholder = question === 'focus' ? 'Or write your own' : question === 'notes' ? 'Optional' : 'Write a line, or tap a quick answer';
  const why = q.suggestions.map((g) => html`<li><b>${g.label}</b> · ${g.why}</li>`);
  return html`<div class="rf-question"><h3 class="rf-prompt" id="rf-prompt">${q.prompt}</h3>${quick.length ? html`<div class="rf-quicks">${quick}</div>` : ''}<textarea class="rf-text" rows="${question === 'focus' ? '2' : '4'}" maxlength="5000" aria-label="${label}" placeholder="${placeholder}" data-field="${question}" data-on-input="rf-input">${value}</textarea>${
    why.length ? html`<ul class="rf-why">${why}</ul>` : ''}<p class="rf-hint">Ctrl+Enter to continue</p></div>`;
}

function goalAskHtml() {
  const f = recapFlow;
  const focus = f.draft.focus.trim();
  const period = /** @type {Period} */ (f.period);
  const unit = PERIOD_INFO[period].unit;
  const today = (f.goalsBefore && f.goalsBefore.today) || pageToday();
  const first = goalFirstDay(period, f.key, String(f.data.end || f.key), weekendsOn(), today);
  if (f.goalAdded && f.goalAdded.focus === focus) return goalAddedHtml(first, today);
  const answer = f.goalAnswer && f.goalAnswer.focus === focus ? f.goalAnswer : null;
  const exists = goalExists(goalsOf(f), period, focus, today);
  if (exists || answer) {
    let text = '';
    if (!answer) text = `“${focus}” is already one of your ${period} goals.`;
    else if (answer.answer === 'just') text = `Added for ${dayWord(answer.first, today)} only. Tick it off in Today.`;
    else if (answer.answer === 'every') text = `Added. “${focus}” is a daily goal from ${dayWord(answer.first, today)}.`;
    else if (answer.answer === 'add') text = `Added. “${focus}” starts on ${formatDate(answer.first, 'longNoYear')}.`;
    else text = 'No goal was added.';
    return html`<div class="rf-question rf-goal"><p class="rf-line">${text}</p><button type="button" class="btn accent-btn" data-action="rf-next">Continue</button></div>`;
  }
  const quote = html`<b>${`“${focus}”`}</b>`;
  if (period === 'daily') {
    const day = dayWord(first, today);
    return html`<div class="rf-question rf-goal"><h3 class="rf-prompt">Make this a goal?</h3><p>${quote}${` becomes a goal you tick off in Today, worth 2 points. Just for ${day}, or every day? You can change or remove it any time in Goals.`}</p><div class="rf-choices"><button type="button" class="btn" data-action="rf-goal" data-answer="just" data-first="${first}">${`Just ${day}`}</button><button type="button" class="btn accent-btn" data-action="rf-goal" data-answer="every" data-first="${first}">Every day</button><button type="button" class="btn" data-action="rf-goal" data-answer="no" data-first="${first}">Not now</button></div></div>`;
  }
  return html`<div class="rf-question rf-goal"><h3 class="rf-prompt">${`Make this a ${period} goal?`}</h3><p>${quote}${` will appear in Goals from next ${unit} (${formatDate(first, 'longNoYear')}), and you tick it off each ${unit}. It’s worth 2 points. You can change or remove it any time in Goals.`}</p><div class="rf-choices"><button type="button" class="btn accent-btn" data-action="rf-goal" data-answer="add" data-first="${first}">Add as a goal</button><button type="button" class="btn" data-action="rf-goal" data-answer="no" data-first="${first}">Not now</button></div></div>`;
}

/** @param {any} f */
function goalsOf(f) {
  return (f.goalsBefore && f.goalsBefore.goals) || (goalsState.status && goalsState.status.goals) || [];
}

/** @param {string} first @param {string} today */
function goalAddedHtml(first, today) {
  const f = recapFlow;
  const a = f.goalAdded;
  const period = /** @type {Period} */ (f.period);
  const just = a.answer === 'just';
  let when = '';
  if (just) when = `For ${dayWord(a.first, today)} only`;
  else if (period === 'daily') when = `Every day from ${dayWord(a.first, today)}`;
  else when = `Every ${PERIOD_INFO[period].unit} from ${formatDate(first, 'longNoYear')}`;
  const where = period === 'daily' ? 'Tick it off in Today.' : 'Tick it off in Goals.';
  return html`<div class="rf-question rf-goal-added"><h3 class="rf-prompt">${just ? 'Goal added' : `New ${period} goal`}</h3><div class="rf-goal-card"><b>${a.focus}</b><span>+2 pts</span></div><p class="rf-line">${`${when} · ${where}`}</p><button type="button" class="btn accent-btn" data-action="rf-next">Continue</button></div>`;
}

// ---- read-only view and finale ----

function writtenHtml() {
  const f = recapFlow;
  const r = f.data.recap || {};
  const period = /** @type {Period} */ (f.period);
  const parts = [];
  const prev = f.data.previousFocus;
  if (period === 'daily' && prev && prev.text && r.focusCheck && KEPT[r.focusCheck]) {
    parts.push(html`<p class="rf-written-focus"><span>${focusCheckLabel(String(prev.from), f.key)}</span> ${`“${prev.text}”`} <b>${KEPT[r.focusCheck]}</b></p>`);
  }
  if (period === 'daily' && r.rating) parts.push(html`<p class="rf-written-rating"><span>How was the day?</span> ${starsHtml(r.rating)}</p>`);
  const fields = /** @type {Array<[string, string]>} */ ([['wentWell', 'What went well?'], ['improve', 'What to improve?'], ['focus', PERIOD_INFO[period].focus], ['notes', 'Anything else?']]);
  const answered = fields.filter(([k]) => hasText(r[k]));
  for (const [k, label] of answered) parts.push(html`<section class="rf-answer"><h4>${label}</h4><p>${String(r[k])}</p></section>`);
  if (!answered.length) {
    parts.push(html`<p class="rf-line">${`${r.rating ? 'Only a rating so far.' : 'Closed without notes.'} Edit to add what went well, what to improve${period === 'daily' ? ' and a focus for tomorrow' : ''}.`}</p>`);
  }
  if (f.data.late) parts.push(html`<p class="rf-late"><b>Written late.</b> Kept in your journal, but it does not count toward your goals.</p>`);
  return parts;
}

function finaleHtml() {
  const f = recapFlow;
  const period = /** @type {Period} */ (f.period);
  const unit = PERIOD_INFO[period].unit;
  const s = f.data.story || {};
  const lines = [];
  if (f.celebrate) lines.push(html`<p class="rf-goals-line">${f.celebrate}</p>`);
  else {
    const before = f.goalsBefore && typeof f.goalsBefore.streak === 'number' ? f.goalsBefore.streak : null;
    const after = f.goalsAfter && typeof f.goalsAfter.streak === 'number' ? f.goalsAfter.streak : null;
    if (before !== null && after !== null && after > before) lines.push(html`<p class="rf-goals-line">${`${after}-${unit} streak`}</p>`);
  }
  const figures = [];
  if (period !== 'daily') {
    const days = Array.isArray(s.days) ? s.days.length : 0;
    figures.push(html`<div class="rf-figure"><span>Days recapped</span><b>${`${Number(s.recapped) || 0} / ${days}`}</b></div>`);
    figures.push(html`<div class="rf-figure"><span>Trades</span><b>${String(Number(s.trades) || 0)}</b></div>`);
  }
  return html`<div class="rf-finale"><h2 id="recap-title" class="rf-title">${title()}</h2>${period === 'daily' ? starsHtml(f.draft.rating) : ''}<p class="rf-stamp">${STAMP[period]}</p>${
html`<div class="rf-xp-slot"></div>`}${lines}${figures.length ? html`<div class="rf-figures">${figures}</div>` : ''}${
    f.late ? html`<p class="rf-late">Saved to your journal. It was written late, so it does not count toward your goals.</p>` : ''}${
    finaleHasCard(f) ? html`<div class="rf-share-slot">${shareCardHtml(f)}</div>` : ''}</div>`;
}

/**
 * The finale's points: the save's `sync_xp` reply played once, or, when it brought no fresh XP, a second
 * `sync_xp` of the slot's own; a later drawing of the finale shows the same gain still. A failed first
 * reply shows no points.
 * @param {any} f @param {Element} slot
 */
function finaleXp(f, slot) {
  if (f.xpShown) {
    if (f.xp) showXpIn(slot, f.xp, true);
    return;
  }
  f.xpShown = true;
  if (!f.xp) return;
  if (xpGained(f.xp.fresh) > 0) {
    showXpIn(slot, f.xp);
    return;
  }
  fillXpSlot(slot, XP_RECAP_KINDS).then((reply) => {
    if (!reply || recapFlow !== f) return;
    f.xp = reply;
    // Drawn again while the reply was on its way: the new slot shows it.
    const now = f.host.querySelector('.rf-xp-slot');
    if (now && now !== slot) showXpIn(now, reply, true);
  });
}

/** The finale's card: every weekly and monthly recap, and a day with trades. @param {any} f */
function finaleHasCard(f) {
  const s = f.data.story || {};
  const shown = f.period !== 'daily' || (Array.isArray(s.trades) && s.trades.length > 0);
  return shown && shareCardDrawable();
}

// ---- drawing ----

/** The progress dots: every step but a passed-over focus check or goal question. */
function dotsHtml() {
  const f = recapFlow;
  const dots = f.steps.map((step, i) => {
    if (step === 'focusCheck' && focusCheckPassed(f.data, f.goalsBefore)) return '';
    if (step === 'goalAsk' && goalAskPassed(f).passed) return '';
    return html`<span class="${classes('rf-dot', i < f.i && 'is-done', i === f.i && 'is-current')}"></span>`;
  });
  return html`<div class="rf-progress" aria-hidden="true">${dots}</div>`;
}

/** Draws the flow's current screen and starts what it plays. */
export function renderFlow() {
  const f = recapFlow;
  if (!f || !f.host.isConnected) return;
  cancelTimers();
  f.token += 1;
  const period = /** @type {Period} */ (f.period);
  const story = f.data.story || {};
  const accent = story.outcome === 'win' ? 'is-win' : story.outcome === 'loss' ? 'is-loss' : '';
  f.host.classList.add('is-flow');
  f.host.classList.toggle('is-full', f.mode === 'dialog' && f.view !== 'written');
  const hooks = f.mode === 'dialog' ? null : hostHooks[f.mode] || null;
  // In the journal dialog the close button closes the journal; its day summary has none.
  const closeAction = f.mode === 'dialog' ? 'rc-close' : 'jc-close';
  const close = f.mode === 'summary' ? '' : html`<button type="button" class="icon-btn rc-close" data-action="${closeAction}" aria-label="Close recap">×</button>`;
  const status = html`<p class="${classes('rf-status', f.statusError && 'is-error')}" role="status" aria-live="polite">${f.status}</p>`;
  let body;
  if (f.view === 'written') {
    body = html`<header class="rf-head"><div><p class="rc-eyebrow">${EYEBROW[period]}</p><h2 id="recap-title" class="rc-title">${title()}</h2></div>${close}</header><div class="rf-written">${writtenHtml()}</div>${status}<footer class="rf-foot">${f.mode === 'dialog' ? html`<button type="button" class="btn danger-btn" data-action="rf-undo">Undo</button>` : ''}<span class="rf-foot-end"><button type="button" class="btn" data-action="${closeAction}">Close</button><button type="button" class="btn accent-btn" data-action="rf-edit">Edit</button></span></footer>`;
  } else if (f.view === 'finale') {
    // The finale scrolls inside the dialog, between its head and its footer, when it is taller than the room.
    body = html`<header class="rf-head"><div><p class="rc-eyebrow">${EYEBROW[period]}</p></div>${close}</header><div class="rf-scroll">${finaleHtml()}</div>${status}<footer class="rf-foot"><span class="rf-foot-end">${hooks
      ? html`<button type="button" class="btn accent-btn rf-done" data-action="rf-finale-done">${hooks.finaleLabel(f)}</button>`
      : html`<button type="button" class="btn accent-btn rf-done" data-action="rc-close">Done</button>`}</span></footer>`;
  } else {
    const step = f.steps[f.i];
    const beat = isBeat(step);
    let screen;
    if (beat) screen = BEATS[step].screen(story);
    else if (step === 'rating') screen = ratingHtml();
    else if (step === 'focusCheck') screen = focusCheckHtml();
    else if (step === 'goalAsk') screen = goalAskHtml();
    else screen = textQuestionHtml(/** @type {any} */ (step));
    const last = f.i === f.steps.length - 1;
    const firstQuestion = f.steps.findIndex((s) => !isBeat(s));
    const buttons = [];
    const leave = !beat && hooks && f.mode === 'summary';
    if (leave) buttons.push(hooks.back(f));
    // Beside the journal's own button back to the day, the step back is named for where it goes.
    if (f.i > 0 && !(beat === false && f.i === firstQuestion)) buttons.push(html`<button type="button" class="btn rf-back" data-action="rf-back">${leave ? 'Previous question' : 'Back'}</button>`);
    if (!beat) {
      if (step === 'goalAsk') {
        if (f.goalAdded && f.goalAdded.focus === f.draft.focus.trim()) buttons.push(html`<button type="button" class="btn accent-btn rf-next" data-action="rf-next">Next</button>`);
      } else {
        if (step === 'rating' || step === 'focusCheck' || step === 'notes') buttons.push(html`<button type="button" class="btn rf-skip" data-action="rf-skip-question">Skip</button>`);
        buttons.push(last
          ? html`<button type="button" class="btn accent-btn rf-save" data-action="rf-next"${f.saving ? html` disabled` : ''}>${`Close the ${PERIOD_INFO[period].unit}`}</button>`
          : html`<button type="button" class="btn accent-btn rf-next" data-action="rf-next">Next</button>`);
      }
    }
    body = html`<header class="rf-head"><div><p class="rc-eyebrow">${EYEBROW[period]}</p><h2 id="recap-title" class="rc-title">${title()}</h2></div>${
      beat ? html`<button type="button" class="link-btn rf-skip-beats" data-action="rf-skip-beats">Skip</button>` : ''}${close}</header>${dotsHtml()}<div class="${classes('rf-stage', beat && 'is-beat')}" tabindex="-1" data-step="${step}"${beat ? html` data-action="rf-stage"` : ''}>${screen}</div>${status}<footer class="rf-foot"><span class="rf-foot-end">${buttons}</span></footer>`;
  }
  const shownView = f.host.querySelector(':scope > .rf');
  const entering = !(shownView instanceof HTMLElement) || shownView.dataset.view !== f.view;
  const focusHere = f.host.contains(document.activeElement) || !document.activeElement || document.activeElement === document.body;
  keepFocus(f.host, () => setHtml(f.host, html`<div class="${classes('rf', accent, reducedMotion() && 'is-still')}" data-view="${f.view}" data-on-keydown="rf-key">${body}</div>`));
  // The button that led to the finale or the written recap is gone with its screen: the screen opens on
  // its heading, so a second Enter does not close the recap (and its one-time points scene) or edit it.
  if (entering && focusHere && f.view !== 'steps') focusScreen(f.host);
  if (f.view === 'finale') {
    const section = f.host.querySelector('.rf-share');
    const token = f.token;
    if (section) paintShareCard(section, f, () => recapFlow === f && f.token === token);
    const slot = f.host.querySelector('.rf-xp-slot');
    if (slot) finaleXp(f, slot);
  }
  if (f.view === 'steps') {
    const step = f.steps[f.i];
    if (isBeat(step)) {
      const stage = /** @type {HTMLElement} */ (f.host.querySelector('.rf-stage'));
      stage.focus({ preventScroll: true });
      const playTime = BEATS[step].play(stage, story);
      if (playTime !== null) later(() => flowGo(1), playTime + paced(FLOW_HOLD_MS));
    } else {
      const text = /** @type {HTMLTextAreaElement | null} */ (f.host.querySelector('.rf-text'));
      if (text) {
        text.focus();
        text.setSelectionRange(text.value.length, text.value.length);
      } else /** @type {HTMLElement} */ (f.host.querySelector('.rf-stage')).focus({ preventScroll: true });
    }
  }
}

/** @param {any} f */
function goalAskPassed(f) {
  const focus = f.draft.focus.trim();
  if (!focus) return { passed: true, exists: false };
  if (f.goalAnswer && f.goalAnswer.focus === focus) return { passed: true, exists: false };
  const today = (f.goalsBefore && f.goalsBefore.today) || pageToday();
  if (goalExists(goalsOf(f), f.period, focus, today)) return { passed: true, exists: true };
  return { passed: false, exists: false };
}

/**
 * Moves one step on (1) or back (-1), passing over steps that do not apply; past the last step it saves.
 * @param {number} dir
 */
export function flowGo(dir) {
  const f = recapFlow;
  if (!f || f.view !== 'steps') return;
  f.status = '';
  f.statusError = false;
  const from = f.steps[f.i];
  let i = f.i + dir;
  if (dir < 0 && !isBeat(from)) while (i >= 0 && isBeat(f.steps[i])) i -= 1;
  for (; i >= 0 && i < f.steps.length; i += dir) {
    const step = f.steps[i];
    if (step === 'focusCheck' && focusCheckPassed(f.data, f.goalsBefore)) continue;
    if (step === 'goalAsk') {
      const pass = goalAskPassed(f);
      if (pass.passed) {
        if (pass.exists && dir > 0) f.status = `“${f.draft.focus.trim()}” is already one of your ${f.period} goals.`;
        continue;
      }
    }
    break;
  }
  if (i < 0) return;
  if (i >= f.steps.length) return flowSave();
  f.i = i;
  renderFlow();
}

async function flowSave() {
  const f = recapFlow;
  if (!f || f.saving) return;
  f.saving = true;
  f.status = 'Saving…';
  f.statusError = false;
  renderFlow();
  const d = f.draft;
  const recap = {
    period: f.period, periodKey: f.key, rating: f.period === 'daily' ? d.rating : null, wentWell: d.wentWell, improve: d.improve, focus: d.focus, notes: d.notes,
    ...(f.period === 'daily' ? { focusCheck: d.focusCheck || '' } : {}),
  };
  try {
    await invoke('save_recap', { recap });
  } catch (error) {
    f.saving = false;
    if (recapFlow !== f) return;
    f.status = errorText(error);
    f.statusError = true;
    renderFlow();
    return;
  }
  dropFlowDraft(f.period, f.key);
  dropDraft(f.period, f.key);
  recapsChanged();
  if (f.mode !== 'dialog' && hostHooks[f.mode]) hostHooks[f.mode].saved(f);
  try {
    f.xp = await invoke('sync_xp', { kinds: [...XP_RECAP_KINDS] });
  } catch (_) {
    f.xp = null;
  }
  if (!f.late) {
    f.goalsAfter = await readGoals(f);
    f.celebrate = goalsLine(f);
  }
  f.saving = false;
  if (recapFlow === f && f.host.isConnected) {
    f.view = 'finale';
    f.status = '';
    renderFlow();
  }
  // The page's data is read after the points and the goals, which it would otherwise hold up.
  refreshSnapshot().then(() => render('refresh')).catch(showError);
}

/** The finale's goals line, claimed once: every goal done or answered, newly, and not celebrated yet. @param {any} f */
function goalsLine(f) {
  const after = f.goalsAfter && f.goalsAfter.status;
  const before = f.goalsBefore && f.goalsBefore.status;
  const level = goalsFinish(after);
  if (!level || level === goalsFinish(before)) return null;
  const celebrated = goalPrefs(prefs).goalsCelebrated;
  if (celebrated && celebrated[f.period] === after.key) return null;
  claimGoalsCelebration(f.period, after);
  return level === 'perfect' ? 'All goals done' : `Every ${PERIOD_INFO[/** @type {Period} */ (f.period)].unit} goal answered`;
}

/** @param {string} answer @param {string} first */
async function answerGoal(answer, first) {
  const f = recapFlow;
  if (!f) return;
  const focus = f.draft.focus.trim();
  if (answer === 'no') {
    f.goalAnswer = { focus, answer, first };
    flowGo(1);
    return;
  }
  if (charCount(focus) > GOAL_LABEL_MAX) {
    f.status = GOAL_TOO_LONG;
    f.statusError = true;
    renderFlow();
    return;
  }
  for (const b of f.host.querySelectorAll('.rf-goal button')) holdDisabled(b, true);
  const period = f.period === 'daily' && answer !== 'add' ? 'daily' : f.period;
  try {
    await invoke('save_personal_goal', {
      id: null, period, label: focus, enabled: true, weight: 2, suggestion: `recap-${f.period}-${f.key}`, starts: first, ends: answer === 'just' ? first : null,
    });
  } catch (error) {
    if (recapFlow !== f) return;
    f.status = errorText(error);
    f.statusError = true;
    renderFlow();
    return;
  }
  if (recapFlow !== f) return;
  f.goalAnswer = { focus, answer, first };
  f.goalAdded = { focus, answer, first };
  f.status = '';
  f.statusError = false;
  refreshGoals().catch(() => {});
  renderFlow();
}

/** Ends the flow (the dialog closed); its draft stays. */
export function endFlow() {
  cancelTimers();
  recapFlow = null;
}

setFlowRenderer((host, period, key, data, options) => {
  if (!data || !data.story) return false;
  if (recapFlow && recapFlow.host === host && recapFlow.period === period && recapFlow.key === key && options.keepDrafts) return true;
  startFlow(host, period, key, data, options);
  return true;
}, endFlow);

defineActions({
  'rf-stage': (element, event) => {
    if (event.target instanceof Element && event.target.closest('button, a, input, textarea, label, .rf-share')) return;
    if (element.querySelector('[data-stay]') && event.target instanceof Element && event.target.closest('.rf-takeaway')) return;
    flowGo(1);
  },
  // Held while the recap saves: a second press saves nothing more.
  'rf-next': (el) => holdWhile(el, () => flowGo(1)),
  'rf-finale-done': () => {
    const f = recapFlow;
    if (f && f.view === 'finale' && hostHooks[f.mode]) hostHooks[f.mode].finaleDone(f);
  },
  'rf-back': () => flowGo(-1),
  'rf-skip-beats': () => {
    const f = recapFlow;
    if (!f) return;
    const first = f.steps.findIndex((s) => !isBeat(s));
    f.i = Math.max(0, first - 1);
    flowGo(1);
  },
  'rf-skip-question': () => {
    const f = recapFlow;
    if (!f) return;
    const step = f.steps[f.i];
    if (step === 'rating') f.draft.rating = null;
    else if (step === 'focusCheck') f.draft.focusCheck = '';
    flowGo(1);
  },
  'rf-rate': (element) => {
    const f = recapFlow;
    if (!f) return;
    f.draft.rating = Number(element.dataset.rating) || null;
    renderFlow();
    later(() => flowGo(1), paced(650));
  },
  'rf-check': (element) => {
    const f = recapFlow;
    if (!f) return;
    f.draft.focusCheck = element.dataset.value || '';
    renderFlow();
    later(() => flowGo(1), paced(450));
  },
  'rf-quick': (element) => {
    const f = recapFlow;
    if (!f) return;
    const step = f.steps[f.i];
    const text = element.dataset.text || '';
    if (step === 'focus') f.draft.focus = f.draft.focus.trim() === text.trim() ? '' : text;
    else if (step === 'wentWell' || step === 'improve' || step === 'notes') f.draft[step] = toggleLine(f.draft[step], text);
    renderFlow();
  },
  'rf-input': (element) => {
    const f = recapFlow;
    const field = element.dataset.field || '';
    if (f && (field === 'wentWell' || field === 'improve' || field === 'focus' || field === 'notes')) f.draft[field] = /** @type {HTMLTextAreaElement} */ (element).value;
  },
  'rf-make-focus': (element) => {
    const f = recapFlow;
    if (!f) return;
    const line = element.dataset.line || '';
    f.draft.focus = f.draft.focus.trim() === line.trim() ? '' : line;
    renderFlow();
  },
  'rf-goal': (element) => holdWhile(element, () => answerGoal(element.dataset.answer || 'no', element.dataset.first || '')),
  'rf-undo': () => {
    const f = recapFlow;
    if (f) confirmUndoRecap(f.period, f.key);
  },
  'rf-edit': () => {
    const f = recapFlow;
    if (f) startFlow(f.host, f.period, f.key, f.data, { edit: true });
  },
  'rf-key': (_element, event) => {
    const f = recapFlow;
    const e = /** @type {KeyboardEvent} */ (event);
    if (!f || f.view !== 'steps') return;
    const step = f.steps[f.i];
    const target = e.target instanceof HTMLElement ? e.target : null;
    const inField = Boolean(target && target.closest('textarea, input'));
    if (inField) {
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        flowGo(1);
      }
      return;
    }
    if (step === 'rating' && /^[1-5]$/.test(e.key)) {
      e.preventDefault();
      f.draft.rating = Number(e.key);
      renderFlow();
      later(() => flowGo(1), paced(650));
      return;
    }
    if (!isBeat(step)) return;
    if (e.key === 'ArrowRight' || (e.key === ' ' && !(target && target.closest('button')))) {
      e.preventDefault();
      flowGo(1);
    } else if (e.key === 'ArrowLeft') {
      e.preventDefault();
      flowGo(-1);
    }
  },
});
