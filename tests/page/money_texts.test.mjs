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
