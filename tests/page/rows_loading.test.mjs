// What reads the trade rows while they are still on their way: the summary of the dashboard reply is
// drawn first and the rows follow. The detailed strategy cards say they are loading, and "Journal now"
// waits for the rows instead of opening an empty session (or saying every trade is journalled).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { shootThemes, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const KEY = 'quillmark.dashboard.v1';
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

/**
 * A page whose rows requests (those `holds` picks) wait until `release` is called, then fail with
 * `failRows`; `stored` goes to the device preferences.
 * @param {any} browser @param {any} server @param {any} stored
 */
async function openHeld(browser, server, stored, { failRows = false, holds = (/** @type {any} */ args) => args.part === 'rows' } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  /** @type {() => void} */
  let release = () => {};
  const held = new Promise((resolve) => { release = () => resolve(undefined); });
  await page.route('**/ipc/dashboard', async (route) => {
    if (holds(JSON.parse(route.request().postData() || '{}'))) {
      await held;
      if (failRows) return route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' });
    }
    await route.continue();
  });
  await page.addInitScript(([key, value]) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem(key, value);
      sessionStorage.setItem('seeded', '1');
    }
  }, [KEY, JSON.stringify(stored)]);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  return { page, errors, release, close: () => page.close() };
}

describe('before the trade rows arrive', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    const setups = ['Breakout', 'Fade', 'Breakout'];
    for (let i = 0; i < 3; i += 1) {
      await invoke(server, 'add_manual_trade', {
        trade: { date: '2024-03-04', time: `09:${30 + i}`, symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5002 + i, setup: setups[i] },
      });
    }
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the detailed strategy cards say they are loading until the rows come', async () => {
    const { page, errors, release, close } = await openHeld(browser, server,
      { widgets: ['strategies'], rows: [['strategies']], sidebarWidgets: [], strategyView: 'detailed' });
    const card = page.locator('.dashboard-grid > [data-widget="strategies"]');
    await card.locator('.sd-loading').waitFor({ timeout: 20000 });
    assert.equal(await card.locator('.sd-loading').textContent(), 'Loading the trades…');
    assert.equal(await card.locator('.widget-empty:not(.sd-loading)').count(), 0, 'no "tag trades" invitation while loading');
    for (const preset of ['midnight', 'daylight']) {
      await page.evaluate(async (p) => (await import('/dialogs/appearance.js')).chooseTheme(p), preset);
      await card.screenshot({ path: `${SHOTS}strategies-loading-${preset}.png` });
    }
    release();
    await card.locator('.sd-card').first().waitFor({ timeout: 20000 });
    assert.equal(await card.locator('.sd-loading').count(), 0);
    assert.equal(await card.locator('.sd-card').count(), 2);
    assert.deepEqual(errors, []);
    await close();
  });

  test('Journal now waits for the rows, says the trades are loading, then opens the day with its trades', async () => {
    const { page, errors, release, close } = await openHeld(browser, server, {});
    await page.click('[data-tab="journal"]');
    await page.mouse.move(900, 600);
    await page.waitForSelector('.jt-now', { timeout: 20000 });
    assert.equal(await page.evaluate(async () => (await import('/core/state.js')).rowsPending()), true, 'the rows are held back');
    await page.click('.jt-now');
    await page.waitForFunction(() => document.getElementById('qm-toast')?.textContent === 'Loading the trades…');
    assert.equal(await page.locator('#journal-card-dialog[open]').count(), 0, 'no session opens without its trades');
    // A second click while waiting opens one session, not two.
    await page.click('.jt-now');
    release();
    await page.waitForSelector('#journal-card-dialog[open] .jc-card', { timeout: 20000 });
    assert.equal(await page.locator('.jc-tl-trade').count(), 3, 'the day with its three trades');
    assert.deepEqual(errors, []);
    await close();
  });

  test('a day overview asked for before the rows come opens with the day\'s trades once they do', async () => {
    const { page, errors, release, close } = await openHeld(browser, server, {});
    await page.waitForFunction(async () => (await import('/core/state.js')).snapshot.full != null);
    await page.evaluate(async () => (await import('/dialogs/day-overview.js')).openDayOverview('2024-03-04'));
    await page.waitForFunction(() => document.getElementById('qm-toast')?.textContent === 'Loading the trades…');
    assert.equal(await page.locator('dialog.day-overview[open]').count(), 0, 'no overview reads "No trades" meanwhile');
    release();
    await page.waitForSelector('dialog.day-overview[open] .do-trades', { timeout: 20000 });
    assert.equal(await page.locator('dialog.day-overview .do-trades tbody tr').count(), 3);
    assert.deepEqual(errors, []);
    await close();
  });

  test('Journal now stops waiting and says so when the rows fail to load', async () => {
    const { page, errors, release, close } = await openHeld(browser, server, {}, { failRows: true });
    await page.click('[data-tab="journal"]');
    await page.mouse.move(900, 600);
    await page.waitForSelector('.jt-now', { timeout: 20000 });
    await page.click('.jt-now');
    await page.waitForFunction(() => document.getElementById('qm-toast')?.textContent === 'Loading the trades…');
    release();
    await page.waitForFunction(() => document.getElementById('qm-toast')?.textContent === 'The trades could not be loaded.', null, { timeout: 20000 });
    assert.equal(await page.locator('#journal-card-dialog[open]').count(), 0, 'no session opens without its trades');
    assert.equal(await page.evaluate(async () => (await import('/core/state.js')).rowsPending()), true);
    assert.deepEqual(errors, []);
    await close();
  });
  test('a filtered view draws from its summary, its rows following; rows that fail say why and leave the view drawn', async () => {
    for (const failRows of [false, true]) {
      const { page, errors, release, close } = await openHeld(browser, server, { filter: { range: 'all', strategies: ['Breakout'] } },
        { failRows, holds: (args) => args.part === 'rows' && Boolean(args.filter) });
      const status = page.locator('.filter-status');
      await page.locator('[data-widget="drawdown"] .dd-loading').waitFor({ timeout: 20000 });
      await page.waitForFunction(() => document.querySelector('.filter-status')?.textContent?.includes('2 of 3 trades'), null, { timeout: 20000 });
      assert.equal(await page.locator('.filter-panel').count(), 0, 'no pending panel once the summary is in');
      assert.equal(await page.evaluate(async () => (await import('/core/state.js')).snapshot.view.dailyTrades), null);
      await page.setViewportSize({ width: 800, height: 600 });
      if (!failRows) await shootThemes(page, 'filtered-view-rows-loading');
      // A widget that reads only the view's summary keeps its chart when the rows come.
      await page.evaluate(async () => {
        const { chartOn } = await import('/core/charts.js');
        /** @type {any} */ (chartOn(document.querySelector('[data-widget="daily"] canvas'))).kept = true;
      });
      release();
      if (failRows) {
        await page.locator('dialog[open]').getByText('Database is busy').waitFor({ timeout: 20000 });
        await shootThemes(page, 'filtered-view-rows-failed');
        assert.match(await status.textContent() || '', /2 of 3 trades/, 'the view stays drawn');
        assert.equal(await page.locator('.filter-panel').count(), 0);
      } else {
        await page.locator('[data-widget="drawdown"] canvas[data-chart="drawdown"]').waitFor({ timeout: 20000 });
        const rows = await page.evaluate(async () => Object.values((await import('/core/state.js')).snapshot.view.dailyTrades).flat().map((r) => r.setup));
        assert.deepEqual(rows, ['Breakout', 'Breakout']);
        const kept = await page.evaluate(async () => Boolean(/** @type {any} */ ((await import('/core/charts.js')).chartOn(document.querySelector('[data-widget="daily"] canvas')))?.kept));
        assert.equal(kept, true, 'the Today chart kept');
      }
      assert.deepEqual(errors, [], String(failRows));
      await close();
    }
  });
});
