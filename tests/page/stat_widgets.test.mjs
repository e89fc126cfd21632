// The statistic widgets in Chromium over the real binary, with trades made here (some with stops, one
// at breakeven, several days) and layouts set in the device preferences: the key stat cards and their
// stacks.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createRequire } from 'node:module';

import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, DASHBOARD_KEY, openWithDashboard, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));

async function launchBrowser() {
  const { chromium } = require('playwright-core');
  return chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=window.__pwned=1>';
const LONG = 'A very long session name that keeps going well past any card width';

// Twelve trades on four days: four with stops (R +2, +1, -1, -0.5 from the entry), one at breakeven.
const TRADES = [
  ['2024-03-04', '09:30', 'ES', 'Long', 5000, 5020, 4990],
  ['2024-03-04', '10:15', 'NQ', 'Short', 18000, 17990, 18010],
  ['2024-03-04', '14:05', 'ES', 'Long', 5000, 4990, 4990],
  ['2024-03-05', '09:45', 'CL', 'Long', 80, 81, null],
  ['2024-03-05', '11:00', 'ES', 'Long', 5000, 5000, null],
  ['2024-03-05', '15:30', 'NQ', 'Short', 18000, 18005, 18010],
  ['2024-03-06', '09:35', 'ES', 'Long', 5000, 4980, null],
  ['2024-03-06', '10:20', 'ES', 'Short', 5000, 4995, null],
  ['2024-03-07', '09:31', 'CL', 'Long', 80, 79.5, null],
  ['2024-03-07', '09:50', 'ES', 'Long', 5000, 5012, null],
  ['2024-03-07', '13:10', 'NQ', 'Long', 18000, 18003, null],
  ['2024-03-07', '15:45', 'ES', 'Short', 5000, 5004, null],
];

async function openDash(browser, server, { stored, width = 1400, height = 900, theme, scale = 1 } = {}) {
  const context = await browser.newContext({ deviceScaleFactor: scale, viewport: { width, height }, reducedMotion: 'reduce' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid .qm-widget');
  if (theme) await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
  return { page, errors, close: () => context.close() };
}

const storedPrefs = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), DASHBOARD_KEY);
const rowsOf = (page) => page.$$eval('.dashboard-grid > .qm-widget', (list) => {
  const rows = [];
  for (const e of list) (rows[Number(e.style.getPropertyValue('--widget-row')) - 1] ||= []).push(e.dataset.widget);
  return rows;
});
/** Each key stat on the page as "figure | labels" (the empty line for an empty card). */
const statLines = (page, root = '.dashboard-grid') => page.$$eval(`${root} .stat`, (list) => list.map((s) => {
  const ends = s.querySelector('.stat-ends');
  return `${s.querySelector('.stat-value').textContent} | ${ends ? [...ends.children].map((e) => e.textContent).join(' / ') : s.querySelector('.stat-sub').textContent}`;
}));

async function customize(page) {
  await page.click('[data-action="dash-customize"]');
  await page.waitForSelector('.widget-library');
}

// A real pointer drag from a handle towards a point the page gives; previews move cards on the way, so
// the drag re-aims where the target now stands before it stops (without letting go).
async function drag(page, fromSelector, target) {
  const box = await page.locator(fromSelector).first().boundingBox();
  let [x0, y0] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let aim = 0; aim < 3; aim += 1) {
    const to = await target();
    for (let i = 1; i <= 10; i += 1) {
      await page.mouse.move(x0 + ((to.x - x0) * i) / 10, y0 + ((to.y - y0) * i) / 10);
      await page.waitForTimeout(40);
    }
    [x0, y0] = [to.x, to.y];
    await page.waitForTimeout(450);
  }
}

describe('statistic widgets', () => {
  let server;
  let browser;
  let account;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, 'Main');
    for (const [date, time, symbol, side, entry, exit, stop] of TRADES) {
      const added = await invoke(server, 'add_manual_trade', { trade: { date, time, account, symbol, side, qty: 1, entry, exit } });
      if (stop !== null) await invoke(server, 'save_trade_journal', { rowIndex: added.rowIndex, data: { initialStop: stop } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the Default layout holds one Key stats card whose figures match the reply', async () => {
    const { page, errors, close } = await openDash(browser, server);
    const card = page.locator('.dashboard-grid > [data-widget="tradeWinRate"]');
    assert.equal(await card.locator('h2').textContent(), 'Key stats');
    assert.ok(await card.evaluate((e) => e.classList.contains('is-stat-stack')));
    assert.deepEqual(await card.locator('.stat-stack-item').evaluateAll((l) => l.map((e) => e.dataset.stat)), ['tradeWinRate', 'avgRR', 'profitFactor']);
    const reply = await invoke(server, 'dashboard', {});
    const a = reply.analytics;
    // Gross profit ÷ gross loss to two decimals, whatever decimals the reply's own factor has.
    const pf = a.profitFactor === '∞' ? '∞' : (Number(a.grossProfit) / Math.abs(Number(a.grossLoss))).toFixed(2);
    assert.deepEqual(await statLines(page), [
      `${reply.winRate.toFixed(1)}% | ${a.wins} wins / ${a.breakeven} BE / ${a.losses} losses`,
      // The stops give realized R of +2, +1 (wins) and -1, -0.5 (losses): 1.5 against 0.75.
      '1 : 2.00 | Risk 1R / Reward 2.00R',
      `${pf} | Gross profit $${Math.round(Number(a.grossProfit))} / Gross loss −$${Math.round(Math.abs(Number(a.grossLoss)))}`,
    ]);
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await card.screenshot({ path: `${SHOTS}key-stats-stack-${theme}.png` });
    }
    await customize(page);
    assert.match(await card.locator('.drag-handle').getAttribute('aria-label'), /^Move Key stats \(Trade win %, Avg R:R, Profit factor\);/);
    assert.equal(await card.locator('.widget-remove').getAttribute('aria-label'), 'Remove Key stats (Trade win %, Avg R:R, Profit factor)');
    // Stacked members read as already on the page in the library.
    for (const id of ['avgRR', 'profitFactor']) {
      assert.ok(await page.locator(`.widget-library [data-library-item="${id}"] button`).first().evaluate((b) => b.disabled || /Added/.test(b.textContent)), id);
    }
    assert.deepEqual(errors, []);
    await close();
  });

  test('Separate leaves the rest of the card under its next member, in its place, with the stat right after it', async () => {
    const stored = {
      widgets: ['calendar', 'tradeWinRate'], rows: [['calendar', 'tradeWinRate']], sizes: { calendar: 'span-7', tradeWinRate: 'span-5' },
      heightPx: { tradeWinRate: 300 }, stacks: { tradeWinRate: ['avgRR', 'dayWinRate'] }, sidebarWidgets: [],
    };
    const { page, errors, close } = await openDash(browser, server, { stored });
    await customize(page);
    await page.click('.stat-stack-item[data-stat="tradeWinRate"] [data-action="stat-separate"]');
    assert.deepEqual(await rowsOf(page), [['calendar', 'avgRR', 'tradeWinRate']]);
    let prefs = await storedPrefs(page);
    assert.deepEqual(prefs.stacks, { avgRR: ['dayWinRate'] });
    assert.equal(prefs.sizes.avgRR, 'span-5');
    assert.equal(await page.locator('[data-widget="avgRR"] h2').textContent(), 'Key stats');
    assert.equal(await page.locator('[data-widget="tradeWinRate"] h2').textContent(), 'Trade win %');
    // The last pair comes apart into two cards; the row's minimum widths are full, so the stat takes a new row below.
    await page.click('.stat-stack-item[data-stat="dayWinRate"] [data-action="stat-separate"]');
    assert.deepEqual(await rowsOf(page), [['calendar', 'avgRR', 'tradeWinRate'], ['dayWinRate']]);
    prefs = await storedPrefs(page);
    assert.deepEqual(prefs.stacks, {});
    assert.deepEqual(errors, []);
    await close();
  });

  test('dropping a stat on the middle of a card of its kind stacks it; a P&L figure is not taken', async () => {
    const stored = {
      widgets: ['tradeWinRate', 'dayWinRate', 'daily'], rows: [['tradeWinRate', 'dayWinRate', 'daily']], sidebarWidgets: [],
      stacks: { tradeWinRate: ['avgRR'] }, heightPx: { tradeWinRate: 330, dayWinRate: 330, daily: 330 },
    };
    const { page, errors, close } = await openDash(browser, server, { stored });
    await customize(page);
    const middle = async (id) => {
      const b = await page.locator(`.dashboard-grid > [data-widget="${id}"]`).boundingBox();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    };
    await drag(page, '[data-widget="daily"] .drag-handle', () => middle('tradeWinRate'));
    assert.equal(await page.locator('.stack-target').count(), 0, 'a P&L figure never targets a key stat card');
    await page.keyboard.press('Escape');
    await drag(page, '[data-widget="dayWinRate"] .drag-handle', () => middle('tradeWinRate'));
    assert.equal(await page.locator('.stack-target').getAttribute('data-widget'), 'tradeWinRate');
    assert.equal(await page.locator('.widget-drag-hint').textContent(), 'Release to stack with these key stats in one card');
    await page.screenshot({ path: `${SHOTS}key-stats-drop-target.png` });
    await page.mouse.up();
    await page.waitForFunction(() => !document.querySelector('.stack-target'));
    assert.deepEqual(await rowsOf(page), [['tradeWinRate', 'daily']]);
    assert.deepEqual((await storedPrefs(page)).stacks, { tradeWinRate: ['avgRR', 'dayWinRate'] });
    assert.deepEqual(await page.locator('[data-widget="tradeWinRate"] .stat-stack-item').evaluateAll((l) => l.map((e) => e.dataset.stat)), ['tradeWinRate', 'avgRR', 'dayWinRate']);
    // Removing the card takes its members off the page with it.
    await page.click('[data-widget="tradeWinRate"] .widget-remove');
    await page.waitForFunction(() => !document.querySelector('.dashboard-grid > [data-widget="tradeWinRate"]'));
    assert.deepEqual((await storedPrefs(page)).stacks, {});
    assert.deepEqual(errors, []);
    await close();
  });

  test('a stat dropped on the middle of a card stacks at the first aim, though crossing its edge moved the card away', async () => {
    const stored = {
      widgets: ['dayWinRate', 'avgWinLoss', 'tradeWinRate'], rows: [['dayWinRate', 'avgWinLoss'], ['tradeWinRate']], sidebarWidgets: [],
      heightPx: { dayWinRate: 200, avgWinLoss: 200, tradeWinRate: 200 },
    };
    const { page, errors, close } = await openDash(browser, server, { stored });
    await customize(page);
    const target = await page.locator('.dashboard-grid > [data-widget="tradeWinRate"]').boundingBox();
    const handle = await page.locator('[data-widget="dayWinRate"] .drag-handle').boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    // Into the card's top edge: the preview opens a row there for the stat, which moves the card down.
    const middle = { x: target.x + target.width / 2, y: target.y + target.height / 2 };
    await page.mouse.move(middle.x, target.y + 12, { steps: 8 });
    await page.locator('.widget-drag-hint', { hasText: 'Full-width dashboard row' }).waitFor();
    await page.waitForFunction((top) => document.querySelector('.dashboard-grid > [data-widget="tradeWinRate"]').getBoundingClientRect().top > top + 20, target.y);
    // On to where the card's middle was when the pointer came over it: that card is the target.
    await page.mouse.move(middle.x, middle.y, { steps: 4 });
    await page.locator('.stack-target[data-widget="tradeWinRate"]').waitFor({ timeout: 60000 });
    await page.mouse.up();
    await page.waitForFunction(() => !document.querySelector('.stack-target'));
    assert.deepEqual((await storedPrefs(page)).stacks, { tradeWinRate: ['dayWinRate'] });
    assert.deepEqual(await rowsOf(page), [['avgWinLoss'], ['tradeWinRate']]);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a P&L card holds other P&L figures, each with its name, trades and days and its own chart; a figure dropped on it joins', async () => {
    const stored = {
      account, widgets: ['totalMini', 'monthly', 'tradeWinRate'], rows: [['totalMini', 'monthly', 'tradeWinRate']], sidebarWidgets: [],
      stacks: { totalMini: ['daily', 'weekly'] }, chartHidden: { weekly: true }, heightPx: { monthly: 330, tradeWinRate: 330 },
    };
    const { page, errors, close } = await openDash(browser, server, { stored, scale: 1.25, width: 1100 });
    const card = page.locator('.dashboard-grid > [data-widget="totalMini"]');
    assert.equal(await card.locator('h2').textContent(), 'P&L');
    assert.ok(await card.evaluate((e) => e.classList.contains('is-stat-stack')));
    assert.deepEqual(await card.locator('.stat-stack-item').evaluateAll((l) => l.map((e) => e.dataset.stat)), ['totalMini', 'daily', 'weekly']);
    // The total counts every day of the journal (twelve trades on four days); the card's figures draw their own charts,
    // the weekly figure without one keeps its own label instead of a head.
    assert.deepEqual(await card.locator('.pnl-stack-name').allTextContents(), ['Total P&L', 'Today']);
    assert.equal(await card.locator('.stat-stack-item[data-stat="totalMini"] .pnl-stack-meta').textContent(), '12 trades · 4 days');
    assert.equal(await card.locator('.stat-stack-item[data-stat="totalMini"] .chart-summary small').count(), 0, 'no caption in a card of several');
    await page.waitForFunction(() => ['totalMini', 'daily'].every((id) => document.querySelector(`.pnl-stack canvas[data-chart="${id}"]`)?.width > 0));
    assert.equal(await card.locator('.stat-stack-item[data-stat="weekly"] .pnl-hero-label').textContent(), 'This week');
    const fits = await card.evaluate((e) => e.querySelector('.pnl-stack').getBoundingClientRect().bottom <= e.getBoundingClientRect().bottom + 1);
    assert.ok(fits, 'the card is as tall as its figures: ' + JSON.stringify(await card.evaluate((e) => [e.querySelector('.pnl-stack').getBoundingClientRect().bottom, e.getBoundingClientRect().bottom, [...e.querySelectorAll('.stat-stack-item, .chart-area, .widget-body, .chart-summary')].map((x) => x.className + ':' + Math.round(x.getBoundingClientRect().height))])));
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await card.screenshot({ path: `${SHOTS}pnl-stack-${theme}.png` });
    }
    // The card's gear lists each figure's settings under its name; a figure's choice keeps the card's panel open on it.
    await card.locator('.widget-gear').first().click();
    const panel = page.locator('#totalMini-settings');
    assert.deepEqual(await panel.locator('.settings-member > .settings-label').allTextContents(), ['Total P&L', 'Today', 'This week']);
    await panel.locator('input[data-widget-id="daily"][value="bar"]').check();
    await page.waitForFunction(() => document.activeElement && document.activeElement.matches('#totalMini-settings input[data-widget-id="daily"][value="bar"]'));
    assert.equal((await storedPrefs(page)).types.daily, 'bar');
    await page.mouse.click(5, 5);
    await page.mouse.move(900, 700);
    await customize(page);
    assert.match(await card.locator('.drag-handle').getAttribute('aria-label'), /^Move P&L \(Total P&L, Today, This week\);/);
    const middle = async (id) => {
      const b = await page.locator(`.dashboard-grid > [data-widget="${id}"]`).boundingBox();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    };
    await drag(page, '[data-widget="tradeWinRate"] .drag-handle', () => middle('totalMini'));
    assert.equal(await page.locator('.stack-target').count(), 0, 'a key stat never targets a P&L card');
    await page.keyboard.press('Escape');
    await drag(page, '[data-widget="monthly"] .drag-handle', () => middle('totalMini'));
    assert.equal(await page.locator('.widget-drag-hint').textContent(), 'Release to stack with these P&L figures in one card');
    await page.mouse.up();
    await page.waitForFunction(() => !document.querySelector('.stack-target'));
    assert.deepEqual(await rowsOf(page), [['totalMini', 'tradeWinRate']]);
    assert.deepEqual((await storedPrefs(page)).stacks, { totalMini: ['daily', 'weekly', 'monthly'] });
    await page.click('.stat-stack-item[data-stat="totalMini"] [data-action="stat-separate"]');
    assert.deepEqual((await storedPrefs(page)).stacks, { daily: ['weekly', 'monthly'] });
    assert.equal(await page.locator('.dashboard-grid > [data-widget="totalMini"] h2').textContent(), 'Total P&L');
    assert.deepEqual(errors, []);
    await close();
  });

  test('a P&L card in the sidebar shows every figure of its stack, each with its own chart', async () => {
    const stored = { account, widgets: ['tradeWinRate'], rows: [['tradeWinRate']], sidebarWidgets: ['daily', 'recent'], stacks: { daily: ['weekly', 'monthly'] } };
    const { page, errors, close } = await openDash(browser, server, { stored, scale: 1.25, width: 1400 });
    const card = page.locator('.rail-list > [data-widget="daily"]');
    assert.equal(await card.locator('h2').textContent(), 'P&L');
    assert.deepEqual(await card.locator('.stat-stack-item').evaluateAll((l) => l.map((e) => e.dataset.stat)), ['daily', 'weekly', 'monthly']);
    assert.deepEqual(await card.locator('.pnl-stack-name').allTextContents(), ['Today', 'This week', 'This month']);
    await page.waitForFunction(() => ['daily', 'weekly', 'monthly'].every((id) => document.querySelector(`.rail-list .pnl-stack canvas[data-chart="${id}"]`)?.width > 0));
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await card.screenshot({ path: `${SHOTS}pnl-stack-sidebar-${theme}.png` });
    }
    // Separate in the sidebar: the figure follows its card in the list.
    await customize(page);
    await page.click('.rail-list .stat-stack-item[data-stat="weekly"] [data-action="stat-separate"]');
    assert.deepEqual((await storedPrefs(page)).sidebarWidgets, ['daily', 'weekly', 'recent']);
    assert.deepEqual(await page.locator('.rail-list > [data-widget="daily"] .stat-stack-item').evaluateAll((l) => l.map((e) => e.dataset.stat)), ['daily', 'monthly']);
    assert.deepEqual(errors, []);
    await close();
  });

  test('Total P&L shows its performance row on a tall card until the gear chooses; the choice is kept', async () => {
    const stored = { account, widgets: ['totalMini'], rows: [['totalMini']], sidebarWidgets: [], heights: { totalMini: 'tall' } };
    const { page, errors, close } = await openDash(browser, server, { stored });
    const card = page.locator('.dashboard-grid > [data-widget="totalMini"]');
    const reply = await invoke(server, 'dashboard', { accountId: account });
    const a = reply.analytics;
    const amount = (v) => Number(String(v).replace(/,/g, ''));
    const expectancy = amount(reply.statsRaw.total) / a.totalTrades;
    const items = () => card.locator('.pnl-perf-item').evaluateAll((l) => l.map((e) => `${e.querySelector('small').textContent} ${e.querySelector('b').textContent}`));
    assert.deepEqual(await items(), [
      `Expectancy ${expectancy >= 0 ? '+' : '-'}$${Math.abs(expectancy).toFixed(2)}`,
      `Profit factor ${a.profitFactor === '∞' ? '∞' : (amount(a.grossProfit) / Math.abs(amount(a.grossLoss))).toFixed(2)}`,
      `Avg win $${amount(a.avgWin).toFixed(2)}`,
      `Avg loss −$${Math.abs(amount(a.avgLoss)).toFixed(2)}`,
      `Max drawdown −$${Math.abs(amount(a.maxDrawdown)).toFixed(2)}`,
    ]);
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await card.screenshot({ path: `${SHOTS}total-performance-${theme}.png` });
    }
    await card.locator('.widget-gear').click();
    const box = page.locator('#totalMini-settings input.total-performance');
    assert.equal(await box.isChecked(), true, 'ticked while the row shows');
    assert.equal(await page.locator('#totalMini-settings .settings-note', { hasText: 'Until you choose' }).textContent(),
      'Expectancy, profit factor, average win and loss, max drawdown. Until you choose, it shows on tall cards only.');
    await box.uncheck();
    await page.waitForFunction(() => !document.querySelector('[data-widget="totalMini"] .pnl-perf'));
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.matches('#totalMini-settings input.total-performance')), true, 'the panel stays open on the box');
    assert.equal((await storedPrefs(page)).totalPerformance, false);
    await page.mouse.click(5, 5);
    // Chosen on, the row shows on a card of any height, also with only the figure.
    await page.evaluate(async () => {
      const { prefs, savePrefs } = await import('/core/prefs.js');
      Object.assign(prefs, { totalPerformance: true, heights: {}, chartHidden: { totalMini: true } });
      savePrefs();
      (await import('/core/state.js')).render('layout');
    });
    await card.locator('.pnl-hero .pnl-perf').waitFor();
    await page.mouse.move(900, 700);
    await card.screenshot({ path: `${SHOTS}total-performance-figure-light.png` });
    assert.deepEqual(errors, []);
    await close();
  });

  test('key stats read their empty states in an account without trades', async () => {
    const empty = await createAccount(server, 'Empty');
    const stored = { account: empty, widgets: ['tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor'],
      rows: [['tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss'], ['profitFactor']], sidebarWidgets: [], stacks: {} };
    const { page, errors, close } = await openDash(browser, server, { stored, width: 800, height: 600, scale: 1.25 });
    assert.deepEqual(await statLines(page), [
      '— | No trades in this view', '— | Needs a winning and a losing trade', '— | No trading days in this view',
      '— | Needs a winning and a losing trade', '— | No trades in this view',
    ]);
    await page.screenshot({ path: `${SHOTS}key-stats-empty-800.png` });
    assert.deepEqual(errors, []);
    await close();
  });

  test('Time & session: hour highlights and callouts, tabs changed in place, the weekday and session charts', async () => {
    const stored = { widgets: ['timeSession'], rows: [['timeSession']], sidebarWidgets: [], heightPx: { timeSession: 420 } };
    const { page, errors, close } = await openDash(browser, server, { stored });
    const card = page.locator('.dashboard-grid > [data-widget="timeSession"]');
    const callouts = () => card.locator('.ts-callout').evaluateAll((l) => l.map((e) => [...e.children].map((c) => c.textContent).join(' | ')));
    // 09:00–10:00 holds five trades: +20, -10 (CL 80→81 is +1), +1, -20, -5 … the reply's own sums decide.
    const reply = await invoke(server, 'dashboard', {});
    const h9 = reply.timeSession.hours[9];
    assert.ok(h9.trades >= 5);
    const [best, worst, session] = await callouts();
    assert.match(best, /^Best window \| \d\d:00–\d\d:00 \| /);
    assert.match(worst, /^Worst window \| /);
    assert.match(session, /^Best session \| (Sydney|Asia|London|New York) \| \d+ trades · /);
    assert.equal(await card.locator('.ts-col').count(), 24);
    // The hour chart opens the expand view and still says what it shows; the action is its description.
    const hours = card.locator('.ts-chart.ts-hours');
    assert.match(await hours.getAttribute('aria-label'), /^Net P&L by hour of entry; best window \d\d:00–\d\d:00, /);
    assert.deepEqual([await hours.getAttribute('role'), await hours.getAttribute('aria-description')], ['button', 'Expand Time & session']);
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await card.screenshot({ path: `${SHOTS}time-session-hour-${theme}.png` });
    }
    // The hover card shows the column's lines as text.
    await card.locator('.ts-col[data-tip]').first().hover();
    assert.match(await page.locator('#ts-tip').innerText(), /\d\d:00–\d\d:00\n\d+ trades? · \d+% win rate\n[+-]?\$/);
    const body = await card.locator('.widget-body').elementHandle();
    await card.locator('.ts-tab[data-tab="weekday"]').click();
    assert.equal(await card.locator('.ts-tab[data-tab="weekday"]').getAttribute('aria-selected'), 'true');
    assert.ok(await body.evaluate((e) => e.isConnected), 'the tab changes the card in place');
    assert.deepEqual(await card.locator('.ts-label-name').allTextContents(), ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']);
    // Where the columns have the room, each amount and count shows whole (the short forms are for narrow cards).
    assert.deepEqual(await card.locator('.ts-label strong').allTextContents(), ['+$20.00', '-$4.00', '-$15.00', '+$10.50', '—']);
    assert.deepEqual(await card.locator('.ts-count').allTextContents(), ['3 trades · 67%', '3 trades · 50%', '2 trades · 50%', '4 trades · 50%', '0 trades · —']);
    assert.equal((await storedPrefs(page)).timeSessionTab, 'weekday');
    await card.locator('.ts-tab[data-tab="session"]').click();
    assert.deepEqual(await card.locator('.ts-label-name').allTextContents(), ['Sydney', 'Asia', 'London', 'New York']);
    await card.screenshot({ path: `${SHOTS}time-session-session-light.png` });
    assert.deepEqual(errors, []);
    await close();
  });

  test('session windows: bad times are refused before any call, an emptied field keeps its time, saves read back, reset', async () => {
    const stored = { widgets: ['timeSession'], rows: [['timeSession']], sidebarWidgets: [], timeSessionTab: 'session' };
    const { page, errors, close } = await openDash(browser, server, { stored });
    const saves = [];
    page.on('request', (r) => { if (r.url().endsWith('/ipc/save_user_setting')) saves.push(JSON.parse(r.postData())); });
    const panel = page.locator('#timeSession-settings');
    await page.click('[data-widget="timeSession"] .widget-gear');
    await panel.waitFor();
    await panel.screenshot({ path: `${SHOTS}time-session-panel-dark.png` });
    for (const bad of ['7:5', '25:00', '12:75', '9:30']) {
      await panel.getByLabel('London start').fill(bad);
      await panel.getByRole('button', { name: 'Save' }).click();
      const message = page.locator('dialog.app-message-dialog');
      assert.equal(await message.locator('p').textContent(), 'Enter session times as HH:MM.', bad);
      await message.getByRole('button', { name: 'OK' }).click();
      await message.waitFor({ state: 'detached' });
      assert.ok(await panel.isVisible(), `the panel stays open after ${bad}`);
      assert.equal(await panel.getByLabel('London start').inputValue(), bad, 'and keeps what was typed');
    }
    assert.deepEqual(saves, []);
    await panel.getByLabel('London start').fill('');
    await panel.getByLabel('London end').fill('12:30');
    await panel.getByLabel('Show Asia').uncheck();
    await panel.getByRole('button', { name: 'Save' }).click();
    await panel.waitFor({ state: 'hidden' });
    const expected = [
      { name: 'Sydney', start: '22:00', end: '07:00', enabled: true }, { name: 'Asia', start: '00:00', end: '08:00', enabled: false },
      { name: 'London', start: '08:00', end: '12:30', enabled: true }, { name: 'New York', start: '13:00', end: '22:00', enabled: true },
    ];
    assert.deepEqual((await invoke(server, 'dashboard', {})).settings.sessionWindows, expected);
    assert.deepEqual(await page.locator('[data-widget="timeSession"] .ts-label-name').allTextContents(), ['Sydney', 'London', 'New York']);
    await page.click('[data-widget="timeSession"] .widget-gear');
    await panel.getByRole('button', { name: 'Reset to defaults' }).click();
    await panel.waitFor({ state: 'hidden' });
    assert.equal((await invoke(server, 'dashboard', {})).settings.sessionWindows.every((w) => w.enabled), true);
    assert.equal(saves.length, 2);
    assert.deepEqual(errors, []);
    await close();
  });

  test('session window names from the stored setting stay text in the bands, the rows and the panel', async () => {
    await invoke(server, 'save_user_setting', { key: 'sessionWindows', value: [
      { name: HOSTILE, start: '00:00', end: '12:00', enabled: true }, { name: LONG, start: '12:00', end: '00:00', enabled: true }] });
    try {
      for (const tab of ['hour', 'session']) {
        const stored = { widgets: ['timeSession'], rows: [['timeSession']], sidebarWidgets: [], timeSessionTab: tab };
        const { page, errors, close } = await openDash(browser, server, { stored, width: 800, height: 600, scale: 1.25 });
        const card = page.locator('[data-widget="timeSession"]');
        if (tab === 'hour') assert.equal(await card.locator('.ts-band em').first().textContent(), HOSTILE);
        else assert.deepEqual(await card.locator('.ts-label-name').allTextContents(), [HOSTILE, LONG]);
        await page.click('[data-widget="timeSession"] .widget-gear');
        assert.equal(await page.locator('#timeSession-settings .ts-win-name').first().textContent(), HOSTILE);
        await page.screenshot({ path: `${SHOTS}time-session-hostile-${tab}-800.png` });
        assert.equal(await page.evaluate(() => window.__pwned), undefined);
        assert.equal(await page.locator('[data-widget="timeSession"] img').count(), 0);
        assert.deepEqual(errors, []);
        await close();
      }
    } finally {
      await invoke(server, 'save_user_setting', { key: 'sessionWindows', value: null });
    }
  });

  test('Symbols fits its rows, keeps outside text as text and shows its sidebar form; Streaks types; Long vs short', async () => {
    const symbolsAccount = await createAccount(server, 'Symbols');
    // Symbols hold at most 32 characters.
    const hostile = '<img src=x onerror=__pwned=1>';
    // More symbols than a content-sized card's 800 px hold, so the card hides the last rows.
    const names = [hostile, 'LONGSYMBOLNAME_ABCDEFGHIJKLMNOPQ', ...Array.from({ length: 34 }, (_, i) => `SYM${i}`)];
    for (let i = 0; i < names.length; i += 1) {
      await invoke(server, 'add_manual_trade', { trade: { date: '2024-04-0' + (1 + (i % 5)), time: '10:00', account: symbolsAccount, symbol: names[i], side: i % 3 === 1 ? 'Short' : 'Long', qty: 1, entry: 100, exit: 100 + (36 - i) - 12 } });
    }
    const stored = { account: symbolsAccount, widgets: ['symbols', 'streaks', 'direction'], rows: [['symbols', 'streaks'], ['direction']],
      sidebarWidgets: [], heightPx: { symbols: 300, streaks: 300 }, sizes: { symbols: 'span-6', streaks: 'span-6' } };
    const { page, errors, close } = await openDash(browser, server, { stored });
    const card = page.locator('.dashboard-grid > [data-widget="symbols"]');
    await page.waitForFunction(() => !document.querySelector('[data-widget="symbols"] .sym-more')?.hidden);
    const shown = await card.locator('tbody tr:not([hidden])').count();
    const more = await card.locator('.sym-more').textContent();
    assert.ok(shown >= 1 && shown < 36, `${shown} rows shown`);
    assert.equal(more, `${36 - shown} more symbol${36 - shown === 1 ? '' : 's'}`);
    // Symbols are stored in capitals.
    assert.equal(await card.locator('tbody th').first().textContent(), hostile.toUpperCase());
    await card.locator('tbody tr').first().hover();
    assert.match(await page.locator('#ts-tip').innerText(), new RegExp(`^${hostile.toUpperCase().replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\n1 trade · 1 won / 0 lost\nWin rate 100%\nAvg win \\+\\$24\\.00 · Avg loss —$`));
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await page.locator('.dashboard-grid').screenshot({ path: `${SHOTS}symbols-streaks-direction-${theme}.png` });
    }
    // Streaks follow the type chosen in their settings; the current run is the reply's.
    const streaks = page.locator('.dashboard-grid > [data-widget="streaks"]');
    assert.equal(await streaks.locator('.st-current .st-label').textContent(), 'Current streak');
    // A dot of the recent trades shows its day and result in the shared hover card.
    await streaks.locator('.st-dot[data-tip]').last().hover();
    assert.equal(await page.locator('#ts-tip').innerText(), (await streaks.locator('.st-dot[data-tip]').last().getAttribute('data-tip')).replace(/\|/g, '\n'));
    await streaks.locator('.widget-gear').click();
    await page.locator('#streaks-settings input[value="plan"]').check();
    assert.equal(await page.locator('[data-widget="streaks"] .st-current .st-label').textContent(), 'Followed plan streak');
    assert.equal((await storedPrefs(page)).streaksType, 'plan');
    assert.deepEqual(await page.locator('[data-widget="direction"] .dir-side').evaluateAll((l) => l.map((e) => `${e.querySelector('.dir-name').textContent} ${e.querySelector('dd').textContent}`)), ['Long 24', 'Short 12']);
    const split = page.locator('[data-widget="direction"] .dir-bar');
    assert.deepEqual([await split.getAttribute('aria-label'), await split.getAttribute('aria-description')], ['24 long and 12 short trades', 'Expand Long vs short']);
    // The grid's Symbols card opens its expand view from its table, which stays a table.
    const table = card.locator('.sym-table');
    assert.deepEqual([await table.getAttribute('role'), await table.getAttribute('aria-description')], [null, 'Expand Symbols']);
    await table.locator('thead th').first().click();
    await page.locator('#widget-detail-dialog[data-widget="symbols"] .detail-explanation', { hasText: 'Net P&L, trades, win rate and profit factor for each instrument' }).waitFor();
    assert.equal(await page.locator('#widget-detail-dialog .sym-table tbody tr').count(), 36);
    await page.keyboard.press('Escape');
    await page.locator('#widget-detail-dialog').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await close();
    // In the sidebar at the compact height: no chart, the first three rows and the rest counted.
    const rail = { ...stored, widgets: ['direction'], rows: [['direction']], sidebarWidgets: ['symbols'], heights: { symbols: 'compact' } };
    const side = await openDash(browser, server, { stored: rail });
    const railCard = side.page.locator('.rail-list > [data-widget="symbols"]');
    assert.equal(await railCard.locator('tbody tr').count(), 3);
    assert.equal(await railCard.locator('canvas').count(), 0);
    assert.equal(await railCard.locator('.sym-more').textContent(), '33 more symbols');
    // Its five columns keep inside the card: the amounts take their short form before the last column runs past.
    assert.deepEqual(await railCard.evaluate((card) => {
      const right = card.querySelector('.widget-body').getBoundingClientRect().right;
      return [...card.querySelectorAll('.sym-table :is(th, td)')].filter((cell) => cell.getBoundingClientRect().right > right + 0.5).map((cell) => cell.textContent);
    }), []);
    await railCard.screenshot({ path: `${SHOTS}symbols-sidebar-dark.png` });
    assert.deepEqual(side.errors, []);
    await side.close();
  });

  test('Risk & reward rates the trades with stops; the score radar, Daily consistency and the scores overview with its pop-ups', async () => {
    const stored = { account, widgets: ['risk', 'consistency', 'score', 'scoresOverview'], rows: [['risk', 'consistency'], ['score', 'scoresOverview']],
      sidebarWidgets: [], sizes: { risk: 'span-5', consistency: 'span-7', score: 'span-5', scoresOverview: 'span-7' }, heightPx: { score: 420, scoresOverview: 300 } };
    const { page, errors, close } = await openDash(browser, server, { stored });
    const risk = page.locator('[data-widget="risk"]');
    // The extremes come with the trade rows, after the first drawing.
    await page.waitForFunction(() => {
      const best = document.querySelector('[data-widget="risk"] .risk-extremes b');
      return Boolean(best) && best.textContent !== '—';
    });
    assert.deepEqual(await risk.locator('.risk-extremes b').allTextContents(), ['+2.00R', '-1.00R']);
    assert.equal(await risk.locator('.risk-basis').textContent(), 'Realized R = net P&L ÷ initial risk. 4 of 12 trades have risk data.');
    const cons = page.locator('[data-widget="consistency"]');
    assert.equal(await cons.locator('.cons-week').count(), 1);
    assert.equal(await cons.locator('button.cons-cell').count(), 4);
    // A day of the heatmap opens that day's recap.
    const day = await cons.locator('button.cons-cell').first().getAttribute('data-day');
    await cons.locator('button.cons-cell').first().click();
    await page.locator(`#recap-dialog[open][data-period="daily"][data-key="${day}"]`).waitFor();
    await page.locator('#recap-dialog .rc-close').click();
    await page.locator('#recap-dialog').waitFor({ state: 'detached' });
    const reply = await invoke(server, 'dashboard', { accountId: account });
    assert.equal(await page.locator('[data-widget="score"] .score-summary strong').textContent(), `${reply.tradingScore.score}/100`);
    assert.ok(await page.evaluate(async () => (await import('/core/charts.js')).liveChartCount() >= 1), 'the radar is drawn');
    const tiles = page.locator('[data-widget="scoresOverview"] .so-tile');
    assert.deepEqual(await tiles.evaluateAll((l) => l.map((e) => e.dataset.score)), ['score', 'j-discipline', 'commitment']);
    assert.match(await tiles.nth(0).getAttribute('aria-label'), new RegExp(`^Trading score: ${reply.scores.trading.score}, ${reply.scores.trading.label}\\. Open Trading score\\.$`));
    assert.equal(await tiles.nth(2).getAttribute('aria-label'), 'Commitment score: no score yet. Open Commitment score.');
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await page.locator('.dashboard-grid').screenshot({ path: `${SHOTS}score-risk-consistency-overview-${theme}.png` });
    }
    // A tile opens its pop-up; the trading pop-up lists the five parts.
    await tiles.nth(0).click();
    const popup = page.locator('dialog.score-popup[open]');
    await popup.waitFor();
    assert.equal(await popup.getAttribute('data-widget'), 'score');
    assert.deepEqual(await popup.locator('.sp-part .sp-name').evaluateAll((l) => l.map((e) => e.firstChild.textContent.trim())),
      ['Win rate', 'Profit factor', 'Win / loss size', 'Green days', 'Discipline']);
    assert.equal(await popup.locator('.sp-building').textContent(), 'Building history');
    await popup.screenshot({ path: `${SHOTS}score-popup-trading-light.png` });
    await popup.locator('.detail-close').click();
    await tiles.nth(2).click();
    // The goals status of a journal without goals has no Commitment score yet.
    assert.equal(await page.locator('dialog.score-popup[open] .sp-head strong').textContent(), 'Not enough data yet');
    assert.equal(await page.locator('dialog.score-popup[open] .eyebrow').textContent(), 'All accounts');
    await page.keyboard.press('Escape');
    // The expanded views say what each figure is.
    const explanations = [
      ['risk', 'Average winning trade divided by the absolute average losing trade. This describes realized outcomes, not the risk planned before entry.'],
      ['consistency', 'The share of trading days that closed with positive net P&L, counted over the days that closed green or red: flat days are left out.'],
      ['daily', 'Today’s cumulative net P&L, in trade order.'],
      ['weekly', 'Cumulative net P&L for the current week.'],
      ['monthly', 'Cumulative net P&L for the current month.'],
      ['scoresOverview', 'Your Trading score and Discipline for the selected view, and the Commitment score for the last 30 days, each with its label and the change against the 30 days before. Select a score to open its widget.'],
    ];
    for (const [id, text] of explanations) {
      await page.evaluate(async (widget) => (await import('/dialogs/widget-detail.js')).openWidgetDetail(widget), id);
      assert.equal(await page.locator('#widget-detail-dialog[open] .detail-explanation').textContent(), text, id);
      await page.keyboard.press('Escape');
      await page.locator('#widget-detail-dialog').waitFor({ state: 'detached' });
    }
    // The Trading score widget opens the same pop-up from its figure.
    await page.locator('[data-widget="score"] .score-summary strong').click();
    assert.equal(await page.locator('dialog.score-popup[open]').getAttribute('data-widget'), 'score');
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await close();
  });

  test('Strategies: detailed cards and the minimal list, one Untagged box hiding both rows, and the strategy dialog of an odd name', async () => {
    const strategyAccount = await createAccount(server, 'Strategies');
    const setups = [HOSTILE, 'Fade "the" \\open', 'Breakout', LONG, ''];
    for (let i = 0; i < 10; i += 1) {
      await invoke(server, 'add_manual_trade', { trade: { date: `2024-05-0${1 + (i % 5)}`, time: `1${i % 6}:15`, account: strategyAccount, symbol: 'ES', side: 'Long', qty: 1, entry: 100, exit: 100 + (i % 3 === 0 ? -3 : 5), setup: setups[i % 5] } });
    }
    const stored = { account: strategyAccount, widgets: ['strategies'], rows: [['strategies']], sidebarWidgets: [], heightPx: { strategies: 460 }, hiddenStrategies: 'Breakout' };
    const { page, errors, close } = await openDash(browser, server, { stored });
    const card = page.locator('.dashboard-grid > [data-widget="strategies"]');
    const names = () => card.locator('.sd-card .sd-name').allTextContents();
    const shownNames = await names();
    assert.equal(shownNames.length, 5, 'a stored hiddenStrategies that is not a list hides nothing');
    assert.ok(shownNames.includes(HOSTILE) && shownNames.includes('Untagged'));
    for (const theme of ['dark', 'light']) {
      await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme({ dark: 'midnight', light: 'daylight' }[t] || t), theme);
      await card.screenshot({ path: `${SHOTS}strategies-detailed-${theme}.png` });
    }
    // The settings list has one Untagged box; unticking it hides the row in both views.
    await card.locator('.widget-gear').click();
    const panel = page.locator('#strategies-settings');
    assert.deepEqual((await panel.locator('input[type="checkbox"][data-on-change="sd-visible"]').evaluateAll((l) => l.map((e) => e.dataset.name))).sort(), [HOSTILE, 'Fade "the" \\open', 'Breakout', LONG, 'Untagged'].sort());
    await panel.locator('input[data-name="Untagged"]').uncheck();
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.dataset.name), 'Untagged');
    assert.deepEqual((await storedPrefs(page)).hiddenStrategies, ['Untagged']);
    assert.ok(!(await names()).includes('Untagged'));
    await panel.locator('input[value="minimal"]').check();
    assert.ok(!(await card.locator('.strat-name').allTextContents()).includes('Untagged'));
    assert.ok((await card.locator('.strat-name').allTextContents()).includes(HOSTILE));
    await card.screenshot({ path: `${SHOTS}strategies-minimal-light.png` });
    await panel.locator('input[value="detailed"]').check();
    await page.mouse.click(5, 5);
    // A name with quotes and a backslash opens its dialog.
    await card.locator('.sd-card', { hasText: 'Fade' }).click();
    const dialog = page.locator('dialog.strategy-chart-dialog[open]');
    await dialog.waitFor();
    assert.match(await dialog.locator('#strategy-chart-title').textContent(), /^Fade "the" \\open/);
    assert.equal(await dialog.locator('tbody tr').count(), 2);
    await dialog.screenshot({ path: `${SHOTS}strategy-dialog-light.png` });
    // The keyboard reads the chart trade by trade; Enter on a trade opens its day's recap.
    const chartCanvas = dialog.locator('.sdc-chart canvas');
    assert.match(await chartCanvas.getAttribute('aria-label'), /^Fade "the" \\open cumulative P&L\. 3 points\. /);
    await chartCanvas.focus();
    await page.keyboard.press('Home');
    assert.equal(await page.locator('#chart-live').textContent(), 'Start of range: Cumulative P&L $0.00. Before the first trade in range');
    await page.keyboard.press('End');
    assert.equal(await page.locator('#chart-live').textContent(), 'May 2, 2024 11:15: Cumulative P&L +$2.00. Trade ES Long +$5.00 (Fade "the" \\open)');
    await page.keyboard.press('Enter');
    await page.locator('#recap-dialog[open][data-period="daily"][data-key="2024-05-02"]').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('#recap-dialog').waitFor({ state: 'detached' });
    await card.locator('.sd-card', { hasText: 'Fade' }).click();
    await dialog.waitFor();
    await dialog.locator('.dialog-close').click();
    await card.locator('.sd-card', { hasText: '<img' }).click();
    assert.match(await page.locator('dialog.strategy-chart-dialog[open] #strategy-chart-title').textContent(), new RegExp('^' + HOSTILE.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await close();
    // A strategy of the sidebar's block opens that strategy on the Strategies page.
    const side = await openDash(browser, server, { stored: { ...stored, rows: [['calendar']], widgets: ['calendar'], sidebarWidgets: ['strategies'], strategyView: 'minimal', hiddenStrategies: [] } });
    await side.page.locator('.rail-list .rail-strategy', { hasText: 'Fade' }).click();
    await side.page.locator('.sp-list .sp-row.is-selected', { hasText: 'Fade "the" \\open' }).waitFor();
    assert.deepEqual(side.errors, []);
    await side.close();
  });

  test('calendar colours: bad stored choices read as their defaults; a choice keeps the panel open with its focus', async () => {
    const stored = { account, widgets: ['calendar'], rows: [['calendar']], sidebarWidgets: [], calendarTone: 'bright', calendarPalette: 'red', calendarColors: { pos: 'red' } };
    const { page, errors, close } = await openDash(browser, server, { stored });
    await page.evaluate(async () => { (await import('/core/state.js')).state.currentDate = new Date(2024, 2, 10); (await import('/core/state.js')).render('test'); });
    const tint = page.locator('[data-widget="calendar"] .cal-tint');
    assert.equal(await tint.getAttribute('class'), 'cal-tint tone-standard palette-classic');
    await page.click('[data-widget="calendar"] .widget-gear');
    const panel = page.locator('#calendar-settings');
    await panel.locator('input[name="calendarTone"][value="vivid"]').check();
    assert.ok(await panel.isVisible());
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.value), 'vivid');
    await panel.locator('input[name="calendarPalette"][value="custom"]').check();
    assert.equal(await panel.getByLabel('Profit days colour').inputValue(), '#76dab3');
    await panel.getByLabel('Loss days colour').fill('#3366ff');
    assert.deepEqual((await storedPrefs(page)).calendarColors, { pos: '#76dab3', neg: '#3366ff' });
    assert.equal(await tint.getAttribute('class'), 'cal-tint tone-vivid palette-custom');
    await page.screenshot({ path: `${SHOTS}calendar-colours-panel-dark.png` });
    await panel.locator('input[name="calendarTone"][value="off"]').check();
    assert.equal(await panel.locator('input[name="calendarPalette"]').count(), 0, 'the colours hide while the tone is off');
    assert.deepEqual(errors, []);
    await close();
  });
});
