// Drawing a goal surface again in place: after a goals read only the goal widgets' bodies and panels
// change, so they are replaced where they stand instead of drawing the whole page (whose charts would be
// made again). The region that holds them is marked as changed, so the page's next draw replaces it.

import { setHtml } from '../../core/html.js';
import { invalidateRegion } from '../../core/regions.js';

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

/** The markup each patched element was last given (its serialised content reads differently). */
const drawn = /** @type {WeakMap<Element, string>} */ (new WeakMap());

/**
 * Replaces an element's content when its markup changed, and marks its region as changed.
 * @param {Element} element @param {SafeHtml} markup
 */
export function patchElement(element, markup) {
  if (drawn.get(element) === markup.text) return;
  drawn.set(element, markup.text);
  const active = document.activeElement;
  const focusKey = active instanceof HTMLElement && element.contains(active) ? focusSelector(active) : null;
  setHtml(element, markup);
  const region = element.closest('[data-region]');
  if (region && region.parentElement) invalidateRegion(region.parentElement, region.getAttribute('data-region') || undefined);
  if (focusKey) {
    const again = element.querySelector(focusKey);
    if (again instanceof HTMLElement) again.focus({ preventScroll: true });
  }
}

/** A selector that finds a goal control again after a redraw. @param {HTMLElement} element */
function focusSelector(element) {
  const row = element.closest('.goal-row');
  const action = element.getAttribute('data-action') || element.getAttribute('data-focus-key');
  const own = action ? `[${element.hasAttribute('data-action') ? 'data-action' : 'data-focus-key'}="${CSS.escape(action)}"]` : '';
  if (row instanceof HTMLElement) {
    return `.goal-row[data-goal-id="${CSS.escape(row.dataset.goalId || '')}"][data-period-key="${CSS.escape(row.dataset.periodKey || '')}"] ${own || '.goal-check'}`;
  }
  if (element.dataset.day) return `[data-day="${CSS.escape(element.dataset.day)}"]${own}`;
  return own || null;
}

/**
 * Draws the body of every widget of a kind on the page again.
 * @param {string} kind @param {(section: HTMLElement) => SafeHtml} body
 */
export function redrawWidgetBodies(kind, body) {
  for (const section of /** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll(`section.qm-widget[data-widget="${CSS.escape(kind)}"]`))) {
    if (section.classList.contains('is-editing')) continue;
    const target = section.querySelector(':scope > .widget-body');
    if (target) patchElement(target, body(section));
  }
}
