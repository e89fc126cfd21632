// Widget widths and row heights, without the page: how a row's twelve columns are shared once every
// widget keeps its minimum, where a width edge may move and what moving it gives, how tall a row is
// from stored pixels, named sizes and measured minimums, and the rounding of a height drag.

import { spanMin } from './catalog.js';
import { GRID_COLUMNS, HEIGHT_PX, isMap, rowHeight as namedRowHeight, rowSpans as autoRowSpans, widgetSpan } from './grid.js';

const own = (/** @type {object} */ map, /** @type {string} */ key) => Object.prototype.hasOwnProperty.call(map, key);

/**
 * Raises every widget below its minimum: one column at a time from the other widget with the most
 * columns above its own minimum (the earliest on a tie); the total stays the same.
 * @param {string[]} row @param {number[]} spans
 */
export function fitSpanMins(row, spans) {
  const out = spans.slice();
  const mins = row.map(spanMin);
  for (let i = 0; i < out.length; i += 1) {
    while (out[i] < mins[i]) {
      let donor = -1;
      for (let j = 0; j < out.length; j += 1) {
        if (j === i || out[j] - mins[j] <= 0) continue;
        if (donor < 0 || out[j] - mins[j] > out[donor] - mins[donor]) donor = j;
      }
      if (donor < 0) break;
      out[donor] -= 1;
      out[i] += 1;
    }
  }
  return out;
}

/**
 * A row's widths: the widgets' own widths when they add up to exactly 12, else the grid's automatic
 * widths; either way every widget raised to its minimum.
 * @param {string[]} row @param {Record<string, unknown>} [sizes]
 */
export function rowSpans(row, sizes = {}) {
  const own = row.map((id) => widgetSpan(id, sizes));
  const exact = own.reduce((a, b) => a + b, 0) === GRID_COLUMNS;
  return fitSpanMins(row, exact ? own : autoRowSpans(row, sizes));
}

/**
 * Where the edge after widget `index` is and how far it may move: at least the minimums of the widgets
 * up to it, at most 12 less the minimums after it; widened to hold the edge where the widths already
 * break those limits.
 * @param {string[]} row @param {number[]} spans @param {number} index
 */
export function resizeRange(row, spans, index) {
  const sum = (/** @type {number[]} */ list) => list.reduce((a, b) => a + b, 0);
  const edge = sum(spans.slice(0, index + 1));
  const mins = row.map(spanMin);
  const min = sum(mins.slice(0, index + 1));
  const max = GRID_COLUMNS - sum(mins.slice(index + 1));
  return { edge, min: Math.min(min, edge), max: Math.max(max, edge) };
}

/**
 * The widths with the edge after widget `index` moved to `edge`. The widget on the side the edge moves
 * away from grows; the widgets on the other side give columns, nearest first, each down to its minimum;
 * the grower gets only what they gave.
 * @param {string[]} row @param {number[]} spans @param {number} index @param {number} edge
 */
export function spansForEdge(row, spans, index, edge) {
  const out = spans.slice();
  const mins = row.map(spanMin);
  const current = spans.slice(0, index + 1).reduce((a, b) => a + b, 0);
  let need = Math.abs(edge - current);
  if (!need || index < 0 || index >= row.length - 1) return out;
  const right = edge > current;
  const grower = right ? index : index + 1;
  const givers = right ? out.map((_, i) => i).slice(index + 1) : out.map((_, i) => i).slice(0, index + 1).reverse();
  let given = 0;
  for (const i of givers) {
    const take = Math.min(need, Math.max(0, out[i] - mins[i]));
    out[i] -= take;
    need -= take;
    given += take;
    if (!need) break;
  }
  out[grower] += given;
  return out;
}

/** The whole number of columns nearest to a pointer movement; halves go up. @param {number} dx @param {number} column */
export function columnSteps(dx, column) {
  return Math.floor(dx / (column || 1) + 0.5);
}

// ---- row heights ----

export const ROW_MAX = 800;
export const ROW_STEP = 20;
export const SMALL_ROW_DEFAULT = 240;
export const SMALL_WIDGETS = Object.freeze(['daily', 'weekly', 'monthly', 'totalMini', 'commitment']);
export const SMALL_CHART_WIDGETS = Object.freeze(['daily', 'weekly', 'monthly', 'totalMini']);
export const KEY_STAT_CARDS = Object.freeze(['tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor']);
/** Widgets whose height follows their content. */
export const CONTENT_HEIGHT = Object.freeze(['goals', 'symbols', 'commitment', 'j-discipline', 'streaks', 'direction', 'j-mindset',
  'consistency', 'insight', 'j-coverage', 'accountRules', ...KEY_STAT_CARDS]);
export const HEIGHT_DEFAULT = Object.freeze(/** @type {Record<string, number>} */ ({ calendar: 600 }));
export const START_HEIGHT = Object.freeze(/** @type {Record<string, number>} */ ({ timeSession: 360, accountRules: 460, recent: 360 }));
export const SMALL_CHART_START = 260;
export const SIDEBAR_HEIGHT_DEFAULT = Object.freeze(/** @type {Record<string, number>} */ ({ recent: 320 }));
const UNMEASURED = 180;

/**
 * What a height decision reads besides the layout: measured minimums and the device's choices.
 * @typedef {object} HeightFacts
 * @property {Record<string, number>} [contentMin]   measured content heights of content-sized widgets
 * @property {Record<string, { width: number, px: number }>} [fitMin]  cut-off minimums and the width in pixels they hold at
 * @property {(id: string) => number | null} [widthOf]  a widget's current width in pixels, when drawn
 * @property {boolean} [mistakeInsights]          Cost of mistakes shows its insight cards
 * @property {(id: string) => boolean} [figureOnly]  extra figure-only cases beyond a hidden chart
 */

/** @param {string} id @param {Record<string, any>} layout @param {HeightFacts} [facts] */
export function figureOnly(id, layout, facts = {}) {
  const hidden = isMap(layout.chartHidden) && layout.chartHidden[id] === true;
  return hidden || Boolean(facts.figureOnly && facts.figureOnly(id));
}

/** @param {string} id @param {Record<string, any>} layout @param {HeightFacts} [facts] */
export function contentSized(id, layout, facts = {}) {
  return CONTENT_HEIGHT.includes(id) || figureOnly(id, layout, facts);
}

/** @param {string} id @param {HeightFacts} facts */
function baseMinimum(id, facts) {
  if (id === 'daily' || id === 'weekly' || id === 'monthly' || id === 'totalMini') return 140;
  if (id === 'calendar') return 400;
  if (id === 'recent') return 180;
  if (id === 'scoresOverview') return 160;
  if (id === 'timeSession') return 360;
  if (id === 'j-mistakes') return facts.mistakeInsights === false ? 240 : 320;
  return SMALL_WIDGETS.includes(id) ? UNMEASURED : 360;
}

/**
 * The cut-off minimum that holds now: one measured at the widget's present width in pixels. A minimum
 * taken on a narrower window no longer holds once the window widens, though the columns are the same.
 * @param {string} id @param {HeightFacts} facts
 */
export function validFitMin(id, facts) {
  const entry = facts.fitMin && own(facts.fitMin, id) ? facts.fitMin[id] : null;
  if (!entry || !facts.widthOf) return 0;
  const width = facts.widthOf(id);
  return width !== null && Math.round(width) === entry.width ? entry.px : 0;
}

/** @param {string} id @param {Record<string, any>} layout @param {HeightFacts} [facts] */
export function widgetMinHeight(id, layout, facts = {}) {
  let min;
  if (contentSized(id, layout, facts)) {
    const measured = facts.contentMin && own(facts.contentMin, id) ? facts.contentMin[id] : null;
    min = typeof measured === 'number' ? measured : UNMEASURED;
  } else min = baseMinimum(id, facts);
  if (id !== 'recent') min = Math.max(min, validFitMin(id, facts));
  return Math.min(ROW_MAX, min);
}

/** @param {string[]} row @param {Record<string, any>} layout @param {HeightFacts} [facts] */
export function rowMinHeight(row, layout, facts = {}) {
  return row.reduce((max, id) => Math.max(max, widgetMinHeight(id, layout, facts)), 0);
}

/** A stored pixel height: a finite number, else null (text such as "300" is not one). @param {unknown} value */
function storedPx(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/**
 * The row's height in pixels: the largest stored pixel height of its widgets (figure-only ones left
 * out) within the minimum and 800; else from named sizes, small widgets 240, the calendar 600.
 * @param {string[]} row @param {Record<string, any>} layout @param {HeightFacts} [facts]
 */
export function rowHeightPx(row, layout, facts = {}) {
  const min = rowMinHeight(row, layout, facts);
  const px = isMap(layout.heightPx) ? layout.heightPx : {};
  const stored = row.filter((id) => !figureOnly(id, layout, facts)).map((id) => storedPx(own(px, id) ? px[id] : null))
    .filter((/** @type {number | null} */ v) => v !== null);
  if (stored.length) return Math.min(ROW_MAX, Math.max(min, .../** @type {number[]} */ (stored)));
  const named = row.filter((id) => !CONTENT_HEIGHT.includes(id) && !figureOnly(id, layout, facts));
  if (!named.length) return min;
  if (named.every((id) => SMALL_WIDGETS.includes(id))) return Math.max(min, SMALL_ROW_DEFAULT);
  const defaults = row.map((id) => (own(HEIGHT_DEFAULT, id) ? HEIGHT_DEFAULT[id] : 0));
  return Math.max(min, namedRowHeight(named, isMap(layout.heights) ? layout.heights : {}), ...defaults);
}

/** The class of a row height: "mini", "compact", "normal" or "tall". @param {number} px */
export function heightClass(px) {
  if (px < 300) return 'mini';
  if (px < 410) return 'compact';
  if (px < 540) return 'normal';
  return 'tall';
}

/** The name stored for a row height: "mini" is stored as "compact". @param {number} px */
export function storedHeightName(px) {
  const name = heightClass(px);
  return name === 'mini' ? 'compact' : name;
}

/** A dragged or typed height as committed: the nearest multiple of 20 (halves up), the minimum, 800 at most. @param {number} px @param {number} min */
export function steppedHeight(px, min) {
  return Math.min(ROW_MAX, Math.max(min, Math.floor(px / ROW_STEP + 0.5) * ROW_STEP));
}

/** A sidebar card's height: stored pixels, else its default, within its minimum and 800. @param {string} id @param {Record<string, any>} layout @param {number} min */
export function sidebarHeight(id, layout, min) {
  const stored = isMap(layout.sidebarHeightPx) ? storedPx(layout.sidebarHeightPx[id]) : null;
  const base = stored !== null ? stored : (own(SIDEBAR_HEIGHT_DEFAULT, id) ? SIDEBAR_HEIGHT_DEFAULT[id] : min);
  return Math.min(ROW_MAX, Math.max(min, base));
}

/** @param {string} id */
export function hasSidebarHeight(id) {
  return own(SIDEBAR_HEIGHT_DEFAULT, id);
}

/** A newcomer's starting height: 260 for the small chart widgets, else its start height, else 0. @param {string} id */
export function startHeight(id) {
  if (SMALL_CHART_WIDGETS.includes(id)) return SMALL_CHART_START;
  return own(START_HEIGHT, id) ? START_HEIGHT[id] : 0;
}

/**
 * Heights of a rows save: a widget dragged into a row with other row-mates drops its stored height;
 * widgets new to the grid take their starting heights while their new row-mates keep the height the row
 * had; widgets new to the sidebar take their sidebar default. Changes `layout` in place.
 * @param {Record<string, any>} layout  holds the rows being saved
 * @param {{ rows: string[][], side: string[], moved: string | null, rowPx: (row: string[]) => number, minOf: (id: string) => number }} before
 */
export function settleSavedHeights(layout, before) {
  const rows = Array.isArray(layout.rows) ? layout.rows : [];
  if (!isMap(layout.heightPx)) layout.heightPx = {};
  if (!isMap(layout.heights)) layout.heights = {};
  const px = layout.heightPx;
  const names = layout.heights;
  const mates = (/** @type {string[][]} */ list, /** @type {string} */ id) => {
    const row = list.find((r) => r.includes(id));
    return row ? row.filter((x) => x !== id).sort().join('\n') : null;
  };
  if (before.moved) {
    const was = mates(before.rows, before.moved);
    const now = mates(rows, before.moved);
    if (was !== null && now !== null && was !== now) {
      delete px[before.moved];
      delete names[before.moved];
    }
  }
  const oldGrid = new Set(before.rows.flat());
  for (const row of rows) {
    const newcomers = row.filter((id) => !oldGrid.has(id));
    if (!newcomers.length) continue;
    for (const id of row) {
      if (newcomers.includes(id) || storedPx(px[id]) !== null) continue;
      const oldRow = before.rows.find((r) => r.includes(id));
      if (oldRow) px[id] = before.rowPx(oldRow);
    }
    for (const id of newcomers) {
      if (SMALL_CHART_WIDGETS.includes(id)) {
        if (!isMap(layout.types)) layout.types = {};
        layout.types[id] = 'line';
        if (isMap(layout.chartHidden)) delete layout.chartHidden[id];
        if (!isMap(layout.frameless)) layout.frameless = {};
        layout.frameless[id] = false;
      }
      const height = Math.max(before.minOf(id), startHeight(id));
      px[id] = height;
      names[id] = storedHeightName(height);
    }
  }
  const side = Array.isArray(layout.sidebarWidgets) ? layout.sidebarWidgets : [];
  for (const id of side) {
    if (before.side.includes(id) || !hasSidebarHeight(id)) continue;
    if (!isMap(layout.sidebarHeightPx)) layout.sidebarHeightPx = {};
    layout.sidebarHeightPx[id] = Math.max(before.minOf(id), SIDEBAR_HEIGHT_DEFAULT[id]);
  }
}

export { HEIGHT_PX };
