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
//   focusNearest(place)  where the focus goes in a place it arrives at with no control named: its first
//       field, else its heading, else the place itself; never a button, whose Enter would act.
//   focusKey(key, within?)  the visible control that carries a focus key.
//   focusScreen(screen, { status? })  where a screen a press opened (a later step, a finale, a restored
//       draft, a review card, a day summary) takes the focus: its heading, or its status line first.
//   focusPageHeading()  the heading of the page on show, one the eye can see: where a press that changed
//       the page leaves it.
//   removeRow(row, change)  runs a change that removes a row of a list; the focus, when it stood in the
//       row, goes to the row now at its place (else the one before it) as a whole, else to the list.
//   holdDisabled(control, off)  disables a control, or while it holds the focus holds it (aria-disabled)
//       so the focus stays on it; enables it again either way. Every disabling and enabling goes here.
//   holdWhile(control, command)  runs a control's command with the control held: a second press while
//       it runs does nothing.
//   installFocusKeeper()  the safety net: when the focus falls to the page body while its dialog or page
//       stays (a redraw removed or hid its control, a control was disabled under it, its dialog closed
//       with nothing to give it to), it goes where restoreFocus would put it, else to the page's heading.
//
// The rule, and its test is the next Enter: after a press, a second Enter does the same thing again or
// nothing.
//   - A pressed control that stays keeps the focus, also while busy or at the end of its range: it is
//     held with aria-disabled, never disabled, and a press on it does nothing meanwhile (a control drawn
//     again disabled where the focused one stood is held so too). A refusal leaves the focus on it.
//   - A pressed control that goes gives the focus to the successor its screen names; where none is named,
//     to the row that took its place in its list (the row as a whole), else to the first field or the
//     heading of what replaced it (a dialog's new step, the region). The focus never moves to another
//     button by nearness: a neighbour may close, save, apply, add, delete or leave.
//   - A press that opens a screen (a dialog's later step, a finale, a restored draft, a review card, a
//     day summary) leaves the focus on its heading or status line, never on a control of it.
//   - A press that changes the page leaves the focus on the new page's heading.
//
// Markup tells the keeper what it cannot guess:
//   data-focus-key="k"        the control's identity, unique in its region or dialog; the control that
//                             takes its place carries the same key;
//   data-focus-successor="k"  when this control is gone, the control with focus key k takes the focus;
//   data-focus-scope          a part of the page that is a place of its own (its first field or heading
//                             takes the focus when a control in it goes).
//   data-focus-row="k"        a row of a list (a contract, a window, a screenshot), k unique in its list:
//                             the item its controls stand in, whatever other data they carry; a like
//                             control of another row never stands for one whose row went;
//   data-focus-list="k"       the list such rows stand in, k unique in its region or dialog: when its
//                             last row goes, the list takes the focus (its heading, else itself).
//   data-focus-reveal         a control its styles show only on hover: it counts as shown, and while it
//                             takes or holds the focus (data-focus-shown, :focus) its styles show it.

import { MATCH_RANK, chooseMatch, controlIdentity, identityMatch } from './focus-identity.js';

/** @typedef {import('./focus-identity.js').ControlIdentity} ControlIdentity */

/**
 * @typedef {object} FocusMark  where the focus stood before a change
 * @property {HTMLElement} element
 * @property {ControlIdentity} identity
 * @property {number} ordinal              its place among the controls like it in its place
 * @property {string | null} successor     the focus key of the control that takes its place
 * @property {[ControlIdentity, number, number] | null} holder  the item it stands in (the nearest ancestor
 *                                         that carries data of its own, inside its place), that item's
 *                                         place among its like, and the control's place within it
 * @property {Array<[ControlIdentity, number]>} rows  the items beside that item in its list: those after
 *                                         it (nearest first), then those before it (nearest first)
 * @property {Element | null} item         that item itself
 * @property {boolean} row                 whether the item is a row of a list: marked so (data-focus-row),
 *                                         or told from its like only by its place among them
 * @property {Element[]} beside            the elements of those items, in the same order
 * @property {[ControlIdentity, number] | null} list  the list the item stands in (data-focus-list)
 * @property {Element[]} ancestors         its ancestors, nearest first
 * @property {[number | null, number | null, string | null] | null} caret
 */

const CONTROLS = [
  'a[href]', 'button', 'input:not([type="hidden"])', 'select', 'textarea', 'summary', '[tabindex]', '[contenteditable="true"]',
].join(', ');

/** The parts of a page whose controls belong together, the innermost first. */
const PLACES = 'dialog, [data-focus-scope], [role="menu"], [data-region], [role="toolbar"], main, #app';

const HEADINGS = 'h1, h2, h3, h4, [role="heading"]';

/** Controls shown only on hover (data-focus-reveal): their styles show them while they hold the focus. */
const REVEALED = '[data-focus-reveal]';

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
  if (element.matches(REVEALED) && element.parentElement && isShown(element.parentElement)) return true;
  const check = /** @type {any} */ (element).checkVisibility;
  if (typeof check === 'function') return check.call(element, { visibilityProperty: true });
  return element.getClientRects().length > 0;
}

/**
 * Whether an element shows to the eye: drawn, and not text kept for screen readers only (clipped to a
 * pixel), where a focus ring would show nowhere.
 * @param {Element} element
 */
export function isSeen(element) {
  if (!isShown(element)) return false;
  const box = element.getBoundingClientRect();
  return box.width > 1 && box.height > 1;
}

/** The first heading of a root that shows to the eye. @param {ParentNode} root @param {string} [selector] */
function seenHeading(root, selector = HEADINGS) {
  return /** @type {HTMLElement | null} */ ([...root.querySelectorAll(selector)].find(isSeen) || null);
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

/** Fields: the controls whose Enter types or chooses rather than acts. */
const FIELDS = 'input:not([type="hidden"], [type="button"], [type="submit"], [type="reset"], [type="image"], [type="file"]), select, textarea, [contenteditable="true"]';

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
  /** @type {Element[]} */
  const ancestors = [];
  for (let up = element.parentElement; up; up = up.parentElement) ancestors.push(up);
  let holder = null;
  /** @type {Array<[ControlIdentity, number]>} */
  let rows = [];
  /** @type {Element | null} */
  let item = null;
  let row = false;
  /** @type {Element[]} */
  let beside = [];
  /** @type {[ControlIdentity, number] | null} */
  let list = null;
  // A row marked as one is the item, even when a nearer element carries data of its own.
  const marked = ancestors.find((up) => up.hasAttribute('data-focus-row') && up !== place && place.contains(up));
  for (const up of ancestors) {
    if (up === place || !place.contains(up)) break;
    if (marked && up !== marked) continue;
    const id = identityOf(up);
    if (!id.key && !id.id && !Object.keys(id.data).some((name) => !name.startsWith('data-on-') && name !== 'data-action')) continue;
    const ordinal = ordinalIn(place, up, id);
    holder = /** @type {[ControlIdentity, number, number]} */ ([id, ordinal, ordinalIn(up, element, identity)]);
    item = up;
    const names = Object.keys(id.data).sort().join();
    /** @param {'nextElementSibling' | 'previousElementSibling'} way */
    const near = (way) => {
      /** @type {Element[]} */
      const found = [];
      for (let other = up[way]; other && found.length < NEIGHBOURS; other = other[way]) {
        if (other.tagName !== up.tagName) continue;
        // Items of one list carry the same kinds of data (a goal's id, period and state).
        if (Object.keys(identityOf(other).data).sort().join() !== names || !isShown(other)) continue;
        found.push(other);
      }
      return found;
    };
    beside = [...near('nextElementSibling'), ...near('previousElementSibling')];
    rows = beside.map((other) => {
      const its = identityOf(other);
      return /** @type {[ControlIdentity, number]} */ ([its, ordinalIn(place, other, its)]);
    });
    // A row of a list when marked so, or when its data is that of its neighbours too (a contract row's
    // kind): then only its place tells it, and a removal gives that place to the next row.
    row = up === marked || (beside.length > 0 && rows.some(([its]) => identityMatch(id, its) === 'exact'));
    const holds = up.closest('[data-focus-list]');
    if (holds && holds !== up && place.contains(holds)) {
      const its = identityOf(holds);
      list = [its, ordinalIn(place, holds, its)];
    }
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
    holder, rows, item, row, beside, list, ancestors, caret,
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
  // A disabled control drawn in the place of the one that had the focus is held (see focusControl).
  const usable = (/** @type {Element} */ element) => isShown(element) && !(control && element.matches(':disabled') && !element.hasAttribute('disabled'));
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
  // A control drawn disabled where the focused one stood (an arrow at the end of its range, a button
  // busy with its own press) is held instead, so the focus stays on it.
  if (target.hasAttribute('disabled') && target.matches(':disabled')) holdFocused(target);
  if (!target.matches(CONTROLS) && !target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
  // A control shown only on hover is shown for the focus to arrive; once there, its focus shows it.
  if (target.matches(REVEALED)) {
    target.setAttribute('data-focus-shown', '');
    target.addEventListener('focusout', () => target.removeAttribute('data-focus-shown'), { once: true });
  }
  target.focus(options);
  if (document.activeElement !== target) target.removeAttribute('data-focus-shown');
  return document.activeElement === target;
}

/**
 * Marks a control held: enabled for the focus, aria-disabled for everything else. While held, its
 * `disabled` property speaks for the hold, so a script that enables it by writing `disabled = false`
 * lets the hold go too, and one that disables it again keeps it held.
 * @param {HTMLElement} control
 */
function holdFocused(control) {
  control.removeAttribute('disabled');
  control.setAttribute('aria-disabled', 'true');
  control.setAttribute('data-focus-held', '');
  if ('disabled' in control && !Object.prototype.hasOwnProperty.call(control, 'disabled')) {
    Object.defineProperty(control, 'disabled', {
      configurable: true,
      get: () => control.hasAttribute('data-focus-held') || control.hasAttribute('disabled'),
      set: (value) => {
        if (!value) {
          releaseHold(control);
          return;
        }
        delete /** @type {any} */ (control).disabled;
        holdDisabled(control, true);
      },
    });
  }
}

/** Lets a held control go, and enables it. @param {HTMLElement} control */
function releaseHold(control) {
  if (Object.prototype.hasOwnProperty.call(control, 'disabled')) delete /** @type {any} */ (control).disabled;
  if ('disabled' in control) /** @type {HTMLButtonElement} */ (control).disabled = false;
  control.removeAttribute('aria-disabled');
  control.removeAttribute('data-focus-held');
}

/**
 * Disables a control, or enables it again. A control that holds the focus (or is about to, as the one
 * just pressed) is not disabled but held: aria-disabled, so the focus stays on it and a press does
 * nothing until it is enabled again; a press on a held control is stopped by the keeper. Every script
 * that disables or enables a control does it here, so that a hold always lets go when its control is
 * enabled.
 * @param {Element | null | undefined} control @param {boolean} off
 */
export function holdDisabled(control, off) {
  if (!(control instanceof HTMLElement)) return;
  if (!off) {
    releaseHold(control);
  } else if (document.activeElement === control || control.hasAttribute('data-focus-held')) {
    holdFocused(control);
  } else if ('disabled' in control) {
    /** @type {HTMLButtonElement} */ (control).disabled = true;
  } else {
    control.setAttribute('aria-disabled', 'true');
  }
}

/** Controls whose command runs now, and the names of the commands that run. */
const runningControls = new WeakSet();
/** @type {Set<string>} */
const runningCommands = new Set();

/** Whether a control takes no press now: disabled, held, or running its command. @param {Element} control */
export function isHeld(control) {
  return control.matches(':disabled') || control.getAttribute('aria-disabled') === 'true' || runningControls.has(control);
}

/**
 * Runs a control's command while the control is held (see holdDisabled): a press on it meanwhile, from
 * the keyboard or the pointer, does nothing, so a save-and-move-on sends its command once and moves on
 * once. The command is known by a name too (the control's data-action when none is given), so that a
 * control drawn again while the command runs takes no press either. When the command ends, the control,
 * if it is still there, is let go (a caller that wants it off then says so after). Answers the command's
 * result, or undefined when it was already running.
 * @template T
 * @param {Element | null | undefined} control
 * @param {() => T | Promise<T>} command
 * @param {string} [name]
 * @returns {Promise<T | undefined>}
 */
export async function holdWhile(control, command, name = control?.getAttribute('data-action') || '') {
  if (name && runningCommands.has(name)) return undefined;
  if (control && isHeld(control)) return undefined;
  if (name) runningCommands.add(name);
  const held = control instanceof HTMLElement ? control : null;
  if (held) {
    runningControls.add(held);
    holdDisabled(held, true);
  }
  try {
    return await command();
  } finally {
    if (name) runningCommands.delete(name);
    if (held) {
      runningControls.delete(held);
      if (held.isConnected) holdDisabled(held, false);
    }
  }
}

/** The first field of a place, else its heading. @param {Element | null | undefined} place */
function fieldOrHeading(place) {
  if (!place || !place.isConnected) return null;
  const field = [...place.querySelectorAll(FIELDS)].find(isControl);
  if (field) return /** @type {HTMLElement} */ (field);
  return seenHeading(place);
}

/**
 * Focuses what a place offers when the focus arrives with no control named: its first field, else its
 * heading, else the place itself as a whole. Never a button, whose Enter would act.
 * @param {Element | null | undefined} place
 */
export function focusNearest(place) {
  if (!place || !place.isConnected) return false;
  const found = fieldOrHeading(place);
  if (found && focusControl(found)) return true;
  return place instanceof HTMLElement && place !== document.body && isShown(place) && focusControl(place);
}

/** A status line of a place that says something now (a restored draft, a save's outcome). @param {Element} place */
function statusLine(place) {
  const found = [...place.querySelectorAll('[role="status"]')].find((el) => isShown(el) && (el.textContent || '').trim() !== '');
  return /** @type {HTMLElement | null} */ (found || null);
}

/**
 * Opens a screen that a press brought up (a dialog's later step, a finale, a restored draft, a review
 * card, a day summary) on its heading, or first on its status line when that is what it has to say
 * (a draft picked up again); else what focusNearest finds. Never on a control whose Enter would close,
 * save, add or move on at once: the press that opened it may come again. Answers whether the focus is there.
 * @param {Element | null | undefined} screen
 * @param {{ status?: boolean }} [options]
 */
export function focusScreen(screen, { status = false } = {}) {
  if (!screen || !screen.isConnected) return false;
  const said = status ? statusLine(screen) : null;
  if (said && focusControl(said)) return true;
  const heading = seenHeading(screen);
  if (heading && focusControl(heading)) return true;
  return focusNearest(screen);
}

/**
 * The heading of the page on show that the eye can see (a heading kept for screen readers only would
 * take the focus with no ring anywhere): its own, else the top bar's (the Dashboard's greeting), else a
 * section's (a widget's title).
 * @returns {HTMLElement | null}
 */
export function pageHeading() {
  const main = document.querySelector('#app > main');
  if (!main) return null;
  return seenHeading(main, 'h1') || seenHeading(document, '#app .qm-topbar h1') || seenHeading(main);
}

/**
 * Puts the focus on the heading of the page on show (a press that changed the page, a guide that ended,
 * a dialog whose opener went with the page), else on its first field, else the page as a whole.
 */
export function focusPageHeading() {
  const main = document.querySelector('#app > main');
  if (!main) return false;
  const headingOf = pageHeading;
  const heading = headingOf();
  if (heading) return focusControl(heading);
  if (!focusNearest(main)) return false;
  // A page that draws its heading once its data is in: the focus moves on to it then, unless the
  // trader has moved it meanwhile.
  const waiting = document.activeElement;
  const watch = new MutationObserver(() => {
    if (!main.isConnected || document.activeElement !== waiting) {
      watch.disconnect();
      return;
    }
    const drawn = headingOf();
    if (!drawn) return;
    watch.disconnect();
    focusControl(drawn);
  });
  watch.observe(main, { childList: true, subtree: true });
  return true;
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
 * The item the marked control stood in, found again (the same goal row, the same widget), or null when
 * it is gone or the control stood in none.
 * @param {FocusMark} mark @param {Element[]} roots
 */
function holderAgain(mark, roots) {
  if (!mark.holder) return null;
  const { item } = mark;
  if (item && item.isConnected && isShown(item)) return item;
  // A row gone from a list that stays: the row now at its place is another row, not it drawn again.
  if (mark.row && item && !item.isConnected && mark.ancestors[mark.ancestors.indexOf(item) + 1]?.isConnected) return null;
  const [identity, ordinal] = mark.holder;
  for (const root of roots) {
    const found = findControl(root, identity, ordinal, STRICT, false);
    if (found) return found;
  }
  return null;
}

/**
 * The list a marked control's row stood in, found again (data-focus-list), else the element that held
 * the row when it is still there.
 * @param {FocusMark} mark @param {Element[]} roots
 */
function listAgain(mark, roots) {
  if (mark.list) {
    const [identity, ordinal] = mark.list;
    for (const root of roots) {
      const found = findControl(root, identity, ordinal, ['key', 'id', 'exact'], false);
      if (found) return found;
    }
    return null;
  }
  const holding = mark.item ? mark.ancestors[mark.ancestors.indexOf(mark.item) + 1] : null;
  return holding && holding.isConnected ? holding : null;
}

/**
 * What takes the focus for a list whose last row went: a heading of its own, else the list itself when
 * it shows something, else the heading of the section it stands in. Never its "Add", whose Enter adds.
 * @param {Element} list @returns {HTMLElement | null}
 */
function listFocus(list) {
  const own = [...list.querySelectorAll(HEADINGS)].find(isShown);
  if (own) return /** @type {HTMLElement} */ (own);
  if (list instanceof HTMLElement && isShown(list) && list.getBoundingClientRect().height > 0) return list;
  const stop = placeOf(list);
  for (let up = list.parentElement; up && up !== stop.parentElement; up = up.parentElement) {
    const heading = [...up.querySelectorAll(':scope > :is(h1, h2, h3, h4, legend, [role="heading"]), :scope > header :is(h1, h2, h3, h4)')].find(isShown);
    if (heading) return /** @type {HTMLElement} */ (heading);
  }
  return null;
}

/**
 * The marked control itself when it is still shown, else the control drawn again in its place (found by
 * its identity, first inside the same item: the same goal row, the same widget), else its named
 * successor; null when none of them is there. When the item of a list it stood in is gone, only a
 * control with its focus key or id stands for it: a like control of another item is that item's.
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
  // The control itself, disabled where it stands, is not held here: its owner enables it again in place.
  const other = (/** @type {HTMLElement | null} */ found) => (found && found !== element ? found : null);
  const item = holderAgain(mark, roots);
  if (item && mark.holder) {
    const again = other(findControl(item, mark.identity, mark.holder[2]));
    if (again) return again;
  }
  // An item of a list that is gone took its control along; an item alone in its place (a panel whose
  // data tells its options) may have been drawn again with other data, and its control is looked for.
  // A row of a list that went took its controls along, even the last one.
  const gone = Boolean(mark.holder && !item && (mark.rows.length || mark.row));
  // Across the whole page or dialog only a match by key, id or all of its data counts: a loose match
  // there could be a control of another region.
  for (const root of roots) {
    const kinds = gone ? ['key', 'id'] : root === wide && roots.length > 1 ? STRICT : MATCH_RANK;
    const again = other(findControl(root, mark.identity, mark.ordinal, kinds));
    if (again) return again;
  }
  return mark.successor ? focusKey(mark.successor, wide) : null;
}

/**
 * Gives the focus back after a change: to the marked control when it is still there, else to what
 * findAgain finds in its place (itself drawn again, or its named successor). Else, with nothing named,
 * to what replaced it: the item that took its place in its list (as a whole), the first field or the
 * heading of the item, the new markup, the region, the dialog; the heading of a page drawn anew. Never
 * to another button, whose Enter would do something the trader did not ask for, and never to the page
 * body. Answers whether the focus was placed.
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
  /** @param {Element | null | undefined} found */
  const take = (found) => Boolean(found) && focusControl(found);
  /** @param {Element | null | undefined} root @param {boolean} headingFirst */
  const arrive = (root, headingFirst) => {
    if (!root || !root.isConnected || !isShown(root)) return false;
    if (headingFirst && take(seenHeading(root))) return true;
    return take(fieldOrHeading(root));
  };
  const item = holderAgain(mark, roots);
  if (item) {
    // The item stays (its control went, another stands in it): its first field or heading, else itself.
    if (take(fieldOrHeading(item)) || take(item)) return true;
  } else if (mark.holder) {
    // The item went: the one that took its place in the list, else the one before it, as a whole.
    for (const other of mark.beside) {
      if (other.isConnected && isShown(other) && take(other)) return true;
    }
    for (const root of roots) {
      for (const [identity, ordinal] of mark.rows) {
        if (take(findControl(root, identity, ordinal, STRICT, false))) return true;
      }
    }
    // The last row of a list went: the list, or its heading.
    const list = mark.row ? listAgain(mark, roots) : null;
    if (list && take(listFocus(list))) return true;
  }
  if (within && within !== wide && arrive(within, false)) return true;
  // The whole page body was drawn anew (another page): its heading, else its first field.
  const main = kept && kept.matches('#app') ? kept.querySelector(':scope > main') : null;
  if (main && arrive(main, true)) return true;
  if (kept && kept !== wide && !kept.matches(PLACES) && arrive(kept, false)) return true;
  for (const root of [place, dialog || (kept && kept.closest('main'))]) {
    if (root && root !== document.body && arrive(root, true)) return true;
  }
  if (!dialog && focusPageHeading()) return true;
  return focusNearest(wide);
}

/** The rows of a list like a given row: those marked as rows, else its like children. @param {Element} list @param {Element} row */
function rowsOf(list, row) {
  const kind = row.classList[0];
  const all = row.hasAttribute('data-focus-row')
    ? [...list.querySelectorAll('[data-focus-row]')]
    : [...list.children].filter((other) => other.tagName === row.tagName && (!kind || other.classList.contains(kind)));
  return all.filter(isShown);
}

/**
 * Runs a change that removes a row of a list (a contract, a trading window, a screenshot), and may draw
 * the list anew. When the focus stood in that row, it goes to the row now at its place, else the one
 * before it, as a whole (never to a like control of another row, whose Enter would remove that row
 * too); with no row left, to the list's heading or the list itself (never its "Add"). A change that
 * answers false removed nothing (a refusal): the focus stays where the press left it.
 * @param {Element} row  the row, inside its list (data-focus-list, else its parent element)
 * @param {() => (unknown | Promise<unknown>)} change
 */
export async function removeRow(row, change) {
  const active = document.activeElement;
  const mark = active instanceof HTMLElement && row.contains(active) ? markFocus(active) : null;
  const list = row.closest('[data-focus-list]') || row.parentElement;
  const key = list && list.getAttribute('data-focus-list');
  const index = list ? rowsOf(list, row).indexOf(row) : -1;
  const scope = list ? placeOf(list) : document.body;
  const removed = await change();
  if (!mark) return;
  if (removed === false || !list || index < 0) {
    // Nothing went (a refusal): the press's control keeps the focus, unless it fell to the page body.
    const now = document.activeElement;
    if (!now || now === document.body) restoreFocus(mark);
    return;
  }
  const within = scope.isConnected ? scope : document.body;
  const again = list.isConnected ? list
    : key ? [...within.querySelectorAll(`[data-focus-list="${CSS.escape(key)}"]`)].find(isShown) || null : null;
  if (again) {
    const rows = rowsOf(again, row);
    if (focusControl(rows[index] || rows[index - 1]) || focusControl(listFocus(again))) return;
  }
  restoreFocus(mark);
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

/**
 * The focus fell to the page body while its dialog or page stays, because its control was removed,
 * hidden or disabled under it: put it where restoreFocus would.
 */
function catchFall() {
  const active = document.activeElement;
  if (active && active !== document.body && active !== document.documentElement) return;
  if (!document.hasFocus()) return;  // the window itself lost the focus
  const mark = last;
  if (!mark) return;
  const { element } = mark;
  // Still there and usable: the focus was let go on purpose (a click on the page's background, a blur).
  if (element.isConnected && isShown(element) && !element.matches(':disabled')) return;
  if (restoreFocus(mark)) return;
  // The control's dialog is gone: the dialog on top, else the page's heading (the dialog's own closing
  // may still give the focus back to its opener after this).
  const top = openDialogOnTop();
  if (top) focusNearest(top);
  else focusPageHeading();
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
  // A held control (see holdDisabled) takes the focus but no press.
  for (const type of ['click', 'dblclick']) {
    document.addEventListener(type, (event) => {
      const target = event.target instanceof Element ? event.target.closest(CONTROLS) : null;
      if (!target || target.getAttribute('aria-disabled') !== 'true' || !target.matches('button, [role="button"], a, input')) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    }, true);
  }
  // A hidden control loses the focus with a focusout that names no new target.
  document.addEventListener('focusout', (event) => {
    if (!/** @type {FocusEvent} */ (event).relatedTarget) requestAnimationFrame(catchFall);
  }, true);
  new MutationObserver(() => {
    if (!last) return;
    const active = document.activeElement;
    if (!last.element.isConnected || !active || active === document.body) catchFallSoon();
  }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled', 'hidden', 'inert', 'class', 'open'] });
}
