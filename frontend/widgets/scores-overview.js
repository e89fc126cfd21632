// Scores overview: the Trading, Discipline and Commitment scores as tiles with a ring, a label, the
// change against the 30 days before and the weakest part; a tile opens the score's pop-up (its parts,
// the last 30 days and how it is calculated). The Commitment score belongs to the goals: the tile asks
// for their status, has no score until it is on the page (the pop-up waits), counts up with the
// Commitment widget and is drawn again after every goals read.

import { defineActions } from '../core/actions.js';
import { destroyChartsIn, makeChart } from '../core/charts.js';
import { openDialog } from '../core/dialogs.js';
import { formatDate } from '../core/format.js';
import { html, setHtml } from '../core/html.js';
import { prefs } from '../core/prefs.js';
import { addHook, defineEntry, defineWidget, openEntry } from '../core/registry.js';
import { accountDisplayName, workspaceSnapshot } from '../core/state.js';
import { widgetTitle } from '../pages/dashboard/catalog.js';
import { chartLook, editState } from '../pages/dashboard/widget-frame.js';
import { addGoalSurface, ensureGoals, goalsState, reducedMotion, startTweens, tweenNum, tweenRing } from '../pages/goals/state.js';
import { redrawWidgetBodies } from '../pages/goals/surface.js';
import { commitSparksHtml } from '../pages/goals/widgets.js';
import {
  COMMITMENT_PART_NAMES, SCORE_PERFECT_MS, TRADING_PARTS, historyDrawable, numOrNull, scoreChangeStep, scorePopupData, scoreTone, scoreTrend,
  scoreWeakest,
} from './scores-model.js';

/** The commitment object of the goals status, once the goals status is on the page. @returns {any} */
function commitmentScore() {
  const status = goalsState.status;
  return status && status.commitment && typeof status.commitment === 'object' ? status.commitment : null;
}

/** The count-up for a score and the last score each tile showed, for the life of the page. */
const SCORE_COUNT_MS = 700;
/** @type {Map<string, { last: number | null, change: { from: number, to: number, start: number } | null }>} */
const scoreChanges = new Map();

/**
 * The change a tile plays now: the Commitment tile plays the one the goals play; the others their own,
 * from the score they showed before.
 * @param {string} id @param {number | null} score
 * @returns {{ from: number, to: number, age: number } | null}
 */
function scoreChangeFx(id, score) {
  if (id !== 'commitment') return scoreChangeStep(scoreChanges, 'score:' + id, score, performance.now(), reducedMotion());
  const fx = goalsState.commitFx;
  if (!fx || score === null) return null;
  const age = Math.round(performance.now() - fx.start);
  return age < SCORE_PERFECT_MS ? { from: fx.from, to: fx.to, age } : null;
}

const TILES = Object.freeze([
  { id: 'score', name: 'Trading', meaning: 'Results' },
  { id: 'j-discipline', name: 'Discipline', meaning: 'Execution' },
  { id: 'commitment', name: 'Commitment', meaning: 'Habits' },
]);

/** @type {Readonly<Record<string, { meaning: string, how: string }>>} */
const SCORE_POPUPS = Object.freeze({
  score: { meaning: 'How well you trade: results, risk and consistency, plus your discipline.',
    how: 'The average of five parts, 20% each: win rate; profit factor (100 at 3.0); average win ÷ average loss (100 at 3.0); share of green days; Discipline. Without journalled trades, the first four are averaged.' },
  'j-discipline': { meaning: 'How well you stick to your plan, your rules and your checklist, without mistakes.',
    how: 'Plan followed (Yes 1, Partly ½, No 0) 40%, rules kept 30%, no mistake tags 20%, all confluences ticked 10%, averaged over journalled trades. Parts without data are left out and the rest rescaled.' },
  commitment: { meaning: 'How consistently you complete the goals you set, weighted by importance.',
    how: 'Goals completed over the last 30 days, weighted by importance (Low 1, Normal 2, High 3). Daily goals count 50%, weekly 30%, monthly 20%. Unanswered goals count once their period ends.' },
});

/** The trend chip. @param {unknown} trend @param {unknown} previous */
export function scoreTrendHtml(trend, previous) {
  const chip = scoreTrend(trend, previous);
  return chip ? html`<span class="${'so-trend ' + chip.cls}" title="${chip.title}" aria-label="${chip.label}">${chip.text}</span>` : html``;
}

/**
 * A tile's ring: the score counts up from the last one shown (the Commitment tile with the Commitment
 * widget), a rise shows its "+N" badge, and reaching 100 glows and sparks.
 * @param {string} id @param {number | null} score
 */
function scoreTileVisuals(id, score) {
  const key = id === 'commitment' ? 'commit' : 'score:' + id;
  const fx = scoreChangeFx(id, score);
  const shown = score === null ? null : Math.round(tweenNum(key, score, SCORE_COUNT_MS));
  const fill = score === null ? 0 : tweenRing(key, score);
  const perfect = Boolean(fx && fx.to === 100 && fx.from < 100);
  const rise = fx && fx.to > fx.from ? fx.to - fx.from : 0;
  const delay = fx ? `animation-delay:-${fx.age}ms` : '';
  return html`<span class="${'so-ring-wrap' + (perfect ? ' is-perfect' : '')}" style="${perfect ? delay : ''}" aria-hidden="true"><span class="${'so-ring' + (score === null ? ' is-empty' : '')}" style="${`--p:${fill}`}" data-tween="${'ring:' + key}">${
    shown === null ? html`<b class="so-num">—</b>` : html`<b class="so-num" data-tween="${key}">${String(shown)}</b>`}${
    rise ? html`<span class="so-badge" style="${delay}">+${rise}</span>` : ''}${perfect && fx ? commitSparksHtml(fx.age) : ''}</span></span>`;
}

/** The tiles' figures from the reply (and the goals' commitment when it is there). */
function tileFigures() {
  const reply = workspaceSnapshot() || {};
  const scores = reply.scores || {};
  const ts = reply.tradingScore || {};
  const process = reply.process || {};
  const commitment = commitmentScore();
  const values = Array.isArray(ts.values) ? ts.values : [];
  const discipline = Array.isArray(process.disciplineParts) ? process.disciplineParts : [];
  const committed = commitment && Array.isArray(commitment.parts) ? commitment.parts : [];
  const blocks = {
    score: { ...(scores.trading || {}), previous: (scores.trading || {}).previous30,
      weakest: scoreWeakest(TRADING_PARTS.map((name, i) => ({ name, value: values[i] }))) },
    'j-discipline': { ...(scores.discipline || {}), previous: (scores.discipline || {}).previous30,
      weakest: scoreWeakest(discipline.map((/** @type {any} */ p) => ({ name: String(p && p.label), value: p && p.value })), '%') },
    commitment: commitment ? { ...commitment, weakest: scoreWeakest(committed.map((/** @type {any} */ p) => ({ name: COMMITMENT_PART_NAMES[p && p.period] || String(p && p.period), value: p && p.completion })), '%') } : {},
  };
  return blocks;
}

export function scoresOverviewHtml() {
  ensureGoals();
  const figures = tileFigures();
  const tiles = TILES.map((tile) => {
    const f = /** @type {any} */ (figures)[tile.id] || {};
    const score = numOrNull(f.score);
    const label = score === null ? null : f.label || null;
    const tone = score === null ? 'none' : scoreTone(label);
    const aria = `${tile.name} score: ${score === null ? 'no score yet' : score}${label ? `, ${label}` : ''}. Open ${widgetTitle(tile.id)}.`;
    const trend = score === null ? '' : scoreTrendHtml(f.trend, f.previous);
    return html`<button type="button" class="${'so-tile is-' + tone}" data-score="${tile.id}" aria-label="${aria}" data-action="so-open">${scoreTileVisuals(tile.id, score)}<span class="so-text"><span class="so-name">${tile.name}</span><span class="so-status"><span class="so-label">${score === null ? 'Not enough data yet' : label || ''}</span>${trend}</span>${score !== null && numOrNull(f.trend) !== null ? html`<span class="so-vs">vs previous 30 days</span>` : ''}<span class="so-meaning">${tile.meaning}</span>${score !== null && f.weakest ? html`<span class="so-weak"><small>Weakest</small> <b>${f.weakest}</b></span>` : ''}</span></button>`;
  });
  return html`<div class="so">${tiles}</div>`;
}

/** A score pop-up's body. @param {string} id */
export function scorePopupHtml(id) {
  const data = scorePopupData(id, workspaceSnapshot(), commitmentScore());
  if (!data) return html`<p class="widget-empty">Loading…</p>`;
  const { score } = data;
  const text = SCORE_POPUPS[id];
  const top = html`<div class="sp-top"><span class="${'sp-ring' + (score === null ? ' is-empty' : '')}" style="${`--p:${score ?? 0}`}" role="img" aria-label="${score === null ? 'No score yet' : `Score ${score} of 100`}"><b>${score === null ? '—' : String(score)}</b></span><span class="sp-head"><strong>${score === null ? 'Not enough data yet' : data.label || ''}</strong>${score === null ? '' : scoreTrendHtml(data.trend, data.previous)}${score !== null && data.trend !== null ? html`<small>vs the previous 30 days</small>` : ''}</span></div>`;
  const parts = data.parts.map((p) => html`<div class="${'sp-part' + (p.value === null ? ' is-empty' : '')}"><span class="sp-name">${p.name}${p.note ? html` <small>${p.note}</small>` : ''}</span><span class="sp-track" aria-hidden="true"><span style="${`width:${p.value === null ? 0 : Math.max(0, Math.min(100, p.value))}%`}"></span></span><span class="sp-value">${p.value === null ? '—' : String(Math.round(p.value))}</span><span class="sp-weight">${p.weight === null ? '' : `${p.weight}%`}</span></div>`);
  const chart = historyDrawable(data.history)
    ? html`<div class="sp-canvas"><canvas id="expanded-widget-chart" role="img" aria-label="Score over the last 30 days"></canvas></div>`
    : html`<p class="sp-building">Building history</p>`;
  return html`${top}<div class="sp-parts">${parts}</div><div class="sp-chart"><p class="sp-caption">Last 30 days</p>${chart}</div><p class="sp-meaning">${text.meaning}</p>${data.note ? html`<p class="sp-note">${data.note}</p>` : ''}<details class="sp-how"><summary>How it's calculated</summary><p>${text.how}</p></details>`;
}

/** @param {string} name @param {string} fallback */
function cssVar(name, fallback) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

/** Draws the last 30 days into an open pop-up. @param {Element} dialog @param {string} id */
export function drawScorePopupChart(dialog, id) {
  const canvas = dialog.querySelector('.sp-chart canvas');
  const data = scorePopupData(id, workspaceSnapshot(), commitmentScore());
  if (!(canvas instanceof HTMLCanvasElement) || !data) return;
  const accent = cssVar('--accent', '#9bc9ee');
  const muted = cssVar('--text-secondary', '#8a8f98');
  if (dialog instanceof HTMLElement) dialog.dataset.look = chartLook();
  makeChart(canvas, {
    type: 'line',
    data: {
      labels: data.history.map((p) => formatDate(String(p && p.date), 'short')),
      datasets: [{ data: data.history.map((p) => numOrNull(p && p.value)), borderColor: accent, backgroundColor: `${accent}26`, fill: true, borderWidth: 2, pointRadius: 0, tension: 0.25, spanGaps: true }],
    },
    options: {
      maintainAspectRatio: false, animation: false,
      interaction: { mode: 'index', intersect: false },
      plugins: { legend: { display: false } },
      scales: {
        x: { ticks: { color: muted, maxTicksLimit: 6 }, grid: { display: false } },
        y: { min: 0, max: 100, ticks: { stepSize: 25, color: muted }, grid: { color: cssVar('--border', '#333') } },
      },
    },
  });
}

/**
 * Opens a score's pop-up in place of any widget detail; nothing while the layout is being customised.
 * @param {string} id  "score", "j-discipline" or "commitment"
 */
export function openScorePopup(id) {
  if (editState.editing || !SCORE_POPUPS[id]) return null;
  openEntry('closeWidgetDetail');
  document.getElementById('widget-detail-dialog')?.remove();
  if (id === 'commitment') ensureGoals();
  const eyebrow = id === 'commitment' ? 'All accounts' : accountDisplayName(prefs.account || 'all');
  const dialog = openDialog({
    className: 'widget-detail-dialog score-popup',
    labelledBy: 'widget-detail-title',
    content: html`<header class="detail-head"><div><p class="eyebrow">${eyebrow}</p><h2 id="widget-detail-title">${widgetTitle(id)}</h2></div><button type="button" class="dialog-close detail-close" aria-label="Close widget details" data-action="dw-detail-close">×</button></header><div class="detail-body detail-dialog-body">${scorePopupHtml(id)}</div>`,
    onClose: (closed) => destroyChartsIn(closed),
  });
  dialog.id = 'widget-detail-dialog';
  dialog.dataset.widget = id;
  drawScorePopupChart(dialog, id);
  return dialog;
}

// The Commitment score widget is the goals' own: it opens its pop-up by this name.
defineEntry('openScorePopup', openScorePopup);

/** Rebuilds an open score pop-up from the current replies, keeping its disclosure as it was. */
export function refreshScorePopup() {
  const dialog = document.querySelector('dialog.score-popup[open]');
  const body = dialog && dialog.querySelector('.detail-dialog-body');
  const id = dialog instanceof HTMLElement ? dialog.dataset.widget || '' : '';
  if (!dialog || !body || !SCORE_POPUPS[id]) return;
  const open = Boolean(body.querySelector('details.sp-how[open]'));
  destroyChartsIn(body);
  setHtml(body, scorePopupHtml(id));
  if (open) body.querySelector('details.sp-how')?.setAttribute('open', '');
  drawScorePopupChart(dialog, id);
}

// A theme, accent or font chosen while a pop-up is open draws its chart again in the new colours: the
// pop-up's markup takes them from the style sheets, its chart only when drawn. Appearance changes are
// saved and drawn first, so the new look is read once that pass is over.
addHook('prefsSaved', 'score-popup-look', () => queueMicrotask(() => {
  const dialog = document.querySelector('dialog.score-popup[open]');
  if (!(dialog instanceof HTMLElement) || dialog.dataset.look === chartLook()) return;
  drawScorePopupChart(dialog, dialog.dataset.widget || '');
}));

defineWidget('scoresOverview', {
  title: 'Scores overview',
  catalog: { category: 'Performance' },
  body: () => scoresOverviewHtml(),
  detail: () => scoresOverviewHtml(),
  mounted: () => startTweens(),
  explanation: 'Your Trading score and Discipline for the selected view, and the Commitment score for the last 30 days, each with its label and the change against the 30 days before. Select a score to open its widget.',
});

// A goals read changes the Commitment tile and may change an open pop-up.
addGoalSurface('scoresOverview', () => {
  redrawWidgetBodies('scoresOverview', () => scoresOverviewHtml());
  refreshScorePopup();
});

defineActions({
  'so-open': (element, event) => {
    event.stopPropagation();
    openScorePopup(element.dataset.score || '');
  },
});
