// Delegated events: one listener per event type on the document, and markup that names what an element
// does with data attributes instead of inline handlers. `data-action="name"` runs on click; other event
// types use `data-on-<type>="name"` (data-on-change, data-on-input, data-on-keydown …). Arguments travel
// in the element's other data-* attributes. The handler gets the element that carries the attribute and
// the event; handlers run from the innermost element outwards until one stops propagation, as inline
// handlers did.

/** @typedef {(element: HTMLElement, event: Event) => unknown} ActionHandler */

/** @type {Map<string, ActionHandler>} */
const handlers = new Map();

/** Event types handled; the ones that do not bubble are listened to in the capture phase. */
const BUBBLING = ['click', 'dblclick', 'change', 'input', 'keydown', 'keyup', 'submit', 'focusin', 'focusout', 'paste',
  'dragstart', 'dragover', 'dragenter', 'dragleave', 'drop', 'dragend', 'pointerdown', 'contextmenu'];
const CAPTURED = ['toggle', 'close', 'cancel', 'scroll', 'load', 'error'];

/**
 * Registers named handlers. A name is registered once: a second registration is a fault.
 * @param {Record<string, ActionHandler>} map
 */
export function defineActions(map) {
  for (const [name, fn] of Object.entries(map)) {
    if (handlers.has(name)) throw new Error(`Action ${name} is defined twice`);
    if (typeof fn !== 'function') throw new Error(`Action ${name} has no handler`);
    handlers.set(name, fn);
  }
}

/** @param {string} name */
export function hasAction(name) {
  return handlers.has(name);
}

/**
 * Runs a registered action as the markup would (for keyboard paths that reuse a click's handler).
 * @param {string} name
 * @param {HTMLElement} element
 * @param {Event} event
 */
export function runAction(name, element, event) {
  const fn = handlers.get(name);
  if (!fn) throw new Error(`No action named ${name}`);
  return fn(element, event);
}

/** @param {string} type */
function attributeFor(type) {
  return type === 'click' ? 'data-action' : `data-on-${type}`;
}

/** @param {Event} event */
function dispatch(event) {
  const attribute = attributeFor(event.type);
  let node = /** @type {Node | null} */ (event.target);
  if (node && node.nodeType !== Node.ELEMENT_NODE) node = node.parentElement;
  while (node && node.nodeType === Node.ELEMENT_NODE) {
    const element = /** @type {HTMLElement} */ (node);
    const name = element.getAttribute(attribute);
    if (name) {
      const disabled = event.type === 'click' && element.matches(':disabled, [aria-disabled="true"]');
      if (!disabled) {
        const result = runAction(name, element, event);
        if (result && typeof (/** @type {Promise<unknown>} */ (result)).catch === 'function') {
          /** @type {Promise<unknown>} */ (result).catch((error) => reportActionError(error));
        }
      }
      if (event.cancelBubble) return;
    }
    node = element.parentElement;
  }
}

/** @type {(error: unknown) => void} */
let reportActionError = (error) => console.error(error);

/**
 * Where a failed asynchronous action is reported (the transport's error dialog, once it is loaded).
 * @param {(error: unknown) => void} fn
 */
export function onActionError(fn) {
  reportActionError = fn;
}

let installed = false;

/** Starts listening; called once by main.js. */
export function installActions() {
  if (installed) return;
  installed = true;
  for (const type of BUBBLING) document.addEventListener(type, dispatch);
  for (const type of CAPTURED) document.addEventListener(type, dispatch, true);
}
