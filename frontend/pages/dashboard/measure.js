// Measured minimum heights of the dashboard's widgets, kept in memory only: the content height of
// widgets that size to their content, and the height a widget needs so nothing is cut off, held at the
// width in pixels it was measured at. Both follow the widgets as they are drawn.

import { prefs } from '../../core/prefs.js';
import { state } from '../../core/state.js';
import { ROW_MAX, SMALL_CHART_WIDGETS, contentSized } from './sizing.js';
import { accountRulesFigureOnly } from '../../widgets/account-rules.js';

/** @type {Record<string, number>} */
export const contentMin = {};
/** @type {Record<string, { width: number, px: number }>} */
export const fitMin = {};

/**
 * The widths in pixels measureMinimums just read, for the layout of the rows that follows it at once
 * (a row's height leaves its widths as they are); taken by the next heightFacts, gone after the task.
 * @type {Map<string, number> | null}
 */
let justMeasured = null;

/** The widths each page's grid widgets had when last measured, by tab. @type {Map<string, Map<string, number>>} */
const lastWidths = new Map();

/**
 * What the row heights read now: the measured minimums and the present widths of the widgets whose
 * cut-off minimum holds at a width, all read at once (before a layout writes anything, so reading them
 * costs one layout, not one per widget; none when no widget on the grid has such a minimum). A layout
 * of the rows that is measured right after (`measured`) takes the widths of the last measuring instead:
 * a minimum that no longer holds at the width found then is dropped, and the rows laid out again.
 * @param {{ measured?: boolean }} [how]
 * @returns {import('./sizing.js').HeightFacts}
 */
export function heightFacts({ measured = false } = {}) {
  /** @type {Map<string, number>} */
  let widths = new Map();
  if (justMeasured) {
    widths = justMeasured;
    justMeasured = null;
  } else if (measured) {
    widths = lastWidths.get(state.tab) || widths;
  } else if (Object.keys(fitMin).length) {
    const cards = /** @type {HTMLElement[]} */ ([...document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget[data-widget]')])
      .filter((element) => Object.hasOwn(fitMin, element.dataset.widget || ''));
    for (const element of cards) {
      if (element.offsetWidth) widths.set(element.dataset.widget || '', element.offsetWidth);
    }
  }
  return {
    contentMin,
    fitMin,
    mistakeInsights: prefs.mistakeInsights !== false,
    widthOf: (id) => widths.get(id) ?? null,
    figureOnly: (id) => pnlStackHost(id) || emptyRules(id),
  };
}

/**
 * The body markup each grid widget was last drawn with: a cut-off minimum holds for the content it
 * was measured with, so a widget drawn anew with the same content keeps it.
 * @type {Map<string, string>}
 */
const drawnContent = new Map();
/** The content each cut-off minimum was measured with. @type {Map<string, string>} */
const measuredContent = new Map();

/**
 * Notes the content of the widgets drawn anew, and forgets the cut-off minimums of those whose
 * content is not what their minimum was measured with.
 * @param {Array<[string, string]>} drawn  [id, body markup] of each widget drawn anew
 */
export function noteDrawnContent(drawn) {
  for (const [id, content] of drawn) {
    drawnContent.set(id, content);
    if (measuredContent.get(id) !== content) delete fitMin[id];
  }
}

/** Whether a P&L card holds other P&L figures: its height then follows its figures, as a figure's does. @param {string} id */
function pnlStackHost(id) {
  const held = prefs.stacks && typeof prefs.stacks === 'object' ? prefs.stacks[id] : null;
  return SMALL_CHART_WIDGETS.includes(id) && Array.isArray(held) && held.length > 0;
}

/** Account rules in the grid showing only its empty line and button. @param {string} id */
function emptyRules(id) {
  return id === 'accountRules' && accountRulesFigureOnly();
}

/** @param {Element} element */
function bottomOf(element) {
  return element.getBoundingClientRect().bottom;
}

/** The span rule: the box's top, its children's extent and its inner spacing. @param {Element | null} box */
function spanEnd(box) {
  if (!box) return null;
  const children = [...box.children].filter((c) => c.getBoundingClientRect().height > 0);
  if (!children.length) return null;
  const r = box.getBoundingClientRect();
  const style = getComputedStyle(box);
  const top = Math.min(...children.map((c) => c.getBoundingClientRect().top));
  const bottom = Math.max(...children.map(bottomOf));
  return r.top + (bottom - top) + (parseFloat(style.paddingTop) || 0) + (parseFloat(style.paddingBottom) || 0);
}

/**
 * Where a P&L card's content ends (a screen coordinate), or null when it cannot tell: its chart takes
 * whatever height the card has, so what it draws above the chart (or in place of it) is measured.
 * @param {string} id @param {HTMLElement} widget
 */
function chartCardEnd(id, widget) {
  const q = (/** @type {string} */ s) => widget.querySelector(s);
  const stack = q('.pnl-stack');
  if (stack) {
    // Its charts shrink to fit the card it has: the height it asks for holds each at its own height.
    const end = spanEnd(stack);
    if (end === null) return null;
    let shrunk = 0;
    for (const area of /** @type {NodeListOf<HTMLElement>} */ (stack.querySelectorAll('.chart-area'))) {
      const full = parseFloat(getComputedStyle(area).flexBasis) || 0;
      const scale = area.offsetHeight ? area.getBoundingClientRect().height / area.offsetHeight || 1 : 1;
      shrunk += Math.max(0, full - area.offsetHeight) * scale;
    }
    return end + shrunk;
  }
  const figure = q('.chart-summary');
  if (!figure) return null;
  if (!(prefs.chartHidden && prefs.chartHidden[id] === true)) return bottomOf(figure);
  const body = q('.widget-body');
  if (!body) return null;
  // The figure alone stretches to its card: what it holds is measured, not its box, so a row grown
  // before shrinks to the figure.
  const top = body.getBoundingClientRect().top + (parseFloat(getComputedStyle(body).paddingTop) || 0);
  const end = spanEnd(figure);
  return top + (end === null ? figure.getBoundingClientRect().height : end - figure.getBoundingClientRect().top);
}

/**
 * The heights the given cards take when each is as tall as what it draws: the cards are let go of their
 * row height together (see `.is-measuring` in the dashboard's style sheet, which also counts the findings
 * and symbol rows a card hides and leaves out the parts that fill whatever room is left), read in one
 * layout, and given back their row height. Content stretched or centred in its box shrinks to itself, so
 * a row grown before shrinks again. Heights are layout heights: a card still scaled by its entrance
 * measures true.
 * @param {HTMLElement[]} cards
 * @returns {number[]}
 */
function naturalHeights(cards) {
  if (!cards.length) return [];
  for (const card of cards) card.classList.add('is-measuring');
  // The used height (border box, fractions kept, no transform), not the rounded offsetHeight.
  const heights = cards.map((card) => parseFloat(getComputedStyle(card).height) || 0);
  for (const card of cards) card.classList.remove('is-measuring');
  return heights;
}

/**
 * The height each content-sized card was last read at, with what it was read from: a card read again
 * with the same width, classes (its height class chooses what some widgets show), mode, page attributes
 * (zoom, theme, the library docked), fonts and markup keeps its height without a new reading, so laying
 * the rows out again reads only the cards that changed.
 * @type {WeakMap<HTMLElement, { key: string, px: number }>}
 */
const naturalKnown = new WeakMap();
/** How many times the markup inside each grid card has changed. @type {WeakMap<Element, number>} */
const markupChanges = new WeakMap();
/** Bumped when the web fonts load or the window changes size: every card is read again. */
let pageChanges = 0;

/** @param {MutationRecord[]} records */
function noteMarkupChanges(records) {
  for (const record of records) {
    const node = record.target instanceof Element ? record.target : record.target.parentElement;
    const card = node ? node.closest('.dashboard-grid > .qm-widget[data-widget]') : null;
    if (card) markupChanges.set(card, (markupChanges.get(card) || 0) + 1);
  }
}
const markupWatcher = typeof MutationObserver === 'function' ? new MutationObserver(noteMarkupChanges) : null;
/** @type {WeakSet<Element>} */
const gridsWatched = new WeakSet();
if (typeof window !== 'undefined') window.addEventListener('resize', () => { pageChanges += 1; });
if (typeof document !== 'undefined' && document.fonts) document.fonts.addEventListener('loadingdone', () => { pageChanges += 1; });

/**
 * The natural heights of the given cards, read anew only for those whose facts changed since their last
 * reading. @param {HTMLElement} grid @param {HTMLElement[]} cards @param {boolean} editing
 */
function cardHeights(grid, cards, editing) {
  if (markupWatcher) {
    noteMarkupChanges(markupWatcher.takeRecords());
    if (!gridsWatched.has(grid)) {
      gridsWatched.add(grid);
      markupWatcher.observe(grid, { childList: true, subtree: true, characterData: true });
    }
  }
  const attributes = (/** @type {Element} */ e) => [...e.attributes].map((a) => `${a.name}=${a.value}`).join(' ');
  const page = `${editing}|${pageChanges}|${attributes(document.documentElement)}|${attributes(document.body)}`;
  const keys = cards.map((card) => `${card.offsetWidth}|${card.className}|${markupChanges.get(card) || 0}|${page}`);
  const stale = cards.filter((card, i) => naturalKnown.get(card)?.key !== keys[i]);
  const read = naturalHeights(stale);
  stale.forEach((card, i) => naturalKnown.set(card, { key: keys[cards.indexOf(card)], px: read[i] }));
  return cards.map((card) => naturalKnown.get(card)?.px ?? 0);
}

/** A widget's height from its top to `end`, unscaled, with its bottom spacing and border. @param {HTMLElement} widget @param {number} end */
function heightTo(widget, end) {
  const r = widget.getBoundingClientRect();
  const scale = widget.offsetHeight ? r.height / widget.offsetHeight || 1 : 1;
  const style = getComputedStyle(widget);
  const px = (end - r.top) / scale + (parseFloat(style.paddingBottom) || 0) + (parseFloat(style.borderBottomWidth) || 0);
  return Math.min(ROW_MAX, Math.ceil(px));
}

/** Keeps a content height; true when it changed. @param {string} id @param {number} px */
function noteContentMin(id, px) {
  if (!(px > 0) || contentMin[id] === px) return false;
  contentMin[id] = px;
  return true;
}

/**
 * Measures the grid's widgets again: content heights, and outside Customize mode the cut-off minimums.
 * Returns true when any minimum changed.
 * @param {HTMLElement} grid @param {boolean} editing
 */
export function measureMinimums(grid, editing) {
  let changed = false;
  /** @type {Map<string, number>} */
  const widths = new Map();
  /** Content-sized cards measured by what they draw, once every other reading is taken. @type {HTMLElement[]} */
  const natural = [];
  for (const widget of /** @type {NodeListOf<HTMLElement>} */ (grid.querySelectorAll(':scope > .qm-widget[data-widget]'))) {
    const id = widget.dataset.widget || '';
    if (widget.offsetWidth) widths.set(id, widget.offsetWidth);
    if (!widget.offsetHeight) continue;
    if (contentSized(id, prefs, { figureOnly: (k) => pnlStackHost(k) || emptyRules(k) })) {
      if (SMALL_CHART_WIDGETS.includes(id)) {
        const end = chartCardEnd(id, widget);
        if (end !== null) changed = noteContentMin(id, heightTo(widget, end)) || changed;
      } else {
        natural.push(widget);
      }
    }
    // Recent trades shows as many rows as fit; every other card is measured for what it cuts off (a P&L
    // card's chart fills its card down to the chart's least height).
    if (id === 'recent') {
      if (fitMin[id]) {
        delete fitMin[id];
        changed = true;
      }
      continue;
    }
    const width = Math.round(widget.offsetWidth);
    if (fitMin[id] && fitMin[id].width !== width) {
      delete fitMin[id];
      changed = true;
    }
    if (editing) continue;
    const body = widget.querySelector('.widget-body');
    if (!(body instanceof HTMLElement)) continue;
    // The calendar scrolls inside its card: what its month cuts off counts as cut off the card.
    const scroller = widget.querySelector('.calendar-scroll');
    const over = Math.max(body.scrollHeight - body.clientHeight, scroller ? scroller.scrollHeight - scroller.clientHeight : 0);
    if (over <= 1) continue;
    const px = Math.min(ROW_MAX, Math.ceil(widget.offsetHeight + over));
    if (!fitMin[id] || fitMin[id].px < px) {
      fitMin[id] = { width, px };
      measuredContent.set(id, drawnContent.get(id) ?? '');
      changed = true;
    }
  }
  const heights = cardHeights(grid, natural, editing);
  natural.forEach((widget, i) => {
    if (heights[i] > 0) changed = noteContentMin(widget.dataset.widget || '', Math.min(ROW_MAX, Math.ceil(heights[i]))) || changed;
  });
  justMeasured = widths;
  lastWidths.set(state.tab, widths);
  queueMicrotask(() => { justMeasured = null; });
  return changed;
}

/**
 * Forgets every cut-off minimum: one measured before the web fonts were in holds for the fallback font's
 * wider text (a finding's line wrapped once more), and a minimum only grows at its width, so it would
 * keep the row taller than what is drawn now.
 */
export function dropAllFitMins() {
  dropFitMins(Object.keys(fitMin));
}

/** Forgets the cut-off minimums of a row (a height drag starts from what the row can really be). @param {string[]} row */
export function dropFitMins(row) {
  for (const id of row) {
    delete fitMin[id];
    measuredContent.delete(id);
  }
}

/**
 * The parts a card may leave out when its row is shorter than its body needs (captions, notes, legends,
 * secondary lines), in the order they give way. Cost of mistakes always shows its chart and its ring
 * with the count and legend (its row grows for them): its insight cards, which a trader may turn off,
 * give way first, the last card first, and its chart's legend and ring only in a row too short even
 * without them (a Customize row at its shortest). Goals progress hides its legend and figures by its
 * own height (at 300 and 250 px); beyond that they give way only in Customize mode too.
 */
const GIVES_WAY = [
  '.widget-insight .insight-note',
  // Review insight's legend, where its findings need more than the tallest row (a narrow card).
  '.widget-insight .ins-legend',
  '.risk-basis',
  // Streaks' closing note, where a narrow Customize card stands its longest runs one over the other.
  '.qm-widget.is-editing .st .st-note',
  '.widget-drawdown .widget-caption', '.widget-drawdown .dd-depth', '.widget-drawdown .dd-chart',
  '.mc-widget:not(.is-sidebar) > .mc-cards > .mc-card-watch', '.mc-widget:not(.is-sidebar) > .mc-cards > .mc-card-trend', '.mc-widget:not(.is-sidebar) > .mc-cards',
  '.mc-widget:not(.is-sidebar) .mc-chart-legend', '.mc-widget:not(.is-sidebar) .mc-ring', '.mc-widget:not(.is-sidebar) .mc-donut',
  '.qm-widget.is-editing .gp-widget .gp-legend', '.qm-widget.is-editing .gp-widget .gp-figures',
  // Total P&L's performance row, in a Customize row shorter than the card with it (a lone P&L card's
  // row is as short as its figure and chart need there).
  '.qm-widget.is-editing .pnl-perf',
  // A card of P&L figures shown without their charts has no chart to shrink: each figure's change
  // since its start, then its wins and losses, give way (its trades-and-days line stays).
  '.pnl-stack .pnl-hero-change', '.pnl-stack .pnl-hero-record',
  // Strategies' list: each strategy's trades, win rate and profit factor line (its name, amount and bar stay).
  '.strat-card .strat-meta',
];
const GIVES_WAY_ANY = GIVES_WAY.join(', ');

/** Shows again every part a card left out, before the cards are measured. @param {HTMLElement} grid */
export function restoreGivenWay(grid) {
  for (const part of grid.querySelectorAll(':scope > .qm-widget .is-given-way')) part.classList.remove('is-given-way');
}

/**
 * Leaves out, in their order, the optional parts of each card whose body runs past its bottom, until it
 * fits or none is left: a row dragged (or laid out) shorter than a body needs hides a caption or the
 * insight cards rather than cutting them. A part left out before the one that made the body fit comes
 * back where the room that one freed holds it. Only cards that hold such parts are read.
 * @param {HTMLElement} grid
 */
export function giveWay(grid) {
  const bodies = [...grid.querySelectorAll(':scope > .qm-widget[data-widget] > .widget-body')]
    .filter((body) => body.querySelector(GIVES_WAY_ANY))
    .map((body) => ({ body, parts: GIVES_WAY.flatMap((selector) => [...body.querySelectorAll(selector)]) }));
  for (const { body, parts } of bodies) {
    const over = () => body.scrollHeight - body.clientHeight > 1;
    /** @type {Element[]} */
    const left = [];
    for (const part of parts) {
      if (!over()) break;
      part.classList.add('is-given-way');
      left.push(part);
    }
    if (over()) continue;
    for (const part of left.slice(0, -1)) {
      part.classList.remove('is-given-way');
      if (over()) part.classList.add('is-given-way');
    }
  }
}
