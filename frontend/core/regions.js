// A page draws into named regions: <div data-region="name"> children of its host. A redraw replaces only
// the regions whose markup changed, so typing, filtering or selecting does not lay out again what stayed
// the same; the focused field keeps focus and caret when its region is replaced. Lists drawn as keyed
// items update only the items that changed, and append the new ones when the list grew. Charts drawn in
// a region belong to it and are destroyed when the region is replaced or the host is left.
// Keyed items (drawItems) go further: each is one element mounted once and kept while its key stays,
// its frame and its content compared apart, so a change to one item leaves the others and their charts
// as they were.

import { SafeHtml, appendHtml, escapeHtml, join } from './html.js';
import { destroyChartsIn } from './charts.js';
import { markFocus, restoreFocus } from './focus.js';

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
 * @param {{ className?: string, keep?: Record<string, string> }} [options]  class of each region's <div>;
 *   `keep` names, per region, the box whose keyed items (drawItems) move into the same box of the
 *   region's new markup when the region is replaced, their charts and state kept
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
  // The focus is given back once every region is drawn: the control that takes its place may stand in a
  // region drawn after its own.
  const active = document.activeElement;
  const mark = active && active !== document.body && host.contains(active) ? markFocus(active) : null;
  /** @type {Element | undefined} */
  let holder;
  for (const [name, markup] of regions) {
    const region = host.querySelector(`:scope > [data-region="${CSS.escape(name)}"]`);
    if (!region) continue;
    const before = drawn.parts.get(name);
    if (mark && region.contains(mark.element)) holder = region;
    if (markup instanceof SafeHtml) {
      if (before instanceof SafeHtml && before.text === markup.text) continue;
      const keep = options.keep && options.keep[name];
      replaceRegion(region, markup.text, keep);
    } else {
      drawKeyedList(region, before && !(before instanceof SafeHtml) ? before : null, markup);
    }
    drawn.parts.set(name, markup);
  }
  if (mark && document.activeElement !== mark.element) restoreFocus(mark, holder);
}

/**
 * Puts new markup in a region; the drawn items of its `keep` box, when both the old and the new markup
 * have one, move into the new box instead of being destroyed.
 * @param {Element} region @param {string} text @param {string | undefined} keep
 */
function replaceRegion(region, text, keep) {
  const box = keep ? region.querySelector(keep) : null;
  const items = box ? [...box.children].filter((child) => drawnItems.has(child)) : [];
  if (!items.length || !keep) {
    destroyChartsIn(region);
    region.innerHTML = text;
    return;
  }
  const fresh = document.createElement('template');
  fresh.innerHTML = text;
  const again = fresh.content.querySelector(keep);
  destroyChartsIn(region, again ? items : []);
  if (again) again.append(...items);
  region.replaceChildren(fresh.content);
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
  if (sameFrame && before && box) {
    before.items.forEach(([, markup], i) => {
      if (list.items[i][1].text !== markup.text) {
        destroyChartsIn(box.children[i]);
        box.children[i].outerHTML = list.items[i][1].text;
      }
    });
    if (list.items.length > before.items.length) {
      appendHtml(box, join(list.items.slice(before.items.length).map(([, m]) => m)));
    }
  } else {
    destroyChartsIn(region);
    region.innerHTML = list.head.text + list.items.map(([, m]) => m.text).join('') + list.tail.text;
  }
}

/**
 * @typedef {object} KeyedItem  one element of a box drawn by drawItems
 * @property {string} key
 * @property {SafeHtml} frame    the element with its content box empty
 * @property {SafeHtml} content  what goes in the content box
 * @property {string} [inputs]   what else finishing the content reads: when it changes the item is
 *                               finished again although its markup is the same
 */

/**
 * @typedef {object} DrawnItem  what an element drawn by drawItems was last drawn from
 * @property {string} frame
 * @property {string} content
 * @property {string} inputs
 * @property {Record<string, string>} attributes  the frame's own attributes, class and style apart
 * @property {string[]} classes                   the frame's own classes
 */

/** @type {WeakMap<Element, DrawnItem>} */
const drawnItems = new WeakMap();

/**
 * Draws keyed items into a box: an item whose element is there (its key in `keyAttribute`) keeps it;
 * only a changed frame (classes, attributes, the children around the content box) or a changed content
 * is put in again, and neither touches what other code added to the element (its style, classes of its
 * own). New items are made, items no longer listed are removed with their charts. With `order` the
 * elements follow the list's order (moved only when out of place); otherwise the caller places them.
 * Children without the key attribute are left alone.
 * @param {Element} box
 * @param {KeyedItem[]} items
 * @param {{ keyAttribute: string, contentBox: string, order?: boolean }} how
 * @returns {Element[]} the elements whose content is new or whose inputs changed, to be finished
 */
export function drawItems(box, items, how) {
  // The focus is given back once every item is drawn: the control that takes its place may stand in an
  // item drawn after its own.
  const active = document.activeElement;
  const mark = active && active !== document.body && box.contains(active) ? markFocus(active) : null;
  /** @type {Map<string, Element>} */
  const present = new Map();
  for (const child of box.children) {
    const key = child.getAttribute(how.keyAttribute);
    if (key !== null && !present.has(key)) present.set(key, child);
  }
  /** @type {Element[]} */
  const finish = [];
  let previous = /** @type {Element | null} */ (null);
  for (const item of items) {
    let element = present.get(item.key) || null;
    present.delete(item.key);
    const drawn = element ? drawnItems.get(element) : undefined;
    if (!element || !drawn) {
      const made = makeItem(item, how.contentBox);
      if (element) {
        const old = element;
        destroyChartsIn(old);
        old.replaceWith(made);
      }
      element = made;
      finish.push(element);
    } else {
      const inputs = item.inputs || '';
      if (drawn.frame !== item.frame.text) updateFrame(element, drawn, item, how.contentBox);
      if (drawn.content !== item.content.text) {
        const content = element.querySelector(`:scope > ${how.contentBox}`);
        if (content) {
          destroyChartsIn(content);
          content.innerHTML = item.content.text;
        }
        drawn.content = item.content.text;
        finish.push(element);
      } else if (drawn.inputs !== inputs) finish.push(element);
      drawn.inputs = inputs;
    }
    if (how.order || !element.isConnected || element.parentElement !== box) {
      const at = previous ? previous.nextElementSibling : box.firstElementChild;
      if (at !== element) box.insertBefore(element, at);
    }
    previous = element;
  }
  for (const gone of present.values()) {
    destroyChartsIn(gone);
    gone.remove();
  }
  if (mark && document.activeElement !== mark.element) restoreFocus(mark, box);
  return finish;
}

/**
 * Whether an element was drawn by drawItems and is still as it drew it (false after outside code put
 * another element in its place).
 * @param {Element} element
 */
export function isDrawnItem(element) {
  return drawnItems.has(element);
}

/**
 * Outside code put new content into a drawn item's content box in place (a widget that redraws its own
 * body): the item remembers that markup, so the next drawItems replaces it only when it changes.
 * @param {Element} element  the item @param {string} text  the markup now in its content box
 */
export function noteItemContent(element, text) {
  const drawn = drawnItems.get(element);
  if (drawn) drawn.content = text;
}

/**
 * Forgets how a box's items were drawn, so the next drawItems draws each of them anew.
 * @param {Element | null} box
 */
export function forgetItems(box) {
  if (box) for (const child of box.children) drawnItems.delete(child);
}

/** @param {string} markup */
function parseOne(markup) {
  const holder = document.createElement('template');
  holder.innerHTML = markup;
  return /** @type {Element} */ (holder.content.firstElementChild);
}

/** @param {Element} element */
function ownAttributes(element) {
  /** @type {Record<string, string>} */
  const out = {};
  for (const { name, value } of element.attributes) if (name !== 'class' && name !== 'style') out[name] = value;
  return out;
}

/** @param {KeyedItem} item @param {string} contentBox */
function makeItem(item, contentBox) {
  const element = parseOne(item.frame.text);
  const content = element.querySelector(`:scope > ${contentBox}`);
  if (content) content.innerHTML = item.content.text;
  drawnItems.set(element, {
    frame: item.frame.text,
    content: item.content.text,
    inputs: item.inputs || '',
    attributes: ownAttributes(element),
    classes: [...element.classList],
  });
  return element;
}

/**
 * Puts a changed frame on a kept element: its attributes and classes as the frame says (leaving those
 * other code added), and the children around the content box anew; the content box stays where it is.
 * @param {Element} element @param {DrawnItem} drawn @param {KeyedItem} item @param {string} contentBox
 */
function updateFrame(element, drawn, item, contentBox) {
  const fresh = parseOne(item.frame.text);
  const attributes = ownAttributes(fresh);
  for (const name of Object.keys(drawn.attributes)) if (!(name in attributes)) element.removeAttribute(name);
  for (const [name, value] of Object.entries(attributes)) if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  const classes = [...fresh.classList];
  for (const name of drawn.classes) if (!classes.includes(name)) element.classList.remove(name);
  element.classList.add(...classes);
  const freshStyle = fresh.getAttribute('style');
  if (freshStyle) /** @type {HTMLElement} */ (element).style.cssText += ';' + freshStyle;
  const content = element.querySelector(`:scope > ${contentBox}`);
  const freshContent = fresh.querySelector(`:scope > ${contentBox}`);
  for (const child of [...element.childNodes]) {
    if (child === content) continue;
    if (child instanceof Element) destroyChartsIn(child);
    child.remove();
  }
  const before = [];
  const after = [];
  let seen = false;
  for (const child of [...fresh.childNodes]) {
    if (child === freshContent) seen = true;
    else (seen ? after : before).push(child);
  }
  if (content) {
    content.before(...before);
    content.after(...after);
  } else element.append(...before, ...after);
  Object.assign(drawn, { frame: item.frame.text, attributes, classes });
}

/**
 * Leaves a host: destroys its charts and forgets what it drew.
 * @param {Element} host
 */
export function clearRegions(host) {
  destroyChartsIn(host);
  drawnByHost.delete(host);
}
