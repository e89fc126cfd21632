// The focus keeper: the one place that keeps the keyboard focus where the trader is when the page draws
// again under it. Pages, widgets and dialogs call it; none keeps the focus its own way.
//
//   keepFocus(scope, change, replacement?)  runs a change that may replace the focused control (a region
//       drawn again, a dialog's content put in anew); afterwards the focus, with a field's caret, is back
//       on the same control found by its identity (see focus-identity.js), or on what took its place.
//   markFocus(element?)  /  restoreFocus(mark, within?)  the same in two steps, for a change that ends
//       later (after a reply, an animation, a view transition).
//   findAgain(mark, within?)  the marked control, or the one drawn again in its place, or its named
//       successor, without moving the focus (a dialog finds its opener so).
//   focusControl(element)  focuses a control, or a heading or other element made focusable for it
//       (tabindex=-1), and answers whether the focus is there.
//   focusNearest(place)  the nearest sensible control of a place: its first visible control, else its
//       heading; used when a control goes with nothing in its place.
//   focusKey(key, within?)  the visible control that carries a focus key.
//   installFocusKeeper()  the safety net: when a redraw removes or hides the focused control and nothing
//       took the focus, it goes where restoreFocus would put it, never to the page body.
//
// Markup tells the keeper what it cannot guess:
//   data-focus-key="k"        the control's identity, unique in its region or dialog; the control that
//                             takes its place carries the same key;
//   data-focus-successor="k"  when this control is gone, the control with focus key k takes the focus;
//   data-focus-scope          a part of the page whose controls are each other's neighbours.
// When the control is gone and names no successor, the focus goes to its nearest neighbour that is still
// there (the next one, else the one before), then to the first control or the heading of its region or
// dialog.

import { MATCH_RANK, chooseMatch, controlIdentity, identityMatch } from './focus-identity.js';

/** @typedef {import('./focus-identity.js').ControlIdentity} ControlIdentity */

/**
 * @typedef {object} FocusMark  where the focus stood before a change
 * @property {HTMLElement} element
 * @property {ControlIdentity} identity
 * @property {number} ordinal              its place among the controls like it in its place
 * @property {string | null} successor     the focus key of the control that takes its place
 * @property {Array<[ControlIdentity, number]>} after   the controls after it in its place (nearest first)
 * @property {Array<[ControlIdentity, number]>} before  the controls before it (nearest first)
 * @property {[ControlIdentity, number, number] | null} holder  the item it stands in (the nearest ancestor
 *                                         that carries data of its own, inside its place), that item's
 *                                         place among its like, and the control's place within it
 * @property {Element[]} ancestors         its ancestors, nearest first
 * @property {[number | null, number | null, string | null] | null} caret
 */

const CONTROLS = [
  'a[href]', 'button', 'input:not([type="hidden"])', 'select', 'textarea', 'summary', '[tabindex]', '[contenteditable="true"]',
].join(', ');

/** The parts of a page whose controls belong together, the innermost first. */
const PLACES = 'dialog, [data-focus-scope], [role="menu"], [data-region], [role="toolbar"], main, #app';

const HEADINGS = 'h1, h2, h3, h4, [role="heading"]';

/** @param {Element} element */
function attributesOf(element) {
  /** @type {Record<string, string>} */
  const out = {};
  for (const { name, value } of element.attributes) out[name] = value;
  return out;
}

/** @param {Element} element */
export function identityOf(element) {
  return controlIdentity(element.tagName, attributesOf(element));
}

/** Whether an element is drawn (not hidden, not in a closed dialog or a closed details). @param {Element} element */
export function isShown(element) {
  if (!element.isConnected) return false;
  const check = /** @type {any} */ (element).checkVisibility;
  if (typeof check === 'function') return check.call(element, { visibilityProperty: true });
  return element.getClientRects().length > 0;
}

/** Whether the keyboard can stand on an element. @param {Element} element */
export function isControl(element) {
  if (!(element instanceof HTMLElement) || !element.matches(CONTROLS)) return false;
  if (element.matches(':disabled') || element.closest('[inert]')) return false;
  if (element.getAttribute('tabindex') === '-1' && !element.matches('[data-focus-key]')) return false;
  if (element.matches('summary') && !(element.parentElement instanceof HTMLDetailsElement && element.parentElement.firstElementChild === element)) return false;
  return isShown(element);
}

/**
 * The controls of a root in document order (the root itself first when it is one).
 * @param {Element} root @returns {HTMLElement[]}
 */
function controlsIn(root) {
  const list = [...root.querySelectorAll(CONTROLS)];
  if (root.matches(CONTROLS)) list.unshift(root);
  return /** @type {HTMLElement[]} */ (list.filter(isControl));
}

/** The place an element belongs to: its dialog, scope or region. @param {Element} element */
function placeOf(element) {
  return element.closest(PLACES) || document.body;
}

/** The ordinal of an element among the elements of a root that match its identity as well as it does itself. */
function ordinalIn(/** @type {Element} */ root, /** @type {Element} */ element, /** @type {ControlIdentity} */ identity) {
  const kind = identityMatch(identity, identity);
  if (!kind) return 0;
  let n = 0;
  for (const other of root.querySelectorAll(identity.tag)) {
    if (other === element) return n;
    if (identityMatch(identity, identityOf(other)) === kind) n += 1;
  }
  return 0;
}

const NEIGHBOURS = 3;

const STRICT = ['key', 'id', 'exact'];

/**
 * Notes where the focus stands (or a given control), so it can be found again after a change.
 * @param {Element | null} [element]  the control; the focused one when left out
 * @returns {FocusMark | null}  null when nothing but the page body has the focus
 */
export function markFocus(element = document.activeElement) {
  if (!(element instanceof HTMLElement) || element === document.body || element === document.documentElement) return null;
  const identity = identityOf(element);
  const place = placeOf(element);
  const controls = controlsIn(place);
  const at = controls.indexOf(element);
  /** @param {Element} other @returns {[ControlIdentity, number]} */
  const neighbour = (other) => {
    const id = identityOf(other);
    return [id, ordinalIn(place, other, id)];
  };
  const after = at < 0 ? [] : controls.slice(at + 1, at + 1 + NEIGHBOURS).map(neighbour);
  const before = at < 0 ? [] : controls.slice(Math.max(0, at - NEIGHBOURS), at).reverse().map(neighbour);
  /** @type {Element[]} */
  const ancestors = [];
  for (let up = element.parentElement; up; up = up.parentElement) ancestors.push(up);
  let holder = null;
  for (const up of ancestors) {
    if (up === place || !place.contains(up)) break;
    const id = identityOf(up);
    if (!id.key && !id.id && !Object.keys(id.data).some((name) => !name.startsWith('data-on-') && name !== 'data-action')) continue;
    holder = /** @type {[ControlIdentity, number, number]} */ ([id, ordinalIn(place, up, id), ordinalIn(up, element, identity)]);
    break;
  }
  let caret = null;
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
    try {
      caret = /** @type {[number | null, number | null, string | null]} */ ([element.selectionStart, element.selectionEnd, element.selectionDirection]);
    } catch (_) {
      caret = null;  // fields without a caret (number, check box) throw on selection reads
    }
  }
  return {
    element, identity, ordinal: ordinalIn(place, element, identity), successor: element.getAttribute('data-focus-successor'),
    after, before, holder, ancestors, caret,
  };
}

/**
 * The visible control in a root that matches an identity best.
 * @param {Element} root @param {ControlIdentity} identity @param {number} [ordinal]
 * @param {string[]} [kinds]  the kinds of match accepted (see identityMatch)
 * @param {boolean} [control]  only an element the keyboard can stand on (false: any shown element)
 * @returns {HTMLElement | null}
 */
export function findControl(root, identity, ordinal = 0, kinds = MATCH_RANK, control = true) {
  const selector = identity.key ? `[data-focus-key="${CSS.escape(identity.key)}"]` : identity.id ? `[id="${CSS.escape(identity.id)}"]` : identity.tag;
  const all = [...root.querySelectorAll(selector)];
  if (root.matches(selector)) all.unshift(root);
  const candidates = all.map((item) => ({ item, identity: identityOf(item) }));
  const chosen = chooseMatch(identity, candidates, ordinal, kinds);
  const usable = (/** @type {Element} */ element) => isShown(element) && !(control && element.matches(':disabled'));
  if (chosen && usable(chosen)) return /** @type {HTMLElement} */ (chosen);
  // The one at that place is hidden (the pinned copy of a toolbar): the first shown one of the same kind.
  const shown = candidates.filter((c) => usable(c.item));
  return /** @type {HTMLElement | null} */ (chooseMatch(identity, shown, 0, kinds));
}

/**
 * The visible control that carries a focus key, within a root (the whole page when left out).
 * @param {string} key @param {ParentNode} [within]
 * @returns {HTMLElement | null}
 */
export function focusKey(key, within = document) {
  for (const element of within.querySelectorAll(`[data-focus-key="${CSS.escape(key)}"]`)) {
    if (element instanceof HTMLElement && isShown(element)) return element;
  }
  return null;
}

/**
 * Focuses an element; a heading or another element the keyboard cannot stand on is made focusable for
 * it (tabindex=-1), and a control inside a closed menu gives the focus to the menu's button. Answers
 * whether the focus is there.
 * @param {Element | null | undefined} element @param {{ preventScroll?: boolean }} [options]
 */
export function focusControl(element, options = { preventScroll: true }) {
  if (!(element instanceof HTMLElement) || !element.isConnected) return false;
  // A control in a closed menu stands behind the menu's own button.
  const menu = isShown(element) ? null : element.closest('details:not([open])');
  const summary = menu && menu.querySelector(':scope > summary');
  const target = summary instanceof HTMLElement && isShown(summary) ? summary : element;
  if (!target.matches(CONTROLS) && !target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
  target.focus(options);
  return document.activeElement === target;
}

/**
 * Focuses the nearest sensible control of a place: its first visible control, else its heading.
 * @param {Element | null | undefined} place
 */
export function focusNearest(place) {
  if (!place || !place.isConnected) return false;
  const first = controlsIn(place)[0];
  if (first && focusControl(first)) return true;
  const heading = [...place.querySelectorAll(HEADINGS)].find(isShown);
  return heading ? focusControl(heading) : false;
}

/** The topmost open modal dialog, if any. */
function openDialogOnTop() {
  const open = document.querySelectorAll('dialog[open]');
  return open.length ? open[open.length - 1] : null;
}

/**
 * Where a marked control stands now and what surrounds the place it stood in.
 * @param {FocusMark} mark @param {Element} [within]
 */
function placesOf(mark, within) {
  const kept = mark.ancestors.find((up) => up.isConnected && up !== document.body && up !== document.documentElement) || null;
  const dialog = /** @type {HTMLDialogElement | null} */ (mark.ancestors.find((up) => up instanceof HTMLDialogElement) || null);
  const place = kept ? placeOf(kept) : null;
  const wide = dialog || document.querySelector('#app') || document.body;
  const roots = /** @type {Element[]} */ ([within, kept, place, wide].filter((root, i, all) => root && root.isConnected && all.indexOf(root) === i));
  return { kept, dialog, place, wide, roots };
}

/**
 * The marked control itself when it is still shown, else the control drawn again in its place (found by
 * its identity, first inside the same item: the same goal row, the same widget), else its named
 * successor; null when none of them is there.
 * @param {FocusMark | null} mark
 * @param {Element} [within]  where the redrawn control is looked for first (what the change replaced)
 * @returns {HTMLElement | null}
 */
export function findAgain(mark, within) {
  if (!mark) return null;
  const { element } = mark;
  // A control in a closed menu is still there: focusControl gives the focus to the menu's button.
  if (element.isConnected && !element.matches(':disabled') && (isShown(element) || element.closest('details:not([open])'))) return element;
  const { wide, roots } = placesOf(mark, within);
  if (mark.holder) {
    const [identity, ordinal, inside] = mark.holder;
    for (const root of roots) {
      const item = findControl(root, identity, ordinal, STRICT, false);
      const again = item && findControl(item, mark.identity, inside);
      if (again) return again;
    }
  }
  // Across the whole page or dialog only a match by key, id or all of its data counts: a loose match
  // there could be a control of another region.
  for (const root of roots) {
    const again = findControl(root, mark.identity, mark.ordinal, root === wide && roots.length > 1 ? STRICT : MATCH_RANK);
    if (again) return again;
  }
  return mark.successor ? focusKey(mark.successor, wide) : null;
}

/**
 * Gives the focus back after a change: to the marked control when it is still there, else to what
 * findAgain finds in its place, its nearest neighbour still there, or the first control or heading of its
 * region or dialog. Answers whether the focus was placed.
 * @param {FocusMark | null} mark
 * @param {Element} [within]  where the redrawn control is looked for first (what the change replaced)
 */
export function restoreFocus(mark, within) {
  if (!mark) return false;
  if (mark.element === document.activeElement && isShown(mark.element)) return true;
  const { kept, dialog, place, wide, roots } = placesOf(mark, within);
  if (dialog && (!dialog.isConnected || !dialog.open)) return false;  // the dialog's own closing places the focus
  const again = findAgain(mark, within);
  if (again && focusControl(again)) {
    if (again !== mark.element) putCaret(again, mark.caret);
    return true;
  }
  /** @param {HTMLElement | null | undefined} found */
  const take = (found) => Boolean(found) && focusControl(found);
  for (const root of roots) {
    if (root === wide) continue;
    for (const [identity, ordinal] of [...mark.after, ...mark.before]) {
      if (take(findControl(root, identity, ordinal))) return true;
    }
  }
  // The whole page body was drawn anew (another page): its heading, else its first control.
  const main = kept && kept.matches('#app') ? kept.querySelector(':scope > main') : null;
  if (main) {
    const heading = [...main.querySelectorAll(HEADINGS)].find(isShown);
    if ((heading && focusControl(heading)) || focusNearest(main)) return true;
  }
  if (kept && focusNearest(kept)) return true;
  // Nothing left where it stood: the nearest control after that place on the page or in the dialog, else
  // the one before it, else a heading.
  if (kept) {
    const page = dialog || kept.closest('main') || wide;
    const controls = controlsIn(page);
    const next = controls.find((c) => Boolean(kept.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING) && !kept.contains(c));
    const previous = controls.filter((c) => Boolean(kept.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_PRECEDING)).pop();
    if (take(next || previous)) return true;
    for (const root of [place, page]) {
      const heading = root && [...root.querySelectorAll(HEADINGS)].find(isShown);
      if (heading && focusControl(heading)) return true;
    }
  }
  return focusNearest(wide);
}

/** @param {HTMLElement} element @param {FocusMark['caret']} caret */
function putCaret(element, caret) {
  if (!caret || !(element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)) return;
  try {
    element.setSelectionRange(caret[0], caret[1], /** @type {'forward' | 'backward' | 'none'} */ (caret[2] || 'none'));
  } catch (_) {
    // not a field with a caret
  }
}

/**
 * Runs a change; when the focus was inside `scope`, it is given back afterwards (see restoreFocus).
 * @param {Element} scope     what the change may replace
 * @param {() => void} change
 * @param {Element} [replacement]  where the new markup is when the scope itself was replaced
 */
export function keepFocus(scope, change, replacement = scope) {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || !scope.contains(active)) {
    change();
    return;
  }
  const mark = markFocus(active);
  change();
  if (active.isConnected && document.activeElement === active) return;
  restoreFocus(mark, replacement);
}

// ---- the safety net ----

/** Where the focus stood last, noted as it arrives. @type {FocusMark | null} */
let last = null;
let installed = false;

/** The focus fell to the page body because its control was removed or hidden: put it back. */
function catchFall() {
  const active = document.activeElement;
  if (active && active !== document.body && active !== document.documentElement) return;
  const mark = last;
  if (!mark || (mark.element.isConnected && isShown(mark.element))) return;
  if (restoreFocus(mark)) return;
  // The control's dialog is gone: the dialog on top, else the page.
  const top = openDialogOnTop();
  if (top) focusNearest(top);
}

let pending = false;
function catchFallSoon() {
  if (pending) return;
  pending = true;
  queueMicrotask(() => {
    pending = false;
    catchFall();
  });
}

/** Watches the focus: a control removed or hidden under it hands the focus on instead of dropping it. */
export function installFocusKeeper() {
  if (installed) return;
  installed = true;
  document.addEventListener('focusin', (event) => {
    const target = event.target;
    if (target instanceof HTMLElement && target !== document.body) last = markFocus(target);
  }, true);
  // A hidden control loses the focus with a focusout that names no new target.
  document.addEventListener('focusout', (event) => {
    if (!/** @type {FocusEvent} */ (event).relatedTarget) requestAnimationFrame(catchFall);
  }, true);
  new MutationObserver(() => {
    if (last && !last.element.isConnected) catchFallSoon();
  }).observe(document.body, { childList: true, subtree: true });
}
