// The Strategies page's charts: the P&L line of a strategy, the combinations (cumulative lines on a
// shared time axis, or bars of the average per trade), the compare view's lines, and the list's
// sparklines. Long lines are thinned to the canvas width, keeping each bucket's first, lowest, highest
// and last point, so years of trades draw as fast as a month without losing a peak or a trough.

import { NO_SYMBOL } from '../../core/format.js';
import { moneyAxis } from '../../widgets/chart-axes.js';
import { html, raw } from '../../core/html.js';
import { makeChart } from '../../core/charts.js';
import { reducedMotion } from '../../core/motion.js';

/**
 * Indices of the points to draw: all of them when they fit, else per bucket of the width the first,
 * the lowest, the highest and the last, in order.
 * @param {number[]} values @param {number} width  in pixels
 * @returns {number[]}
 */
export function thinIndices(values, width) {
  const n = values.length;
  // One bucket per four pixels: at most one point per pixel is drawn.
  const buckets = Math.max(2, Math.floor(width / 4));
  if (n <= buckets * 4) return values.map((_, i) => i);
  /** @type {number[]} */
  const out = [];
  const size = n / buckets;
  for (let b = 0; b < buckets; b += 1) {
    const start = Math.floor(b * size);
    const end = Math.min(n, Math.floor((b + 1) * size));
    if (start >= end) continue;
    let lo = start;
    let hi = start;
    for (let i = start; i < end; i += 1) {
      if (values[i] < values[lo]) lo = i;
      if (values[i] > values[hi]) hi = i;
    }
    for (const i of [...new Set([start, lo, hi, end - 1])].sort((a, c) => a - c)) out.push(i);
  }
  return out;
}

/** Theme colours read once per drawing: each read after a change of the page forces a style pass. */
let colorCache = /** @type {Map<string, string>} */ (new Map());

/** Forgets the colours read, before a drawing (the theme may have changed). */
export function resetColors() {
  colorCache = new Map();
}

/** @param {string} name @param {string} fallback */
function cssVar(name, fallback) {
  let value = colorCache.get(name);
  if (value === undefined) {
    value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    colorCache.set(name, value);
  }
  return value || fallback;
}

/** Resolves "var(--x, fallback)" or a plain colour to a colour Chart.js can draw. @param {string} color */
export function resolveColor(color) {
  const m = /^var\((--[a-z0-9-]+)(?:,\s*([^)]+))?\)$/.exec(color);
  if (!m) return color;
  return cssVar(m[1], m[2] || '#8692a2');
}

function animation() {
  return reducedMotion() ? false : { duration: 900, easing: 'easeOutCubic' };
}

/** The amount axis of every chart here: round amounts in the compact form with the minus sign. @param {string} color */
function amountAxis(color) {
  return moneyAxis({ currency: NO_SYMBOL, compact: true, minus: '−' }, { color });
}

function axisColors() {
  return { grid: cssVar('--border', '#1b222c'), text: cssVar('--text-tertiary', '#8692a2') };
}

/**
 * A small line of a series as SVG markup (numbers only).
 * @param {number[]} series @param {boolean} up
 */
export function sparklineHtml(series, up) {
  if (series.length < 2) return html``;
  const values = series.map((v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0));
  const keep = thinIndices(values, 60).map((i) => values[i]);
  let min = Infinity;
  let max = -Infinity;
  for (const v of keep) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  const span = max - min || 1;
  const points = keep.map((v, i) => `${((i / (keep.length - 1)) * 60).toFixed(1)},${(18 - ((v - min) / span) * 16).toFixed(1)}`).join(' ');
  return html`<svg class="${up ? 'sp-spark positive' : 'sp-spark negative'}" viewBox="0 0 60 20" width="60" height="20" aria-hidden="true"><polyline fill="none" stroke="currentColor" stroke-width="1.5" points="${raw(points)}"/></svg>`;
}

/**
 * The P&L line of a strategy: a start point at 0, then each trade's cumulative; with a filter, the whole
 * row's line faded behind, read at each filtered trade.
 * @param {HTMLCanvasElement} canvas @param {any} shown @param {any | null} whole  the whole row when filtered
 * @param {(n: number) => string} money
 */
export function drawPnlLine(canvas, shown, whole, money) {
  const points = Array.isArray(shown.points) ? shown.points : [];
  const values = [0, ...points.map((/** @type {any} */ p) => Number(p.cumulative) || 0)];
  const keep = thinIndices(values, canvas.clientWidth || 600);
  const up = (Number(shown.net) || 0) >= 0;
  const colors = axisColors();
  const line = cssVar(up ? '--green' : '--red', up ? '#76dab3' : '#ef8993');
  /** @type {any[]} */
  const datasets = [{
    label: shown.name, data: keep.map((i) => ({ x: i, y: values[i] })), borderColor: line, borderWidth: 2.5, tension: 0,
    pointRadius: keep.length > 60 ? 0 : 2, pointHoverRadius: 4, fill: false,
  }];
  if (whole) {
    const byRow = new Map((Array.isArray(whole.points) ? whole.points : []).map((/** @type {any} */ p) => [p.rowIndex, Number(p.cumulative) || 0]));
    const behind = [0, ...points.map((/** @type {any} */ p) => byRow.get(p.rowIndex) ?? null)];
    datasets.push({ label: 'All trades', data: keep.map((i) => ({ x: i, y: behind[i] })), borderColor: colors.text, borderWidth: 1.5,
      borderDash: [4, 4], pointRadius: 0, fill: false, order: 2 });
  }
  return makeChart(canvas, {
    type: 'line',
    data: { datasets },
    options: {
      animation: animation(), responsive: true, maintainAspectRatio: false, parsing: false, normalized: true,
      interaction: { mode: 'nearest', intersect: false, axis: 'x' },
      plugins: {
        legend: { display: false },
        tooltip: {
          filter: (/** @type {any} */ item) => item.datasetIndex === 0,
          callbacks: {
            title: (/** @type {any[]} */ items) => {
              const i = items[0] ? items[0].raw.x : 0;
              if (!i) return 'Start';
              const p = points[i - 1];
              return p ? `${p.date} · ${p.symbol || ''} ${p.side || ''}`.trim() : '';
            },
            label: (/** @type {any} */ item) => {
              const i = item.raw.x;
              const p = i ? points[i - 1] : null;
              return p ? `${money(Number(p.pnl) || 0)} · ${money(item.raw.y)} total` : money(0);
            },
          },
        },
      },
      scales: {
        x: { type: 'linear', min: 0, max: Math.max(1, values.length - 1), grid: { display: false },
          ticks: { color: colors.text, maxTicksLimit: 8, precision: 0 } },
        y: { grid: { color: colors.grid }, ...amountAxis(colors.text) },
      },
    },
  });
}

/** A point's time: its x as a date-time, else its date at noon. @param {any} p */
export function pointTime(p) {
  const x = typeof p.x === 'string' ? Date.parse(p.x.replace(' ', 'T')) : NaN;
  if (Number.isFinite(x)) return x;
  const d = typeof p.date === 'string' ? Date.parse(p.date.slice(0, 10) + 'T12:00') : NaN;
  return Number.isFinite(d) ? d : NaN;
}

/**
 * The combinations chart: cumulative lines on a shared time axis, or bars of the average per trade.
 * @param {HTMLCanvasElement} canvas @param {any} combos the `combinations` object
 * @param {{ shown: any[], colors: Map<string, string | null>, mode: string, benchmark: boolean, money: (n: number) => string }} o
 */
export function drawCombinations(canvas, combos, o) {
  const colors = axisColors();
  const tertiary = cssVar('--text-tertiary', '#8692a2');
  const all = combos.all || { points: [], trades: 0 };
  const name = (/** @type {any} */ g) => (Array.isArray(g.names) && g.names.length ? g.names.join(' + ') : 'No confluences');
  if (o.mode === 'average') {
    const bars = [...o.shown.map((g) => ({ g, label: name(g), color: o.colors.get(String(g.key)) || tertiary, faded: (g.trades || 0) < 5 })),
      ...(o.benchmark ? [{ g: all, label: 'All combinations', color: tertiary, faded: true }] : [])]
      .sort((a, b) => (Number(b.g.expectancy) || 0) - (Number(a.g.expectancy) || 0));
    const labels = bars.map((b) => {
      const text = `${b.label} (${b.g.trades || 0})`;
      return text.length > 34 ? text.slice(0, 33) + '…' : text;
    });
    return makeChart(canvas, {
      type: 'bar',
      data: { labels, datasets: [{ data: bars.map((b) => Number(b.g.expectancy) || 0), barThickness: 16, borderRadius: 4,
        backgroundColor: bars.map((b) => (b.faded ? b.color + '66' : b.color)) }] },
      options: { indexAxis: 'y', animation: animation(), responsive: true, maintainAspectRatio: false,
        plugins: { legend: { display: false }, tooltip: { callbacks: { label: (/** @type {any} */ item) => `${o.money(item.raw)}/trade` } } },
        scales: { x: { grid: { color: colors.grid }, ...amountAxis(colors.text) },
          y: { grid: { display: false }, ticks: { color: colors.text } } } },
    });
  }
  // Points come in time order: the axis runs from the first to the last point of all combinations.
  const allPoints = Array.isArray(all.points) ? all.points : [];
  let start = Infinity;
  let end = -Infinity;
  for (const p of [allPoints[0], allPoints[allPoints.length - 1]]) {
    const t = p ? pointTime(p) : NaN;
    if (Number.isFinite(t)) {
      start = Math.min(start, t);
      end = Math.max(end, t);
    }
  }
  if (!Number.isFinite(start)) start = end = Date.now();
  if (end === start) {
    start -= 43200000;
    end += 43200000;
  }
  const width = canvas.clientWidth || 600;
  // Thinned by value first, so only the points drawn have their times read.
  const series = (/** @type {any} */ g) => {
    const raw = Array.isArray(g.points) ? g.points : [];
    const keep = thinIndices(raw.map((/** @type {any} */ p) => Number(p.cumulative) || 0), width)
      .map((i) => ({ x: pointTime(raw[i]), y: Number(raw[i].cumulative) || 0, n: raw[i].n, date: raw[i].date }))
      .filter((p) => Number.isFinite(p.x));
    const last = keep.length ? keep[keep.length - 1].y : 0;
    return [{ x: start, y: 0 }, ...keep, { x: end, y: last }];
  };
  /** @type {any[]} */
  const datasets = o.shown.map((g) => {
    const data = series(g);
    return { label: name(g), group: g, data, borderColor: o.colors.get(String(g.key)) || tertiary, borderWidth: 2, tension: 0,
      pointRadius: (g.points || []).length <= 40 ? 2 : 0, fill: false };
  });
  if (o.benchmark) datasets.push({ label: 'All combinations', group: all, data: series(all), borderColor: tertiary, borderWidth: 1.5,
    borderDash: [5, 4], pointRadius: 0, fill: false, order: 10 });
  const shortDate = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });
  return makeChart(canvas, {
    type: 'line',
    data: { datasets },
    options: {
      animation: animation(), responsive: true, maintainAspectRatio: false, parsing: false,
      plugins: {
        legend: { display: false },
        tooltip: {
          filter: (/** @type {any} */ item) => item.raw.n !== undefined,
          callbacks: {
            title: (/** @type {any[]} */ items) => (items[0] ? `${items[0].raw.date} · ${o.money(items[0].raw.y)}` : ''),
            label: (/** @type {any} */ item) => {
              const g = item.dataset.group;
              return `${item.dataset.label}: Trade ${item.raw.n} of ${g.trades || 0} in this range · ${Math.round(Number(g.winRate) || 0)}% win · ${o.money(Number(g.expectancy) || 0)}/trade`;
            },
          },
        },
      },
      scales: {
        x: { type: 'linear', min: start, max: end, grid: { display: false },
          ticks: { color: colors.text, maxTicksLimit: 7, callback: (/** @type {number} */ v) => shortDate.format(new Date(v)) } },
        y: { grid: { color: colors.grid }, ...amountAxis(colors.text) },
      },
    },
  });
}

/**
 * The compare view's lines over the trade number.
 * @param {HTMLCanvasElement} canvas @param {any[]} rows @param {string[]} lineColors @param {(n: number) => string} money
 */
export function drawCompare(canvas, rows, lineColors, money) {
  const colors = axisColors();
  const longest = Math.max(1, ...rows.map((r) => (Array.isArray(r.series) ? r.series.length : 0)));
  const datasets = rows.map((r, i) => {
    const values = [0, ...(Array.isArray(r.series) ? r.series.map((/** @type {unknown} */ v) => Number(v) || 0) : [])];
    const keep = thinIndices(values, canvas.clientWidth || 600);
    return { label: r.name, data: keep.map((k) => ({ x: k, y: values[k] })), borderColor: resolveColor(lineColors[i]), borderWidth: 2,
      pointRadius: keep.length > 40 ? 0 : 2, tension: 0, fill: false };
  });
  return makeChart(canvas, {
    type: 'line',
    data: { datasets },
    options: {
      animation: animation(), responsive: true, maintainAspectRatio: false, parsing: false,
      interaction: { mode: 'index', intersect: false },
      plugins: {
        legend: { display: true, position: 'bottom', labels: { color: colors.text, boxWidth: 12 } },
        tooltip: { callbacks: {
          title: (/** @type {any[]} */ items) => (items[0] && items[0].raw.x ? `Trade ${items[0].raw.x}` : 'Start'),
          label: (/** @type {any} */ item) => `${item.dataset.label}: ${money(item.raw.y)}`,
        } },
      },
      scales: {
        x: { type: 'linear', min: 0, max: longest, title: { display: true, text: 'Trade number', color: colors.text }, grid: { display: false },
          ticks: { color: colors.text, maxTicksLimit: 8, precision: 0 } },
        y: { grid: { color: colors.grid }, ...amountAxis(colors.text) },
      },
    },
  });
}

/**
 * Lets the left and right arrow keys step a highlighted point, with its tooltip, along a chart's first
 * line (the canvas is focusable and labelled by its drawing).
 * @param {any} chart @param {HTMLCanvasElement} canvas
 */
export function enableChartKeyboard(chart, canvas) {
  if (!chart) return;
  let at = -1;
  canvas.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const count = chart.data.datasets[0] ? chart.data.datasets[0].data.length : 0;
    if (!count) return;
    event.preventDefault();
    at = at < 0 ? (event.key === 'ArrowLeft' ? count - 1 : 0) : Math.max(0, Math.min(count - 1, at + (event.key === 'ArrowLeft' ? -1 : 1)));
    const active = [{ datasetIndex: 0, index: at }];
    chart.setActiveElements(active);
    const meta = chart.getDatasetMeta(0).data[at];
    chart.tooltip.setActiveElements(active, meta ? { x: meta.x, y: meta.y } : { x: 0, y: 0 });
    chart.update('none');
  });
}
