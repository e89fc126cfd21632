// Device preferences: read from local storage once at start, repaired and migrated, kept in one object
// that pages change and then save. The storage key and the stored shapes are the page's long-lived
// contract with earlier versions: quillmark.dashboard.v1, one JSON object.

import { runHooks } from './registry.js';

export const PREFS_KEY = 'quillmark.dashboard.v1';

/** Retired widget ids and their successors (null: removed). */
export const MERGED_WIDGETS = /** @type {Record<string, string | null>} */ ({
  total: 'totalMini', cumulative: 'totalMini', 'j-trend': 'j-discipline', 'j-tilt': 'j-mindset',
  discipline: null, 'j-scores': null, 'j-days': null, 'j-notes': null,
});
const MERGED_MAP_KEYS = ['sizes', 'heights', 'heightPx', 'breaks', 'types'];

/** @param {unknown} value @returns {value is Record<string, any>} */
export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** @param {string} id */
function mergedId(id) {
  return Object.prototype.hasOwnProperty.call(MERGED_WIDGETS, id) ? MERGED_WIDGETS[id] : id;
}

/**
 * Maps retired ids to their successors, dropping removed ids and repeats (those in `seen` included).
 * @param {string[]} ids @param {Set<string>} seen
 */
function mapWidgetIds(ids, seen) {
  /** @type {string[]} */
  const out = [];
  for (const id of ids) {
    const mapped = mergedId(id);
    if (mapped === null || seen.has(mapped)) continue;
    seen.add(mapped);
    out.push(mapped);
  }
  return out;
}

/**
 * Moves a stored layout's retired widget ids (lists and per-widget maps) to their successors.
 * @param {any} layout @param {Set<string>} [gridIds]  ids the grid holds (kept out of the sidebar)
 */
export function migrateMergedWidgets(layout, gridIds = new Set()) {
  if (!isPlainObject(layout)) return;
  if (Array.isArray(layout.widgets)) layout.widgets = mapWidgetIds(layout.widgets, new Set());
  if (Array.isArray(layout.rows)) {
    const seen = new Set();
    layout.rows = layout.rows.filter(Array.isArray).map((/** @type {string[]} */ row) => mapWidgetIds(row, seen))
      .filter((/** @type {string[]} */ row) => row.length);
  }
  if (Array.isArray(layout.sidebarWidgets)) {
    const own = new Set(Array.isArray(layout.widgets) ? layout.widgets : []);
    layout.sidebarWidgets = mapWidgetIds(layout.sidebarWidgets, new Set()).filter((id) => !gridIds.has(id) && !own.has(id));
  }
  for (const key of MERGED_MAP_KEYS) {
    const map = layout[key];
    if (!isPlainObject(map)) continue;
    for (const [retired, successor] of Object.entries(MERGED_WIDGETS)) {
      if (!Object.prototype.hasOwnProperty.call(map, retired)) continue;
      if (successor !== null && !Object.prototype.hasOwnProperty.call(map, successor)) map[successor] = map[retired];
      delete map[retired];
    }
  }
  if (Array.isArray(layout.savedLayouts)) {
    for (const saved of layout.savedLayouts) migrateMergedWidgets(saved, new Set());
  }
}

/**
 * @typedef {object} PrefsCatalog  what the migration needs to know of the page
 * @property {readonly string[]} widgetIds       ids of the widget catalogue
 * @property {readonly string[]} defaultWidgets  the grid of a fresh workspace
 * @property {readonly string[]} presetKeys      theme preset keys
 * @property {readonly string[]} [calendarFigures]  the trading calendar's figure choices; any other
 *                                                 stored choice becomes the first
 */

/** Preferences that no longer mean anything: weekends are a user setting now. */
const RETIRED_KEYS = ['calendarWeekends', 'calendarMarkers'];

/**
 * The preferences from their stored text: defaults filled in, retired ids and presets migrated, keys of
 * the wrong type repaired. Pure: the same text gives the same object.
 * @param {string | null} text  what local storage holds (null when nothing)
 * @param {PrefsCatalog} catalog
 * @returns {{ loaded: Record<string, any>, fresh: boolean }}
 */
export function migratePrefs(text, catalog) {
  /** @type {Record<string, any>} */
  let stored = {};
  try {
    const parsed = JSON.parse(String(text));
    if (isPlainObject(parsed)) stored = parsed;
  } catch (_) {
    stored = {};
  }
  const fresh = Object.keys(stored).length === 0;
  if (isPlainObject(stored.layouts)) {
    for (const layout of Object.values(stored.layouts)) migrateMergedWidgets(layout);
  }
  /** @type {Set<string>} */
  const gridIds = new Set();
  const addGrid = (/** @type {unknown} */ ids) => {
    if (!Array.isArray(ids)) return;
    for (const id of ids) {
      const m = mergedId(id);
      if (m) gridIds.add(m);
    }
  };
  addGrid(stored.widgets);
  if (isPlainObject(stored.layouts)) for (const layout of Object.values(stored.layouts)) if (isPlainObject(layout)) addGrid(layout.widgets);
  migrateMergedWidgets(stored, gridIds);

  const loaded = /** @type {Record<string, any>} */ ({
    theme: 'dark', accent: 'ice', layout: 'balanced', widgets: catalog.defaultWidgets.slice(), sizes: {}, types: {},
    heights: {}, breaks: {}, stacks: {}, preset: 'midnight', account: 'all', strategyMode: 'pnl', ...stored,
  });
  loaded.widgets = Array.isArray(loaded.widgets)
    ? [...new Set(loaded.widgets.filter((/** @type {unknown} */ id) => typeof id === 'string' && catalog.widgetIds.includes(id)))]
    : catalog.defaultWidgets.slice();
  for (const key of ['sizes', 'types', 'heights', 'breaks', 'stacks']) if (!isPlainObject(loaded[key])) loaded[key] = {};
  if (typeof loaded.account !== 'string' || loaded.account === '') loaded.account = 'all';
  if (loaded.version === undefined || loaded.version === null || loaded.version === '') {
    loaded.version = 2;
    loaded.preset = 'midnight';
    loaded.sizes.calendar = 'two-thirds';
  }
  if (loaded.preset === 'ocean') loaded.preset = 'midnight';
  if (loaded.preset === 'rose') loaded.preset = 'amethyst';
  if (typeof loaded.preset !== 'string' || !catalog.presetKeys.includes(loaded.preset)) loaded.preset = 'midnight';
  const figures = catalog.calendarFigures || [];
  if (loaded.calendarFigure !== undefined && figures.length && !figures.includes(loaded.calendarFigure)) loaded.calendarFigure = figures[0];
  for (const key of RETIRED_KEYS) delete loaded[key];
  return { loaded, fresh };
}

/** The live preferences; filled once by loadPrefs at start. */
export const prefs = /** @type {Record<string, any>} */ ({});

/** @type {(message: string) => void} */
let reportSaveFailure = (message) => console.error(message);

/**
 * Reads and migrates the stored preferences into `prefs`.
 * @param {PrefsCatalog} catalog
 * @param {(message: string) => void} onSaveFailure  how a refused write is reported
 * @returns {boolean} true when nothing was stored (a fresh device)
 */
export function loadPrefs(catalog, onSaveFailure) {
  reportSaveFailure = onSaveFailure;
  let text = null;
  try {
    text = localStorage.getItem(PREFS_KEY);
  } catch (_) {
    text = null;
  }
  const { loaded, fresh } = migratePrefs(text, catalog);
  for (const key of Object.keys(prefs)) delete prefs[key];
  Object.assign(prefs, loaded);
  return fresh;
}

/** Writes the preferences; a refused write keeps them in memory and says so once per attempt. */
export function savePrefs() {
  try {
    localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch (_) {
    reportSaveFailure('Your browser could not save dashboard preferences.');
    return;
  }
  runHooks('prefsSaved', prefs);
}
