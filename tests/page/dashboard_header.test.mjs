// Widget headers, library previews and the page entrance, in Chromium over the real binary: the gear and
// its panel (chart choice, Total P&L's Show choice with an account name from outside, Card frame), frame
// eyes and the heading's eye, Customize and sidebar headers, the scroll kept on redraw, the preview
// card's timings under a fake clock, and the entrance's marks and counting figures.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, setBalance } from './commands.mjs';
import { DASHBOARD_KEY, launchBrowser, openWithDashboard, readUntil, startServer, stopClock } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openDash(browser, server, { stored, width = 1500, height = 950, reduced = 'reduce', theme, clock = false, init } = {}) {
  const page = await browser.context.newPage();
  if (init) await page.addInitScript(init);
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: reduced });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (clock) await page.clock.install();
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid');
  if (theme) await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme(t), theme);
  return { page, errors };
}

const layoutOf = (rows, extra = {}) => ({ version: 2, layout: null, rows, widgets: rows.flat(), sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: ['recent', 'goalsProgress'], ...extra });
const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), DASHBOARD_KEY);
const rowPx = (page, id) => page.evaluate((w) => parseFloat(document.querySelector(`.dashboard-grid > [data-widget="${w}"]`).style.getPropertyValue('--row-height')), id);
const hasClass = (page, id, cls) => page.$eval(`.dashboard-grid > [data-widget="${id}"]`, (e, c) => e.classList.contains(c), cls);

async function openGear(page, id) {
  await page.hover(`.dashboard-grid [data-widget="${id}"]`);
  await page.click(`.dashboard-grid [data-widget="${id}"] .widget-gear`);
  await page.waitForSelector(`#${id}-settings:popover-open`);
}

describe('widget headers, previews and the entrance', () => {
  let server;
  let browser;
  let account;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, HOSTILE);
    await invoke(server, 'add_manual_trade', { trade: { date: '2026-01-05', time: '09:30', account, symbol: 'AAPL', side: 'Long', qty: 10, entry: 100, exit: 223.45 } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the P&L gear: chart choice, frame and row follow it; Equity is disabled with the reason as text', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['totalMini'], ['daily', 'weekly'], ['risk']]) });
    assert.equal(await page.$eval('[data-widget="daily"] .widget-gear', (e) => getComputedStyle(e).opacity), '0', 'the gear waits for the pointer');
    await openGear(page, 'totalMini');
    assert.equal(await page.getAttribute('[data-widget="totalMini"] .widget-gear', 'aria-label'), 'Total P&L widget settings');
    assert.equal(await page.isDisabled('#totalMini-settings input[value="equity"]'), true);
    assert.equal(await page.textContent('#totalMini-settings .settings-note'), `Set a starting balance for ${HOSTILE} to see equity`);
    await page.screenshot({ path: SHOTS + 'header-total-panel-dark.png' });
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 900);
    assert.equal(await page.isVisible('#totalMini-settings'), false, 'a click elsewhere closes the panel');
    const before = await rowPx(page, 'daily');
    await openGear(page, 'daily');
    await page.check('#daily-settings input[value="none"]');
    assert.equal(await page.evaluate(() => document.activeElement.matches('#daily-settings input[value="none"]')), true, 'the panel stays open on the choice');
    assert.deepEqual([await hasClass(page, 'daily', 'is-frameless'), await page.locator('[data-widget="daily"] canvas').count()], [true, 0]);
    assert.ok(await rowPx(page, 'daily') <= before, 'the row shrinks to the figures');
    await page.screenshot({ path: SHOTS + 'header-today-panel-dark.png' });
    await page.check('#daily-settings input[value="bar"]');
    assert.deepEqual([await hasClass(page, 'daily', 'is-frameless'), (await stored(page)).types.daily, (await stored(page)).chartHidden.daily], [false, 'bar', undefined]);
    await page.uncheck('#daily-settings .frame-switch');
    assert.deepEqual([(await stored(page)).frameless.daily, await page.evaluate(() => document.activeElement.matches('#daily-settings .frame-switch'))], [true, true]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the chart choice morphs a P&L chart between line and bar once per change, and never under reduced motion', async () => {
    const morphs = () => { window.__morphs = []; document.addEventListener('animationstart', (e) => { if (e.animationName === 'qm-chart-morph') window.__morphs.push(e.target.dataset.chart); }, true); };
    // A morph starts on the frame after the choice; none is waited for a few frames, counted, since a
    // loaded machine draws them far apart.
    const frames = (page) => page.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const next = () => (++n >= 5 ? resolve() : requestAnimationFrame(next));
      requestAnimationFrame(next);
    }));
    const plays = async (page, expected) => {
      if (expected) await page.waitForFunction(() => window.__morphs.length > 0, null, { timeout: 60000 }).catch(() => {});
      else await frames(page);
      return page.evaluate(() => window.__morphs.splice(0));
    };
    for (const reduced of ['no-preference', 'reduce']) {
      const { page, errors } = await openDash(browser, server, { stored: layoutOf([['weekly', 'daily']]), reduced, init: morphs });
      await frames(page);
      await page.evaluate(() => window.__morphs.splice(0));
      await openGear(page, 'weekly');
      const cases = [['bar', ['weekly']], ['bar', []], ['none', []], ['bar', []], ['line', ['weekly']]];
      for (const [type, want] of cases) {
        await page.check(`#weekly-settings input[value="${type}"]`);
        const expected = reduced === 'reduce' ? [] : want;
        assert.deepEqual(await plays(page, expected.length > 0), expected, `${reduced}: ${type}`);
      }
      assert.equal((await stored(page)).types.weekly, 'line');
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('a refused Equity choice shows the error; the page keeps working', async () => {
    await setBalance(server, account, 10000);
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['totalMini']]) });
    await openGear(page, 'totalMini');
    assert.equal(await page.isDisabled('#totalMini-settings input[value="equity"]'), false);
    await page.route('**/ipc/save_user_setting', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.check('#totalMini-settings input[value="equity"]');
    await page.waitForSelector('dialog.app-message-dialog[open]');
    assert.match(await page.textContent('dialog.app-message-dialog'), /Database is busy/);
    await page.keyboard.press('Escape');
    await page.unroute('**/ipc/save_user_setting');
    await invoke(server, 'save_account_settings', { accountId: account, startingBalance: null }).catch(() => {});
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('frame eyes: one widget, then all from the heading; Customize shows the eye first and no gear; sidebar cards have no frame controls', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['risk', 'streaks'], ['daily']]), theme: 'daylight' });
    assert.equal(await page.locator('.rail-list .frame-toggle').count(), 0);
    await page.hover('[data-widget="risk"]');
    await page.click('[data-widget="risk"] .frame-toggle');
    assert.deepEqual([await hasClass(page, 'risk', 'is-frameless'), await page.getAttribute('[data-widget="risk"] .frame-toggle', 'aria-label')], [true, 'Show Risk & reward card frame']);
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-widget="risk"] .frame-toggle')), true);
    await page.screenshot({ path: SHOTS + 'header-frameless-light.png' });
    const heading = '.heading-frames';
    assert.equal(await page.getAttribute(heading, 'aria-label'), 'Hide all card frames');
    await page.click(heading);
    assert.deepEqual(Object.values((await stored(page)).frameless), [true, true, true]);
    assert.deepEqual([await page.getAttribute(heading, 'aria-label'), await page.getAttribute(heading, 'aria-pressed')], ['Show all card frames', 'true']);
    await page.click(heading);
    assert.deepEqual(Object.values((await stored(page)).frameless), [false, false, false]);
    await page.click('[data-action="dash-customize"]');
    await page.waitForSelector('.widget-library');
    const controls = await page.$$eval('.dashboard-grid [data-widget="daily"] .widget-controls > *', (l) => l.map((e) => e.className.split(' ').pop()));
    assert.deepEqual(controls, ['frame-toggle', 'widget-remove']);
    assert.equal(await page.getAttribute('.dashboard-grid [data-widget="daily"] .frame-toggle', 'aria-label'), 'Hide Today card frame');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Escape closes a panel back to its gear; the goal widgets\' gear is a panel whose button opens their dialog; a card of P&L figures titles its panel P&L', async () => {
    const { page, errors } = await openDash(browser, server, {
      stored: layoutOf([['daily', 'goals'], ['commitment', 'recent']], { stacks: { daily: ['weekly'] }, sidebarWidgets: ['goalsProgress'] }),
    });
    // Until the pointer is on the card its gear is not seen.
    await page.mouse.move(1, 1);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.dashboard-grid .widget-gear[data-widget-id="commitment"]')).opacity === '0');
    for (const [id, title] of [['daily', 'P&L'], ['goals', 'Personal goals'], ['commitment', 'Commitment score']]) {
      await openGear(page, id);
      assert.equal(await page.textContent(`#${id}-settings .settings-title`), title, id);
      await page.keyboard.press('Escape');
      await page.waitForSelector(`#${id}-settings`, { state: 'hidden' });
      assert.equal(await page.evaluate((w) => document.activeElement?.matches(`.widget-gear[data-widget-id="${w}"]`), id), true, `${id}: the focus is back on the gear`);
    }
    for (const [id, button] of [['goals', 'Open personal goals settings…'], ['commitment', 'Open commitment score settings…']]) {
      await openGear(page, id);
      assert.deepEqual(await page.locator(`#${id}-settings button, #${id}-settings [role="switch"], #${id}-settings input`).evaluateAll((all) => all.map((e) => e.textContent.trim() || e.getAttribute('aria-label') || e.type)),
        [button, 'checkbox'], id);
      assert.equal(await page.locator(`.dashboard-grid [data-widget="${id}"] .widget-action`).count(), 0, `${id}: the gear is the panel, not a second button`);
      await page.click(`#${id}-settings .settings-dialog-btn`);
      await page.waitForSelector('dialog.goals-dialog[open]');
      await page.waitForSelector(`#${id}-settings`, { state: 'hidden' });
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog.goals-dialog[open]', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a widget drawing its own gear ends its panel with the Card frame switch and shows no eye; the Commitment ring opens its score pop-up', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['strategies', 'streaks'], ['timeSession', 'commitment']]) });
    for (const id of ['strategies', 'streaks', 'timeSession']) {
      assert.equal(await page.locator(`.dashboard-grid [data-widget="${id}"] .frame-toggle`).count(), 0, `${id}: no eye beside the gear`);
      await openGear(page, id);
      const last = await page.$eval(`#${id}-settings`, (panel) => {
        const section = panel.lastElementChild;
        return [section.querySelector('.settings-label')?.textContent, section.querySelector('.settings-switch-text')?.firstChild?.textContent,
          section.querySelector('[role="switch"]')?.checked];
      });
      assert.deepEqual(last, ['Appearance', 'Card frame', true], id);
      // The switch hides the card's frame and keeps its panel open on the switch.
      await page.click(`#${id}-settings .settings-switch-row`);
      await page.waitForFunction((w) => document.querySelector(`.dashboard-grid > [data-widget="${w}"]`).classList.contains('is-frameless'), id);
      await page.waitForSelector(`#${id}-settings:popover-open`);
      assert.equal(await page.evaluate((w) => document.activeElement?.matches(`#${w}-settings [role="switch"]`), id), true, `${id}: the focus stays on the switch`);
      await page.keyboard.press('Escape');
      await page.waitForSelector(`#${id}-settings`, { state: 'hidden' });
    }
    // The ring of the Commitment score opens the same pop-up as the Scores overview's Commitment tile.
    await page.click('.dashboard-grid > [data-widget="commitment"] .pg-ring');
    await page.waitForSelector('dialog.score-popup[open]');
    assert.equal(await page.getAttribute('dialog.score-popup[open]', 'data-widget'), 'commitment');
    assert.equal(await page.textContent('dialog.score-popup[open] .eyebrow'), 'All accounts');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog#widget-detail-dialog', { state: 'detached' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Recent trades link to all trades and write R as a signed multiple; the findings filter leads the insight header', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['recent', 'insight']]) });
    const link = page.locator('.dashboard-grid [data-widget="recent"] .widget-controls > .rt-view-all');
    assert.equal(await link.getAttribute('aria-label'), 'View all trades');
    assert.equal((await link.textContent()).replace(/\s+/g, ' ').trim(), 'View all →');
    assert.equal(await page.evaluate(async () => (await import('/pages/journal/model.js')).fmtR(-0.5)), '−0.5R');
    const shown = await page.locator('.dashboard-grid [data-widget="recent"] .rt-r').allTextContents();
    assert.ok(shown.every((r) => r === '' || /^[+−]?\d+(\.\d{1,2})?R$/.test(r)), shown.join());
    // Without findings the insight has no filter; with them the filter comes first among its controls.
    const filterOf = () => page.evaluate(() => {
      const controls = document.querySelector('.dashboard-grid [data-widget="insight"] .widget-controls');
      return controls.querySelector('.ins-filter') ? [...controls.firstElementChild.querySelectorAll('button')].map((b) => b.textContent) : null;
    });
    assert.equal(await filterOf(), null);
    await page.evaluate(async () => {
      const state = await import('/core/state.js');
      state.snapshot.full.reviewInsight = { status: 'ok', findings: [{ status: 'ok', kind: 'weekday', id: 'weekday:Monday', subject: 'Monday trades', difference: 12,
        sampleSize: 10, winRate: 60, comparisonWinRate: 48, netPnl: 100, comparisonNetPnl: 50, avgPnl: 10, comparisonAvgPnl: 4.17, comparisonSize: 12, rowIndices: [] }] };
      state.render();
    });
    await page.waitForSelector('.dashboard-grid [data-widget="insight"] .ins-filter');
    assert.deepEqual(await filterOf(), ['All', 'Strengths', 'Leaks']);
    assert.equal(await page.textContent('.dashboard-grid [data-widget="insight"] .insight-title'), 'You trade well on Mondays');
    await link.click();
    await page.waitForSelector('[data-page="trades"], .qm-main[data-page="trades"]');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in Customize, Ctrl+Shift+Z does nothing, in the library search too, and Ctrl+Z then still undoes the layout', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['daily', 'weekly'], ['recent']]) });
    await page.click('[data-action="dash-customize"]');
    await page.waitForSelector('.widget-library');
    await page.evaluate(async () => (await import('/pages/dashboard/layouts.js')).removeWidget('weekly'));
    await page.waitForSelector('.dashboard-grid [data-widget="weekly"]', { state: 'detached' });
    const search = page.locator('.widget-library input[type="search"], .widget-library input').first();
    await search.click();
    // Typed as one insertion, so one undo takes it all back however far apart a loaded machine sends keys.
    await page.keyboard.insertText('cal');
    assert.equal(await search.inputValue(), 'cal');
    await page.keyboard.press('Control+z');
    assert.equal(await search.inputValue(), '', 'the typing undone');
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await search.inputValue(), '', 'no redo of the text');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.widget-library') !== null), true);
    await page.locator('.edit-dock').click({ position: { x: 4, y: 4 } });
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await page.locator('.dashboard-grid [data-widget="weekly"]').count(), 0);
    await page.keyboard.press('Control+z');
    await page.waitForSelector('.dashboard-grid [data-widget="weekly"]');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the main pages scroll without a bar of their own; the other pages keep theirs', async () => {
    const { page, errors } = await openDash(browser, server);
    const bars = [];
    for (const tab of ['overview', 'journal', 'trades', 'strategies', 'showcase', 'achievements', 'mistakes']) {
      await page.evaluate(async (t) => (await import('/frame/frame.js')).switchTab(t), tab);
      await page.waitForFunction((t) => document.documentElement.dataset.tab === t, tab);
      bars.push([tab, await page.evaluate(() => getComputedStyle(document.documentElement).scrollbarWidth)]);
    }
    assert.deepEqual(bars, [['overview', 'none'], ['journal', 'none'], ['trades', 'none'], ['strategies', 'none'], ['showcase', 'none'], ['achievements', 'none'], ['mistakes', 'auto']]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a P&L chart: Enter on a chosen point opens its day\'s recap, Enter with none opens the expand view, and a redraw while a point is chosen raises nothing', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['totalMini', 'monthly']], { types: { totalMini: 'line' } }) });
    const canvas = page.locator('.dashboard-grid [data-widget="totalMini"] canvas[id^="widget-chart-"]');
    await canvas.waitFor();
    await canvas.focus();
    // Focusing the chart leaves its card where it was: the title stays in sight.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.dashboard-grid > .qm-widget, .dashboard-grid > .qm-widget .widget-body')].map((e) => e.scrollTop).filter(Boolean)), []);
    await page.keyboard.press('Enter');
    await page.waitForSelector('dialog#widget-detail-dialog[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog#widget-detail-dialog', { state: 'detached' });
    await canvas.focus();
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.waitForSelector('dialog.recap-dialog[open]');
    assert.equal(await page.locator('dialog#widget-detail-dialog').count(), 0);
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.recap-dialog[open]', { state: 'detached' });
    // A point chosen, then the chart taken away under it (its chart type set to none, a new theme): its
    // canvas leaves the page while focused.
    for (const change of ['none', 'theme']) {
      const chart = page.locator('.dashboard-grid canvas[id^="widget-chart-"]').first();
      await chart.focus();
      await page.keyboard.press('End');
      await page.evaluate(async (c) => {
        if (c === 'none') (await import('/pages/dashboard/widget-settings.js')).setChartTypeSetting('totalMini', 'none');
        else (await import('/dialogs/appearance.js')).chooseTheme('daylight');
      }, change);
      if (change === 'none') await page.waitForSelector('.dashboard-grid [data-widget="totalMini"] canvas', { state: 'detached' });
    }
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('midnight'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a figure or chart opens its widget\'s expand view, by click and by key; the card\'s empty space opens nothing', async () => {
    // An account of its own with a drawdown: a win and then a loss of the same size, long ago, so the
    // other tests' figures stay as they are.
    const own = await createAccount(server, 'Drawdown');
    for (const [date, exit] of [['2020-01-06', 150], ['2020-01-07', 50]]) {
      await invoke(server, 'add_manual_trade', { trade: { date, time: '09:30', account: own, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit } });
    }
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['drawdown', 'scoresOverview'], ['j-coverage']], { account: own }) });
    const opened = () => page.evaluate(() => document.querySelector('dialog#widget-detail-dialog[open]')?.dataset.widget ?? null);
    const close = async () => {
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog#widget-detail-dialog', { state: 'detached' });
    };
    // Each target by click, then the first of each card by Enter.
    for (const [id, target] of [['drawdown', '.dd-current .dd-amount'], ['drawdown', '.dd-max .dd-amount'], ['drawdown', '.dd-chart'], ['scoresOverview', '.so'],
      ['j-coverage', '.jw-ring']]) {
      const element = page.locator(`.dashboard-grid > [data-widget="${id}"] ${target}`);
      // The overview's tiles open their scores: its own view opens from the room between them.
      const box = await element.boundingBox();
      const at = id === 'scoresOverview'
        ? await page.$eval(`.dashboard-grid > [data-widget="${id}"] .so-tile`, (tile) => { const r = tile.getBoundingClientRect(); return { x: r.right + 4, y: r.top + r.height / 2 }; })
        : { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      await page.mouse.click(at.x, at.y);
      await page.waitForSelector('dialog#widget-detail-dialog[open]');
      assert.equal(await opened(), id, `${id} ${target}`);
      if (id === 'scoresOverview') {
        assert.ok((await page.textContent('dialog#widget-detail-dialog')).includes('Select a score to open its widget.'));
      }
      await close();
    }
    for (const id of ['drawdown', 'scoresOverview']) {
      await page.focus(`.dashboard-grid > [data-widget="${id}"] .expand-target[tabindex="0"]`);
      await page.keyboard.press('Enter');
      await page.waitForSelector('dialog#widget-detail-dialog[open]');
      assert.equal(await opened(), id);
      await close();
    }
    // A tile opens its own score, not the overview; the drawdown card's empty space opens nothing.
    await page.click('.dashboard-grid > [data-widget="scoresOverview"] .so-tile[data-score="score"]');
    await page.waitForSelector('dialog.score-popup[open]');
    assert.equal(await opened(), 'score');
    await close();
    await page.click('.dashboard-grid > [data-widget="drawdown"] .widget-top h2');
    await page.click('.dashboard-grid > [data-widget="drawdown"] .dd-label >> nth=0');
    assert.equal(await page.locator('dialog[open]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('"None (figure only)" on a row grown before shrinks the row to the figure', async () => {
    // Today shows its figure alone while This week still holds the row at 340 px; then This week too.
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['daily', 'weekly'], ['risk']], { heightPx: { daily: 340, weekly: 340 } }) });
    for (const id of ['daily', 'weekly']) {
      assert.equal(await rowPx(page, 'daily'), 340, id);
      await openGear(page, id);
      await page.check(`#${id}-settings input[value="none"]`);
      await page.keyboard.press('Escape');
    }
    // The cards end where their figures end: the row follows the figures, not the height it had.
    await readUntil(() => rowPx(page, 'daily'), (px) => px < 200);
    const below = await page.$$eval('.dashboard-grid > :is([data-widget="daily"], [data-widget="weekly"])', (cards) => cards.map((card) => {
      const last = [...card.querySelector('.pnl-hero').children].reduce((max, c) => Math.max(max, c.getBoundingClientRect().bottom), 0);
      return Math.round(card.getBoundingClientRect().bottom - last);
    }));
    assert.ok(below.every((px) => px < 40), `the cards end ${below} px below their figures`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('drawing the page again after a settings change keeps the scroll position', async () => {
    const { page, errors } = await openDash(browser, server, { height: 600, stored: layoutOf([['risk'], ['streaks'], ['direction'], ['daily'], ['weekly']]) });
    await openGear(page, 'weekly');
    const y = await page.evaluate(() => window.scrollY);
    assert.ok(y > 100, 'scrolled down to the card');
    await page.check('#weekly-settings input[value="bar"]');
    assert.equal(await page.evaluate(() => window.scrollY), y);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the preview card: after 350 ms, at once when switching, on keyboard focus; hidden on press, scroll and Escape', async () => {
    const { page, errors } = await openDash(browser, server, { clock: true });
    await page.click('[data-action="dash-customize"]');
    await page.waitForSelector('.widget-library');
    await page.clock.runFor(1000);
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    const card = '#widget-preview';
    const shown = () => page.evaluate(() => { const e = document.getElementById('widget-preview'); return Boolean(e && !e.hidden); });
    await page.hover('.widget-library [data-widget-id="monthly"]');
    await page.clock.runFor(349);
    assert.equal(await shown(), false, 'not before 350 ms');
    await page.clock.runFor(1);
    assert.equal(await shown(), true);
    assert.deepEqual([await page.textContent(`${card} .preview-title`), await page.textContent(`${card} .preview-text`)], ['This month', 'Daily P&L across the current month.']);
    assert.equal(await page.getAttribute('.widget-library [data-widget-id="monthly"]', 'aria-describedby'), 'widget-preview');
    const [item, box] = await Promise.all([page.locator('.widget-library [data-library-item="monthly"]').boundingBox(), page.locator(card).boundingBox()]);
    assert.ok(box.y + box.height <= item.y - 7 || box.y >= item.y + item.height + 7, 'above or below its item');
    await page.screenshot({ path: SHOTS + 'preview-card-dark.png' });
    await page.hover('.widget-library [data-widget-id="dayWinRate"]');
    assert.equal(await page.textContent(`${card} .preview-title`), 'Day win %', 'switching is at once');
    assert.equal(await page.getAttribute('.widget-library [data-widget-id="monthly"]', 'aria-describedby'), null);
    await page.keyboard.press('Escape');
    assert.equal(await shown(), false);
    // An item already on the page ("Added", disabled) shows its card too.
    assert.equal(await page.isDisabled('.widget-library [data-widget-id="totalMini"]'), true);
    await page.mouse.move(900, 500);
    await page.hover('.widget-library [data-library-item="totalMini"]');
    await page.clock.runFor(350);
    assert.equal(await shown(), true, 'an Added item shows its card');
    assert.equal(await page.textContent(`${card} .preview-title`), 'Total P&L');
    await page.keyboard.press('Escape');
    await page.mouse.move(900, 500);
    await page.focus('.widget-library input[type="search"]');
    await page.keyboard.press('Tab');
    await page.clock.runFor(350);
    assert.equal(await shown(), true, 'keyboard focus shows it');
    await page.mouse.down();
    assert.equal(await shown(), false, 'a press hides it');
    await page.mouse.up();
    assert.equal(await page.evaluate(async () => Object.keys((await import('/pages/dashboard/previews.js')).WIDGET_PREVIEWS).length), 31);
    assert.deepEqual(errors, []);
    // The fake clock belongs to the browser context: let time flow again for the pages after this one.
    await page.clock.resume();
    await page.close();
  });

  test('the entrance: cards get their order and age, figures count with the chart beside them still; none under reduced motion', async () => {
    // Whether the Total P&L figure counted (its width fixed while the entrance runs) is watched from the
    // start: on a loaded machine its count can be over before the clock is paused.
    const init = () => {
      window.__figureCounted = false;
      new MutationObserver(() => {
        const figure = document.querySelector('[data-widget="totalMini"] .chart-summary > span');
        if (figure && figure.style.width !== '' && document.documentElement.classList.contains('is-entering')) window.__figureCounted = true;
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['style'] });
    };
    const { page, errors } = await openDash(browser, server, { reduced: 'no-preference', stored: layoutOf([['totalMini'], ['daily', 'weekly']], { chartHidden: {} }), clock: true, init });
    // Time stands still while the marks are read: on a loaded machine the 3.4 s entrance could end first.
    await stopClock(page, 250);
    const marks = await page.evaluate(() => ({
      root: document.documentElement.classList.contains('is-entering'),
      cards: [...document.querySelectorAll('.dashboard-grid > .qm-widget')].map((e) => [e.style.getPropertyValue('--wn'), /^-\d+ms$/.test(e.style.getPropertyValue('--enter-age'))]),
      figure: window.__figureCounted,
    }));
    assert.deepEqual(marks, { root: true, cards: [['0', true], ['1', true], ['2', true]], figure: true });
    const age = await page.$eval('[data-widget="daily"]', (e) => e.style.getPropertyValue('--enter-age'));
    await page.evaluate(async () => (await import('/core/state.js')).render('refresh'));
    assert.equal(await page.$eval('[data-widget="daily"]', (e) => e.style.getPropertyValue('--enter-age')), age, 'a redraw continues');
    await page.screenshot({ path: SHOTS + 'entrance-mid-dark.png' });
    await page.clock.resume();
    await page.waitForFunction(() => !document.documentElement.classList.contains('is-entering'), null, { timeout: 60000 });
    assert.deepEqual(await page.$eval('[data-widget="totalMini"] .chart-summary > span', (e) => [e.textContent, e.style.width]), ['+$1,234.50', '']);
    await page.click('[data-action="dash-customize"]');
    await page.waitForSelector('.widget-library');
    // The replay is watched from before the choice: on a busy machine it can be over before a reading after it.
    await page.evaluate(() => {
      window.__replayed = false;
      new MutationObserver(() => {
        if (document.documentElement.classList.contains('is-entering')) window.__replayed = true;
      }).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    });
    await page.click('.edit-dock [data-value="progress"]');
    await page.waitForFunction(() => window.__replayed, null, { timeout: 30000 }).catch(() => {});
    assert.equal(await page.evaluate(() => window.__replayed), true, 'a layout choice replays');
    assert.deepEqual(errors, []);
    await page.close();
    const calm = await openDash(browser, server);
    assert.equal(await calm.page.evaluate(() => document.documentElement.classList.contains('is-entering')), false);
    await calm.page.close();
  });
});
