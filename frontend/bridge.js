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
// Posts a command with its arguments (JSON, or raw bytes as they are); answers the response.
async function post(command, args) {
  const raw = isBytes(args);
  const headers = { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' };
  if (TOKEN) headers['X-Quillmark-Token'] = TOKEN;
  try {
    return await fetch('/ipc/' + encodeURIComponent(command), {
      method: 'POST', headers, body: raw ? args : JSON.stringify(args === undefined ? {} : args),
    });
  } catch (error) {
    throw (error && error.message) || 'The command could not be sent';
  }
}
async function invoke(command, args) {
  const started = TRACE ? performance.now() : 0;
  const response = await post(command, args);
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
// `start`, the command goes at once and its lines are read once `start` settles: the native side works
// out the reply while the page is busy with something else. A reply that breaks off (its connection
// lost, its last line cut short) ends with the last whole line: the caller knows a whole reply by what
// its lines say.
async function invokeLines(command, args, each, start) {
  const response = await post(command, args);
  if (!response.ok) throw await response.text();
  if (start) await start;
  const decoder = new TextDecoder();
  const reader = response.body.getReader();
  let held = [];
  let heldBytes = 0;
  // The held bytes as one parsed line; undefined when they are no JSON text.
  const line = () => {
    const bytes = held.length === 1 ? held[0] : new Uint8Array(heldBytes);
    if (held.length > 1) {
      let at = 0;
      for (const chunk of held) { bytes.set(chunk, at); at += chunk.length; }
    }
    held = [];
    heldBytes = 0;
    try {
      return JSON.parse(decoder.decode(bytes));
    } catch {
      return undefined;
    }
  };
  const next = () => reader.read().catch(() => ({ done: true, value: undefined }));
  try {
    for (;;) {
      const { done, value } = await next();
      if (done) break;
      let from = 0;
      for (let end = value.indexOf(10); end !== -1; end = value.indexOf(10, from)) {
        held.push(value.subarray(from, end));
        heldBytes += end - from;
        from = end + 1;
        const parsed = line();
        if (parsed === undefined || (await each(parsed)) === false) return;
      }
      if (from < value.length) {
        held.push(value.subarray(from));
        heldBytes += value.length - from;
      }
    }
    const parsed = heldBytes > 0 ? line() : undefined;
    if (parsed !== undefined) await each(parsed);
  } finally {
    reader.cancel().catch(() => {});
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
const bridge = TOKEN
  ? { invoke, invokeLines, listen, emit, trace: TRACE }
  : { invoke, invokeLines, listen, emit, setZoom, setBackground, trace: TRACE };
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
