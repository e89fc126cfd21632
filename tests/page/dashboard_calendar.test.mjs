// The trading calendar and the day overview in Chromium over the real binary: cells and week cells as
// the reply's weeks number them, the weekend rule, the month switch, the overview opened from a day and a
// week, a goals failure that names its error, and stale goal answers dropped when stepping quickly.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { openWithDashboard, readUntil, shootThemes, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openPage(server, browser, account) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  // The widgets are drawn into a box of their own, on a tab whose page does not draw them (the Journal
  // tab now draws its own grid).
  await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('strategies'));
  await page.evaluate(async (id) => {
    const [registry, state, frame] = await Promise.all([import('/core/registry.js'), import('/core/state.js'), import('/frame/frame.js')]);
    await frame.selectAccount(id);
    // Draws the calendar as the grid does, into a box of its own, in the month given.
    window.drawCalendar = (year, month) => {
      if (year !== undefined) state.state.currentDate = new Date(year, month, 1);
      document.getElementById('calendar-test')?.remove();
      const box = document.createElement('section');
      box.id = 'calendar-test';
      box.className = 'qm-widget';
      box.style.cssText = 'position:fixed;inset:60px 20px auto 260px;z-index:5;padding:16px;background:var(--bg-card);border:1px solid var(--border);border-radius:14px';
      const definition = registry.widgetDefinition('calendar');
      box.innerHTML = `<div class="widget-body">${definition.body({ id: 'calendar', snapshot: state.workspaceSnapshot(), settings: {} })}</div>`;
      document.body.append(box);
      return box;
    };
  }, account);
  return { page, errors };
}

describe('trading calendar and day overview', () => {
  let server;
  let browser;
  let account;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    account = await createAccount(server, 'Main');
    const trades = [
      ['2024-03-09', '10:00', 5010, 'ES'], // a Saturday: March shows its weekends
      ['2024-03-13', '09:30', 4990, HOSTILE],
      ['2024-03-13', '11:00', 5005, 'NQ'],
      ['2024-03-18', '09:30', 5010, 'ES'], // with the next one, a week of exactly 0
      ['2024-03-18', '10:30', 4990, 'ES'],
    ];
    for (const [date, time, exit, symbol] of trades) {
      await invoke(server, 'add_manual_trade', { trade: { date, time, account, symbol, side: 'Long', qty: 1, entry: 5000, exit, setup: HOSTILE } });
    }
  });
  after(() => stopServerAndBrowser(server, browser));

  test('cells and week cells of a month, the weekend rule and the month switch', async () => {
    const { page, errors } = await openPage(server, browser, account);
    const march = await page.evaluate(() => {
      const box = drawCalendar(2024, 2);
      const week = (n) => [...box.querySelectorAll('.cal-week-cell')][n - 1];
      const day = (n) => [...box.querySelectorAll('.cal-cell:not(.empty)')].find((c) => c.querySelector('.cal-day').textContent === String(n));
      return {
        title: box.querySelector('.cal-month').textContent, headers: [...box.querySelectorAll('.cal-dow')].map((h) => h.textContent).join(' '),
        leading: box.querySelectorAll('.cal-grid > .cal-cell.empty').length, weeks: box.querySelectorAll('.cal-week-cell').length,
        w4: { text: week(4).textContent, clickable: week(4).classList.contains('clickable'), days: week(4).dataset.weekDays, label: week(4).getAttribute('aria-label'), tone: week(4).querySelector('.cal-week-pnl').className },
        w1: { clickable: week(1).classList.contains('clickable'), label: week(1).getAttribute('aria-label') }, w2: { label: week(2).getAttribute('aria-label') },
        d9: { cls: day(9).className, label: day(9).getAttribute('aria-label'), text: day(9).textContent },
        d13: { label: day(13).getAttribute('aria-label') },
        d1: { cls: day(1).className, role: day(1).getAttribute('role') },
      };
    });
    assert.equal(march.title, 'March 2024+$5.00');
    assert.equal(march.headers, 'Mon Tue Wed Thu Fri Sat Sun Week');
    assert.equal(march.weeks, 5);
    assert.deepEqual(march.w4, { text: 'W4--2 trades', clickable: true, days: '2024-03-18', label: 'Week 4: --, 2 trades', tone: 'cal-week-pnl muted' });
    assert.deepEqual(march.w1, { clickable: false, label: null });
    assert.match(march.w2.label, /^Week 2: \+\$10\.00, 1 trades$/);
    assert.equal(march.d9.cls, 'cal-cell profit-day');
    assert.match(march.d9.label, /^(9 March|March 9): \+\$10\.00, 1 trades, 1 wins, 0 losses\. Open the day\.$/);
    assert.equal(march.d9.text, '9+$10.001 trade');
    assert.match(march.d13.label, /: -\$5\.00, 2 trades, 1 wins, 1 losses\. Open the day\.$/);
    assert.equal(march.d1.cls, 'cal-cell idle is-open-day');
    assert.equal(march.d1.role, 'button');
    // April has no weekend trades and the setting is off: five day columns, and the Sunday still ends rows.
    await page.click('#calendar-test .cal-nav-btn[aria-label="Next month"]');
    const april = await page.evaluate(() => {
      const box = drawCalendar();
      return { title: box.querySelector('.cal-month').textContent, grid: box.querySelector('.cal-grid').className,
        headers: box.querySelectorAll('.cal-dow').length, weeks: box.querySelectorAll('.cal-week-cell').length,
        cells: box.querySelectorAll('.cal-grid > .cal-cell').length, clickableWeeks: box.querySelectorAll('.cal-week-cell.clickable').length };
    });
    // A month without trades shows its total of 0 beside the title.
    assert.deepEqual(april, { title: 'April 2024$0.00', grid: 'cal-grid no-weekends', headers: 6, weeks: 5, cells: 25, clickableWeeks: 0 });
    await page.evaluate(() => drawCalendar(2024, 2));
    await shootThemes(page, 'calendar');
    // Below 720 pixels the week column and its header give way to the days.
    await page.setViewportSize({ width: 700, height: 900 });
    const narrow = await page.evaluate(() => {
      const box = drawCalendar(2024, 2);
      return { week: getComputedStyle(box.querySelector('.cal-week-cell')).display, columns: getComputedStyle(box.querySelector('.cal-grid')).gridTemplateColumns.split(' ').length };
    });
    assert.deepEqual(narrow, { week: 'none', columns: 7 });
    await shootThemes(page, 'calendar-narrow');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('display settings: the extra figure, and weekends saved natively with a refusal set back', async () => {
    const { page, errors } = await openPage(server, browser, account);
    const drawSettings = () => page.evaluate(async () => {
      const registry = await import('/core/registry.js');
      document.getElementById('calendar-settings-test')?.remove();
      const box = document.createElement('div');
      box.id = 'calendar-settings-test';
      box.style.cssText = 'position:fixed;right:20px;bottom:20px;z-index:6;padding:12px;background:var(--bg-card)';
      box.innerHTML = String(registry.widgetDefinition('calendar').settings({}));
      document.body.append(box);
    });
    await page.evaluate(() => drawCalendar(2024, 2));
    await drawSettings();
    await page.check('#calendar-settings-test input[value="wl"]');
    const figure = await page.evaluate(() => [drawCalendar(2024, 2).querySelector('.loss-day .cal-figure').textContent, JSON.parse(localStorage.getItem('quillmark.dashboard.v1')).calendarFigure]);
    assert.deepEqual(figure, ['1W / 1L', 'wl']);
    // A refused save leaves the setting and the tick box as they were, and says why.
    await page.route('**/ipc/save_user_setting', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.click('#calendar-settings-test .cal-weekends');
    await page.waitForSelector('dialog.app-message-dialog[open]');
    assert.match(await page.textContent('dialog.app-message-dialog'), /Database is busy/);
    assert.equal(await page.isChecked('#calendar-settings-test .cal-weekends'), false);
    await page.keyboard.press('Escape');
    await page.unroute('**/ipc/save_user_setting');
    await page.evaluate(async () => { window.calendarModule = await import('/widgets/calendar.js'); });
    await page.click('#calendar-settings-test .cal-weekends');
    await page.waitForFunction(() => window.calendarModule.weekendsOn());
    const april = await page.evaluate(() => drawCalendar(2024, 3).querySelectorAll('.cal-dow').length);
    assert.equal(april, 8);
    const stored = await invoke(server, 'dashboard', { accountId: account });
    assert.equal(stored.settings.dailyGoalsWeekends, true);
    await invoke(server, 'save_user_setting', { key: 'dailyGoalsWeekends', value: false });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a day opens its overview; goals failures name their error; quick steps drop stale answers', async () => {
    const { page, errors } = await openPage(server, browser, account);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    let calls = 0;
    await page.route('**/ipc/read_goals_status', async (route) => {
      calls += 1;
      if (calls === 2) {
        await held;
        return route.fulfill({ status: 400, contentType: 'text/plain', body: 'stale answer' });
      }
      return route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' });
    });
    await page.evaluate(() => drawCalendar(2024, 2));
    await page.click('#calendar-test .cal-cell.loss-day');
    await page.waitForSelector('dialog.day-overview[open] .do-goals-error');
    const day = await page.evaluate(() => {
      const d = document.querySelector('dialog.day-overview');
      return { title: d.querySelector('h2').textContent, line: d.querySelector('.do-line').textContent, rows: d.querySelectorAll('.do-trades tbody tr').length,
        imgs: d.querySelectorAll('img').length, text: d.textContent, goals: d.querySelector('.do-goals-error').textContent,
        prev: d.querySelector('.do-step').disabled, next: d.querySelectorAll('.do-step')[1].disabled };
    });
    assert.match(day.title, /Wednesday/);
    assert.equal(day.line, '-$5.00 · 2 trades');
    assert.equal(day.rows, 2);
    assert.equal(day.imgs, 0);
    assert.ok(day.text.includes(HOSTILE), 'the hostile symbol and setup show as text');
    assert.equal(day.goals, 'Goals could not be loaded: Database is busy');
    assert.deepEqual([day.prev, day.next], [false, false]);
    await page.waitForFunction(() => document.getElementById('do-execution').textContent === '—');
    await shootThemes(page, 'day-overview');
    // Two quick steps: the goals of the first step are held and land after the second; they are dropped.
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => /Saturday/.test(document.querySelector('dialog.day-overview h2').textContent));
    assert.equal(await page.evaluate(() => document.querySelector('.do-step').disabled), true, 'the first trading day has no previous one');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => /Wednesday/.test(document.querySelector('dialog.day-overview h2').textContent));
    await page.waitForSelector('dialog.day-overview .do-goals-error');
    release();
    await page.waitForTimeout(200);
    assert.equal(await page.textContent('dialog.day-overview .do-goals-error'), 'Goals could not be loaded: Database is busy');
    // A week opens its overview with the seven days.
    await page.keyboard.press('Escape');
    await page.evaluate(() => drawCalendar(2024, 2));
    await page.click('#calendar-test .cal-week-cell.clickable >> nth=2');
    await page.waitForSelector('dialog.day-overview[open] .do-week-days');
    const week = await page.evaluate(() => {
      const d = document.querySelector('dialog.day-overview');
      return { eyebrow: d.querySelector('.eyebrow').textContent, title: d.querySelector('h2').textContent, days: d.querySelectorAll('.do-week-day').length,
        enabled: d.querySelectorAll('.do-week-day:not(:disabled)').length, line: d.querySelector('.do-line').textContent };
    });
    assert.equal(week.eyebrow, 'Week overview · Week 12');
    assert.match(week.title, /2024$/);
    assert.deepEqual([week.days, week.enabled], [7, 1]);
    assert.equal(week.line, '$0.00 · 2 trades · 1 trading day');
    await shootThemes(page, 'week-overview');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('own goals are ticked from the overview; a refused tick shows the error and keeps the goal', async () => {
    const made = await invoke(server, 'save_personal_goal', { period: 'daily', label: HOSTILE, enabled: true, weight: 2 });
    assert.ok(made);
    const { page, errors } = await openPage(server, browser, account);
    await page.evaluate(async () => {
      const d = new Date();
      const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      (await import('/dialogs/day-overview.js')).openDayOverview(key);
    });
    const box = 'dialog.day-overview .do-goal-box[role="checkbox"]';
    await page.waitForSelector(box);
    const drawn = await page.evaluate(() => ({ text: document.getElementById('do-goals').textContent, imgs: document.querySelectorAll('dialog.day-overview img').length,
      none: document.querySelector('dialog.day-overview').textContent.includes('No trades this day') }));
    assert.ok(drawn.text.includes(HOSTILE), drawn.text);
    assert.match(drawn.text, /0\/2 done.*Daily recapautomatic/);
    assert.equal(drawn.imgs, 0);
    assert.equal(drawn.none, true);
    assert.equal(await page.getAttribute(box, 'aria-checked'), 'false');
    const asked = [];
    page.on('request', (r) => { const m = /\/ipc\/([a-z_]+)$/.exec(new URL(r.url()).pathname); if (m) asked.push([m[1], r.postData()]); });
    await page.click(box);
    await page.waitForFunction((sel) => document.querySelector(sel)?.getAttribute('aria-checked') === 'true', box);
    assert.match(await page.textContent("#do-goals"), /1\/2 done/);
    // The tick earns the goal's experience points, and the goals are read again for the goals page.
    const sentNames = await readUntil(() => asked.map(([name]) => name), (names) => names.includes('sync_xp') && names.includes('read_goals_status'));
    assert.ok(sentNames.indexOf('sync_xp') > sentNames.indexOf('set_goal_check'), sentNames.join());
    assert.deepEqual(JSON.parse(asked.find(([name]) => name === 'sync_xp')[1]), { kinds: ['goal'] });
    await page.route('**/ipc/set_goal_check', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Goal not found' }));
    await page.click(box);
    await page.waitForSelector('dialog.app-message-dialog[open]');
    assert.match(await page.textContent('dialog.app-message-dialog'), /Goal not found/);
    await page.keyboard.press('Escape');
    await page.waitForFunction((sel) => document.querySelector(sel)?.getAttribute('aria-checked') === 'true', box);
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('midnight'));
    await page.screenshot({ path: SHOTS + 'day-overview-goals-dark.png' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('a goal ticked from the keyboard keeps the focus, so a second Space unticks it and the overview stays', async () => {
    await invoke(server, 'save_personal_goal', { period: 'daily', label: 'Wait for the retest', enabled: true, weight: 1 });
    const { page, errors } = await openPage(server, browser, account);
    await page.evaluate(async () => {
      const d = new Date();
      const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      (await import('/dialogs/day-overview.js')).openDayOverview(key);
    });
    await page.waitForSelector('dialog.day-overview li:has-text("Wait for the retest") .do-goal-box');
    const goal = await page.evaluate(() => [...document.querySelectorAll('dialog.day-overview .do-goal-box[role="checkbox"]')]
      .find((b) => b.nextElementSibling?.textContent === 'Wait for the retest').dataset.goal);
    const box = `dialog.day-overview .do-goal-box[data-goal="${goal}"]`;
    // The goal whose box has the focus, else what has it.
    const focused = () => page.evaluate(() => {
      const active = document.activeElement;
      return active?.matches('.do-goal-box') ? active.nextElementSibling?.textContent : active?.className || active?.tagName;
    });
    for (const checked of ['true', 'false']) {
      if (checked === 'true') await page.focus(box);
      await page.keyboard.press('Space');
      await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.getAttribute('aria-checked') === want
        && !document.querySelector(sel).hasAttribute('aria-disabled'), [box, checked]);
      assert.equal(await focused(), 'Wait for the retest', `the box keeps the focus once ${checked === 'true' ? 'ticked' : 'unticked'}`);
    }
    // A refused tick: the goals are drawn again behind the error; closing it gives the focus back to the
    // same goal's new box, however it is closed.
    await page.route('**/ipc/set_goal_check', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    for (const close of ['Escape', 'Enter']) {
      await page.evaluate((sel) => { document.querySelector(sel).dataset.before = 'yes'; }, box);
      await page.keyboard.press('Space');
      await page.waitForSelector('dialog.app-message-dialog[open]');
      await page.waitForFunction((sel) => document.querySelector(sel) && !document.querySelector(sel).dataset.before, box);
      await page.keyboard.press(close);
      // The message dialog leaves the page in the same task that gives the focus back.
      await page.waitForFunction(() => !document.querySelector('dialog.app-message-dialog'));
      assert.equal(await focused(), 'Wait for the retest', `the goal's box has the focus once the error is closed with ${close}`);
    }
    await page.unroute('**/ipc/set_goal_check');
    assert.equal(await page.locator('dialog.day-overview[open]').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('the recap button: a day or week offers its recap, reads back a written one with its rating and focus, and opens it; the week marks a written day and mistakes show their labels', async () => {
    const recapAccount = await createAccount(server, 'Recaps');
    // Yesterday: a past trading day inside the reminder window, so its recap counts as missing until written.
    const d = new Date();
    d.setDate(d.getDate() - 1);
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { date: today, time: '09:30', account: recapAccount, symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5010 } });
    // A mistake tag of the trade shows by its label.
    const tag = await invoke(server, 'create_journal_tag', { kind: 'mistake', label: `Late <b>x</b>` });
    await invoke(server, 'save_trade_journal', { rowIndex, data: { mistakes: [tag.id] } });
    const { page, errors } = await openPage(server, browser, recapAccount);
    const week = await page.evaluate(async (day) => (await import('/pages/goals/model.js')).weekKeyOfDay(day), today);
    const open = (kind) => page.evaluate(async ([k, day]) => {
      const m = await import('/dialogs/day-overview.js');
      if (k === 'week') m.openWeekOverview(day);
      else m.openDayOverview(day);
    }, [kind, today]);
    const button = () => page.evaluate(() => {
      const b = document.querySelector('dialog.day-overview .do-recap');
      return b && { text: b.textContent, accent: b.classList.contains('accent-btn'), focused: document.activeElement === b };
    });
    const details = () => page.evaluate(() => { const e = document.getElementById('do-recap-details'); return e && !e.hidden ? e.textContent : null; });
    // The overview opens on its heading: an Enter straight after opening leaves nothing.
    const onHeading = () => page.evaluate(() => document.activeElement?.id === 'day-overview-title');
    // Nothing written: the day asks for its recap, the week's reading says so.
    await open('day');
    assert.deepEqual(await button(), { text: 'Write daily recap', accent: true, focused: false });
    assert.equal(await onHeading(), true);
    await page.keyboard.press('Escape');
    await open('week');
    await page.waitForFunction(() => document.querySelector('dialog.day-overview .do-recap')?.textContent === 'Write weekly recap');
    assert.equal(await details(), null);
    const mark = () => page.evaluate((day) => document.querySelector(`dialog.day-overview .do-week-day[data-day="${day}"] .do-recap-mark`)?.getAttribute('title') ?? null, today);
    assert.equal(await mark(), null, 'no mark before the daily recap is written');
    // The button leaves the overview for the recap of its period.
    await page.click('dialog.day-overview .do-recap');
    await page.waitForSelector('#recap-dialog[open]');
    assert.equal(await page.$('dialog.day-overview'), null);
    assert.deepEqual(await page.$eval('#recap-dialog', (e) => [e.dataset.period, e.dataset.key]), ['weekly', week]);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#recap-dialog', { state: 'detached' });
    // Written recaps: the button reads "Open recap ✓" and the journal card shows the rating and the focus as text.
    const empty = { rating: null, wentWell: '', improve: '', focus: '', notes: '' };
    await invoke(server, 'save_recap', { recap: { ...empty, period: 'daily', periodKey: today, rating: 4, focus: `  ${HOSTILE}  ` } });
    await invoke(server, 'save_recap', { recap: { ...empty, period: 'weekly', periodKey: week, wentWell: 'Patience' } });
    await page.evaluate(async () => (await import('/frame/frame.js')).refreshSnapshot());
    // The week's Days card marks the day whose daily recap is written.
    await open('week');
    await page.waitForSelector('dialog.day-overview .do-week-days');
    assert.equal(await mark(), 'Daily recap written');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.day-overview', { state: 'detached' });
    await open('day');
    assert.deepEqual(await page.$$eval('dialog.day-overview .do-mistakes li > span:first-child', (spans) => spans.map((e) => e.textContent)), [`Late <b>x</b>`]);
    assert.deepEqual(await button(), { text: 'Open recap ✓', accent: false, focused: false });
    assert.equal(await onHeading(), true);
    await page.waitForFunction(() => document.getElementById('do-recap-details')?.hidden === false);
    assert.equal(await details(), `Daily recap★★★★★Tomorrow's focus: ${HOSTILE}`);
    assert.equal(await page.getAttribute('.do-stars', 'aria-label'), 'Rated 4 of 5');
    await shootThemes(page, 'day-overview-recap');
    await page.click('dialog.day-overview .do-recap');
    await page.waitForSelector('#recap-dialog[open]');
    assert.deepEqual(await page.$eval('#recap-dialog', (e) => [e.dataset.period, e.dataset.key]), ['daily', today]);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#recap-dialog', { state: 'detached' });
    await open('week');
    await page.waitForFunction(() => document.querySelector('dialog.day-overview .do-recap')?.textContent === 'Open recap ✓');
    assert.equal((await button()).accent, false);
    assert.equal(await details(), null, 'a week recap without a rating or focus shows no details');
    // A failed reading leaves the week's button as it was drawn.
    await page.keyboard.press('Escape');
    await page.route('**/ipc/read_recap', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    const refused = page.waitForResponse('**/ipc/read_recap');
    await open('week');
    // Read once the refusal has come and the page has had a task and a frame to take it in.
    await refused;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    assert.deepEqual(await button(), { text: 'Weekly recap', accent: true, focused: false });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the screenshots of the day\'s trades show in the overview and open their trade', async () => {
    const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    const reply = await invoke(server, 'dashboard', { accountId: account });
    const row = reply.dailyTrades['2024-03-09'][0].rowIndex;
    await invoke(server, 'add_trade_screenshot', { rowIndex: row, image: PNG, thumb: PNG, width: 1, height: 1, caption: HOSTILE });
    const { page, errors } = await openPage(server, browser, account);
    await page.evaluate(async () => (await import('/dialogs/day-overview.js')).openDayOverview('2024-03-09'));
    await page.waitForSelector('#do-shots:not([hidden]) .do-shot img[src^="data:image/png"]');
    const shot = await page.evaluate(() => ({ count: document.querySelectorAll('#do-shots .do-shot').length, label: document.querySelector('#do-shots .do-shot').getAttribute('aria-label') }));
    assert.deepEqual(shot, { count: 1, label: 'ES 10:00 screenshot' });
    await page.click('#do-shots .do-shot');
    await page.waitForSelector('#trade-detail-dialog[open]');
    assert.equal(await page.$('dialog.day-overview'), null, 'the overview closes before the trade opens');
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('at half width, in Customize and after a range round trip, every amount shows whole in the longest form that fits; a count that does not fit is left out', async () => {
    const big = await createAccount(server, 'Thousands');
    // Two weeks of March 2024, days of several thousand either way.
    const moves = [63, -64, 105.25, -21, 5.25, 99.75, -73.5, 42, -11, 88];
    for (let i = 0; i < moves.length; i += 1) {
      const date = `2024-03-${String([4, 5, 6, 7, 8, 11, 12, 13, 14, 15][i]).padStart(2, '0')}`;
      for (const time of ['09:30', '11:00']) {
        await invoke(server, 'add_manual_trade', { trade: { date, time, account: big, symbol: 'ES', side: 'Long', qty: 120, entry: 5000, exit: 5000 + moves[i] } });
      }
    }
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    await openWithDashboard(page, server, { account: big, rows: [['calendar', 'recent']], widgets: ['calendar', 'recent'], sizes: { calendar: 'span-6', recent: 'span-6' }, sidebarWidgets: [] });
    await page.waitForSelector('.dashboard-grid .cal-grid');
    await page.evaluate(async () => {
      const [{ state, render }] = await Promise.all([import('/core/state.js')]);
      state.currentDate = new Date(2024, 2, 1);
      render();
    });
    // What is cut or not in one of its forms, and how many amounts and counts show.
    const read = () => page.evaluate(() => {
      const cut = [];
      let amounts = 0;
      for (const e of document.querySelectorAll('.dashboard-grid .cal-grid :is(.cal-pnl, .cal-week-pnl, .cal-figure, .cal-week-count)')) {
        if (e.hidden || !e.offsetWidth) continue;
        const cell = e.parentElement.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(e);
        const text = range.getBoundingClientRect();
        const forms = e.dataset.forms ? JSON.parse(e.dataset.forms) : null;
        if (forms && e.matches('.cal-pnl, .cal-week-pnl')) amounts += 1;
        if (e.scrollWidth > e.clientWidth + 1 || text.left < cell.left || text.right > cell.right || (forms && !forms.includes(e.textContent))) cut.push(e.textContent);
      }
      return { cut, amounts, month: document.querySelector('.dashboard-grid .cal-month')?.textContent ?? 'no calendar' };
    });
    await page.waitForFunction(() => /March 2024/.test(document.querySelector('.dashboard-grid .cal-month')?.textContent || ''));
    for (const step of ['half width', 'customize', 'week', 'custom', 'all']) {
      await page.evaluate(async (s) => {
        const [{ setCustomizing }, { setFilterRange }] = await Promise.all([import('/pages/dashboard/customize.js'), import('/pages/dashboard/filters.js')]);
        if (s === 'customize') setCustomizing(true);
        else if (s !== 'half width') {
          if (s === 'week') setCustomizing(false);
          await setFilterRange(s);
        }
      }, step);
      const seen = await readUntil(read, (r) => r.cut.length === 0 && (step === 'week' || step === 'custom' || r.amounts >= 12));
      assert.deepEqual(seen.cut, [], `${step}: ${seen.month}`);
      if (step !== 'week' && step !== 'custom') assert.ok(seen.amounts >= 12, `${step}: ${seen.amounts} amounts`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('every trading day shows the chosen figure and every week its count, in a shorter form where the full one does not fit; cents stay under a dollar', async () => {
    // March 2025: a Saturday trade shows the weekends (eight columns), days of one to eleven trades, a day
    // with a breakeven trade, amounts from 37 cents to six figures.
    const id = await createAccount(server, 'Figures');
    const days = [
      ['2025-03-03', [0.37]], ['2025-03-04', [120000, -5000]], ['2025-03-05', [20, 35, 40, 55]], ['2025-03-06', [-7.77]],
      ['2025-03-07', [300, -100, 0]], ['2025-03-08', [-103422.67]], ['2025-03-10', [48.5]], ['2025-03-11', Array.from({ length: 11 }, (_, i) => (i % 3 ? 150 : -80))],
      ['2025-03-12', [-2404.6, 1180]], ['2025-03-13', [63120]],
    ];
    for (const [date, pnls] of days) {
      for (const [i, pnl] of pnls.entries()) {
        await invoke(server, 'add_manual_trade', { trade: { date, time: `1${i % 10}:0${i % 10}`, account: id, symbol: 'MSFT', side: 'Long', qty: 1, entry: 200000, exit: 200000 + pnl } });
      }
    }
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    const row = (span) => ({ version: 2, layout: null, rows: [['calendar', 'streaks']], widgets: ['calendar', 'streaks'], sizes: { calendar: `span-${span}`, streaks: `span-${12 - span}` }, heights: {}, heightPx: {}, sidebarWidgets: ['recent'] });
    // What each trading day and week shows beside its amount, and any figure cut, missing or not one of its forms.
    const read = () => page.evaluate(() => {
      const faults = [];
      const shown = {};
      for (const cell of document.querySelectorAll('.dashboard-grid .cal-grid > :is(.cal-cell[data-day]:not(.idle), .cal-week-cell.clickable)')) {
        const name = cell.dataset.day || cell.querySelector('.cal-week-label').textContent;
        const figure = cell.querySelector('.cal-figure, .cal-week-count');
        const amount = cell.querySelector('.cal-pnl, .cal-week-pnl');
        shown[name] = [amount.textContent, figure && !figure.hidden ? figure.textContent : null];
        if (!figure || figure.hidden || !figure.offsetWidth) { faults.push(`${name}: no figure`); continue; }
        const box = cell.getBoundingClientRect();
        const text = document.createRange();
        text.selectNodeContents(figure);
        const r = text.getBoundingClientRect();
        if (r.left < box.left || r.right > box.right || !JSON.parse(figure.dataset.forms || '[]').includes(figure.textContent)) faults.push(`${name}: "${figure.textContent}" cut`);
      }
      return { faults, shown, columns: document.querySelectorAll('.dashboard-grid .cal-dow').length, width: document.querySelector('.dashboard-grid .cal-cell[data-day]')?.getBoundingClientRect().width };
    });
    // The Default layout also in a window of 1120 pixels (1400 at 125 %), where a day is about 40 pixels wide.
    const layouts = [['the Default layout', null, 1400], ['6 of 12 columns', row(6), 1400], ['7 of 12 columns', row(7), 1400], ['the Default layout at 1120 pixels', null, 1120]];
    for (const [name, stored, width] of layouts) {
      await page.setViewportSize({ width, height: 900 });
      await openWithDashboard(page, server, stored);
      await page.waitForSelector('.dashboard-grid .cal-grid');
      await page.evaluate(async (account) => {
        const [{ selectAccount }, { state, render }] = await Promise.all([import('/frame/frame.js'), import('/core/state.js')]);
        await selectAccount(account);
        state.currentDate = new Date(2025, 2, 1);
        render();
      }, id);
      await page.waitForFunction(() => /March 2025/.test(document.querySelector('.dashboard-grid .cal-month')?.textContent || ''));
      for (const figure of ['winrate', 'count', 'wl']) {
        await page.evaluate(async (f) => (await import('/widgets/calendar.js')).setCalendarFigure(f), figure);
        const seen = await readUntil(read, (r) => r.faults.length === 0 && Object.keys(r.shown).length === 12);
        assert.deepEqual(seen.faults, [], `${name}, ${figure} (${seen.columns} columns, ${seen.width} px a day)`);
        assert.equal(Object.keys(seen.shown).length, 12, `${name}: ten days and two weeks`);
        assert.equal(seen.columns, 8, name);
        // Cents under a dollar are never rounded away; the figures of the days share one form.
        assert.equal(seen.shown['2025-03-03'][0], '+$0.37', name);
        const forms = new Set(Object.entries(seen.shown).filter(([k]) => k.startsWith('2025')).map(([, [, f]]) => f.replace(/\d+/g, '#').replace(/trades?$/, 'trades')));
        if (figure !== 'wl') assert.equal(forms.size, 1, `${name}, ${figure}: ${[...forms]}`);
        if (figure === 'winrate') assert.match(seen.shown['2025-03-05'][1], /^100%( win rate)?$/, name);
        if (figure === 'count') assert.match(seen.shown['2025-03-11'][1], /^11( trades| tr)?$/, name);
        if (figure === 'wl') assert.match(seen.shown['2025-03-07'][1], /^1W ?\/ ?1L/, name);
      }
      if (stored) await page.locator('.dashboard-grid > [data-widget="calendar"]').screenshot({ path: `${SHOTS}calendar-figures-${name.split(' ')[0]}-columns.png` });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});
