// The goals-finished pop-ups: periods that a status read finished wait in a queue and play one at a
// time once no other dialog is open; each day, week and month celebrates at most once, wherever it
// shows first. When the page's card queue is there, a finished period joins it instead.

import { openDialog } from '../../core/dialogs.js';
import { html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { PERIOD_UNIT, goalsFinish, goalPrefs } from './model.js';
import { goalsState, reducedMotion, setCelebrationPlayer } from './state.js';

/** @typedef {import('./model.js').Period} Period */

export const TROPHY = html`<svg viewBox="0 0 24 24" width="44" height="44" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"><path d="M8 21h8M12 17v4M7 4h10v5a5 5 0 0 1-10 0V4z"/><path d="M17 6h3a3 3 0 0 1-3 4M7 6H4a3 3 0 0 0 3 4"/></svg>`;
export const CHECK = html`<svg viewBox="0 0 24 24" width="44" height="44" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7L16 9.8"/></svg>`;
const SHOW_MS = 3000;
const GAP_MS = 250;
const MEMBER = /** @type {Record<Period, string>} */ ({ daily: 'day', weekly: 'week', monthly: 'month' });

/** One goal line of the card. @param {any} goal */
export function gcGoalHtml(goal) {
  const mark = goal.state === 'done' ? '✓' : '✗';
  return html`<li class="${'gc-goal is-' + String(goal.state)}"><span aria-hidden="true">${mark}</span> ${goal.label}</li>`;
}

/**
 * The goals-finished card of a period view; the compact form (inside the journal session and the
 * guided recap) leaves out the points, the goal list and the streak.
 * @param {Period} period @param {any} view @param {{ compact?: boolean, streak?: number }} [options]
 */
export function goalsCelebrationHtml(period, view, options = {}) {
  const level = goalsFinish(view);
  const unit = PERIOD_UNIT[period];
  const goals = (Array.isArray(view && view.goals) ? view.goals : []).filter((/** @type {any} */ g) => g && g.state !== 'notApplicable');
  const n = goals.length;
  const done = goals.filter((/** @type {any} */ g) => g.state === 'done').length;
  const perfect = level === 'perfect';
  const title = perfect ? `Perfect ${unit}` : `${unit.charAt(0).toUpperCase() + unit.slice(1)} complete!`;
  const line = perfect ? (n === 1 ? `The ${period} goal is done` : `All ${n} ${period} goals done`)
    : `${done} of ${n} ${period} goal${n === 1 ? '' : 's'} done`;
  const points = options.compact ? '' : ` · +${Number(view && view.points) || 0} pts`;
  const confetti = reducedMotion() ? '' : html`<span class="gc-confetti" aria-hidden="true">${Array.from({ length: 22 }, (_, i) => html`<i style="${`--i:${i}`}"></i>`)}</span>`;
  const streak = Number(options.streak) || 0;
  return html`<div class="${'gc-card' + (perfect ? ' is-perfect' : '')}">${confetti}<span class="gc-icon" aria-hidden="true">${perfect ? TROPHY : CHECK}</span><h2 class="gc-title" id="gc-title">${title}</h2><p class="gc-line">${line}${points}</p>${
    options.compact ? '' : html`<ul class="gc-goals">${goals.map(gcGoalHtml)}</ul>`}${!options.compact && perfect && streak > 1 ? html`<p class="gc-streak">${streak}-${unit} streak</p>` : ''}</div>`;
}

/**
 * A finished period handed to the page's card queue.
 * @typedef {{ period: Period, view: any, streak: number }} GoalsCardItem
 */

/** The page's card queue, when it is there: finished periods join it instead of popping up here. @type {((item: GoalsCardItem) => void) | null} */
let cardQueue = null;

/** @param {(item: GoalsCardItem) => void} fn */
export function setGoalsCardQueue(fn) {
  cardQueue = fn;
}

let playing = false;
let waitTimer = 0;
/** The dialogs the queue already waits on. @type {WeakSet<Element>} */
const waitingOn = new WeakSet();

/** Plays the next queued pop-up once no dialog is open. */
export function playCelebrations() {
  if (playing || !goalsState.celebrations.length) return;
  const open = document.querySelector('dialog[open]');
  if (open) {
    if (!waitingOn.has(open)) {
      waitingOn.add(open);
      open.addEventListener('close', () => {
        clearTimeout(waitTimer);
        waitTimer = window.setTimeout(playCelebrations, GAP_MS);
      }, { once: true });
    }
    return;
  }
  const period = /** @type {Period} */ (goalsState.celebrations.shift());
  const status = goalsState.status;
  const view = status ? status[MEMBER[period]] : null;
  const flags = goalPrefs(prefs);
  if (!view || !goalsFinish(view) || flags.goalsCelebrated[period] === view.key) {
    playCelebrations();
    return;
  }
  prefs.goalsCelebrated = { ...flags.goalsCelebrated, [period]: view.key };
  savePrefs();
  const streak = Number(status.streaks && status.streaks[period]) || 0;
  if (cardQueue) {
    // One card per finished period: the queue shows it with the other celebrations, in turn.
    cardQueue({ period, view, streak });
    playCelebrations();
    return;
  }
  playing = true;
  const dialog = openDialog({
    className: 'goals-celebration-dialog',
    labelledBy: 'gc-title',
    focus: '.gc-ok',
    replace: false,
    content: html`${goalsCelebrationHtml(period, view, { streak })}<div class="dialog-actions"><button type="button" class="btn accent-btn gc-ok">Nice!</button></div>`,
    onClose: () => {
      playing = false;
      clearTimeout(timer);
      clearTimeout(waitTimer);
      waitTimer = window.setTimeout(playCelebrations, GAP_MS);
    },
  });
  const timer = window.setTimeout(() => dialog.close(), SHOW_MS);
  dialog.querySelector('.gc-ok')?.addEventListener('click', () => dialog.close());
}

setCelebrationPlayer(playCelebrations);
