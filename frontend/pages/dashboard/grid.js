// The widget grid's arithmetic, without the page: rows of up to four widgets on twelve columns, how a
// row's columns are shared and how tall it is, where a dragged widget lands, and the repair of a stored
// layout, which comes back from restored backups and is read as outside input.

import {
  DEFAULT_SIDEBAR_WIDGETS, KEY_STATS, LAYOUT_PRESETS, isCatalogWidget, isPresetKey, spanMin,
} from './catalog.js';

export const GRID_COLUMNS = 12;
export const ROW_CAPACITY = 4;
export const LAYOUT_LIMIT = 20;

/** Size names and their columns. */
export const SIZE_COLUMNS = Object.freeze(/** @type {Record<string, number>} */ ({
  quarter: 3, third: 4, half: 6, 'two-thirds': 8, 'three-quarters': 9, full: 12, wide: 8,
}));

/** Named heights and their pixels. */
export const HEIGHT_PX = Object.freeze(/** @type {Record<string, number>} */ ({ compact: 360, normal: 460, tall: 600 }));

const own = (/** @type {object} */ map, /** @type {string} */ key) => Object.prototype.hasOwnProperty.call(map, key);

/** @param {unknown} value @returns {value is Record<string, any>} */
export function isMap(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The columns of an exact size "span-N" (N of one or two digits, limited to 1..12), else null. @param {unknown} size */
export function spanOfSize(size) {
  const match = typeof size === 'string' ? /^span-(\d{1,2})$/.exec(size) : null;
  return match ? Math.min(GRID_COLUMNS, Math.max(1, Number(match[1]))) : null;
}

/** @param {number} n */
export function span(n) {
  return `span-${n}`;
}

/**
 * A size name fit for a class: a known name or "span-N"; anything else (a stored value from a restored
 * backup) gives null.
 * @param {unknown} size
 */
export function sizeClass(size) {
  if (typeof size !== 'string') return null;
  if (own(SIZE_COLUMNS, size)) return size;
  const n = spanOfSize(size);
  return n === null ? null : span(n);
}

/** A height name fit for a class: "compact", "normal" or "tall", else "normal". @param {unknown} height */
export function heightName(height) {
  return typeof height === 'string' && own(HEIGHT_PX, height) ? height : 'normal';
}

/**
 * The widget's columns: its exact or named size, else 8 for the calendar, 3 for a key-stat card and 4
 * for every other widget.
 * @param {string} id @param {Record<string, unknown>} [sizes]
 */
export function widgetSpan(id, sizes = {}) {
  const size = isMap(sizes) && own(sizes, id) ? sizes[id] : undefined;
  const exact = spanOfSize(size);
  if (exact !== null) return exact;
  if (typeof size === 'string' && own(SIZE_COLUMNS, size)) return SIZE_COLUMNS[size];
  if (id === 'calendar') return 8;
  if (KEY_STATS.includes(id)) return 3;
  return 4;
}

/** @param {string[]} row */
export function rowMinColumns(row) {
  return row.reduce((sum, id) => sum + spanMin(id), 0);
}

/** @param {string[]} row @param {string} id */
export function rowHasRoom(row, id) {
  return row.length < ROW_CAPACITY && rowMinColumns(row) + spanMin(id) <= GRID_COLUMNS;
}

/** An overfull row as several rows in the same order; no widget is dropped. @param {string[]} row */
export function splitOverfullRow(row) {
  /** @type {string[][]} */
  const out = [];
  let current = /** @type {string[]} */ ([]);
  for (const id of row) {
    if (current.length && !rowHasRoom(current, id)) {
      out.push(current);
      current = [];
    }
    current.push(id);
  }
  if (current.length) out.push(current);
  return out;
}

/**
 * The layout's rows: stored rows cleaned (ids not in `widgets`, repeats and empty rows dropped, first
 * occurrence wins), unplaced widgets each in a row of their own, overfull rows split. A layout without
 * rows flows its widgets into rows of 12 columns, breaking where `breaks` says.
 * @param {{ widgets?: unknown, rows?: unknown, sizes?: any, breaks?: any }} layout
 * @returns {string[][]}
 */
export function getWidgetRows(layout) {
  const widgets = Array.isArray(layout.widgets) ? layout.widgets.filter((id) => typeof id === 'string') : [];
  const inWidgets = new Set(widgets);
  if (Array.isArray(layout.rows)) {
    const taken = new Set();
    /** @type {string[][]} */
    const rows = [];
    for (const row of layout.rows) {
      if (!Array.isArray(row)) continue;
      const kept = row.filter((id) => typeof id === 'string' && inWidgets.has(id) && !taken.has(id));
      kept.forEach((id) => taken.add(id));
      if (kept.length) rows.push(kept);
    }
    for (const id of widgets) {
      if (taken.has(id)) continue;
      taken.add(id);
      rows.push([id]);
    }
    return rows.flatMap(splitOverfullRow);
  }
  const breaks = isMap(layout.breaks) ? layout.breaks : {};
  /** @type {string[][]} */
  const rows = [];
  let current = /** @type {string[]} */ ([]);
  let used = 0;
  for (const id of new Set(widgets)) {
    const cols = widgetSpan(id, layout.sizes);
    if (current.length && (used + cols > GRID_COLUMNS || breaks[id])) {
      rows.push(current);
      current = [];
      used = 0;
    }
    current.push(id);
    used += cols;
  }
  if (current.length) rows.push(current);
  return rows.flatMap(splitOverfullRow);
}

/**
 * How a row shares its 12 columns. With the calendar: alone 12, else 8 and the rest share 4. Otherwise
 * by weight (each widget's columns), at least 1 each, then evened out to 12 from the first widget on.
 * @param {string[]} row @param {Record<string, unknown>} [sizes]
 */
export function rowSpans(row, sizes = {}) {
  if (!row.length) return [];
  const calendarAt = row.indexOf('calendar');
  if (calendarAt >= 0) {
    if (row.length === 1) return [GRID_COLUMNS];
    const others = row.length - 1;
    let k = 0;
    return row.map((id) => {
      if (id === 'calendar') return 8;
      const cols = Math.floor(4 / others) + (k < 4 % others ? 1 : 0);
      k += 1;
      return cols;
    });
  }
  const weights = row.map((id) => widgetSpan(id, sizes));
  const sum = weights.reduce((a, b) => a + b, 0);
  const out = weights.map((w) => Math.max(1, Math.floor((w / sum) * GRID_COLUMNS)));
  let total = out.reduce((a, b) => a + b, 0);
  while (total > GRID_COLUMNS) {
    const largest = Math.max(...out);
    out[out.indexOf(largest)] -= 1;
    total -= 1;
  }
  for (let i = 0; total < GRID_COLUMNS; i = (i + 1) % out.length) {
    out[i] += 1;
    total += 1;
  }
  return out;
}

/** The row's height in pixels: 600 with the calendar, else its tallest named height. @param {string[]} row @param {Record<string, unknown>} [heights] */
export function rowHeight(row, heights = {}) {
  let px = row.includes('calendar') ? HEIGHT_PX.tall : 0;
  for (const id of row) px = Math.max(px, HEIGHT_PX[heightName(isMap(heights) ? heights[id] : undefined)]);
  return px;
}

/** The named height of a row height in pixels, or null. @param {number} px */
export function heightOfPixels(px) {
  return Object.keys(HEIGHT_PX).find((name) => HEIGHT_PX[name] === px) || null;
}

/** @param {string[][]} rows */
export function copyRows(rows) {
  return rows.map((row) => row.slice());
}

/**
 * The rows after placing `id` beside `target`: "before" / "after" a new row above / below the target's,
 * "left" / "right" in the target's row when it has room, else a new row below it. Without a target the
 * widget goes last in a row of its own; a target in no row leaves the rows as they were.
 * @param {string[][]} origin @param {string} id @param {string | null} target
 * @param {'before' | 'after' | 'left' | 'right'} zone
 */
export function placementRows(origin, id, target, zone) {
  const rows = origin.map((row) => row.filter((x) => x !== id)).filter((row) => row.length);
  if (!target) return [...rows, [id]];
  const at = rows.findIndex((row) => row.includes(target));
  if (at < 0) return copyRows(origin);
  if (zone === 'before') rows.splice(at, 0, [id]);
  else if (zone === 'after') rows.splice(at + 1, 0, [id]);
  else if (rowHasRoom(rows[at], id)) {
    const place = rows[at].indexOf(target) + (zone === 'right' ? 1 : 0);
    rows[at].splice(place, 0, id);
  } else rows.splice(at + 1, 0, [id]);
  return rows;
}

/** A widget may sit in the activity sidebar: a catalogue widget other than the calendar and Total P&L. @param {unknown} id */
export function sidebarEligible(id) {
  return isCatalogWidget(id) && id !== 'calendar' && id !== 'totalMini' && id !== 'total';
}

/**
 * The surfaces after moving `id` into the sidebar before (or after) `target`, or at its end; null when
 * the widget may not sit there.
 * @param {string[][]} originRows @param {string[]} originSide @param {string} id
 * @param {string | null} target @param {boolean} after
 * @returns {{ rows: string[][], side: string[] } | null}
 */
export function sidebarPlacement(originRows, originSide, id, target, after) {
  if (!sidebarEligible(id)) return null;
  const rows = originRows.map((row) => row.filter((x) => x !== id)).filter((row) => row.length);
  const side = originSide.filter((x) => x !== id);
  const at = target ? side.indexOf(target) : -1;
  if (at < 0) side.push(id);
  else side.splice(at + (after ? 1 : 0), 0, id);
  return { rows, side };
}

/**
 * The sidebar's list: eligible widgets not on the grid, each once.
 * @param {unknown} list @param {Iterable<string>} gridIds
 */
export function cleanSidebar(list, gridIds) {
  const grid = new Set(gridIds);
  const seen = new Set();
  return (Array.isArray(list) ? list : []).filter((id) => {
    if (!sidebarEligible(id) || grid.has(id) || seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}

/**
 * Rows cleaned for applying: only catalogue ids, each once, no empty rows.
 * @param {unknown} rows
 */
export function cleanCatalogRows(rows) {
  const taken = new Set();
  /** @type {string[][]} */
  const out = [];
  for (const row of Array.isArray(rows) ? rows : []) {
    if (!Array.isArray(row)) continue;
    const kept = row.filter((id) => isCatalogWidget(id) && !taken.has(id));
    kept.forEach((id) => taken.add(id));
    if (kept.length) out.push(kept);
  }
  return out;
}

/** @param {unknown} value */
function copyMap(value) {
  return isMap(value) ? JSON.parse(JSON.stringify(value)) : {};
}

export const LAYOUT_MAPS = /** @type {const} */ (['sizes', 'heights', 'heightPx', 'breaks', 'types', 'chartHidden', 'frameless']);

/**
 * Puts a preset into a layout: its rows (cleaned), widths, heights, chart styles and stacks replace the
 * layout's; `layout` names the preset.
 * @param {Record<string, any>} layout @param {string} name
 */
export function presetIntoLayout(layout, name) {
  const preset = LAYOUT_PRESETS[name];
  const rows = cleanCatalogRows(preset.rows);
  layout.layout = name;
  layout.rows = rows;
  layout.widgets = rows.flat();
  for (const key of LAYOUT_MAPS) layout[key] = key === 'breaks' ? {} : copyMap(/** @type {any} */ (preset)[key]);
  layout.stacks = copyMap(preset.stacks);
}

const LAYOUT_ID = /^layout-[a-z0-9]+$/;

/** A fresh saved-layout id: "layout-", the time in base 36 and four random base-36 characters. @param {number} [now] */
export function newLayoutId(now = Date.now()) {
  return 'layout-' + now.toString(36) + Math.random().toString(36).slice(2, 6);
}

/** Text limits count characters, not UTF-16 units. @param {string} text */
export function charCount(text) {
  return [...text].length;
}

/** The name as stored: trimmed, every run of white space one blank. @param {unknown} raw */
export function layoutName(raw) {
  return String(raw ?? '').trim().replace(/\s+/g, ' ');
}

/**
 * The saved layouts as the page keeps them: entries that are objects with a name that is not blank and
 * a list of widgets, the first 20; an entry without a usable id, or with the id of an earlier one, gets
 * a fresh id so it can be applied and deleted.
 * @param {unknown} list
 */
export function cleanSavedLayouts(list) {
  if (!Array.isArray(list)) return [];
  const ids = new Set();
  /** @type {Record<string, any>[]} */
  const out = [];
  for (const entry of list) {
    if (out.length >= LAYOUT_LIMIT) break;
    if (!isMap(entry) || typeof entry.name !== 'string' || !layoutName(entry.name) || !Array.isArray(entry.widgets)) continue;
    let id = entry.id;
    while (typeof id !== 'string' || !LAYOUT_ID.test(id) || ids.has(id)) id = newLayoutId();
    ids.add(id);
    out.push({ ...entry, id });
  }
  return out;
}

/**
 * Repairs the dashboard's stored layout in place: lists and maps of the right kind, effective rows,
 * the sidebar cleaned (the default list when it is not a list), saved layouts cleaned, and the layout
 * names that point at nothing cleared.
 * @param {Record<string, any>} layout
 */
export function repairLayout(layout) {
  layout.widgets = Array.isArray(layout.widgets) ? [...new Set(layout.widgets.filter(isCatalogWidget))] : [];
  for (const key of [...LAYOUT_MAPS, 'stacks']) if (!isMap(layout[key])) layout[key] = {};
  if (Array.isArray(layout.rows)) {
    layout.rows = getWidgetRows(layout);
    layout.widgets = layout.rows.flat();
    layout.breaks = {};
  } else delete layout.rows;
  const grid = new Set(layout.widgets);
  layout.sidebarWidgets = cleanSidebar(Array.isArray(layout.sidebarWidgets) ? layout.sidebarWidgets : DEFAULT_SIDEBAR_WIDGETS, grid);
  layout.savedLayouts = cleanSavedLayouts(layout.savedLayouts);
  if (!layout.savedLayouts.some((/** @type {any} */ s) => s.id === layout.activeSavedLayout)) layout.activeSavedLayout = null;
  if (layout.layout !== null && !isPresetKey(layout.layout)) layout.layout = null;
  layout.railHidden = layout.railHidden === true;
  return layout;
}
