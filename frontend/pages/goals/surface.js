// Drawing a goal surface again in place: after a goals read only the goal widgets' bodies and panels
// change, so they are replaced where they stand instead of drawing the whole page (whose charts would be
// made again). A body in the keyed grid is noted as drawn; any other region that holds one is marked as
// changed, so the page's next draw replaces it.

import { setHtml } from '../../core/html.js';
import { keepFocus } from '../../core/focus.js';
import { invalidateRegion, isDrawnItem, noteItemContent } from '../../core/regions.js';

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
  keepFocus(element, () => setHtml(element, markup));
  // A widget body of the keyed grid is told its new markup; anything else marks its region as changed.
  const item = element.parentElement;
  if (item && isDrawnItem(item) && element.classList.contains('widget-body')) noteItemContent(item, markup.text);
  else {
    const region = element.closest('[data-region]');
    if (region && region.parentElement) invalidateRegion(region.parentElement, region.getAttribute('data-region') || undefined);
  }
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
