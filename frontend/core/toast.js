// Toasts: a short message at the bottom of the window (showToast), and the toast with an action and a
// dismiss button (actionToast, class trades-toast). Both are shown in the top layer as manual popovers,
// so a toast opened while a modal dialog is up appears above its backdrop.

import { focusControl, focusNearest, isShown, pageHeading } from './focus.js';

let toastTimer = 0;
let actionTimer = 0;

/**
 * Shows an element in the top layer as a manual popover, above any modal dialog and its backdrop.
 * @param {HTMLElement} element
 */
export function bringToTop(element) {
  if (typeof element.showPopover !== 'function') return;
  if (!element.hasAttribute('popover')) element.setAttribute('popover', 'manual');
  try {
    if (element.matches(':popover-open')) element.hidePopover();
    element.showPopover();
  } catch (_) {
    // a popover that cannot open (detached) stays in the page's own layer
  }
}

/**
 * @param {unknown} message
 * @param {number} [duration]
 */
export function showToast(message, duration = 1800) {
  let toast = /** @type {HTMLElement | null} */ (document.getElementById('qm-toast'));
  if (!toast) {
    toast = document.createElement('div');
    toast.id = 'qm-toast';
    toast.className = 'qm-toast';
    toast.setAttribute('role', 'status');
    document.body.appendChild(toast);
  }
  const shown = toast;
  shown.textContent = message === null || message === undefined ? '' : String(message);
  bringToTop(shown);
  clearTimeout(toastTimer);
  // One frame in the hidden state first, so a newly made toast slides in.
  requestAnimationFrame(() => shown.classList.add('show'));
  toastTimer = window.setTimeout(() => shown.classList.remove('show'), duration);
}

/**
 * The toast with an action: a message, an optional action button and a dismiss button; a new one
 * replaces it.
 * @param {string} text
 * @param {string} [actionLabel]
 * @param {() => unknown} [action]
 * @param {number} [duration]
 */
export function actionToast(text, actionLabel, action, duration = 8000) {
  let toast = /** @type {HTMLElement | null} */ (document.querySelector('.trades-toast'));
  if (!toast) {
    toast = document.createElement('div');
    toast.className = 'trades-toast';
    toast.setAttribute('role', 'status');
    toast.setAttribute('aria-live', 'polite');
    document.body.appendChild(toast);
  }
  toast.replaceChildren();
  const message = document.createElement('span');
  message.textContent = text;
  toast.appendChild(message);
  if (actionLabel && typeof action === 'function') {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'link-btn trades-toast-action';
    button.textContent = actionLabel;
    button.addEventListener('click', () => {
      hideActionToast();
      action();
    });
    toast.appendChild(button);
  }
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'icon-btn trades-toast-close';
  close.setAttribute('aria-label', 'Dismiss');
  close.textContent = '×';
  close.addEventListener('click', hideActionToast);
  toast.appendChild(close);
  toast.hidden = false;
  keepAboveBulkBar(toast);
  bringToTop(toast);
  clearTimeout(actionTimer);
  actionTimer = window.setTimeout(hideActionToast, duration);
}

/**
 * Places the action toast above the Trades page's bar of bulk actions while that bar is shown, so
 * neither hides the other.
 * @param {HTMLElement} toast
 */
function keepAboveBulkBar(toast) {
  const bar = document.querySelector('.trades-bulk');
  if (!bar) {
    toast.style.removeProperty('--toast-above');
    return;
  }
  // Measured in window pixels; the toast's own lengths are scaled by the page's CSS zoom.
  const zoom = Number.parseFloat(document.documentElement.style.zoom) || 1;
  const above = Math.max(0, window.innerHeight - bar.getBoundingClientRect().top) + 12;
  toast.style.setProperty('--toast-above', `${Math.round(Math.max(24, above) / zoom)}px`);
}

export function hideActionToast() {
  const toast = /** @type {HTMLElement | null} */ (document.querySelector('.trades-toast'));
  if (!toast) return;
  const hadFocus = toast.contains(document.activeElement);
  toast.hidden = true;
  if (typeof toast.hidePopover === 'function' && toast.matches(':popover-open')) toast.hidePopover();
  clearTimeout(actionTimer);
  if (hadFocus) focusAfterToast();
}

/**
 * The toast went with the focus on its Undo or "×": the focus goes to the heading of the dialog on top,
 * else of the page; never to the page's last control, whose Enter would do something else.
 */
function focusAfterToast() {
  const open = document.querySelectorAll('dialog[open]');
  const dialog = open.length ? open[open.length - 1] : null;
  const heading = dialog ? [...dialog.querySelectorAll('h1, h2')].find(isShown) : pageHeading();
  if (!focusControl(heading)) focusNearest(dialog || document.querySelector('#app > main'));
}
