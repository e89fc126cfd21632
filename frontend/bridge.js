// The page half of the command bridge, run before any page script. The native side puts one line
// before this file with the launch values: const QUILLMARK_LAUNCH = { token: '<hex>', trace: <bool> };
// the token is empty in the window, where the custom scheme needs none.
(() => {
const TOKEN = QUILLMARK_LAUNCH.token;
const TRACE = QUILLMARK_LAUNCH.trace;
if (window.__QUILLMARK__) return;
const listeners = new Map();
let events = null;
function emit(name, payload) {
  for (const fn of listeners.get(name) || []) {
    try { fn({ event: name, payload }); } catch (e) { console.error(e); }
  }
}
function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || (typeof Blob !== 'undefined' && value instanceof Blob);
}
// The headers of a command's request: its body's type, and over the loopback transport the token.
function commandHeaders(raw) {
  const headers = { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' };
  if (TOKEN) headers['X-Quillmark-Token'] = TOKEN;
  return headers;
}
// Posts a command with its arguments (JSON, or raw bytes as they are); answers the response. A request
// marked `keepalive` outlives the page that sends it as it goes away (over the loopback transport, where
// the browser keeps it going; the window asks the page before it closes, see closing).
async function post(command, args, keepalive) {
  const raw = isBytes(args);
  const headers = commandHeaders(raw);
  try {
    return await fetch('/ipc/' + encodeURIComponent(command), {
      method: 'POST', headers, body: raw ? args : JSON.stringify(args === undefined ? {} : args), keepalive: Boolean(keepalive),
    });
  } catch (error) {
    throw (error && error.message) || 'The command could not be sent';
  }
}
async function invoke(command, args, options) {
  const started = TRACE ? performance.now() : 0;
  const response = await post(command, args, Boolean(options && options.keepalive));
  // A reply of raw bytes (a picked file) arrives as an ArrayBuffer; an empty one means none was chosen.
  if (response.ok && (response.headers.get('Content-Type') || '').startsWith('application/octet-stream')) {
    const bytes = await response.arrayBuffer();
    if (TRACE) console.info('[page] ' + command + ' answered in ' + Math.round(performance.now() - started) + ' ms');
    return bytes;
  }
  // The body is taken whole and decoded once: reading it as text decodes it piece by piece as it
  // arrives, which holds back a large reply's transfer. Replies are ASCII, so the text is one byte a
  // character.
  const text = new TextDecoder().decode(await response.arrayBuffer());
  const value = response.ok && text !== '' ? JSON.parse(text) : null;
  // From the call to the parsed reply: the native reply, its transfer and its parse.
  if (TRACE) console.info('[page] ' + command + ' answered in ' + Math.round(performance.now() - started) + ' ms');
  if (!response.ok) throw text;
  return value;
}
// Sends a command whose reply is a run of JSON texts, one a line, and hands each to `each` parsed, as
// the reply arrives: a large reply is taken in a line at a time while the rest is still on its way.
// `each` may answer a promise (the next line waits for it) or false (the rest is not wanted). With
// `start`, the command goes at once and its lines are handed over once `start` settles: the native side
// works out the reply while the page is busy with something else. A reply that breaks off (its connection
// lost, its last line cut short) ends with the last whole line: the caller knows a whole reply by what
// its lines say. The reply is read by a worker (bridge-lines.js): a large one is fetched, inflated when
// it comes deflated, cut into lines and decoded off the page's thread, which only parses them. It is
// read as it arrives even while its lines wait for `start`: the window's web view, left to gather a
// large body unread, took it in at half the speed, and on the page's own thread.
let linesWorker = null;
let lastCall = 0;
// Each call's handler of the worker's messages, by the call's id.
const calls = new Map();
// Lines calls whose request has not yet gone out, and what waits until none is left.
let unsent = 0;
/** @type {(() => void)[]} */
let sentWaiters = [];
function oneSent() {
  unsent -= 1;
  if (unsent > 0) return;
  const waiting = sentWaiters;
  sentWaiters = [];
  waiting.forEach((resolve) => resolve());
}
// Settles once every lines call made so far has sent its request (or failed to).
function linesSent() {
  return unsent === 0 ? Promise.resolve() : new Promise((resolve) => { sentWaiters.push(resolve); });
}
function linesReader() {
  if (linesWorker) return linesWorker;
  linesWorker = new Worker('/bridge-lines.js');
  linesWorker.onmessage = ({ data }) => { const call = calls.get(data.id); if (call) call(data); };
  // A worker that cannot start (or stops) fails every call it holds; the next call starts another.
  linesWorker.onerror = () => {
    linesWorker.terminate();
    linesWorker = null;
    for (const call of calls.values()) call({ failed: 'The command could not be sent' });
  };
  return linesWorker;
}
async function invokeLines(command, args, each, start) {
  const id = ++lastCall;
  const headers = commandHeaders(false);
  // The window asks a large reply deflated: its web view hands a reply over in small chunks, each a
  // turn of the page's thread, and a sixth of the bytes is worth the inflating. Over the loopback
  // transport the bytes cost less than deflating them.
  if (!TOKEN) headers['X-Quillmark-Accept'] = 'deflate-raw';
  // The worker's messages, in order; the lines wait here while `start` is pending.
  const arrived = [];
  let taken = 0;
  let wake = null;
  let pending = true;
  unsent += 1;
  const gone = () => {
    if (!pending) return;
    pending = false;
    oneSent();
  };
  calls.set(id, (message) => {
    gone();
    if (message.sent) return;
    arrived.push(message);
    if (wake) wake();
  });
  const next = async () => {
    while (taken === arrived.length) await new Promise((resolve) => { wake = resolve; });
    wake = null;
    const message = arrived[taken];
    arrived[taken++] = undefined;
    return message;
  };
  const worker = linesReader();
  worker.postMessage({
    id, url: '/ipc/' + encodeURIComponent(command), headers, body: JSON.stringify(args === undefined ? {} : args),
  });
  try {
    const answer = await next();
    if (answer.failed !== undefined) throw answer.failed;
    if (start) await start;
    for (;;) {
      const message = await next();
      if (message.failed !== undefined || message.end) return;
      let parsed;
      try {
        parsed = JSON.parse(message.line);
      } catch {
        return;
      }
      if ((await each(parsed)) === false) return;
    }
  } finally {
    gone();
    calls.delete(id);
    worker.postMessage({ cancel: id });
  }
}
// The web view's zoom (the interface scale). Only the window has one; over the loopback transport
// the bridge offers none and the page scales itself.
async function setZoom(factor) {
  const response = await fetch('/shell/zoom', { method: 'POST', body: String(Number(factor) || 1) });
  if (!response.ok) throw await response.text();
}
// The window's own background, painted before the page draws (at start and while it redraws): the
// page hands over its theme's background colour, "#rrggbb", whenever the theme changes. The shell
// keeps it for the next start. Only the window has one, like the zoom.
async function setBackground(colour) {
  const response = await fetch('/shell/background', { method: 'POST', body: String(colour) });
  if (!response.ok) throw await response.text();
}
// Before the window closes it asks the page (closing) and waits, a short while, until the page has sent
// what it still owes; the page names what that is (onClosing).
let closingHandler = null;
function onClosing(fn) {
  closingHandler = fn;
}
async function closing() {
  if (closingHandler) await closingHandler();
  return true;
}
function listen(name, fn) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(fn);
  if (TOKEN && !events && typeof EventSource !== 'undefined') {
    events = new EventSource('/events?token=' + encodeURIComponent(TOKEN));
    events.onmessage = (message) => {
      try { const data = JSON.parse(message.data); emit(data.event, data.payload); } catch (e) { console.error(e); }
    };
  }
  return () => listeners.get(name).delete(fn);
}
// The worker starts with the page: a worker's first request waits for the page's thread, which is
// held by the first drawing once the first reply is in.
linesReader();
const bridge = TOKEN
  ? { invoke, invokeLines, linesSent, listen, emit, onClosing, closing, trace: TRACE }
  : { invoke, invokeLines, linesSent, listen, emit, onClosing, closing, setZoom, setBackground, trace: TRACE };
Object.defineProperty(window, '__QUILLMARK__', { value: Object.freeze(bridge) });
// Under tracing, an error or rejection that no page script caught is written out as well.
if (TRACE) {
  window.addEventListener('error', (event) => console.error('[page] uncaught error: ' + event.message));
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    console.error('[page] unhandled rejection: ' + ((reason && reason.message) || String(reason)));
  });
}
// The dialog layer: window.confirm answers through a promise, as the page expects.
const nativeConfirm = window.confirm.bind(window);
window.confirm = (message) => Promise.resolve(nativeConfirm(message));
})();
