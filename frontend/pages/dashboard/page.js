// The Dashboard page: its heading, the Customize dock and library, the widget grid and the activity
// sidebar, each a region redrawn only when its markup changed; inside the grid and the sidebar each
// widget is a keyed item, mounted once and drawn again only when its own markup or inputs changed.
// Rows are laid out by placing each widget's element at its row, start column and span, so a drag
// preview moves the existing elements (charts and all) instead of drawing them again.

import { defineActions } from '../../core/actions.js';
import { html } from '../../core/html.js';
import { prefs } from '../../core/prefs.js';
import { drawItems, drawRegions, forgetItems, invalidateRegion } from '../../core/regions.js';
import { definePage, openEntry, runHooks } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { changeMonth } from '../../frame/frame.js';
import { isPresetKey } from './catalog.js';
import { filterPanelHtml, gridHidden } from './filters.js';
import { heightFacts, noteDrawnContent } from './measure.js';
import { heightClass, rowHeightPx, rowSpans } from './sizing.js';
import { attentionHtml, headingHtml } from './heading.js';
import { currentRows, moveWidget, removeWidget, saveIntent, sidebarWidgets } from './layouts.js';
import { reducedMotion } from '../../core/motion.js';
import { applyRailHidden, rightSidebarHtml, sidebarWidgetHtml, sidebarWidgetItem } from './sidebar.js';
import { WIDGET_ITEMS, editState, mountWidgets, widgetHtml, widgetItem } from './widget-frame.js';
import { useDayOpener } from '../../widgets/charts.js';

// Enter on a chart point whose day has trades opens that day's daily recap.
useDayOpener((date) => openEntry('openDayRecap', date));

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */
/** @typedef {import('../../core/regions.js').KeyedItem} KeyedItem */

/** Hooks the Customize module fills in (it imports this module, so it cannot be imported here). */
export const customizeParts = {
  /** @type {() => import('../../core/html.js').SafeHtml} */
  dockHtml: () => html``,
  /** @type {() => import('../../core/html.js').SafeHtml} */
  libraryHtml: () => html``,
  /** @type {(main: HTMLElement) => void} */
  afterDraw: () => {},
};

/** Whether a pending or failed view, or filters that match nothing, take the grid's place. */
function gridTakenByPanel() {
  return filterPanelHtml() !== null && gridHidden(editState.editing);
}

/**
 * The grid region: a pending or failed view, or filters that match nothing, take the grid's place (a page
 * may keep widgets that do not follow the filter under the panel); with no trades at all the panel stands
 * above the grid, whose widgets show their empty states. The widgets themselves are drawn into the grid
 * box as keyed items (drawWorkspace).
 * @param {string} gridClass @param {SafeHtml | string} empty  what an empty grid shows @param {boolean} kept  widgets stay under the panel
 */
function gridShellHtml(gridClass, empty, kept) {
  const panel = filterPanelHtml();
  if (panel && gridHidden(editState.editing) && !kept) return panel;
  const layoutClass = isPresetKey(prefs.layout) ? `layout-${prefs.layout}` : 'layout-none';
  return html`${panel || ''}<div class="${gridClass + ' ' + layoutClass}" data-on-dragover="dash-native-over" data-on-drop="dash-native-drop">${currentRows().length ? '' : empty}</div>`;
}

/** The widgets the page drawn last keeps under a panel that takes the grid's place. @type {((id: string) => boolean) | null} */
let keptUnderPanel = null;

/**
 * The rows laid out: all of them, or under a panel that takes the grid's place only the widgets the
 * page keeps there.
 * @param {string[][]} rows
 */
function shownRows(rows) {
  if (!keptUnderPanel || !gridTakenByPanel()) return rows;
  const keep = keptUnderPanel;
  return rows.map((row) => row.filter(keep)).filter((row) => row.length);
}

/**
 * Draws a workspace page (the Dashboard, the Journal): its regions, then the grid's and the sidebar's
 * widgets as keyed items. A widget whose frame or body is unchanged keeps its element and its charts;
 * only widgets drawn anew or whose inputs changed are finished (mounted) again, after the rows are laid
 * out so their charts measure their final size.
 * @param {HTMLElement} main
 * @param {{ gridClass: string, empty?: SafeHtml, itemOf: (id: string) => KeyedItem, keepUnderPanel?: (id: string) => boolean, after?: [string, import('../../core/regions.js').RegionMarkup][] }} grid
 *   `keepUnderPanel`: widgets that stay when filters take the grid's place; `after`: regions of the page's own below the sidebar
 * @param {string} [reason]  why the page draws: after the trade rows arrive ('rows') the widgets that
 *   read them are finished a task each (see mountWidgets)
 */
export function drawWorkspace(main, grid, reason = '') {
  const sizesOnly = sizesChanging;
  sizesChanging = false;
  applyRailHidden();
  main.classList.toggle('is-customizing', editState.editing);
  drawRegions(main, [
    ['library', customizeParts.libraryHtml()],
    ['heading', headingHtml()],
    ['attention', attentionHtml()],
    ['dock', customizeParts.dockHtml()],
    ['grid', gridShellHtml(grid.gridClass, grid.empty || '', Boolean(grid.keepUnderPanel))],
    ['rail', rightSidebarHtml()],
    ...(grid.after || []),
  ], { keep: { grid: '.dashboard-grid', rail: '.rail-list' } });
  /** @type {Element[]} */
  const finish = [];
  const box = gridElement();
  keptUnderPanel = grid.keepUnderPanel || null;
  const rows = shownRows(currentRows());
  // A change of widths or heights alone leaves every widget's markup as it was: the widgets on the grid
  // and in the sidebar are kept and only laid out again.
  const kept = sizesOnly && box && sameWidgets(box, rows.flat()) && sameWidgets(main.querySelector('.rail-list'), sidebarWidgets());
  if (box) {
    if (!kept) {
      const items = rows.flat().map(grid.itemOf);
      finish.push(...drawItems(box, items, WIDGET_ITEMS));
      // A cut-off minimum holds for the content it was measured with: widgets drawn anew with other
      // content are measured again.
      const content = new Map(items.map((item) => [item.key, item.content.text]));
      noteDrawnContent(finish.map((element) => {
        const id = element.getAttribute('data-widget') || '';
        return [id, content.get(id) ?? ''];
      }));
    }
    applyRowsToDOM(rows, false);
  }
  const rail = main.querySelector('.rail-list');
  if (rail && !kept) finish.push(...drawItems(rail, sidebarWidgets().map(sidebarWidgetItem), { ...WIDGET_ITEMS, order: true }));
  mountWidgets(finish, { rowsApart: reason === 'rows' });
  customizeParts.afterDraw(main);
}

let sizesChanging = false;

/**
 * Draws the page after a change of widths or heights only (a resize commit): the widgets keep their
 * markup, so they are laid out again without being drawn.
 */
export function renderSizes() {
  sizesChanging = true;
  try {
    render('layout');
  } finally {
    sizesChanging = false;
  }
}

/** Whether a surface holds exactly these widgets. @param {Element | null} surface @param {string[]} ids */
function sameWidgets(surface, ids) {
  if (!surface) return ids.length === 0;
  const drawn = [...surface.children].map((e) => e.getAttribute('data-widget')).filter(Boolean);
  return drawn.length === ids.length && [...drawn].sort().join('\n') === [...ids].sort().join('\n');
}

/** The grid element on the page, or null. */
export function gridElement() {
  return /** @type {HTMLElement | null} */ (document.querySelector('.qm-workspace .dashboard-grid'));
}

/** @param {Element} element */
function boxOf(element) {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/**
 * Glides elements from their old boxes to where they are now.
 * @param {Map<Element, {left: number, top: number, width: number, height: number}>} before
 * @param {number} ms @param {string} easing
 */
export function glideFrom(before, ms, easing) {
  if (reducedMotion()) return;
  for (const [element, old] of before) {
    if (!element.isConnected || typeof (/** @type {any} */ (element)).animate !== 'function') continue;
    const now = boxOf(element);
    if (Math.abs(now.left - old.left) < 1 && Math.abs(now.top - old.top) < 1 && Math.abs(now.width - old.width) < 1) continue;
    element.getAnimations().forEach((a) => a.cancel());
    const sx = old.width / (now.width || 1);
    const sy = old.height / (now.height || 1);
    element.animate([
      { transformOrigin: 'top left', transform: `translate(${old.left - now.left}px, ${old.top - now.top}px) scale(${sx}, ${sy})` },
      { transformOrigin: 'top left', transform: 'none' },
    ], { duration: ms, easing });
  }
}

/** @param {Element} root */
function widgetBoxes(root) {
  const map = new Map();
  for (const element of root.querySelectorAll('.qm-widget[data-widget]')) map.set(element, boxOf(element));
  return map;
}

/**
 * The layout a drag preview is measured by: a dragged widget shown beside other row-mates than stored
 * takes its default height there, as it will once dropped.
 * @param {string[][]} rows
 */
function previewLayout(rows) {
  const id = saveIntent.previewing;
  if (!id) return prefs;
  const mates = (/** @type {string[][]} */ list) => {
    const row = list.find((r) => r.includes(id));
    return row ? row.filter((x) => x !== id).sort().join('\n') : null;
  };
  const was = mates(currentRows());
  const now = mates(rows);
  if (was === null || now === null || was === now) return prefs;
  const without = (/** @type {unknown} */ map) => {
    const copy = map && typeof map === 'object' ? { ...map } : {};
    delete (/** @type {Record<string, unknown>} */ (copy))[id];
    return copy;
  };
  return { ...prefs, heightPx: without(prefs.heightPx), heights: without(prefs.heights) };
}

/**
 * Lays rows out in the grid: each widget at its row, start column and span, the row's height, the
 * document order following the rows; widgets in no row leave the grid.
 * @param {string[][]} rows @param {boolean} [animate]
 */
export function applyRowsToDOM(rows, animate = false) {
  const grid = gridElement();
  if (!grid) return;
  rows = shownRows(rows);
  const workspace = grid.closest('.qm-workspace') || grid;
  const before = animate ? widgetBoxes(workspace) : null;
  grid.querySelectorAll(rows.length ? ':scope > .grid-row-break, :scope > .grid-empty' : ':scope > .grid-row-break').forEach((e) => e.remove());
  const placed = new Set();
  // The rows are measured once laid out (rowsLaidOut), which mends a minimum that no longer holds.
  const facts = heightFacts({ measured: true });
  const layout = previewLayout(rows);
  let previous = /** @type {Element | null} */ (null);
  /** @type {Map<string, Element>} */
  const present = new Map();
  for (const child of grid.children) {
    const id = child.getAttribute('data-widget');
    if (id) present.set(id, child);
  }
  rows.forEach((row, r) => {
    const spans = rowSpans(row, prefs.sizes);
    const height = rowHeightPx(row, layout, facts);
    const cls = heightClass(height);
    let start = 1;
    row.forEach((id, i) => {
      let element = present.get(id);
      if (!element) {
        const holder = document.createElement('div');
        holder.innerHTML = widgetHtml(id).text;
        element = /** @type {Element} */ (holder.firstElementChild);
      }
      // Only what differs is written: a widget's custom properties and classes reach every element
      // inside it, so writing them unchanged would restyle the whole grid.
      const style = /** @type {HTMLElement} */ (element).style;
      const put = (/** @type {string} */ property, /** @type {string} */ value) => { if (style.getPropertyValue(property) !== value) style.setProperty(property, value); };
      put('--row-height', `${height}px`);
      put('--widget-span', String(spans[i]));
      put('--widget-start', String(start));
      put('--widget-row', String(r + 1));
      put('--entry-index', String(r + 0.3 * i));
      const wanted = cls === 'mini' ? ['height-compact', 'height-mini'] : [`height-${cls}`];
      for (const name of ['height-undefined', 'height-compact', 'height-mini', 'height-normal', 'height-tall']) {
        if (element.classList.contains(name) !== wanted.includes(name)) element.classList.toggle(name);
      }
      // Moved only when out of place: moving a widget would blur a focused control inside it.
      const at = previous ? previous.nextElementSibling : grid.firstElementChild;
      if (at !== element) grid.insertBefore(element, at);
      previous = element;
      placed.add(element);
      start += spans[i];
    });
  });
  for (const element of [...grid.querySelectorAll(':scope > .qm-widget')]) if (!placed.has(element)) element.remove();
  grid.classList.add('adaptive-grid');
  if (before) glideFrom(before, 420, 'cubic-bezier(0.22, 1.15, 0.36, 1)');
  runHooks('rowsLaidOut', grid, rows);
}

/**
 * Shows both surfaces without saving: sidebar cards and grid widgets move to where `rows` and `side`
 * put them, reusing their elements.
 * @param {string[][]} rows @param {string[]} side @param {boolean} animate
 */
export function applyWidgetSurfaces(rows, side, animate) {
  const grid = gridElement();
  const list = document.querySelector('.qm-workspace .rail-list');
  if (!grid || !list) return;
  const workspace = grid.closest('.qm-workspace') || grid;
  const before = animate ? widgetBoxes(workspace) : null;
  const find = (/** @type {string} */ id) => workspace.querySelector(`.dashboard-grid > [data-widget="${CSS.escape(id)}"], .rail-list > [data-widget="${CSS.escape(id)}"]`);
  for (const id of side) {
    let element = find(id);
    if (!element || !element.classList.contains('rail-widget')) {
      const holder = document.createElement('div');
      holder.innerHTML = sidebarWidgetHtml(id).text;
      const card = /** @type {Element} */ (holder.firstElementChild);
      if (element) element.replaceWith(card);
      element = card;
    }
    list.appendChild(element);
  }
  for (const id of rows.flat()) {
    const element = find(id);
    if (element && element.classList.contains('rail-widget')) {
      const holder = document.createElement('div');
      holder.innerHTML = widgetHtml(id).text;
      const full = /** @type {Element} */ (holder.firstElementChild);
      element.remove();
      grid.appendChild(full);
    }
  }
  const keep = new Set(side);
  for (const card of [...list.querySelectorAll(':scope > .qm-widget')]) if (!keep.has(card.getAttribute('data-widget') || '')) card.remove();
  applyRowsToDOM(rows, false);
  if (before) glideFrom(before, 420, 'cubic-bezier(0.22, 1.15, 0.36, 1)');
}

definePage('overview', {
  title: 'Dashboard',
  workspace: true,
  mainClass: 'dash-page',
  draw({ main, reason }) {
    drawWorkspace(main, {
      gridClass: 'dashboard-grid',
      empty: html`<p class="grid-empty">Your dashboard is ready for widgets. Add one from the library.</p>`,
      itemOf: (id) => widgetItem(id),
    }, reason);
  },
});

const removing = new Set();

/**
 * Removes a widget: it fades and shrinks to 94 % over 180 ms, then the others glide into the space.
 * @param {string} id
 */
export function animateRemoval(id) {
  const element = document.querySelector(`.qm-workspace [data-widget="${CSS.escape(id)}"]`);
  if (!(element instanceof HTMLElement) || typeof element.animate !== 'function' || reducedMotion()) {
    removeWidget(id);
    return;
  }
  if (removing.has(id)) return;
  removing.add(id);
  element.classList.add('is-removing');
  element.style.pointerEvents = 'none';
  const fade = element.animate([{ opacity: 1, transform: 'none' }, { opacity: 0, transform: 'scale(.94)' }],
    { duration: 180, easing: 'cubic-bezier(.4,0,1,1)', fill: 'forwards' });
  fade.finished.catch(() => {}).then(() => {
    removing.delete(id);
    const workspace = document.querySelector('.qm-workspace');
    const before = workspace ? widgetBoxes(workspace) : new Map();
    removeWidget(id);
    glideFrom(before, 380, 'cubic-bezier(.22,1.15,.36,1)');
  });
}

/**
 * Forgets the drawn grid and sidebar so the next draw lays them out again from the stored layout (what a
 * drag preview left there goes); the widgets drawn keep their elements unless `anew` asks for every
 * widget to be drawn and mounted again.
 * @param {boolean} [anew]
 */
export function redrawSurfaces(anew = false) {
  const main = document.querySelector('main.qm-workspace');
  if (main) {
    invalidateRegion(main, 'grid');
    invalidateRegion(main, 'rail');
    if (anew) {
      forgetItems(main.querySelector('.dashboard-grid'));
      forgetItems(main.querySelector('.rail-list'));
    }
  }
}

defineActions({
  'dash-remove': (element, event) => {
    event.stopPropagation();
    animateRemoval(element.dataset.widgetId || '');
  },
  'dash-handle-key': (element, event) => {
    const key = /** @type {KeyboardEvent} */ (event).key;
    if (key !== 'ArrowLeft' && key !== 'ArrowRight') return;
    event.preventDefault();
    const id = element.dataset.widgetId || '';
    state.restoreFocus = `.qm-workspace [data-widget="${CSS.escape(id)}"] .drag-handle`;
    if (!moveWidget(id, key === 'ArrowLeft' ? -1 : 1)) state.restoreFocus = null;
  },
  'dash-month': (element) => changeMonth(Number(element.dataset.delta) || 0),
});
