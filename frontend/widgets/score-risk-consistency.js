// Three widgets the dashboard frame draws from computed figures: the Trading score (a radar of its five
// parts), Risk & reward (average win against average loss, with the best and worst trade in R) and
// Daily consistency (green days, the green streak and the latest five weeks as a heatmap).

import { defineActions } from '../core/actions.js';
import { makeChart } from '../core/charts.js';
import { amountOf } from '../core/format.js';
import { html } from '../core/html.js';
import { defineWidget, openEntry } from '../core/registry.js';
import { money, viewPnl, workspaceSnapshot } from '../core/state.js';
import { consistencyDays, replyRiskExtremes, rText, scoreMetrics } from './score-risk-consistency-model.js';
import { enterRunning, enterStart } from '../pages/dashboard/entrance.js';
import { openScorePopup, scorePopupHtml } from './scores-overview.js';
import { CHART_RESIZE_DELAY_MS } from './charts.js';
import { figureHtml, moneyForms } from '../shared/fit-figure.js';

// ---- Trading score ----

function scoreHtml() {
  const reply = workspaceSnapshot();
  const m = scoreMetrics(reply);
  const trades = Number(reply && reply.analytics && reply.analytics.totalTrades) || 0;
  return html`<div class="score-summary"><span>Across ${trades} trades</span><strong>${String(m.total)}<small>/100</small></strong></div><div class="score-chart"><canvas id="trading-score-chart" role="img" aria-label="Trading score radar"></canvas></div><div class="score-values">${m.values.map((v, i) => html`<div><b>${v === null ? '—' : String(Math.round(v))}</b><span>${m.labels[i]}</span></div>`)}</div>`;
}

/** @param {string} name @param {string} fallback */
function cssVar(name, fallback) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

/** How each corner of the radar grows out of the centre during the page entrance, in ms. */
const RADAR_CORNER_MS = 800;
const RADAR_DELAY_MS = 250;
const RADAR_CORNER_STEP_MS = 140;
/** Room in CSS pixels between the radar's side labels and the canvas edges. */
const RADAR_SIDE_ROOM = 6;
/** Under this canvas width (CSS pixels) a label of several words takes two lines, so the side labels fit. */
const RADAR_NARROW_WIDTH = 300;
/** A radar drawn later than this into the entrance just shows. */
const RADAR_LATE_MS = 400;

/**
 * The radar's entrance: each corner moves out on its own, one after another, after a common delay less
 * the time the entrance has already run; none when no entrance plays or it is well under way.
 */
function radarAnimation() {
  if (!enterRunning()) return false;
  const begun = enterStart();
  const age = begun ? performance.now() - begun : 0;
  if (age >= RADAR_LATE_MS) return false;
  const wait = Math.max(0, RADAR_DELAY_MS - age);
  return {
    duration: RADAR_CORNER_MS,
    easing: 'easeOutCubic',
    delay: (/** @type {any} */ c) => (c.type === 'data' ? wait + c.dataIndex * RADAR_CORNER_STEP_MS : 0),
  };
}

/**
 * A corner's label: on a narrow canvas a label of several words breaks before its last word.
 * @this {{ chart: { width: number } }} @param {string} label
 */
function radarLabel(label) {
  const text = String(label);
  const cut = text.lastIndexOf(' ');
  return this.chart.width < RADAR_NARROW_WIDTH && cut > 0 ? [text.slice(0, cut), text.slice(cut + 1)] : text;
}

/** Draws the radar into the score widget's canvas under an element. @param {ParentNode} root */
export function drawScoreChart(root) {
  const canvas = root.querySelector('canvas#trading-score-chart');
  if (!(canvas instanceof HTMLCanvasElement)) return;
  const m = scoreMetrics(workspaceSnapshot());
  const accent = cssVar('--accent', '#9bc9ee');
  const border = cssVar('--border', '#333');
  makeChart(canvas, {
    type: 'radar',
    data: { labels: m.labels, datasets: [{ data: m.values.map((v) => v ?? 0), backgroundColor: `${accent}55`, borderColor: accent, borderWidth: 2, pointRadius: 0 }] },
    options: {
      // During the page entrance the shape grows out of the centre corner by corner; otherwise it just shows.
      maintainAspectRatio: false, animation: radarAnimation(), resizeDelay: CHART_RESIZE_DELAY_MS,
      // The labels at the sides are fitted to the canvas edge; a few pixels of room keep their first and
      // last letters whole where the pixel grid rounds (a 125 % display, a narrow sidebar).
      layout: { padding: { left: RADAR_SIDE_ROOM, right: RADAR_SIDE_ROOM } },
      plugins: { legend: { display: false } },
      scales: { r: { min: 0, max: 100, ticks: { stepSize: 25, display: false }, grid: { color: border }, angleLines: { color: border }, pointLabels: { color: cssVar('--text-secondary', '#999'), font: { size: 12 }, callback: radarLabel } } },
    },
  });
}

defineWidget('score', {
  title: 'Trading score',
  catalog: { category: 'Performance' },
  body: () => scoreHtml(),
  mounted: (element) => drawScoreChart(element),
  detail: () => scorePopupHtml('score'),
  openDetail: () => openScorePopup('score'),
});

// ---- Risk & reward ----

/** An average in the longest form both averages have room for, the whole amount in its title. @param {unknown} v */
const amountFigure = (v) => figureHtml('risk-amount', moneyForms(viewPnl(v), amountOf(v), { fixed: true }), { group: 'risk-avgs' });

/**
 * A trade's P&L, in the form the best and the worst trade both have room for. It keeps the room of its
 * full form, so it stands beside the symbol only where the full form would.
 * @param {unknown} v
 */
function tradeFigure(v) {
  const forms = moneyForms(viewPnl(v), amountOf(v), { fixed: true });
  return figureHtml('risk-pnl', forms, { group: 'risk-trades', attributes: { 'data-full': forms[0] } });
}

function riskHtml() {
  const reply = workspaceSnapshot();
  const m = scoreMetrics(reply);
  const a = (reply && reply.analytics) || {};
  const ratio = m.ratio;
  const share = ratio > 0 ? (ratio / (ratio + 1)) * 100 : 0;
  const head = html`<div class="risk-figure"><span class="risk-ratio">${ratio.toFixed(2)} : 1</span><small>Average win / average loss</small></div><div class="risk-track"><span style="${`width:${share.toFixed(2)}%`}"></span></div><div class="risk-avgs"><div><span>Average win</span><b class="positive">${amountFigure(a.avgWin)}</b></div><div><span>Average loss</span><b class="negative">${amountFigure(a.avgLoss)}</b></div></div>`;
  // The best and worst trade come from the trade rows, which follow the rest of the reply: until they
  // are in, the card says so rather than that no trade has its risk recorded.
  if (reply && reply.dailyTrades == null) return html`${head}<p class="widget-empty risk-loading" role="status">Loading the trades…</p>`;
  const x = replyRiskExtremes(reply);
  /** @param {string} title @param {any} rated */
  const extreme = (title, rated) => (rated
    ? html`<div><span>${title}</span><b class="${rated.r < 0 ? 'negative' : 'positive'}">${rText(rated.r)}</b><small class="risk-trade" title="${`${String(rated.trade.symbol ?? '')} · ${viewPnl(rated.trade.pnl)}`}"><span class="risk-lead"><span class="risk-symbol">${String(rated.trade.symbol ?? '')}</span>${'\u00a0·'}</span> ${tradeFigure(rated.trade.pnl)}</small></div>`
    : html`<div><span>${title}</span><b>—</b><small class="risk-none">Initial risk not recorded</small></div>`);
  const basis = `Realized R = net P&L ÷ initial risk.${x.count < x.total ? ` ${x.count} of ${x.total} trades have risk data.` : ''}`;
  return html`${head}<div class="risk-extremes">${extreme('Best trade', x.best)}${extreme('Worst trade', x.worst)}</div><p class="risk-basis">${basis}</p>`;
}

defineWidget('risk', {
  title: 'Risk & reward',
  catalog: { category: 'Risk & rules' },
  explanation: 'Average winning trade divided by the absolute average losing trade. This describes realized outcomes, not the risk planned before entry.',
  body: () => riskHtml(),
  detail: () => riskHtml(),
});

// ---- Daily consistency ----

/** @param {string} date @param {number} pnl */
function dayMoney(date, pnl) {
  return `${date}, ${money(pnl, { sign: true })}`;
}

export function consistencyHtml() {
  const reply = workspaceSnapshot();
  const m = scoreMetrics(reply);
  const c = consistencyDays(reply);
  const a = (reply && reply.analytics) || {};
  const pct = m.consistency === null ? html`—` : html`${String(Math.round(m.consistency))}<small>%</small>`;
  const caption = `${c.green} of ${c.green + c.red} days green${c.flat ? ` · ${c.flat} flat day${c.flat === 1 ? '' : 's'}` : ''}`;
  const badge = c.streak >= 2 ? html`<span class="cons-streak">${c.streak}-day streak</span>` : '';
  const all = c.days.length || 1;
  const bar = html`<div class="cons-bar" aria-hidden="true"><span class="g" style="${`width:${(c.green / all) * 100}%`}"></span><span class="f" style="${`width:${(c.flat / all) * 100}%`}"></span><span class="l" style="${`width:${(c.red / all) * 100}%`}"></span></div>`;
  const rows = c.weeks.map((w) => html`<div class="cons-row" style="${`--cols:${c.columns}`}"><span class="cons-week">W${w.week}</span>${w.cells.map((d) => (d
    ? html`<button type="button" class="${'cons-cell ' + d.shade}" aria-label="${dayMoney(d.date, d.pnl) + (d.kind === 'flat' ? ', flat day' : '')}" title="${`${d.date}: ${money(d.pnl, { sign: true })}${d.kind === 'flat' ? ' (flat)' : ''}`}" data-action="cons-day" data-day="${d.date}"></button>`
    : html`<span class="cons-cell empty"></span>`))}</div>`);
  const green = a.avgGreenDay;
  const redDay = a.avgRedDay;
  const ratio = green === null || green === undefined || !Number(redDay) ? '—' : Math.abs(Number(green) / Number(redDay)).toFixed(2);
  const avg = (/** @type {string} */ label, /** @type {unknown} */ v) => html`<div><span>${label}</span><b>${v === null || v === undefined ? '—' : figureHtml('cons-avg', moneyForms(money(v, { sign: true }), Number(v) || 0, { fixed: true }), { group: 'cons-avgs' })}</b></div>`;
  return html`<div class="cons"><div class="cons-head"><span class="consistency-value">${pct}</span><span class="cons-caption">${caption}</span>${badge}</div><div class="cons-map"><div class="cons-grid">${rows}</div><div class="cons-legend" aria-hidden="true"><span>Less</span>${['l2', 'l1', 'empty', 'g1', 'g2', 'g3'].map((s) => html`<i class="${'cons-cell ' + s}"></i>`)}<span>More</span></div></div>${bar}<div class="cons-avgs">${avg('Avg green day', green)}${avg('Avg red day', redDay)}<div class="cons-ratio"><span>Win/loss day ratio</span><b>${ratio}</b></div></div></div>`;
}

defineWidget('consistency', {
  title: 'Daily consistency',
  catalog: { category: 'Performance' },
  explanation: 'The share of trading days that closed with positive net P&L, counted over the days that closed green or red: flat days are left out.',
  body: () => consistencyHtml(),
  detail: () => consistencyHtml(),
});

defineActions({
  'cons-day': (element, event) => {
    event.stopPropagation();
    openEntry('openDayRecap', element.dataset.day || '');
  },
});
