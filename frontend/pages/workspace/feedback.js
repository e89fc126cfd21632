// Feedback: the form that posts a message to our feedback service, its thanks view, and the links
// dialog (mail app, Gmail, Outlook) that the form offers and that a page without the desktop bridge
// shows instead.

import { defineActions } from '../../core/actions.js';
import { closeDialog, errorText, openDialog, setStatusLine } from '../../core/dialogs.js';
import { holdWhile } from '../../core/focus.js';
import { html, setHtml } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { FEEDBACK_MAX, feedbackAddressValid, feedbackCountText } from './texts.js';

export const FEEDBACK_EMAIL = 'support@quillmark.app';
export const FEEDBACK_EMAIL_KEY = 'quillmark.feedback.email';
const FEEDBACK_SUBJECT = encodeURIComponent('Quillmark feedback');

/** The mail and web links, as [key, label, address]. */
export const FEEDBACK_LINKS = /** @type {ReadonlyArray<readonly [string, string, string]>} */ ([
  ['mail', 'Open email', `mailto:${FEEDBACK_EMAIL}?subject=${FEEDBACK_SUBJECT}`],
  ['gmail', 'Gmail', `https://mail.google.com/mail/?view=cm&fs=1&to=${FEEDBACK_EMAIL}&su=${FEEDBACK_SUBJECT}`],
  ['outlook', 'Outlook', `https://outlook.live.com/mail/0/deeplink/compose?to=${FEEDBACK_EMAIL}&subject=${FEEDBACK_SUBJECT}`],
]);

const ICON = html`<svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M4 5h16v11H9l-5 4z"/><path d="M8 9h8"/><path d="M8 12h5"/></svg>`;

/** @param {string} title */
function headingHtml(title) {
  return html`<div class="appearance-head dialog-heading"><span class="feedback-badge">${ICON}</span><h2 id="feedback-title">${title}</h2><button type="button" class="icon-btn" aria-label="Close" data-action="feedback-close">×</button></div>`;
}

function hasBridge() {
  const native = /** @type {any} */ (window).__QUILLMARK__;
  return Boolean(native && typeof native.invoke === 'function');
}

function savedAddress() {
  try {
    return localStorage.getItem(FEEDBACK_EMAIL_KEY) || '';
  } catch (_) {
    return '';
  }
}

/** Opens the feedback form, or the links dialog where the page has no desktop bridge. */
export function sendFeedback() {
  if (!hasBridge()) return feedbackLinksDialog();
  const address = savedAddress();
  const dialog = openDialog({
    className: 'feedback-dialog appearance-dialog feedback-form-dialog',
    labelledBy: 'feedback-title',
    focus: address ? '#feedback-message' : '#feedback-email',
    content: html`${headingHtml('Send feedback')}<form novalidate data-on-submit="feedback-submit"><p class="feedback-lead">Found a bug, have an idea, or something got in your way? Write it here and it comes straight to us. Every message is read, and we answer by email.</p><label class="feedback-field" for="feedback-email">Your email</label><input id="feedback-email" type="email" autocomplete="email" maxlength="254" required placeholder="you@example.com" value="${address}"><small class="feedback-hint">We reply to this address.</small><label class="feedback-field" for="feedback-message">Message</label><textarea id="feedback-message" rows="7" maxlength="${FEEDBACK_MAX}" required placeholder="What happened, or what would make Quillmark better for you?" data-on-input="feedback-count"></textarea><small class="feedback-count" aria-live="polite">${feedbackCountText(0)}</small><p class="feedback-status" role="status" aria-live="polite" hidden></p><div class="dialog-actions feedback-actions"><button type="button" class="link-btn" data-action="feedback-links">Use your email app instead</button><button type="button" class="btn" data-action="feedback-close">Cancel</button><button type="submit" class="btn accent-btn" data-feedback-send>Send</button></div></form>`,
  });
  dialog.id = 'feedback-dialog';
  return dialog;
}

/** @param {HTMLElement | null} line @param {string} text @param {boolean} [isError] */
function feedbackStatus(line, text, isError) {
  if (!line) return;
  setStatusLine(line, text, isError);
  line.hidden = !text;
}

/** @param {HTMLFormElement} form */
async function submitFeedback(form) {
  const emailField = /** @type {HTMLInputElement} */ (form.querySelector('#feedback-email'));
  const messageField = /** @type {HTMLTextAreaElement} */ (form.querySelector('#feedback-message'));
  const line = /** @type {HTMLElement} */ (form.querySelector('.feedback-status'));
  const email = emailField.value.trim();
  const message = messageField.value.trim();
  if (!feedbackAddressValid(email)) {
    feedbackStatus(line, 'Enter the email address we can answer you at.', true);
    return emailField.focus();
  }
  if (!message) {
    feedbackStatus(line, 'Write a message first.', true);
    return messageField.focus();
  }
  feedbackStatus(line, 'Sending…');
  try {
    await invoke('send_feedback', { email, message });
  } catch (error) {
    return feedbackStatus(line, errorText(error), true);
  }
  try {
    localStorage.setItem(FEEDBACK_EMAIL_KEY, email);
  } catch (_) {
    // the address is only a convenience for the next message
  }
  const dialog = /** @type {HTMLDialogElement} */ (form.closest('dialog'));
  setHtml(dialog, html`${headingHtml("Thanks, it's sent")}<p class="feedback-lead">Your message is with us. We'll answer at <b>${email}</b>.</p><div class="dialog-actions"><button type="button" class="btn accent-btn" data-action="feedback-close">Close</button></div>`);
  /** @type {HTMLElement | null} */ (dialog.querySelector('.dialog-actions .accent-btn'))?.focus();
}

/** The links dialog: the support address with Copy, and the mail and web compose links. */
export function feedbackLinksDialog() {
  const [mail, ...web] = FEEDBACK_LINKS;
  const link = (/** @type {readonly [string, string, string]} */ [key, label, href], /** @type {string} */ cls) => html`<a class="${cls}" href="${href}" target="_blank" rel="noopener noreferrer" data-open="${key}" data-action="feedback-open-link">${label}</a>`;
  const dialog = openDialog({
    className: 'feedback-dialog appearance-dialog',
    labelledBy: 'feedback-title',
    content: html`${headingHtml('Send feedback')}<p class="feedback-lead">Found a bug, have an idea, or something got in your way? Feedback is greatly appreciated. Every email is read and worked on, and fixes arrive in future updates of <b class="qm-word">Quillmark</b>.</p><div class="feedback-address"><input type="text" readonly value="${FEEDBACK_EMAIL}" aria-label="Feedback email address"><button type="button" class="btn" data-action="feedback-copy">Copy</button></div>${
      link(mail, 'btn accent-btn feedback-primary')}<div class="feedback-divider"><span>or write it in your browser</span></div><div class="feedback-web">${web.map((w) => link(w, 'btn'))}</div>`,
  });
  dialog.id = 'feedback-dialog';
  return dialog;
}

/** @param {HTMLButtonElement} button */
async function copyAddress(button) {
  try {
    await navigator.clipboard.writeText(FEEDBACK_EMAIL);
  } catch (_) {
    const input = /** @type {HTMLInputElement | null} */ (button.parentElement?.querySelector('input'));
    if (input) {
      input.select();
      document.execCommand('copy');
    }
  }
  button.textContent = 'Copied';
  setTimeout(() => { button.textContent = 'Copy'; }, 1500);
}

defineActions({
  'feedback-open': () => { sendFeedback(); },
  'feedback-close': () => closeDialog('dialog#feedback-dialog'),
  'feedback-links': () => {
    closeDialog('dialog#feedback-dialog');
    feedbackLinksDialog();
  },
  'feedback-count': (el) => {
    const counter = el.closest('form')?.querySelector('.feedback-count');
    if (counter) counter.textContent = feedbackCountText(/** @type {HTMLTextAreaElement} */ (el).value.length);
  },
  'feedback-submit': (el, event) => {
    event.preventDefault();
    // Held while it is on its way: a second press sends nothing more; a failed send can be tried again.
    return holdWhile(el.querySelector('[data-feedback-send]'), () => submitFeedback(/** @type {HTMLFormElement} */ (el)), 'feedback-submit');
  },
  'feedback-copy': (el) => copyAddress(/** @type {HTMLButtonElement} */ (el)),
  'feedback-open-link': (el, event) => {
    if (!hasBridge()) return;
    event.preventDefault();
    invoke('open_feedback', { target: el.dataset.open || '' }).catch(() => {});
  },
});
