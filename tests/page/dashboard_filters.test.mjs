// The dashboard's filters in Chromium over the real binary: full loads where the latest request wins
// (a reload held back while the account switches), filtered loads in reverse order, the native custom
// range message, a typed starting balance read whole, and outside text in the filter controls.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { readUntil, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openDashboard(server, browser) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, state, filters, frame] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/pages/dashboard/filters.js'), import('/frame/frame.js')]);
    window.qm = { prefs: prefs.prefs, state: state.state, snapshot: state.snapshot, render: state.render, ...filters, ...frame };
  });
  return { page, errors };
}

// Holds the next `dashboard` request that matches; answers a function that lets it go.
async function holdNext(page, match) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let held = false;
  const handler = async (route) => {
    const args = JSON.parse(route.request().postData() || '{}');
    if (held || !match(args)) return route.continue();
    held = true;
    await released;
    await route.continue();
  };
  await page.route('**/ipc/dashboard', handler);
  return { release: () => release(), get held() { return held; } };
}

describe('dashboard filters', () => {
  let server;
  let browser;
  let alpha;
  let beta;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    alpha = await createAccount(server, 'Alpha');
    beta = await createAccount(server, HOSTILE);
    const trade = (account, symbol, setup) => ({ trade: { date: '2024-03-05', time: '09:30', account, symbol, side: 'Long', qty: 1, entry: 5000, exit: 5002, setup } });
    await invoke(server, 'add_manual_trade', trade(alpha, 'ES', HOSTILE));
    await invoke(server, 'add_manual_trade', trade(beta, 'NQ', 'ORB'));
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a reload held back past an account switch is dropped and still settles', async () => {
    const { page, errors } = await openDashboard(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), alpha);
    const hold = await holdNext(page, (args) => args.accountId === alpha && !args.filter);
    await page.evaluate(() => { window.reload = qm.refreshSnapshot().then(() => { qm.render(); return 'settled'; }); });
    while (!hold.held) await new Promise((resolve) => setTimeout(resolve, 10));
    assert.ok(hold.held, 'the reload is held');
    await page.evaluate((id) => qm.selectAccount(id), beta);
    hold.release();
    assert.equal(await page.evaluate(() => window.reload), 'settled');
    const shown = await page.evaluate(() => ({ account: qm.prefs.account, symbol: qm.snapshot.full.recentTrades[0].symbol }));
    assert.deepEqual(shown, { account: beta, symbol: 'NQ' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('two filter changes answered in reverse order keep the second, its summary or its rows held back', async () => {
    const { page, errors } = await openDashboard(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), alpha);
    for (const part of ['summary', 'rows']) {
      // The first change keeps alpha's trade, the second none: rows of the first would show.
      const hold = await holdNext(page, (args) => args.filter && args.filter.strategies.length > 0 && args.part === part);
      await page.evaluate((name) => { window.first = qm.applyFilter((f) => { f.strategies = [name]; }, null); }, HOSTILE);
      while (!hold.held) await new Promise((resolve) => setTimeout(resolve, 10));
      const second = await holdNext(page, (args) => args.filter && args.filter.range === 'month' && args.part === 'rows');
      await page.evaluate(() => qm.applyFilter((f) => { f.strategies = []; f.range = 'month'; }, null));
      hold.release();
      await page.evaluate(() => window.first);
      while (!second.held) await new Promise((resolve) => setTimeout(resolve, 10));
      // The first load's part came after the second change: the second's summary shows, without rows.
      const shown = await page.evaluate(() => ({ range: qm.snapshot.view.filter.range, rows: qm.snapshot.view.dailyTrades, status: qm.statusText() }));
      assert.deepEqual({ ...shown, status: undefined }, { range: 'month', rows: null, status: undefined }, part);
      assert.match(shown.status, /^Showing .+ \/ All strategies \/ 0 of 1 trade$/, part);
      second.release();
      await page.waitForFunction(() => qm.snapshot.view && qm.snapshot.view.dailyTrades, null, { timeout: 20000 });
      const view = await page.evaluate(() => qm.snapshot.view);
      assert.equal(view.filter.range, 'month', part);
      assert.deepEqual(view, await invoke(server, 'dashboard', { accountId: alpha, filter: await page.evaluate(() => qm.filterArg()) }), part);
      await page.unrouteAll();
      await page.evaluate(() => qm.clearDashboardFilters());
      assert.equal(await page.evaluate(() => qm.snapshot.view), null);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a custom range with an empty date shows the native message, with no dialog', async () => {
    const { page } = await openDashboard(server, browser);
    await page.evaluate(async () => {
      qm.prefs.filter = { range: 'custom', start: '2024-01-01', end: '', strategies: [] };
      await qm.setCustomDate('end', '');
    });
    const seen = await page.evaluate(() => ({ status: qm.statusText(), panel: String(qm.filterPanelHtml()), rail: qm.railNoteText(), dialogs: document.querySelectorAll('dialog[open]').length }));
    assert.equal(seen.status, 'Choose an end date for the custom range');
    assert.match(seen.panel, /The filter could not be applied<\/h2><p>Choose an end date for the custom range<\/p>/);
    assert.equal(seen.rail, 'Filters could not be applied.');
    assert.equal(seen.dialogs, 0);
    await page.evaluate(() => qm.clearDashboardFilters());
    await page.close();
  });

  test('the range menu: its button names the range, its panel holds the ranges, the dates and the note, and it closes on a click outside or Escape', async () => {
    const { page, errors } = await openDashboard(server, browser);
    const menu = page.locator('.page-heading details.filter-range-menu');
    const summary = menu.locator('summary');
    assert.equal(await summary.getAttribute('aria-label'), 'Time range: All time');
    assert.equal(await page.locator('.heading-controls').getAttribute('aria-label'), 'Dashboard filters and layout');
    await summary.click();
    const panel = menu.locator('[role="group"][aria-label="Time range"]');
    await panel.waitFor();
    assert.deepEqual(await panel.locator('.filter-range-btn').allTextContents(), ['All time', 'Day', 'Week', 'Month', '3 months', 'Custom']);
    assert.equal(await panel.locator('[aria-pressed="true"]').textContent(), 'All time');
    assert.equal(await panel.locator('.filter-menu-text').textContent(), 'Day, week and month use your local calendar. Weeks run Monday to Sunday.');
    // Every heading control is 36 px high.
    const heights = await page.evaluate(() => [...document.querySelectorAll('.heading-controls details > summary, .heading-controls > .btn')]
      .map((e) => Math.round(e.getBoundingClientRect().height)));
    assert.ok(heights.length >= 3 && heights.every((h) => h === 36), String(heights));
    // A custom range: each date bounded by the other; the menu stays open through the drawing.
    await panel.locator('#filter-range-custom').click();
    await page.locator('#filter-start').waitFor();
    await page.waitForFunction(() => !document.querySelector('.filter-status')?.textContent?.includes('Applying'));
    assert.equal(await summary.getAttribute('aria-label'), 'Time range: Custom');
    const bounds = await page.evaluate(() => {
      const start = /** @type {HTMLInputElement} */ (document.getElementById('filter-start'));
      const end = /** @type {HTMLInputElement} */ (document.getElementById('filter-end'));
      return [start.max === end.value, end.min === start.value, Boolean(start.value && end.value)];
    });
    assert.deepEqual(bounds, [true, true, true]);
    assert.equal(await menu.evaluate((d) => d.open), true);
    // A click outside closes it; Escape closes the strategy menu and gives its button the focus.
    await page.mouse.click(600, 600);
    assert.equal(await menu.evaluate((d) => d.open), false);
    await page.locator('.filter-strategy-menu > summary').click();
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [document.querySelector('.filter-strategy-menu').open, document.activeElement === document.querySelector('.filter-strategy-menu > summary')]), [false, true]);
    await page.evaluate(() => qm.clearDashboardFilters());
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('one filtered load at a time: two changes 30 ms apart ask for two summaries, and the focus stays on the box ticked', async () => {
    const { page, errors } = await openDashboard(server, browser);
    const asked = [];
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/ipc/dashboard') asked.push(JSON.parse(r.postData() || '{}')); });
    await page.evaluate(() => { qm.setFilterRange('month'); setTimeout(() => qm.setFilterRange('3m'), 30); });
    await page.waitForFunction(() => !qm.state.viewLoading && qm.snapshot.view && qm.prefs.filter.range === '3m');
    await page.waitForFunction(() => !document.querySelector('.filter-status')?.textContent?.includes('Applying'));
    const summaries = asked.filter((a) => a.filter && a.part === 'summary');
    assert.deepEqual(summaries.map((a) => a.filter.range), ['month', '3m']);
    // Ticking a strategy keeps the focus on its box through the loaded view's drawing; Clear strategies
    // gives it to the menu's button.
    await page.locator('.filter-strategy-menu > summary').click();
    const box = page.locator('.filter-strategy-option input').first();
    const name = await box.getAttribute('value');
    await box.check();
    await page.waitForFunction((n) => !qm.state.viewLoading && qm.snapshot.view && qm.prefs.filter.strategies.includes(n), name);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('value')), name);
    await page.locator('.filter-clear-strategies').click();
    await page.waitForFunction(() => !qm.state.viewLoading && qm.snapshot.view);
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.filter-strategy-menu > summary')), true);
    await page.evaluate(() => qm.clearDashboardFilters());
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a failed filter: the status line on the left in full, the sidebar saying so in place of its widgets and taking the focus', async () => {
    const { page, errors } = await openDashboard(server, browser);
    await page.evaluate(async () => {
      qm.prefs.filter = { range: 'custom', start: '2024-01-01', end: '', strategies: [] };
      await qm.setCustomDate('end', '');
    });
    await page.locator('.filter-strategy-menu > summary').click();
    const seen = await page.evaluate(() => {
      const status = document.querySelector('.heading-left .filter-status');
      const panel = document.querySelector('.filter-strategy-panel');
      const a = status.getBoundingClientRect();
      const b = panel.getBoundingClientRect();
      const rail = document.querySelector('aside.activity-rail');
      return {
        status: status.textContent,
        covered: a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom,
        rail: rail.querySelector('.rail-filter-note')?.textContent,
        widgets: rail.querySelectorAll('.qm-widget').length,
        tabIndex: rail.tabIndex,
      };
    });
    assert.deepEqual(seen, { status: 'Choose an end date for the custom range Clear filters', covered: false, rail: 'Filters could not be applied.', widgets: 0, tabIndex: 0 });
    await page.keyboard.press('Escape');
    await page.evaluate(() => qm.clearDashboardFilters());
    await page.waitForSelector('aside.activity-rail .rail-list');
    assert.equal(await page.evaluate(() => document.querySelector('aside.activity-rail').tabIndex), -1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a typed starting balance is refused unless it is a whole positive amount', async () => {
    const { page } = await openDashboard(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), alpha);
    for (const text of ['-500', '1,5', '2e4', 'abc', '']) {
      const answer = await page.evaluate((t) => qm.updateStartingBalance(t).then(() => 'saved', (e) => e.message), text);
      assert.equal(answer, 'Starting balance must be a positive amount below 10 trillion', JSON.stringify(text));
    }
    const before = await invoke(server, 'dashboard', { accountId: alpha });
    assert.equal(before.balance.startingBalance, null);
    assert.equal(await page.evaluate(() => qm.updateStartingBalance('50,000').then(() => 'saved')), 'saved');
    const saved = await invoke(server, 'dashboard', { accountId: alpha });
    assert.equal(saved.balance.startingBalance, 50000);
    await page.close();
  });

  // The heading holds the status line on the left and, on the right, the range and strategy menus and the
  // Customize button: with a custom range and two strategies chosen the status line grows, yet the
  // controls keep one row beside it at 1400×900 and at full HD; on a 700-pixel window the status line takes
  // the row above them.
  test('with filters on, the heading keeps its controls on one row and the status line wraps beside them', async () => {
    const { page, errors } = await openDashboard(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), alpha);
    await page.evaluate((name) => qm.applyFilter((f) => { f.strategies = [name, 'ORB']; f.range = 'custom'; f.start = '2024-01-01'; f.end = '2024-12-31'; }, null), HOSTILE);
    const heading = () => page.$eval('.page-heading', (head) => {
      const top = (e) => Math.round(e.getBoundingClientRect().top);
      const controls = head.querySelector('.heading-controls');
      const parts = [...controls.querySelectorAll(':scope > *:not(.filter-bar), .filter-bar > *')].filter((e) => e.getClientRects().length);
      const left = head.querySelector('.heading-left');
      return {
        rows: new Set(parts.map(top)).size,
        last: controls.lastElementChild.textContent.trim(),
        // The strategies chosen, cut at the menu button's width, keep their whole text as its title.
        summary: (({ textContent, title, scrollWidth, clientWidth }) => scrollWidth <= clientWidth + 1 || title === textContent)(head.querySelector('.filter-strategy-summary')),
        inside: controls.getBoundingClientRect().right <= head.getBoundingClientRect().right + 0.5,
        beside: left.getBoundingClientRect().right <= controls.getBoundingClientRect().left && top(left) < controls.getBoundingClientRect().bottom,
      };
    });
    await page.waitForSelector('.page-heading .filter-status b');
    for (const [width, height, beside] of [[1400, 900, true], [1920, 1080, true], [700, 900, false]]) {
      await page.setViewportSize({ width, height });
      // Read once the window's new width has reached the heading.
      const got = await readUntil(heading, (h) => h.rows === 1 && h.inside && h.beside === beside, { timeout: 3000 });
      assert.deepEqual([got.rows, got.inside, got.beside, got.last, got.summary], [1, true, beside, '⊞ Customize', true], `${width}×${height}: ${JSON.stringify(got)}`);
      await page.locator('.page-heading').screenshot({ path: new URL(`../../build/page-shots/heading-filtered-${width}-dark.png`, import.meta.url).pathname });
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.evaluate(() => qm.clearDashboardFilters());
    await page.close();
  });

  test('strategy and account names reach the filter controls and panels as text', async () => {
    const { page, errors } = await openDashboard(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), alpha);
    await page.evaluate((name) => qm.applyFilter((f) => { f.strategies = [name, 'ORB']; f.range = 'day'; }, null), HOSTILE);
    const host = await page.evaluate(() => {
      const div = document.createElement('div');
      div.id = 'filter-host';
      div.innerHTML = String(qm.filterControlsHtml()) + String(qm.filterPanelHtml() || '');
      document.body.append(div);
      return { text: div.textContent, imgs: div.querySelectorAll('img').length };
    });
    assert.equal(host.imgs, 0);
    assert.ok(host.text.includes(`${HOSTILE} or ORB`), host.text);
    assert.ok(host.text.includes(`${HOSTILE} (no trades)`) || host.text.includes(HOSTILE));
    await page.evaluate((id) => qm.selectAccount(id), beta);
    const panel = await page.evaluate(() => {
      const div = document.getElementById('filter-host');
      div.innerHTML = String(qm.filterPanelHtml() || '');
      return { text: div.textContent, imgs: div.querySelectorAll('img').length };
    });
    assert.equal(panel.imgs, 0);
    assert.ok(panel.text.startsWith(`No trades match these filters${HOSTILE} has 1 trade, but none in `), panel.text);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.evaluate(() => qm.clearDashboardFilters());
    await page.close();
  });
});
