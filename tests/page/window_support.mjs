// Starts the real window (WebKitGTK) under Xvfb for tests, and drives its page from inside.
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

import { BIN, startServer } from './support.mjs';

export const haveXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run']).status === 0;
// Whether a window can be asked to close as by its close button (close_window.py: Python with the X library).
export const haveCloseMessage = spawnSync('python3', ['-c', 'import ctypes; ctypes.CDLL("libX11.so.6")']).status === 0;

// How long any one wait of a window test may take: the room the page tests give theirs (readUntil), so
// that a step fails because the page is wrong, not because a loaded machine drew it late.
export const WAIT = 60000;

// Starts the window with tracing on and collects its output until `done(output)` holds, then waits
// `settle` ms more (a fatal exit would show by then) and lets `inspect` look at the data folder.
// `whileRunning(env, { group, exited })`, when given, runs after that while the window still runs (`group` is
// the window's process group, `exited` settles when it ends); what it answers is kept.
// A data folder without a database that nothing else prepares starts as a returning user's (see startServer), laid
// down by a short loopback run on the same folder; `firstStart: true` leaves it as a first start.
export async function runWindow({ prepare, done, settle = 0, inspect = () => ({}), root: given, keep = false, whileRunning, env: extra = {}, firstStart = false, limit = WAIT }) {
  const root = given || mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  const dataFolder = join(root, 'data', 'com.quillmark.desktop');
  if (prepare) prepare(dataFolder);
  if (!prepare && !firstStart && !existsSync(join(dataFolder, 'quillmark.sqlite3'))) {
    const seeding = await startServer({ root, keep: true, seed: true });
    await seeding.stop();
  }
  const env = { ...process.env, QUILLMARK_TRACE: '1', HOME: root, XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'), XDG_CACHE_HOME: join(root, 'cache'), ...extra };
  const child = spawn('xvfb-run', ['-a', BIN], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    for (let i = 0; i < limit / 50 && !done(output) && child.exitCode === null; i++) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, settle));
    const during = whileRunning ? await whileRunning(env, { group: child.pid, exited }) : undefined;
    if (whileRunning) await new Promise((r) => setTimeout(r, 300));
    return { output, running: child.exitCode === null, during, ...inspect(dataFolder) };
  } finally {
    if (child.exitCode === null) process.kill(-child.pid, 'SIGTERM');
    await exited;
    if (!keep) rmSync(root, { recursive: true, force: true });
  }
}

// A `whileRunning` step that waits until the window's local storage on disk holds `text`, and answers
// whether it came: the web view writes its store a moment after the page does, and a window ended
// before that keeps nothing for the next start.
export function untilStored(root, text, limit = WAIT) {
  const folder = join(root, 'data', 'com.quillmark.desktop', 'webview', 'localstorage');
  const needles = [Buffer.from(text, 'utf16le'), Buffer.from(text)];
  const stored = () => existsSync(folder) && readdirSync(folder).some((name) => {
    try {
      const bytes = readFileSync(join(folder, name));
      return needles.some((needle) => bytes.includes(needle));
    } catch (_) {
      return false;
    }
  });
  return async () => {
    for (const end = Date.now() + limit; !stored(); await new Promise((r) => setTimeout(r, 50))) {
      if (Date.now() > end) return false;
    }
    return true;
  };
}

/** The display and its key of a process of the group (the window, started by xvfb-run), or null. @param {number} group */
function displayOf(group) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) !== group) continue;
      const vars = Object.fromEntries(readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').filter(Boolean)
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
      if (vars.DISPLAY) return { DISPLAY: vars.DISPLAY, ...(vars.XAUTHORITY ? { XAUTHORITY: vars.XAUTHORITY } : {}) };
    } catch (_) {
      // a process that ended meanwhile
    }
  }
  return null;
}

const CLOSE_WINDOW = new URL('./close_window.py', import.meta.url).pathname;

/**
 * A `whileRunning` step that closes the window as its close button does (the desktop's close message) and
 * answers how it went: "ended" once the window ended by itself within WAIT, else what kept it.
 */
export async function closeByItsButton(env, { group, exited }) {
  const display = displayOf(group);
  if (!display) return 'no display found';
  const sent = spawnSync('python3', [CLOSE_WINDOW, 'Quillmark'], { env: { ...process.env, ...display }, encoding: 'utf8' });
  if (sent.status !== 0) return `not asked to close (${sent.status}) ${sent.stderr || ''}`;
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve('still open'), WAIT); });
  try {
    return await Promise.race([exited.then(() => 'ended'), late]);
  } finally {
    clearTimeout(timer);
  }
}

// What a smoke module may import as './smoke-kit.js'. The window offers no input tool, so a smoke
// drives the page the way its own listeners see input: DOM events dispatched on the elements. Each
// input ends its own task, as a person's would, so the page's end-of-action work runs between two.
// Every wait has the same room (WAIT); a smoke never bounds a step more tightly.
const SMOKE_KIT = `import { snapshot } from './core/state.js';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export async function until(fn) {
  const ms = ${WAIT};
  const end = performance.now() + ms;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (performance.now() > end) throw new Error('timed out waiting for ' + String(fn));
    await pause(50);
  }
}
export const firstRender = () => until(() => snapshot.full && !document.querySelector('.app-placeholder'));
export const element = (selector) => until(() => document.querySelector(selector));
export async function click(target) {
  target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
  await pause(0);
}
export async function key(target, key, init = {}) {
  if (target.focus) target.focus();
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  await pause(0);
}
export const say = (text) => console.info('[smoke] ' + text);
export const fail = (message) => console.error('[smoke] failed: ' + message);
export const done = () => say('done');
export function run(steps) {
  steps().then(done, (error) => fail(String(error) + (error && error.stack ? ' at ' + error.stack.split('\\n')[0] : '')));
}
`;

const PAGE = new URL('../../frontend/', import.meta.url).pathname;

/**
 * Runs the window with a copy of the page that also loads `smoke` (an ES module's source) after
 * main.js, and waits until the smoke says it is done or failed. The page comes from
 * QUILLMARK_PAGE_DIR when set, else from the repository's frontend folder. The smoke's own steps bound
 * each wait at WAIT (the first drawing alone may take 30 s on a loaded machine), so the window is given
 * far longer than they are: it ends as soon as the smoke says so.
 */
export async function runWindowSmoke({ smoke, settle = 500, limit = 6 * WAIT, ...options }) {
  const source = process.env.QUILLMARK_PAGE_DIR || PAGE;
  const page = mkdtempSync(join(tmpdir(), 'quillmark-smoke-page-'));
  try {
    cpSync(source, page, { recursive: true, filter: (path) => basename(path) !== 'node_modules' });
    const index = readFileSync(join(page, 'index.html'), 'utf8');
    writeFileSync(join(page, 'index.html'),
      index.replace('<script type="module" src="main.js"></script>', '$&\n<script type="module" src="smoke.js"></script>'));
    writeFileSync(join(page, 'smoke-kit.js'), SMOKE_KIT);
    writeFileSync(join(page, 'smoke.js'), smoke);
    return await runWindow({
      ...options,
      settle,
      limit,
      env: { QUILLMARK_PAGE_DIR: page },
      done: (out) => /\[smoke\] (done|failed)/.test(out),
    });
  } finally {
    rmSync(page, { recursive: true, force: true });
  }
}
