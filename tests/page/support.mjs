// Starts the real binary on the loopback transport, on a temporary data folder, and drives Chromium.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));

export const BIN = process.env.QUILLMARK_BIN || new URL('../../build/quillmark', import.meta.url).pathname;
// The test build beside it, which takes the points where a test brings about a failure from its
// environment; the shipped build takes none.
export const TEST_BIN = join(dirname(BIN), 'quillmark_test_hooks');

// Every page a test opens is checked as it closes (by itself, with its context or with its browser):
// no text on it is cut by an ellipsis without its whole text as title. The checks ride on Playwright's
// launchers, so a test that launches Chromium itself is checked as well.

/** The texts cut by an ellipsis on a page whose title (their own or an enclosing one) does not hold them. */
function untitledCutTexts() {
  const found = [];
  for (const el of document.querySelectorAll('body *')) {
    if (!(el instanceof HTMLElement) || (el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight)) continue;
    const style = getComputedStyle(el);
    const clamp = style.getPropertyValue('-webkit-line-clamp');
    const cut = clamp && clamp !== 'none' ? el.scrollHeight > el.clientHeight
      : style.textOverflow.includes('ellipsis') && style.overflowX !== 'visible' && el.scrollWidth > el.clientWidth;
    const text = (el.textContent || '').replace(/\s+/g, ' ').trim();
    if (!cut || !text || !el.checkVisibility({ visibilityProperty: true })) continue;
    if ((el.closest('[title]')?.getAttribute('title') || '').includes(text)) continue;
    found.push(`<${el.localName} class="${el.className}"> ${text}`);
  }
  return found;
}

/** Waits for the page's next rendering (its layout done), whatever its timers are doing. */
function nextRendering() {
  return new Promise((resolve) => {
    const watch = new ResizeObserver(() => {
      watch.disconnect();
      resolve(true);
    });
    watch.observe(document.documentElement);
  });
}

const cutChecked = new WeakSet();

/** @param {any} page */
async function assertCutTextsTitled(page) {
  if (cutChecked.has(page) || page.isClosed()) return;
  cutChecked.add(page);
  let found = [];
  try {
    const rendered = page.evaluate(nextRendering);
    await Promise.race([rendered, new Promise((resolve) => setTimeout(resolve, 2000).unref())]);
    found = await readUntil(() => page.evaluate(untitledCutTexts), (list) => list.length === 0, { timeout: 2000 });
  } catch (_) {
    // a page that has gone (crashed, or closed under the test) has nothing left to read
  }
  if (found.length) throw new Error(`Texts cut by an ellipsis without their whole text as title on ${page.url()}:\n${found.join('\n')}`);
}

/** Checks pages, closes (whatever the checks found), then fails with the first finding. @param {any[]} pages @param {() => Promise<unknown>} close */
async function checkThenClose(pages, close) {
  const checks = await Promise.allSettled(pages.map(assertCutTextsTitled));
  await close();
  const failure = checks.find((c) => c.status === 'rejected');
  if (failure) throw /** @type {PromiseRejectedResult} */ (failure).reason;
}

/** Checks a page before it closes. @param {any} page */
function checkOnClose(page) {
  const close = page.close.bind(page);
  page.close = (...args) => checkThenClose([page], () => close(...args));
}

/** Checks the pages of a context before it closes, and every page it opens before that page closes. @param {any} context */
function checkContext(context) {
  context.on('page', checkOnClose);
  context.pages().forEach(checkOnClose);
  const close = context.close.bind(context);
  context.close = (...args) => checkThenClose(context.pages(), () => close(...args));
  return context;
}

/** @param {any} browser */
function checkBrowser(browser) {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => checkContext(await newContext(...args));
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => {
    const page = await newPage(...args);
    checkOnClose(page);
    return page;
  };
  const close = browser.close.bind(browser);
  browser.close = (...args) => checkThenClose(browser.contexts().flatMap((/** @type {any} */ c) => c.pages()), () => close(...args));
  return browser;
}

{
  const { chromium } = require('playwright-core');
  if (!chromium.cutTextsChecked) {
    chromium.cutTextsChecked = true;
    const launch = chromium.launch.bind(chromium);
    chromium.launch = async (...args) => checkBrowser(await launch(...args));
    const persistent = chromium.launchPersistentContext.bind(chromium);
    chromium.launchPersistentContext = async (...args) => checkContext(await persistent(...args));
  }
}

// Chromium from Debian, headless, quiet on the network; never a browser downloaded by a tool.
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/**
 * A browser with one context of a given window size and scale (1.25 draws as a desktop at 125 % does),
 * with reduced motion unless asked otherwise; `browser` makes further contexts.
 */
export async function launchContext({ width = 1280, height = 900, scale = 1, reducedMotion = 'reduce' } = {}) {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, reducedMotion });
  return { browser, context, close: () => browser.close() };
}

export async function launchBrowser() {
  const { chromium } = require('playwright-core');
  const userData = mkdtempSync(join(tmpdir(), 'quillmark-chromium-'));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  // A device that has celebrated every level already: a journal that grows between a test's pages brings
  // no level-up card over them. The tests of the celebrations make contexts of their own.
  await context.addInitScript((key) => { if (localStorage.getItem(key) === null) localStorage.setItem(key, '1000'); }, 'quillmark.levelSeen');
  return {
    context,
    async close() {
      await context.close();
      rmSync(userData, { recursive: true, force: true });
    },
  };
}

/**
 * Runs the clock of a context's pages some whole days apart from the computer's, as the test build's
 * QUILLMARK_TEST_CLOCK_DAYS does for the app, so the page and the app agree on the day. Only the date
 * moves; timers and animations run as they do.
 * @param {any} context @param {number} days
 */
export async function shiftPageClock(context, days) {
  await context.addInitScript((ms) => {
    const Real = Date;
    class Shifted extends Real {
      constructor(...args) {
        if (args.length === 0) super(Real.now() + ms);
        // @ts-ignore: the arguments are Date's own
        else super(...args);
      }
      static now() { return Real.now() + ms; }
    }
    globalThis.Date = /** @type {DateConstructor} */ (/** @type {unknown} */ (Shifted));
  }, days * 86400000);
}

/** The whole days from today to the Wednesday of this week (Monday to Sunday), in the computer's zone. */
export function daysToWednesday(now = new Date()) {
  const weekday = (now.getDay() + 6) % 7;  // Monday 0 … Sunday 6
  return 2 - weekday;
}

// `prepare(dataFolder)` may lay out the data folder before the app starts. A restart passes the
// earlier server's `root` (kept on stop) and `port`, so the page keeps its origin and its data.
// `ulimits` (such as '-n 128') start the app under those shell limits; `env` adds to its environment;
// `testBuild: true` starts the test build, for a test that brings about a failure through it.
// A new data folder starts as a returning user's: the first-start questions answered and every one-time
// hint seen, so a test on an empty journal sees the page it tests. `firstStart: true` leaves it as a
// first start; `seed: true` seeds a folder given as `root`. `downloads: true` makes the home's Downloads
// folder, where exports are saved.
export async function startServer({ prepare, root: given, port, keep = false, ulimits = [], env: extra = {}, firstStart = false, seed = !given && !firstStart, downloads = false, testBuild = false } = {}) {
  const bin = testBuild ? TEST_BIN : BIN;
  const root = given || mkdtempSync(join(tmpdir(), 'quillmark-page-'));
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    ...extra,
  };
  const dataFolder = join(root, 'data', 'com.quillmark.desktop');
  if (downloads) mkdirSync(join(root, 'Downloads'), { recursive: true });
  if (prepare) prepare(dataFolder);
  const args = port ? ['--serve', '--port', String(port)] : ['--serve'];
  const child = ulimits.length === 0
    ? spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn('/bin/sh', ['-c', ulimits.map((limit) => `ulimit ${limit}`).join('; ') + '; exec "$0" "$@"', bin, ...args],
      { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const firstLine = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`quillmark exited with ${code}: ${stderr}`)));
  });
  const url = new URL(firstLine);
  if (seed) await seedReturningUser(url.origin, url.searchParams.get('token'));
  return {
    url: firstLine,
    token: url.searchParams.get('token'),
    port: Number(url.port),
    origin: url.origin,
    dataFolder,
    root,
    get stderr() { return stderr; },
    child,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      if (!keep) rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Where the page keeps the dashboard's device preferences. */
export const DASHBOARD_KEY = 'quillmark.dashboard.v1';

/**
 * Opens the page on `page` with `stored` as the dashboard's device preferences and nothing else in its
 * local storage (nothing at all with null); `beforeBoot` runs once the storage is set, before the page loads.
 * @param {any} page @param {any} server @param {any} stored @param {{ beforeBoot?: (page: any) => Promise<unknown> }} [options]
 */
export async function openWithDashboard(page, server, stored, { beforeBoot } = {}) {
  await page.goto(server.origin + '/blank-for-storage');
  await page.evaluate(([key, value]) => {
    localStorage.clear();
    if (value) localStorage.setItem(key, value);
  }, [DASHBOARD_KEY, stored == null ? null : JSON.stringify(stored)]);
  if (beforeBoot) await beforeBoot(page);
  await page.goto(server.url);
}

export const SEEN_HINTS = ['journal-page', 'rules', 'breakeven', 'accounts', 'weekly-recap', 'customize', 'strategies', 'backup', 'journal-card'];

async function seedReturningUser(origin, token) {
  const save = (key, value) => fetch(`${origin}/ipc/save_user_setting`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': token },
    body: JSON.stringify({ key, value }),
  });
  try {
    await save('onboarding', { status: 'done', setup: 'done', step: null, at: '2026-01-01T00:00:00.000Z' });
    await save('hintsSeen', Object.fromEntries(SEEN_HINTS.map((id) => [id, true])));
  } catch (_) {
    // a server that refuses commands (a migration failure) is tested as it is
  }
}

// A server and a browser shared by the tests of one describe block.
export async function startServerAndBrowser(options) {
  const server = await startServer(options);
  return { server, browser: await launchBrowser() };
}

export async function stopServerAndBrowser(server, browser) {
  await browser.close();
  await server.stop();
}

/**
 * Stops the page clock (installed with `page.clock.install()`) a moment ahead of now, so only the test's
 * own `runFor` steps move it. On a loaded machine that moment can pass before the call lands: then it
 * asks again. The clock belongs to the browser context; `page.clock.resume()` gives it back.
 */
export async function stopClock(page, ahead = 100) {
  for (let tries = 0; ; tries += 1) {
    try {
      return await page.clock.pauseAt(await page.evaluate((ms) => Date.now() + ms, ahead));
    } catch (error) {
      if (tries >= 8 || !/to the past/.test(String(error))) throw error;
    }
  }
}

/**
 * Reads `read()` until `holds` accepts what it answers or `timeout` ms have passed, and answers the last
 * reading: a wait for what follows an action out of the page's sight (a command sent, a setting saved),
 * after which the test's assertion shows what was there.
 */
export async function readUntil(read, holds, { timeout = 60000, every = 25 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (holds(value) || Date.now() > end) return value;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

/** A reviver that keeps a long text of a command's arguments (a picture) as its length. */
export const shortTexts = (k, v) => (typeof v === 'string' && v.length > 500 ? v.length : v);

/**
 * Records what a page does: its uncaught errors, and the commands it sends as [name, args]. Commands named
 * in `skip` are left out; `reviver` reads the arguments (to keep the length of a long text only, say).
 */
export function recordPage(page, { skip = [], reviver } = {}) {
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(new URL(r.url()).pathname);
    if (m && !skip.includes(m[1])) sent.push([m[1], JSON.parse(r.postData() || '{}', reviver)]);
  });
  return { errors, sent };
}

/**
 * Opens the page on a context once its sidebar is drawn. `setup(page)` runs before it loads. The page's
 * errors and the commands it sends ([name, args]) are recorded. `window.qm` holds the preferences,
 * `applyTheme` and every export of the page modules named in `modules` (such as '/pages/achievements/page.js').
 */
export async function openAppPage(context, server, { setup, modules = [] } = {}) {
  const page = await context.newPage();
  const { errors, sent } = recordPage(page);
  if (setup) await setup(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async (paths) => {
    const [prefs, themes, ...more] = await Promise.all(['/core/prefs.js', '/frame/themes.js', ...paths].map((path) => import(path)));
    window.qm = Object.assign({ prefs: prefs.prefs, applyTheme: themes.applyTheme }, ...more);
  }, modules);
  return { page, errors, sent };
}

// What the frame reads by itself in the background (the dashboard and its widgets, the check for new
// unlocks a moment after the first drawing, the update check), whatever the trader is doing.
const BACKGROUND_READS = new Set(['dashboard', 'read_showcase', 'read_goals_status', 'read_goals_calendar', 'check_update', 'app_version']);

/** Whether a command is one of the frame's background reads. @param {string} name */
export const isBackgroundRead = (name) => BACKGROUND_READS.has(name);

/** The names of the commands recorded from `from` on, without the frame's background reads. @param {any[]} sent @param {number} from */
export function commandsSentSince(sent, from) {
  return sent.slice(from).map(([name]) => name).filter((name) => !isBackgroundRead(name));
}

export const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;

/** Screenshots of the page in the dark and the light theme, back in the dark one after: build/page-shots/{name}-{dark|light}.png. */
export async function shootThemes(page, name, options = {}) {
  mkdirSync(SHOTS, { recursive: true });
  for (const [theme, preset] of [['dark', 'midnight'], ['light', 'daylight']]) {
    await usePreset(page, preset);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`), ...options });
  }
  await usePreset(page, 'midnight');
}

/**
 * Puts a theme preset on the page. The palette is applied without drawing the page again (a redraw would
 * take the focus from an open dialog's opener), and the colour transitions it starts are finished at once
 * (waiting would hang on a stopped page clock), so nothing is seen halfway between the themes.
 */
export function usePreset(page, preset) {
  return page.evaluate(async (p) => {
    const [{ prefs }, { applyTheme }] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js')]);
    prefs.preset = p;
    applyTheme();
    void getComputedStyle(document.body).color;
    for (const a of document.getAnimations()) if (a instanceof CSSTransition) a.finish();
  }, preset);
}

export const LIGHT_PRESETS = ['daylight', 'lilac', 'coral', 'sage', 'paper'];

/**
 * The texts under `root` that read below `least` (4.5:1, WCAG AA for normal text) in any of `presets`,
 * as [preset, text, ratio]; the page is back in the dark theme after.
 */
export async function faintTexts(page, root, { presets = LIGHT_PRESETS, skip = null, least = 4.5 } = {}) {
  const faint = [];
  for (const preset of presets) {
    await usePreset(page, preset);
    for (const [text, ratio] of await textContrasts(page, root, { skip })) if (ratio < least) faint.push([preset, text, ratio]);
  }
  await usePreset(page, 'midnight');
  return faint;
}

/**
 * The contrast ratio (WCAG) of every visible text under `root` against what is drawn behind it: the
 * backgrounds of its ancestors laid over each other, down to the first opaque one. Under a modal dialog
 * that has no background of its own lies its veil (::backdrop) over the page, taken as white, the
 * lightest page there can be. Elements matching `skip` (and what they hold) are left out. Answers
 * [text, ratio] pairs, the ratio to two decimals.
 */
export function textContrasts(page, root, { skip = null } = {}) {
  return page.evaluate(([rootSelector, skipSelector]) => {
    const parse = (value) => {
      const srgb = /color\(srgb ([^)]+)\)/.exec(value);
      const rgb = /rgba?\(([^)]+)\)/.exec(value);
      const parts = (srgb || rgb)[1].split(/[\s,/]+/).filter(Boolean).map(Number);
      const scale = srgb ? 255 : 1;
      return [parts[0] * scale, parts[1] * scale, parts[2] * scale, parts.length > 3 ? parts[3] : 1];
    };
    const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
    const channel = (v) => { const c = v / 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const behind = (element) => {
      const layers = [];
      for (let e = element; e; e = e.parentElement) {
        const bg = parse(getComputedStyle(e).backgroundColor);
        if (bg[3] > 0) layers.push(bg);
        if (bg[3] >= 1) break;
        if (e.matches('dialog:modal')) {
          layers.push(parse(getComputedStyle(e, '::backdrop').backgroundColor), [255, 255, 255, 1]);
          break;
        }
      }
      if (!layers.length || layers[layers.length - 1][3] < 1) layers.push(parse(getComputedStyle(document.documentElement).backgroundColor));
      let color = layers.pop();
      while (layers.length) color = over(layers.pop(), color);
      return color;
    };
    const rows = [];
    for (const element of document.querySelectorAll(`${rootSelector} *`)) {
      const text = [...element.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('').trim();
      const style = getComputedStyle(element);
      if (!text || !element.getClientRects().length || style.visibility === 'hidden' || (skipSelector && element.closest(skipSelector))) continue;
      const bg = behind(element);
      const [light, dark] = [luminance(over(parse(style.color), bg)), luminance(bg)].sort((a, b) => b - a);
      rows.push([text, Math.round(((light + 0.05) / (dark + 0.05)) * 100) / 100]);
    }
    return rows;
  }, [root, skip]);
}
