// Chart arithmetic with no DOM: the drawdown span and axis, and the centred axis of the today chart.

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

/**
 * The drawdown chart's y axis: from a little below the low to a little above 0, ticks at 0, −step and
 * −2 × step. Null leaves the axis to the defaults (no decline).
 * @param {Array<{ y?: unknown }>} series
 */
export function drawdownAxis(series) {
  let low = 0;
  for (const p of series) if (p && finite(p.y) && /** @type {number} */ (p.y) < low) low = /** @type {number} */ (p.y);
  if (low === 0) return null;
  const half = -low / 2;
  const mag = 10 ** Math.floor(Math.log10(half));
  const step = Math.max(mag / 2, Math.floor(half / (mag / 2)) * (mag / 2));
  const min = low * 1.04;
  const ticks = [0, -step, -2 * step].filter((t) => t >= min);
  return { min, max: -low * 0.04, step, ticks };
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
