// The journal's dialogs and tab as a trader sees them: both themes, an 800×600 window at 125 % scale,
// a long hostile name, the narrow picker and an empty account. Each screen must fit its window (no
// sideways scrolling) and draw without page errors; the pictures are kept under build/page-shots/.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));

// Chromium at 125 % scale: pictures come out as the window shows them on such a screen.
async function launchScaled() {
  const { chromium } = require('playwright-core');
  const userData = mkdtempSync(join(tmpdir(), 'quillmark-chromium-'));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
    viewport: { width: 800, height: 600 }, deviceScaleFactor: 1.25,
  });
  return { context, async close() { await context.close(); rmSync(userData, { recursive: true, force: true }); } };
}

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const LONG = '<img src=x onerror=__pwned=1>' + ' Opening range breakout on the second test of the overnight high'.repeat(2);

async function openAt(server, browser, { preset, width, height }) {
  const page = await browser.context.newPage();
  // The journal's own recap card, which shows for a recap without a story.
  await page.route('**/ipc/read_recap', async (route) => {
    const response = await route.fetch();
    if (response.status() !== 200) return route.fulfill({ response });
    return route.fulfill({ response, json: { ...(await response.json()), story: null } });
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript((p) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('quillmark.dashboard.v1', JSON.stringify({ version: 2, preset: p }));
      sessionStorage.setItem('seeded', '1');
    }
  }, preset);
  await page.setViewportSize({ width, height });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [day, session, tm] = await Promise.all([import('/pages/journal/day.js'), import('/pages/journal/session.js'), import('/pages/journal/tag-manager.js')]);
    window.qm = { ...day, ...session, ...tm };
  });
  return { page, errors };
}

/** Whether an element scrolls sideways (something does not fit). */
const overflows = (page, selector) => page.locator(selector).evaluate((el) => el.scrollWidth > el.clientWidth + 1);

describe('journal screens', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchScaled();
    const account = await createAccount(server, 'Swing account with a long name');
    await invoke(server, 'save_strategy', { name: LONG.slice(0, 60), description: '', confluences: ['Trend aligned', 'Retest held', LONG.slice(0, 40)], color: '#0a84ff', originalName: null });
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 2, side: 'Long', account, ...t } })).rowIndex;
    const first = await add({ date: '2024-05-06', time: '09:31', symbol: 'ESM4', entry: 5120.25, exit: 5128.5, setup: LONG.slice(0, 60) });
    await add({ date: '2024-05-06', time: '10:02', symbol: 'NQM4', side: 'Short', entry: 18010, exit: 18040 });
    await add({ date: '2024-05-07', time: '11:15', symbol: 'CLN4', entry: 78.1, exit: 77.9 });
    await invoke(server, 'save_trade_journal', { rowIndex: first, data: { planFollowed: 'partly', mistakes: ['chased-entry'], notes: LONG.slice(0, 200), initialStop: 5115 } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  for (const preset of ['midnight', 'daylight']) {
    test(`the card, the picker, the moment, the manager and the tab fit in ${preset}`, async () => {
      const wide = await openAt(server, browser, { preset, width: 1280, height: 860 });
      await wide.page.evaluate(() => qm.launchQuiz());
      await wide.page.waitForSelector('#journal-card-dialog[open] .jc-card');
      await wide.page.click('.jc-plan .jc-chip[data-value="partly"]');
      await wide.page.waitForTimeout(400);
      await wide.page.screenshot({ path: `${SHOTS}journal-card-${preset}.png` });
      await wide.page.keyboard.press('Escape');
      await wide.page.click('[data-tab="journal"]');
      await wide.page.mouse.move(900, 600);
      await wide.page.waitForSelector('.journal-grid');
      await wide.page.waitForTimeout(300);
      await wide.page.screenshot({ path: `${SHOTS}journal-tab-${preset}.png`, fullPage: true });
      assert.deepEqual(wide.errors, []);
      await wide.page.close();

      const small = await openAt(server, browser, { preset, width: 800, height: 600 });
      await small.page.evaluate(() => qm.launchQuiz());
      await small.page.waitForSelector('#journal-card-dialog[open] .jc-card');
      assert.equal(await overflows(small.page, '.jc-pane'), false, 'the card fits its pane');
      await small.page.screenshot({ path: `${SHOTS}journal-card-800-${preset}.png` });
      await small.page.setViewportSize({ width: 740, height: 600 });
      await small.page.waitForFunction(() => getComputedStyle(document.querySelector('.jc-timeline')).display === 'none');
      assert.equal(await small.page.locator('.jc-picker select').isVisible(), true, 'the picker replaces the timeline');
      assert.equal(await overflows(small.page, '.jc-pane'), false, 'the card fits its pane at 740 pixels');
      await small.page.screenshot({ path: `${SHOTS}journal-card-760-${preset}.png` });
      await small.page.setViewportSize({ width: 800, height: 600 });
      // Save the day's trades (the first theme's run journalled some already) until its moment shows.
      for (let i = 0; i < 4 && !(await small.page.locator('.jd-moment-foot').count()); i += 1) {
        await small.page.click('.jc-plan .jc-chip[data-value="no"]');
        await small.page.click('.jc-save');
        await small.page.waitForFunction(() => document.querySelector('.jd-moment-foot') || /^Saved/.test(document.querySelector('.jc-status')?.textContent || ''));
        await small.page.waitForTimeout(1500);
      }
      await small.page.waitForSelector('.jd-moment-foot');
      await small.page.waitForTimeout(1800);
      await small.page.screenshot({ path: `${SHOTS}journal-day-complete-${preset}.png` });
      await small.page.keyboard.press('Escape');
      await small.page.evaluate(() => qm.showTagManager('', 'context'));
      await small.page.waitForSelector('#tag-manager-dialog[open]');
      assert.equal(await overflows(small.page, '#tag-manager-dialog'), false, 'the manager fits');
      await small.page.screenshot({ path: `${SHOTS}journal-tag-manager-${preset}.png` });
      await small.page.keyboard.press('Escape');
      await small.page.evaluate(() => qm.startSession(['day:2024-05-06', 'day:2024-05-07'], 0, true));
      await small.page.waitForSelector('.jd-recap');
      await small.page.screenshot({ path: `${SHOTS}journal-recap-${preset}.png` });
      await small.page.keyboard.press('Escape');
      assert.equal(await small.page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(small.errors, []);
      await small.page.close();
    });
  }
});

describe('journal screens of an empty account', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchScaled();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the Journal tab without trades says so', async () => {
    const { page, errors } = await openAt(server, browser, { preset: 'midnight', width: 800, height: 600 });
    await page.click('[data-tab="journal"]');
    await page.mouse.move(700, 500);
    await page.waitForSelector('.journal-grid');
    assert.equal(await page.locator('.jt-title').first().textContent(), 'All trades journalled');
    assert.equal(await page.locator('.jt-line').first().textContent(), 'No trades to journal yet');
    await page.screenshot({ path: `${SHOTS}journal-tab-empty.png`, fullPage: true });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
