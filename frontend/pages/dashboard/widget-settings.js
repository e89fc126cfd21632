// A widget's header controls and its settings panel: the gear that opens a panel beside it (one panel
// open at a time, placed in the top layer so no card clips it), the chart choice of the P&L widgets,
// Total P&L's P&L / Equity choice, the "Card frame" switch of every panel, the frame eye of widgets
// without settings and the heading's eye for all frames. The page keeps its scroll position when it is
// drawn again.

import { defineActions, runAction } from '../../core/actions.js';
import { html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook, openEntry, widgetDefinition } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { widgetTitle } from './catalog.js';
import { equityUnavailableText, setTotalMode, totalEquityAvailable, totalShowsEquity } from './filters.js';
import { isMap } from './grid.js';
import { currentRows } from './layouts.js';
import { reducedMotion } from '../../core/motion.js';
import { editState } from './edit-state.js';

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

/** The P&L widgets: their gear holds the chart choice. */
export const CHART_TYPE_WIDGETS = Object.freeze(['totalMini', 'daily', 'weekly', 'monthly']);

/** Where a widget's expand view opens from. */
export const EXPAND_TARGETS = Object.freeze(/** @type {Record<string, string>} */ ({
  total: '.pnl-display, .total-chart',
  totalMini: '.chart-summary, .chart-area', daily: '.chart-summary, .chart-area', weekly: '.chart-summary, .chart-area', monthly: '.chart-summary, .chart-area',
  score: '.score-summary strong, .score-chart', risk: '.risk-ratio', consistency: '.consistency-value',
  drawdown: '.dd-figures .dd-amount, .dd-chart', timeSession: '.ts-chart', symbols: '.sym-chart, .sym-table', streaks: '.st-current strong',
  direction: '.dir-bar', goals: '.pg-head .goal-tally', commitment: '.pg-ring', 'j-coverage': '.jw-coverage .jw-ring',
  goalsProgress: '.gp-ring', 'j-mistakes': '.mc-head .mc-amount', 'j-mindset': '.jw-mindset .jw-table', accountRules: '.ar-head, .ar-list',
  // The tiles open their scores; the grid around them opens the overview's own view.
  scoresOverview: '.so',
}));

const EYE = html`<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/></svg>`;
const EYE_OFF = html`<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/><path d="M4 4l16 16"/></svg>`;
const GEAR = html`<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/></svg>`;

/** The id of the widget whose panel is open, or null. */
export const settingsState = { open: /** @type {string | null} */ (null) };

/** @param {string} id */
function chartHiddenOf(id) {
  return isMap(prefs.chartHidden) && prefs.chartHidden[id] === true;
}

/** The card frame is hidden: the stored choice, else for a P&L widget whose chart is hidden. @param {string} id */
export function frameHidden(id) {
  if (isMap(prefs.frameless) && typeof prefs.frameless[id] === 'boolean') return prefs.frameless[id];
  return CHART_TYPE_WIDGETS.includes(id) && chartHiddenOf(id);
}

function gridIds() {
  return currentRows().flat();
}

export function allFramesHidden() {
  const ids = gridIds();
  return ids.length > 0 && ids.every(frameHidden);
}

/** @param {string} id @param {boolean} hidden */
function storeFrame(id, hidden) {
  if (!isMap(prefs.frameless)) prefs.frameless = {};
  prefs.frameless[id] = hidden;
}

/** @param {string} id */
export function toggleWidgetFrame(id) {
  storeFrame(id, !frameHidden(id));
  state.restoreFocus = `.qm-workspace [data-widget="${CSS.escape(id)}"] .frame-toggle`;
  savePrefs();
  render('layout');
}

/** @param {string} id @param {boolean} shown */
export function setWidgetFrame(id, shown) {
  storeFrame(id, !shown);
  settingsState.open = id;
  state.restoreFocus = `#${CSS.escape(id)}-settings .frame-switch`;
  savePrefs();
  render('layout');
}

export function toggleAllFrames() {
  const hide = !allFramesHidden();
  for (const id of gridIds()) storeFrame(id, hide);
  state.restoreFocus = '.heading-frames';
  savePrefs();
  render('layout');
}

/** The heading's eye for all frames; none when the grid has no widgets. */
export function headingFramesHtml() {
  if (!gridIds().length) return html``;
  const hidden = allFramesHidden();
  const label = hidden ? 'Show all card frames' : 'Hide all card frames';
  return html`<button type="button" class="btn heading-frames" aria-label="${label}" title="${label}" aria-pressed="${String(hidden)}" data-action="dash-frames-all">${hidden ? EYE_OFF : EYE}</button>`;
}

// ---- panels ----

/**
 * A gear and its panel for widget `id`: the panel is hidden unless it is the open one.
 * @param {string} id @param {string} label @param {SafeHtml} body
 */
export function widgetSettingsButton(id, label, body) {
  const open = settingsState.open === id;
  return html`<button type="button" class="widget-gear" aria-label="${label}" title="${label}" aria-expanded="${String(open)}" aria-controls="${id + '-settings'}" data-action="dash-settings-toggle" data-widget-id="${id}" data-focus-key="${'gear-' + id}">${GEAR}</button><div class="widget-settings-panel" id="${id + '-settings'}" role="group" aria-label="${label}" popover="manual" data-on-click="dash-settings-inside"${open ? '' : html` hidden`}>${body}</div>`;
}

/** @param {string} id */
export function toggleWidgetSettings(id) {
  settingsState.open = settingsState.open === id ? null : id;
  render('settings');
  const panel = settingsState.open ? document.getElementById(`${id}-settings`) : null;
  const input = panel && (panel.querySelector('input:checked') || panel.querySelector('input, button'));
  if (input instanceof HTMLElement) input.focus({ preventScroll: true });
}

/**
 * A radio group of [value, label] pairs.
 * @param {string} id @param {string} name @param {Array<[string, string, boolean?]>} choices @param {string} chosen @param {string} action
 */
function radios(id, name, choices, chosen, action) {
  return choices.map(([value, label, disabled]) => html`<label class="${'settings-choice' + (value === chosen ? ' is-chosen' : '') + (disabled ? ' is-disabled' : '')}"><input type="radio" name="${id + '-' + name}" value="${value}" data-widget-id="${id}" data-on-change="${action}"${value === chosen ? html` checked` : ''}${disabled ? html` disabled` : ''}><span class="settings-radio" aria-hidden="true"></span>${label}</label>`);
}

/** The "Chart" section of a P&L widget. @param {string} id @param {boolean} group */
export function chartTypeSettingsHtml(id, group) {
  const stored = isMap(prefs.types) ? prefs.types[id] : null;
  const chosen = chartHiddenOf(id) ? 'none' : (stored === 'bar' ? 'bar' : 'line');
  return html`<div class="${group ? 'settings-section is-group' : 'settings-section'}"><p class="settings-label">Chart</p>${radios(id, 'chart', [['line', 'Line'], ['bar', 'Bar'], ['none', 'None (figure only)']], chosen, 'dash-chart-type')}</div>`;
}

/** Total P&L's "Show" section: Equity disabled, with its reason, when it cannot be shown. @param {string} id */
export function totalModeSettingsHtml(id) {
  const available = totalEquityAvailable();
  const chosen = totalShowsEquity() ? 'equity' : 'pnl';
  return html`<div class="settings-section"><p class="settings-label">Show</p>${radios(id, 'mode', [['pnl', 'P&L'], ['equity', 'Equity', !available]], chosen, 'dash-total-mode')}${available ? '' : html`<p class="settings-note">${equityUnavailableText()}</p>`}</div>`;
}

/**
 * Whether Total P&L shows its performance row: the stored choice, else only on a tall card.
 * @returns {boolean}
 */
export function showTotalPerformance() {
  if (typeof prefs.totalPerformance === 'boolean') return prefs.totalPerformance;
  return isMap(prefs.heights) && prefs.heights.totalMini === 'tall';
}

/** Total P&L's performance row choice. @param {string} id */
function totalPerformanceSettingsHtml(id) {
  return html`<div class="settings-section is-group"><p class="settings-label">Performance</p><label class="settings-choice"><input type="checkbox" class="total-performance" data-widget-id="${id}" data-on-change="dash-total-performance"${showTotalPerformance() ? html` checked` : ''}> Show performance row</label><p class="settings-note">Expectancy, profit factor, average win and loss, max drawdown. Until you choose, it shows on tall cards only.</p></div>`;
}

/** One P&L widget's own sections. @param {string} id @param {boolean} group */
function pnlOwnSettingsHtml(id, group) {
  return id === 'totalMini'
    ? html`${totalModeSettingsHtml(id)}${chartTypeSettingsHtml(id, true)}${totalPerformanceSettingsHtml(id)}`
    : chartTypeSettingsHtml(id, group);
}

/** The P&L figures stacked under a card (the stored stacks are kept clean on every save). @param {string} id @returns {string[]} */
function stackedFigures(id) {
  const held = isMap(prefs.stacks) ? prefs.stacks[id] : null;
  return Array.isArray(held) ? held.filter((m) => CHART_TYPE_WIDGETS.includes(m) && m !== id) : [];
}

/**
 * A P&L card's settings: its own sections; a card of several figures lists each figure's sections under
 * its name, the card's own first.
 * @param {string} id
 */
export function pnlSettingsBody(id) {
  const members = stackedFigures(id);
  if (!members.length) return pnlOwnSettingsHtml(id, false);
  return html`${[id, ...members].map((m) => html`<div class="settings-section is-group settings-member" data-member="${m}"><p class="settings-label">${widgetTitle(m)}</p>${pnlOwnSettingsHtml(m, false)}</div>`)}`;
}

/**
 * The frame section that ends a settings panel a widget draws in its own header: on the grid only, as
 * the sidebar's cards have no frame.
 * @param {string} id @param {{ inSidebar?: boolean } | null} [where]
 */
export function ownPanelFrameHtml(id, where) {
  return where && where.inSidebar ? html`` : frameSectionHtml(id);
}

/** @param {string} id */
function frameSectionHtml(id) {
  const shown = !frameHidden(id);
  return html`<div class="settings-section is-group" role="group" aria-label="Appearance"><p class="settings-label">Appearance</p><label class="settings-choice settings-switch-row"><span class="settings-switch-text">Card frame<small>Background and border</small></span><input type="checkbox" role="switch" class="frame-switch" data-widget-id="${id}" data-on-change="dash-frame-switch"${shown ? html` checked` : ''}><span class="settings-switch" aria-hidden="true"></span></label></div>`;
}

/** @param {string} id */
function frameEyeHtml(id) {
  const hidden = frameHidden(id);
  const title = widgetTitle(id);
  return html`<button type="button" class="widget-action frame-toggle" aria-label="${`${hidden ? 'Show' : 'Hide'} ${title} card frame`}" title="${hidden ? 'Show card frame' : 'Hide card frame'}" aria-pressed="${String(hidden)}" data-action="dash-frame-toggle" data-widget-id="${id}">${hidden ? EYE_OFF : EYE}</button>`;
}

/**
 * The controls a widget's header adds around its own: `first` goes before them, `last` after them. A
 * widget whose own header holds a settings gear (`ownGear`) ends that panel with the frame section
 * itself (`ownPanelFrameHtml`), so it gets no eye.
 * @param {string} id @param {{ inSidebar?: boolean }} where @param {boolean} [ownGear]
 */
export function headerControls(id, where, ownGear = false) {
  const definition = widgetDefinition(id);
  const title = definition ? definition.title : widgetTitle(id);
  if (editState.editing) return { first: where.inSidebar ? html`` : frameEyeHtml(id), last: html`` };
  if (ownGear) return { first: html``, last: html`` };
  const frame = where.inSidebar ? html`` : frameSectionHtml(id);
  // A card that holds several widgets names its kind in its panel ("P&L", "Key stats").
  const framing = definition && definition.frame ? definition.frame({ id }) : null;
  const head = html`<p class="settings-title">${framing ? framing.title : title}</p>`;
  if (CHART_TYPE_WIDGETS.includes(id)) {
    return { first: widgetSettingsButton(id, `${title} widget settings`, html`${head}${pnlSettingsBody(id)}${frame}`), last: html`` };
  }
  if (definition && definition.settings) {
    const label = definition.settingsLabel || (id === 'calendar' ? 'Calendar display settings' : `${title} settings`);
    return { first: widgetSettingsButton(id, label, html`${head}<div class="settings-section">${definition.settings({ id })}</div>${frame}`), last: html`` };
  }
  // A gear that opens a dialog of the widget's own becomes a panel: a button for that dialog, then the
  // frame section. In the sidebar the widget keeps its plain gear.
  if (definition && definition.settingsDialog && !where.inSidebar) {
    const { action } = definition.settingsDialog;
    const open = html`<div class="settings-section"><button type="button" class="settings-dialog-btn" data-action="dash-settings-dialog" data-dialog-action="${action}" data-widget-id="${id}">Open ${title.toLowerCase()} settings…</button></div>`;
    return { first: widgetSettingsButton(id, `${title} settings`, html`${head}${open}${frame}`), last: html`` };
  }
  return { first: html``, last: where.inSidebar ? html`` : frameEyeHtml(id) };
}

/** The card's marks: frameless, and a P&L widget showing only its figure. @param {string} id @param {{ inSidebar?: boolean }} where */
export function frameClasses(id, where) {
  if (where.inSidebar) return '';
  return [frameHidden(id) && 'is-frameless', CHART_TYPE_WIDGETS.includes(id) && chartHiddenOf(id) && 'chart-off'].filter(Boolean).join(' ');
}

// ---- choices ----

/** Keeps the owner's panel open and the focus on the chosen control. @param {string} id @param {string} selector */
function keepPanel(id, selector) {
  // A figure stacked in a card has its settings in the card's panel.
  const owner = Object.keys(isMap(prefs.stacks) ? prefs.stacks : {}).find((host) => stackedFigures(host).includes(id)) || id;
  settingsState.open = owner;
  state.restoreFocus = `#${CSS.escape(owner)}-settings ${selector}[data-widget-id="${CSS.escape(id)}"]`;
}

/** Shows or hides Total P&L's performance row, the panel staying open. @param {string} id @param {boolean} shown */
export function setTotalPerformance(id, shown) {
  keepPanel(id, 'input.total-performance');
  prefs.totalPerformance = shown;
  savePrefs();
  render('layout');
}

/** Applies the chart choice of a P&L widget: "line", "bar" or "none"; any other value is ignored. @param {string} id @param {string} type */
export function setChartTypeSetting(id, type) {
  if (type !== 'line' && type !== 'bar' && type !== 'none') return;
  keepPanel(id, `input[value="${type}"]`);
  if (!isMap(prefs.chartHidden)) prefs.chartHidden = {};
  if (type === 'none') {
    prefs.chartHidden[id] = true;
    savePrefs();
    render('layout');
    return;
  }
  delete prefs.chartHidden[id];
  setChartType(id, type);
}

/**
 * Stores a P&L widget's chart type ("line" or "bar"; anything else is ignored), saves and draws; when the
 * type changed, the new chart morphs in.
 * @param {string} id @param {string} type
 */
export function setChartType(id, type) {
  if (type !== 'line' && type !== 'bar') return;
  if (!isMap(prefs.types)) prefs.types = {};
  const changed = (prefs.types[id] === 'bar' ? 'bar' : 'line') !== type;
  prefs.types[id] = type;
  savePrefs();
  render('layout');
  if (changed) playChartMorph(id);
}

/**
 * On the next frame, restarts the morph on every chart of a widget (stacked in a card or not): the chart
 * grows up from its bottom edge out of a blur. Nothing under reduced motion.
 * @param {string} id
 */
export function playChartMorph(id) {
  if (reducedMotion()) return;
  requestAnimationFrame(() => {
    for (const canvas of document.querySelectorAll(`.qm-workspace canvas[data-chart="${CSS.escape(id)}"]`)) {
      canvas.classList.remove('chart-morph');
      void (/** @type {HTMLElement} */ (canvas)).offsetWidth;
      canvas.classList.add('chart-morph');
      canvas.addEventListener('animationend', () => canvas.classList.remove('chart-morph'), { once: true });
    }
  });
}

/** @param {string} id @param {string} mode */
export function setTotalModeSetting(id, mode) {
  if (mode === 'equity' && !totalEquityAvailable()) return;
  keepPanel(id, `input[value="${mode === 'equity' ? 'equity' : 'pnl'}"]`);
  setTotalMode(mode);
  render('settings');
}

// ---- placing the open panel ----

/** Places the open panel beside its gear, in the top layer where the web view has popovers. */
export function placeOpenSettings() {
  const id = settingsState.open;
  if (!id) return;
  const panel = document.getElementById(`${id}-settings`);
  const gear = panel && panel.previousElementSibling;
  if (!(panel instanceof HTMLElement) || !(gear instanceof HTMLElement)) return;
  const popover = /** @type {any} */ (panel);
  if (typeof popover.showPopover === 'function' && !panel.matches(':popover-open')) {
    try {
      popover.showPopover();
    } catch (_) {
      // already shown or not supported: placed in the page instead
    }
  }
  const w = panel.offsetWidth || 240;
  const h = panel.offsetHeight || 300;
  const box = gear.getBoundingClientRect();
  const left = Math.max(8, Math.min(box.right - w, window.innerWidth - w - 8));
  let top = box.bottom + 6;
  if (top + h > window.innerHeight - 8) top = Math.max(8, box.top - 6 - h);
  // A gear scrolled out of the window keeps its panel in it: a panel placed off the screen could not be
  // scrolled back, since scrolling the page moves its gear along.
  top = Math.max(8, Math.min(top, window.innerHeight - h - 8));
  panel.style.left = `${left}px`;
  panel.style.top = `${top}px`;
}

let shownTab = '';
let lastScroll = 0;
window.addEventListener('scroll', () => {
  lastScroll = window.scrollY;
  placeOpenSettings();
}, { passive: true, capture: true });
window.addEventListener('resize', () => placeOpenSettings());

// A widget body drawn again between drawings (a goals read, a count-up) is marked as it comes. Only the
// dashboard grids are watched: the rest of the page (a trades list of thousands of rows arriving in
// pieces) never holds a target. Marking only sets attributes, which this watcher of added elements
// does not hear.
const bodyWatcher = typeof MutationObserver === 'function'
  ? new MutationObserver(() => { if (!editState.editing) markExpandTargets(); })
  : null;
/** @type {WeakSet<Element>} */
const watchedGrids = new WeakSet();

function watchGrids() {
  if (!bodyWatcher) return;
  for (const grid of document.querySelectorAll('.qm-workspace .dashboard-grid')) {
    if (watchedGrids.has(grid)) continue;
    watchedGrids.add(grid);
    bodyWatcher.observe(grid, { childList: true, subtree: true });
  }
}

// After every drawing: an open panel is placed again, and expand targets are marked on widgets that
// have a detail view.
addHook('afterRender', 'widget-settings', () => {
  if (settingsState.open && !document.getElementById(`${settingsState.open}-settings`)) settingsState.open = null;
  placeOpenSettings();
  watchGrids();
  if (!editState.editing) markExpandTargets();
});

// A redraw keeps the page's scroll position (a layout read while the page was drawn may have clamped
// it). Another page keeps what the browser gives it: the scroll listener follows that without a read.
addHook('afterRenderRead', 'widget-settings', (/** @type {string} */ tab) => {
  const switched = tab !== shownTab;
  shownTab = tab;
  if (switched) return undefined;
  const y = window.scrollY;
  if (Math.abs(y - lastScroll) >= 1) return () => window.scrollTo(window.scrollX, lastScroll);
  lastScroll = y;
  return undefined;
});

/** Marks the elements a widget's expand view opens from; only widgets that have a detail view. */
function markExpandTargets() {
  for (const card of /** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget[data-widget]'))) {
    const id = card.dataset.widget || '';
    const definition = widgetDefinition(id);
    if (!definition || !(definition.detail || definition.openDetail) || !EXPAND_TARGETS[id] || card.querySelector('.expand-target')) continue;
    const targets = [...card.querySelectorAll(EXPAND_TARGETS[id])];
    targets.forEach((t, i) => {
      t.classList.add('expand-target');
      if (i === 0 && !t.querySelector('canvas[id^="widget-chart-"]')) {
        t.setAttribute('tabindex', '0');
        // A chart that says what it shows keeps its name, and a table stays a table: the expand action
        // is said as their description. A box of buttons is a group around them, never a button itself.
        if (t.querySelector('button, a, input, select, textarea')) {
          t.setAttribute('role', 'group');
          t.setAttribute('aria-label', widgetTitle(id));
          t.setAttribute('aria-description', `Expand ${widgetTitle(id)}`);
        } else if (t.hasAttribute('aria-label') || t instanceof HTMLTableElement) {
          if (!(t instanceof HTMLTableElement)) t.setAttribute('role', 'button');
          t.setAttribute('aria-description', `Expand ${widgetTitle(id)}`);
        } else {
          t.setAttribute('role', 'button');
          t.setAttribute('aria-label', `Expand ${widgetTitle(id)}`);
        }
      }
    });
  }
}

/** @param {string} id */
async function openDetail(id) {
  await openEntry('openWidgetDetail', id);
}

document.addEventListener('click', (event) => {
  const target = event.target;
  if (!(target instanceof Element)) return;
  // A message a panel's own action raised (a refused save) is answered without closing the panel.
  if (settingsState.open && !target.closest('.widget-settings-panel, .widget-gear, dialog.app-message-dialog')) {
    settingsState.open = null;
    render('settings');
  }
  const mark = target.closest('.expand-target');
  const card = mark && mark.closest('.qm-widget[data-widget]');
  if (!mark || !card || editState.editing || target.closest('button, select, input, textarea, a, details')) return;
  openDetail(card.getAttribute('data-widget') || '');
});
// Escape closes an open settings panel and gives the focus back to its gear.
document.addEventListener('keydown', (event) => {
  // A dialog open over the page (one the panel opened, say) takes its own Escape.
  if (event.key !== 'Escape' || event.defaultPrevented || !settingsState.open || document.querySelector('dialog[open]')) return;
  const id = settingsState.open;
  event.preventDefault();
  settingsState.open = null;
  render('settings');
  const gear = document.querySelector(`.widget-gear[data-widget-id="${CSS.escape(id)}"]`);
  if (gear instanceof HTMLElement) gear.focus({ preventScroll: true });
});
document.addEventListener('keydown', (event) => {
  const target = event.target;
  if ((event.key !== 'Enter' && event.key !== ' ') || event.defaultPrevented || editState.editing) return;
  if (!(target instanceof HTMLElement)) return;
  // A chart is its own keyboard stop inside its target: Enter on a chosen point with trades opens that
  // day (and is handled before this); otherwise Enter or Space on it opens the expand view too.
  const chartInTarget = target instanceof HTMLCanvasElement && target.id.startsWith('widget-chart-') && target.closest('.expand-target');
  if (!target.classList.contains('expand-target') && !chartInTarget) return;
  const card = target.closest('.qm-widget[data-widget]');
  if (!card) return;
  event.preventDefault();
  openDetail(card.getAttribute('data-widget') || '');
});

defineActions({
  'dash-settings-toggle': (element, event) => {
    event.stopPropagation();
    toggleWidgetSettings(element.dataset.widgetId || '');
  },
  'dash-settings-inside': (_element, event) => event.stopPropagation(),
  // The panel's button for a widget's own settings dialog: the panel closes and the gear's action runs.
  'dash-settings-dialog': (element, event) => {
    const id = element.dataset.widgetId || '';
    settingsState.open = null;
    render('settings');
    // The panel closes under the button: its gear takes the focus, so the dialog gives it back there.
    const gear = document.querySelector(`.widget-gear[data-widget-id="${CSS.escape(id)}"]`);
    if (gear instanceof HTMLElement) gear.focus({ preventScroll: true });
    return runAction(element.dataset.dialogAction || '', element, event);
  },
  'dash-chart-type': (element) => setChartTypeSetting(element.dataset.widgetId || '', /** @type {HTMLInputElement} */ (element).value),
  'dash-total-performance': (element) => setTotalPerformance(element.dataset.widgetId || '', /** @type {HTMLInputElement} */ (element).checked),
  'dash-total-mode': (element) => setTotalModeSetting(element.dataset.widgetId || '', /** @type {HTMLInputElement} */ (element).value),
  'dash-frame-switch': (element) => setWidgetFrame(element.dataset.widgetId || '', /** @type {HTMLInputElement} */ (element).checked),
  'dash-frame-toggle': (element) => toggleWidgetFrame(element.dataset.widgetId || ''),
  'dash-frames-all': () => toggleAllFrames(),
});
