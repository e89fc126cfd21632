// What a change to one widget redraws, in Chromium over the real binary: each widget on the Dashboard and
// Journal grids and in the sidebar is one element kept across redraws, and an action draws anew only the
// widgets it touches (their body, their chart), while new data, or a saved setting a chart reads,
// redraws every chart that reads it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, setBalance } from './commands.mjs';
import { launchBrowser, openWithDashboard, startServer } from './support.mjs';


const today = new Date();
const dayText = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

async function openDash(browser, server, stored) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1500, height: 950 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid [data-widget="drawdown"] canvas');
  return { page, errors };
}

// Remembers each widget's element, the first node of its body and its charts.
const remember = (page) => page.evaluate(async () => {
  const { chartOn } = await import('/core/charts.js');
  window.__was = new Map([...document.querySelectorAll('.qm-workspace [data-widget]')].map((el) => [el.dataset.widget, {
    el, body: (el.querySelector('.widget-body') || el).firstElementChild, charts: [...el.querySelectorAll('canvas')].map(chartOn),
  }]));
});

// The widgets drawn anew since `remember`: element or body replaced, and charts made again.
const redrawn = (page) => page.evaluate(async () => {
  const { chartOn } = await import('/core/charts.js');
  const drawn = [];
  const charted = [];
  for (const [id, was] of window.__was) {
    const el = document.querySelector(`.qm-workspace [data-widget="${id}"]`);
    if (!el) continue;
    if (el !== was.el || (el.querySelector('.widget-body') || el).firstElementChild !== was.body) drawn.push(id);
    const charts = [...el.querySelectorAll('canvas')].map(chartOn);
    if (charts.length !== was.charts.length || charts.some((c, i) => c !== was.charts[i])) charted.push(id);
  }
  return { drawn: drawn.sort(), charted: charted.sort() };
});

const ROWS = [['totalMini', 'daily', 'weekly'], ['calendar', 'drawdown'], ['risk', 'j-discipline']];
const layout = { version: 2, layout: null, rows: ROWS, widgets: ROWS.flat(), sizes: {}, heights: {}, heightPx: {}, types: {}, chartHidden: {}, frameless: {}, sidebarWidgets: ['recent'] };

describe('keyed widget redraws', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    await setBalance(server, account, 10000);
    const days = [0, 1, 3, 9, 40].map((n) => dayText(new Date(today.getFullYear(), today.getMonth(), today.getDate() - n)));
    for (const [i, date] of days.entries()) {
      await invoke(server, 'add_manual_trade', { trade: { date, time: '10:00', account, symbol: 'MSFT', side: 'Long', qty: 5, entry: 100, exit: i % 2 ? 90 : 120 } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('an action on one widget draws only what it touches; the others keep their elements and charts', async () => {
    const { page, errors } = await openDash(browser, server, layout);
    // [what is done, the widgets whose body is drawn anew, the widgets whose chart is made again]
    const cases = [
      ['frame toggle of Risk', 'qm.toggleWidgetFrame("risk")', [], []],
      ['chart choice of Today', 'qm.setChartTypeSetting("daily", "bar")', [], ['daily']],
      ['Today back to its figure', 'qm.setChartTypeSetting("daily", "none")', ['daily'], ['daily']],
      ['calendar month back', 'qm.changeMonth(-1)', ['calendar'], []],
      ['a widget settings panel opened', 'qm.toggleWidgetSettings("weekly")', [], []],
      ['Customize entered', 'document.querySelector("[data-action=dash-customize]").click()', [], []],
      ['a keyboard move in Customize', 'qm.moveWidget("risk", 1)', [], []],
      ['Customize left', 'document.querySelector("[data-action=dash-done]").click()', [], []],
      ['a redraw with nothing changed', 'qm.render()', [], []],
    ];
    await page.evaluate(async () => {
      const [settings, frame, layouts, state] = await Promise.all([import('/pages/dashboard/widget-settings.js'), import('/frame/frame.js'),
        import('/pages/dashboard/layouts.js'), import('/core/state.js')]);
      window.qm = { ...settings, ...layouts, changeMonth: frame.changeMonth, render: state.render };
    });
    for (const [label, act, drawn, charted] of cases) {
      await remember(page);
      await page.evaluate(act);
      // Charts are made on the frame after a drawing: read after two frames and a task, however far
      // apart a loaded machine draws them.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve)))));
      assert.deepEqual(await redrawn(page), { drawn, charted }, label);
    }
    assert.equal(await page.$eval('.dashboard-grid > [data-widget="risk"]', (e) => e.classList.contains('is-frameless')), true, 'the frame toggle still shows');
    assert.equal(await page.locator('.dashboard-grid [data-widget="daily"] canvas').count(), 0, 'Today shows its figure only');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('new data, an equity choice or a saved setting a chart reads makes those charts again', async () => {
    const { page, errors } = await openDash(browser, server, layout);
    await page.evaluate(async () => {
      const [frame, state, filters] = await Promise.all([import('/frame/frame.js'), import('/core/state.js'), import('/pages/dashboard/filters.js')]);
      window.qm = { frame, render: state.render, filters, state };
    });
    await remember(page);
    await page.evaluate(async () => { await qm.frame.refreshSnapshot(); qm.render(); });
    const after = await redrawn(page);
    assert.deepEqual(after.charted, ['daily', 'drawdown', 'totalMini', 'weekly'], 'a new reply draws every chart from it');
    // Total P&L's Show choice: its line is the equity now.
    await remember(page);
    await page.evaluate(async () => (await import('/pages/dashboard/widget-settings.js')).setTotalModeSetting('totalMini', 'equity'));
    assert.deepEqual((await redrawn(page)).charted, ['totalMini'], 'the equity choice draws only Total P&L again');
    // The weekends switch saves a setting into the reply it keeps; This week's chart reads it.
    await remember(page);
    await page.hover('.dashboard-grid [data-widget="calendar"]');
    await page.click('.dashboard-grid [data-widget="calendar"] .widget-gear');
    await page.click('#calendar-settings .cal-weekends');
    // The setting is saved first; the reply kept takes it and the page is drawn right after.
    await page.waitForFunction(() => qm.state.snapshot.full.settings.dailyGoalsWeekends === true);
    assert.ok((await redrawn(page)).charted.includes('weekly'), 'This week is drawn with the weekend days');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the Journal grid keeps its widgets and locked blocks across a change to one of them', async () => {
    const { page, errors } = await openDash(browser, server, layout);
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('journal'));
    await page.waitForSelector('.journal-grid [data-locked="true"]');
    const id = await page.$eval('.journal-grid > .qm-widget:not([data-locked])', (e) => e.dataset.widget);
    // The Today panel draws itself again when the goals arrive; the grid takes that in on its next draw.
    await page.evaluate(async () => { window.goalsState = (await import('/pages/goals/state.js')).goalsState; });
    await page.waitForFunction(() => window.goalsState.status !== null);
    await page.evaluate(async () => (await import('/core/state.js')).render('refresh'));
    await remember(page);
    await page.evaluate(async (w) => (await import('/pages/dashboard/widget-settings.js')).toggleWidgetFrame(w), id);
    assert.deepEqual(await redrawn(page), { drawn: [], charted: [] });
    assert.equal(await page.$eval(`.journal-grid > [data-widget="${id}"]`, (e) => e.classList.contains('is-frameless')), true);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
