// Cost of mistakes: what the trades carrying mistake tags cost in the period of the reply drawn, as a
// headline, a chart of the P&L with and without them (lines or waterfall bars), the donut of each tag's
// share with its legend, and three cards. The same body is drawn on the grid, in the activity sidebar
// (a narrow variant), in the widget's detail view and large on the Mistakes page.

import { defineActions } from '../core/actions.js';
import { makeChart } from '../core/charts.js';
import { openDialog } from '../core/dialogs.js';
import { wholeDigits } from '../core/format.js';
import { attrs, classes, html } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { defineWidget, openEntry } from '../core/registry.js';
import { displayCurrency, money, render, state, workspaceSnapshot } from '../core/state.js';
import { thinIndices } from '../pages/strategies/charts.js';
import { figureHtml, moneyForms, watchFigures } from '../shared/fit-figure.js';
import { hideTip } from './analysis-tip.js';
import { moneyAxis, spacedLabels } from './chart-axes.js';
import { inAxisFont, shownTicksPlugin } from './charts.js';
import {
  chartKind, dateTicks, donutArcs, headline, mistakeCards, mistakeChartPref, mistakeEntry, periodName, tradesText, waterfallColumns, yRange,
} from './mistake-model.js';

export const MISTAKE_EXPLANATION = 'What trades with mistake tags cost you: your P&L with and without them, each mistake\'s share of the cost (a trade with several mistakes splits its loss between them), the costliest one, the trend against the period before (all time: the last 30 days against the 30 before) and when mistakes tend to happen. Settings: lines or waterfall bars, insights on or off.';

/** Whether the settings panel is open; kept across drawings. */
let settingsOpen = false;

/** @param {any} reply */
function journalledCount(reply) {
  const p = reply && reply.process;
  return p && typeof p.planAnswered === 'number' ? p.planAnswered : 0;
}

/** The journal widgets' empty state. @param {any} reply */
function noJournalYet(reply) {
  const open = Number(reply && reply.journalStatus && reply.journalStatus.unjournalled) || 0;
  return html`<div class="widget-empty mc-empty"><p>Journal trades with the one-screen card to fill this widget.</p>${
    open > 0 ? html`<button type="button" class="btn accent-btn" data-action="mc-journal">${'Journal ' + tradesText(open)}</button>` : ''}</div>`;
}

/** @param {number} n @param {any} [o] */
const fmt = (n, o) => money(n, o);

/** The donut with its legend, or the caption when no slice cost money. @param {any} block */
function donutHtml(block) {
  const donut = block.donut && typeof block.donut === 'object' ? block.donut : {};
  const slices = Array.isArray(donut.slices) ? donut.slices : [];
  if (!slices.length) return html`<div class="mc-donut"><p class="mc-donut-none">${`Your tagged mistakes made money ${periodName(block)}.`}</p></div>`;
  const arcs = donutArcs(slices);
  const kinds = (Array.isArray(donut.tags) ? donut.tags : []).filter((/** @type {any} */ t) => Number(t.cost) > 0).length;
  const label = 'Share of the cost: ' + slices.map((/** @type {any} */ s, i) => `${s.label} ${arcs[i].percent}%`).join(', ');
  const rings = slices.map((/** @type {any} */ s, i) => {
    const a = arcs[i];
    const tip = `${s.label}|${a.percent}% of the cost · ${fmt(Number(s.cost) || 0, { digits: wholeDigits(Number(s.cost) || 0) })}|${tradesText(s.trades)} · click to see them`;
    return html`<circle class="mc-slice" cx="21" cy="21" r="15.915" fill="none" stroke-width="6"${attrs({
      'stroke-dasharray': `${a.length.toFixed(3)} ${(100 - a.length).toFixed(3)}`, 'stroke-dashoffset': (25 - a.start).toFixed(3),
      'data-strength': a.strength, 'data-tip': tip, 'data-action': 'mc-open-trades', 'data-tag': s.id })}></circle>`;
  });
  const legend = slices.map((/** @type {any} */ s, i) => html`<li><button type="button" class="mc-legend-item" data-action="mc-open-trades"${attrs({
    'data-tag': s.id, 'aria-label': `${s.label}: ${arcs[i].percent}% of the cost. Show the trades` })}><span class="mc-dot" data-strength="${arcs[i].strength}"></span><span class="mc-legend-label" title="${s.label}">${s.label}</span><b>${`${arcs[i].percent}%`}</b></button></li>`);
  return html`<div class="mc-donut"><div class="mc-ring"><svg viewBox="0 0 42 42" role="img" aria-label="${label}"><circle cx="21" cy="21" r="15.915" fill="none" stroke-width="6" class="mc-ring-back"></circle>${rings}</svg><span class="mc-ring-count">${kinds}</span></div><ul class="mc-legend">${legend}</ul></div>`;
}

/**
 * The waterfall: one column per bar, each with its amount and its name under it. The step that "Fix this
 * first" names is marked, so a narrow chart keeps its name readable.
 * @param {any} block
 */
function waterfallHtml(block) {
  const { cols, hi, span, zeroLine } = waterfallColumns(block.waterfall);
  const named = block.fixFirst && typeof block.fixFirst === 'object' ? String(block.fixFirst.label ?? '') : null;
  const costliest = cols.findIndex((c) => c.id !== null && c.label === named);
  // Where narrow columns set their names on two rows, the costliest step's name goes on the lower one,
  // where it may take a third line.
  const lowParity = costliest >= 0 ? costliest % 2 : 1;
  const y = (/** @type {number} */ v) => ((hi - v) / span) * 100;
  const w = 100 / cols.length;
  const bars = cols.map((c, i) => {
    const top = Math.min(y(c.from), y(c.to));
    const height = Math.max(0.5, Math.abs(y(c.from) - y(c.to)));
    const amount = fmt(c.change, { digits: wholeDigits(c.change), sign: true });
    const below = c.kind === 'loss' || ((c.kind === 'without' || c.kind === 'actual') && c.to < 0);
    const tip = `${c.label}|${amount} · ${tradesText(c.trades)}|click to see them`;
    const attrsOf = c.id ? { 'data-action': 'mc-open-trades', 'data-on-keydown': 'mc-step-key', 'data-tag': c.id, 'data-tip': tip, role: 'button', tabindex: '0',
      'aria-label': `${c.label}: ${amount}. Show the trades` } : {};
    const cls = classes('mc-wf-col', `is-${c.kind}`, i % 2 === lowParity && 'is-low', i === costliest && 'is-costliest');
    return html`<div class="${cls}"${attrs({ 'data-left': i * w, 'data-width': w })}><div class="mc-wf-bar"${attrs({ 'data-top': top, 'data-height': height, ...attrsOf })}></div>${
      figureHtml(classes('mc-wf-amount', below && 'is-below'), moneyForms(amount, c.change), { attributes: { 'data-top': below ? top + height : top } })}<span class="mc-wf-label" title="${c.label}">${c.short}</span></div>`;
  });
  // The bars stand on a plot that ends above the step names, so the amount under the lowest bar has
  // room of its own between them.
  // Its columns are fitted as one box: one under 90 pixels sets the step names on two staggered rows.
  return html`<div class="mc-waterfall fit-box" role="group" aria-label="P&amp;L without mistakes, each mistake, and the actual P&amp;L" data-fit-cols="${cols.length}" data-fit-col-px="90"><div class="mc-wf-plot">${
    zeroLine ? html`<div class="mc-wf-zero" data-top="${y(0)}"></div>` : ''}${bars}</div></div>`;
}

/** @param {any} block */
function cardsHtml(block) {
  return html`<div class="mc-cards">${mistakeCards(block, fmt).map((c) => html`<div class="${classes('mc-card', `mc-card-${c.key}`, c.tone && `is-${c.tone}`)}"><span class="mc-card-icon" aria-hidden="true">${
    c.key === 'fix' ? '◎' : c.key === 'trend' ? '↕' : '◷'}</span><div><p class="mc-eyebrow">${c.eyebrow}</p><p class="mc-card-title">${c.title}</p><p class="mc-card-text">${c.text}</p></div></div>`)}</div>`;
}

function settingsHtml() {
  const chart = mistakeChartPref(prefs.mistakeChart);
  const radio = (/** @type {string} */ value, /** @type {string} */ label) => html`<label><input type="radio" name="mc-chart" data-on-change="mc-chart"${attrs({ value, checked: chart === value })}> ${label}</label>`;
  return html`<div class="mc-settings" role="group" aria-label="Cost of mistakes settings"><p class="mc-eyebrow">Chart</p>${radio('lines', 'Lines: with and without mistakes')}${radio('waterfall', 'Waterfall bars')}<label class="mc-insights-toggle"><input type="checkbox" data-on-change="mc-insights"${
    attrs({ checked: prefs.mistakeInsights !== false })}> Show insights</label><p class="mc-note">Fix this first, the trend and when mistakes happen. Saved on this device.</p></div>`;
}

/**
 * The widget body for a reply: the journal empty state, the mistake empty state, or the figures.
 * @param {any} reply @param {{ variant?: 'grid' | 'sidebar' | 'detail' | 'page' }} [options]
 */
export function mistakeCostHtml(reply, options = {}) {
  const variant = options.variant || 'grid';
  if (prefs.mistakeChart !== 'lines' && prefs.mistakeChart !== 'waterfall') prefs.mistakeChart = 'lines';
  if (!journalledCount(reply)) return noJournalYet(reply);
  const block = reply && reply.mistakeCost && typeof reply.mistakeCost === 'object' ? reply.mistakeCost : {};
  // In the grids the frame's gear shows the settings; the Mistakes page draws its own header and panel.
  const settings = settingsOpen && variant === 'page' ? settingsHtml() : '';
  if (!(Number(block.mistakeTrades) > 0)) return html`${settings}<p class="widget-empty mc-clean">No mistakes tagged. Clean trading so far.</p>`;
  const head = headline(block, fmt);
  const top = html`<div class="mc-head"><span class="mc-label">${head.label}</span><b class="${classes('mc-amount', head.tone)}">${head.amount}</b><small>${`${periodName(block)} · ${tradesText(block.mistakeTrades)}`}</small></div>`;
  if (variant === 'sidebar') {
    const fix = mistakeCards(block, fmt)[0];
    return html`<div class="mc-widget is-sidebar">${top}${donutHtml(block)}<div class="mc-cards"><div class="${classes('mc-card', fix.tone && `is-${fix.tone}`)}"><div><p class="mc-eyebrow">${fix.eyebrow}</p><p class="mc-card-title">${fix.title}</p><p class="mc-card-text">${fix.text}</p></div></div></div></div>`;
  }
  const kind = chartKind(block, prefs.mistakeChart);
  // The points come with the trades, after the first frame: until then the lines say they are loading.
  const chart = kind === 'waterfall' ? waterfallHtml(block)
    : block.points == null ? html`<p class="widget-empty mc-loading" role="status">Loading the trades…</p>`
    : html`<div class="mc-lines"><div class="mc-canvas"><canvas class="mc-lines-canvas" aria-label="Cumulative P&amp;L with and without trades with mistakes"></canvas></div><div class="mc-chart-legend"><span class="mc-key is-without">Without mistakes</span><span class="mc-key is-actual">Actual</span><span class="mc-key is-dot">Mistake trade</span></div></div>`;
  const insights = prefs.mistakeInsights !== false;
  return html`${settings}<div class="${classes('mc-widget', `is-${variant}`, !insights && 'no-insights')}">${top}<div class="mc-main"><div class="mc-chart">${chart}</div>${donutHtml(block)}</div>${insights ? cardsHtml(block) : ''}</div>`;
}

/** Colours and positions go in through the style object. @param {Element} root */
export function paintMistakeCost(root) {
  for (const el of root.querySelectorAll('.mc-widget [data-strength]')) {
    const pct = Math.round(Number(/** @type {HTMLElement} */ (el).dataset.strength) * 100);
    const color = `color-mix(in srgb, var(--red) ${pct}%, var(--bg-card))`;
    if (el instanceof SVGElement) el.style.setProperty('stroke', color);
    else /** @type {HTMLElement} */ (el).style.setProperty('background', color);
  }
  for (const el of root.querySelectorAll('.mc-waterfall [data-left]')) {
    const e = /** @type {HTMLElement} */ (el);
    e.style.left = `${Number(e.dataset.left)}%`;
    e.style.width = `${Number(e.dataset.width)}%`;
  }
  for (const el of root.querySelectorAll('.mc-waterfall [data-top]')) {
    const e = /** @type {HTMLElement} */ (el);
    e.style.top = `${Number(e.dataset.top)}%`;
    if (e.dataset.height !== undefined) e.style.height = `${Number(e.dataset.height)}%`;
  }
}

/** @param {string} name @param {string} fallback */
function cssColor(name, fallback) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

/**
 * Keeps the date labels of the trend chart's axis that stand clear of one another and inside the chart.
 * @param {any} axis @param {number} last  the index of the last point
 */
function keepSpacedDates(axis, last) {
  const ticks = /** @type {Array<{ value: number, label?: unknown }>} */ (axis.ticks);
  const width = Number(axis.width) || 0;
  if (ticks.length < 2 || !(width > 0)) return;
  const widths = inAxisFont(axis, (measure) => ticks.map((t) => measure(String(t.label ?? ''))));
  if (!widths) return;
  // Inside the plot's width: a date under the value labels beside the plot would touch them.
  const kept = spacedLabels(ticks.map((t, i) => ({ at: (t.value / last) * width, width: widths[i] })), { start: 0, end: width, gap: 12 });
  axis.ticks = kept.map((i) => ticks[i]);
}

/**
 * Draws the lines chart: Actual against Without mistakes, a dot on every mistake trade (kept exact when
 * long lines are thinned to the canvas width).
 * @param {HTMLCanvasElement} canvas @param {any} reply
 */
export function drawMistakeChart(canvas, reply) {
  const block = reply && reply.mistakeCost;
  const points = block && Array.isArray(block.points) ? block.points : [];
  if (!points.length) return null;
  const offset = state.equityMode === 'equity' && typeof block.equityStart === 'number' ? block.equityStart : 0;
  const actual = points.map((/** @type {any} */ p) => (Number(p.actual) || 0) + offset);
  const without = points.map((/** @type {any} */ p) => (Number(p.without) || 0) + offset);
  const isMistake = points.map((/** @type {any} */ p) => Array.isArray(p.mistakes) && p.mistakes.length > 0);
  const width = canvas.clientWidth || 600;
  // Long lines are thinned to the width; the mistake dots are a dataset of their own and stay exact.
  const keep = thinIndices(actual, width);
  const dots = isMistake.flatMap((m, i) => (m ? [{ x: i, y: actual[i] }] : []));
  const green = cssColor('--green', '#76dab3');
  const red = cssColor('--red', '#ef8993');
  const accent = cssColor('--accent', '#9bc9ee');
  const text = cssColor('--text-tertiary', '#8692a2');
  const grid = cssColor('--border', '#1b222c');
  const range = yRange([...actual, ...without]);
  const ticks = dateTicks(points);
  const tickLabels = new Map(ticks.map((t) => [t.index, t.label]));
  return makeChart(canvas, {
    type: 'line',
    // Labels that a short card would cut are left out.
    plugins: [shownTicksPlugin],
    data: {
      datasets: [
        { label: 'Without mistakes', data: keep.map((i) => ({ x: i, y: without[i] })), borderColor: green, borderDash: [5, 4], borderWidth: 2, pointRadius: 0, fill: false },
        { label: 'Actual', data: keep.map((i) => ({ x: i, y: actual[i] })), borderColor: accent, borderWidth: 2, cubicInterpolationMode: 'monotone',
          pointRadius: 0, pointHitRadius: 0, fill: { target: 0, above: 'transparent', below: red + '26' } },
        { label: 'Mistake trade', data: dots, showLine: false, pointRadius: 3.5, pointHoverRadius: 6, pointBackgroundColor: red, pointBorderColor: red, fill: false },
      ],
    },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false, parsing: false, normalized: true,
      interaction: { mode: 'nearest', intersect: true },
      plugins: {
        legend: { display: false },
        tooltip: {
          filter: (/** @type {any} */ item) => item.datasetIndex === 2,
          callbacks: {
            title: (/** @type {any[]} */ items) => {
              const p = items[0] ? points[items[0].raw.x] : null;
              return p ? `${String(p.date ?? '').slice(0, 16)} · ${p.symbol || 'Unknown'}` : '';
            },
            label: (/** @type {any} */ item) => {
              const p = points[item.raw.x];
              return [p.mistakes.join(', '), `P&L ${money(Number(p.pnl) || 0, { sign: true })}`, 'Click to open the trade'];
            },
          },
        },
      },
      onHover: (/** @type {any} */ event, /** @type {any[]} */ active) => {
        const on = active.some((a) => a.datasetIndex === 2);
        if (event.native && event.native.target) event.native.target.style.cursor = on ? 'pointer' : 'default';
      },
      onClick: (/** @type {any} */ _event, /** @type {any[]} */ active) => {
        const hit = active.find((a) => a.datasetIndex === 2);
        if (hit) openEntry('openTradeDetail', points[dots[hit.index].x].rowIndex);
      },
      scales: {
        x: { type: 'linear', min: 0, max: Math.max(1, points.length - 1), grid: { display: false },
          afterBuildTicks: (/** @type {any} */ axis) => { axis.ticks = ticks.map((t) => ({ value: t.index })); },
          // Trades bunch unevenly in time, so dates are kept by where they fall, each clear of the last.
          afterTickToLabelConversion: (/** @type {any} */ axis) => keepSpacedDates(axis, Math.max(1, points.length - 1)),
          ticks: { color: text, autoSkip: false, maxRotation: 0, callback: (/** @type {number} */ v) => tickLabels.get(v) ?? '' } },
        // The exact edges of the padded range get no label: only round amounts within it, written in full.
        y: { min: range.min, max: range.max, grid: { color: grid }, ...moneyAxis({ currency: displayCurrency() }, { color: text, maxTicksLimit: 5 }) },
      },
    },
  });
}

/** Charts and colours once the markup is in the page. @param {HTMLElement} element @param {any} reply */
export function mountMistakeCost(element, reply) {
  paintMistakeCost(element);
  // The Mistakes page draws its body outside the page's drawing too: its waterfall is watched from here.
  watchFigures(element);
  const canvas = /** @type {HTMLCanvasElement | null} */ (element.querySelector('canvas.mc-lines-canvas'));
  if (canvas) drawMistakeChart(canvas, reply);
}

/**
 * The trades behind a slice, legend entry or waterfall step, in a dialog.
 * @param {string} id @param {any} [reply]
 */
export function openMistakeTrades(id, reply = workspaceSnapshot()) {
  const block = reply && reply.mistakeCost;
  if (!block) return;
  const entry = mistakeEntry(block, id);
  if (!entry) return;
  const wanted = new Set(entry.rowIndices);
  /** @type {any[]} */
  const trades = [];
  for (const [day, rows] of Object.entries((reply && reply.dailyTrades) || {})) {
    if (Array.isArray(rows)) for (const row of rows) if (row && wanted.has(row.rowIndex)) trades.push({ ...row, dayKey: day });
  }
  trades.sort((a, b) => String(a.date).localeCompare(String(b.date)));
  const p = Math.round(entry.share * 100);
  // The date opens the daily recap of the trading day the trade is listed under.
  const rows = trades.map((t) => html`<tr><td><button type="button" class="link-btn mc-day-link" data-action="mc-day-recap" data-day="${t.dayKey}" title="Open the daily recap">${String(t.date ?? '').slice(0, 16)}</button></td><td>${t.symbol ?? ''}</td><td>${t.side ?? ''}</td><td>${t.setup || 'Untagged'}</td><td class="${
    t.outcome === 'win' ? 'positive' : t.outcome === 'loss' ? 'negative' : ''}">${money(t.pnl, { sign: true })}${t.outcome === 'breakeven' ? html` <span class="be-badge">BE</span>` : ''}</td></tr>`);
  document.querySelectorAll('dialog.widget-detail-dialog').forEach((d) => /** @type {HTMLDialogElement} */ (d).close());
  openDialog({
    className: 'widget-detail-dialog appearance-dialog mc-trades-dialog', labelledBy: 'mc-trades-title',
    content: html`<div class="widget-detail-head"><p class="eyebrow">Cost of mistakes</p><h2 id="mc-trades-title">${entry.label}</h2><button type="button" class="dialog-close icon-btn" aria-label="Close" data-action="mc-dialog-close">×</button></div><p>${
      `${tradesText(trades.length)} · cost ${money(entry.cost)} (${p}% of what mistakes cost). A trade with several mistakes splits its loss between them.`}</p><table class="ins-trades"><thead><tr><th>Date</th><th>Symbol</th><th>Side</th><th>Strategy</th><th>Net P&amp;L</th></tr></thead><tbody>${rows}</tbody></table>`,
  });
}

defineWidget('j-mistakes', {
  title: 'Cost of mistakes',
  catalog: { category: 'Psychology', description: MISTAKE_EXPLANATION },
  min: { w: 4 },
  body: (ctx) => mistakeCostHtml(ctx.snapshot, { variant: ctx.inSidebar ? 'sidebar' : 'grid' }),
  // Its lines draw `mistakeCost.points`, which come with the trade rows.
  readsRows: true,
  settings: () => settingsHtml(),
  mounted: (element, ctx) => mountMistakeCost(element, ctx.snapshot),
  // Its lines start from the starting equity in equity mode.
  reads: () => state.equityMode,
  detail: (ctx) => html`<p class="widget-detail-explanation">${MISTAKE_EXPLANATION}</p>${mistakeCostHtml(ctx && ctx.snapshot ? ctx.snapshot : workspaceSnapshot(), { variant: 'detail' })}`,
  detailMounted: (element, ctx) => mountMistakeCost(element, ctx && ctx.snapshot ? ctx.snapshot : workspaceSnapshot()),
});

defineActions({
  'mc-open-trades': (el, event) => {
    event.stopPropagation();
    hideTip();
    openMistakeTrades(el.dataset.tag || '');
  },
  // A step bar is a button drawn as a box: Enter and Space open its trades as a click does.
  'mc-step-key': (el, event) => {
    const key = event instanceof KeyboardEvent ? event.key : '';
    if (key !== 'Enter' && key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    hideTip();
    openMistakeTrades(el.dataset.tag || '');
  },
  'mc-dialog-close': (el) => el.closest('dialog')?.close(),
  'mc-day-recap': (el) => {
    el.closest('dialog')?.close();
    return openEntry('openDayRecap', el.dataset.day || '');
  },
  'mc-journal': () => openEntry('launchQuiz'),
  'mc-settings': (_el, event) => {
    event.stopPropagation();
    settingsOpen = !settingsOpen;
    state.restoreFocus = '[data-action="mc-settings"]';
    render('prefs');
  },
  'mc-chart': (el) => {
    prefs.mistakeChart = mistakeChartPref(/** @type {HTMLInputElement} */ (el).value);
    savePrefs();
    state.restoreFocus = `input[name="mc-chart"][value="${prefs.mistakeChart}"]`;
    render('prefs');
  },
  'mc-insights': (el) => {
    prefs.mistakeInsights = /** @type {HTMLInputElement} */ (el).checked;
    savePrefs();
    state.restoreFocus = '[data-on-change="mc-insights"]';
    render('prefs');
  },
});
