// The recap share cards and the story beats that came with them, in Chromium over the real binary: the
// card beat (the story's card, Process and hidden money from one `read_recap_card`, a failed read falling
// back, clicks that never advance), a downloaded PNG read back as 1080 × 1350, Copy's messages, Add to
// Showcase from a day's finale, the scores and equity beats, a window whose canvas cannot draw, and
// pictures of each in both themes under build/page-shots/.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, setBalance } from './commands.mjs';
import { CHROMIUM_ARGS, launchBrowser, startServer, stopClock } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const PREFS_KEY = 'quillmark.dashboard.v1';
const HOSTILE = '<img src=x onerror=window.__pwned=1>';
const WEEK = '2024-W19';
const DAY = '2024-05-07';

async function openPage(server, browser, { prefs = { version: 2 }, clock = false, noCanvas = false } = {}) {
  const page = await browser.context.newPage();
  if (clock) await page.clock.install();
  const errors = [];
  const ipc = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith('/ipc/')) ipc.push({ name: path.slice(5), args: JSON.parse(request.postData() || '{}') });
  });
  await page.addInitScript(([key, value, broken]) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem(key, value);
      sessionStorage.setItem('seeded', '1');
    }
    // A web view whose canvas has no radial gradients.
    if (broken) CanvasRenderingContext2D.prototype.createRadialGradient = undefined;
  }, [PREFS_KEY, JSON.stringify(prefs), noCanvas]);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    window.qmRecaps = await import('/pages/recaps/editor.js');
    window.qmFlow = await import('/pages/recaps/flow.js');
  });
  return { page, errors, sent: (name) => ipc.filter((r) => r.name === name) };
}

async function openFlow(page, period, key) {
  await page.evaluate(([p, k]) => { window.qmRecaps.openRecap(p, k); }, [period, key]);
  await page.waitForSelector('dialog.recap-dialog[open] .rf');
}

const state = (page) => page.evaluate(() => {
  const f = window.qmFlow.recapFlow;
  return f && { steps: f.steps, step: f.steps[f.i], view: f.view };
});

/** Moves on until the step shows: once the flow is at the step, its stage is waited for, never stepped past. */
async function goTo(page, step) {
  for (let i = 0; i < 20; i += 1) {
    if ((await state(page)).step === step) {
      await page.waitForSelector(`.rf-stage[data-step="${step}"]`);
      return;
    }
    await page.evaluate(() => window.qmFlow.flowGo(1));
  }
  throw new Error(`never reached ${step}`);
}

const painted = (page, what) => page.waitForFunction((w) => document.querySelector('.rf-card-canvas')?.dataset.painted === w, what);

/** The share of pixels in a region of the card close to a colour. */
function colourShare(page, [r, g, b], [x, y, w, h]) {
  return page.evaluate(([col, box]) => {
    const canvas = document.querySelector('.rf-card-canvas');
    const data = canvas.getContext('2d').getImageData(...box).data;
    let hits = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - col[0]) < 24 && Math.abs(data[i + 1] - col[1]) < 24 && Math.abs(data[i + 2] - col[2]) < 24) hits += 1;
    }
    return hits / (data.length / 4);
  }, [[r, g, b], [x, y, w, h]]);
}

function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function saveCanvas(page, name) {
  const url = await page.evaluate(() => document.querySelector('.rf-card-canvas').toDataURL('image/png'));
  writeFileSync(`${SHOTS}${name}.png`, Buffer.from(url.split(',')[1], 'base64'));
}

async function seed(server, { balance = true } = {}) {
  const account = await createAccount(server, 'Main');
  if (balance) await setBalance(server, account, 10000);
  await invoke(server, 'save_user_setting', { key: 'displayName', value: 'Ada Byron King' });
  const add = (t) => invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '09:30', ...t } });
  await add({ date: '2024-04-10', symbol: 'CL', entry: 70, exit: 72 });
  await add({ date: '2024-05-06', symbol: 'ES', entry: 10, exit: 14 });
  const loss = await add({ date: DAY, symbol: 'NQ', side: 'Short', entry: 20, exit: 21 });
  const win = await add({ date: DAY, time: '13:00', symbol: 'CL', entry: 70, exit: 70.5 });
  await invoke(server, 'save_trade_journal', { rowIndex: loss.rowIndex, data: { planFollowed: 'no', mistakes: ['chased-entry'] } });
  await invoke(server, 'save_trade_journal', { rowIndex: win.rowIndex, data: { planFollowed: 'yes' } });
  return account;
}

describe('recap share cards', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await seed(server);
    // A plan partly kept: the card figures' Discipline score (56) differs from the week story's share (50).
    const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '09:30', date: '2024-05-08', symbol: 'ES', entry: 10, exit: 11 } });
    await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'partly' } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the card beat draws the story card; Process and hidden money read the card figures once; clicks stay', async () => {
    const { page, errors, sent } = await openPage(server, browser);
    // What the cards write beside "Discipline", in drawing order.
    await page.evaluate(() => {
      window.qmDiscipline = [];
      const fillText = CanvasRenderingContext2D.prototype.fillText;
      let label = '';
      CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
        if (label === 'Discipline  ') window.qmDiscipline.push(String(text));
        label = String(text);
        return fillText.call(this, text, ...rest);
      };
    });
    await openFlow(page, 'weekly', WEEK);
    assert.deepEqual((await state(page)).steps.slice(0, 4), ['net', 'days', 'best', 'card']);
    await goTo(page, 'card');
    assert.equal(await page.locator('.rf-card-beat .rf-pill').textContent(), 'Your week in one card');
    await painted(page, 'story');
    const label = await page.locator('.rf-card-canvas').getAttribute('aria-label');
    assert.ok(label.startsWith('week in review card: '), label);
    // The rounded corner is left clear, the body is the dark card, the bars are green and red.
    assert.equal(await page.evaluate(() => document.querySelector('.rf-card-canvas').getContext('2d').getImageData(2, 2, 1, 1).data[3]), 0);
    assert.ok(await colourShare(page, [0x08, 0x0d, 0x14], [0, 1300, 1080, 10]) > 0.5, 'dark background');
    assert.ok(await colourShare(page, [0x76, 0xda, 0xb3], [80, 510, 920, 280]) > 0.005, 'a green bar');
    assert.ok(await colourShare(page, [0xef, 0x89, 0x93], [80, 510, 920, 280]) > 0.001, 'a red bar');
    assert.equal(sent('read_recap_card').length, 0, 'the story card needs no card figures');

    await page.click('.rf-share-style[data-style="process"]');
    await painted(page, 'process');
    await page.click('.rf-share-style[data-style="results"]');
    const shown = await page.evaluate(() => window.qmDiscipline.splice(0));
    await page.check('.rf-share-hide input');
    await painted(page, 'results-hidden');
    assert.equal(sent('read_recap_card').length, 1, 'read once for the flow');
    // One Discipline figure per card: hiding amounts keeps the week's own.
    const hidden = await page.evaluate(() => window.qmDiscipline);
    assert.ok(shown.length > 0 && hidden.length > 0 && [...shown, ...hidden].every((d) => d === shown[0]), `Discipline drawn as ${shown} with amounts, ${hidden} without`);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('quillmark.dashboard.v1')).recapShare), { style: 'results', hideMoney: true });

    await page.click('.rf-share-side');
    await page.click('.rf-card-canvas');
    await page.waitForTimeout(200);
    assert.equal((await state(page)).step, 'card', 'clicks inside the share section never advance');
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a card drawn again before the last drawing ended, or left and come back to, shows whole', async () => {
    const { page, errors } = await openPage(server, browser);
    await openFlow(page, 'weekly', WEEK);
    await goTo(page, 'card');
    await painted(page, 'story');
    const pixels = () => page.evaluate(() => document.querySelector('.rf-card-canvas').toDataURL('image/png'));
    const story = await pixels();
    // Drawn in parts, it is the card drawn whole on a canvas beside it (the page's numerals and all).
    const whole = await page.evaluate(async () => {
      const share = await import('/pages/recaps/share.js');
      const canvas = document.createElement('canvas');
      canvas.hidden = true;
      document.querySelector('.rf-card-canvas').after(canvas);
      await share.drawShareCard(canvas, share.storyCardData(window.qmFlow.recapFlow));
      canvas.remove();
      return canvas.toDataURL('image/png');
    });
    assert.ok(whole === story, 'the card drawn in parts is the card drawn whole');
    await page.click('.rf-share-style[data-style="process"]');
    await painted(page, 'process');
    const process = await pixels();
    assert.notEqual(process, story);

    // Three styles chosen at once: the drawings take their turns and the last one shows, unmixed.
    await page.evaluate(() => {
      for (const style of ['results', 'process', 'results', 'process']) document.querySelector(`.rf-share-style[data-style="${style}"]`).click();
    });
    await painted(page, 'process');
    await page.waitForTimeout(300);
    assert.equal(await pixels(), process);
    await page.click('.rf-share-style[data-style="results"]');
    await painted(page, 'story');

    // On to the next beat while the card is drawn, and back.
    await page.evaluate(() => { window.qmFlow.flowGo(1); window.qmFlow.flowGo(-1); window.qmFlow.flowGo(1); window.qmFlow.flowGo(-1); });
    await painted(page, 'story');
    assert.equal(await pixels(), story);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Download saves a 1080 × 1350 PNG named for the card; failures show in the status line', async () => {
    const { page, errors } = await openPage(server, browser, { prefs: { version: 2, recapShare: { style: 'process', hideMoney: false } } });
    await openFlow(page, 'weekly', WEEK);
    await goTo(page, 'card');
    await painted(page, 'process');

    await page.route('**/ipc/export_image', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'The Downloads folder could not be found' }));
    await page.click('.rf-share-download');
    await page.waitForFunction(() => document.querySelector('.rf-share-status.is-error')?.textContent === 'The Downloads folder could not be found');
    assert.equal(await page.locator('.rf-share-download').textContent(), 'Download');
    assert.equal(await page.locator('.rf-share-download').isEnabled(), true);
    await page.unroute('**/ipc/export_image');

    const reply = page.waitForResponse((r) => r.url().includes('/ipc/export_image'));
    await page.click('.rf-share-download');
    const { path } = await (await reply).json();
    assert.match(path, /\/Quillmark week of (6 May|May 6) process\.png$/);
    assert.deepEqual(pngSize(path), [1080, 1350]);
    await page.waitForSelector('.rf-share-folder');
    assert.match(await page.locator('.rf-share-where').textContent(), /^Saved to /);
    assert.equal(await page.locator('.rf-share-status').textContent(), path.split('/').pop());

    // Copy without an image clipboard, then a clipboard that refuses.
    await page.evaluate(() => { window.ClipboardItem = undefined; });
    await page.click('.rf-share-copy');
    await page.waitForFunction(() => document.querySelector('.rf-share-status.is-error')?.textContent === 'Copying images isn’t available here. Use Save PNG instead.');
    await page.evaluate(() => {
      window.ClipboardItem = class { constructor(items) { this.items = items; } };
      Object.defineProperty(navigator, 'clipboard', { value: { write: () => Promise.reject(new Error('denied')) }, configurable: true });
    });
    await page.click('.rf-share-copy');
    await page.waitForFunction(() => document.querySelector('.rf-share-status.is-error')?.textContent === 'The clipboard was not available. Use Save PNG instead, or try Copy again.');
    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { value: { write: () => Promise.resolve() }, configurable: true });
    });
    await page.click('.rf-share-copy');
    await page.waitForFunction(() => document.querySelector('.rf-share-status')?.textContent === 'Copied. Paste it into a post or chat.');
    assert.equal(await page.locator('.rf-share-copy').textContent(), 'Copied');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a failed card read falls back to the story card; a canvas that cannot draw drops the beat and the finale card', async () => {
    const { page, errors } = await openPage(server, browser, { prefs: { version: 2, recapShare: { style: 'process', hideMoney: false } } });
    await page.route('**/ipc/read_recap_card', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await openFlow(page, 'weekly', WEEK);
    await goTo(page, 'card');
    await painted(page, 'story');
    await page.close();

    const broken = await openPage(server, browser, { noCanvas: true });
    await openFlow(broken.page, 'weekly', WEEK);
    assert.ok(!(await state(broken.page)).steps.includes('card'));
    assert.deepEqual(errors, []);
    assert.deepEqual(broken.errors, []);
    await broken.page.close();
  });

  test('a day\'s finale shows its card and adds it to the Showcase once', async () => {
    await invoke(server, 'delete_recap', { period: 'daily', periodKey: DAY });
    const { page, errors, sent } = await openPage(server, browser);
    await openFlow(page, 'daily', DAY);
    await page.click('.rf-skip-beats');
    for (let i = 0; i < 12 && (await state(page)).view === 'steps'; i += 1) {
      await page.evaluate(() => window.qmFlow.flowGo(1));
      await page.waitForTimeout(50);
    }
    await page.waitForSelector('.rf-finale .rf-share');
    await painted(page, 'story');
    assert.equal(await page.locator('.rf-share-style').count(), 0, 'a day has no style choice');
    await page.route('**/ipc/add_day_to_showcase', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'This day has no trades to put on a card' }), { times: 1 });
    await page.click('.rf-share-showcase');
    await page.waitForFunction(() => document.querySelector('.rf-share-status.is-error')?.textContent === 'This day has no trades to put on a card');
    assert.equal(await page.locator('.rf-share-showcase').isEnabled(), true);
    await page.click('.rf-share-showcase');
    await page.waitForFunction(() => document.querySelector('.rf-share-showcase')?.textContent === '✓ In your Showcase');
    assert.equal(await page.locator('.rf-share-status').textContent(), 'Added to your Showcase.');
    assert.deepEqual(sent('add_day_to_showcase').at(-1).args, { date: DAY });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('scores and equity beats', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    await seed(server, { balance: false });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a day with plan answers plays its scores; a month without a balance draws its P&L curve and counts up its clean rate', async () => {
    const { page, errors } = await openPage(server, browser, { clock: true });
    await stopClock(page);
    await openFlow(page, 'daily', DAY);
    assert.deepEqual((await state(page)).steps.slice(0, 2), ['net', 'scores']);
    await goTo(page, 'scores');
    const beat = page.locator('.rf-scores');
    assert.equal(await beat.locator('.rf-pill').textContent(), 'Your scores');
    assert.match(await beat.locator('.rf-score-radar h4').textContent(), /^Trading score \d+$/);
    assert.equal(await beat.locator('.rf-note').textContent(), '30-day scores, before and after this day');
    assert.equal(await beat.evaluate((el) => el.classList.contains('is-changed')), false, 'the change drops in later');
    await page.clock.runFor(1.6 * 1600);
    assert.equal(await beat.evaluate((el) => el.classList.contains('is-changed')), true);
    await page.keyboard.press('Escape');
    await page.locator('dialog.recap-dialog').waitFor({ state: 'detached' });

    await openFlow(page, 'monthly', '2024-05');
    await goTo(page, 'equity');
    const eq = page.locator('.rf-equity');
    assert.equal(await eq.locator('.rf-pill').textContent(), 'P&L curve');
    assert.deepEqual(await eq.locator('.rf-chip').allTextContents(), ['From $0', 'This month +$3.50', 'Last month +$2.00']);
    await page.clock.runFor(1.6 * (450 + 700 + 140 * 2) + 100);
    assert.equal(await eq.locator('.rf-eq-end').textContent(), '+$3.50', 'the end value follows the tip to the end');
    assert.match(await eq.locator('.rf-eq-readout').textContent(), / · /);

    // The clean rate counts up from 0 over 700 ms (times the pace).
    await goTo(page, 'clean');
    const rate = await page.evaluate(() => window.qmFlow.recapFlow.data.story.clean.rate);
    const big = page.locator('.rf-clean .rf-big');
    assert.ok(rate > 0, `a clean rate of ${rate}`);
    assert.equal(await big.textContent(), '0%');
    await page.clock.runFor(1.6 * 350);
    const halfway = parseInt(await big.textContent(), 10);
    assert.ok(halfway > 0 && halfway < rate, `${halfway}% half way to ${rate}%`);
    await page.clock.runFor(1.6 * 350 + 50);
    assert.equal(await big.textContent(), `${rate}%`);
    await page.clock.resume();
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the scores beat with a hostile mistake label', () => {
  // Tag names hold at most 32 characters.
  const TAG = '<img src=x onerror=__pwned=1>';
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const tag = await invoke(server, 'create_journal_tag', { label: TAG, kind: 'mistake' });
    const loss = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Short', account, date: DAY, time: '09:30', symbol: 'NQ', entry: 20, exit: 21 } });
    await invoke(server, 'save_trade_journal', { rowIndex: loss.rowIndex, data: { planFollowed: 'no', mistakes: [tag.id] } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the costliest mistake\'s label stays text', async () => {
    const { page, errors } = await openPage(server, browser);
    await openFlow(page, 'daily', DAY);
    await goTo(page, 'scores');
    const line = page.locator('.rf-scores .rf-scores-mistake');
    assert.equal(await line.textContent(), `Costliest mistake: ${TAG} · 1 trade · -$1.00`);
    assert.equal(await page.locator('.rf-scores img').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

async function launchScaled() {
  const { chromium } = require('playwright-core');
  const userData = mkdtempSync(join(tmpdir(), 'quillmark-chromium-'));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
    viewport: { width: 800, height: 600 }, deviceScaleFactor: 1.25,
  });
  return { context, async close() { await context.close(); rmSync(userData, { recursive: true, force: true }); } };
}

describe('card and beat pictures', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchScaled();
    await seed(server);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  for (const preset of ['midnight', 'daylight']) {
    test(`the cards and the new beats in ${preset}`, async () => {
      const { page, errors } = await openPage(server, browser, { prefs: { version: 2, preset } });
      await openFlow(page, 'weekly', WEEK);
      await goTo(page, 'card');
      await painted(page, 'story');
      await page.waitForTimeout(900);
      await page.screenshot({ path: `${SHOTS}recap-card-beat-${preset}.png` });
      if (preset === 'midnight') await saveCanvas(page, 'recap-card-week-results');
      await page.click('.rf-share-style[data-style="process"]');
      await painted(page, 'process');
      if (preset === 'midnight') await saveCanvas(page, 'recap-card-week-process');
      await page.click('.rf-share-style[data-style="results"]');
      await page.check('.rf-share-hide input');
      await painted(page, 'results-hidden');
      if (preset === 'midnight') await saveCanvas(page, 'recap-card-week-hidden');
      await page.uncheck('.rf-share-hide input');
      await page.keyboard.press('Escape');
      await page.locator('dialog.recap-dialog').waitFor({ state: 'detached' });

      await openFlow(page, 'monthly', '2024-05');
      await goTo(page, 'equity');
      await page.waitForTimeout(3600);
      await page.screenshot({ path: `${SHOTS}recap-flow-equity-${preset}.png` });
      await goTo(page, 'card');
      await painted(page, 'story');
      if (preset === 'midnight') await saveCanvas(page, 'recap-card-month-results');
      await page.keyboard.press('Escape');
      await page.locator('dialog.recap-dialog').waitFor({ state: 'detached' });

      await invoke(server, 'delete_recap', { period: 'daily', periodKey: DAY }).catch(() => {});
      await openFlow(page, 'daily', DAY);
      await goTo(page, 'scores');
      await page.waitForTimeout(5000);
      await page.screenshot({ path: `${SHOTS}recap-flow-scores-${preset}.png` });
      await page.keyboard.press('Escape');
      await page.locator('dialog.recap-dialog').waitFor({ state: 'detached' });
      await invoke(server, 'delete_recap', { period: 'daily', periodKey: DAY }).catch(() => {});
      await openFlow(page, 'daily', DAY);
      await page.click('.rf-skip-beats');
      for (let i = 0; i < 12 && (await state(page)).view === 'steps'; i += 1) {
        await page.evaluate(() => window.qmFlow.flowGo(1));
        await page.waitForTimeout(50);
      }
      await page.waitForSelector('.rf-finale .rf-share');
      await painted(page, 'story');
      await page.waitForTimeout(800);
      await page.screenshot({ path: `${SHOTS}recap-flow-finale-card-${preset}.png` });
      if (preset === 'midnight') await saveCanvas(page, 'recap-card-day');
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('the guided recap in the journal dialog', () => {
  let server;
  let browser;
  let account;
  const local = (days) => {
    const d = new Date();
    d.setDate(d.getDate() + days);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, 'Main');
    for (const days of [-1, -2]) {
      const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: local(days), time: '09:30', symbol: 'ES', entry: 10, exit: 11 } });
      await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'yes' } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  const openQueue = async (page) => {
    await page.evaluate(async () => { (await import('/pages/journal/day.js')).openJournalQueue(); });
  };

  test('a queue entry runs the guided recap; its finale opens the next entry; a failed read falls back for the opening', async () => {
    const { page, errors, sent } = await openPage(server, browser);
    await openQueue(page);
    await page.waitForSelector('#journal-card-dialog[open] .jd-flow-host .rf');
    const first = await page.locator('.jd-flow-host').getAttribute('data-date');
    assert.equal((await state(page)).steps[0], 'net');
    await page.click('.rf-skip-beats');
    await page.keyboard.press('3');
    for (let i = 0; i < 12 && (await state(page)).view === 'steps'; i += 1) {
      await page.evaluate(() => window.qmFlow.flowGo(1));
      await page.waitForTimeout(50);
    }
    await page.waitForSelector('.jd-flow-host .rf-finale');
    assert.equal(sent('save_recap').at(-1).args.recap.periodKey, first);
    assert.equal(await page.locator('.rf-done').textContent(), 'Next');
    await page.click('.rf-done');
    await page.waitForFunction((d) => {
      const host = document.querySelector('.jd-flow-host .rf');
      return host && host.closest('.jd-flow-host').dataset.date !== d;
    }, first);
    await page.keyboard.press('Escape');
    await page.locator('#journal-card-dialog[open]').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.qmFlow.recapFlow), null, 'closing the journal ends the flow');
    await page.close();

    const failing = await openPage(server, browser);
    await failing.page.route('**/ipc/read_recap', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await openQueue(failing.page);
    await failing.page.waitForSelector('#journal-card-dialog[open] .jd-recap .jd-save');
    assert.deepEqual(errors, []);
    assert.deepEqual(failing.errors, []);
    await failing.page.close();
  });

  test('in the day\'s window one Back leaves for the day, and a recap closed there counts at once', async () => {
    const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: local(-3), time: '09:30', symbol: 'NQ', entry: 10, exit: 12 } });
    const { page, errors } = await openPage(server, browser);
    await page.evaluate(async (row) => (await import('/pages/journal/session.js')).openJournalCard(row), rowIndex);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.click('.jc-plan .jc-chip[data-value="yes"]');
    await page.click('.jc-save');
    await page.locator('.jd-write').click();
    await page.waitForSelector('.jd-flow-host .rf');
    await goTo(page, 'improve');
    assert.equal(await page.locator('.rf-foot .rf-journal-back').textContent(), 'Back');
    assert.equal(await page.locator('.rf-foot .rf-back').textContent(), 'Previous question');
    assert.equal(await page.locator('.rf-foot button', { hasText: /^Back$/ }).count(), 1, 'one Back, named for where it goes');
    for (let i = 0; i < 12 && (await state(page)).view === 'steps'; i += 1) await page.evaluate(() => window.qmFlow.flowGo(1));
    await page.waitForSelector('.jd-flow-host .rf-finale');
    // Before Next day or Done: the top bar and the timeline count the recap just closed.
    await page.waitForFunction(() => /· 1\/1 recap$/.test(document.querySelector('.jc-progress-label')?.textContent || ''));
    assert.equal(await page.locator('.jc-tl-recap small').textContent(), 'Written');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
