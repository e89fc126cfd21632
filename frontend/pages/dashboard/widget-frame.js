// The frame every widget is drawn in: its title, its controls (in Customize mode the drag handle and
// the remove button) and its body, which the widget's definition supplies. A catalogue widget whose
// kind is not defined yet is drawn in its least form: the frame with its title, and for the P&L
// figures and the calendar the base body the grid itself gives.

import { classes, html, raw } from '../../core/html.js';
import { pnlTone } from '../../core/format.js';
import { prefs } from '../../core/prefs.js';
import { addHook, widgetDefinition } from '../../core/registry.js';
import { snapshot, state, summaryOf, summaryStamp, viewPnl, workspaceSnapshot, yieldToPage } from '../../core/state.js';
import { widgetTitle } from './catalog.js';
import { heightName, isMap, sizeClass } from './grid.js';
import { editState } from './edit-state.js';
import { frameClasses, headerControls } from './widget-settings.js';

export { editState };

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** @type {Record<string, [string, string]>} */
const SUMMARIES = { daily: ['daily', 'Today'], weekly: ['weekly', 'Week to date'], monthly: ['monthly', 'Month to date'] };

/**
 * The body the grid gives before a widget's own definition exists.
 * @param {string} id @param {any} reply
 */
function baseContent(id, reply) {
  if (SUMMARIES[id]) {
    const [key, caption] = SUMMARIES[id];
    const amount = reply && reply.stats ? reply.stats[key] : null;
    return html`<div class="chart-summary"><span class="${pnlTone(amount)}">${viewPnl(amount)}</span><small>${caption}</small></div><div class="chart-area"><canvas id="${'widget-chart-' + id}"></canvas></div>`;
  }
  if (id === 'calendar') {
    const shown = state.currentDate instanceof Date ? state.currentDate : new Date();
    const days = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun', 'Week'];
    return html`<div class="calendar-scroll"><div class="cal-nav"><button type="button" class="cal-nav-btn" aria-label="Previous month" data-action="dash-month" data-delta="-1">‹</button><span class="cal-month">${MONTHS[shown.getMonth()]} ${shown.getFullYear()}</span><button type="button" class="cal-nav-btn" aria-label="Next month" data-action="dash-month" data-delta="1">›</button></div><div class="cal-grid">${days.map((d) => html`<div class="cal-dow">${d}</div>`)}</div></div>`;
  }
  return html``;
}

/**
 * What a widget's definition reads when it draws.
 * @param {string} id @param {{ inSidebar?: boolean, span?: number, height?: string }} [where]
 */
export function widgetContext(id, where = {}) {
  const own = isMap(prefs.widgetSettings) && isMap(prefs.widgetSettings[id]) ? prefs.widgetSettings[id] : {};
  const settings = isMap(prefs.chartHidden) && prefs.chartHidden[id] === true ? { ...own, chartHidden: true } : own;
  return {
    id,
    snapshot: workspaceSnapshot(),
    size: sizeClass(isMap(prefs.sizes) ? prefs.sizes[id] : undefined),
    height: heightName(isMap(prefs.heights) ? prefs.heights[id] : undefined),
    inSidebar: Boolean(where.inSidebar),
    settings,
  };
}

/**
 * A widget's frame (its body box left empty) and its body, apart, so the grid can compare them apart.
 * @param {string} id @param {{ inSidebar?: boolean }} where
 */
function widgetParts(id, where) {
  const ctx = widgetContext(id, where);
  const definition = widgetDefinition(id);
  // A card holding several widgets (a stack) names its kind, and its members in its control labels.
  const framing = definition && definition.frame ? definition.frame(ctx) : null;
  const title = framing ? framing.title : definition ? definition.title : widgetTitle(id);
  const named = framing ? framing.label : title;
  const editing = editState.editing;
  const body = definition ? definition.body(ctx) : baseContent(id, ctx.snapshot);
  // A widget's gear for a dialog of its own is its settings panel on the grid (see headerControls).
  const gearInPanel = definition && definition.settingsDialog && !where.inSidebar;
  const headerActions = definition && definition.headerActions && !editing && !gearInPanel
    ? definition.headerActions.map((a) => html`<button type="button" class="widget-action" data-action="${a.action}" data-widget-id="${id}" aria-label="${a.label}" title="${a.label}">${a.icon || a.label}</button>`)
    : [];
  const ownHeader = definition && definition.header && !editing ? definition.header(ctx) : '';
  // A header of the widget's own that holds a settings gear: its panel is the widget's settings.
  const controls = headerControls(id, where, String(ownHeader).includes('class="widget-gear"'));
  const cls = classes('qm-widget', `widget-${id}`, frameClasses(id, where), framing && framing.className, editing && 'is-editing', where.inSidebar && 'rail-widget');
  const handle = editing
    ? html`<button type="button" class="drag-handle" draggable="false" aria-label="${`Move ${named}; drag or use left and right arrow keys`}" data-on-pointerdown="dash-handle-press" data-on-keydown="dash-handle-key" data-widget-id="${id}" data-focus-key="${'widget-' + id}">⠿</button>`
    : '';
  const remove = editing
    ? html`<button type="button" class="widget-remove" aria-label="${'Remove ' + named}" title="Remove widget" data-action="dash-remove" data-widget-id="${id}">×</button>`
    : '';
  /** @param {import('../../core/html.js').SafeHtml | string} inside */
  const frame = (inside) => html`<section class="${cls}" data-widget="${id}" data-on-dragover="dash-native-over" data-on-drop="dash-native-drop"><div class="widget-top">${handle}<h2 title="${title}">${title}</h2><div class="widget-controls">${ownHeader}${controls.first}${headerActions}${controls.last}${remove}</div></div><div class="widget-body">${inside}</div></section>`;
  return { ctx, definition, body, frame };
}

/**
 * A widget in its frame.
 * @param {string} id @param {{ inSidebar?: boolean }} [where]
 */
export function widgetHtml(id, where = {}) {
  const { body, frame } = widgetParts(id, where);
  return frame(body);
}

/** A number per reply object, so what a widget was drawn from can be told apart cheaply. @type {WeakMap<object, number>} */
const replyStamps = new WeakMap();
let nextStamp = 1;

/** @param {unknown} value */
function stampOf(value) {
  if (!value || typeof value !== 'object') return 0;
  let stamp = replyStamps.get(value);
  if (stamp === undefined) {
    stamp = nextStamp++;
    replyStamps.set(value, stamp);
  }
  return stamp;
}

/**
 * What a widget's finishing (its charts) reads besides its markup: the replies drawn (and their
 * settings, which a saved setting replaces in place), the widget's own stored choices, and whatever its
 * definition's `reads` names. Of the full reply only its summary counts, unless the definition says it
 * reads the per-trade members (`readsRows`): the rows arriving after the first frame then finish again
 * only the widgets that read them, or whose markup they changed. The filtered view likewise.
 * @param {string} id @param {any} ctx @param {import('../../core/registry.js').WidgetDefinition | null} definition
 */
function widgetInputs(id, ctx, definition) {
  const full = snapshot.full;
  const view = snapshot.view;
  const own = [id, 'types', 'chartHidden'].map((key) => (key === id ? ctx.settings : isMap(prefs[key]) ? prefs[key][id] : undefined));
  const reads = definition && definition.reads ? definition.reads(ctx) : '';
  const rows = Boolean(definition && definition.readsRows);
  const drawnFrom = rows ? stampOf(full) : `s${summaryStamp()}`;
  const viewFrom = stampOf(rows ? view : summaryOf(view));
  return JSON.stringify([drawnFrom, viewFrom, stampOf(full && full.settings), stampOf(view && view.settings), ctx.inSidebar, own, reads]);
}

/**
 * A widget as a keyed item of its surface: its frame, its body and what its finishing reads.
 * @param {string} id @param {{ inSidebar?: boolean }} [where]
 * @returns {import('../../core/regions.js').KeyedItem}
 */
export function widgetItem(id, where = {}) {
  const { ctx, definition, body, frame } = widgetParts(id, where);
  return { key: id, frame: frame(''), content: body, inputs: widgetInputs(id, ctx, definition) };
}

/** How drawItems draws widgets: keyed by `data-widget`, the body box compared apart from the frame. */
export const WIDGET_ITEMS = Object.freeze({ keyAttribute: 'data-widget', contentBox: '.widget-body' });

/** The theme values a chart takes its colours and font from when it is drawn. */
const CHART_LOOK_VARS = ['--accent', '--text-secondary', '--border', '--text', '--bg-card', '--red', '--green', '--bg-elevated', '--font'];

export function chartLook() {
  const style = getComputedStyle(document.documentElement);
  return CHART_LOOK_VARS.map((name) => style.getPropertyValue(name).trim()).join('|');
}

/** The look each mounted widget was finished in. @type {WeakMap<Element, string>} */
const mountedLook = new WeakMap();

/** Widgets whose finishing waits for a task of its own (see mountWidgets), each with its turn. @type {WeakMap<Element, number>} */
const mountWaiting = new WeakMap();
let mountTurns = 0;

/** @param {Element} element @param {import('../../core/registry.js').WidgetDefinition} definition @param {HTMLElement} body @param {string} look */
function mountOne(element, definition, body, look) {
  mountWaiting.delete(element);
  if (!definition.mounted) return;
  const id = element.getAttribute('data-widget') || '';
  definition.mounted(body, widgetContext(id, { inSidebar: element.classList.contains('rail-widget') }));
  mountedLook.set(element, look);
}

/**
 * Lets each drawn widget's definition finish its body (charts) once its markup is in the page. With
 * `rowsApart`, the widgets that read the trade rows are finished after the rest, each in a task of its
 * own: when a large journal's rows arrive, their charts of every trade would otherwise hold the page in
 * one long task. One drawn again or taken off the page meanwhile is left to what replaced it.
 * @param {ParentNode | Iterable<Element>} within  a surface (every widget in it) or the widgets themselves
 * @param {{ rowsApart?: boolean }} [how]
 */
export function mountWidgets(within, how = {}) {
  const look = chartLook();
  const elements = 'querySelectorAll' in within ? within.querySelectorAll('section.qm-widget[data-widget]') : within;
  /** @type {Array<[Element, number]>} */
  const apart = [];
  for (const element of elements) {
    const definition = widgetDefinition(element.getAttribute('data-widget') || '');
    const body = element.querySelector('.widget-body');
    if (!definition || !definition.mounted || !(body instanceof HTMLElement)) continue;
    if (how.rowsApart && definition.readsRows) {
      mountTurns += 1;
      mountWaiting.set(element, mountTurns);
      apart.push([element, mountTurns]);
    } else {
      mountOne(element, definition, body, look);
    }
  }
  if (apart.length) mountInTurn(apart);
}

/** @param {Array<[Element, number]>} waiting */
async function mountInTurn(waiting) {
  for (const [element, turn] of waiting) {
    await yieldToPage();
    if (!element.isConnected || mountWaiting.get(element) !== turn) continue;
    const definition = widgetDefinition(element.getAttribute('data-widget') || '');
    const body = element.querySelector('.widget-body');
    if (definition && body instanceof HTMLElement) mountOne(element, definition, body, chartLook());
  }
}

/**
 * Finishes again the widgets on the page that were mounted in another look: a theme, accent, colour or
 * font change leaves their markup as it was, so only this redraws their charts in the new colours.
 */
export function remountRestyledWidgets() {
  const look = chartLook();
  for (const element of document.querySelectorAll('section.qm-widget[data-widget]')) {
    const before = mountedLook.get(element);
    if (before === undefined || before === look) continue;
    const id = element.getAttribute('data-widget') || '';
    const definition = widgetDefinition(id);
    const body = element.querySelector('.widget-body');
    if (!definition || !definition.mounted || !(body instanceof HTMLElement)) continue;
    definition.mounted(body, widgetContext(id, { inSidebar: element.classList.contains('rail-widget') }));
    mountedLook.set(element, look);
  }
}

// Appearance changes are saved with the preferences and drawn right after; once that pass is over, the
// charts it kept are drawn again in the new look.
addHook('prefsSaved', 'widget-chart-look', () => queueMicrotask(remountRestyledWidgets));

