// Which points of a long chart series are drawn: a canvas cannot show more than a few points per
// pixel column, so a series of tens of thousands of trades is cut down to the first, lowest, highest and
// last point of each column. Every point kept is a real point of the series, in order, so the line keeps
// its shape (its peaks, troughs and steps) and a tooltip on a drawn point names a real trade or day.

/** How many points a pixel column holds before the series is thinned: its first, lowest, highest and last. */
export const POINTS_PER_COLUMN = 4;

/**
 * The indexes of `values` drawn on `columns` pixel columns, ascending: every index when the series has no
 * more than four points per column, else per column its first, lowest, highest and last point. The
 * indexes in `keep` are drawn too (a point read by the keyboard). Values that are not finite numbers are
 * never a column's lowest or highest.
 * @param {ArrayLike<unknown>} values @param {number} columns @param {number[]} [keep]
 * @returns {number[]}
 */
export function thinnedIndexes(values, columns, keep = []) {
  const n = values.length;
  const cols = Math.max(1, Math.floor(Number.isFinite(columns) ? columns : 1));
  if (n <= cols * POINTS_PER_COLUMN) return Array.from({ length: n }, (_, i) => i);
  const out = [];
  for (let c = 0; c < cols; c += 1) {
    const from = Math.floor((c * n) / cols);
    const to = Math.floor(((c + 1) * n) / cols);
    if (to <= from) continue;
    let low = -1;
    let high = -1;
    for (let i = from; i < to; i += 1) {
      const v = values[i];
      if (typeof v !== 'number' || !Number.isFinite(v)) continue;
      if (low < 0 || v < /** @type {number} */ (values[low])) low = i;
      if (high < 0 || v > /** @type {number} */ (values[high])) high = i;
    }
    const column = [from];
    if (low >= 0) column.push(Math.min(low, high), Math.max(low, high));
    column.push(to - 1);
    for (const i of column) if (out[out.length - 1] !== i) out.push(i);
  }
  const extra = keep.filter((i) => Number.isInteger(i) && i >= 0 && i < n);
  if (!extra.length) return out;
  return [...new Set([...out, ...extra])].sort((a, b) => a - b);
}

/**
 * Where a real index sits among the drawn indexes (ascending), or -1 when it is not drawn.
 * @param {number[]} drawn @param {number} index
 */
export function drawnPosition(drawn, index) {
  let lo = 0;
  let hi = drawn.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (drawn[mid] === index) return mid;
    if (drawn[mid] < index) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}
