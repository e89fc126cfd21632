// Chart arithmetic with no DOM: the drawdown span and axis, the centred axis of the today chart, the
// ticks of every money axis (never fewer than two where its range holds two), how sparsely an axis labels its points so that no two labels touch, and
// labels cut to a width.

import { moneyTick, moneyTicks } from '../core/format.js';

/** @param {unknown} v */
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

/**
 * The deepest decline of a series of drawn values: the trough (first of equal lows), the peak before
 * it and the end after it, stepping while the values stay below 0. Null when nothing is below 0.
 * @param {unknown[]} data
 * @returns {{ peak: number, trough: number, end: number } | null}
 */
export function drawdownSpan(data) {
  let trough = -1;
  for (let i = 0; i < data.length; i += 1) {
    const v = data[i];
    if (finite(v) && /** @type {number} */ (v) < 0 && (trough < 0 || /** @type {number} */ (v) < /** @type {number} */ (data[trough]))) trough = i;
  }
  if (trough < 0) return null;
  const below = (/** @type {number} */ i) => finite(data[i]) && /** @type {number} */ (data[i]) < 0;
  let peak = trough;
  while (peak > 0 && below(peak)) peak -= 1;
  let end = trough;
  while (end < data.length - 1 && below(end)) end += 1;
  return { peak, trough, end };
}

/** The most ticks the drawdown axis labels: 0 and two round depths below it. */
export const DRAWDOWN_TICKS = 3;

/**
 * The drawdown chart's y axis: from a little below the low to a little above 0, with 0 and the round
 * depths of the money axis rule below it, three ticks at most. Null leaves the axis to the defaults (no
 * decline).
 * @param {Array<{ y?: unknown }>} series
 */
export function drawdownAxis(series) {
  let low = 0;
  for (const p of series) if (p && finite(p.y) && /** @type {number} */ (p.y) < low) low = /** @type {number} */ (p.y);
  if (low === 0) return null;
  const min = low * 1.04;
  const max = -low * 0.04;
  return { min, max, ticks: moneyTicks(min, max, DRAWDOWN_TICKS) };
}

/**
 * Whether an axis's labels stand clear of one another along its length, as its font measures them (10 px
 * between labels side by side, 2 between lines); true where it cannot measure yet.
 * @param {any} axis @param {string[]} texts
 */
function labelsFit(axis, texts) {
  const across = typeof axis.isHorizontal === 'function' && axis.isHorizontal();
  const length = across ? axis.width : axis.height;
  const font = typeof axis._resolveTickFontOptions === 'function' ? axis._resolveTickFontOptions(0) : null;
  const ctx = axis.ctx;
  if (!font || !ctx || !(length > 0)) return true;
  let size = font.lineHeight;
  if (across) {
    ctx.save();
    ctx.font = font.string;
    size = Math.max(...texts.map((text) => ctx.measureText(text).width));
    ctx.restore();
  }
  return labelStep({ count: texts.length, width: length, labelWidth: size, gap: across ? 10 : 2, limit: Infinity }) === 1;
}

/**
 * How a money axis writes its ticks: in a currency (NO_SYMBOL: none), short ("15K") or in full, and the
 * minus sign it uses.
 * @typedef {{ currency: string | null, compact?: boolean, minus?: string }} MoneyAxisForm
 */

/**
 * A Chart.js value axis for money, on the one rule of every money chart: its ticks are the round values
 * of `moneyTicks` over the range the axis shows, as many as it has room for (its `maxTicksLimit`, else
 * what its length holds), each written by `moneyTick` with the decimals its axis needs. Spread it into
 * the axis's options; `ticks` are the axis's other tick options (colour, font, limit).
 * @param {MoneyAxisForm} form @param {Record<string, unknown>} [ticks]
 */
export function moneyAxis(form, ticks = {}) {
  return {
    afterBuildTicks: (/** @type {any} */ axis) => {
      const limit = typeof axis.getTickLimit === 'function' ? axis.getTickLimit() : Number(ticks.maxTicksLimit) || 11;
      const values = fittedMoneyTicks(axis.min, axis.max, limit, (values) => labelsFit(axis, values.map((v) => moneyTick(v, values, form))));
      axis.ticks = values.map((value) => ({ value }));
    },
    ticks: {
      ...ticks,
      callback: (/** @type {number | string} */ v, /** @type {number} */ _i, /** @type {Array<{ value: number }>} */ all) =>
        moneyTick(Number(v), all.map((t) => t.value), form),
    },
  };
}

/** The most ticks tried for a range that holds fewer than two at its limit. */
const MOST_TICKS_TRIED = 12;

/**
 * The ticks a money axis labels, at most `limit` of them where they fit: the round values of `moneyTicks`,
 * then fewer, larger round steps until `fits` says every label stands clear of the next (labels left out
 * one in two would step by 4 or 50 times a power of ten). A range that crosses zero or spans more than
 * one round step keeps two labels at least where two stand clear, so the axis names its range: where its
 * limit holds a single tick, smaller steps are taken; where no larger step leaves two, the outer two of the
 * last steps, unless even those two would touch.
 * @param {number} min @param {number} max @param {number} limit @param {(values: number[]) => boolean} fits
 * @returns {number[]}
 */
export function fittedMoneyTicks(min, max, limit, fits) {
  let values = moneyTicks(min, max, limit);
  for (let more = Math.max(3, Math.floor(limit) + 1); values.length < 2 && more <= MOST_TICKS_TRIED; more += 1) {
    const found = moneyTicks(min, max, more);
    if (found.length >= 2) values = found;
  }
  while (values.length > 2 && !fits(values)) {
    const fewer = moneyTicks(min, max, values.length - 1);
    if (fewer.length >= 2) {
      values = fewer;
      continue;
    }
    // Two labels that would touch (a card at its shortest) say less than one that stands clear.
    const outer = [values[0], values[values.length - 1]];
    values = fits(outer) || fewer.length === 0 ? outer : fewer;
  }
  return values;
}

/**
 * The today chart's axis: zero in the middle once a value is below 0, else null ($0 at the bottom).
 * @param {Array<{ y?: unknown }>} series
 */
export function centredAxis(series) {
  if (!series.some((p) => p && finite(p.y) && /** @type {number} */ (p.y) < 0)) return null;
  let peak = 0;
  for (const p of series) if (p && finite(p.y)) peak = Math.max(peak, Math.abs(/** @type {number} */ (p.y)));
  return { min: -1.08 * peak, max: 1.08 * peak };
}

/**
 * Every how many points an axis labels one so that no two labels touch: `count` points over an axis
 * `width` long, labels at most `labelWidth` wide with at least `gap` between them, and no more than
 * `limit` labels. With `offset` each point stands in the middle of a band of its own; without it the
 * first and last points sit at the ends and their labels stand half beyond, so the points share the
 * width less one label. A width too small for two labels answers `count` (the first label only).
 * @param {{ count: number, width: number, labelWidth: number, gap: number, limit: number, offset?: boolean }} axis
 */
export function labelStep({ count, width, labelWidth, gap, limit, offset = false }) {
  if (!(count > 1)) return 1;
  const perPoint = offset ? width / count : Math.max(0, width - labelWidth) / (count - 1);
  const fitting = perPoint > 0 ? Math.ceil((labelWidth + gap) / perPoint) : count;
  return Math.min(count, Math.max(1, fitting, Math.ceil(count / Math.max(1, limit))));
}

/**
 * The labels of an axis centred on their points that end within the axis: `count` points over `width`,
 * each label at most `labelWidth` wide. With `offset` each point stands in the middle of a band of its
 * own; without it the first and last points sit at the ends. A label reaching past the end is left out
 * (the value labels beside the plot stand there).
 * @template {{ value: number }} T
 * @param {T[]} kept  the labels, each at its point's index
 * @param {{ count: number, width: number, labelWidth: number, offset?: boolean }} axis
 * @returns {T[]}
 */
export function clearOfEnd(kept, { count, width, labelWidth, offset = false }) {
  const at = (/** @type {number} */ i) => (offset ? ((i + 0.5) * width) / Math.max(1, count) : count > 1 ? (i * width) / (count - 1) : 0);
  return kept.filter((tick) => at(tick.value) + labelWidth / 2 <= width + 0.5);
}

/**
 * A label that fits `maxWidth` as `measure` reads widths: the whole text when it fits, else its longest
 * beginning that fits with "…" after it (one character and "…" at the least). Characters are never split.
 * @param {string} text @param {number} maxWidth @param {(text: string) => number} measure
 */
export function fitLabel(text, maxWidth, measure) {
  if (measure(text) <= maxWidth) return text;
  const chars = Array.from(text);
  let lo = 1;
  let hi = chars.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (measure(chars.slice(0, mid).join('') + '…') <= maxWidth) lo = mid;
    else hi = mid - 1;
  }
  return chars.slice(0, Math.max(1, lo)).join('') + '…';
}

/**
 * The labels of an axis whose points stand at uneven places (a trade-by-trade line labelled by date):
 * each label is kept only when its box stays at least `gap` clear of the last one kept and inside the
 * axis, from `start` to `end`. Boxes are centred on their place.
 * @param {Array<{ at: number, width: number }>} labels  in order along the axis
 * @param {{ start: number, end: number, gap: number }} axis
 * @returns {number[]} the indices of the labels kept
 */
export function spacedLabels(labels, { start, end, gap }) {
  /** @type {number[]} */
  const kept = [];
  let edge = -Infinity;
  labels.forEach((label, i) => {
    const left = label.at - label.width / 2;
    const right = label.at + label.width / 2;
    if (left < start - 0.5 || right > end + 0.5 || left < edge + gap) return;
    kept.push(i);
    edge = right;
  });
  return kept;
}
