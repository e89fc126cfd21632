// A page draws into named regions: <div data-region="name"> children of its host. A redraw replaces only
// the regions whose markup changed, so typing, filtering or selecting does not lay out again what stayed
// the same; the focused field keeps focus and caret when its region is replaced. Lists drawn as keyed
// items update only the items that changed, and append the new ones when the list grew. Charts drawn in
// a region belong to it and are destroyed when the region is replaced or the host is left.

import { SafeHtml, escapeHtml } from './html.js';
import { destroyChartsIn } from './charts.js';

/**
 * @typedef {object} KeyedList  a list region drawn item by item
 * @property {SafeHtml} head       markup before the items (opens the container)
 * @property {Array<[string, SafeHtml]>} items  [key, markup] per item
 * @property {SafeHtml} tail       markup after the items
 * @property {string} box          selector of the element inside the region that holds the items
 */

/** @typedef {SafeHtml | KeyedList} RegionMarkup */

/** What a host last drew in each of its regions. */
const drawnByHost = new WeakMap();

/**
 * Draws regions into a host element in the given order. The host's content is laid out anew when its
 * region list changes; otherwise only changed regions are replaced.
 * @param {Element} host
 * @param {Array<[string, RegionMarkup]>} regions  [name, markup] in page order
 * @param {{ className?: string }} [options]  class of each region's <div>
 */
export function drawRegions(host, regions, options = {}) {
  const names = regions.map(([name]) => name);
  let drawn = drawnByHost.get(host);
  const layout = names.join('|');
  if (!drawn || drawn.layout !== layout || host.querySelectorAll(':scope > [data-region]').length !== names.length) {
    destroyChartsIn(host);
    const cls = options.className ? ` class="${escapeHtml(options.className)}"` : '';
    host.innerHTML = names.map((name) => `<div${cls} data-region="${escapeHtml(name)}"></div>`).join('');
    drawn = { layout, parts: new Map() };
    drawnByHost.set(host, drawn);
  }
  for (const [name, markup] of regions) {
    const region = host.querySelector(`:scope > [data-region="${CSS.escape(name)}"]`);
    if (!region) continue;
    const before = drawn.parts.get(name);
    if (markup instanceof SafeHtml) {
      if (before instanceof SafeHtml && before.text === markup.text) continue;
      replaceKeepingFocus(region, () => {
        destroyChartsIn(region);
        region.innerHTML = markup.text;
      });
    } else {
      drawKeyedList(region, before && !(before instanceof SafeHtml) ? before : null, markup);
    }
    drawn.parts.set(name, markup);
  }
}

/**
 * Forgets what a region holds so the next drawRegions replaces it even if its markup is the same
 * (after something outside the region machinery changed its content).
 * @param {Element} host
 * @param {string} [name]  one region, or every region of the host
 */
export function invalidateRegion(host, name) {
  const drawn = drawnByHost.get(host);
  if (!drawn) return;
  if (name === undefined) drawn.parts.clear();
  else drawn.parts.delete(name);
}

/**
 * The list's changed items in place when it holds the same items as before, the new ones appended when
 * it holds more, else the whole region.
 * @param {Element} region
 * @param {KeyedList | null} before
 * @param {KeyedList} list
 */
function drawKeyedList(region, before, list) {
  const box = region.querySelector(list.box);
  const sameFrame = before && box && before.head.text === list.head.text && before.tail.text === list.tail.text &&
    box.children.length === before.items.length && list.items.length >= before.items.length &&
    before.items.every(([key], i) => list.items[i][0] === key);
  replaceKeepingFocus(region, () => {
    if (sameFrame && before && box) {
      before.items.forEach(([, markup], i) => {
        if (list.items[i][1].text !== markup.text) {
          destroyChartsIn(box.children[i]);
          box.children[i].outerHTML = list.items[i][1].text;
        }
      });
      if (list.items.length > before.items.length) {
        box.insertAdjacentHTML('beforeend', list.items.slice(before.items.length).map(([, m]) => m.text).join(''));
      }
    } else {
      destroyChartsIn(region);
      region.innerHTML = list.head.text + list.items.map(([, m]) => m.text).join('') + list.tail.text;
    }
  });
}

/** Attributes that name a control well enough to find it again after a redraw. */
const FOCUS_KEYS = ['id', 'data-focus-key', 'data-control', 'data-trades-control', 'data-action', 'name'];

/**
 * Runs a replacement; when focus was inside the region, gives it back to the matching element of the
 * new markup with the same caret and selection.
 * @param {Element} region
 * @param {() => void} replace
 */
function replaceKeepingFocus(region, replace) {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || !region.contains(active)) {
    replace();
    return;
  }
  const key = FOCUS_KEYS.find((name) => active.hasAttribute(name));
  const selector = key ? `[${key}="${CSS.escape(active.getAttribute(key) || '')}"]` : null;
  const field = active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement ? active : null;
  let caret = null;
  try {
    caret = field ? [field.selectionStart, field.selectionEnd, field.selectionDirection] : null;
  } catch (_) {
    caret = null;  // fields without a caret (number, checkbox) throw on selection reads
  }
  replace();
  if (!selector) return;
  const again = region.querySelector(selector);
  if (!(again instanceof HTMLElement)) return;
  again.focus({ preventScroll: true });
  if (caret && (again instanceof HTMLInputElement || again instanceof HTMLTextAreaElement)) {
    try {
      again.setSelectionRange(caret[0], caret[1], /** @type {'forward' | 'backward' | 'none'} */ (caret[2] || 'none'));
    } catch (_) {
      // not a field with a caret
    }
  }
}

/**
 * Leaves a host: destroys its charts and forgets what it drew.
 * @param {Element} host
 */
export function clearRegions(host) {
  destroyChartsIn(host);
  drawnByHost.delete(host);
}
