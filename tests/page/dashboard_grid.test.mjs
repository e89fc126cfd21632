// The arrangeable Dashboard in Chromium over the real binary: the Default layout of a fresh device, the
// handle's arrow keys, the library (search, add, Added), real pointer drags across the grid, into the
// sidebar and onto the library, saved layouts with their name rules and limit, the repair of stored
// layouts, outside text on every surface it reaches and clicks outside. Layout actions never ask for
// the `dashboard` reply again.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke, setBalance, createAccount } from './commands.mjs';
import { SHOTS, HOSTILE, openDash, stored, gridIds, railIds, rowsOf, customize, besideToday, todayLeftEdge, drag, centreOf, cardsStill } from './dashboard_grid_kit.mjs';
import { launchBrowser, readUntil, startServer } from './support.mjs';

describe('the arrangeable Dashboard', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a fresh device shows the Default layout and the sidebar defaults; presets apply from the dock without asking the reply again', async () => {
    const { page, errors, asked } = await openDash(browser, server);
    assert.deepEqual(await rowsOf(page), [['totalMini'], ['daily', 'weekly'], ['calendar', 'tradeWinRate'], ['consistency'], ['drawdown']]);
    assert.deepEqual(await railIds(page), ['scoresOverview', 'goalsProgress', 'recent']);
    await page.screenshot({ path: SHOTS + 'dashboard-default-dark.png' });
    const first = asked.length;
    await customize(page);
    await page.click('.edit-dock [data-value="progress"]');
    assert.deepEqual(await rowsOf(page), [['totalMini'], ['dayWinRate', 'tradeWinRate', 'avgRR', 'profitFactor'], ['calendar', 'score'], ['j-discipline', 'j-coverage', 'commitment']]);
    assert.equal(await page.getAttribute('.edit-dock [data-value="progress"]', 'aria-pressed'), 'true');
    const prefs = await stored(page);
    assert.equal(prefs.layout, 'progress');
    assert.deepEqual(prefs.sizes, { score: 'span-5' });
    assert.deepEqual(prefs.frameless, { totalMini: true });
    await page.click('.edit-dock [data-value="rules"]');
    assert.deepEqual((await stored(page)).stacks, {});
    await page.click('.edit-dock [data-value="balanced"]');
    assert.deepEqual((await stored(page)).stacks, { tradeWinRate: ['avgRR', 'profitFactor'] });
    assert.equal(asked.length, first, 'no dashboard request from layout actions');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the handle arrows move a widget and keep the focus on its handle; remove buttons and Escape in the search', async () => {
    const { page, errors } = await openDash(browser, server);
    await customize(page);
    await page.focus('.dashboard-grid [data-widget="daily"] .drag-handle');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual((await rowsOf(page)).slice(0, 2), [['totalMini'], ['weekly', 'daily']]);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.qm-widget').dataset.widget), 'daily');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual((await rowsOf(page)).slice(0, 2), [['daily'], ['totalMini', 'weekly']]);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.qm-widget').dataset.widget), 'daily');
    // The sidebar's last widget goes no further right.
    await page.focus('.rail-list [data-widget="recent"] .drag-handle');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await railIds(page), ['scoresOverview', 'goalsProgress', 'recent']);
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await railIds(page), ['scoresOverview', 'recent', 'goalsProgress']);
    // Remove: a grid widget leaves the grid, a sidebar widget the sidebar only.
    await page.click('.rail-list [data-widget="recent"] .widget-remove');
    assert.deepEqual(await railIds(page), ['scoresOverview', 'goalsProgress']);
    const before = await gridIds(page);
    await page.click('.dashboard-grid [data-widget="drawdown"] .widget-remove');
    assert.deepEqual(await gridIds(page), before.filter((id) => id !== 'drawdown'));
    assert.equal(await page.getAttribute('.widget-library [data-widget-id="drawdown"]', 'aria-label'), 'Add Drawdown & recovery');
    // Library items by Enter: the widget goes first, the item reads Added and is disabled.
    await page.focus('.widget-library [data-widget-id="monthly"]');
    await page.keyboard.press('Enter');
    assert.deepEqual((await rowsOf(page))[0], ['monthly']);
    assert.equal(await page.getAttribute('.widget-library [data-widget-id="monthly"]', 'aria-label'), 'This month, added');
    assert.equal(await page.isDisabled('.widget-library [data-widget-id="monthly"]'), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('library search: category names match, all words must match, nothing found says so; Escape empties the field', async () => {
    const { page } = await openDash(browser, server);
    await customize(page);
    const shown = () => page.$$eval('.widget-library li[data-library-item]:not([hidden])', (l) => l.map((e) => e.dataset.libraryItem));
    const cases = [
      ['risk', ['risk', 'drawdown', 'accountRules']],
      ['RISK reward', ['risk']],
      ['trade win %', ['tradeWinRate']],
      ['trade win', ['tradeWinRate', 'avgWinLoss']],
      ['  calendar   trades ', ['calendar', 'recent', 'strategies', 'symbols']],
      ['zzz', []],
      ['', null],
    ];
    for (const [query, want] of cases) {
      await page.fill('.widget-library input[type="search"]', query);
      const got = await shown();
      if (want) assert.deepEqual(got, want, query);
      else assert.equal(got.length, 31, 'an empty search shows every widget');
      assert.equal(await page.isVisible('.library-none'), query === 'zzz', `note for ${query}`);
    }
    await page.fill('.widget-library input[type="search"]', 'zzz');
    await page.screenshot({ path: SHOTS + 'dashboard-library-empty-search.png' });
    await page.fill('.widget-library input[type="search"]', HOSTILE);
    assert.equal(await page.isVisible('.library-none'), true);
    // Adding keeps the search text, and the search survives the redraw; Escape empties it.
    await page.fill('.widget-library input[type="search"]', 'streak');
    await page.click('.widget-library [data-widget-id="streaks"]');
    assert.equal(await page.inputValue('.widget-library input[type="search"]'), 'streak');
    assert.deepEqual(await shown(), ['streaks']);
    await page.focus('.widget-library input[type="search"]');
    await page.keyboard.press('Escape');
    assert.equal(await page.inputValue('.widget-library input[type="search"]'), '');
    assert.ok(await page.isVisible('.widget-library'), 'Escape in a field with text does not leave Customize');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.close();
  });

  for (const reduced of ['reduce', 'no-preference']) {
    test(`pointer drags (${reduced} motion): beside a widget, into the sidebar, the blocked calendar, onto the library, Escape and a short press`, async () => {
      const { page, errors, asked } = await openDash(browser, server, { reduced });
      await customize(page);
      const first = asked.length;
      // A press moved under 6 px stays a click: nothing is dragged.
      const handle = await centreOf(page, '.dashboard-grid [data-widget="weekly"] .drag-handle');
      await page.mouse.move(handle.x, handle.y);
      await page.mouse.down();
      await page.mouse.move(handle.x + 4, handle.y + 3);
      assert.equal(await page.locator('.widget-drag-ghost').count(), 0);
      await page.mouse.up();
      // Weekly beside Today's left side (in the edge band: the card's middle would stack the two): the two swap in their row.
      await drag(page, '.dashboard-grid [data-widget="weekly"] .drag-handle', () => todayLeftEdge(page),
        { release: false, via: () => besideToday(page) });
      assert.equal(await page.locator('.widget-drag-ghost').count(), 1);
      assert.equal(await page.textContent('.widget-drag-hint'), 'Sharing the dashboard row');
      if (reduced === 'reduce') await page.screenshot({ path: SHOTS + 'dashboard-drag-dark.png' });
      await page.mouse.up();
      assert.deepEqual((await rowsOf(page))[1], ['weekly', 'daily']);
      assert.equal(await page.locator('.widget-drag-ghost, .widget-drag-hint').count(), 0);
      // The calendar over the sidebar is blocked; releasing there changes nothing.
      const rowsBefore = await rowsOf(page);
      await drag(page, '.dashboard-grid [data-widget="calendar"] .drag-handle', () => centreOf(page, '.rail-list [data-widget="goalsProgress"]'), { release: false });
      assert.equal(await page.textContent('.widget-drag-hint'), 'Calendar and Total P&L stay on the main dashboard');
      assert.ok(await page.$('.activity-rail.drop-blocked'));
      if (reduced === 'reduce') await page.screenshot({ path: SHOTS + 'dashboard-sidebar-blocked-dark.png' });
      await page.mouse.up();
      assert.deepEqual(await rowsOf(page), rowsBefore);
      // Drawdown into the sidebar before Goals progress.
      await drag(page, '.dashboard-grid [data-widget="drawdown"] .drag-handle', () => centreOf(page, '.rail-list [data-widget="goalsProgress"]', 0.5, 0.2));
      assert.deepEqual(await railIds(page), ['scoresOverview', 'drawdown', 'goalsProgress', 'recent']);
      assert.ok(!(await gridIds(page)).includes('drawdown'));
      // Recent trades from the sidebar to the top band of Total P&L: a new row above it. The sidebar has
      // taken Drawdown in at its own size first, so Recent trades stands where the page shows it unscrolled.
      await cardsStill(page);
      await page.evaluate(() => window.scrollTo(0, 0));
      await drag(page, '.rail-list [data-widget="recent"] .drag-handle', () => centreOf(page, '.dashboard-grid [data-widget="totalMini"]', 0.5, 0.08),
        { via: async () => [{ ...(await centreOf(page, '.rail-list [data-widget="recent"] .drag-handle')), y: 120 }, { ...(await centreOf(page, '.dashboard-grid [data-widget="totalMini"]')), y: 120 }] });
      assert.deepEqual((await rowsOf(page))[0], ['recent']);
      assert.ok(!(await railIds(page)).includes('recent'));
      // A placed widget released over the library is removed; moving off it first restores the preview.
      await drag(page, '.dashboard-grid [data-widget="consistency"] .drag-handle', () => centreOf(page, '.widget-library .library-groups'), { release: false });
      assert.equal(await page.textContent('.widget-drag-hint'), 'Release to remove Daily consistency');
      assert.ok(await page.$('.widget-library.remove-target'));
      await page.mouse.up();
      assert.ok(!(await gridIds(page)).includes('consistency'));
      await drag(page, '.dashboard-grid [data-widget="daily"] .drag-handle', () => centreOf(page, '.widget-library .library-groups'), { release: false });
      await page.mouse.move(...Object.values(await centreOf(page, '.dashboard-grid [data-widget="calendar"]')), { steps: 6 });
      await page.waitForSelector('.dashboard-grid [data-widget="daily"]', { timeout: 60000 }).catch(() => {});
      assert.ok(await page.$('.dashboard-grid [data-widget="daily"]'), 'moving off the library restores the widget');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.widget-drag-ghost').count(), 0);
      assert.ok((await gridIds(page)).includes('daily'), 'Escape cancels the drag');
      // A widget taken from the library and dropped on the grid is added there.
      await page.evaluate(() => document.querySelector('.dashboard-grid [data-widget="calendar"]').scrollIntoView({ block: 'center' }));
      await drag(page, '.widget-library [data-widget-id="risk"]', () => centreOf(page, '.dashboard-grid [data-widget="calendar"]', 0.5, 0.92));
      const rows = await rowsOf(page);
      assert.deepEqual(rows[rows.findIndex((r) => r.includes('calendar')) + 1], ['risk']);
      assert.equal(asked.length, first, 'no dashboard request from drags');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('saved layouts: name rules, replace ignoring case, the limit of 20, apply with Total P&L mode, delete', async () => {
    const account = await createAccount(server, 'Funded');
    await setBalance(server, account, 50000);
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, symbol: 'ES', date: '2026-12-01', time: '09:30', entry: 5000, exit: 5004 } });
    const { page, errors, asked } = await openDash(browser, server);
    const first = asked.length;
    await customize(page);
    await page.click('.edit-dock [data-action="dash-layouts-dialog"]');
    assert.equal(await page.inputValue('#layout-name'), 'Layout 1');
    const status = () => page.textContent('dialog.layouts-dialog .layouts-status');
    const save = async (name) => {
      await page.fill('#layout-name', name);
      await page.press('#layout-name', 'Enter');
      return status();
    };
    const cases = [
      ['  My   layout ', 'Saved "My layout".'],
      ['   ', 'Use a name between 1 and 40 characters.'],
      ['x'.repeat(41), 'Use a name between 1 and 40 characters.'],
      ['😀'.repeat(40), `Saved "${'😀'.repeat(40)}".`],
      ['MY LAYOUT', 'Replaced "MY LAYOUT".'],
    ];
    // The field holds at most 40 UTF-16 units, so the 40-emoji name is set past the field's limit.
    for (const [name, want] of cases) {
      if (name.startsWith('😀')) {
        await page.evaluate((n) => { document.querySelector('#layout-name').removeAttribute('maxlength'); document.querySelector('#layout-name').value = n; }, name);
        await page.click('dialog.layouts-dialog [data-action="dash-layout-save"]');
        assert.equal(await status(), want, 'forty characters of two units each');
      } else if (name.length > 40) {
        await page.evaluate((n) => { document.querySelector('#layout-name').removeAttribute('maxlength'); document.querySelector('#layout-name').value = n; }, name);
        await page.click('dialog.layouts-dialog [data-action="dash-layout-save"]');
        assert.equal(await status(), want, 'forty-one characters');
      } else assert.equal(await save(name), want, JSON.stringify(name));
    }
    let prefs = await stored(page);
    assert.equal(prefs.savedLayouts.length, 2);
    assert.equal(prefs.savedLayouts[0].name, 'MY LAYOUT', 'replaced in place, with the new letter case');
    const myId = prefs.savedLayouts[0].id;
    for (let i = 3; i <= 20; i += 1) await save(`Layout n${i}`);
    assert.equal(await save('One too many'), 'You can keep up to 20 layouts. Delete one to save another.');
    assert.equal(await save('layout N7'), 'Replaced "layout N7".', 'an existing name still saves at the limit');
    assert.equal((await stored(page)).savedLayouts.length, 20);
    await page.screenshot({ path: SHOTS + 'dashboard-save-layout-dialog-dark.png' });
    await page.click('dialog.layouts-dialog [data-action="dash-layouts-close"]');
    // A layout saved while Total P&L showed equity asks for equity again when applied, and gets it only
    // when every account has a starting balance; a preset sets P&L.
    await page.evaluate(async () => { (await import('/core/state.js')).state.equityMode = 'equity'; });
    await page.click('.edit-dock [data-action="dash-layouts-dialog"]');
    assert.equal(await save('Layout n3'), 'Replaced "Layout n3".');
    await page.click('dialog.layouts-dialog [data-action="dash-layouts-close"]');
    assert.equal((await stored(page)).savedLayouts[2].totalMode, 'equity');
    // The choice is saved in the background: the setting is read until it is the one expected.
    const mode = (want) => readUntil(async () => (await invoke(server, 'get_user_settings')).equityMode, (value) => value === want);
    await page.click('.edit-dock [data-value="rules"]');
    assert.equal(await mode('pnl'), 'pnl');
    await page.locator('.edit-dock .layout-choice', { hasText: 'Layout n3' }).click();
    assert.equal(await mode('equity'), 'equity', 'the one account has a starting balance');
    await page.click('.edit-dock [data-value="balanced"]');
    assert.equal(await mode('pnl'), 'pnl');
    // Apply from the dock and delete through the confirmation.
    await page.locator('.edit-dock .layout-choice', { hasText: 'MY LAYOUT' }).click();
    assert.equal(await page.getAttribute(`.edit-dock [data-value="saved:${myId}"]`, 'aria-pressed'), 'true');
    await page.click(`.edit-dock [data-layout-id="${myId}"]`);
    assert.equal(await page.textContent('dialog.layout-delete-dialog h2'), 'Delete “MY LAYOUT”?');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Cancel');
    await page.screenshot({ path: SHOTS + 'dashboard-delete-confirm-dark.png' });
    await page.click('dialog.layout-delete-dialog [data-ok]');
    prefs = await stored(page);
    assert.ok(!prefs.savedLayouts.some((s) => s.id === myId));
    assert.equal(prefs.activeSavedLayout, null);
    assert.equal(await page.getAttribute('.edit-dock [data-value="balanced"]', 'aria-pressed'), 'true', 'the preset of layout is pressed again');
    assert.equal(asked.length, first);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('stored layouts with markup and junk are repaired: no page error, nothing injected, bad saved ids still apply and delete', async () => {
    const junk = {
      version: 3,
      widgets: ['daily', 'weekly', 'calendar', 'risk', 'totalMini'],
      rows: [['daily', 'daily', 'goals'], 'weekly', [], ['calendar', 'risk', 'score']],
      sizes: { daily: 'half" onmouseover="window.__pwned=1', weekly: '<b>x</b>' },
      heights: { daily: 'tall x" autofocus onfocus="window.__pwned=1', risk: '<i>' },
      layout: '"><img src=x onerror=window.__pwned=1>',
      sidebarWidgets: ['calendar', 'totalMini', 'daily', 'recent', 'recent'],
      activeSavedLayout: 'nothing',
      savedLayouts: [
        { id: `x'"><img src=x onerror=window.__pwned=1>`, name: HOSTILE, widgets: ['daily'], rows: 'no', sizes: [], sidebarWidgets: 'x' },
        { name: 'No id', widgets: ['weekly', 'risk'] },
        { id: 'layout-same', name: 'Twin A', widgets: ['daily'] },
        { id: 'layout-same', name: 'Twin B', widgets: ['weekly'] },
        { name: '   ', widgets: [] }, 'junk', null,
      ],
    };
    const { page, errors } = await openDash(browser, server, { stored: junk });
    assert.deepEqual(await rowsOf(page), [['daily'], ['calendar', 'risk'], ['weekly'], ['totalMini']]);
    assert.deepEqual(await railIds(page), ['recent']);
    const classes = await page.$$eval('.dashboard-grid > .qm-widget', (l) => l.map((e) => e.className));
    for (const c of classes) assert.doesNotMatch(c, /[<>"]|onmouseover|onfocus/);
    assert.match(await page.getAttribute('.dashboard-grid', 'class'), /^dashboard-grid layout-none/);
    await customize(page);
    const saved = (await stored(page)).savedLayouts;
    assert.deepEqual(saved.map((s) => s.name), [HOSTILE, 'No id', 'Twin A', 'Twin B']);
    assert.equal(new Set(saved.map((s) => s.id)).size, 4);
    await page.locator('.edit-dock .layout-choice', { hasText: 'No id' }).click();
    assert.deepEqual(await gridIds(page), ['weekly', 'risk']);
    await page.locator('.edit-dock .layout-choice', { hasText: 'Twin B' }).click();
    assert.deepEqual(await gridIds(page), ['weekly']);
    await page.locator('.edit-dock .layout-choice', { hasText: HOSTILE }).click();
    assert.deepEqual(await gridIds(page), ['daily']);
    assert.deepEqual(await railIds(page), ['recent'], 'a saved sidebar that is not a list leaves the sidebar as it is');
    // Hostile names: the dock, its delete label, the dialog list, the status line and the confirmation.
    assert.equal(await page.getAttribute(`.edit-dock .layout-delete >> nth=0`, 'aria-label'), `Delete ${HOSTILE}`);
    await page.click('.edit-dock [data-action="dash-layouts-dialog"]');
    assert.equal(await page.inputValue('#layout-name'), HOSTILE);
    await page.click('dialog.layouts-dialog [data-action="dash-layout-save"]');
    assert.equal(await page.textContent('dialog.layouts-dialog .layouts-status'), `Replaced "${HOSTILE}".`);
    await page.screenshot({ path: SHOTS + 'dashboard-hostile-names-dark.png' });
    assert.equal(await page.textContent('dialog.layouts-dialog .layouts-list li >> nth=1 >> small'), '2 widgets', 'a layout stored without a date says no "saved"');
    await page.click(`dialog.layouts-dialog .layouts-list li >> nth=2 >> [data-action="dash-layout-delete"]`);
    assert.equal(await page.textContent('dialog.layouts-dialog .layouts-status'), 'Deleted "Twin A".');
    await page.click('dialog.layouts-dialog [data-action="dash-layouts-close"]');
    await page.click('.edit-dock .layout-delete >> nth=0');
    assert.equal(await page.textContent('dialog.layout-delete-dialog h2'), `Delete “${HOSTILE}”?`);
    await page.click('dialog.layout-delete-dialog [data-ok]');
    assert.deepEqual((await stored(page)).savedLayouts.map((s) => s.name), ['No id', 'Twin B']);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the display name reaches the greeting and the user block as text; attention plurals', async () => {
    await invoke(server, 'save_user_setting', { key: 'displayName', value: `Ann ${HOSTILE}` });
    const { page, errors } = await openDash(browser, server);
    assert.equal(await page.textContent('.top-greeting h1'), `Welcome back, Ann ${HOSTILE}`);
    assert.equal(await page.textContent('.sidebar-user .user-name'), `Ann ${HOSTILE}`);
    // The level joins the label once the first showcase reply is in.
    const userLabel = await page.getAttribute('.sidebar-user-main', 'aria-label');
    assert.ok([`Ann ${HOSTILE}. Open achievements`, `Ann ${HOSTILE}, Level 1, Rookie. Open achievements`].includes(userLabel), userLabel);
    assert.equal(await page.textContent('.sidebar-user .user-avatar'), 'A<');
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    const words = await page.evaluate(async () => {
      const { reviewNoticeText } = await import('/pages/dashboard/heading.js');
      return [[2, 1], [1, 0], [0, 1], [0, 3], [1, 2], [0, 0]].map(([n, m]) => { const w = reviewNoticeText(n, m); return w ? w.bold + w.text : null; });
    });
    assert.deepEqual(words, [
      '2 trades need a P&L check before counting in totals, and 1 more is missing details',
      '1 trade needs a P&L check before counting in totals',
      '1 trade is missing details such as side or symbol',
      '3 trades are missing details such as side or symbol',
      '1 trade needs a P&L check before counting in totals, and 2 more are missing details',
      null,
    ]);
    await invoke(server, 'save_user_setting', { key: 'displayName', value: '' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a click outside ends Customize, on the sidebar\'s empty space too; clicks on widgets, the dock and dialogs do not', async () => {
    const { page } = await openDash(browser, server);
    const places = [
      ['a widget', '.dashboard-grid [data-widget="daily"] .widget-body', true],
      ['a widget in the sidebar', '.activity-rail .rail-list > .qm-widget .widget-body', true],
      ['the dock', '.edit-dock', true],
      ['the library', '.widget-library .library-head h2', true],
      ['the activity sidebar\'s text', '.activity-rail .rail-instruction', false],
      ['the activity sidebar\'s drop box', '.activity-rail .rail-drop', false],
      ['the top bar', '.qm-topbar', false],
    ];
    for (const [name, selector, stays] of places) {
      if (!(await page.$('.widget-library'))) await customize(page);
      await page.click(selector, { position: { x: 3, y: 3 } });
      assert.equal(Boolean(await page.$('.widget-library')), stays, name);
    }
    await customize(page);
    await page.click('.edit-dock [data-action="dash-layouts-dialog"]');
    await page.click('dialog.layouts-dialog .muted');
    assert.ok(await page.$('.widget-library'), 'a dialog');
    await page.click('dialog.layouts-dialog [data-action="dash-layouts-close"]');
    await page.mouse.click(332, 500);
    assert.equal(await page.$('.widget-library'), null, 'empty page space');
    await page.close();
  });

  test('a refused equity mode setting shows the error and keeps the new mode for the visit', async () => {
    const { page, errors } = await openDash(browser, server);
    await page.route('**/ipc/save_user_setting', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.evaluate(async () => { (await import('/core/state.js')).state.equityMode = 'equity'; });
    await customize(page);
    await page.click('.edit-dock [data-value="rules"]');
    await page.waitForSelector('dialog.app-message-dialog');
    assert.match(await page.textContent('dialog.app-message-dialog'), /Database is busy/);
    assert.equal(await page.evaluate(async () => (await import('/core/state.js')).state.equityMode), 'pnl');
    assert.deepEqual((await rowsOf(page))[0], ['totalMini', 'profitFactor', 'avgRR', 'tradeWinRate'], 'the preset is applied and drawn at once');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('refused storage says so once per save and the grid stays as laid out', async () => {
    const { page, errors } = await openDash(browser, server);
    await customize(page);
    await page.evaluate(() => { Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); }; });
    await page.click('.widget-library [data-widget-id="risk"]');
    await page.waitForSelector('dialog.app-message-dialog');
    assert.match(await page.textContent('dialog.app-message-dialog'), /Your browser could not save dashboard preferences\./);
    assert.deepEqual((await rowsOf(page))[0], ['risk']);
    await page.click('dialog.app-message-dialog [data-ok]');
    assert.ok(await page.$('.widget-library'), 'the dialog and its OK button do not end Customize');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the sidebar hides and shows with the focus on the other control', async () => {
    const { page } = await openDash(browser, server);
    await page.click('.rail-hide');
    await page.waitForSelector('.rail-show');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'rail-show');
    assert.equal(await page.evaluate(() => document.body.classList.contains('rail-hidden')), true);
    await page.screenshot({ path: SHOTS + 'dashboard-sidebar-hidden-dark.png' });
    await page.click('.rail-show');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'rail-hide');
    assert.equal((await stored(page)).railHidden, false);
    await page.close();
  });

  test('the pinned dock shows once the dock passes under the top bar', async () => {
    const { page } = await openDash(browser, server, { height: 700 });
    await customize(page);
    assert.equal(await page.isVisible('.edit-dock-pinned'), false);
    await page.mouse.wheel(0, 600);
    await page.waitForSelector('.edit-dock-pinned.is-visible');
    const [dock, pinned] = await Promise.all([page.locator('.edit-dock').boundingBox(), page.locator('.edit-dock-pinned').boundingBox()]);
    assert.ok(Math.abs(dock.x - pinned.x) < 1 && Math.abs(dock.width - pinned.width) < 1);
    await page.screenshot({ path: SHOTS + 'dashboard-pinned-dock-dark.png' });
    await page.mouse.wheel(0, -2000);
    await page.waitForSelector('.edit-dock-pinned:not(.is-visible)', { state: 'attached' });
    await page.close();
  });

  test('light theme screenshots: Default, Customize, an empty search, a drag, the blocked sidebar, the dialogs, the hidden sidebar', async () => {
    const { page, errors } = await openDash(browser, server, { theme: 'daylight' });
    await page.screenshot({ path: SHOTS + 'dashboard-default-light.png' });
    await customize(page);
    await page.screenshot({ path: SHOTS + 'dashboard-customize-light.png' });
    await page.fill('.widget-library input[type="search"]', 'nothing like this');
    await page.screenshot({ path: SHOTS + 'dashboard-library-empty-search-light.png' });
    await page.fill('.widget-library input[type="search"]', '');
    await drag(page, '.dashboard-grid [data-widget="weekly"] .drag-handle', () => todayLeftEdge(page),
      { release: false, via: () => besideToday(page) });
    await page.screenshot({ path: SHOTS + 'dashboard-drag-light.png' });
    await page.keyboard.press('Escape');
    await drag(page, '.dashboard-grid [data-widget="calendar"] .drag-handle', () => centreOf(page, '.rail-list [data-widget="goalsProgress"]'), { release: false });
    await page.screenshot({ path: SHOTS + 'dashboard-sidebar-blocked-light.png' });
    await page.mouse.up();
    await page.click('.edit-dock [data-action="dash-layouts-dialog"]');
    await page.press('#layout-name', 'Enter');
    await page.screenshot({ path: SHOTS + 'dashboard-save-layout-dialog-light.png' });
    await page.click('dialog.layouts-dialog [data-action="dash-layouts-close"]');
    await page.click('.edit-dock .layout-delete');
    await page.screenshot({ path: SHOTS + 'dashboard-delete-confirm-light.png' });
    await page.click('dialog.layout-delete-dialog [data-cancel]');
    await page.click('.edit-dock [data-action="dash-done"]');
    await page.click('.rail-hide');
    await page.waitForSelector('.rail-show');
    await page.screenshot({ path: SHOTS + 'dashboard-sidebar-hidden-light.png' });
    await page.click('.rail-show');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
