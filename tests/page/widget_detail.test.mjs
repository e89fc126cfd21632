// The widget detail dialog and the P&L explorer in Chromium over the real binary: a widget's detail
// through its definition (explanation, enlarged content, chart and data), one dialog at a time whose
// chart dies with it, nothing while customising, and the explorer's periods, metrics and day links.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, setBalance } from './commands.mjs';
import { openWithDashboard, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openDash(server, browser, { account, theme, width = 1300, height = 900 }) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openWithDashboard(page, server, { account });
  await page.waitForSelector('.dashboard-grid');
  await page.evaluate(async () => {
    const [detail, charts, registry, frame, state, appearance, markup] = await Promise.all([import('/dialogs/widget-detail.js'), import('/core/charts.js'),
      import('/core/registry.js'), import('/pages/dashboard/widget-frame.js'), import('/core/state.js'), import('/dialogs/appearance.js'), import('/core/html.js')]);
    window.qm = { ...detail, html: markup.html, liveChartCount: charts.liveChartCount, defineWidget: registry.defineWidget, editState: frame.editState, state: state.state, chooseTheme: appearance.chooseTheme };
  });
  if (theme) await page.evaluate((t) => qm.chooseTheme(t), theme);
  return { page, errors };
}

const dialogText = (page) => page.evaluate(() => {
  const d = document.getElementById('widget-detail-dialog');
  return d ? { title: d.querySelector('h2').textContent, eyebrow: d.querySelector('.eyebrow').textContent, text: d.textContent, open: d.open, count: document.querySelectorAll('dialog[open]').length } : null;
});

describe('widget detail and P&L explorer', () => {
  let server;
  let browser;
  let account;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    account = await createAccount(server, HOSTILE);
    // Days of +100 (two trades), -150 and +80 in March 2024.
    const trades = [['2024-03-04', '09:30', 100, 160], ['2024-03-04', '10:30', 100, 140], ['2024-03-06', '09:30', 300, 150], ['2024-03-07', '09:30', 100, 180]];
    for (const [date, time, entry, exit] of trades) {
      await invoke(server, 'add_manual_trade', { trade: { date, time, account, symbol: 'AAPL', side: 'Long', qty: 1, entry, exit } });
    }
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a widget detail shows its explanation and content, one at a time, and its chart dies with it', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    const base = await page.evaluate(() => qm.liveChartCount());
    await page.evaluate(() => qm.openWidgetDetail('monthly'));
    let seen = await dialogText(page);
    assert.equal(seen.title, 'This month');
    assert.equal(seen.eyebrow, HOSTILE);
    assert.ok(seen.text.includes('Cumulative net P&L for the current month.'), seen.text);
    assert.match(seen.text, /Chart data · \d+ points/);
    assert.equal(await page.evaluate(() => qm.liveChartCount()), base + 1);
    // A second detail replaces the first, and the first one's chart goes with it.
    await page.evaluate(() => qm.openWidgetDetail('drawdown'));
    seen = await dialogText(page);
    assert.equal(seen.title, 'Drawdown & recovery');
    assert.equal(seen.count, 1);
    assert.ok(seen.text.startsWith(HOSTILE + 'Drawdown & recovery×Decline from the highest equity'), seen.text);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#widget-chart-drawdown').length), await page.evaluate(() => (document.querySelector('.dashboard-grid .widget-drawdown') ? 1 : 0)));
    assert.equal(await page.evaluate(() => qm.liveChartCount()), base + 1);
    await page.click('#widget-detail-dialog .detail-close');
    // The closed dialog leaves the page once its closing has run.
    await page.waitForSelector('#widget-detail-dialog', { state: 'detached' });
    assert.equal(await dialogText(page), null);
    assert.equal(await page.evaluate(() => qm.liveChartCount()), base);
    // A widget without a detail, and any widget while customising, open nothing.
    assert.equal(await page.evaluate(() => qm.openWidgetDetail('recent')), null);
    await page.evaluate(() => { qm.editState.editing = true; });
    assert.equal(await page.evaluate(() => qm.openWidgetDetail('daily')), null);
    assert.equal(await page.evaluate(() => qm.openWidgetDetail('totalMini')), null);
    await page.evaluate(() => { qm.editState.editing = false; });
    assert.equal(await dialogText(page), null);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a widget kind of another page offers its detail through its definition', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    const mounted = await page.evaluate(() => {
      let seen = null;
      qm.defineWidget('probe', {
        title: 'Probe', explanation: 'What the probe measures.', body: () => '',
        detail: (ctx) => qm.html`<p class="probe">${ctx.inDetail ? 'in detail' : 'in grid'}</p>`,
        detailMounted: (element) => { seen = element.className; },
      });
      qm.openWidgetDetail('probe');
      return seen;
    });
    assert.equal(mounted, 'expanded-widget-content widget-probe');
    const seen = await dialogText(page);
    assert.ok(seen.text.includes('What the probe measures.in detail'), seen.text);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the explorer cuts the days by period and metric, and its day links open the day\'s recap', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    const base = await page.evaluate(() => qm.liveChartCount());
    await page.evaluate(() => qm.openWidgetDetail('totalMini'));
    const results = () => page.evaluate(() => document.querySelector('#widget-detail-dialog .pnl-results').innerText.replace(/\s+/g, ' ').trim());
    let text = await results();
    assert.equal((await dialogText(page)).title, 'Performance overview');
    // The period's dates read as dates (the order of day and month follows the platform).
    assert.match(text, /Net P&L · selected period \+\$30\.00 (4 March 2024 — 7 March 2024|March 4, 2024 — March 7, 2024) /);
    for (const part of ['Trades 4 3 trading days', 'Win rate 75.0% 3W / 1L',
      'Profit factor 1.20', 'Average trade +$7.50', 'Daily drawdown -$150.00', 'Cumulative P&L starts at zero for the selected period. Select a chart point or a table row to open that day’s journal.',
      'Best day +$100.00', 'Worst day -$150.00', 'Daily breakdown · 3 days']) {
      assert.ok(text.includes(part), `${part}\n in ${text}`);
    }
    assert.equal(await page.evaluate(() => qm.liveChartCount()), base + 1);
    // A custom start after the last trading day leaves only the sentence, and no chart.
    await page.click('[data-action="dw-pnl-set"][data-value="custom"]');
    await page.fill('input[aria-label="Performance start date"]', '2024-04-01');
    await page.dispatchEvent('input[aria-label="Performance start date"]', 'change');
    assert.equal(await results(), 'Choose a start date on or before the end date.');
    assert.equal(await page.evaluate(() => qm.liveChartCount()), base);
    await page.fill('input[aria-label="Performance start date"]', '2024-03-05');
    await page.dispatchEvent('input[aria-label="Performance start date"]', 'change');
    assert.match(await results(), /^Net P&L · selected period -\$70\.00 (5 March 2024 — 7 March 2024|March 5, 2024 — March 7, 2024) /);
    // Equity without a starting balance says how to add one, whatever the period.
    await page.selectOption('.pnl-metric', 'equity');
    assert.ok((await results()).startsWith('Account equity needs a starting balance for every included account.'));
    await page.click('[data-action="dw-pnl-set"][data-value="all"]');
    assert.ok((await results()).startsWith('Account equity needs a starting balance'));
    // A day of the table closes the explorer and opens that day's daily recap; so does a day of the
    // consistency detail's table.
    await page.selectOption('.pnl-metric', 'daily');
    await page.click('.pnl-results summary');
    for (const [open, day, title] of [[null, '2024-03-06', ['Wednesday', 'March', 6]], ['consistency', '2024-03-04', ['Monday', 'March', 4]]]) {
      if (open) {
        await page.evaluate((id) => qm.openWidgetDetail(id), open);
      }
      await page.click(`#widget-detail-dialog [data-action="dw-detail-day"][data-day="${day}"]`);
      await page.waitForSelector('dialog.recap-dialog[open]');
      assert.equal(await dialogText(page), null, `${day}: the detail closed`);
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('dialog[open]')].map((d) => d.className.includes('recap-dialog'))), [true], day);
      // The recap's title names the day (the order of day and month follows the platform).
      await page.waitForFunction(([weekday, month, date]) => new RegExp(`^${weekday},? (${month} ${date}|${date} ${month})$`).test(document.getElementById('recap-title')?.textContent || ''), title);
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog.recap-dialog[open]', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a click on a point of the explorer\'s chart opens that day\'s recap, line or bar, without a page error', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    for (const type of ['line', 'bar']) {
      await page.evaluate(() => qm.openWidgetDetail('totalMini'));
      await page.click(`[data-action="dw-pnl-set"][data-value="${type}"]`);
      await page.waitForFunction((t) => Chart.getChart(document.querySelector('canvas[data-pnl-chart]'))?.config.type === t, type);
      // The second day's point (or bar), March 6.
      const at = await page.evaluate(() => {
        const canvas = document.querySelector('canvas[data-pnl-chart]');
        canvas.scrollIntoView({ block: 'center' });
        const point = Chart.getChart(canvas).getDatasetMeta(0).data[1];
        const box = canvas.getBoundingClientRect();
        // A bar is hit in its middle, between its base and its end.
        return { x: box.left + point.x, y: box.top + (Number.isFinite(point.base) ? (point.y + point.base) / 2 : point.y) };
      });
      await page.mouse.move(at.x, at.y);
      await page.mouse.click(at.x, at.y);
      await page.waitForSelector('dialog.recap-dialog[open]');
      await page.waitForFunction(() => /\b6\b/.test(document.getElementById('recap-title')?.textContent || '') && /March/.test(document.getElementById('recap-title')?.textContent || ''));
      assert.equal(await dialogText(page), null, `${type}: the explorer closed`);
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog.recap-dialog[open]', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the explorer opens on equity with a starting balance, counting the days before the period', async () => {
    await setBalance(server, account, 10000);
    const { page, errors } = await openDash(server, browser, { account });
    await page.evaluate(() => { qm.state.equityMode = 'equity'; qm.openPnlExplorer(); });
    assert.equal(await page.$eval('.pnl-metric', (s) => s.value), 'equity');
    await page.click('[data-action="dw-pnl-set"][data-value="custom"]');
    await page.fill('input[aria-label="Performance start date"]', '2024-03-05');
    await page.dispatchEvent('input[aria-label="Performance start date"]', 'change');
    const values = await page.evaluate(() => Chart.getChart(document.querySelector('.pnl-results canvas')).data.datasets[0].data);
    assert.deepEqual(values, [9950, 10030]);
    assert.ok((await page.$eval('.pnl-hint', (e) => e.textContent)).startsWith('Equity includes the starting balance and earlier trading results.'));
    await page.evaluate(() => { qm.state.equityMode = 'pnl'; });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('screenshots of the detail and the explorer in both themes', async () => {
    for (const theme of ['midnight', 'daylight']) {
      const { page } = await openDash(server, browser, { account, theme });
      await page.evaluate(() => qm.openWidgetDetail('weekly'));
      await page.waitForTimeout(100);
      await page.screenshot({ path: `${SHOTS}widget-detail-weekly-${theme}.png` });
      await page.evaluate(() => qm.openWidgetDetail('totalMini'));
      await page.waitForTimeout(100);
      await page.screenshot({ path: `${SHOTS}pnl-explorer-${theme}.png` });
      await page.setViewportSize({ width: 800, height: 600 });
      await page.waitForTimeout(100);
      await page.screenshot({ path: `${SHOTS}pnl-explorer-800-${theme}.png` });
      await page.close();
    }
  });
});
