// The dashboard's line and bar charts: the shared configuration, the zero line, the drawdown marks, the
// latest point, hover and keyboard reading with a polite live region. Charts are made through makeChart
// on the widget's canvas, so they die with the region (or the dialog) that holds them.

import { makeChart } from '../core/charts.js';
import { MoneySum, formatDate, formatMoney, moneyPrefix, roundHalfAway, wholeDigits } from '../core/format.js';
import { prefs } from '../core/prefs.js';
import { displayCurrency, money, snapshot, workspaceSnapshot } from '../core/state.js';
import { BAR_GROW_MS as BAR_ENTER_MS, WIDGET_STEP_MS, enterRunning, enterStart } from '../pages/dashboard/entrance.js';
import { totalShowsEquity } from '../pages/dashboard/filters.js';
import { DRAWDOWN_TICKS, centredAxis, clearOfEnd, drawdownAxis, drawdownSpan, labelStep, moneyAxis } from './chart-axes.js';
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
  const run = new MoneySum();
  const points = keys.map((key, i) => {
    const pnl = Number(calendar[key]);
    if (Number.isFinite(pnl)) run.add(pnl);
    return { x: key, label: 'MTWTFSS'[i], y: key > today ? null : run.cents() };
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

/** The reveal's easing, cubic-bezier(0.3, 0.7, 0.2, 1), as the page entrance's CSS reveal has it. */
const revealEase = cubicBezier(0.3, 0.7, 0.2, 1);

/**
 * A CSS cubic-bezier timing function: the progress at a share of the time, found by bisection.
 * @param {number} x1 @param {number} y1 @param {number} x2 @param {number} y2
 */
function cubicBezier(x1, y1, x2, y2) {
  const at = (/** @type {number} */ t, /** @type {number} */ a, /** @type {number} */ b) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  return (/** @type {number} */ x) => {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 24; i += 1) {
      const mid = (lo + hi) / 2;
      if (at(mid, x1, x2) < x) lo = mid;
      else hi = mid;
    }
    return at((lo + hi) / 2, y1, y2);
  };
}

/** The index of the last drawn value that is a number: days still to come in a series are null. @param {unknown[]} values */
function lastValueIndex(values) {
  let last = values.length - 1;
  while (last >= 0 && !(typeof values[last] === 'number' && Number.isFinite(values[last]))) last -= 1;
  return last;
}

/** Whether a chart is still drawn on a canvas in the page (a chart destroyed, or drawn anew on its canvas, is not). @param {any} chart @param {HTMLCanvasElement} canvas */
function stillDrawn(chart, canvas) {
  return Boolean(chart.ctx) && chart.canvas === canvas && canvas.isConnected;
}

/**
 * A line chart's page entrance: the data is uncovered from left to right (grid, ticks and labels stay
 * drawn in full) while the marker rides the reveal's edge. The chart takes the reveal over from the CSS
 * one the entrance gives chart canvases, with its timing; without one the chart simply shows.
 * @param {any} chart @param {HTMLElement | null} marker
 */
export function chartEntrance(chart, marker) {
  if (chart.$entered || !chart.canvas) return;
  const canvas = chart.canvas;
  const reveal = typeof canvas.getAnimations === 'function'
    ? canvas.getAnimations().find((/** @type {any} */ a) => a.animationName === 'qm-enter-reveal' && a.playState !== 'finished')
    : null;
  if (!reveal) {
    // A chart drawn in the drawing that starts the page entrance is drawn before its canvas takes the
    // reveal: it looks once more when that frame is on screen.
    if (!chart.$revealLooked && enterRunning()) {
      chart.$revealLooked = true;
      requestAnimationFrame(() => { if (stillDrawn(chart, canvas)) chartEntrance(chart, marker); });
    }
    return;
  }
  chart.$entered = true;
  const timing = reveal.effect ? reveal.effect.getComputedTiming() : {};
  const duration = Number(timing.duration) || 1;
  const delay = Number(timing.delay) || 0;
  const start = performance.now() - (Number(reveal.currentTime) || 0) + delay;
  reveal.cancel();
  chart.$revealX = chart.chartArea ? chart.chartArea.left : 0;
  const step = () => {
    if (!stillDrawn(chart, canvas)) return;
    const t = (performance.now() - start) / duration;
    const area = chart.chartArea;
    const meta = chart.getDatasetMeta(0);
    const last = lastValueIndex(chart.data.datasets[0].data);
    if (t >= 1 || !area || !meta || last < 0) {
      delete chart.$revealX;
      if (marker) marker.style.transform = '';
      chart.draw();
      return;
    }
    // Geometry is read afresh each frame: the card may be resized while the reveal plays.
    const edge = area.left + (area.right - area.left) * revealEase(Math.max(0, t));
    chart.$revealX = edge;
    chart.draw();
    if (marker) {
      const points = meta.data;
      let i = 0;
      while (i < last && points[i + 1] && points[i + 1].x <= edge) i += 1;
      const a = points[i];
      const b = points[Math.min(i + 1, last)];
      const end = points[last];
      if (a && b && end) {
        const share = Math.max(0, Math.min(1, (edge - a.x) / (b.x - a.x || 1)));
        // Before the first point the marker waits on it; past the last it rests there.
        const x = i >= last ? end.x : Math.max(a.x, Math.min(edge, b.x));
        const y = i >= last ? end.y : a.y + (b.y - a.y) * share;
        marker.style.transform = `translate(${x - end.x}px, ${y - end.y}px)`;
      }
    }
    requestAnimationFrame(step);
  };
  queueMicrotask(() => requestAnimationFrame(step));
}

/** The latest-point marker of each chart. @type {WeakMap<object, HTMLElement>} */
const markers = new WeakMap();

export const latestPointPlugin = {
  id: 'latestPointPulse',
  /** @param {any} chart */
  afterInit(chart) {
    // A canvas that held bars before takes part in the line's entrance.
    chart.canvas.classList.remove('bar-enter', 'bar-grown');
  },
  /** @param {any} chart */
  beforeDatasetsDraw(chart) {
    if (chart.$revealX === undefined) return;
    // Only the data is cut while a reveal runs: grid, ticks and labels are drawn in full.
    const { ctx } = chart;
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, chart.$revealX, chart.height);
    ctx.clip();
    chart.$revealClipped = true;
  },
  /** @param {any} chart */
  afterDatasetsDraw(chart) {
    if (!chart.$revealClipped) return;
    chart.$revealClipped = false;
    chart.ctx.restore();
  },
  /** @param {any} chart */
  afterDraw(chart) {
    const meta = chart.getDatasetMeta(0);
    if (!meta || meta.type !== 'line' || !meta.data.length) return;
    const point = meta.data[lastValueIndex(chart.data.datasets[0].data)];
    const canvas = chart.canvas;
    const parent = canvas.parentElement;
    if (!point || !parent || !Number.isFinite(point.x) || !Number.isFinite(point.y)) return;
    let marker = markers.get(chart);
    if (!marker || marker.parentElement !== parent) {
      marker?.remove();
      marker = document.createElement('span');
      marker.className = 'latest-point';
      marker.setAttribute('aria-hidden', 'true');
      parent.append(marker);
      markers.set(chart, marker);
    }
    marker.style.left = `${canvas.offsetLeft + point.x}px`;
    marker.style.top = `${canvas.offsetTop + point.y}px`;
    marker.style.setProperty('--point-color', String(chart.data.datasets[0].borderColor || ''));
    chartEntrance(chart, marker);
  },
  /** @param {any} chart */
  afterDestroy(chart) {
    markers.get(chart)?.remove();
    markers.delete(chart);
  },
};

/**
 * A bar chart's page entrance: each bar grows from the baseline, one after another, the first starting
 * with its card's turn in the entrance and the last finishing BAR_ENTER_MS after it. The bars' drawn
 * heights are set frame by frame and the chart only drawn again: its data, and so its value axis, stay
 * final (a chart of thousands of bars would take longer to update each frame than a frame lasts). Bars
 * of a chart drawn outside the entrance, or in a sidebar whose entrance has played, show at once.
 * @param {any} chart
 */
export function growBars(chart) {
  const canvas = chart.canvas;
  const root = document.documentElement;
  const begun = enterStart();
  if (chart.$entered || !root.classList.contains('is-entering') || !begun) return;
  chart.$entered = true;
  const card = canvas.closest('.qm-widget');
  if (!card || (root.classList.contains('rail-entered') && card.closest('.activity-rail'))) {
    canvas.classList.add('bar-grown');
    return;
  }
  const n = [...document.querySelectorAll('.qm-workspace .qm-widget[data-widget]')].indexOf(card);
  const start = begun + Math.min(Math.max(n, 0), 8) * WIDGET_STEP_MS;
  /** @type {any[]} */
  let bars = [];
  /** @type {number[]} */
  let tops = [];
  // The bars' final tops, read again whenever the chart laid its bars out anew (a resize).
  const measure = () => {
    bars = chart.getDatasetMeta(0).data;
    tops = bars.map((b) => b.y);
  };
  measure();
  const step = bars.length > 1 ? (BAR_ENTER_MS - BAR_MS) / (bars.length - 1) : 0;
  canvas.classList.add('bar-grown');
  const frame = () => {
    if (!stillDrawn(chart, canvas)) return;
    if (chart.getDatasetMeta(0).data !== bars || bars.some((b, i) => b.y !== tops[i] && b.$grown !== b.y)) measure();
    const now = performance.now();
    let growing = false;
    bars.forEach((bar, i) => {
      const p = Math.max(0, Math.min(1, (now - start - i * step) / BAR_MS));
      if (p < 1) growing = true;
      const base = Number.isFinite(bar.base) ? bar.base : tops[i];
      bar.y = base + (tops[i] - base) * (1 - (1 - p) ** 3);
      bar.$grown = bar.y;
    });
    chart.draw();
    if (growing) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

/**
 * What shows of a canvas inside its card, in the canvas's own pixels: the canvas cut by its card and by
 * every box between them that clips its content. Null outside a card.
 * @param {HTMLCanvasElement} canvas
 */
function shownPart(canvas) {
  const card = canvas.closest('.qm-widget');
  if (!card) return null;
  const box = canvas.getBoundingClientRect();
  if (!(box.width > 0) || !(box.height > 0)) return null;
  let shown = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
  for (let el = canvas.parentElement; el; el = el.parentElement) {
    if (el === card || getComputedStyle(el).overflow !== 'visible') {
      const r = el.getBoundingClientRect();
      shown = { left: Math.max(shown.left, r.left), top: Math.max(shown.top, r.top), right: Math.min(shown.right, r.right), bottom: Math.min(shown.bottom, r.bottom) };
    }
    if (el === card) break;
  }
  const sx = canvas.offsetWidth ? box.width / canvas.offsetWidth : 1;
  const sy = canvas.offsetHeight ? box.height / canvas.offsetHeight : 1;
  return { left: (shown.left - box.left) / sx, top: (shown.top - box.top) / sy, right: (shown.right - box.left) / sx, bottom: (shown.bottom - box.top) / sy };
}

/** Whether all of a chart shows (or it stands outside a card). @param {any} chart @param {ReturnType<typeof shownPart>} shown */
function shownWhole(chart, shown) {
  return !shown || (shown.top <= 0.5 && shown.left <= 0.5 && shown.bottom >= chart.height - 0.5 && shown.right >= chart.width - 0.5);
}

/**
 * A chart plug-in that leaves out the tick labels that would stand outside what shows of the chart (a
 * card shorter than its content cuts the canvas): an x axis whose labels would be cut loses them all, a
 * value axis each label that would be. Read after each layout, so a card drawn at another size reads again.
 */
export const shownTicksPlugin = {
  id: 'qmShownTicks',
  /** @param {any} chart */
  afterInit(chart) {
    // A card resized while its chart keeps its size shows more or less of it: the chart lays out again.
    const card = chart.canvas && chart.canvas.closest('.qm-widget');
    if (!card || typeof ResizeObserver !== 'function') return;
    let first = true;
    const watch = new ResizeObserver(() => {
      if (first) {
        first = false;
        return;
      }
      if (!chart.ctx || !chart.canvas || !chart.canvas.isConnected) return;
      // Only a chart that was cut, or is now, is laid out again.
      if (chart.$shownCut || !shownWhole(chart, shownPart(chart.canvas))) chart.update('none');
    });
    watch.observe(card);
    chart.$shownWatch = watch;
  },
  /** @param {any} chart */
  afterDestroy(chart) {
    chart.$shownWatch?.disconnect();
    delete chart.$shownWatch;
  },
  /** @param {any} chart */
  afterLayout(chart) {
    const shown = chart.canvas ? shownPart(chart.canvas) : null;
    chart.$shownCut = !shownWhole(chart, shown);
    if (!shown || !chart.$shownCut) return;
    for (const scale of Object.values(chart.scales || {})) {
      const ticks = scale.options && scale.options.ticks;
      if (!ticks || !ticks.display || !Array.isArray(scale.ticks) || !scale.ticks.length) continue;
      const line = inAxisFont(scale, (_measure, font) => font.lineHeight);
      if (line === null) continue;
      let kept = scale.ticks;
      if (scale.isHorizontal()) {
        if (scale.top < shown.top - 0.5 || scale.bottom > shown.bottom + 0.5) kept = [];
      } else if (scale.left < shown.left - 0.5 || scale.right > shown.right + 0.5) {
        kept = [];
      } else {
        kept = scale.ticks.filter((/** @type {any} */ _t, /** @type {number} */ i) => {
          const at = scale.getPixelForTick(i);
          return at - line / 2 >= shown.top - 0.5 && at + line / 2 <= shown.bottom + 0.5;
        });
      }
      if (kept.length === scale.ticks.length) continue;
      scale.ticks = kept;
      // The label boxes are worked out from the ticks when first drawn: they are worked out anew.
      scale._labelItems = null;
    }
  },
};

/** How long each bar grows in the bar entrance. */
const BAR_MS = 350;

export const chartEntrancePlugin = {
  id: 'chartEntrance',
  /** @param {any} chart */
  afterInit(chart) {
    if (chart.config.type === 'bar') chart.canvas.classList.add('bar-enter');
  },
  /** @param {any} chart */
  afterDraw(chart) {
    if (chart.config.type !== 'bar' || chart.$entered) return;
    const canvas = chart.canvas;
    requestAnimationFrame(() => { if (stillDrawn(chart, canvas)) growBars(chart); });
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
    const depth = Math.abs(data[span.trough]);
    const digits = wholeDigits(depth);
    const text = '-' + moneyPrefix(displayCurrency()) + roundHalfAway(depth, digits).toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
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

/** The least room between two labels side by side, and between two lines of labels, in CSS pixels. */
const LABEL_GAP = 10;
const LINE_GAP = 2;

/**
 * What `read` answers given the width of a text in an axis's tick font and that font, or null before
 * the axis can measure (no drawing context or chart library).
 * @template T @param {any} axis @param {(measure: (text: string) => number, font: { lineHeight: number }) => T} read
 * @returns {T | null}
 */
export function inAxisFont(axis, read) {
  const Chart = /** @type {any} */ (globalThis).Chart;
  const ctx = axis && axis.ctx;
  if (!ctx || !Chart) return null;
  const font = Chart.helpers.toFont(axis.options.ticks.font);
  ctx.save();
  ctx.font = font.string;
  try {
    return read((text) => ctx.measureText(text).width, font);
  } finally {
    ctx.restore();
  }
}

/**
 * The labels of a line chart's axis once its last label is its last point: that label then ends at the
 * plot's end and the first starts at its start (the chart draws them "inner"), so neither reaches under
 * the value labels beside the plot. A label next to either end that would then stand too close to it is
 * left out.
 * @param {Array<{ value: number }>} kept  the labels kept, in order, each at its point's index
 * @param {number} count  all the points @param {number} width  the axis length @param {number} labelWidth @param {number} gap
 */
function innerEnds(kept, count, width, labelWidth, gap) {
  const last = kept[kept.length - 1];
  if (kept.length < 3 || count < 2 || !last || last.value !== count - 1) return kept;
  const perPoint = width / (count - 1);
  // An end label stands wholly inside: its neighbour, centred on its point, needs a label and a half clear.
  const clear = (/** @type {{ value: number }} */ a, /** @type {{ value: number }} */ b) => Math.abs(b.value - a.value) * perPoint >= 1.5 * labelWidth + gap;
  const out = kept.slice();
  if (out.length >= 3 && !clear(out[out.length - 2], out[out.length - 1])) out.splice(out.length - 2, 1);
  if (out.length >= 3 && !clear(out[0], out[1])) out.splice(1, 1);
  return out;
}

/**
 * The options of an axis that labels at most `limit` of its points, and no more than its length holds
 * without two labels touching: once the labels are written they are measured in the axis's font (their
 * widths along an x axis, their line height along a y axis), and the points are labelled evenly from the
 * first. (The chart library's own skipping counts the width before the end labels take their room, so a
 * small card got labels that overlap.) Its ticks want `autoSkip: false`. `gap` is the least room between
 * two labels side by side.
 * @param {number} limit @param {number} [gap]
 */
export function fittedLabels(limit, gap = LABEL_GAP) {
  return {
    afterTickToLabelConversion: (/** @type {any} */ axis) => {
      const ticks = /** @type {Array<{ value: number, label?: unknown }>} */ (axis.ticks);
      if (ticks.length < 2) return;
      const across = axis.isHorizontal();
      const texts = new Set(ticks.map((tick) => (Array.isArray(tick.label) ? tick.label.join(' ') : String(tick.label ?? ''))));
      const labelWidth = inAxisFont(axis, (measure, font) => (across ? Math.max(0, ...[...texts].map(measure)) : font.lineHeight));
      if (labelWidth === null) return;
      const step = labelStep({
        count: ticks.length, width: across ? axis.width : axis.height, labelWidth, gap: across ? gap : LINE_GAP, limit,
        offset: Boolean(axis.options.offset),
      });
      let kept = step > 1 ? ticks.filter((_, i) => i % step === 0) : ticks;
      if (!across) {
        // A value axis keeps two labels at least, its two outer ones, where they stand clear of each
        // other: one label alone would not say which way or how far the range runs.
        const span = Math.abs(axis.max - axis.min);
        const apart = span > 0 ? (Math.abs(ticks[ticks.length - 1].value - ticks[0].value) / span) * axis.height : 0;
        // (An end label is kept inside the chart, up to half a line nearer the other: half a line more.)
        if (kept.length < 2 && apart >= 1.5 * labelWidth + LINE_GAP) kept = [ticks[0], ticks[ticks.length - 1]];
        axis.ticks = kept;
        return;
      }
      const offset = Boolean(axis.options.offset);
      // A label centred on its point (or its bar) stays within the plot's end, under which the lowest
      // value label stands: the two would touch at the corner.
      const clear = () => clearOfEnd(kept, { count: ticks.length, width: axis.width, labelWidth, offset });
      if (offset) {
        axis.ticks = clear();
        return;
      }
      const inner = kept.length > 1 && kept[kept.length - 1] === ticks[ticks.length - 1];
      axis.ticks = inner ? innerEnds(kept, ticks.length, axis.width, labelWidth, gap) : clear();
      axis.options.ticks.align = inner ? 'inner' : 'center';
    },
  };
}

/**
 * An axis's `beforeFit`: its labels are drawn only when the room the chart gives the axis holds them
 * whole (along an x axis their line, the padding on both sides and any tick mark; beside a value axis a
 * plot at least a line high), else the axis goes without labels and the plot takes the room. The chart
 * library would otherwise squeeze the axis into what is left and cut
 * its labels through the middle.
 * @param {any} axis
 */
export function labelsWholeOrNone(axis) {
  const ticks = axis.options.ticks;
  const grid = axis.options.grid;
  const line = inAxisFont(axis, (_measure, font) => font.lineHeight);
  if (line === null) return;
  if (!axis.isHorizontal()) {
    // A value axis holds its labels whole where the plot beside it is a label's line high: each label
    // stands centred on its value, and the chart keeps half a line clear above and below the plot.
    ticks.display = line <= axis.maxHeight + 0.5;
    return;
  }
  const need = line + 2 * (Number(ticks.padding) || 0) + (grid.drawTicks ? Number(grid.tickLength) || 0 : 0);
  ticks.display = need <= axis.maxHeight + 0.5;
}

/**
 * The time of day a point is labelled with on an axis of one day's points: "HH:MM" from the end of its
 * `x` ("NQ 10:10", "2024-03-01 10:10:00"), else null.
 * @param {ChartPoint | null | undefined} p
 */
export function pointTime(p) {
  const match = /(?:^|\s)(\d{2}:\d{2})(?::\d{2})?$/.exec(String((p && p.x) ?? ''));
  return match ? match[1] : null;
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
  /** @type {object[]} */
  const plugins = type === 'bar' ? [chartEntrancePlugin] : drawdown ? [drawdownMarksPlugin, latestPointPlugin] : [latestPointPlugin];
  plugins.push(shownTicksPlugin);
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
  // The points of a single day (Today's trades) are told apart by their time, not by the one date.
  const intraday = new Set(series.map(pointDate).filter(Boolean)).size === 1 && series.some((p) => pointTime(p) !== null);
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
          // No grid lines, and no room kept for tick marks that are not drawn.
          grid: { display: false, drawTicks: false },
          // The week's seven days are always labelled; a longer series only as many as fit, 12 px apart.
          ...(id === 'weekly' ? {} : fittedLabels(5, 12)),
          beforeFit: labelsWholeOrNone,
          ticks: {
            color: muted, font: { size: 12 }, maxRotation: 0, minRotation: 0, autoSkip: false,
            callback: (/** @type {any} */ _v, /** @type {number} */ i) => {
              const p = point(i);
              if (id === 'weekly') return p ? p.label : '';
              if (!p || (p.start && p.x === 'Start')) return '';
              if (intraday && pointTime(p)) return pointTime(p);
              const date = pointDate(p);
              return date ? shortDate(date) : String(p.x ?? '').slice(0, 8);
            },
          },
        },
        y: {
          position: 'right',
          beginAtZero: kind !== 'equity',
          grace: type === 'line' && !centred && !ddAxis ? '6%' : 0,
          ...(ddAxis ? { min: ddAxis.min, max: ddAxis.max } : {}),
          ...(centred ? { min: centred.min, max: centred.max, beginAtZero: false } : {}),
          grid: { color: border },
          // Round amounts over the range shown, short and in the view's currency (none where it mixes).
          ...moneyAxis({ currency: displayCurrency(), compact: true }, { color: muted, font: { size: 12 }, maxTicksLimit: ddAxis ? DRAWDOWN_TICKS : 4, autoSkip: false }),
          // A short plot labels every other value rather than lines of labels on top of each other.
          ...fittedLabels(4),
          beforeFit: labelsWholeOrNone,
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
  // The name reads the last point that has a value: a week's days still to come have none.
  let named = series.length - 1;
  while (named > 0 && (!series[named] || series[named].y === null || series[named].y === undefined)) named -= 1;
  const last = chartPointLines(series[named], kind)[0];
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
