// Sizing widgets in Customize mode: a width handle on each gap whose edge can move, a height handle under
// each row and on the sidebar's Recent trades card, each moved by pointer (gliding step by step, the row
// previewed without saving) or by keys (committed at once). Also the heights the rows save settles, the
// measured minimums that keep content from being cut off, and re-placing the handles when the layout moves.

import { defineActions } from '../../core/actions.js';
import { keepFocus } from '../../core/focus.js';
import { html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { widgetTitle } from './catalog.js';
import { currentRows, saveRows } from './layouts.js';
import { dropAllFitMins, dropFitMins, giveWay, heightFacts, measureMinimums, restoreGivenWay } from './measure.js';
import { reducedMotion } from '../../core/motion.js';
import { applyRowsToDOM, gridElement, renderSizes } from './page.js';
import {
  ROW_MAX, columnSteps, hasSidebarHeight, heightClass, resizeRange, rowHeightPx, rowMinHeight, rowSpans, settleSavedHeights,
  sidebarHeight, spansForEdge, steppedHeight, storedHeightName, widgetMinHeight,
} from './sizing.js';
import { span } from './grid.js';
import { editState } from './widget-frame.js';

const NARROW = 800;
const GLIDE_MS = 160;
const GLIDE_EASE = 'cubic-bezier(.2,.8,.2,1)';
const AUTO_SCROLL_EDGE = 60;
const AUTO_SCROLL_MAX = 18;

/** @typedef {{ kind: 'width' | 'height' | 'sidebar', handle: HTMLElement, moved: boolean, listeners: AbortController, frame: number } & Record<string, any>} Drag */
/** @type {Drag | null} */
let drag = null;

export function resizeDragRunning() {
  return drag !== null;
}

/** @param {string} id */
const name = (id) => widgetTitle(id);

/** The row that holds a widget now. @param {string} id */
function rowOf(id) {
  return currentRows().find((row) => row.includes(id)) || null;
}

/** @param {string} id */
function gridWidget(id) {
  const grid = gridElement();
  return grid ? /** @type {HTMLElement | null} */ (grid.querySelector(`:scope > [data-widget="${CSS.escape(id)}"]`)) : null;
}

export function announceResized() {
  document.dispatchEvent(new CustomEvent('widget-resized'));
}

/**
 * Runs a step and glides the elements and the handle from their old boxes to their new ones.
 * @template T @param {HTMLElement[]} elements @param {HTMLElement | null} handle @param {() => T} step @returns {T}
 */
export function glideResize(elements, handle, step) {
  const all = handle ? [...elements, handle] : elements;
  if (reducedMotion() || typeof document.body.animate !== 'function') return step();
  const before = new Map(all.map((e) => [e, e.getBoundingClientRect()]));
  all.forEach((e) => e.getAnimations().forEach((a) => { if (a.id === 'glide') a.cancel(); }));
  const result = step();
  for (const element of all) {
    const old = /** @type {DOMRect} */ (before.get(element));
    const now = element.getBoundingClientRect();
    if (!now.width) continue;
    const dx = old.left - now.left;
    const dy = old.top - now.top;
    const resized = Math.abs(old.width - now.width) > 0.5 || Math.abs(old.height - now.height) > 0.5;
    if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5 && !resized) continue;
    const frames = element === handle
      ? [{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }]
      : [{ transformOrigin: 'top left', transform: `translate(${dx}px, ${dy}px) scale(${old.width / now.width}, ${old.height / (now.height || 1)})` },
        { transformOrigin: 'top left', transform: 'none' }];
    const animation = element.animate(frames, { duration: GLIDE_MS, easing: GLIDE_EASE });
    animation.id = 'glide';
  }
  return result;
}

// ---- commits ----

/**
 * Stores the widths of a row with the edge after widget `index` moved to `edge` (within its range), saves
 * and draws; returns the widths.
 * @param {string[]} row @param {number} index @param {number} edge
 */
export function commitRowSpans(row, index, edge) {
  const spans = rowSpans(row, prefs.sizes);
  const range = resizeRange(row, spans, index);
  const next = spansForEdge(row, spans, index, Math.min(range.max, Math.max(range.min, edge)));
  if (!prefs.sizes || typeof prefs.sizes !== 'object') prefs.sizes = {};
  row.forEach((id, i) => { prefs.sizes[id] = span(next[i]); });
  prefs.activeSavedLayout = null;
  saveRows(currentRows());
  renderSizes();
  return next;
}

/** @param {string[]} row */
function rowMin(row) {
  return rowMinHeight(row, prefs, heightFacts());
}

/** Stores a row's height (stepped, within its minimum and 800) for every widget of it, saves and draws. @param {string[]} row @param {number} px */
export function commitRowHeight(row, px) {
  const height = steppedHeight(px, rowMin(row));
  if (!prefs.heightPx || typeof prefs.heightPx !== 'object') prefs.heightPx = {};
  if (!prefs.heights || typeof prefs.heights !== 'object') prefs.heights = {};
  for (const id of row) {
    prefs.heightPx[id] = height;
    prefs.heights[id] = storedHeightName(height);
  }
  prefs.activeSavedLayout = null;
  saveRows(currentRows());
  renderSizes();
  return height;
}

/** @param {string} id */
function sidebarMin(id) {
  return widgetMinHeight(id, prefs, {});
}

/** @param {string} id */
export function sidebarCardHeight(id) {
  return sidebarHeight(id, prefs, sidebarMin(id));
}

/** Stores a sidebar card's height, saves and draws. @param {string} id @param {number} px */
export function commitSidebarHeight(id, px) {
  const height = steppedHeight(px, sidebarMin(id));
  if (!prefs.sidebarHeightPx || typeof prefs.sidebarHeightPx !== 'object') prefs.sidebarHeightPx = {};
  prefs.sidebarHeightPx[id] = height;
  savePrefs();
  renderSizes();
  return height;
}

// ---- handles ----

/** @param {import('../../core/html.js').SafeHtml} markup */
function element(markup) {
  const holder = document.createElement('div');
  holder.innerHTML = markup.text;
  return /** @type {HTMLElement} */ (holder.firstElementChild);
}

/** @typedef {{ left: number, top: number, width: number, height: number }} Box */

/** @param {Box} left @param {Box} right @param {HTMLElement} handle */
function setWidthHandleBox(left, right, handle) {
  const x = (left.left + left.width + right.left) / 2;
  const top = Math.max(left.top, right.top);
  const bottom = Math.min(left.top + left.height, right.top + right.height);
  handle.style.left = `${x - 8}px`;
  handle.style.top = `${top}px`;
  handle.style.height = `${Math.max(0, bottom - top)}px`;
}

/** @param {Box[]} boxes @param {HTMLElement} handle */
function setHeightHandleBox(boxes, handle) {
  const left = Math.min(...boxes.map((b) => b.left));
  const right = Math.max(...boxes.map((b) => b.left + b.width));
  const bottom = Math.max(...boxes.map((b) => b.top + b.height));
  handle.style.left = `${left}px`;
  handle.style.width = `${right - left}px`;
  handle.style.top = `${bottom}px`;
}

/** @param {string[]} row @param {number[]} spans @param {number} i */
function widthValueText(row, spans, i) {
  return `${name(row[i])} ${spans[i]} of 12 columns, ${name(row[i + 1])} ${spans[i + 1]}`;
}

function handlesWanted() {
  return editState.editing && window.innerWidth >= NARROW;
}

/**
 * Runs a re-placing of handles; a handle that had the focus gives it to its new copy.
 * @param {() => void} place
 */
function keepingHandleFocus(place) {
  const active = document.activeElement;
  const workspace = active && active.matches('.width-handle, .height-handle, .sidebar-height-handle') ? active.closest('.qm-workspace') : null;
  if (workspace) keepFocus(workspace, place);
  else place();
}

/** Removes every width and row handle and, in Customize mode on a wide window, places them again. */
export function placeResizeHandles(rows = currentRows()) {
  keepingHandleFocus(() => placeHandles(rows));
}

/** @param {HTMLElement} e */
function boxOf(e) {
  return { left: e.offsetLeft, top: e.offsetTop, width: e.offsetWidth, height: e.offsetHeight };
}

/**
 * Puts a handle in the grid: the one already there for the same edge or row takes the new attributes and
 * label (so it keeps the focus and costs no new element, and an unchanged one is not touched), else a new
 * one is made and added. Values go in as attributes and text, never as markup.
 * @param {Map<string, HTMLElement>} present @param {string} cls @param {string} key
 * @param {Record<string, string>} attributes @param {string} label @param {DocumentFragment} added
 */
function putHandle(present, cls, key, attributes, label, added) {
  let handle = present.get(`${cls}|${key}`);
  if (handle) present.delete(`${cls}|${key}`);
  else {
    handle = document.createElement('button');
    /** @type {HTMLButtonElement} */ (handle).type = 'button';
    handle.className = cls;
    const grip = document.createElement('span');
    grip.className = 'resize-grip';
    const text = document.createElement('span');
    text.className = 'resize-label';
    handle.append(grip, text);
    added.appendChild(handle);
  }
  for (const [attribute, value] of Object.entries(attributes)) if (handle.getAttribute(attribute) !== value) handle.setAttribute(attribute, value);
  const text = handle.querySelector('.resize-label');
  if (text && text.textContent !== label) text.textContent = label;
  return handle;
}

/** @param {string[][]} rows */
function placeHandles(rows) {
  const grid = gridElement();
  if (!grid) return;
  /** @type {Map<string, HTMLElement>} */
  const present = new Map();
  for (const e of /** @type {NodeListOf<HTMLElement>} */ (grid.querySelectorAll(':scope > .width-handle, :scope > .height-handle'))) {
    const key = `${e.classList[0]}|${e.dataset.left || e.dataset.first || ''}`;
    if (present.has(key) || !handlesWanted()) e.remove();
    else present.set(key, e);
  }
  if (!handlesWanted()) return;
  // Every box is read first and every handle written after, so placing them costs one layout.
  const facts = heightFacts();
  const widgets = widgetElements(grid);
  const plan = rows.map((row) => {
    const found = row.map((id) => widgets.get(id));
    return found.some((w) => !w) ? null : { row, boxes: /** @type {HTMLElement[]} */ (found).map(boxOf) };
  });
  const fragment = document.createDocumentFragment();
  for (const entry of plan) {
    if (!entry) continue;
    const { row, boxes } = entry;
    const spans = rowSpans(row, prefs.sizes);
    for (let i = 0; i < row.length - 1; i += 1) {
      const range = resizeRange(row, spans, i);
      if (range.max <= range.min) continue;
      const handle = putHandle(present, 'width-handle', row[i], {
        role: 'separator', 'aria-orientation': 'vertical',
        'aria-label': `Resize ${name(row[i])} and ${name(row[i + 1])}; use left and right arrow keys`,
        'aria-valuemin': String(range.min), 'aria-valuemax': String(range.max), 'aria-valuenow': String(range.edge),
        'aria-valuetext': widthValueText(row, spans, i), title: 'Drag to resize', 'data-left': row[i],
        'data-on-pointerdown': 'dash-width-press', 'data-on-keydown': 'dash-width-key',
      }, '', fragment);
      setWidthHandleBox(boxes[i], boxes[i + 1], handle);
    }
    const height = rowHeightPx(row, prefs, facts);
    const min = rowMinHeight(row, prefs, facts);
    const handle = putHandle(present, 'height-handle', row[0], {
      role: 'separator', 'aria-orientation': 'horizontal',
      'aria-label': `Row height for ${row.map(name).join(', ')}; use up and down arrow keys`,
      'aria-valuemin': String(min), 'aria-valuemax': String(ROW_MAX), 'aria-valuenow': String(height),
      'aria-valuetext': `${height} pixels`, title: 'Drag to change the row height', 'data-first': row[0],
      'data-on-pointerdown': 'dash-height-press', 'data-on-keydown': 'dash-height-key',
    }, `${height} px`, fragment);
    setHeightHandleBox(boxes, handle);
  }
  for (const gone of present.values()) gone.remove();
  if (fragment.childNodes.length) grid.appendChild(fragment);
}

/** The grid's widget elements by id. @param {HTMLElement} grid */
function widgetElements(grid) {
  /** @type {Map<string, HTMLElement>} */
  const map = new Map();
  for (const e of /** @type {HTMLCollectionOf<HTMLElement>} */ (grid.children)) if (e.dataset.widget) map.set(e.dataset.widget, e);
  return map;
}

/** Gives sidebar cards with a height their height, and in Customize mode their height handle. */
function sizeSidebarCards() {
  keepingHandleFocus(sizeCards);
}

function sizeCards() {
  for (const card of /** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('.qm-workspace .rail-list > .qm-widget[data-widget]'))) {
    const id = card.dataset.widget || '';
    card.querySelector(':scope > .sidebar-height-handle')?.remove();
    if (!hasSidebarHeight(id)) continue;
    const height = sidebarCardHeight(id);
    card.classList.add('is-sized');
    card.style.height = `${height}px`;
    if (!handlesWanted()) continue;
    card.appendChild(element(html`<button type="button" class="sidebar-height-handle" role="separator" aria-orientation="horizontal" aria-label="${`Height of ${name(id)}; use up and down arrow keys`}" aria-valuemin="${sidebarMin(id)}" aria-valuemax="${ROW_MAX}" aria-valuenow="${height}" aria-valuetext="${height + ' pixels'}" title="Drag to change the height" data-widget-id="${id}" data-on-pointerdown="dash-sidebar-height-press" data-on-keydown="dash-sidebar-height-key"><span class="resize-grip"></span><span class="resize-label">${height} px</span></button>`));
  }
}

// ---- keeping handles in place ----

let placePending = false;
/** @type {ResizeObserver | null} */
let sizeWatcher = null;
const watchedGrids = new WeakSet();

/** Asks for one re-placing of the handles on the next frame. */
export function requestHandlePlacement() {
  if (placePending || drag) return;
  placePending = true;
  const run = () => {
    placePending = false;
    if (!editState.editing || drag) return;
    placeResizeHandles();
    sizeSidebarCards();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
  else run();
}

/** The grid and widgets the size observer watches now. @type {Element[]} */
let watched = [];

/** @param {HTMLElement} grid */
function watchLayout(grid) {
  if (!editState.editing) {
    if (sizeWatcher) sizeWatcher.disconnect();
    watched = [];
    return;
  }
  if (typeof ResizeObserver === 'function') {
    if (!sizeWatcher) sizeWatcher = new ResizeObserver(() => requestHandlePlacement());
    // Watched afresh only when the elements changed: a new observation reports at once, and would place
    // the handles again on the next frame for nothing.
    const now = [grid, ...grid.querySelectorAll(':scope > .qm-widget')];
    if (now.length !== watched.length || now.some((e, i) => e !== watched[i])) {
      sizeWatcher.disconnect();
      for (const e of now) sizeWatcher.observe(e);
      watched = now;
    }
  }
  if (!watchedGrids.has(grid)) {
    watchedGrids.add(grid);
    const settle = (/** @type {Event} */ event) => {
      const target = event.target;
      if (target instanceof Element && target.closest('.dashboard-grid > .qm-widget')) requestHandlePlacement();
    };
    grid.addEventListener('transitionend', settle);
    grid.addEventListener('animationend', settle);
  }
}

let relayouts = 0;

// After every layout of the rows: the handles, then the minimums measured; while they change, the rows
// are laid out again, at most three more times, so content that grows with its card cannot loop.
// The grid's width also changes without a window resize (the activity sidebar shown or hidden, the
// Customize dock closing): what was measured at the old width is measured again once the new one is in.
// A page scroll bar coming and going is no such change: measuring for it could make the rows taller,
// bring the scroll bar and so go round and round.
const SCROLL_BAR_PX = 24;
/** @type {ResizeObserver | null} */
let widthWatcher = null;
/** @type {Element | null} */
let widthWatched = null;
let gridWidth = 0;

/** @param {HTMLElement} grid */
function watchGridWidth(grid) {
  if (typeof ResizeObserver !== 'function' || widthWatched === grid) return;
  if (!widthWatcher) {
    widthWatcher = new ResizeObserver((entries) => {
      const width = Math.round(entries[entries.length - 1].target.clientWidth);
      if (Math.abs(width - gridWidth) < SCROLL_BAR_PX) return;
      gridWidth = width;
      requestAnimationFrame(remeasure);
    });
  }
  widthWatcher.disconnect();
  widthWatched = grid;
  gridWidth = Math.round(grid.clientWidth);
  widthWatcher.observe(grid);
}

// A widget body drawn again between drawings (the goals read answering, say) may cut what it now holds:
// the grid is measured again, once a frame, after such a change. A drawing of the whole grid is
// measured by its own layout of the rows and is not heard here.
let bodyChangeDue = false;
const bodyWatcher = typeof MutationObserver === 'function'
  ? new MutationObserver((records) => {
    if (bodyChangeDue || !records.some((r) => r.target instanceof Element && r.target.closest('.widget-body'))) return;
    bodyChangeDue = true;
    requestAnimationFrame(() => {
      bodyChangeDue = false;
      remeasure();
    });
  })
  : null;
/** @type {WeakSet<Element>} */
const bodiesWatched = new WeakSet();

/** @param {HTMLElement} grid */
function watchBodies(grid) {
  if (!bodyWatcher || bodiesWatched.has(grid)) return;
  bodiesWatched.add(grid);
  bodyWatcher.observe(grid, { childList: true, subtree: true });
}

addHook('rowsLaidOut', 'widget-resize', (/** @type {HTMLElement} */ grid, /** @type {string[][]} */ rows) => {
  watchLayout(grid);
  watchGridWidth(grid);
  watchBodies(grid);
  if (drag) return;
  // Measuring reads the layout the rows just made; the handles read it too before writing, so both
  // cost one layout. A changed minimum lays the rows out again, which places the handles.
  restoreGivenWay(grid);
  const changed = measureMinimums(grid, editState.editing);
  if (changed && relayouts < 3) {
    relayouts += 1;
    try {
      applyRowsToDOM(rows, false);
    } finally {
      relayouts -= 1;
    }
    return;
  }
  giveWay(grid);
  placeResizeHandles(rows);
});

addHook('afterRender', 'widget-heights', (/** @type {string} */ tab) => {
  if (tab === 'overview') sizeSidebarCards();
});

addHook('rowsSaving', 'widget-heights', (/** @type {{ rows: string[][], side: string[], moved: string | null }} */ before) => {
  const facts = heightFacts();
  settleSavedHeights(prefs, {
    ...before,
    rowPx: (row) => rowHeightPx(row, prefs, facts),
    minOf: (id) => widgetMinHeight(id, prefs, facts),
  });
});

/** Measures again after a window resize or once the web fonts are in; lays the rows out when a minimum changed. */
function remeasure() {
  const grid = gridElement();
  if (!grid || drag) return;
  restoreGivenWay(grid);
  if (measureMinimums(grid, editState.editing)) applyRowsToDOM(currentRows(), false);
  else {
    giveWay(grid);
    if (editState.editing) requestHandlePlacement();
  }
}
window.addEventListener('resize', () => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(remeasure);
  else remeasure();
});
/** Once web fonts are in, the texts take their own widths: every cut-off minimum is measured anew. */
function fontsLoaded() {
  const grid = gridElement();
  if (!grid || drag) return;
  dropAllFitMins();
  restoreGivenWay(grid);
  measureMinimums(grid, editState.editing);
  applyRowsToDOM(currentRows(), false);
}
/** The frame that measures after fonts came in: the fonts' readiness and their loading event come together, and are measured once. */
let fontsFrame = 0;
function fontsIn() {
  if (!fontsFrame) fontsFrame = requestAnimationFrame(() => {
    fontsFrame = 0;
    fontsLoaded();
  });
}
if (document.fonts) {
  if (document.fonts.ready) document.fonts.ready.then(fontsIn).catch(() => {});
  document.fonts.addEventListener('loadingdone', fontsIn);
}

// ---- drags ----

/** @param {PointerEvent} event */
function primary(event) {
  return event.button === 0 || event.button === undefined || event.button === -1;
}

/** @param {Drag} d @param {string} cursor */
function beginDrag(d, cursor, /** @type {PointerEvent} */ event) {
  drag = d;
  d.handle.classList.add('is-dragging');
  // The drag's cursor everywhere, and no text selection, from a cover over the page: a class on the
  // page itself would restyle every element of it when the drag starts and again when it ends.
  const cover = document.createElement('div');
  cover.className = `resize-cover ${cursor}`;
  document.body.append(cover);
  d.cover = cover;
  try {
    d.handle.setPointerCapture(event.pointerId);
  } catch (_) {
    // a synthetic pointer cannot be captured
  }
  const signal = d.listeners.signal;
  d.handle.addEventListener('pointermove', (e) => moveDrag(/** @type {PointerEvent} */ (e)), { signal });
  d.handle.addEventListener('pointerup', () => endDrag(true), { signal });
  d.handle.addEventListener('pointercancel', () => endDrag(false), { signal });
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    endDrag(false);
  }, { signal, capture: true });
}

function stopDrag() {
  const d = drag;
  if (!d) return null;
  d.listeners.abort();
  if (d.frame) cancelAnimationFrame(d.frame);
  d.handle.classList.remove('is-dragging');
  d.cover.remove();
  drag = null;
  return d;
}

/** @param {PointerEvent} event @param {HTMLElement} handle */
function pressWidth(event, handle) {
  if (!primary(event) || drag) return;
  event.preventDefault();
  event.stopPropagation();
  const left = handle.dataset.left || '';
  const row = rowOf(left);
  const grid = gridElement();
  if (!row || !grid) return;
  const index = row.indexOf(left);
  const spans = rowSpans(row, prefs.sizes);
  const range = resizeRange(row, spans, index);
  const gap = parseFloat(getComputedStyle(grid).columnGap);
  const column = (grid.clientWidth + (Number.isFinite(gap) ? gap : 16)) / 12 || 1;
  beginDrag({
    kind: 'width', handle, moved: false, listeners: new AbortController(), frame: 0,
    row, index, spans, range, column, startX: event.clientX, start: range.edge, edge: range.edge,
    handleLeft: parseFloat(handle.style.left) || 0,
  }, 'resizing-cols', event);
}

/** @param {Drag} d */
function previewWidth(d) {
  const next = spansForEdge(d.row, d.spans, d.index, d.edge);
  const els = /** @type {HTMLElement[]} */ (d.row.map(gridWidget).filter(Boolean));
  glideResize(els, d.handle, () => {
    let start = 1;
    els.forEach((e, i) => {
      e.style.setProperty('--widget-span', String(next[i]));
      e.style.setProperty('--widget-start', String(start));
      start += next[i];
    });
    d.handle.setAttribute('aria-valuenow', String(d.edge));
    d.handle.setAttribute('aria-valuetext', widthValueText(d.row, next, d.index));
    const label = d.handle.querySelector('.resize-label');
    if (label) label.textContent = `${next[d.index]} | ${next[d.index + 1]}`;
    // The edge moves by whole columns, so the handle does too: placed without reading the layout, a
    // pointer move costs no layout of its own.
    d.handle.style.left = `${d.handleLeft + (d.edge - d.start) * d.column}px`;
  });
}

/** @param {PointerEvent} event @param {HTMLElement} handle */
function pressHeight(event, handle) {
  if (!primary(event) || drag) return;
  event.preventDefault();
  event.stopPropagation();
  const row = rowOf(handle.dataset.first || '');
  if (!row) return;
  dropFitMins(row);
  const grid = gridElement();
  if (grid) measureMinimums(grid, true);
  const facts = heightFacts();
  const start = rowHeightPx(row, prefs, facts);
  const scroller = scrollingContainer(handle);
  beginDrag({
    kind: 'height', handle, moved: false, listeners: new AbortController(), frame: 0,
    row, start, height: start, min: rowMinHeight(row, prefs, facts), startY: event.clientY, y: event.clientY,
    scroller, startScroll: scrollOffset(scroller), handleTop: parseFloat(handle.style.top) || 0,
  }, 'resizing-rows', event);
  if (drag) drag.frame = requestAnimationFrame(autoScroll);
}

/** The nearest ancestor that scrolls, else the page. @param {Element} from @returns {HTMLElement | null} */
function scrollingContainer(from) {
  for (let e = from.parentElement; e && e !== document.body; e = e.parentElement) {
    const overflow = getComputedStyle(e).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && e.scrollHeight > e.clientHeight) return e;
  }
  return null;
}

/** @param {HTMLElement | null} scroller */
function scrollOffset(scroller) {
  return scroller ? scroller.scrollTop : window.scrollY;
}

/** @param {Drag} d */
function heightFromPointer(d) {
  const raw = d.start + (d.y - d.startY) + (scrollOffset(d.scroller) - d.startScroll);
  return steppedHeight(raw, d.min);
}

/** @param {Drag} d */
function previewHeight(d) {
  const els = /** @type {HTMLElement[]} */ (d.row.map(gridWidget).filter(Boolean));
  const cls = heightClass(d.height);
  glideResize(els, d.handle, () => {
    for (const e of els) {
      e.style.setProperty('--row-height', `${d.height}px`);
      e.classList.remove('height-mini', 'height-compact', 'height-normal', 'height-tall');
      e.classList.add(cls === 'mini' ? 'height-compact' : `height-${cls}`);
      if (cls === 'mini') e.classList.add('height-mini');
    }
    d.handle.setAttribute('aria-valuenow', String(d.height));
    d.handle.setAttribute('aria-valuetext', `${d.height} pixels`);
    const label = d.handle.querySelector('.resize-label');
    if (label) label.textContent = `${d.height} px`;
    // The row's bottom moves by what its height changed, and the handle with it, without reading the layout.
    d.handle.style.top = `${d.handleTop + d.height - d.start}px`;
  });
}

/** One frame of a height drag: near the scrolling area's top or bottom edge the area scrolls. */
function autoScroll() {
  const d = drag;
  if (!d || d.kind !== 'height') return;
  const box = d.scroller ? d.scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  const intoBottom = d.y - (box.bottom - AUTO_SCROLL_EDGE);
  const intoTop = box.top + AUTO_SCROLL_EDGE - d.y;
  let by = 0;
  if (intoBottom > 0) by = Math.ceil((Math.min(intoBottom, AUTO_SCROLL_EDGE) / AUTO_SCROLL_EDGE) * AUTO_SCROLL_MAX);
  else if (intoTop > 0) by = -Math.ceil((Math.min(intoTop, AUTO_SCROLL_EDGE) / AUTO_SCROLL_EDGE) * AUTO_SCROLL_MAX);
  if (by) {
    const before = scrollOffset(d.scroller);
    if (d.scroller) d.scroller.scrollTop += by;
    else window.scrollBy(0, by);
    if (scrollOffset(d.scroller) !== before) followHeight(d);
  }
  d.frame = requestAnimationFrame(autoScroll);
}

/** @param {Drag} d */
function followHeight(d) {
  const height = heightFromPointer(d);
  if (height === d.height) return;
  d.height = height;
  if (height !== d.start) d.moved = true;
  previewHeight(d);
}

/** @param {PointerEvent} event @param {HTMLElement} handle */
function pressSidebarHeight(event, handle) {
  if (!primary(event) || drag) return;
  event.preventDefault();
  event.stopPropagation();
  const id = handle.dataset.widgetId || '';
  const card = handle.closest('.qm-widget');
  if (!(card instanceof HTMLElement)) return;
  const start = sidebarCardHeight(id);
  beginDrag({
    kind: 'sidebar', handle, moved: false, listeners: new AbortController(), frame: 0,
    id, card, start, height: start, min: sidebarMin(id), startY: event.clientY,
  }, 'resizing-rows', event);
}

/** @param {PointerEvent} event */
function moveDrag(event) {
  const d = drag;
  if (!d) return;
  event.preventDefault();
  if (d.kind === 'width') {
    const steps = columnSteps(event.clientX - d.startX, d.column);
    const edge = Math.min(d.range.max, Math.max(d.range.min, d.start + steps));
    if (edge === d.edge) return;
    d.edge = edge;
    if (edge !== d.start) d.moved = true;
    previewWidth(d);
  } else if (d.kind === 'height') {
    d.y = event.clientY;
    followHeight(d);
  } else {
    const height = steppedHeight(d.start + event.clientY - d.startY, d.min);
    if (height === d.height) return;
    d.height = height;
    d.card.style.height = `${height}px`;
    d.handle.setAttribute('aria-valuenow', String(height));
    d.handle.setAttribute('aria-valuetext', `${height} pixels`);
    const label = d.handle.querySelector('.resize-label');
    if (label) label.textContent = `${height} px`;
  }
}

/** Release (commit) or cancel and Escape (back to the stored layout). @param {boolean} commit */
function endDrag(commit) {
  const d = stopDrag();
  if (!d) return;
  if (d.kind === 'sidebar') {
    if (commit && d.height !== d.start) commitSidebarHeight(d.id, d.height);
    else render('layout');
    return;
  }
  const changed = d.kind === 'width' ? d.edge !== d.start : d.height !== d.start;
  if (commit && changed) {
    if (d.kind === 'width') {
      const row = rowOf(d.row[d.index]);
      if (row) commitRowSpans(row, row.indexOf(d.row[d.index]), d.edge);
    } else {
      const row = rowOf(d.row[0]);
      if (row) commitRowHeight(row, d.height);
    }
  } else applyRowsToDOM(currentRows(), false);
  if (commit && (d.moved || changed)) announceResized();
}

// ---- keys ----

/** @param {string} key @param {number} now @param {number} min @param {number} max @param {number} step @param {boolean} horizontal */
function keyTarget(key, now, min, max, step, horizontal) {
  const less = horizontal ? 'ArrowLeft' : 'ArrowUp';
  const more = horizontal ? 'ArrowRight' : 'ArrowDown';
  if (key === less) return Math.max(min, now - step);
  if (key === more) return Math.min(max, now + step);
  if (key === 'Home') return min;
  if (key === 'End') return max;
  return null;
}

/** @param {HTMLElement} handle */
function values(handle) {
  return ['aria-valuenow', 'aria-valuemin', 'aria-valuemax'].map((a) => Number(handle.getAttribute(a)));
}

defineActions({
  'dash-width-press': (handle, event) => pressWidth(/** @type {PointerEvent} */ (event), handle),
  'dash-height-press': (handle, event) => pressHeight(/** @type {PointerEvent} */ (event), handle),
  'dash-sidebar-height-press': (handle, event) => pressSidebarHeight(/** @type {PointerEvent} */ (event), handle),
  'dash-width-key': (handle, event) => {
    const [now, min, max] = values(handle);
    const edge = keyTarget(/** @type {KeyboardEvent} */ (event).key, now, min, max, 1, true);
    if (edge === null || drag) return;
    event.preventDefault();
    const left = handle.dataset.left || '';
    const row = rowOf(left);
    if (!row) return;
    state.restoreFocus = `.dashboard-grid > .width-handle[data-left="${CSS.escape(left)}"]`;
    commitRowSpans(row, row.indexOf(left), edge);
  },
  'dash-height-key': (handle, event) => {
    const [now, min, max] = values(handle);
    const px = keyTarget(/** @type {KeyboardEvent} */ (event).key, now, min, max, 20, false);
    if (px === null || drag) return;
    event.preventDefault();
    const first = handle.dataset.first || '';
    const row = rowOf(first);
    if (!row) return;
    state.restoreFocus = `.dashboard-grid > .height-handle[data-first="${CSS.escape(row[0])}"]`;
    commitRowHeight(row, px);
  },
  'dash-sidebar-height-key': (handle, event) => {
    const [now, min, max] = values(handle);
    const px = keyTarget(/** @type {KeyboardEvent} */ (event).key, now, min, max, 20, false);
    if (px === null || drag) return;
    event.preventDefault();
    event.stopPropagation();
    const id = handle.dataset.widgetId || '';
    state.restoreFocus = `.rail-list .sidebar-height-handle[data-widget-id="${CSS.escape(id)}"]`;
    commitSidebarHeight(id, px);
  },
});
