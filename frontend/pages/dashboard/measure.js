// Measured minimum heights of the dashboard's widgets, kept in memory only: the content height of
// widgets that size to their content, and the height a widget needs so nothing is cut off, held at the
// width in pixels it was measured at. Both follow the widgets as they are drawn.

import { prefs } from '../../core/prefs.js';
import { ROW_MAX, SMALL_CHART_WIDGETS, contentSized } from './sizing.js';

/** @type {Record<string, number>} */
export const contentMin = {};
/** @type {Record<string, { width: number, px: number }>} */
export const fitMin = {};

/**
 * What the row heights read now: the measured minimums and the widgets' present widths, all read at
 * once (before a layout writes anything, so reading them costs one layout, not one per widget).
 * @returns {import('./sizing.js').HeightFacts}
 */
export function heightFacts() {
  /** @type {Map<string, number>} */
  const widths = new Map();
  if (Object.keys(fitMin).length) {
    for (const element of /** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget[data-widget]'))) {
      if (element.offsetWidth) widths.set(element.dataset.widget || '', element.offsetWidth);
    }
  }
  return {
    contentMin,
    fitMin,
    mistakeInsights: prefs.mistakeInsights !== false,
    widthOf: (id) => widths.get(id) ?? null,
    figureOnly: (id) => pnlStackHost(id),
  };
}

/** Whether a P&L card holds other P&L figures: its height then follows its figures, as a figure's does. @param {string} id */
function pnlStackHost(id) {
  const held = prefs.stacks && typeof prefs.stacks === 'object' ? prefs.stacks[id] : null;
  return SMALL_CHART_WIDGETS.includes(id) && Array.isArray(held) && held.length > 0;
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

/** Where a content-sized widget's content ends (a screen coordinate), or null when it cannot tell. @param {string} id @param {HTMLElement} widget */
function contentEnd(id, widget) {
  const q = (/** @type {string} */ s) => widget.querySelector(s);
  if (SMALL_CHART_WIDGETS.includes(id)) {
    const stack = q('.pnl-stack');
    if (stack) return spanEnd(stack);
    const figure = q('.chart-summary');
    if (!figure) return null;
    if (!(prefs.chartHidden && prefs.chartHidden[id] === true)) return bottomOf(figure);
    const body = q('.widget-body');
    if (!body) return null;
    return body.getBoundingClientRect().top + (parseFloat(getComputedStyle(body).paddingTop) || 0) + figure.getBoundingClientRect().height;
  }
  switch (id) {
    case 'goals': return q('.pg-sections') ? bottomOf(/** @type {Element} */ (q('.pg-sections'))) : null;
    case 'j-mindset': return q('.jm') ? bottomOf(/** @type {Element} */ (q('.jm'))) : null;
    case 'consistency': return q('.cons') ? bottomOf(/** @type {Element} */ (q('.cons'))) + 8 : null;
    case 'insight': {
      const box = q('.ins');
      if (!box) return null;
      const none = q('.ins-none');
      return bottomOf(box) - (none ? none.getBoundingClientRect().height : 0);
    }
    case 'symbols': {
      const rows = widget.querySelectorAll('tbody tr');
      const first = /** @type {HTMLElement | undefined} */ (rows[0]);
      return first ? first.getBoundingClientRect().top + first.getBoundingClientRect().height * rows.length : null;
    }
    case 'commitment': return spanEnd(q('.cmw:not(.cmw-static)'));
    case 'j-discipline': case 'j-coverage': return spanEnd(q('.cmw'));
    case 'streaks': return spanEnd(q('.st'));
    case 'direction': return spanEnd(q('.dir'));
    case 'tradeWinRate': case 'avgRR': case 'dayWinRate': case 'avgWinLoss': case 'profitFactor': {
      const stats = widget.querySelectorAll('.stat');
      return stats.length ? bottomOf(stats[stats.length - 1]) : null;
    }
    case 'accountRules': {
      const parts = [...widget.querySelectorAll('.account-rule-content > *:not(.account-rule-recent)')];
      if (parts.length) return Math.max(...parts.map(bottomOf));
      return spanEnd(q('.widget-body'));
    }
    default: return null;
  }
}

/** A widget's height from its top to `end`, unscaled, with its bottom spacing and border. @param {HTMLElement} widget @param {number} end */
function heightTo(widget, end) {
  const r = widget.getBoundingClientRect();
  const scale = widget.offsetHeight ? r.height / widget.offsetHeight || 1 : 1;
  const style = getComputedStyle(widget);
  const px = (end - r.top) / scale + (parseFloat(style.paddingBottom) || 0) + (parseFloat(style.borderBottomWidth) || 0);
  return Math.min(ROW_MAX, Math.ceil(px));
}

/**
 * Measures the grid's widgets again: content heights, and outside Customize mode the cut-off minimums.
 * Returns true when any minimum changed.
 * @param {HTMLElement} grid @param {boolean} editing
 */
export function measureMinimums(grid, editing) {
  let changed = false;
  for (const widget of /** @type {NodeListOf<HTMLElement>} */ (grid.querySelectorAll(':scope > .qm-widget[data-widget]'))) {
    const id = widget.dataset.widget || '';
    if (!widget.offsetHeight) continue;
    if (contentSized(id, prefs, { figureOnly: pnlStackHost })) {
      const end = contentEnd(id, widget);
      if (end !== null) {
        const px = heightTo(widget, end);
        if (px > 0 && contentMin[id] !== px) {
          contentMin[id] = px;
          changed = true;
        }
      }
    }
    if (SMALL_CHART_WIDGETS.includes(id) || id === 'recent') {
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
    const over = body.scrollHeight - body.clientHeight;
    if (over <= 1) continue;
    const px = Math.min(ROW_MAX, Math.ceil(widget.offsetHeight + over));
    if (!fitMin[id] || fitMin[id].px < px) {
      fitMin[id] = { width, px };
      changed = true;
    }
  }
  return changed;
}

/** Forgets the cut-off minimums of a row (a height drag starts from what the row can really be). @param {string[]} row */
export function dropFitMins(row) {
  for (const id of row) delete fitMin[id];
}
