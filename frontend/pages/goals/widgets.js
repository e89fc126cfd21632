// The Personal goals and Commitment widgets (the Commitment card also in the activity sidebar and, in
// full, in its expanded view). Both draw the last goals status; after every status read their bodies
// are drawn again in place.

import { defineActions } from '../../core/actions.js';
import { classes, html, setHtml } from '../../core/html.js';
import { defineWidget, openEntry } from '../../core/registry.js';
import { money } from '../../core/state.js';
import { formatDate } from '../../core/format.js';
import { goalListHtml } from './rows.js';
import { PERIODS, commitmentExplanation, emptyListText, shownGoals, tally } from './model.js';
import { addGoalSurface, goalsState, popAge, tweenNum, tweenRing, webPreview } from './state.js';
import { redrawWidgetBodies } from './surface.js';
import { watchScrollCue } from '../../shared/scroll-cue.js';

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

/** The gear of the goal widgets' header (a glyph: header actions carry text). */
export const GOAL_GEAR = '⚙';

/** The enabled goals of the status, by period. */
function enabledPeriods() {
  const goals = goalsState.status && Array.isArray(goalsState.status.goals) ? goalsState.status.goals : [];
  return new Set(goals.filter((/** @type {any} */ g) => g && g.enabled).map((/** @type {any} */ g) => g.period));
}

/**
 * What a goal widget shows before a status or without any enabled goal; null when it has its content.
 * @returns {SafeHtml | null}
 */
export function goalsPlaceholder() {
  if (webPreview()) return html`<p class="goal-empty">Personal goals and recaps are available in the desktop app.</p>`;
  if (!goalsState.status) return html`<p class="${classes('goal-empty', goalsState.error && 'is-error')}">${goalsState.error || 'Loading goals…'}</p>`;
  if (!enabledPeriods().size) {
    return html`<div class="goal-empty"><p>Choose what to do each day, week and month, and tick it off with ✓ or ✗.</p><button type="button" class="btn accent-btn" data-action="goals-open-dialog">Set goals</button></div>`;
  }
  return null;
}

/** A period's tally. @param {any} view @param {string} key */
export function tallyHtml(view, key) {
  const t = tally(view);
  if (t.text === '—') return html`<span class="goal-tally">—</span>`;
  const done = Number(view.done) || 0;
  return html`<span class="goal-tally"><b data-tween="${'tally:' + key}">${Math.round(tweenNum('tally:' + key, done))}</b>/${Number(view.total) || 0}${t.failed ? html` <span class="goal-tally-failed">${t.failed}✗</span>` : ''}</span>`;
}

/** The Personal goals widget's body. */
export function personalGoalsHtml() {
  const placeholder = goalsPlaceholder();
  if (placeholder) return html`<div class="goal-surface pg-widget">${placeholder}</div>`;
  const s = goalsState.status;
  const enabled = enabledPeriods();
  const streaks = s.streaks || {};
  const sections = PERIODS.filter((p) => enabled.has(p.period)).map((p) => {
    const view = s[p.period === 'daily' ? 'day' : p.period === 'weekly' ? 'week' : 'month'] || {};
    const goals = shownGoals(view);
    const streak = Number(streaks[p.period]) || 0;
    const list = goals.length ? goalListHtml(goals, { period: p.period, periodKey: String(view.key || ''), current: true }) : html`<p class="goal-none">${emptyListText(view)}</p>`;
    return html`<section class="pg-section" data-period="${p.period}"><header class="pg-head"><h3>${p.section}</h3>${tallyHtml(view, p.period)}</header>${list}${streak > 0 ? html`<p class="pg-streak">${streak}-${p.unit} streak</p>` : ''}</section>`;
  });
  return html`<div class="goal-surface pg-widget"><div class="pg-sections">${sections}</div></div>`;
}

// ---- Commitment ----

/** @param {any} c */
function scoreOf(c) {
  return c && typeof c.score === 'number' && Number.isFinite(c.score) ? Math.round(c.score) : null;
}

/** The trend: ↑ rise, ↓ fall or ±0, titled with the previous score; nothing without one. @param {any} c */
export function trendHtml(c) {
  const trend = c && typeof c.trend === 'number' && Number.isFinite(c.trend) ? Math.round(c.trend) : null;
  if (trend === null) return html``;
  const title = `Previous 30 days: ${c.previous ?? '—'}`;
  if (trend > 0) return html`<span class="cm-trend is-up" title="${title}">↑${trend}</span>`;
  if (trend < 0) return html`<span class="cm-trend is-down" title="${title}">↓${Math.abs(trend)}</span>`;
  return html`<span class="cm-trend" title="${title}">±0</span>`;
}

/**
 * The Commitment ring with its score, the rise badge and the burst at 100 while they play.
 * @param {any} c @param {{ small?: boolean, expand?: boolean }} [options]
 */
export function commitRingHtml(c, options = {}) {
  const score = scoreOf(c);
  const label = score === null ? 'Commitment score: not enough data yet' : `Commitment score ${score} of 100, ${c.label ?? ''}`;
  const fx = goalsState.commitFx;
  const age = fx ? performance.now() - fx.start : Infinity;
  const rise = fx && fx.to > fx.from && age < 1400 ? fx.to - fx.from : 0;
  const perfect = Boolean(fx && fx.to === 100 && fx.from < 100 && age < 1600);
  const shown = score === null ? null : Math.round(tweenNum('commit', score, 700));
  const fill = score === null ? 0 : tweenRing('commit', score);
  const expand = options.expand ? html` tabindex="0" role="button" aria-label="Expand Commitment score"` : '';
  return html`<div class="${classes('pg-ring', 'cm-ring', options.small && 'is-small', perfect && 'is-perfect', options.expand && 'expand-target')}" style="${`--p:${fill}`}" data-tween="ring:commit" title="${label}"${expand}><span class="pg-ring-value" aria-hidden="true">${shown === null ? '—' : html`<b data-tween="commit">${shown}</b>`}</span><span class="sr-only">${label}</span>${
    rise ? html`<span class="cm-badge" style="${`animation-delay:-${Math.round(age)}ms`}" aria-hidden="true">+${rise}</span>` : ''}${
    perfect ? commitSparksHtml(age) : ''}</div>`;
}

/** The burst of ten sparks at 100, continued at its age. @param {number} age */
export function commitSparksHtml(age) {
  return html`<span class="cm-sparks" aria-hidden="true">${Array.from({ length: 10 }, (_, i) => html`<i style="${`--a:${i * 36}deg;animation-delay:-${Math.round(age)}ms`}"></i>`)}</span>`;
}

/** The parts under "Your goals" and "Done". @param {any} c */
export function commitPartsHtml(c) {
  const parts = Array.isArray(c && c.parts) ? c.parts : [];
  const rows = parts.map((/** @type {any} */ p) => {
    const meta = PERIODS.find((x) => x.period === p.period);
    const unit = meta ? meta.unit : 'day';
    const count = Number(p.count) || 0;
    const completion = typeof p.completion === 'number' && Number.isFinite(p.completion) ? Math.round(p.completion) : null;
    return html`<li class="cm-part"><span class="cm-part-name">${meta ? meta.title : String(p.period)}<small>${count ? `${count} ${unit}${count === 1 ? '' : 's'}` : 'None yet'}</small></span><span class="cm-bar" aria-hidden="true"><span style="${`width:${completion ?? 0}%`}"></span></span><b>${completion === null ? '—' : completion + '%'}</b></li>`;
  });
  return html`<div class="cm-parts"><p class="cm-cols"><span>Your goals</span><span>Done</span></p><ul>${rows}</ul></div>`;
}

/** The 30-day columns, when a day has a value. @param {any} c */
export function commitColumnsHtml(c) {
  const series = Array.isArray(c && c.series) ? c.series : [];
  const valued = (/** @type {any} */ d) => d && typeof d.value === 'number' && Number.isFinite(d.value);
  if (!series.some(valued)) return html``;
  return html`<div class="cm-columns"><div class="cm-cols-bars">${series.map((/** @type {any} */ d) => (valued(d)
    ? html`<span class="cm-col" style="${`height:${Math.max(4, Math.min(100, d.value))}%`}" title="${`${d.date}: ${Math.round(d.value)}%`}"></span>`
    : html`<span class="cm-col is-empty"></span>`))}</div><p class="cm-caption">Daily completion · last 30 days</p></div>`;
}

/** "Most missed". @param {any} c */
export function mostMissedHtml(c) {
  const m = c && c.mostMissed;
  if (!m) return html``;
  return html`<div class="cm-missed"><p class="cm-caption">Most missed</p><p class="cm-missed-label">${m.label}</p><small>missed ${m.missed} of the last ${m.applied} days</small></div>`;
}

/** The Commitment card (widget, sidebar and the header of the expanded view). @param {{ detail?: boolean, sidebar?: boolean }} [where] */
export function commitmentHtml(where = {}) {
  const placeholder = goalsPlaceholder();
  if (placeholder) return html`<div class="goal-surface cmw">${placeholder}</div>`;
  const c = goalsState.status.commitment || {};
  const score = scoreOf(c);
  const today = c.today || {};
  const main = html`<div class="cm-main">${commitRingHtml(c, { expand: !where.detail })}<div class="cm-figure"><p class="cm-label">${score === null ? 'Not enough data yet' : c.label}${trendHtml(c)}</p><p class="cm-sub">Last 30 days</p>${
    Number(today.total) > 0 ? html`<p class="cm-today">Today ${Number(today.points) || 0} / ${Number(today.total)} pts</p>` : ''}</div></div>`;
  const side = html`<div class="cm-side">${commitColumnsHtml(c)}${mostMissedHtml(c)}</div>`;
  if (!where.detail) return html`<div class="${classes('goal-surface', 'cmw', where.sidebar && 'is-sidebar')}">${main}${commitPartsHtml(c)}${side}</div>`;
  const insight = c.insight
    ? html`<p class="cm-insight">In weeks scoring above 80 you averaged ${money(c.insight.highAvgPnl)}; in weeks below 50, ${money(c.insight.lowAvgPnl)} (${c.insight.highWeeks} and ${c.insight.lowWeeks} weeks).</p>` : '';
  return html`<div class="goal-surface cmw is-detail">${main}${commitPartsHtml(c)}<div class="cm-explain">${commitmentExplanation(c).map((t) => html`<p>${t}</p>`)}</div>${commitColumnsHtml(c)}${mostMissedHtml(c)}${insight}</div>`;
}

// ---- the widgets ----

const GOALS_TEXT = 'Personal goals for today, this week and this month across all accounts, with streaks of fully completed periods.';
const COMMITMENT_TEXT = 'How much of your goals you completed over the last 30 days, across all accounts, with High-weight goals counting more. Daily goals count most, then weekly, then monthly. It updates in real time: a goal counts as soon as you mark it done or ✗. Goals you have not answered yet only count once their day, week or month is over, so a new day never lowers the score by itself. Earlier days count when they had trades or goals you marked.';

defineWidget('goals', {
  title: 'Personal goals',
  catalog: { category: 'Goals' },
  explanation: GOALS_TEXT,
  headerActions: [{ action: 'goals-open-dialog', label: 'Personal goals settings', icon: GOAL_GEAR }],
  settingsDialog: { action: 'goals-open-dialog' },
  body: () => personalGoalsHtml(),
  // Goals past the tallest row scroll inside the card, with the cue that more are below.
  mounted(element, ctx) {
    if (!(ctx && ctx.inSidebar)) watchScrollCue(element);
  },
  // Its expanded view is the Goals dialog, where the goals are set.
  openDetail: () => {
    openEntry('openGoalsDialog');
    return null;
  },
});

defineWidget('commitment', {
  title: 'Commitment score',
  catalog: { category: 'Goals' },
  explanation: COMMITMENT_TEXT,
  headerActions: [{ action: 'goals-open-dialog', label: 'Personal goals settings', icon: GOAL_GEAR }],
  settingsDialog: { action: 'goals-open-dialog' },
  body: (ctx) => commitmentHtml({ sidebar: Boolean(ctx && ctx.inSidebar) }),
  detail: () => commitmentHtml({ detail: true }),
  // Its ring opens the same pop-up as the Scores overview's Commitment tile.
  openDetail: () => openEntry('openScorePopup', 'commitment'),
});

addGoalSurface('goals', () => redrawWidgetBodies('goals', () => personalGoalsHtml()));
addGoalSurface('commitment', () => {
  redrawWidgetBodies('commitment', (section) => commitmentHtml({ sidebar: section.classList.contains('rail-widget') }));
  const expanded = document.querySelector('#widget-detail-dialog[data-widget="commitment"] .expanded-widget-content');
  if (expanded instanceof HTMLElement) setHtml(expanded, commitmentHtml({ detail: true }));
});

// The date helper other goal modules share for titles: the full date without the year.
/** @param {string} key */
export function fullDateNoYear(key) {
  return formatDate(key, 'fullNoYear');
}

/** A day's pop while it turns complete: the class and the animation's age. @param {string} key @param {boolean} complete */
export function popStyle(key, complete) {
  const age = popAge(key, complete);
  return age === null ? { cls: '', style: '' } : { cls: 'is-pop', style: `animation-delay:-${Math.round(age)}ms` };
}

defineActions({
  'goals-open-dialog': (element) => openEntry('openGoalsDialog', element.dataset.period || undefined),
});
