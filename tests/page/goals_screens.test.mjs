// The goal surfaces as a trader sees them: both themes, an 800×600 window at 125 % scale, long hostile
// labels and an empty state. Each dialog must fit its window (no sideways scrolling) and every screen
// draws without page errors; the pictures are kept under build/page-shots/.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

// Labels hold at most 60 characters.
const LONG = '<img src=x onerror=__pwned=1> Wait for the second test';

async function launchScaled() {
  const { chromium } = require('playwright-core');
  const userData = mkdtempSync(join(tmpdir(), 'quillmark-chromium-'));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
    viewport: { width: 800, height: 600 }, deviceScaleFactor: 1.25, reducedMotion: 'reduce',
  });
  return { context, async close() { await context.close(); rmSync(userData, { recursive: true, force: true }); } };
}

function localKey(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

async function openAt(server, browser, preset, route) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const prefs = {
    version: 2, preset, layout: null, rows: [['goals'], ['commitment'], ['goalsProgress']], widgets: ['goals', 'commitment', 'goalsProgress'],
    sizes: { goals: 'span-12', commitment: 'span-12', goalsProgress: 'span-12' }, heights: {}, heightPx: {}, sidebarWidgets: [],
  };
  await page.addInitScript((p) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('quillmark.dashboard.v1', p);
      sessionStorage.setItem('seeded', '1');
    }
  }, JSON.stringify(prefs));
  if (route) await route(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  return { page, errors };
}

const overflows = (page, selector) => page.locator(selector).evaluate((el) => el.scrollWidth > el.clientWidth + 1);

describe('goal screens', () => {
  let server;
  let browser;
  let pastDay = '';
  before(async () => {
    server = await startServer();
    browser = await launchScaled();
    const account = await createAccount(server, 'Main');
    const now = new Date();
    // Trades on today and the last weekdays before it, so past days carry goals.
    const weekdays = [];
    for (let back = 1; weekdays.length < 6; back += 1) {
      const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back, 12);
      if (d.getDay() !== 0 && d.getDay() !== 6) weekdays.push(back);
    }
    for (const days of [0, ...weekdays]) {
      const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, 12);
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: localKey(d), time: '10:00', symbol: 'ES', entry: 10, exit: days % 2 ? 9 : 12 } });
    }
    const a = await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: LONG, enabled: true, weight: 3, suggestion: null });
    const b = await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'No revenge trading', enabled: true, weight: 2, suggestion: 'd-no-revenge' });
    await invoke(server, 'save_personal_goal', { id: null, period: 'weekly', label: 'Backtest for 2 hours', enabled: true, weight: 1, suggestion: 'w-backtest' });
    await invoke(server, 'save_personal_goal', { id: null, period: 'monthly', label: 'Take a payout', enabled: false, weight: 1, suggestion: null });
    // A goal kept for today only, as "Just today" makes it from a daily recap.
    await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'Read my plan aloud', enabled: true, weight: 2, suggestion: null, ends: localKey(now) });
    pastDay = localKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - weekdays[0], 12));
    for (const days of weekdays.slice(0, 2)) {
      const d = localKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, 12));
      await invoke(server, 'set_goal_check', { goalId: a.id, periodKey: d, done: true });
      await invoke(server, 'set_goal_check', { goalId: b.id, periodKey: d, done: days === weekdays[0] });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  for (const preset of ['midnight', 'daylight']) {
    test(`the goal surfaces in ${preset}`, async () => {
      const { page, errors } = await openAt(server, browser, preset);
      await page.waitForSelector('.pg-widget .goal-row');
      await page.waitForSelector('.gp-grid');
      await page.screenshot({ path: `${SHOTS}goals-dashboard-${preset}.png`, fullPage: true });

      // The ring opens the Commitment score's pop-up.
      await page.locator('.widget-commitment .expand-target').click();
      await page.waitForSelector('dialog.score-popup[open][data-widget="commitment"] .sp-meaning');
      assert.equal(await overflows(page, '#widget-detail-dialog'), false);
      await page.screenshot({ path: `${SHOTS}goals-commitment-${preset}.png` });
      await page.locator('#widget-detail-dialog .detail-close').click();

      // The gear on the grid opens its panel, whose button opens the Goals dialog. The gear is scrolled to
      // first and the page given a frame to take that scroll in, as a trader's scrolling would.
      const gear = page.locator('.widget-goals .widget-gear[aria-label="Personal goals settings"]');
      await gear.scrollIntoViewIfNeeded();
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await gear.click();
      await page.locator('#goals-settings .settings-dialog-btn').click();
      await page.waitForSelector('#goals-dialog[open] .gd-row');
      for (const tab of ['daily', 'weekly', 'monthly']) {
        await page.locator(`#gd-tab-${tab}`).click();
        await page.waitForSelector(`#gd-tab-${tab}[aria-selected="true"]`);
        assert.equal(await overflows(page, '#goals-dialog'), false, tab);
        await page.screenshot({ path: `${SHOTS}goals-dialog-${tab}-${preset}.png` });
      }
      await page.locator('.gd-head .dialog-close').click();

      // The last weekday before today (in the month before, when today opens a month).
      if (!(await page.locator(`.gp-day[data-day="${pastDay}"]`).count())) await page.locator('.gp-prev').click();
      await page.locator(`.gp-day[data-day="${pastDay}"]`).click();
      await page.waitForSelector('#goals-day-dialog[open]');
      assert.equal(await overflows(page, '#goals-day-dialog'), false);
      await page.screenshot({ path: `${SHOTS}goals-day-${preset}.png` });
      await page.locator('#goals-day-dialog .dialog-close').click();

      await page.evaluate(async () => {
        const state = await import('/pages/goals/state.js');
        const celebration = await import('/pages/goals/celebration.js');
        for (const g of state.goalsState.status.day.goals) g.state = 'done';
        state.goalsState.celebrations.push('daily');
        celebration.playCelebrations();
      });
      await page.waitForSelector('#unlock-dialog[open]');
      await page.hover('#unlock-dialog #unlock-title');
      await page.screenshot({ path: `${SHOTS}goals-celebration-${preset}.png` });
      await page.locator('#unlock-dialog .unlock-nice').click();
      await page.locator('#unlock-dialog').waitFor({ state: 'detached' });

      await page.click('[data-tab="journal"]');
      await page.mouse.move(700, 500);
      await page.waitForSelector('.today-panel .tp-dots');
      const shoot = async (name) => {
        await page.evaluate(() => document.querySelector('.today-panel').scrollIntoView({ block: 'start' }));
        await page.evaluate(() => window.scrollBy(0, -120));
        await page.screenshot({ path: `${SHOTS}${name}-${preset}.png` });
      };
      await shoot('goals-today');
      const pastDot = page.locator('.tp-dot:not(.is-today):not(.is-future)[data-day]');
      if (await pastDot.count()) {
        await pastDot.first().click();
        await page.waitForSelector('.tp-today .tp-back');
        await shoot('goals-today-past-day');
        await page.locator('.tp-today .tp-back').click();
      }
      await page.locator('.tp-week [aria-label="Previous week"]').click();
      await page.waitForSelector('.tp-week.is-past .goal-list, .tp-week.is-past .goal-none:not(.is-error)');
      await shoot('goals-today-past-week');
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
      await page.close();
    });

    test(`the empty goal widgets in ${preset}`, async () => {
      const { page, errors } = await openAt(server, browser, preset, (p) => p.route('**/ipc/read_goals_status', async (route) => {
        const response = await route.fetch();
        const body = await response.json();
        for (const g of body.goals) g.enabled = false;
        await route.fulfill({ response, json: body });
      }));
      await page.waitForSelector('.pg-widget .goal-empty button');
      assert.equal(await page.locator('.pg-widget .goal-empty p').textContent(), 'Choose what to do each day, week and month, and tick it off with ✓ or ✗.');
      await page.screenshot({ path: `${SHOTS}goals-empty-${preset}.png`, fullPage: true });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
