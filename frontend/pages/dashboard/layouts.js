// The dashboard's layout as the device keeps it: saving rows, adding, removing and moving widgets, the
// three presets and the reset, the wipe, and named saved layouts. Every change is saved at once and
// drawn; the `layoutChanged` listeners (HOOK_ORDER) hear each one. No layout change asks for the
// `dashboard` reply again: layouts are device preferences.

import { showError } from '../../core/dialogs.js';
import { isPlainObject, prefs, savePrefs } from '../../core/prefs.js';
import { runHooks } from '../../core/registry.js';
import { render, snapshot, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { DEFAULT_SIDEBAR_WIDGETS, isCatalogWidget, isPresetKey } from './catalog.js';
import {
  LAYOUT_LIMIT, LAYOUT_MAPS, charCount, cleanCatalogRows, cleanSidebar, getWidgetRows, heightOfPixels, isMap, layoutName,
  newLayoutId, presetIntoLayout, repairLayout,
} from './grid.js';
import { heightFacts } from './measure.js';
import { rowHeightPx } from './sizing.js';
import { isLockedWidget, resetJournalLayout } from '../journal/layouts.js';
import { cleanStacks } from '../../widgets/key-stats-model.js';

/** Ready the stored layout for the page: repair it, and on a fresh device start on the whole Default layout. @param {boolean} fresh */
export function prepareDashboardPrefs(fresh) {
  repairLayout(prefs);
  if (fresh) {
    presetIntoLayout(prefs, 'balanced');
    prefs.sidebarWidgets = cleanSidebar(DEFAULT_SIDEBAR_WIDGETS, prefs.widgets);
  }
  prefs.stacks = cleanStacks(prefs.stacks, [...prefs.widgets, ...prefs.sidebarWidgets]);
}

/** The dashboard's rows as laid out. */
export function currentRows() {
  return getWidgetRows(prefs);
}

/** @returns {string[]} */
export function sidebarWidgets() {
  return Array.isArray(prefs.sidebarWidgets) ? prefs.sidebarWidgets : [];
}

/** @param {string} id */
export function onGrid(id) {
  return currentRows().some((row) => row.includes(id));
}

/** @param {string} id  a widget on the grid, in the sidebar or stacked in a card */
export function widgetPlaced(id) {
  if (onGrid(id) || sidebarWidgets().includes(id)) return true;
  const stacks = isMap(prefs.stacks) ? prefs.stacks : {};
  return Object.values(stacks).some((list) => Array.isArray(list) && list.includes(id));
}

/** @param {Record<string, unknown>} change */
function changed(change) {
  runHooks('layoutChanged', change);
}

/**
 * The widget a pointer drag or a drop is moving, for the heights the next rows save settles; and the
 * widget a drag previews, whose stored height a preview in another row leaves out.
 */
export const saveIntent = { moved: /** @type {string | null} */ (null), previewing: /** @type {string | null} */ (null) };

/**
 * Stores rows as the layout: widgets read from them, named heights from their row heights, row breaks
 * gone, the sidebar giving up what the grid now holds; a manual change no longer matches a saved layout.
 * The `rowsSaving` listeners settle the heights of moved and added widgets before the one save.
 * @param {string[][]} rows @param {string[]} [sideBefore]  the sidebar before the change
 */
export function saveRows(rows, sideBefore = sidebarWidgets().slice()) {
  const before = { rows: currentRows(), side: sideBefore, moved: saveIntent.moved };
  saveIntent.moved = null;
  const kept = rows.filter((row) => row.length).map((row) => row.slice());
  prefs.activeSavedLayout = null;
  prefs.rows = kept;
  prefs.widgets = kept.flat();
  const heights = isMap(prefs.heights) ? prefs.heights : {};
  // A row is named from the height it shows (its stored pixels first): a calendar row made 420 pixels
  // high is "normal", as its widgets read it, not "tall" from the calendar's default.
  const facts = heightFacts();
  for (const row of kept) {
    const name = heightOfPixels(rowHeightPx(row, prefs, facts));
    for (const id of row) {
      if (name) heights[id] = name;
    }
  }
  prefs.heights = heights;
  prefs.breaks = {};
  prefs.sidebarWidgets = cleanSidebar(sidebarWidgets(), prefs.widgets);
  runHooks('rowsSaving', before);
  savePrefs();
  changed({ kind: 'rows' });
}

/**
 * Commits both surfaces: the sidebar takes the eligible ids of `side`, the grid the rest of `rows`.
 * @param {string[][]} rows @param {string[]} side
 */
export function commitSurfaces(rows, side) {
  const list = cleanSidebar(side, []);
  const inSide = new Set(list);
  const sideBefore = sidebarWidgets().slice();
  prefs.sidebarWidgets = list;
  saveRows(rows.map((row) => row.filter((id) => !inSide.has(id))), sideBefore);
}

/**
 * Adds a widget as a row of its own where the user is looking: at the top of the Dashboard, under the
 * Journal page's locked blocks (the first row that holds none of them; the end when every row does).
 * @param {string} id
 */
export function addWidget(id) {
  if (!isCatalogWidget(id) || widgetPlaced(id)) return false;
  const rows = currentRows();
  const at = rows.findIndex((row) => !row.some(isLockedWidget));
  rows.splice(at < 0 ? rows.length : at, 0, [id]);
  saveRows(rows);
  render('layout');
  return true;
}

/** Takes a widget off the grid or out of the sidebar. @param {string} id */
export function removeWidget(id) {
  if (sidebarWidgets().includes(id)) {
    prefs.sidebarWidgets = sidebarWidgets().filter((x) => x !== id);
    savePrefs();
    changed({ kind: 'sidebar' });
  } else {
    saveRows(currentRows().map((row) => row.filter((x) => x !== id)));
  }
  render('layout');
}

/**
 * Moves a widget one place back or forward: a grid widget swaps places with its neighbour in reading
 * order, a sidebar widget within the sidebar; nothing past either end, and nothing that would move one of
 * the Journal page's locked blocks (they stay where they are, so such a move changes nothing).
 * @param {string} id @param {number} delta
 */
export function moveWidget(id, delta) {
  const side = sidebarWidgets();
  if (side.includes(id)) {
    const i = side.indexOf(id);
    const j = i + delta;
    if (j < 0 || j >= side.length) return false;
    const list = side.slice();
    [list[i], list[j]] = [list[j], list[i]];
    prefs.sidebarWidgets = list;
    savePrefs();
    changed({ kind: 'sidebar' });
    render('layout');
    return true;
  }
  const rows = currentRows();
  const flat = rows.flat();
  const i = flat.indexOf(id);
  const j = i + delta;
  if (i < 0 || j < 0 || j >= flat.length) return false;
  const other = flat[j];
  if (isLockedWidget(id) || isLockedWidget(other)) return false;
  saveRows(rows.map((row) => row.map((x) => (x === id ? other : x === other ? id : x))));
  render('layout');
  return true;
}

/** Whether Total P&L can show equity: every included account has a starting balance. */
export function equityAvailable() {
  const balance = snapshot.full && snapshot.full.balance;
  return Boolean(balance && typeof balance.equityStart === 'number');
}

/**
 * Total P&L's mode for a layout: equity only when asked and available. A change is stored as the user
 * setting `equityMode`, not awaited; a refusal is shown and the mode stays for this visit.
 * @param {unknown} mode
 */
export function layoutTotalMode(mode) {
  const wanted = mode === 'equity' && equityAvailable() ? 'equity' : 'pnl';
  if (state.equityMode === wanted) return;
  state.equityMode = wanted;
  if (snapshot.full && isPlainObject(snapshot.full.settings)) snapshot.full.settings.equityMode = wanted;
  invoke('save_user_setting', { key: 'equityMode', value: wanted }).catch((error) => showError(error));
}

/** Applies a preset: its grid, the sidebar giving up what the grid holds, Total P&L back to P&L. @param {string} name */
export function applyLayout(name) {
  // Presets are Dashboard layouts: the Journal page keeps its own one layout.
  if (!isPresetKey(name) || state.tab === 'journal') return false;
  prefs.activeSavedLayout = null;
  layoutTotalMode('pnl');
  presetIntoLayout(prefs, name);
  prefs.sidebarWidgets = cleanSidebar(sidebarWidgets(), prefs.widgets);
  savePrefs();
  changed({ kind: 'preset', name });
  render('layout');
  return true;
}

/**
 * The starting dashboard answered at the first start: the preset (else Balanced) into the preferences,
 * the sidebar giving up what the grid holds. It is not a layout switch of the user's: nothing is
 * recorded as one and Total P&L keeps its mode.
 * @param {string} name
 */
export function applyOnboardingLayout(name) {
  presetIntoLayout(prefs, isPresetKey(name) ? name : 'balanced');
  prefs.sidebarWidgets = cleanSidebar(sidebarWidgets(), prefs.widgets);
  prefs.activeSavedLayout = null;
  savePrefs();
  render('layout');
}

/** The dashboard as on a fresh device: the sidebar's default widgets, then the Default layout. */
export function resetDashboard() {
  if (state.tab === 'journal') {
    resetJournalLayout();
    changed({ kind: 'reset' });
    render('layout');
    return true;
  }
  prefs.heightPx = {};
  prefs.sidebarHeightPx = {};
  prefs.sidebarWidgets = DEFAULT_SIDEBAR_WIDGETS.slice();
  return applyLayout('balanced');
}

/** Empties the grid; the sidebar keeps its widgets. */
export function wipeIntoPrefs() {
  prefs.layout = null;
  prefs.activeSavedLayout = null;
  prefs.stacks = {};
  prefs.breaks = {};
  saveRows([]);
}

// ---- saved layouts ----

/** @returns {Record<string, any>[]} */
export function savedLayouts() {
  return Array.isArray(prefs.savedLayouts) ? prefs.savedLayouts : [];
}

/** @param {unknown} id */
export function savedLayout(id) {
  return savedLayouts().find((s) => s.id === id) || null;
}

/** @param {unknown} value */
function deepCopy(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

/**
 * Saves the dashboard under a name, replacing a layout of the same name in any letter case.
 * @param {unknown} rawName
 * @returns {{ ok: boolean, message: string, id?: string }}
 */
export function saveNamedLayout(rawName) {
  const name = layoutName(rawName);
  const length = charCount(name);
  if (length < 1 || length > 40) return { ok: false, message: 'Use a name between 1 and 40 characters.' };
  const list = savedLayouts().slice();
  const lower = name.toLocaleLowerCase();
  const at = list.findIndex((s) => String(s.name).toLocaleLowerCase() === lower);
  if (at < 0 && list.length >= LAYOUT_LIMIT) {
    return { ok: false, message: `You can keep up to ${LAYOUT_LIMIT} layouts. Delete one to save another.` };
  }
  const before = at >= 0 ? list[at] : { id: newLayoutId() };
  const record = {
    ...before,
    id: before.id,
    name,
    savedAt: new Date().toISOString(),
    widgets: prefs.widgets.slice(),
    rows: deepCopy(currentRows()),
    sidebarWidgets: sidebarWidgets().slice(),
    ...Object.fromEntries(LAYOUT_MAPS.map((key) => [key, isMap(prefs[key]) ? deepCopy(prefs[key]) : {}])),
    stacks: isMap(prefs.stacks) ? deepCopy(prefs.stacks) : {},
    layout: isPresetKey(prefs.layout) ? prefs.layout : null,
    totalMode: state.equityMode === 'equity' ? 'equity' : 'pnl',
  };
  if (at >= 0) list[at] = record;
  else list.push(record);
  prefs.savedLayouts = list;
  prefs.activeSavedLayout = record.id;
  savePrefs();
  changed({ kind: 'saved', id: record.id });
  return { ok: true, message: at >= 0 ? `Replaced "${name}".` : `Saved "${name}".`, id: record.id };
}

/** Applies a saved layout: grid, sidebar, widths, heights, chart styles, stacks and Total P&L's mode. @param {unknown} id */
export function applySavedLayout(id) {
  const record = savedLayout(id);
  if (!record) return false;
  const rows = cleanCatalogRows(Array.isArray(record.rows) ? record.rows : [record.widgets]);
  prefs.rows = rows;
  prefs.widgets = rows.flat();
  if (Array.isArray(record.sidebarWidgets)) prefs.sidebarWidgets = cleanSidebar(record.sidebarWidgets, prefs.widgets);
  else prefs.sidebarWidgets = cleanSidebar(sidebarWidgets(), prefs.widgets);
  for (const key of LAYOUT_MAPS) prefs[key] = isMap(record[key]) ? deepCopy(record[key]) : {};
  prefs.stacks = isMap(record.stacks) ? deepCopy(record.stacks) : {};
  prefs.layout = isPresetKey(record.layout) ? record.layout : 'balanced';
  layoutTotalMode(record.totalMode);
  prefs.activeSavedLayout = record.id;
  savePrefs();
  changed({ kind: 'applied', id: record.id });
  render('layout');
  return true;
}

/** Deletes a saved layout; the dashboard stays as it is. @param {unknown} id */
export function deleteSavedLayout(id) {
  const list = savedLayouts();
  if (!list.some((s) => s.id === id)) return false;
  prefs.savedLayouts = list.filter((s) => s.id !== id);
  if (prefs.activeSavedLayout === id) prefs.activeSavedLayout = null;
  savePrefs();
  changed({ kind: 'deleted', id });
  return true;
}

/** The pressed layout choice: the active saved layout ("saved:{id}"), else the preset in `layout`, else none. */
export function pressedLayoutChoice() {
  if (savedLayout(prefs.activeSavedLayout)) return `saved:${prefs.activeSavedLayout}`;
  return isPresetKey(prefs.layout) ? prefs.layout : null;
}

/** A preset key, or "saved:{id}". @param {string} value */
export function chooseLayout(value) {
  if (state.tab === 'journal') return false;
  if (value.startsWith('saved:')) return applySavedLayout(value.slice(6));
  return applyLayout(value);
}

