// The Recaps column of the Today panel: the daily card (yesterday's between midnight and 04:00 when it is
// still open), the weekly and monthly recaps that are due, the written ones with Edit and Undo, and the
// current week's or month's recap locked until its opening day (or unlocked early). "Today" is the goals
// status's trading date; only the late-night window reads the device clock.

import { defineActions } from '../../core/actions.js';
import { fmtCount, formatDate, outcomeTone } from '../../core/format.js';
import { attrs, classes, html } from '../../core/html.js';
import { figureCurrencyNoteHtml } from '../../frame/notices.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { figureCurrency, money } from '../../core/state.js';
import { openEntry } from '../../core/registry.js';
import { hasWeight, weightOf } from '../goals/model.js';
import { reducedMotion, renderGoalSurfaces } from '../goals/state.js';
import { dayNoteStatus } from '../journal/recap-status.js';
import { confirmUndoRecap, setUnlockForgetter } from './editor.js';
import { PERIOD_INFO, dailyCardDay, firstLine, lateNight, openingDay } from './model.js';

const UNLOCK_MS = 1150;
const RELOCK_MS = 1500;
const RECAP_GOAL = Object.freeze({ weekly: 'weeklyRecap', monthly: 'monthlyReview' });

const PENCIL = html`<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.7" aria-hidden="true"><path d="M4 20h4L19 9l-4-4L4 16z M13 7l4 4"/></svg>`;
const CHECK = html`<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>`;
const PADLOCK = html`<svg class="rcp-lock" viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.7" aria-hidden="true"><rect x="5" y="11" width="14" height="9" rx="2"/><path class="rcp-shackle" d="M8 11V8a4 4 0 0 1 8 0v3"/></svg>`;

export const recapsColumn = {
  /** @type {string | null} "period:key" of the padlock that is opening */
  unlocking: null,
  /** @type {string | null} "period:key" of the padlock that is closing again */
  relock: null,
};

/** @param {unknown} rating */
function starsHtml(rating) {
  const n = Number(rating);
  if (!Number.isInteger(n) || n < 1 || n > 5) return '';
  return html`<span class="rcp-stars" aria-label="${`Rated ${n} of 5`}">${'★'.repeat(n)}<span class="rcp-stars-off">${'★'.repeat(5 - n)}</span></span>`;
}

/**
 * The name a recap card's button keeps whether it unlocks, writes or edits the recap: a recap dialog
 * closed after its save gives the focus back to the Edit button that took the place of Write recap, and
 * an undone recap's card gives it to its Write recap, or to the card itself once it is locked again.
 * @param {string} period @param {string} key
 */
function cardFocusKey(period, key) {
  return `recap-${period}-${key}`;
}

/** @param {string} period @param {string} key @param {unknown} title @param {any} recap */
function writtenCard(period, key, title, recap) {
  const line = firstLine(recap && recap.snippet) || 'Written';
  return html`<li class="rcp-card is-written" data-period="${period}" data-key="${key}"><span class="rcp-icon">${CHECK}</span><div class="rcp-text"><b>${title}</b>${starsHtml(recap && recap.rating)}<small title="${line}">${line}</small></div><div class="rcp-actions"><button type="button" class="link-btn rcp-edit" data-action="rcp-edit" data-focus-key="${cardFocusKey(period, key)}" data-period="${period}" data-key="${key}">Edit</button><button type="button" class="link-btn rcp-undo" data-action="rcp-undo" data-focus-successor="${cardFocusKey(period, key)}" data-period="${period}" data-key="${key}">Undo</button></div></li>`;
}

/** @param {string} period @param {string} key @param {unknown} title @param {unknown} text @param {string} [cls] */
function openCard(period, key, title, text, cls = '', note = html``) {
  const write = period === 'monthly' ? 'Write review' : 'Write recap';
  return html`<li class="${classes('rcp-card is-open', cls)}" data-period="${period}" data-key="${key}"><span class="rcp-icon">${PENCIL}</span><div class="rcp-text"><b>${title}</b><small${attrs({ title: typeof text === 'string' ? text : undefined })}>${text}</small>${note}</div><div class="rcp-actions"><button type="button" class="btn accent-btn rcp-write" data-action="rcp-write" data-focus-key="${cardFocusKey(period, key)}" data-period="${period}" data-key="${key}">${write}</button></div></li>`;
}

/** @param {any} s */
function dailyCard(s) {
  const today = String(s.today);
  const view = s.day || {};
  const written = Boolean(view.recap);
  const day = dailyCardDay(today, lateNight(new Date()), written, dayNoteStatus().missingDates);
  const title = `Daily recap · ${formatDate(day, 'weekday')}`;
  if (day !== today) return openCard('daily', day, title, 'Still open from yesterday. Close the day before you sleep.');
  if (written) return writtenCard('daily', today, title, view.recap);
  const summary = view.summary || {};
  const trades = Number(summary.trades) || 0;
  const net = typeof summary.netPnl === 'number' ? summary.netPnl : 0;
  const text = trades > 0
    ? html`${fmtCount(trades, 'trade')} today · <span class="${outcomeTone(net > 0 ? 'win' : net < 0 ? 'loss' : 'breakeven')}">${money(net, { sign: true, currency: figureCurrency(summary.currency) })}</span>`
    : 'How did today go?';
  return openCard('daily', today, title, text, '', trades > 0 ? figureCurrencyNoteHtml(summary.currency) : html``);
}

/** @param {any} s @param {'weekly' | 'monthly'} period */
function periodCards(s, period) {
  const title = PERIOD_INFO[period].title;
  const due = (Array.isArray(s.due) ? s.due : []).filter((/** @type {any} */ d) => d && d.period === period);
  const cards = due.map((/** @type {any} */ d) => openCard(period, String(d.key), title, String(d.label || '')));
  const view = period === 'weekly' ? s.week : s.month;
  if (!view || !view.key) return cards;
  const key = String(view.key);
  if (view.recap) {
    cards.push(writtenCard(period, key, title, view.recap));
    return cards;
  }
  if (due.some((/** @type {any} */ d) => d.key === key)) return cards;
  const goal = (Array.isArray(view.goals) ? view.goals : []).find((/** @type {any} */ g) => g.kind === RECAP_GOAL[period]);
  const opens = openingDay(period, key);
  if (!goal || !opens || String(s.today) >= opens) return cards;
  const worth = hasWeight(goal) ? ` · worth +${weightOf(goal)} pts` : '';
  const marker = `${period}:${key}`;
  const unlocked = recapUnlocked()[period] === key;
  if (unlocked && recapsColumn.unlocking !== marker) {
    cards.push(openCard(period, key, title, `Unlocked early${worth}`, 'is-early'));
    return cards;
  }
  const when = formatDate(opens, period === 'weekly' ? 'weekday' : 'weekdayShort');
  cards.push(html`<li class="${classes('rcp-card is-locked', recapsColumn.unlocking === marker && 'is-unlocking', recapsColumn.relock === marker && 'is-relocking')}" data-period="${period}" data-key="${key}" data-focus-key="${cardFocusKey(period, key)}" tabindex="0"><span class="rcp-icon">${PADLOCK}</span><div class="rcp-text"><b>${title}</b><small>${`Opens ${when}${worth}`}</small></div><div class="rcp-actions"><button type="button" class="btn rcp-unlock" data-action="rcp-unlock" data-focus-key="${cardFocusKey(period, key)}" data-period="${period}" data-key="${key}">Unlock early</button></div></li>`);
  return cards;
}

/** The device's early unlocks: period name → the key unlocked. @returns {Record<string, string>} */
function recapUnlocked() {
  const stored = prefs.recapUnlocked;
  return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
}

/** The Recaps column of the Today panel, drawn from a goals status. @param {any} s */
export function recapsColumnHtml(s) {
  if (!s) return '';
  return html`<section class="tp-col tp-recaps"><header class="tp-col-head"><h3>Recaps</h3></header><ul class="rcp-list">${dailyCard(s)}${periodCards(s, 'weekly')}${periodCards(s, 'monthly')}</ul></section>`;
}

/** @param {string} period @param {string} key */
async function unlockEarly(period, key) {
  prefs.recapUnlocked = { ...recapUnlocked(), [period]: key };
  savePrefs();
  if (!reducedMotion()) {
    recapsColumn.unlocking = `${period}:${key}`;
    renderGoalSurfaces();
    await new Promise((resolve) => setTimeout(resolve, UNLOCK_MS));
    recapsColumn.unlocking = null;
  }
  renderGoalSurfaces();
  openEntry('openRecap', period, key);
}

// An undo that relocks forgets the early unlock and lets the padlock close again.
setUnlockForgetter((period, key) => {
  const stored = { ...recapUnlocked() };
  if (stored[period] === key) {
    delete stored[period];
    prefs.recapUnlocked = stored;
    savePrefs();
  }
  const marker = `${period}:${key}`;
  recapsColumn.relock = marker;
  setTimeout(() => {
    if (recapsColumn.relock !== marker) return;
    recapsColumn.relock = null;
    renderGoalSurfaces();
  }, RELOCK_MS);
});

defineActions({
  'rcp-write': (element) => openEntry('openRecap', element.dataset.period || '', element.dataset.key || ''),
  'rcp-edit': (element) => openEntry('openRecap', element.dataset.period || '', element.dataset.key || '', { edit: true }),
  'rcp-undo': (element) => confirmUndoRecap(element.dataset.period || '', element.dataset.key || ''),
  'rcp-unlock': (element) => unlockEarly(element.dataset.period || '', element.dataset.key || ''),
});
