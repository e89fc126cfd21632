// Pointer drags of widgets in Customize mode: from a widget's handle or a library item, across the grid,
// into and out of the activity sidebar and onto the library (which removes). While the drag runs the
// page shows a preview made by moving the existing elements, at most once per 140 ms and never twice
// for the same place; the page is drawn once, on release or cancel. A ghost trails the pointer and the
// window (or the fixed sidebar) scrolls near its edges, both on animation frames.

import { defineActions } from '../../core/actions.js';

import { prefs } from '../../core/prefs.js';
import { render } from '../../core/state.js';
import { isCatalogWidget, widgetTitle } from './catalog.js';
import { copyRows, placementRows, sidebarEligible, sidebarPlacement } from './grid.js';
import { commitSurfaces, currentRows, onGrid, saveIntent, saveRows, sidebarWidgets } from './layouts.js';
import { reducedMotion } from '../../core/motion.js';
import { applyWidgetSurfaces, gridElement, redrawSurfaces } from './page.js';
import { editState } from './widget-frame.js';
import { stackHint, stackInto, stackTargetAt } from '../../widgets/key-stats.js';

export const PREVIEW_GAP_MS = 140;
export const PREVIEW_RETRY_MS = 150;
export const CLICK_SLOP_PX = 6;
const HINT_DEFAULT = 'Drop beside a widget to share space · top/bottom edge for a new row · Esc to cancel';

/**
 * @typedef {object} DragSession
 * @property {string} id
 * @property {string[][]} originRows
 * @property {string[][]} previewRows
 * @property {string[]} originSide
 * @property {string[]} previewSide
 * @property {number} x @property {number} y @property {number} startX @property {number} startY
 * @property {number} pointerId
 * @property {boolean} active
 * @property {boolean} blocked
 * @property {boolean} overLibrary
 * @property {boolean} wasPlaced   the widget was on the page when the drag began
 * @property {string | null} [stackTarget]  the card the widget would stack into on release
 * @property {{ id: string, box: { left: number, right: number, top: number, bottom: number } } | null} [aim]
 *   the card the pointer came over, with its box (in page coordinates) at that moment
 * @property {string} lastKey
 * @property {number} lastTime
 * @property {ReturnType<typeof setTimeout> | null} retry
 * @property {HTMLElement | null} ghost @property {HTMLElement | null} hint
 * @property {number} ghostX @property {number} ghostY @property {number} tilt
 * @property {number} frame
 * @property {AbortController} listeners
 */

/** @type {DragSession | null} */
export let dragSession = null;
let suppressClick = false;

/** True for the click that ends a drag (for 50 ms after it, counted once the drop was drawn). */
export function clickSuppressed() {
  return suppressClick;
}

/** @param {string} text */
function setHint(text) {
  if (dragSession && dragSession.hint) dragSession.hint.textContent = text;
}

/**
 * Starts watching a press on a handle or a library item; the drag begins after 6 px of movement.
 * @param {PointerEvent} event @param {string} id
 */
export function beginWidgetPointer(event, id) {
  if (!editState.editing || event.button !== 0 || dragSession || !isCatalogWidget(id)) return;
  const rows = currentRows();
  const side = sidebarWidgets().slice();
  const listeners = new AbortController();
  dragSession = {
    id, originRows: copyRows(rows), previewRows: copyRows(rows), originSide: side.slice(), previewSide: side.slice(),
    x: event.clientX, y: event.clientY, startX: event.clientX, startY: event.clientY, pointerId: event.pointerId,
    active: false, blocked: false, overLibrary: false, wasPlaced: onGrid(id) || side.includes(id), lastKey: '', lastTime: 0,
    retry: null, ghost: null, hint: null, ghostX: 0, ghostY: 0, tilt: 0, frame: 0, listeners,
  };
  const signal = listeners.signal;
  document.addEventListener('pointermove', moveWidgetPointer, { signal, passive: false });
  document.addEventListener('pointerup', finishWidgetDrag, { signal });
  document.addEventListener('pointercancel', cancelWidgetDrag, { signal });
  document.addEventListener('keydown', escapeWidgetDrag, { signal });
  window.addEventListener('blur', cancelWidgetDrag, { signal });
  window.addEventListener('scroll', () => { if (dragSession && dragSession.active) previewWidgetAt(dragSession.x, dragSession.y); }, { signal, passive: true });
}

/** @param {PointerEvent} event */
export function moveWidgetPointer(event) {
  const s = dragSession;
  if (!s || event.pointerId !== s.pointerId) return;
  s.x = event.clientX;
  s.y = event.clientY;
  if (!s.active) {
    if (Math.hypot(s.x - s.startX, s.y - s.startY) < CLICK_SLOP_PX) return;
    activateWidgetDrag();
  }
  event.preventDefault();
  previewWidgetAt(s.x, s.y);
}

function activateWidgetDrag() {
  const s = dragSession;
  if (!s) return;
  s.active = true;
  saveIntent.previewing = s.id;
  document.body.classList.add('widget-dragging');
  const ghost = document.createElement('div');
  ghost.className = 'widget-drag-ghost';
  ghost.textContent = widgetTitle(s.id);
  const hint = document.createElement('div');
  hint.className = 'widget-drag-hint';
  hint.setAttribute('role', 'status');
  hint.textContent = HINT_DEFAULT;
  document.body.append(ghost, hint);
  s.ghost = ghost;
  s.hint = hint;
  s.ghostX = s.x + 16;
  s.ghostY = s.y + 16;
  ghost.style.transform = `translate(${s.ghostX}px, ${s.ghostY}px)`;
  s.frame = requestAnimationFrame(dragFrame);
}

/** Pixels per frame the window scrolls for a pointer at `y` in a window `height` tall. @param {number} y @param {number} height */
export function dragScrollSpeed(y, height) {
  if (y < 190) return -Math.min(22, (22 * (190 - y)) / 100);
  if (y > height - 100) return Math.min(22, (22 * (y - (height - 100))) / 100);
  return 0;
}

/** One animation frame of a drag: the ghost trails the pointer, and the page scrolls near its edges. */
function dragFrame() {
  const s = dragSession;
  if (!s || !s.active) return;
  const ease = reducedMotion() ? 1 : 0.28;
  const tx = s.x + 16;
  const ty = s.y + 16;
  const step = (tx - s.ghostX) * ease;
  s.ghostX += step;
  s.ghostY += (ty - s.ghostY) * ease;
  s.tilt += (Math.max(-6, Math.min(6, step * 0.35)) - s.tilt) * 0.2;
  if (s.ghost) s.ghost.style.transform = `translate(${s.ghostX}px, ${s.ghostY}px) rotate(${s.tilt.toFixed(2)}deg)`;
  const under = document.elementFromPoint(s.x, s.y);
  const rail = under && under.closest('.activity-rail');
  const fixedRail = rail instanceof HTMLElement && getComputedStyle(rail).position === 'fixed';
  if (fixedRail && rail) {
    const box = rail.getBoundingClientRect();
    const top = s.y - box.top;
    const bottom = box.bottom - s.y;
    let by = 0;
    if (top < 70) by = -((70 - top) / 70) * 18;
    else if (bottom < 70) by = ((70 - bottom) / 70) * 18;
    if (by) {
      rail.scrollBy(0, by);
      previewWidgetAt(s.x, s.y);
    }
  } else {
    const speed = dragScrollSpeed(s.y, window.innerHeight);
    if (speed) {
      window.scrollBy(0, speed);
      previewWidgetAt(s.x, s.y);
    }
  }
  s.frame = requestAnimationFrame(dragFrame);
}

/** @param {Element | null} element */
function markPlacement(element) {
  document.querySelectorAll('.drag-placement').forEach((e) => e.classList.remove('drag-placement'));
  if (element) element.classList.add('drag-placement');
}

/** @param {string} id */
function widgetElement(id) {
  return document.querySelector(`.qm-workspace .dashboard-grid > [data-widget="${CSS.escape(id)}"], .qm-workspace .rail-list > [data-widget="${CSS.escape(id)}"]`);
}

/**
 * The zone of a grid target: a new row above or below near its top and bottom edges, else beside it.
 * @param {DOMRect} box @param {number} x @param {number} y @param {Element | null} dragged
 * @returns {'before' | 'after' | 'left' | 'right'}
 */
function zoneOf(box, x, y, dragged) {
  const band = Math.min(72, box.height * 0.25);
  if (y < box.top + band) return 'before';
  if (y > box.bottom - band) return 'after';
  if (dragged && dragged.closest('.dashboard-grid')) {
    const own = dragged.getBoundingClientRect();
    const overlaps = own.top < box.bottom && own.bottom > box.top;
    if (overlaps && own.left >= box.right - 1) return x > box.right - box.width * 0.15 ? 'right' : 'left';
    if (overlaps && own.right <= box.left + 1) return x < box.left + box.width * 0.15 ? 'left' : 'right';
  }
  return x < box.left + box.width / 2 ? 'left' : 'right';
}

/**
 * Applies a placement unless it equals the last one or came too soon after it (then it is retried at
 * the pointer's latest place).
 * @param {string} key @param {() => void} apply
 */
function throttled(key, apply) {
  const s = dragSession;
  if (!s || key === s.lastKey) return;
  const now = performance.now();
  if (now - s.lastTime < PREVIEW_GAP_MS) {
    if (s.retry) clearTimeout(s.retry);
    s.retry = setTimeout(() => {
      if (!dragSession) return;
      dragSession.retry = null;
      previewWidgetAt(dragSession.x, dragSession.y);
    }, PREVIEW_RETRY_MS);
    return;
  }
  s.lastKey = key;
  s.lastTime = now;
  apply();
}

/** @param {boolean} on */
function setBlocked(on) {
  const s = dragSession;
  if (!s) return;
  s.blocked = on;
  document.querySelector('.qm-workspace .activity-rail')?.classList.toggle('drop-blocked', on);
}

/** The preview for the pointer at (x, y): over the library, the sidebar or the grid. @param {number} x @param {number} y */
export function previewWidgetAt(x, y) {
  const s = dragSession;
  if (!s || !s.active) return;
  const under = document.elementFromPoint(x, y);
  const library = under && under.closest('.widget-library');
  if (library) {
    if (s.overLibrary) return;
    s.overLibrary = true;
    setBlocked(false);
    s.previewRows = s.originRows.map((row) => row.filter((id) => id !== s.id)).filter((row) => row.length);
    s.previewSide = s.originSide.filter((id) => id !== s.id);
    applyWidgetSurfaces(s.previewRows, s.previewSide, true);
    markPlacement(null);
    if (s.wasPlaced) library.classList.add('remove-target');
    setHint(s.wasPlaced ? `Release to remove ${widgetTitle(s.id)}` : `Release to put ${widgetTitle(s.id)} back`);
    return;
  }
  if (previewStack(under, x, y)) return;
  if (s.overLibrary) {
    s.overLibrary = false;
    document.querySelectorAll('.widget-library.remove-target').forEach((e) => e.classList.remove('remove-target'));
    s.lastKey = '';
    s.lastTime = 0;
    s.previewRows = copyRows(s.originRows);
    s.previewSide = s.originSide.slice();
    applyWidgetSurfaces(s.previewRows, s.previewSide, true);
    setHint(HINT_DEFAULT);
  }
  const rail = under && under.closest('.activity-rail');
  if (rail) {
    if (!sidebarEligible(s.id)) {
      setBlocked(true);
      setHint('Calendar and Total P&L stay on the main dashboard');
      return;
    }
    setBlocked(false);
    const card = under.closest('.rail-list > .qm-widget');
    const target = card ? card.getAttribute('data-widget') : null;
    if (target === s.id) return;
    const after = card ? y > card.getBoundingClientRect().top + card.getBoundingClientRect().height / 2 : false;
    throttled(`rail:${target || 'end'}:${after ? 'after' : 'before'}`, () => {
      const placed = sidebarPlacement(s.originRows, s.originSide, s.id, target, after);
      if (!placed) return;
      s.previewRows = placed.rows;
      s.previewSide = placed.side;
      applyWidgetSurfaces(placed.rows, placed.side, true);
      markPlacement(widgetElement(s.id));
      setHint('Move to the sidebar — matches the sidebar background');
    });
    return;
  }
  setBlocked(false);
  const grid = gridElement();
  if (!grid) return;
  const gridBox = grid.getBoundingClientRect();
  let card = under ? under.closest('.dashboard-grid > .qm-widget') : null;
  if (!card && under && grid.contains(under)) {
    let best = null;
    let bestDistance = 40;
    for (const element of grid.querySelectorAll(':scope > .qm-widget')) {
      const b = element.getBoundingClientRect();
      const dx = Math.max(b.left - x, 0, x - b.right);
      const dy = Math.max(b.top - y, 0, y - b.bottom);
      const d = Math.hypot(dx, dy);
      if (d <= bestDistance) {
        best = element;
        bestDistance = d;
      }
    }
    card = best;
  }
  const target = card ? card.getAttribute('data-widget') : null;
  if (target === s.id) return;
  let zone = /** @type {'before' | 'after' | 'left' | 'right'} */ ('after');
  if (card) zone = zoneOf(card.getBoundingClientRect(), x, y, widgetElement(s.id));
  else if (!(x >= gridBox.left && x <= gridBox.right && y >= gridBox.bottom - 30)) return;
  throttled(`main:${target || 'end'}:${zone}`, () => {
    s.previewRows = placementRows(s.originRows, s.id, target, zone);
    s.previewSide = s.originSide.filter((id) => id !== s.id);
    applyWidgetSurfaces(s.previewRows, s.previewSide, true);
    markPlacement(widgetElement(s.id));
    document.querySelectorAll('.drop-target').forEach((e) => e.classList.remove('drop-target'));
    if (card) card.classList.add('drop-target');
    setHint(zone === 'left' || zone === 'right' ? 'Sharing the dashboard row' : 'Full-width dashboard row');
  });
}

/**
 * The card a stack drop aims at, with its box in window coordinates: the card under the pointer, taken
 * with the box it had when the pointer came over it for as long as the pointer stays in that box. On its
 * way to a card's middle the pointer crosses the card's edge, whose preview moves the card away; the
 * drop still aims where the card stood.
 * @param {Element | null} under @param {number} x @param {number} y
 */
function aimedCard(under, x, y) {
  const s = dragSession;
  if (!s) return null;
  const px = x + window.scrollX;
  const py = y + window.scrollY;
  const held = s.aim;
  if (!held || px < held.box.left || px > held.box.right || py < held.box.top || py > held.box.bottom) {
    const card = under ? under.closest('.dashboard-grid > .qm-widget, .rail-list > .qm-widget') : null;
    const id = card ? card.getAttribute('data-widget') : null;
    if (!card || !id || id === s.id) {
      s.aim = null;
      return null;
    }
    const r = card.getBoundingClientRect();
    s.aim = { id, box: { left: r.left + window.scrollX, right: r.right + window.scrollX, top: r.top + window.scrollY, bottom: r.bottom + window.scrollY } };
  }
  const { id, box } = /** @type {NonNullable<DragSession['aim']>} */ (s.aim);
  const left = box.left - window.scrollX;
  const top = box.top - window.scrollY;
  const width = box.right - box.left;
  const height = box.bottom - box.top;
  return { id, box: { left, top, right: left + width, bottom: top + height, width, height } };
}

/**
 * Over the middle of a card that takes the dragged widget: the card is outlined and the preview shows
 * the layout without the dragged widget. Leaving it returns to the usual preview. True while over one.
 * @param {Element | null} under @param {number} x @param {number} y
 */
function previewStack(under, x, y) {
  const s = dragSession;
  if (!s) return false;
  const aimed = aimedCard(under, x, y);
  const host = stackTargetAt(s.id, s.stackTarget || null, aimed ? aimed.id : null, aimed ? aimed.box : null, x, y);
  const card = host ? widgetElement(host) : null;
  if (host === (s.stackTarget || null)) return host !== null;
  document.querySelectorAll('.stack-target').forEach((e) => e.classList.remove('stack-target'));
  s.stackTarget = host;
  s.lastKey = '';
  s.lastTime = 0;
  if (!host || !card) {
    setHint(HINT_DEFAULT);
    return false;
  }
  s.overLibrary = false;
  setBlocked(false);
  s.previewRows = s.originRows.map((row) => row.filter((id) => id !== s.id)).filter((row) => row.length);
  s.previewSide = s.originSide.filter((id) => id !== s.id);
  applyWidgetSurfaces(s.previewRows, s.previewSide, true);
  markPlacement(null);
  document.querySelectorAll('.drop-target').forEach((e) => e.classList.remove('drop-target'));
  card.classList.add('stack-target');
  setHint(stackHint(host));
  return true;
}

/** Stops the frame loops and listeners, removes the ghost, the hint and every drag mark. */
export function cleanupWidgetDrag() {
  const s = dragSession;
  if (!s) return;
  cancelAnimationFrame(s.frame);
  if (s.retry) clearTimeout(s.retry);
  s.listeners.abort();
  s.ghost?.remove();
  s.hint?.remove();
  document.body.classList.remove('widget-dragging');
  document.querySelectorAll('.drag-placement, .drop-target, .stack-target').forEach((e) => e.classList.remove('drag-placement', 'drop-target', 'stack-target'));
  document.querySelectorAll('.drop-blocked, .remove-target').forEach((e) => e.classList.remove('drop-blocked', 'remove-target'));
  dragSession = null;
  saveIntent.previewing = null;
}

/** @param {PointerEvent} event */
function finishWidgetDrag(event) {
  const s = dragSession;
  if (!s || event.pointerId !== s.pointerId) return;
  const { active, blocked, overLibrary, id, wasPlaced } = s;
  if (active && !blocked) {
    // The drop lands where the pointer is in the settled layout: cards still gliding to a new preview
    // are put in place first (hit tests see them mid-flight), and a pending throttled preview is taken.
    if (!overLibrary) {
      document.querySelectorAll('.qm-workspace .qm-widget[data-widget]').forEach((e) => e.getAnimations().forEach((a) => a.finish()));
      if (s.retry) clearTimeout(s.retry);
      s.retry = null;
      s.lastKey = '';
      s.lastTime = 0;
      previewWidgetAt(s.x, s.y);
    }
    saveIntent.moved = id;
    if (s.stackTarget && !overLibrary) stackInto(s.stackTarget, id);
    commitSurfaces(s.previewRows, s.previewSide);
    suppressClick = true;
    setTimeout(() => { suppressClick = false; }, 50);
  }
  cleanupWidgetDrag();
  if (!active) return;
  redrawSurfaces();
  render('layout');
  if (!blocked && !overLibrary) settleDropped(id, wasPlaced);
}

/** The dropped widget settles into place: a new one pops in, a moved one gives a small bump. @param {string} id @param {boolean} moved */
function settleDropped(id, moved) {
  if (reducedMotion()) return;
  const element = widgetElement(id);
  if (!element || typeof (/** @type {any} */ (element)).animate !== 'function') return;
  const frames = moved
    ? [{ transform: 'scale(.97)' }, { transform: 'scale(1.01)', offset: 0.6 }, { transform: 'none' }]
    : [{ opacity: 0, transform: 'scale(.9)' }, { opacity: 1, transform: 'scale(1.015)', offset: 0.6 }, { opacity: 1, transform: 'none' }];
  element.animate(frames, { duration: moved ? 320 : 420, easing: 'cubic-bezier(.22,1,.36,1)' });
}

/** Ends a drag without change: the page is drawn from the stored layout. */
export function cancelWidgetDrag() {
  const s = dragSession;
  if (!s) return;
  const { active } = s;
  cleanupWidgetDrag();
  if (active) {
    redrawSurfaces();
    render('layout');
  }
}

/** @param {KeyboardEvent} event */
function escapeWidgetDrag(event) {
  if (event.key !== 'Escape') return;
  event.preventDefault();
  event.stopPropagation();
  const s = dragSession;
  if (s && s.active) swallowReleaseClick(s.pointerId);
  cancelWidgetDrag();
}

/**
 * After a drag cancelled by Escape the button is still down: its release clicks wherever the pointer
 * went (the page itself for a drag from the library), and that click must neither leave Customize nor
 * press what lies under it. The click of that release is dropped; the next press clears the watch, so
 * a release outside the window leaves nothing behind.
 * @param {number} pointerId
 */
function swallowReleaseClick(pointerId) {
  const watch = new AbortController();
  const signal = watch.signal;
  const done = () => {
    watch.abort();
    suppressClick = false;
  };
  suppressClick = true;
  window.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    done();
  }, { capture: true, signal });
  document.addEventListener('pointerup', (event) => {
    if (event.pointerId !== pointerId) return;
    // The click follows its release in the same task's wake; one that never comes ends the watch.
    setTimeout(done, 50);
  }, { capture: true, signal });
  document.addEventListener('pointerdown', done, { capture: true, signal });
}

/** A native drop: the dragged id (plain text) goes left of the target, or last. @param {DragEvent} event @param {string | null} target */
export function dropWidget(event, target) {
  event.preventDefault();
  event.stopPropagation();
  const id = event.dataTransfer ? event.dataTransfer.getData('text/plain') : '';
  if (!editState.editing || !isCatalogWidget(id) || id === target) return;
  const side = sidebarWidgets();
  if (side.includes(id)) prefs.sidebarWidgets = side.filter((x) => x !== id);
  saveIntent.moved = id;
  saveRows(placementRows(currentRows(), id, target, 'left'), side);
  render('layout');
}

/** A native drop on the sidebar list or one of its cards. @param {DragEvent} event @param {string | null} target */
function dropIntoSidebar(event, target) {
  event.preventDefault();
  event.stopPropagation();
  if (!editState.editing) return;
  const id = event.dataTransfer ? event.dataTransfer.getData('text/plain') : '';
  const placed = sidebarPlacement(currentRows(), sidebarWidgets(), id, target, false);
  if (!placed) return;
  commitSurfaces(placed.rows, placed.side);
  render('layout');
}

defineActions({
  'dash-handle-press': (element, event) => beginWidgetPointer(/** @type {PointerEvent} */ (event), element.dataset.widgetId || ''),
  'dash-native-over': (_element, event) => {
    event.preventDefault();
    event.stopPropagation();
  },
  'dash-native-drop': (element, event) => {
    const card = element.closest('.qm-widget');
    if (card && card.closest('.rail-list')) dropIntoSidebar(/** @type {DragEvent} */ (event), card.getAttribute('data-widget'));
    else dropWidget(/** @type {DragEvent} */ (event), card ? card.getAttribute('data-widget') : null);
  },
  'dash-rail-drop': (_element, event) => dropIntoSidebar(/** @type {DragEvent} */ (event), null),
});

