// The page half of the command bridge: the one place that knows how commands travel. It wraps the
// native bridge (window.__QUILLMARK__, injected before the page loads) and publishes `window.desktop`,
// the page's only global, which the native side and the tests reach.

import { confirmDialog, errorText, messageDialog, modalDialogsWork, showError } from './dialogs.js';
import { escapeHtml } from './html.js';

/** Commands that read one account's trades: they are sent for the selected account unless told otherwise. */
const ACCOUNT_COMMANDS = new Set(['dashboard', 'read_trades', 'pick_insight']);

/** @type {() => string} */
let selectedAccount = () => 'all';

/**
 * Tells the transport where the selected account is read from (the device preferences).
 * @param {() => string} fn
 */
export function useSelectedAccount(fn) {
  selectedAccount = fn;
}

/** The refusal of a page opened outside the desktop application, where no command can travel. */
export const NO_BRIDGE_TEXT = 'Open Quillmark in the desktop application.';

/** @returns {any} */
function bridge() {
  return /** @type {any} */ (window).__QUILLMARK__;
}

/**
 * Sends a command and answers its reply; a refusal arrives as an Error with the native message.
 * @param {string} command
 * @param {any} [args]
 * @returns {Promise<any>}
 */
export async function invoke(command, args = {}) {
  return sent('invoke', command, args, []);
}

/**
 * Sends a command whose reply comes as a run of JSON texts, one a line, and hands each to `each`,
 * parsed, as it arrives; `each` may answer a promise (the next line waits for it) or false (the rest
 * is not wanted). With `start`, the command goes at once and its lines are read once `start` settles.
 * A refusal arrives as an Error with the native message.
 * @param {string} command
 * @param {any} args
 * @param {(value: any) => unknown} each
 * @param {Promise<unknown>} [start]
 * @returns {Promise<void>}
 */
export async function invokeLines(command, args, each, start) {
  await sent('invokeLines', command, args, start ? [each, start] : [each]);
}

/**
 * Settles once every `invokeLines` call made so far has sent its request, so the page may hold its
 * thread without keeping a reply back; at once where the bridge cannot tell.
 * @returns {Promise<void>}
 */
export function linesSent() {
  const native = bridge();
  return native && typeof native.linesSent === 'function' ? native.linesSent() : Promise.resolve();
}

/**
 * @param {'invoke' | 'invokeLines'} how @param {string} command @param {any} args @param {any[]} more
 * @returns {Promise<any>}
 */
async function sent(how, command, args, more) {
  if (ACCOUNT_COMMANDS.has(command) && (args === null || args === undefined || args.accountId === undefined)) {
    args = { ...(args || {}), accountId: selectedAccount() };
  }
  const native = bridge();
  if (!native || typeof native[how] !== 'function') throw new Error(NO_BRIDGE_TEXT);
  try {
    return await native[how](command, args, ...more);
  } catch (error) {
    let message = 'Operation failed';
    if (typeof error === 'string') message = error;
    else if (error && error.message) message = error.message;
    throw new Error(message);
  }
}

/** What the page still owes when it goes away, each answering once it is sent. */
const owed = /** @type {Set<(leaving: boolean) => unknown>} */ (new Set());
let leavingWatched = false;

/**
 * Names something the page owes the native side until it is sent (a deletion inside its undo time, say):
 * `send(leaving)` sends it at once and answers a promise of its sending. It runs when the page goes away:
 * before the window closes (the window waits for its answer), when the page is unloaded (`leaving` true:
 * the request must outlive the page, see invokeLeaving), and before the data is replaced
 * (sendWhatPageOwes). A page that is merely hidden (a minimized window) owes it still: it keeps its undo.
 * @param {(leaving: boolean) => unknown} send
 */
export function whenPageGoes(send) {
  owed.add(send);
  if (leavingWatched) return;
  leavingWatched = true;
  const native = bridge();
  if (native && typeof native.onClosing === 'function') native.onClosing(() => sendWhatPageOwes(false));
  window.addEventListener('pagehide', () => void sendWhatPageOwes(true));
}

/**
 * Sends at once everything the page owes (whenPageGoes); settles once each is sent or refused.
 * @param {boolean} [leaving]  the page is being unloaded
 * @returns {Promise<void>}
 */
export async function sendWhatPageOwes(leaving = false) {
  await Promise.allSettled([...owed].map(async (send) => send(leaving)));
}

/**
 * Sends a command as the page is unloaded: the request outlives the page. Nothing can show its reply.
 * @param {string} command
 * @param {any} [args]
 * @returns {Promise<any>}
 */
export function invokeLeaving(command, args = {}) {
  return sent('invoke', command, args, [{ keepalive: true }]);
}

/**
 * Listens to a native event; answers the function that stops listening.
 * @param {string} name @param {(event: { event: string, payload: any }) => void} fn
 */
export function listen(name, fn) {
  const native = bridge();
  if (!native || typeof native.listen !== 'function') return () => {};
  return native.listen(name, fn);
}

/** Whether the page runs with tracing on (milestones written to the console, copied to the output). */
export function tracing() {
  const native = bridge();
  return Boolean(native && native.trace);
}

/** @param {string} text */
export function pageTrace(text) {
  if (tracing()) console.info('[page] ' + text);
}

/** The web view's zoom, where the window offers one (null over the loopback transport). */
export function nativeZoom() {
  const native = bridge();
  return native && typeof native.setZoom === 'function' ? (/** @param {number} f */ (f) => native.setZoom(f)) : null;
}

/**
 * Tells the window the page's background colour, so what shows before and around the page matches the
 * theme (where the window offers it; the loopback transport does not).
 * @param {string} color
 */
export function nativeBackground(color) {
  const native = bridge();
  if (!native || typeof native.setBackground !== 'function') return;
  try {
    Promise.resolve(native.setBackground(color)).catch(() => {});
  } catch (_) {
    // an older window without the call keeps its own background
  }
}

/** @type {() => unknown} */
let reviewOpener = () => undefined;

/**
 * Sets what desktop.openReview opens (the P&L check).
 * @param {() => unknown} fn
 */
export function setReviewOpener(fn) {
  reviewOpener = fn;
}

/** Publishes window.desktop. */
export function publishDesktop() {
  const desktop = {
    invoke,
    showError,
    confirm: confirmDialog,
    dialogs: modalDialogsWork,
    dialog: messageDialog,
    escape: escapeHtml,
    errorText,
    openReview: () => reviewOpener(),
  };
  Object.defineProperty(window, 'desktop', { value: Object.freeze(desktop), configurable: false });
  return desktop;
}
