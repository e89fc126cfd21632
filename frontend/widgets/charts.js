// The dashboard's line and bar charts: the shared configuration, the zero line, the drawdown marks, the
// latest point, hover and keyboard reading with a polite live region. Charts are made through makeChart
// on the widget's canvas, so they die with the region (or the dialog) that holds them.

import { makeChart } from '../core/charts.js';
import { formatDate, formatMoney, moneyPrefix } from '../core/format.js';
import { prefs } from '../core/prefs.js';
import { displayCurrency, money, snapshot, workspaceSnapshot } from '../core/state.js';
import { totalShowsEquity } from '../pages/dashboard/filters.js';
import { centredAxis, drawdownAxis, drawdownSpan } from './chart-axes.js';
import { drawnPosition, thinnedIndexes } from './chart-thinning.js';

/** @typedef {{ x?: unknown, y?: unknown, date?: string, day?: any, start?: boolean, rowIndex?: number, symbol?: string, side?: string, pnl?: unknown, setup?: string, label?: string }} ChartPoint */

/** @param {string} id */
export function chartKind(id) {
  if (id === 'drawdown') return 'drawdown';
  if ((id === 'total' || id === 'totalMini') && totalShowsEquity()) return 'equity';
  return 'pnl';
}

/**
 * The points a widget's chart draws, from the drawn reply.
 * @param {string} id
 * @returns {ChartPoint[]}
 */
export function chartSeries(id) {
  const reply = workspaceSnapshot() || {};
  const charts = reply.charts || {};
  /** @param {unknown} v */
  const list = (v) => (Array.isArray(v) ? v : []);
  if (id === 'drawdown') return list(reply.drawdown && reply.drawdown.series);
  if (id === 'total' || id === 'totalMini') return list(totalShowsEquity() ? charts.equity : charts.pnl);
  if (id === 'daily') return list(charts.today);
  if (id === 'weekly') {
    const days = reply.calendarDays || {};
    return weeklyChartSeries().map((p) => ({ ...p, date: String(p.x), day: days[String(p.x)] }));
  }
  return list(charts[id]);
}

/** @param {Date} d */
function dayKeyOf(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * The points of the current week, Monday to Sunday: each day's running sum of the drawn day P&L, null
 * for days after today. Saturday and Sunday are left out unless weekends are on or this week traded on
 * one of them.
 * @param {Date} [now]
 * @returns {ChartPoint[]}
 */
export function weeklyChartSeries(now = new Date()) {
  const reply = workspaceSnapshot() || {};
  const calendar = reply.calendarTrades && typeof reply.calendarTrades === 'object' ? reply.calendarTrades : {};
  const full = snapshot.full || reply;
  const weekendsOn = Boolean(full.settings && full.settings.dailyGoalsWeekends === true);
  const today = dayKeyOf(now);
  const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - ((now.getDay() + 6) % 7), 12);
  const keys = Array.from({ length: 7 }, (_, i) => dayKeyOf(new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + i, 12)));
  const weekendTrades = Object.hasOwn(calendar, keys[5]) || Object.hasOwn(calendar, keys[6]);
  let run = 0;
  const points = keys.map((key, i) => {
    const pnl = Number(calendar[key]);
    if (Number.isFinite(pnl)) run += pnl;
    return { x: key, label: 'MTWTFSS'[i], y: key > today ? null : Math.round(run * 100) / 100 };
  });
  return weekendsOn || weekendTrades ? points : points.slice(0, 5);
}

/** @param {ChartPoint | null | undefined} p */
export function pointDate(p) {
  if (!p) return null;
  if (p.date) return String(p.date);
  const x = String(p.x ?? '');
  return /^\d{4}-\d{2}-\d{2}/.test(x) ? x.slice(0, 10) : null;
}

/** @param {ChartPoint | null | undefined} p */
export function chartPointLabel(p) {
  if (!p) return '';
  if (p.start && p.x === 'Start') return 'Start of range';
  const date = pointDate(p);
  if (date) {
    const x = String(p.x ?? '');
    const time = x.length > 10 ? x.slice(11, 16) : '';
    return formatDate(date, 'long') + (/^\d{2}:\d{2}$/.test(time) ? ' ' + time : '');
  }
  return String(p.x ?? '');
}

/** @param {ChartPoint | null | undefined} p @param {string} kind */
export function chartPointLines(p, kind) {
  if (!p || p.y === null || p.y === undefined) return ['No result yet'];
  const lines = [kind === 'equity' ? 'Equity ' + money(p.y) : kind === 'drawdown' ? 'Below high ' + money(p.y) : 'Cumulative P&L ' + money(p.y, { sign: true })];
  if (p.rowIndex !== undefined && p.rowIndex !== null) {
    const text = `Trade ${p.symbol ?? ''} ${p.side ?? ''} ${money(p.pnl, { sign: true })}`.replace(/\s+/g, ' ').trim();
    lines.push(p.setup ? `${text} (${p.setup})` : text);
  } else {
    const date = pointDate(p);
    const reply = workspaceSnapshot() || {};
    const day = p.day || (date && reply.calendarDays ? reply.calendarDays[date] : null);
    if (day && !p.start) lines.push(`Day ${money(reply.calendarTrades ? reply.calendarTrades[date || ''] ?? 0 : 0, { sign: true })}, ${Number(day.trades) || 0} trades (${Number(day.wins) || 0}W / ${Number(day.losses) || 0}L)`);
    else if (p.start) lines.push('Before the first trade in range');
  }
  return lines;
}

/** Writes a text into the page's one polite live region for charts. @param {string} text */
export function chartAnnounce(text) {
  let region = document.getElementById('chart-live');
  if (!region) {
    region = document.createElement('div');
    region.id = 'chart-live';
    region.className = 'visually-hidden';
    region.setAttribute('aria-live', 'polite');
    document.body.append(region);
  }
  region.textContent = text;
}

/** @param {string} name @param {string} fallback */
function cssVar(name, fallback) {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

export const zeroLinePlugin = {
  id: 'qmZeroLine',
  /** @param {any} chart @param {any} _args @param {any} options */
  afterDatasetsDraw(chart, _args, options) {
    if (!options || !options.enabled) return;
    const y = chart.scales.y;
    const value = Number(options.value) || 0;
    if (!y || value < y.min || value > y.max) return;
    const { ctx, chartArea } = chart;
    const at = y.getPixelForValue(value);
    ctx.save();
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1.25;
    ctx.strokeStyle = options.color || '#888';
    ctx.beginPath();
    ctx.moveTo(chartArea.left, at);
    ctx.lineTo(chartArea.right, at);
    ctx.stroke();
    ctx.restore();
  },
};

export const latestPointPlugin = {
  id: 'qmLatestPoint',
  /** @param {any} chart */
  afterDatasetsDraw(chart) {
    const meta = chart.getDatasetMeta(0);
    if (!meta || meta.type !== 'line' || !meta.data.length) return;
    // The last value that is a number: days still to come in a series are null.
    const values = chart.data.datasets[0].data;
    let last = values.length - 1;
    while (last >= 0 && !(typeof values[last] === 'number' && Number.isFinite(values[last]))) last -= 1;
    const point = meta.data[last];
    if (!point || !Number.isFinite(point.x) || !Number.isFinite(point.y)) return;
    const { ctx } = chart;
    ctx.save();
    ctx.fillStyle = chart.data.datasets[0].borderColor;
    ctx.beginPath();
    ctx.arc(point.x, point.y, 3.5, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
  },
};

// Bars grow from the axis once, when the chart is first drawn (not under reduced motion).
export const chartEntrancePlugin = {
  id: 'qmEntrance',
  /** @param {any} chart */
  afterInit(chart) {
    if (matchMedia('(prefers-reduced-motion: reduce)').matches) return;
    chart.canvas.classList.add('qm-chart-enter');
  },
};

export const drawdownMarksPlugin = {
  id: 'qmDrawdownMarks',
  /** @param {any} chart @param {any} _args @param {any} o */
  beforeDatasetsDraw(chart, _args, o) {
    const span = drawdownSpan(chart.data.datasets[0].data);
    if (!span) return;
    const { ctx, chartArea, scales } = chart;
    const left = scales.x.getPixelForValue(span.peak);
    const right = scales.x.getPixelForValue(span.end);
    ctx.save();
    ctx.fillStyle = o.shade;
    ctx.fillRect(left, chartArea.top, right - left, chartArea.bottom - chartArea.top);
    if (right - left > 130) {
      ctx.font = '12px sans-serif';
      ctx.fillStyle = o.muted;
      ctx.textBaseline = 'top';
      ctx.fillText('Max drawdown period', left + 6, chartArea.top + 4);
    }
    ctx.restore();
  },
  /** @param {any} chart @param {any} _args @param {any} o */
  afterDatasetsDraw(chart, _args, o) {
    const data = chart.data.datasets[0].data;
    const span = drawdownSpan(data);
    if (!span) return;
    const { ctx, chartArea, scales } = chart;
    const x = scales.x.getPixelForValue(span.trough);
    const y = scales.y.getPixelForValue(data[span.trough]);
    ctx.save();
    ctx.beginPath();
    ctx.arc(x, y, 4.5, 0, Math.PI * 2);
    ctx.fillStyle = o.red;
    ctx.lineWidth = 2;
    ctx.strokeStyle = o.card;
    ctx.fill();
    ctx.stroke();
    const text = '-' + moneyPrefix(displayCurrency()) + Math.round(Math.abs(data[span.trough])).toLocaleString('en-US');
    ctx.font = '600 12px sans-serif';
    const width = ctx.measureText(text).width + 18;
    let left = x + 12;
    if (left + width > chartArea.right) left = x - 12 - width;
    const top = Math.min(Math.max(y - 11, chartArea.top), chartArea.bottom - 22);
    ctx.fillStyle = o.pill;
    ctx.beginPath();
    ctx.roundRect(left, top, width, 22, 6);
    ctx.fill();
    ctx.fillStyle = o.text;
    ctx.textBaseline = 'middle';
    ctx.fillText(text, left + 9, top + 11);
    ctx.restore();
  },
};

/**
 * What a chart of a long series draws: the full labels and values, and the real indexes drawn (null
 * while every point is), thinned to the canvas's width in device pixels; `keep` is a point the
 * keyboard reads, drawn whatever the thinning.
 * @typedef {{ labels: unknown[], values: unknown[], drawn: number[] | null, columns: number, keep: number }} Thinning
 */

/** @param {any} chart @param {Thinning} thin @param {number} columns */
function applyThinning(chart, thin, columns) {
  thin.columns = columns;
  const drawn = thinnedIndexes(thin.values, columns, thin.keep >= 0 ? [thin.keep] : []);
  const all = drawn.length === thin.values.length;
  if (all && thin.drawn === null && chart.data.datasets[0].data === thin.values) return;
  thin.drawn = all ? null : drawn;
  chart.data.labels = all ? thin.labels : drawn.map((i) => thin.labels[i]);
  chart.data.datasets[0].data = all ? thin.values : drawn.map((i) => thin.values[i]);
}

/**
 * A chart plug-in that hands the chart only the points its width can show (see chart-thinning.js), and
 * thins again when the chart is resized. The first dataset is the series; its labels go with it.
 * @param {unknown[]} labels @param {unknown[]} values
 */
export function thinningPlugin(labels, values) {
  /** @type {Thinning} */
  const thin = { labels, values, drawn: null, columns: 0, keep: -1 };
  return {
    id: 'qmThinning',
    thin,
    /** @param {any} chart */
    beforeUpdate(chart) {
      const columns = Math.max(1, Math.round((chart.width || 0) * (chart.currentDevicePixelRatio || 1)));
      if (columns !== thin.columns) applyThinning(chart, thin, columns);
    },
  };
}

/** The thinning of a chart drawn through thinningPlugin, else null. @param {any} chart @returns {Thinning | null} */
export function chartThinning(chart) {
  const plugins = chart && chart.config && Array.isArray(chart.config.plugins) ? chart.config.plugins : [];
  const plugin = plugins.find((/** @type {any} */ p) => p && p.id === 'qmThinning');
  return plugin ? plugin.thin : null;
}

/** The real index of the point drawn at a data index. @param {Thinning | null} thin @param {number} index */
export function realIndex(thin, index) {
  return thin && thin.drawn ? thin.drawn[index] ?? index : index;
}

/**
 * Makes sure a real point is drawn (it joins the thinned points when it was not among them) and answers
 * its data index; -1 lets the chart go back to its thinned points.
 * @param {any} chart @param {number} index
 */
function drawPoint(chart, index) {
  const thin = chartThinning(chart);
  if (!thin) return index;
  if (thin.keep !== index) {
    const before = chart.data.datasets[0].data;
    thin.keep = index;
    applyThinning(chart, thin, thin.columns || 1);
    if (chart.data.datasets[0].data !== before) chart.update('none');
  }
  return index < 0 ? -1 : thin.drawn ? drawnPosition(thin.drawn, index) : index;
}

/** How long a resized chart waits for its card to rest before it draws again at its new size. */
export const CHART_RESIZE_DELAY_MS = 100;

const VALUE_ONLY = new Set(['daily', 'weekly', 'monthly', 'totalMini']);

const COMPACT = new Intl.NumberFormat('en', { notation: 'compact', maximumFractionDigits: 1 });

/** @param {number} value */
function compactMoney(value) {
  const text = COMPACT.format(Math.abs(value));
  return (value < 0 ? '-' : '') + moneyPrefix(displayCurrency()) + text;
}

/**
 * The full configuration of a dashboard chart.
 * @param {string} id @param {ChartPoint[]} series
 */
export function chartConfig(id, series) {
  const accent = cssVar('--accent', '#9bc9ee');
  const muted = cssVar('--text-secondary', '#8a8f98');
  const border = cssVar('--border', '#333');
  const text = cssVar('--text', '#eee');
  const card = cssVar('--bg-card', '#1b1d21');
  const red = cssVar('--red', '#ef8993');
  const pill = cssVar('--bg-elevated', border);
  const kind = chartKind(id);
  const drawdown = id === 'drawdown';
  const types = prefs.types && typeof prefs.types === 'object' ? prefs.types : {};
  const type = drawdown ? 'line' : types[id] === 'bar' ? 'bar' : 'line';
  const color = drawdown ? red : accent;
  const plugins = type === 'bar' ? [chartEntrancePlugin] : drawdown ? [drawdownMarksPlugin, latestPointPlugin] : [latestPointPlugin];
  const reply = workspaceSnapshot() || {};
  const equityStart = reply.balance ? Number(reply.balance.equityStart) || 0 : 0;
  const ddAxis = drawdown ? drawdownAxis(series) : null;
  const centred = id === 'daily' ? centredAxis(series) : null;
  const labels = series.map((p) => (id === 'weekly' ? p.label : p.x));
  const values = series.map((p) => (typeof p.y === 'number' ? p.y : null));
  // A series of many trades is drawn thinned to what the canvas can show; the tooltips, ticks and the
  // keyboard read the real point behind each drawn one.
  const thinning = thinningPlugin(labels, values);
  const point = (/** @type {number} */ i) => series[realIndex(thinning.thin, i)];
  // The axis asks a label of every point to fit them; a long series has many trades a day.
  /** @type {Map<string, string>} */
  const shortDates = new Map();
  const shortDate = (/** @type {string} */ date) => {
    let text = shortDates.get(date);
    if (text === undefined) {
      text = formatDate(date, 'short');
      shortDates.set(date, text);
    }
    return text;
  };
  return {
    type,
    plugins: [thinning, ...plugins],
    data: {
      labels,
      datasets: [{
        data: values,
        borderColor: color,
        backgroundColor: type === 'bar' ? color : color + (id === 'daily' ? '12' : '1f'),
        borderWidth: 2,
        pointRadius: id === 'daily' && type === 'line' && series.length <= 40 ? 3 : 0,
        pointBackgroundColor: color,
        pointBorderColor: card,
        pointBorderWidth: 1.5,
        pointHoverRadius: 5,
        pointHitRadius: 12,
        fill: drawdown ? 'origin' : true,
        tension: ['daily', 'drawdown', 'total', 'totalMini'].includes(id) ? 0 : 0.3,
        stepped: drawdown ? 'after' : false,
        borderRadius: 3,
      }],
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      // A card resized step by step (a width or height drag, a window resize) draws its chart once it rests.
      resizeDelay: CHART_RESIZE_DELAY_MS,
      layout: { padding: { top: 8 } },
      interaction: { mode: 'index', intersect: false, axis: 'x' },
      plugins: {
        legend: { display: false },
        qmDrawdownMarks: { shade: red + '14', red, card, muted, text, pill },
        qmZeroLine: { enabled: true, value: kind === 'equity' ? equityStart : 0, color: muted },
        tooltip: {
          displayColors: false, backgroundColor: card, borderColor: border, borderWidth: 1, padding: 10, titleColor: muted, bodyColor: text,
          callbacks: {
            title: (/** @type {any[]} */ items) => chartPointLabel(items.length ? point(items[0].dataIndex) : null),
            label: (/** @type {any} */ item) => {
              const p = point(item.dataIndex);
              if (!VALUE_ONLY.has(id)) return chartPointLines(p, kind);
              if (!p || p.y === null || p.y === undefined) return 'No result yet';
              return kind === 'equity' ? money(p.y) : money(p.y, { sign: true });
            },
          },
        },
      },
      scales: {
        x: {
          grid: { display: false },
          ticks: {
            color: muted, font: { size: 12 }, maxRotation: 0, minRotation: 0, padding: 12,
            maxTicksLimit: id === 'weekly' ? 7 : 5, autoSkip: id !== 'weekly',
            callback: (/** @type {any} */ _v, /** @type {number} */ i) => {
              const p = point(i);
              if (id === 'weekly') return p ? p.label : '';
              if (!p || (p.start && p.x === 'Start')) return '';
              const date = pointDate(p);
              return date ? shortDate(date) : String(p.x ?? '').slice(0, 8);
            },
          },
        },
        y: {
          position: 'right',
          beginAtZero: kind !== 'equity',
          grace: type === 'line' && !centred && !ddAxis ? '6%' : 0,
          ...(ddAxis ? { min: ddAxis.min, max: ddAxis.max, afterBuildTicks: (/** @type {any} */ axis) => { axis.ticks = ddAxis.ticks.map((value) => ({ value })); } } : {}),
          ...(centred ? { min: centred.min, max: centred.max, beginAtZero: false } : {}),
          grid: { color: border },
          ticks: { color: muted, font: { size: 12 }, maxTicksLimit: 4, callback: (/** @type {number} */ v) => compactMoney(Number(v)) },
        },
      },
    },
  };
}

/** The keyboard listeners of each chart canvas. @type {WeakMap<HTMLCanvasElement, AbortController>} */
const keyboardListeners = new WeakMap();

/**
 * Lets the keyboard read a chart point by point, announcing each point in the live region.
 * @param {any} chart @param {HTMLCanvasElement} canvas @param {ChartPoint[]} series @param {string} kind @param {string} title
 * @param {(date: string) => void} [openDay]
 */
export function enableChartKeyboard(chart, canvas, series, kind, title, openDay) {
  // A canvas drawn again (a new look, a new reply) keeps one set of listeners: the earlier set goes.
  keyboardListeners.get(canvas)?.abort();
  const listening = new AbortController();
  keyboardListeners.set(canvas, listening);
  const { signal } = listening;
  canvas.tabIndex = 0;
  canvas.setAttribute('role', 'img');
  if (!series.length) {
    canvas.setAttribute('aria-label', `${title}. No data.`);
    return;
  }
  const last = chartPointLines(series[series.length - 1], kind)[0];
  canvas.setAttribute('aria-label', `${title}. ${series.length} points. Latest ${last}. Use left and right arrow keys to move between points.`);
  let active = -1;
  // A chart drawn anew (another look, a theme, a filter) is destroyed before its canvas leaves the page,
  // which blurs it: there is nothing left to update then.
  const gone = () => !chart.ctx || !canvas.isConnected;
  const clear = () => {
    active = -1;
    if (gone()) return;
    drawPoint(chart, -1);
    chart.setActiveElements([]);
    chart.tooltip.setActiveElements([], { x: 0, y: 0 });
    chart.update('none');
  };
  /** @param {number} i */
  const show = (i) => {
    if (gone()) return;
    active = i;
    // On a thinned chart the point read joins the drawn ones, so what is highlighted is what is read.
    const index = drawPoint(chart, i);
    const element = chart.getDatasetMeta(0).data[index];
    const at = element ? { x: element.x, y: element.y } : { x: 0, y: 0 };
    chart.setActiveElements([{ datasetIndex: 0, index }]);
    chart.tooltip.setActiveElements([{ datasetIndex: 0, index }], at);
    chart.update('none');
    chartAnnounce(`${chartPointLabel(series[i])}: ${chartPointLines(series[i], kind).join('. ')}`);
  };
  canvas.addEventListener('keydown', (event) => {
    const end = series.length - 1;
    let next = null;
    if (event.key === 'ArrowLeft') next = active < 0 ? end : Math.max(0, active - 1);
    else if (event.key === 'ArrowRight') next = active < 0 ? end : Math.min(end, active + 1);
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = end;
    else if (event.key === 'Escape' && active >= 0) {
      clear();
      event.preventDefault();
      event.stopPropagation();
      return;
    } else if (event.key === 'Enter' && active >= 0) {
      const date = pointDate(series[active]);
      const reply = workspaceSnapshot() || {};
      const rows = date && reply.dailyTrades ? reply.dailyTrades[date] : null;
      if (date && Array.isArray(rows) && rows.length && openDay) {
        event.preventDefault();
        event.stopPropagation();
        openDay(date);
      }
      return;
    }
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    show(next);
  }, { signal });
  canvas.addEventListener('blur', () => { if (active >= 0) clear(); }, { signal });
}

/** @type {(date: string) => void} */
let dayOpener = () => {};

/** Sets what Enter on a chart point with trades opens (the Dashboard sets it). @param {(date: string) => void} fn */
export function useDayOpener(fn) {
  dayOpener = fn;
}

/**
 * Draws a widget's chart on the canvas `widget-chart-{id}` inside an element.
 * @param {Element} element @param {string} id @param {string} title
 */
export function mountWidgetChart(element, id, title) {
  const canvas = element.querySelector(`canvas[data-chart="${CSS.escape(id)}"]`);
  if (!(canvas instanceof HTMLCanvasElement)) return null;
  const series = chartSeries(id);
  const chart = makeChart(canvas, chartConfig(id, series));
  if (!chart || typeof chart.getDatasetMeta !== 'function') {
    canvas.tabIndex = 0;
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `${title} chart. Use left and right arrow keys to move between points.`);
    return chart;
  }
  enableChartKeyboard(chart, canvas, series, chartKind(id), title, (date) => dayOpener(date));
  return chart;
}

export { formatMoney };
