// The Dashboard as it draws in Chromium over the real binary: charts follow a theme change without a
// new reply, the boot's first reply gives way to a later full load, the Total P&L figure counts, Recent
// trades fits its card, and calendar days carry their colour strength.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { openWithDashboard, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const daysAgo = (n) => { const t = new Date(); return dayKey(new Date(t.getFullYear(), t.getMonth(), t.getDate() - n)); };

// A Dashboard page of the given account; `stored` preferences are merged into the device's before boot.
async function openDash(server, browser, { account, stored = {}, reduced = 'reduce', width = 1400, height = 950, beforeBoot, waitFor } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: reduced });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openWithDashboard(page, server, { account, ...stored }, { beforeBoot });
  if (waitFor) await page.waitForFunction(waitFor);
  else await page.waitForSelector('.dashboard-grid');
  await page.evaluate(async () => {
    const [prefs, state, frame, appearance] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/frame/frame.js'), import('/dialogs/appearance.js')]);
    window.qm = { prefs: prefs.prefs, snapshot: state.snapshot, state: state.state, render: state.render, ...frame, ...appearance };
  });
  return { page, errors };
}

describe('dashboard drawing', () => {
  let server;
  let browser;
  let account;
  let other;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    account = await createAccount(server, 'Main');
    other = await createAccount(server, 'Other');
    const exits = [5010, 4990, 4980, 5030, 4995, 5012];
    const days = [20, 9, 6, 3, 1, 0].map(daysAgo);
    for (let i = 0; i < days.length; i++) {
      await invoke(server, 'add_manual_trade', { trade: { date: days[i], time: `09:3${i}`, account, symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: exits[i] } });
    }
    await invoke(server, 'add_manual_trade', { trade: { date: daysAgo(2), time: '10:00', account: other, symbol: 'NQ', side: 'Short', qty: 1, entry: 100, exit: 90 } });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a theme change draws the charts again in the new colours, with one set of key listeners', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    await page.waitForSelector('.widget-daily canvas');
    const colours = () => page.evaluate(() => ({
      accent: getComputedStyle(document.documentElement).getPropertyValue('--accent').trim(),
      line: Chart.getChart(document.querySelector('.widget-daily canvas')).data.datasets[0].borderColor,
      week: Chart.getChart(document.querySelector('.widget-weekly canvas')).data.datasets[0].borderColor,
    }));
    const dark = await colours();
    assert.equal(dark.line, dark.accent);
    await page.evaluate(() => qm.chooseTheme('coral'));
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const light = await colours();
    assert.notEqual(light.accent, dark.accent);
    assert.deepEqual([light.line, light.week], [light.accent, light.accent]);
    // The redrawn chart answers the keyboard once per key, without the listeners of the chart it replaced.
    await page.focus('.widget-daily canvas');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    const active = await page.evaluate(() => Chart.getChart(document.querySelector('.widget-daily canvas')).getActiveElements().map((e) => e.index));
    assert.deepEqual(active, [1]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a long series is drawn thinned to the canvas; hover and keys read, and highlight, the real points', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    // 6,000 days of a smooth drawdown line on a 300-pixel canvas: a column holds about twenty points.
    const facts = await page.evaluate(async () => {
      const charts = await import('/widgets/charts.js');
      const { makeChart } = await import('/core/charts.js');
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;left:20px;top:20px;width:300px;height:160px;z-index:9';
      box.innerHTML = '<canvas></canvas>';
      document.body.append(box);
      const canvas = box.querySelector('canvas');
      const start = Date.UTC(2000, 0, 1);
      const series = Array.from({ length: 6000 }, (_, i) => {
        const day = new Date(start + i * 86400000).toISOString().slice(0, 10);
        return { x: day, date: day, y: Math.round(-Math.abs(Math.sin(i / 300)) * 5000) / 100 };
      });
      const chart = makeChart(canvas, charts.chartConfig('drawdown', series));
      charts.enableChartKeyboard(chart, canvas, series, 'drawdown', 'Long line');
      window.longChart = { chart, canvas, series, charts };
      const title = chart.options.plugins.tooltip.callbacks.title;
      const drawn = chart.data.labels;
      // The tooltip of every drawn point names that point itself.
      const named = drawn.every((label, k) => title([{ dataIndex: k }]) === charts.chartPointLabel({ x: label }));
      return { drawn: drawn.length, values: chart.data.datasets[0].data.length, pixels: canvas.width, named, last: drawn[drawn.length - 1] };
    });
    assert.ok(facts.drawn < 6000 && facts.drawn <= facts.pixels * 4, JSON.stringify(facts));
    assert.equal(facts.values, facts.drawn);
    assert.equal(facts.named, true);
    assert.equal(facts.last, '2016-06-04', 'the last point is drawn');
    // Home, then three steps right: the fourth day is not a column's first, lowest, highest or last point, yet it
    // is read aloud, highlighted and shown in the tooltip; Escape thins the line again.
    const read = () => page.evaluate(() => {
      const { chart, charts, series } = window.longChart;
      const [active] = chart.getActiveElements();
      const index = active ? active.index : -1;
      return {
        label: index >= 0 ? chart.data.labels[index] : null, value: index >= 0 ? chart.data.datasets[0].data[index] : null,
        tooltip: chart.tooltip.title && chart.tooltip.title[0], live: document.getElementById('chart-live').textContent,
        want: `${charts.chartPointLabel(series[3])}: ${charts.chartPointLines(series[3], 'drawdown').join('. ')}`, drawn: chart.data.labels.length,
      };
    });
    await page.evaluate(() => window.longChart.canvas.focus());
    for (const key of ['Home', 'ArrowRight', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
    const third = await read();
    assert.equal(third.label, '2000-01-04');
    assert.equal(third.value, (await page.evaluate(() => window.longChart.series[3].y)));
    assert.equal(third.live, third.want);
    assert.equal(third.tooltip, 'January 4, 2000');
    assert.equal(third.drawn, facts.drawn + 1, 'the point read joins the drawn ones');
    await page.keyboard.press('Escape');
    assert.equal((await read()).drawn, facts.drawn);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a boot reply held past an account switch is dropped and the page draws the chosen account', async () => {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    let held = false;
    const { page, errors } = await openDash(server, browser, {
      account,
      beforeBoot: (p) => p.route('**/ipc/dashboard', async (route) => {
        const args = JSON.parse(route.request().postData() || '{}');
        if (held || args.accountId !== account || args.filter) return route.continue();
        held = true;
        await released;
        await route.continue();
      }),
      waitFor: () => window.desktop,
    });
    while (!held) await new Promise((resolve) => setTimeout(resolve, 10));
    assert.equal(await page.evaluate(() => document.querySelector('.qm-sidebar')), null);
    await page.evaluate(async (id) => (await import('/frame/frame.js')).selectAccount(id), other);
    await page.waitForSelector('.dashboard-grid');
    release();
    await page.waitForFunction(() => performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/dashboard')).length >= 2);
    await page.waitForTimeout(200);
    const shown = await page.evaluate(async () => {
      const { prefs } = await import('/core/prefs.js');
      const { snapshot } = await import('/core/state.js');
      return { account: prefs.account, symbols: snapshot.full.recentTrades.map((t) => t.symbol), button: document.querySelector('.account-switch').textContent };
    });
    assert.deepEqual(shown, { account: other, symbols: ['NQ'], button: 'Other' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the Total P&L figure counts up to its value, and stays put when drawn again with it', async () => {
    const { page, errors } = await openDash(server, browser, { account, reduced: 'no-preference', stored: { chartHidden: { totalMini: true } } });
    const figure = '.dashboard-grid > [data-widget="totalMini"] .pnl-hero-figure';
    const final = await page.$eval(figure, (e) => e.dataset.final);
    // Coming back to the Dashboard counts the figure again from 0; its frames are read as they are
    // written, and the last one is the drawn text.
    const seen = await page.evaluate((sel) => new Promise((resolve) => {
      qm.switchTab('trades');
      qm.switchTab('overview');
      const texts = [];
      const step = () => {
        const e = document.querySelector(sel);
        texts.push(e.textContent);
        if (texts.length < 90 && e.textContent !== e.dataset.final) requestAnimationFrame(step);
        else resolve(texts);
      };
      step();
    }), figure);
    assert.equal(seen[seen.length - 1], final);
    assert.ok(seen.length > 2 && seen[0] !== final, seen.join(' | '));
    await page.evaluate(() => qm.render());
    assert.equal(await page.$eval(figure, (e) => e.textContent), final);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await page.$eval(figure, (e) => e.textContent), final);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Recent trades shows the rows that fit its card and hides a day header left last', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    const fit = (height) => page.evaluate(async (h) => {
      const { fitRecentTrades } = await import('/widgets/recent.js');
      const list = document.querySelector('.rail-list .rt-list') || document.querySelector('.rt-list');
      list.style.height = h + 'px';
      list.style.flex = 'none';
      fitRecentTrades();
      const items = [...list.children];
      return { shown: items.filter((e) => !e.hidden).map((e) => (e.classList.contains('rt-day') ? 'day' : 'row')), full: list.classList.contains('is-full'), total: items.length };
    }, height);
    const tall = await fit(4000);
    assert.equal(tall.full, false);
    assert.equal(tall.shown.length, tall.total);
    const one = await fit(10);
    assert.deepEqual([one.shown, one.full], [['day', 'row'], true]);
    const some = await fit(190);
    assert.ok(some.full && some.shown.length < some.total && some.shown[some.shown.length - 1] === 'row', JSON.stringify(some));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('calendar days carry their colour strength, scaled against the month when asked', async () => {
    const strengths = async (calendarScale) => {
      const { page } = await openDash(server, browser, { account, stored: { calendarScale } });
      await page.waitForSelector('.cal-cell.profit-day, .cal-cell.loss-day');
      const list = await page.$$eval('.cal-cell.profit-day, .cal-cell.loss-day', (cells) => cells.map((c) => c.style.getPropertyValue('--day-strength')));
      await page.close();
      return list;
    };
    const plain = await strengths(false);
    assert.ok(plain.length > 0 && plain.every((s) => s === '1'), plain.join());
    const scaled = await strengths(true);
    assert.ok(scaled.includes('1.00') && scaled.every((s) => Number(s) >= 0.35 && Number(s) <= 1), scaled.join());
  });

  test('the week chart runs Monday to Friday, Saturday and Sunday only with weekends on or traded', async () => {
    const { page } = await openDash(server, browser, { account });
    const cases = await page.evaluate(async () => {
      const { weeklyChartSeries } = await import('/widgets/charts.js');
      const { snapshot } = await import('/core/state.js');
      const wednesday = new Date(2024, 2, 6, 12);
      const run = (calendarTrades, weekends) => {
        snapshot.view = { calendarTrades };
        const saved = snapshot.full.settings;
        snapshot.full.settings = { ...saved, dailyGoalsWeekends: weekends };
        const points = weeklyChartSeries(wednesday).map((p) => `${p.label}${p.y === null ? '-' : p.y}`).join(' ');
        snapshot.full.settings = saved;
        snapshot.view = null;
        return points;
      };
      return [
        run({ '2024-03-04': 10, '2024-03-06': -4, '2024-03-01': 99 }, false),
        run({ '2024-03-04': 10 }, true),
        run({ '2024-03-04': 10, '2024-03-09': 5 }, 'true'),
      ];
    });
    assert.deepEqual(cases, ['M10 T10 W6 T- F-', 'M10 T10 W10 T- F- S- S-', 'M10 T10 W10 T- F- S- S-']);
    await page.close();
  });

  test('screenshots of the library with its icons and of the scaled calendar, in both themes', async () => {
    for (const theme of ['midnight', 'daylight']) {
      const { page, errors } = await openDash(server, browser, { account, stored: { calendarScale: true } });
      await page.evaluate((t) => qm.chooseTheme(t), theme);
      await page.locator('.widget-calendar').scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${SHOTS}dashboard-calendar-strength-${theme}.png` });
      await page.click('[data-action="dash-customize"]');
      await page.waitForSelector('.widget-library .widget-icon');
      assert.equal(await page.$$eval('.library-item', (items) => items.every((i) => i.querySelector('svg.widget-icon[aria-hidden="true"]'))), true);
      await page.screenshot({ path: `${SHOTS}dashboard-library-icons-${theme}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});

