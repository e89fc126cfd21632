// The page entrance: when the dashboard (or another page) opens, its cards rise into place one after
// another, charts, rings, bars and dots inside them ease in and the P&L figures count up in step with
// their charts. A page is drawn several times while it opens, so each element remembers how far into
// the entrance it was when first drawn and a redrawn copy continues from there. Nothing moves under
// reduced motion, on drawings after the entrance, or for a widget added later.

import { prefs } from '../../core/prefs.js';
import { addHook } from '../../core/registry.js';
import { snapshot, state } from '../../core/state.js';
import { countUp, fixFigureWidths, isCounting, refitCountingFigures } from './count-up.js';
import { reducedMotion } from '../../core/motion.js';

export const ENTER_MS = 3400;
export const REVEAL_MS = 1800;
export const BAR_GROW_MS = 1100;
export const WIDGET_STEP_MS = 55;

const ENTER_STAGGER = ['.gp-grid .gp-day', '.week-dots .wd-dot', '.day-heatmap button', '.cons-cell', '.pg-days i', '.cal-cell',
  '.goal-list .goal-check', '.jdays li'];
const PAGE_ENTER_CARDS = ['.sp-list', '.sp-detail-head', '.sp-head-fig', '.sp-card', '.sp-insight', '.sp-onboard', '.trades-toolbar',
  '.trades-stat', '.trades-summary', '.trades-table-wrap', '.trades-gallery', '.trades-empty', '.mp-head', '.mp-widget', '.mp-card', '.sc-head',
  '.sc-toolbar', '.sc-month-title', '.sc-empty', '.ach-head', '.ach-start', '.ach-level', '.ach-next', '.ach-recent',
  '.ach-activity', '.ach-toolbar', '.ach-group'];
const PAGE_ENTER_ROWS = ['.sp-list .sp-row', '.sp-chip', '.trades-table tbody tr', '.mp-table tbody tr', '.mp-toggle', '.sc-tile', '.ach-tile'];
const ENTER_FIGURES = '.chart-summary > span:first-child, .pnl-display';

const enter = { start: 0, page: '', timer: /** @type {ReturnType<typeof setTimeout> | null} */ (null), railPlayed: false };

/** When the entrance playing now began (performance.now() time), or 0 when none plays. */
export function enterStart() {
  return enter.start > 0 && performance.now() - enter.start < ENTER_MS ? enter.start : 0;
}

/**
 * Whether what is drawn now takes part in the entrance: while it plays, and during the draw that starts
 * it (the first page drawn with data, a switch to another page), whose widgets are mounted before the
 * entrance begins once the draw is over.
 */
export function enterRunning() {
  if (enter.start > 0 && performance.now() - enter.start < ENTER_MS) return true;
  return Boolean(snapshot.full) && state.tab !== enter.page && !reducedMotion();
}

/**
 * Starts (or restarts) an entrance; nothing under reduced motion. A page drawn anew starts its
 * animations as its elements appear; elements already on the page are restarted, which needs the
 * page's style brought up to date in between.
 * @param {{ fresh?: boolean }} [how]  `fresh`: the page's elements were all just drawn
 */
export function beginEnter({ fresh = false } = {}) {
  if (reducedMotion()) return;
  const root = document.documentElement;
  enter.start = performance.now();
  root.classList.toggle('rail-entered', enter.railPlayed);
  enter.railPlayed = true;
  if (!fresh) {
    // A replay starts every element afresh.
    document.querySelectorAll('[style*="--enter-age"]').forEach((e) => /** @type {HTMLElement} */ (e).style.removeProperty('--enter-age'));
    root.classList.remove('is-entering');
    void root.offsetWidth;
  }
  root.classList.add('is-entering');
  if (enter.timer) clearTimeout(enter.timer);
  enter.timer = setTimeout(() => {
    enter.start = 0;
    enter.timer = null;
    root.classList.remove('is-entering');
  }, ENTER_MS);
}

/** @param {HTMLElement} e @param {number} age */
function stampAge(e, age) {
  if (!e.style.getPropertyValue('--enter-age')) e.style.setProperty('--enter-age', `-${age}ms`);
}

/**
 * Page cards and rippling rows of the pages without widgets. Each card and row keeps the age it was
 * first drawn at; the order is given again, as a later drawing may add cards and rows before others.
 * @param {number} age
 */
export function syncPageEnter(age) {
  document.querySelectorAll(PAGE_ENTER_CARDS.join(', ')).forEach((e, n) => {
    /** @type {HTMLElement} */ (e).style.setProperty('--wn', String(n));
    stampAge(/** @type {HTMLElement} */ (e), age);
  });
  document.querySelectorAll(PAGE_ENTER_ROWS.join(', ')).forEach((e, n) => {
    /** @type {HTMLElement} */ (e).style.setProperty('--i', String(Math.min(n, 30)));
    stampAge(/** @type {HTMLElement} */ (e), age);
  });
}

/** Gives newly drawn elements their order and age. */
export function syncEnter() {
  if (!enterRunning()) return;
  const age = Math.round(performance.now() - enter.start);
  syncPageEnter(age);
  const cards = /** @type {HTMLElement[]} */ ([...document.querySelectorAll('.qm-workspace .qm-widget[data-widget]')]);
  cards.forEach((card, n) => {
    card.style.setProperty('--wn', String(n));
    stampAge(card, age);
  });
  for (const selector of ENTER_STAGGER) {
    document.querySelectorAll(`.qm-widget ${selector}`).forEach((e, i) => /** @type {HTMLElement} */ (e).style.setProperty('--i', String(Math.min(i, 40))));
  }
}

/**
 * What the entrance reads of the drawn page: which widget bodies scroll (they keep their scrolling
 * while their card rises) and which figures count up; answers the writes.
 */
function readEnter() {
  if (!enterRunning()) return undefined;
  const bodies = /** @type {HTMLElement[]} */ ([...document.querySelectorAll('.qm-workspace .qm-widget .widget-body')]);
  const scrolls = bodies.map((body) => {
    let lowest = 0;
    for (const child of /** @type {HTMLCollectionOf<HTMLElement>} */ (body.children)) lowest = Math.max(lowest, child.offsetTop - body.offsetTop + child.offsetHeight);
    return lowest > body.clientHeight + 1;
  });
  const railStill = document.documentElement.classList.contains('rail-entered');
  /** @type {Array<[HTMLElement, number, string]>} */
  const counts = [];
  [...document.querySelectorAll('.qm-workspace .qm-widget[data-widget]')].forEach((card, n) => {
    if (railStill && card.closest('.activity-rail')) return;
    if (!card.querySelector('canvas')) return;
    const figure = card.querySelector(ENTER_FIGURES);
    if (figure instanceof HTMLElement) counts.push([figure, n, /** @type {HTMLElement} */ (card).dataset.widget || '']);
  });
  return () => {
    bodies.forEach((body, i) => body.classList.toggle('enter-scrolls', scrolls[i]));
    fixFigureWidths(counts.map(([figure]) => figure).filter((figure) => !figure.style.width && !isCounting(figure)));
    for (const [figure, n, id] of counts) {
      const bar = prefs.types && prefs.types[id] === 'bar';
      countUp(figure, {
        start: enter.start + Math.min(n, 8) * WIDGET_STEP_MS,
        duration: bar ? BAR_GROW_MS : REVEAL_MS,
        until: enterRunning,
      });
    }
  };
}

// The first page drawn with data, and every switch to another page, plays the entrance; the page is
// drawn anew then, so its elements start their animations as they appear.
addHook('afterRender', 'widget-enter', (/** @type {string} */ tab) => {
  if (snapshot.full && tab !== enter.page) {
    enter.page = tab;
    beginEnter({ fresh: true });
  }
  syncEnter();
});

addHook('afterRenderRead', 'widget-enter', () => readEnter());

// A page without widgets draws itself again when its data arrives or a choice on it changes, outside the
// frame's drawing: what it drew joins the entrance still running, in its place in the page's order.
addHook('pageDrawn', 'widget-enter', () => {
  if (enter.start > 0 && performance.now() - enter.start < ENTER_MS) syncPageEnter(Math.round(performance.now() - enter.start));
});

// Choosing a layout replays the entrance for the new layout.
addHook('layoutChanged', 'widget-enter', (/** @type {{ kind?: string }} */ change) => {
  if (change && (change.kind === 'preset' || change.kind === 'applied')) beginEnter();
});

if (document.fonts && document.fonts.ready) document.fonts.ready.then(refitCountingFigures).catch(() => {});
