// One amount, one text, in Chromium over the real binary: a journal whose P&L lands on half cents (a day
// of 290.125, a total of −50,465.145, a trade of 12.345) reads each amount the same way on the Total P&L
// hero, its chart and its explorer, on the Today card and its chart, on the calendar and in Recent trades.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { openWithDashboard, readUntil, shootThemes, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
// The amount a chart's accessible name gives for its latest point.
const latest = (label) => (/Latest [^$]*?([+-]?\$[\d,]+\.\d\d)/.exec(label) || [])[1];
const layout = { version: 2, layout: null, rows: [['totalMini', 'daily'], ['calendar']], widgets: ['totalMini', 'daily', 'calendar'], sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: ['recent'] };

describe('money texts of one amount', () => {
  let server;
  let browser;
  const now = new Date();
  const today = dayKey(now);
  const earlier = dayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 9));
  const before12 = dayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3));

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    // Today's three trades add up to 290.125 and everything to −50,465.145: both exactly on a half cent.
    const rows = [
      [`${earlier} 10:00:00`, 'ES', 'Short', -50767.615],
      [`${before12} 10:00:00`, 'NQ', 'Long', 12.345],
      [`${today} 09:30:00`, 'ES', 'Long', 100.1],
      [`${today} 10:00:00`, 'ES', 'Long', 150.015],
      [`${today} 11:00:00`, 'NQ', 'Long', 40.01],
    ].map(([at, symbol, side, pnl]) => [at, at, symbol, side, 1, 5000, 5000, pnl].join(','));
    const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
    const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the hero and its explorer, the Today card and its chart, the calendar and Recent trades', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    await openWithDashboard(page, server, layout);
    await page.waitForSelector('.dashboard-grid [data-widget="calendar"] .cal-cell[data-day]');
    const read = () => page.evaluate(([day, small]) => {
      const card = (id) => document.querySelector(`.dashboard-grid > [data-widget="${id}"]`);
      const figure = (id) => card(id).querySelector('.chart-total, .pnl-hero-figure');
      const chart = (id) => card(id).querySelector('canvas[id^="widget-chart-"]')?.getAttribute('aria-label') ?? '';
      const cell = card('calendar').querySelector(`.cal-cell[data-day="${day}"]`);
      const recentDay = (d) => document.querySelector(`.rt-day[data-date="${d}"] .rt-day-pnl`)?.textContent ?? '';
      const trades = [...document.querySelectorAll('.rt-row .rt-pnl')].map((b) => b.textContent);
      return {
        hero: figure('totalMini').dataset.final, heroChart: chart('totalMini'),
        today: figure('daily').dataset.final, todayChart: chart('daily'),
        calendar: cell?.getAttribute('aria-label') ?? '', calendarFigure: cell?.querySelector('.cal-pnl')?.getAttribute('title') || cell?.querySelector('.cal-pnl')?.textContent,
        recentToday: recentDay(day), recentSmall: recentDay(small), smallTrade: trades.includes('+$12.35'),
      };
    }, [today, before12]);
    const shown = await readUntil(read, (r) => r.heroChart.includes('Latest') && r.todayChart.includes('Latest') && r.recentToday !== '');
    await shootThemes(page, 'money-texts-dashboard');
    assert.equal(shown.hero, '-$50,465.15');
    assert.equal(latest(shown.heroChart), '-$50,465.15');
    assert.equal(shown.today, '+$290.13');
    assert.equal(latest(shown.todayChart), '+$290.13');
    assert.match(shown.calendar, /\+\$290\.13\b/);
    assert.equal(shown.calendarFigure, '+$290.13');
    assert.equal(shown.recentToday, '+$290.13');
    assert.equal(shown.recentSmall, '+$12.35');
    assert.equal(shown.smallTrade, true, 'the trade of 12.345 reads +$12.35 in Recent trades');

    // Enter on the hero opens the explorer, whose headline is the hero's amount.
    await page.focus('.dashboard-grid > [data-widget="totalMini"] .expand-target');
    await page.keyboard.press('Enter');
    const headline = page.locator('dialog.pnl-explorer .pnl-headline .pnl-figure b').first();
    await headline.waitFor();
    assert.equal(await headline.textContent(), '-$50,465.15');
    const todayRow = page.locator('dialog.pnl-explorer .detail-table tbody tr').filter({ hasText: today });
    assert.deepEqual((await todayRow.locator('td').allTextContents()).slice(2), ['+$290.13', '-$50,465.15']);
    await shootThemes(page, 'money-texts-explorer');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// Three trades that cancel to exactly 15.375 (12,345.675 − 12,342.64 + 12.34): every screen adds them
// exactly, so the day reads +$15.38 on its calendar cell, in its overview and on the Trades page, which
// lists the day newest first.
describe('money sums of one day', () => {
  let server;
  let browser;
  const today = dayKey(new Date());

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    const rows = [[`${today} 09:30:00`, 12345.675], [`${today} 10:00:00`, -12342.64], [`${today} 11:00:00`, 12.34]]
      .map(([at, pnl]) => [at, at, 'ES', 'Long', 1, 5000, 5000, pnl].join(','));
    const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
    const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the calendar cell, the day overview head and the Trades page day row read one sum', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    await openWithDashboard(page, server, layout);
    const cell = page.locator(`.dashboard-grid [data-widget="calendar"] .cal-cell[data-day="${today}"]`);
    await cell.waitFor();
    const figure = await cell.locator('.cal-pnl').evaluate((el) => el.getAttribute('title') || el.textContent);
    assert.equal(figure, '+$15.38');
    assert.match(await cell.getAttribute('aria-label'), /\+\$15\.38\b/);
    const todayCard = await readUntil(() => page.evaluate(() => document.querySelector('.dashboard-grid > [data-widget="daily"] .chart-total, .dashboard-grid > [data-widget="daily"] .pnl-hero-figure')?.dataset.final ?? ''), (t) => t !== '');
    assert.equal(todayCard, '+$15.38');

    await cell.click();
    const line = page.locator('dialog.day-overview[open] .do-line');
    await line.waitFor();
    assert.match(await line.textContent(), /^\+\$15\.38 · 3 trades/);
    await page.keyboard.press('Escape');
    await page.locator('dialog.day-overview[open]').waitFor({ state: 'detached' });

    await page.click('.qm-sidebar [data-tab="trades"]');
    await page.click('main[data-page="trades"] [data-trades-control="list"]');
    await page.check('main[data-page="trades"] [data-trades-control="group"]');
    const daySum = page.locator('main[data-page="trades"] .trade-day-row .trade-day-sum');
    await daySum.waitFor();
    assert.equal(await daySum.textContent(), '+$15.38');
    assert.equal(await daySum.count(), 1);
    await shootThemes(page, 'money-sums-trades-day');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the This week chart on a Thursday', () => {
  let server;
  let browser;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    // A week with trades on Monday and Wednesday, seen on the Thursday: Friday has no result yet.
    const rows = [['2026-12-07 09:30:00', 124000], ['2026-12-09 10:00:00', 897.51]]
      .map(([at, pnl]) => [at, at, 'ES', 'Long', 1, 5000, 5000, pnl].join(','));
    const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
    const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('its accessible name reads the latest day with a result, not the days still to come', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.clock.setSystemTime(new Date(2026, 11, 10, 15, 0));
    await page.setViewportSize({ width: 1400, height: 900 });
    await openWithDashboard(page, server, { ...layout, rows: [['weekly', 'calendar']], widgets: ['weekly', 'calendar'] });
    // The chart is the page's own week (the card's figure comes from the server's today, not this clock).
    const read = () => page.evaluate(() => document.querySelector('.dashboard-grid > [data-widget="weekly"] canvas[id^="widget-chart-"]')?.getAttribute('aria-label') ?? '');
    const chart = await readUntil(read, (label) => label.includes('Latest'));
    assert.match(chart, /^This week[^.]*\. 5 points\. Latest Cumulative P&L \+\$124,897\.51\. /);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
