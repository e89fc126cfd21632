// Modal dialogs: one way to open them (focus moves inside, Escape closes, focus goes back to the
// element that opened them), and the message dialogs that stand in for alert and confirm. Every dialog
// carries the class qm-dialog, whose styles keep it inside the window at any size and scale: the body
// scrolls while the head and the actions stay in view.

import { html, setHtml } from './html.js';
import { findAgain, focusControl, focusNearest, focusPageHeading, isSeen, isShown, markFocus, restoreFocus } from './focus.js';

/**
 * @typedef {object} DialogOptions
 * @property {string} className      classes of the <dialog> (styles and tests find dialogs by them)
 * @property {import('./html.js').SafeHtml} content
 * @property {string} [labelledBy]   id of the heading that names the dialog
 * @property {string} [role]         'alertdialog' for messages that ask something
 * @property {string} [focus]        selector of the field that takes the focus; else (and where it names a
 *                                   control that closes the dialog) the dialog's heading
 * @property {boolean} [closeOnBackdrop]  a click outside the dialog's box closes it (default true)
 * @property {boolean} [replace]     close other open dialogs of the same first class first (default true)
 * @property {(dialog: HTMLDialogElement) => void} [onClose]
 * @property {() => Element | null | undefined} [returnFocus]  where the focus goes back when the dialog
 *                                   closes, asked after onClose, when it names an element shown: a dialog
 *                                   that steps through the items of a list gives it to the row of the
 *                                   item on show, not to the one it was opened from
 */

/** @returns {boolean} */
export function modalDialogsWork() {
  return typeof HTMLDialogElement === 'function' && typeof HTMLDialogElement.prototype.showModal === 'function';
}

/**
 * Opens a modal dialog and answers it. It is removed from the page when it closes.
 * @param {DialogOptions} options
 * @returns {HTMLDialogElement}
 */
export function openDialog(options) {
  const { className, content, labelledBy, role, focus, closeOnBackdrop = true, replace = true, onClose, returnFocus } = options;
  const first = className.split(/\s+/)[0];
  if (replace && first) document.querySelectorAll(`dialog.${CSS.escape(first)}`).forEach((old) => old.remove());
  const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const openerMark = markFocus(opener);
  const page = pageOnShow();
  const dialog = document.createElement('dialog');
  dialog.className = `${className} qm-dialog`;
  if (labelledBy) dialog.setAttribute('aria-labelledby', labelledBy);
  if (role) dialog.setAttribute('role', role);
  setHtml(dialog, content);
  if (closeOnBackdrop) {
    dialog.addEventListener('mousedown', (event) => {
      dialog.dataset.pressedOutside = String(event.target === dialog && outsideBox(dialog, event));
    });
    dialog.addEventListener('click', (event) => {
      if (event.target === dialog && dialog.dataset.pressedOutside === 'true' && outsideBox(dialog, event)) dialog.close();
    });
  }
  // The close event comes a task after the closing: a dialog closed and opened again in one task would
  // have the old opening's onClose run over the new one's state. A close() is wound up at once, so the
  // late event finds it done; a closing without close() (Escape) is wound up by its event.
  let closed = false;
  const windUp = () => {
    if (closed) return;
    closed = true;
    dialog.remove();
    if (onClose) onClose(dialog);
    giveFocusBack(openerMark, page, returnFocus ? returnFocus() : null);
  };
  dialog.close = (returnValue) => {
    const wasOpen = dialog.open;
    HTMLDialogElement.prototype.close.call(dialog, returnValue);
    if (wasOpen && !dialog.open) windUp();
  };
  dialog.addEventListener('close', windUp);
  if (openerMark) openers.set(dialog, openerMark);
  document.body.appendChild(dialog);
  dialog.showModal();
  const target = focus ? dialog.querySelector(focus) : null;
  // A question keeps its safe answer (Cancel); any other dialog never opens on a control whose Enter
  // would close it again at once.
  if (target instanceof HTMLElement && (role === 'alertdialog' || !closesDialog(target))) target.focus();
  else if (role !== 'alertdialog' && !dialog.querySelector('[autofocus]')) focusDialogHeading(dialog);
  return dialog;
}

/** Whether a control closes its dialog (×, Close, Cancel). @param {HTMLElement} control */
function closesDialog(control) {
  const action = control.dataset.action || '';
  return control.matches('[data-cancel], [class*="close"], [class*="cancel"]') || /(^|-)(close|cancel)$/.test(action)
    || /^(close|cancel)\b/i.test(control.getAttribute('aria-label') || control.textContent?.trim() || '');
}

/**
 * Puts the focus on a dialog's heading: the element that names it, else its first shown h1–h3. Answers
 * whether it is there.
 * @param {Element | null | undefined} dialog
 */
export function focusDialogHeading(dialog) {
  if (!dialog) return false;
  const named = dialog.getAttribute('aria-labelledby');
  const byName = named ? dialog.querySelector(`#${CSS.escape(named)}`) : null;
  // A heading kept for screen readers only would take the focus with no ring to show it.
  const heading = (byName && isSeen(byName) ? byName : null) || [...dialog.querySelectorAll('h1, h2, h3')].find(isSeen);
  return heading instanceof HTMLElement ? focusControl(heading) : false;
}

/**
 * For a dialog a page keeps and opens itself: the control that has the focus now is its opener, and when
 * the dialog closes the focus goes back to it (or what stands in its place) as for `openDialog`.
 * @param {HTMLDialogElement} dialog
 */
export function rememberOpener(dialog) {
  const opener = document.activeElement instanceof HTMLElement && !dialog.contains(document.activeElement) ? document.activeElement : null;
  const mark = markFocus(opener);
  if (mark) openers.set(dialog, mark);
  else openers.delete(dialog);
  openedOn.set(dialog, pageOnShow());
  if (givesFocusBack.has(dialog)) return;
  givesFocusBack.add(dialog);
  dialog.addEventListener('close', () => giveFocusBack(openers.get(dialog) || null, openedOn.get(dialog)));
}

/** The kept dialogs that already give the focus back when they close. @type {WeakSet<HTMLDialogElement>} */
const givesFocusBack = new WeakSet();

/** Where each dialog's opener stood. @type {WeakMap<Element, import('./focus.js').FocusMark>} */
const openers = new WeakMap();

/** The page each kept dialog was opened on. @type {WeakMap<Element, string | undefined>} */
const openedOn = new WeakMap();

/** The page on show (the frame names it on the root element). */
function pageOnShow() {
  return document.documentElement.dataset.tab;
}

/** The dialog a marked control stood in when it was marked. @param {import('./focus.js').FocusMark} mark */
function dialogOf(mark) {
  return mark.ancestors.find((up) => up instanceof HTMLDialogElement) || null;
}

/**
 * The opener of a closed dialog, or what stands in its place: when the opener stood in a dialog that has
 * closed since (a link of My workspace that closed it to open this one), that dialog's own opener.
 * @param {import('./focus.js').FocusMark | null} mark
 * @returns {HTMLElement | null}
 */
function openerAgain(mark) {
  if (!mark) return null;
  const host = dialogOf(mark);
  const before = host && (!host.isConnected || !(/** @type {HTMLDialogElement} */ (host)).open) ? openers.get(host) : undefined;
  if (before) return openerAgain(before);
  return findAgain(mark);
}

/**
 * Gives the focus back once a dialog has closed: to its opener, or to what stands in its place; over
 * another open dialog only to a control inside that dialog, else that dialog's first field or heading;
 * when the dialog changed the page, or no opener is left, to what replaced the opener, else the page's
 * heading. Never the body.
 * @param {import('./focus.js').FocusMark | null} mark
 * @param {string} [page]  the page the dialog was opened on
 * @param {Element | null} [instead]  what takes the focus in the opener's stead (see returnFocus)
 */
function giveFocusBack(mark, page, instead = null) {
  const stead = instead instanceof HTMLElement && isShown(instead) ? instead : null;
  // The item a dialog stepped to may stand out of the window: it is brought into it.
  if (stead) stead.scrollIntoView({ block: 'nearest' });
  const back = stead || openerAgain(mark);
  const open = document.querySelectorAll('dialog[open]');
  const top = open.length ? open[open.length - 1] : null;
  if (top) {
    if (back && top.contains(back) && focusControl(back)) return;
    if (!top.contains(document.activeElement)) focusNearest(top);
    return;
  }
  // A press in the dialog opened another page: its heading, not the opener left on the old one.
  if (page !== undefined && page !== pageOnShow() && focusPageHeading()) return;
  if (back && focusControl(back)) return;
  if (mark && !dialogOf(mark) && restoreFocus(mark)) return;
  const active = document.activeElement;
  // A focus left on a control of the closed dialog is no focus: it falls to the body as soon as it is drawn.
  if (active && active !== document.body && active !== document.documentElement && isShown(active)) return;
  if (!focusPageHeading()) focusNearest(document.querySelector('#app'));
}

/** @param {HTMLDialogElement} dialog @param {MouseEvent} event */
function outsideBox(dialog, event) {
  const box = dialog.getBoundingClientRect();
  return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
}

/**
 * Closes the open dialogs that match a selector (or the given dialog).
 * @param {string | Element | null} which
 */
export function closeDialog(which) {
  const list = typeof which === 'string' ? [...document.querySelectorAll(which)] : which ? [which] : [];
  for (const dialog of list) if (dialog instanceof HTMLDialogElement && dialog.open) dialog.close();
}

/** @param {string} text */
function paragraphs(text) {
  return String(text ?? '').split(/(?:\r?\n){2,}/).map((part) => {
    const lines = part.split(/\r?\n/);
    return html`<p>${lines.map((line, i) => (i ? [html`<br>`, line] : line))}</p>`;
  });
}

/** The messages on screen that only tell something (OK alone), by title and text, with their answer. */
const messagesShown = /** @type {Map<string, Promise<boolean>>} */ (new Map());

/**
 * A message dialog; answers true when OK was chosen. A message that only tells something (no Cancel) and
 * is already on screen is not opened a second time over itself: the same cause gives the same answer.
 * @param {{ title: string, text: string, ok: string, cancel?: string, danger?: boolean }} message
 * @returns {Promise<boolean>}
 */
export function messageDialog({ title, text, ok, cancel, danger }) {
  const same = cancel ? null : JSON.stringify([title, String(text ?? ''), ok]);
  const shown = same ? messagesShown.get(same) : undefined;
  if (shown) return shown;
  const answer = openMessage({ title, text, ok, cancel, danger });
  if (same) {
    messagesShown.set(same, answer);
    answer.finally(() => messagesShown.delete(same));
  }
  return answer;
}

/** @param {{ title: string, text: string, ok: string, cancel?: string, danger?: boolean }} message @returns {Promise<boolean>} */
function openMessage({ title, text, ok, cancel, danger }) {
  return new Promise((resolve) => {
    let answer = false;
    const dialog = openDialog({
      className: 'appearance-dialog delete-account-dialog app-message-dialog',
      role: 'alertdialog',
      labelledBy: 'app-message-title',
      replace: false,
      closeOnBackdrop: false,
      focus: cancel ? '[data-cancel]' : '[data-ok]',
      content: html`<h2 id="app-message-title">${title}</h2>${paragraphs(text)}<div class="dialog-actions">${
        cancel ? html`<button type="button" class="btn" data-cancel>${cancel}</button>` : ''}<button type="button" class="${
        danger ? 'btn danger-btn danger-solid' : 'btn'}" data-ok>${ok}</button></div>`,
      onClose: () => resolve(answer),
    });
    dialog.querySelector('[data-ok]')?.addEventListener('click', () => {
      answer = true;
      dialog.close();
    });
    dialog.querySelector('[data-cancel]')?.addEventListener('click', () => dialog.close());
  });
}

/** @param {unknown} error */
export function errorText(error) {
  if (error && typeof error === 'object' && 'message' in error && error.message) return String(error.message);
  return String(error);
}

/**
 * Says what went wrong in a message dialog (a plain alert where modal dialogs do not work).
 * @param {unknown} error
 */
export function showError(error) {
  const text = errorText(error);
  if (!modalDialogsWork()) {
    window.alert(text);
    return;
  }
  messageDialog({ title: 'Something went wrong', text, ok: 'OK' });
}

/**
 * Asks before something is done; answers true when the user agreed.
 * @param {string} text
 * @param {{ title?: string, ok?: string, danger?: boolean }} [options]
 * @returns {Promise<boolean>}
 */
export function confirmDialog(text, { title = 'Are you sure?', ok = 'OK', danger = false } = {}) {
  if (!modalDialogsWork()) return Promise.resolve(window.confirm(text));
  return messageDialog({ title, text, ok, cancel: 'Cancel', danger });
}

let keysInstalled = false;

/** On Mac platforms Escape closes the topmost dialog, or else the last open popover. */
export function installDialogKeys() {
  if (keysInstalled) return;
  keysInstalled = true;
  const platform = (navigator.platform || navigator.userAgent || '').toLowerCase();
  if (!platform.includes('mac')) return;
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
    event.preventDefault();
    const open = document.querySelectorAll('dialog[open]');
    if (open.length) {
      const top = /** @type {HTMLDialogElement} */ (open[open.length - 1]);
      if (top.dispatchEvent(new Event('cancel', { cancelable: true }))) top.close();
      return;
    }
    const popovers = document.querySelectorAll(':popover-open');
    if (popovers.length) /** @type {HTMLElement} */ (popovers[popovers.length - 1]).hidePopover();
  });
}

/**
 * A form's status line: the text, marked as an error or not.
 * @param {Element | null | undefined} element @param {string} text @param {boolean} [isError]
 */
export function setStatusLine(element, text, isError) {
  if (!element) return;
  element.textContent = text || '';
  element.classList.toggle('is-error', Boolean(isError));
}
