// The Journal page keeps a widget layout of its own beside the dashboard's. Both live in the device
// preferences under `layouts`; the twelve layout keys of the preference object read and write the layout
// of the page on show, so every grid operation (drag and drop, sizes, saved layouts, reset, the library)
// works on the Journal layout while the Journal tab is shown. The stored object keeps the dashboard's
// keys at its top level too, where earlier versions and the start-up code read them.

import { isPlainObject, prefs, savePrefs } from '../../core/prefs.js';
import { state } from '../../core/state.js';
import { isCatalogWidget } from '../dashboard/catalog.js';
import { sidebarEligible } from '../dashboard/grid.js';
import { JOURNAL_LOCKED, normalizeJournalRows } from './model.js';

export const LAYOUT_KEYS = Object.freeze(['widgets', 'rows', 'sizes', 'heights', 'heightPx', 'breaks', 'types', 'frameless', 'stacks', 'layout',
  'savedLayouts', 'activeSavedLayout']);
export const RETIRED_WIDGETS = Object.freeze(['j-daynotes']);
export const JOURNAL_LAYOUT_VERSION = 2;
export const PSYCHOLOGY_WIDGETS = Object.freeze(['j-discipline', 'j-mistakes', 'j-mindset', 'j-confluence']);
export const JOURNAL_PAGE_WIDGETS = Object.freeze(['commitment', 'insight', 'accountRules', ...PSYCHOLOGY_WIDGETS, 'strategies', 'symbols', 'timeSession']);
const OLD_VIEW_KEY = 'quillmark.journal.view';
const MAP_KEYS = ['sizes', 'heights', 'heightPx', 'breaks', 'types'];

/** @param {string} id */
export function isLockedWidget(id) {
  return JOURNAL_LOCKED.includes(id);
}

/** "journal" while the Journal tab is shown, else "dashboard". */
export function layoutContext() {
  return state.tab === 'journal' ? 'journal' : 'dashboard';
}

/** The widgets that can be added on a page. @param {string} [page] */
export function contextWidgets(page = layoutContext()) {
  if (page === 'journal') return JOURNAL_PAGE_WIDGETS.filter(isCatalogWidget);
  return [];
}

/** Whether the library of the page on show offers a widget. @param {string} id */
export function offeredHere(id) {
  if (layoutContext() === 'journal') return contextWidgets('journal').includes(id);
  return isCatalogWidget(id) && !isLockedWidget(id);
}

/** A fresh copy of the default Journal layout. */
export function journalLayoutDefaults() {
  const rows = [['j-todo'], ['j-today'], ['j-discipline', 'commitment'], ['insight', 'j-mistakes'], ['j-mindset']];
  return {
    version: JOURNAL_LAYOUT_VERSION,
    rows,
    widgets: rows.flat(),
    sizes: { 'j-discipline': 'third', insight: 'span-5', 'j-mistakes': 'span-7', 'j-mindset': 'third' },
    heights: { 'j-todo': 'normal', 'j-today': 'normal', insight: 'tall', 'j-mistakes': 'tall', 'j-mindset': 'compact' },
    heightPx: { 'j-todo': 460, 'j-today': 460, insight: 585, 'j-mistakes': 240, 'j-mindset': 240 },
    breaks: {}, types: {}, frameless: {}, stacks: {},
    layout: 'balanced',
    savedLayouts: [],
    activeSavedLayout: null,
  };
}

/**
 * Takes retired ids (and the locked blocks, which only the Journal page holds) out of a dashboard layout
 * and its saved layouts. @param {any} layout @param {readonly string[]} gone
 */
export function stripWidgets(layout, gone) {
  if (!isPlainObject(layout)) return;
  const drop = (/** @type {unknown} */ list) => (Array.isArray(list) ? list.filter((id) => !gone.includes(id)) : list);
  layout.widgets = drop(layout.widgets);
  if (Array.isArray(layout.rows)) layout.rows = layout.rows.filter(Array.isArray).map(drop).filter((/** @type {any[]} */ r) => r.length);
  if (Array.isArray(layout.sidebarWidgets)) layout.sidebarWidgets = drop(layout.sidebarWidgets);
  for (const key of MAP_KEYS) {
    if (isPlainObject(layout[key])) for (const id of gone) delete layout[key][id];
  }
  if (Array.isArray(layout.savedLayouts)) for (const saved of layout.savedLayouts) stripWidgets(saved, gone);
}

/**
 * The Journal layout from what was stored: only a version 2 layout counts, laid over the defaults; its
 * rows normalised around the locked pair; `widgets` the rows' ids.
 * @param {unknown} stored
 */
export function journalLayoutFrom(stored) {
  const base = journalLayoutDefaults();
  const layout = isPlainObject(stored) && stored.version === JOURNAL_LAYOUT_VERSION ? { ...base, ...stored } : base;
  stripWidgets(layout, RETIRED_WIDGETS);
  const rows = Array.isArray(layout.rows) ? layout.rows : Array.isArray(layout.widgets) ? [layout.widgets] : [];
  layout.rows = normalizeJournalRows(rows, [...JOURNAL_LOCKED, ...contextWidgets('journal')]);
  layout.widgets = layout.rows.flat();
  layout.version = JOURNAL_LAYOUT_VERSION;
  for (const key of [...MAP_KEYS, 'frameless', 'stacks']) if (!isPlainObject(layout[key])) layout[key] = {};
  if (!Array.isArray(layout.savedLayouts)) layout.savedLayouts = [];
  return layout;
}

let installed = false;

/** Installs the two layouts once: the preference keys follow the page on show from then on. */
export function installJournalLayouts() {
  if (installed) return;
  installed = true;
  /** @type {Record<string, any>} */
  const dashboard = {};
  for (const key of LAYOUT_KEYS) if (key in prefs) dashboard[key] = prefs[key];
  stripWidgets(dashboard, RETIRED_WIDGETS);
  stripWidgets(dashboard, JOURNAL_LOCKED);
  if (Array.isArray(prefs.sidebarWidgets)) prefs.sidebarWidgets = prefs.sidebarWidgets.filter((/** @type {string} */ id) => !RETIRED_WIDGETS.includes(id) && !isLockedWidget(id));
  const stored = isPlainObject(prefs.layouts) ? prefs.layouts.journal : null;
  const layouts = { dashboard, journal: journalLayoutFrom(stored) };
  prefs.layouts = layouts;
  try {
    localStorage.removeItem(OLD_VIEW_KEY);
  } catch (_) {
    // a storage that refuses keeps the old key; nothing reads it
  }
  const current = () => (state.tab === 'journal' ? layouts.journal : layouts.dashboard);
  for (const key of LAYOUT_KEYS) {
    delete prefs[key];
    Object.defineProperty(prefs, key, {
      get: () => current()[key],
      set: (value) => { current()[key] = value; },
      enumerable: false,
      configurable: true,
    });
  }
  // What is stored: the preferences with the dashboard layout's keys at the top level as well.
  Object.defineProperty(prefs, 'toJSON', {
    value: () => {
      /** @type {Record<string, any>} */
      const out = { ...prefs };
      for (const key of LAYOUT_KEYS) if (layouts.dashboard[key] !== undefined) out[key] = layouts.dashboard[key];
      return out;
    },
    enumerable: false,
    configurable: true,
  });
  savePrefs();
}

/**
 * After a layout change on the Journal page: the rows keep the locked pair, and widgets the page does
 * not offer go (back) to the sidebar. Answers whether anything moved.
 */
export function settleJournalRows() {
  if (layoutContext() !== 'journal') return false;
  const rows = Array.isArray(prefs.rows) ? prefs.rows : [prefs.widgets || []];
  const allowed = new Set([...JOURNAL_LOCKED, ...contextWidgets('journal')]);
  const strays = rows.flat().filter((id) => !allowed.has(id) && isCatalogWidget(id));
  const settled = normalizeJournalRows(rows, [...allowed]);
  const same = JSON.stringify(settled) === JSON.stringify(rows);
  if (same && !strays.length) return false;
  prefs.rows = settled;
  prefs.widgets = settled.flat();
  // A stray goes to the shared sidebar only when the sidebar may hold it and the Dashboard's grid does
  // not: no widget shows twice on the Dashboard. Any other stray just leaves the Journal page.
  const onDashboard = new Set(dashboardGridWidgets());
  const moving = strays.filter((id) => sidebarEligible(id) && !isLockedWidget(id) && !onDashboard.has(id));
  if (moving.length) {
    const side = Array.isArray(prefs.sidebarWidgets) ? prefs.sidebarWidgets : [];
    prefs.sidebarWidgets = [...side, ...moving.filter((id) => !side.includes(id))];
  }
  savePrefs();
  return true;
}

/** Every widget of the Dashboard's grid, whichever page is on show. */
function dashboardGridWidgets() {
  const layouts = /** @type {any} */ (prefs.layouts);
  const dashboard = layouts && isPlainObject(layouts.dashboard) ? layouts.dashboard : {};
  const rows = Array.isArray(dashboard.rows) ? dashboard.rows.filter(Array.isArray).flat() : [];
  return [...rows, ...(Array.isArray(dashboard.widgets) ? dashboard.widgets : [])];
}

/** Resets the Journal layout to its default, leaving the dashboard's alone. */
export function resetJournalLayout() {
  const layouts = /** @type {any} */ (prefs.layouts);
  if (!layouts) return;
  layouts.journal = journalLayoutDefaults();
  savePrefs();
}
