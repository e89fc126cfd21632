// The goal surfaces in Chromium over the real binary: goal rows marked by the check, the ✗ button and
// the right-click menu; the Personal goals, Commitment and Goals progress widgets; the Goals dialog; the
// Journal page's Today panel; replies that fail, arrive late or carry odd values; timers under
// page.clock; reduced motion; "today" taken from the trading date; hostile text on every surface.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, readUntil, startServer, stopClock } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=window.__pwned=1>';
// Account names hold at most 32 characters.
const HOSTILE_ACCOUNT = '<svg onload=window.__pwned=2>';
const PREFS_KEY = 'quillmark.dashboard.v1';
const GOAL_GRID = {
  version: 2, layout: null, rows: [['goals', 'commitment'], ['goalsProgress']], widgets: ['goals', 'commitment', 'goalsProgress'],
  sizes: { goals: 'span-6', commitment: 'span-6', goalsProgress: 'span-12' }, heights: {}, heightPx: {}, sidebarWidgets: [],
};

function localKey(d = new Date()) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** Opens the page with the goal widgets on the dashboard; `ipc` lists the commands the page sent. */
async function openPage(server, browser, { prefs = GOAL_GRID, width = 1280, height = 900, setup } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  const ipc = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith('/ipc/')) ipc.push({ name: path.slice(5), args: JSON.parse(request.postData() || '{}') });
  });
  await page.addInitScript(([key, value]) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem(key, value);
      sessionStorage.setItem('seeded', '1');
    }
  }, [PREFS_KEY, JSON.stringify(prefs)]);
  if (setup) await setup(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  return { page, errors, ipc, sent: (name) => ipc.filter((r) => r.name === name) };
}

async function showJournalTab(page) {
  await page.click('[data-tab="journal"]');
  await page.mouse.move(900, 700);
  await page.waitForSelector('.today-panel .tp-hero');
}

/** The goals status as the native side has it now. */
function status(server) {
  return invoke(server, 'read_goals_status', {});
}

async function goalState(server, id, view = 'day') {
  const s = await status(server);
  return s[view].goals.find((g) => g.id === id)?.state;
}

/** A custom goal, made through the transport. */
async function addGoal(server, label, { period = 'daily', weight = 2, enabled = true } = {}) {
  return invoke(server, 'save_personal_goal', { id: null, period, label, enabled, weight, suggestion: null });
}

/** Removes every custom goal and check between tests. A page closed by the test before may still be
 * carrying out its own pending removal, so a goal already gone is no fault here. */
async function clearCustomGoals(server) {
  const s = await status(server);
  for (const g of s.goals) {
    if (g.kind !== 'custom') continue;
    await invoke(server, 'delete_personal_goal', { id: g.id }).catch((error) => {
      if (!/Goal no longer exists/.test(error.message)) throw error;
    });
  }
}

/** Answers one command with a reply made from the real one. */
async function rewrite(page, name, change) {
  await page.route(`**/ipc/${name}`, async (route) => {
    const response = await route.fetch();
    const body = await response.json();
    await route.fulfill({ response, json: change(body) });
  });
}

describe('goal rows and marking', () => {
  let server;
  let browser;
  let account;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, HOSTILE_ACCOUNT);
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: localKey(), time: '09:30', symbol: 'ES', entry: 10, exit: 9 } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the check, the ✗ button and the menu mark a custom goal; keys move in the menu and give focus back', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'No revenge trading');
    const { page, errors } = await openPage(server, browser);
    const row = page.locator(`.pg-widget .goal-row[data-goal-id="${goal.id}"]`);
    await row.waitFor();
    const today = (await status(server)).today;
    assert.equal(await row.getAttribute('data-period-key'), today);

    const steps = [
      ['.goal-check', 'done'], ['.goal-fail', 'failed'], ['.goal-check', 'notDone'], ['.goal-check', 'done'], ['.goal-fail', 'failed'], ['.goal-fail', 'notDone'],
    ];
    for (const [control, expected] of steps) {
      await row.locator(control).click();
      await page.waitForFunction(([id, s]) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === s, [goal.id, expected]);
      assert.equal(await goalState(server, goal.id), expected, `${control} → ${expected}`);
    }

    await row.click({ button: 'right' });
    const menu = page.locator('.goal-menu[role="menu"]');
    await menu.waitFor();
    assert.deepEqual(await menu.locator('.goal-menu-item').allTextContents(), ['Done', 'Failed', 'Clear']);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Clear', 'the current state has the focus');
    for (const [key, expected] of [['ArrowDown', 'Done'], ['ArrowDown', 'Failed'], ['End', 'Clear'], ['Home', 'Done'], ['ArrowUp', 'Clear']]) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), expected, key);
    }
    await page.keyboard.press('Escape');
    assert.equal(await menu.count(), 0);
    assert.equal(await page.evaluate((id) => document.activeElement?.closest('.goal-row')?.dataset.goalId, goal.id), goal.id, 'focus back on the row');

    await row.click({ button: 'right' });
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.waitForFunction((id) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'failed', goal.id);
    await row.click({ button: 'right' });
    await page.mouse.click(5, 5);
    assert.equal(await menu.count(), 0, 'a press outside closes the menu');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a refused mark shows the native text and reads nothing more; the goal stays as it was', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'Screenshot every trade');
    const { page, sent } = await openPage(server, browser);
    const row = page.locator(`.pg-widget .goal-row[data-goal-id="${goal.id}"]`);
    await row.waitFor();
    const texts = ['Goal no longer exists', 'Invalid daily period: 2026-13-01', 'Only custom goals can be checked'];
    for (const text of texts) {
      await page.route('**/ipc/set_goal_check', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: text }));
      const reads = sent('read_goals_status').length;
      await row.locator('.goal-check').click();
      const dialog = page.locator('.app-message-dialog');
      await dialog.waitFor();
      assert.equal(await dialog.locator('h2').textContent(), 'Something went wrong');
      assert.equal(await dialog.locator('p').textContent(), text);
      await dialog.locator('[data-ok]').click();
      assert.equal(sent('read_goals_status').length, reads, `${text}: nothing more is read`);
      assert.equal(await row.getAttribute('data-goal-state'), 'notDone');
      await page.unroute('**/ipc/set_goal_check');
    }
    await page.close();
  });

  test('odd replies: no weight, null streak and score, failed reads, a held-back first reply', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'Plan the day', { weight: 3 });
    let hold = null;
    let calls = 0;
    const { page } = await openPage(server, browser, {
      setup: async (p) => {
        await p.route('**/ipc/read_goals_status', async (route) => {
          calls += 1;
          const response = await route.fetch();
          const body = await response.json();
          for (const g of body.day.goals) delete g.weight;
          body.streaks.daily = null;
          body.commitment.score = null;
          if (calls === 1) {
            // The first read answers late, after a newer one: it must be dropped.
            body.day.goals.find((g) => g.id === goal.id).label = 'Stale label';
            await new Promise((resolve) => { hold = resolve; });
          }
          await route.fulfill({ response, json: body });
        });
      },
    });
    await page.waitForFunction(() => typeof window.desktop === 'object');
    await page.waitForFunction(() => document.querySelector('.pg-widget'));
    // A second read while the first is held back.
    await page.evaluate(async () => (await import('/pages/goals/state.js')).refreshGoals());
    const row = page.locator(`.pg-widget .goal-row[data-goal-id="${goal.id}"]`);
    await row.waitFor();
    // The two reads are answered by their own route handlers: the newer can be drawn before the older
    // one's handler has fetched its reply and holds it.
    while (!hold) await new Promise((resolve) => setTimeout(resolve, 10));
    hold();
    await page.waitForTimeout(300);
    assert.equal(await row.locator('.goal-label').textContent(), 'Plan the day', 'the older reply is dropped');
    assert.equal(await page.locator('.pg-section[data-period="daily"] .goal-points').count(), 0, 'no weight, no badge');
    assert.ok(await page.locator('.pg-section[data-period="weekly"] .goal-points').count() > 0, 'weighted goals keep theirs');
    assert.equal(await page.locator('.cmw .pg-ring-value').first().textContent(), '—');
    assert.match(await page.locator('.cmw .cm-label').first().textContent(), /^Not enough data yet/);
    await showJournalTab(page);
    assert.equal(await page.locator('.tp-streak b').textContent(), '0', 'a null daily streak reads 0');
    // Goals without weights count 2 each in the hero's total.
    const shown = (await status(server)).day.goals.filter((g) => g.state !== 'notApplicable').length;
    assert.match(await page.locator('.tp-points .tp-figure').textContent(), /^0 \/ \d+ pts$/);
    assert.equal(await page.locator('.tp-bar .tp-seg').count(), shown);
    await page.close();
  });

  test('a failed status read shows only where nothing was drawn; a failed calendar read until the next good one', async () => {
    await clearCustomGoals(server);
    await addGoal(server, "Read yesterday's recap");
    const { page } = await openPage(server, browser, {
      setup: (p) => p.route('**/ipc/read_goals_status', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: `Database error: ${'<b>x</b>'}` })),
    });
    await page.waitForSelector('.pg-widget .goal-empty.is-error');
    assert.equal(await page.locator('.pg-widget .goal-empty').textContent(), 'Database error: <b>x</b>');
    await page.unroute('**/ipc/read_goals_status');
    await page.evaluate(async () => (await import('/pages/goals/state.js')).refreshGoals());
    await page.waitForSelector('.pg-widget .goal-row');
    await page.route('**/ipc/read_goals_status', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.route('**/ipc/read_goals_calendar', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Calendar <i>broke</i>' }));
    await page.evaluate(async () => (await import('/pages/goals/state.js')).refreshGoals());
    await page.evaluate(async () => (await import('/pages/goals/state.js')).loadGoalsCalendar());
    assert.ok(await page.locator('.pg-widget .goal-row').count() > 0, 'the last good status stays drawn');
    assert.equal(await page.locator('.gp-widget .goal-empty.is-error').textContent(), 'Calendar <i>broke</i>');
    await page.unroute('**/ipc/read_goals_status');
    await page.unroute('**/ipc/read_goals_calendar');
    await page.evaluate(async () => (await import('/pages/goals/state.js')).refreshGoals());
    await page.waitForSelector('.gp-widget .gp-grid');
    await page.close();
  });
});

// The Personal goals gear opens the Goals dialog: on the grid through its settings panel's button, in the
// sidebar at once.
async function openGoalsFromGear(page) {
  await page.locator('.widget-goals [aria-label="Personal goals settings"]').first().click();
  await page.locator('#goals-dialog[open], #goals-settings:not([hidden]) .settings-dialog-btn').first().waitFor();
  const button = page.locator('#goals-settings:not([hidden]) .settings-dialog-btn');
  if (await button.count()) await button.click();
}

describe('the Goals dialog', () => {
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

  async function openDialog(page) {
    await openGoalsFromGear(page);
    await page.waitForSelector('#goals-dialog[open] .gd-tabs');
  }

  test('names: blank or unchanged sends nothing, Enter then leaving saves once, 60 emoji fit, an empty new goal adds nothing', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'Wait for my setup');
    const { page, sent } = await openPage(server, browser);
    await page.waitForSelector('.pg-widget .goal-row');
    await openDialog(page);
    const name = page.locator(`.gd-row[data-goal-id="${goal.id}"] .gd-name`);
    for (const typed of ['   ', 'Wait for my setup', ' Wait for my setup ']) {
      await name.fill(typed);
      await name.press('Enter');
      await page.locator('.gd-add').focus();
      assert.equal(await name.inputValue(), 'Wait for my setup', `"${typed}" restores the label`);
    }
    assert.equal(sent('save_personal_goal').length, 0);

    await name.fill('Wait for the setup');
    await name.press('Enter');
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Saved');
    await page.locator('.gd-add').focus();
    await page.waitForTimeout(200);
    assert.equal(sent('save_personal_goal').length, 1, 'Enter then leaving the field saves once');

    const emoji = '🎯'.repeat(61);
    await name.fill('');
    await name.pressSequentially(emoji.slice(0, 8));
    await name.fill(emoji);
    await name.dispatchEvent('input');
    assert.equal([...(await name.inputValue())].length, 60, 'the field keeps 60 characters');
    await name.press('Enter');
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Saved');
    assert.equal((await status(server)).goals.find((g) => g.id === goal.id).label, '🎯'.repeat(60), 'the native side takes 60 emoji');

    await page.locator('.gd-add').click();
    await page.locator('.gd-new').press('Enter');
    await page.locator('.gd-new').fill('   ');
    await page.locator('.gd-new').press('Enter');
    assert.equal(sent('save_personal_goal').length, 2, 'an empty new goal adds nothing');
    await page.locator('.gd-new').fill('Backtest an hour');
    await page.locator('.gd-new').press('Enter');
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Added “Backtest an hour”');
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('gd-add')), true, 'focus returns to the add button');
    await page.close();
  });

  test('refusals reach the status line in the native words and leave the goals as they were', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'No revenge trading');
    const { page } = await openPage(server, browser);
    await page.waitForSelector('.pg-widget .goal-row');
    await openDialog(page);
    const texts = [
      'Labels need 1 to 60 characters', 'Weights are 1, 2 or 3', 'Default goals cannot be renamed', 'Goal no longer exists',
      'Database error: <b>locked</b>', 'Reorder lists every goal of one period',
    ];
    for (const text of texts) {
      await page.route('**/ipc/save_personal_goal', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: text }));
      await page.locator(`.gd-row[data-goal-id="${goal.id}"] .gd-dot[data-weight="3"]`).click();
      await page.waitForFunction((t) => document.querySelector('.gd-status.is-error')?.textContent === t, text);
      assert.equal(await page.locator(`.gd-row[data-goal-id="${goal.id}"] .gd-dot[aria-checked="true"]`).getAttribute('data-weight'), '2', text);
      await page.unroute('**/ipc/save_personal_goal');
    }
    assert.equal((await status(server)).goals.find((g) => g.id === goal.id).weight, 2);
    assert.equal(await page.locator('#goals-dialog[open]').count(), 1, 'the dialog stays open');
    await page.close();
  });

  test('weights by click and keys, Alt+arrows reorder, suggestions show Added, the weight line and the tab counts', async () => {
    await clearCustomGoals(server);
    const a = await addGoal(server, 'Check my stats', { period: 'weekly', weight: 3 });
    const b = await addGoal(server, 'Plan next week', { period: 'weekly', weight: 2 });
    await addGoal(server, 'Switched off', { period: 'weekly', weight: 1, enabled: false });
    const { page, sent } = await openPage(server, browser);
    await page.waitForSelector('.pg-widget .goal-row');
    await openDialog(page);
    await page.locator('#gd-tab-daily').press('ArrowRight');
    await page.waitForSelector('#gd-tab-weekly[aria-selected="true"]');
    const weeklyEnabled = (await status(server)).goals.filter((g) => g.period === 'weekly' && g.enabled).length;
    assert.equal(await page.locator('#gd-tab-weekly').textContent(), `Weekly · ${weeklyEnabled}`);
    const defaults = (await status(server)).goals.filter((g) => g.period === 'weekly' && g.enabled && g.kind !== 'custom').reduce((n, g) => n + (g.weight || 2), 0);
    assert.equal(await page.locator('.gd-weight-line').textContent(), `This week's weight: ${defaults + 5} points`);
    assert.equal(await page.locator('.gd-row.is-off').count(), 1, 'a switched-off goal is dimmed');

    const dot = page.locator(`.gd-row[data-goal-id="${b.id}"] .gd-dot[aria-checked="true"]`);
    await dot.press('Alt+ArrowRight');
    assert.equal(sent('save_personal_goal').length, 0, 'Alt with an arrow on the dots leaves the weight');
    await dot.press('ArrowRight');
    await page.waitForFunction((id) => document.querySelector(`.gd-row[data-goal-id="${id}"] .gd-dot[aria-checked="true"]`)?.getAttribute('data-weight') === '3', b.id);
    await page.locator(`.gd-row[data-goal-id="${b.id}"] .gd-dot[data-weight="3"]`).press('ArrowUp');
    assert.equal(sent('save_personal_goal').length, 1, 'clamped at High: nothing sent');

    const ids = async () => page.locator('.gd-list .gd-row').evaluateAll((rows) => rows.map((r) => r.dataset.goalId));
    const first = (await ids())[0];
    await page.locator(`.gd-row[data-goal-id="${first}"] .gd-handle`).press('Alt+ArrowUp');
    assert.equal(sent('reorder_personal_goals').length, 0, 'Alt+Up on the first row does nothing');
    await page.locator(`.gd-row[data-goal-id="${a.id}"] .gd-handle`).press('Alt+ArrowDown');
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Order saved');
    const order = (await ids());
    assert.equal(order.indexOf(a.id), order.indexOf(b.id) + 1, 'swapped with its neighbour');
    assert.deepEqual(sent('reorder_personal_goals')[0].args.ids, order, 'every goal of the period in the new order');

    await page.locator('[data-action="gd-suggest"][data-key="w-backtest"]').click();
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Added “Backtest for 2 hours”');
    assert.equal(await page.locator('.gd-suggestion', { hasText: 'Backtest for 2 hours' }).locator('.gd-added').textContent(), 'Added');
    const added = (await status(server)).goals.find((g) => g.suggestion === 'w-backtest');
    assert.equal(added.weight, 2);
    assert.equal(await page.evaluate(() => /** @type {HTMLElement | null} */ (document.activeElement)?.dataset.goalId), String(added.id),
      'the new row takes the focus as a whole, not the add button whose Enter opens a new goal');
    // While its goal waits for removal the + shows again.
    await page.locator(`.gd-row[data-goal-id="${added.id}"] .gd-remove`).click();
    assert.equal(await page.locator('[data-action="gd-suggest"][data-key="w-backtest"]').count(), 1);
    await page.close();
  });

  test('dragging a row by its handle moves it live and saves the new order on release', async () => {
    await clearCustomGoals(server);
    const a = await addGoal(server, 'Drag me', { period: 'monthly' });
    const b = await addGoal(server, 'Stay', { period: 'monthly' });
    const { page, sent } = await openPage(server, browser);
    await page.waitForSelector('.pg-widget .goal-row');
    await openDialog(page);
    await page.locator('#gd-tab-monthly').click();
    const ids = () => page.locator('.gd-list .gd-row').evaluateAll((rows) => rows.map((r) => r.dataset.goalId));
    const before = await ids();
    const handle = await page.locator(`.gd-row[data-goal-id="${a.id}"] .gd-handle`).boundingBox();
    const target = await page.locator(`.gd-row[data-goal-id="${b.id}"]`).boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + 4, target.y + target.height * 0.75, { steps: 6 });
    const live = await ids();
    assert.equal(live.indexOf(a.id), live.indexOf(b.id) + 1, 'the row moves while dragged');
    assert.equal(sent('reorder_personal_goals').length, 0, 'nothing is saved before the release');
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Order saved');
    const saved = sent('reorder_personal_goals')[0].args.ids;
    assert.deepEqual(saved, live);
    assert.notDeepEqual(saved, before);
    assert.deepEqual((await status(server)).goals.filter((g) => g.period === 'monthly').map((g) => g.id), saved);
    await page.close();
  });

  test('a custom goal kept for one day only says which day; an every-day goal says Custom', async () => {
    await clearCustomGoals(server);
    const every = await addGoal(server, 'Every day goal');
    const once = await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'Just today goal', enabled: true, weight: 2, suggestion: null, starts: null, ends: localKey() });
    const first = (await status(server)).goals.find((g) => g.id === once.id).firstFrom;
    const [y, m, d] = first.split('-').map(Number);
    const weekday = new Date(y, m - 1, d, 12).toLocaleDateString('en-US', { weekday: 'long' });
    const { page } = await openPage(server, browser);
    await page.waitForSelector('.pg-widget .goal-row');
    await openDialog(page);
    assert.equal(await page.locator(`.gd-row[data-goal-id="${once.id}"] .gd-name-box small`).textContent(), `Custom · Only ${weekday}`);
    assert.equal(await page.locator(`.gd-row[data-goal-id="${every.id}"] .gd-name-box small`).textContent(), 'Custom');
    await page.close();
  });

  test('removal waits 6 s for Undo and is carried out on time, on another removal, on close or as the page goes', async () => {
    await clearCustomGoals(server);
    const [a, b, c, d] = [await addGoal(server, 'First'), await addGoal(server, 'Second'), await addGoal(server, 'Third'), await addGoal(server, 'Fourth')];
    const { page } = await openPage(server, browser, { setup: (p) => p.clock.install() });
    await page.waitForSelector('.pg-widget .goal-row');
    await openDialog(page);
    const exists = async (id) => (await status(server)).goals.some((g) => g.id === id);
    const remove = (id) => page.locator(`.gd-row[data-goal-id="${id}"] .gd-remove`).click();

    // The page clock stands still from here, so only the test's own steps move it: a loaded machine's
    // slow calls cannot carry the removal past its 6 s.
    await stopClock(page);
    await remove(a.id);
    assert.equal(await page.locator('.gd-toast span').textContent(), 'Removed “First”');
    assert.equal(await page.locator(`.gd-row[data-goal-id="${a.id}"]`).count(), 0, 'the row leaves at once');
    await page.clock.runFor(5000);
    assert.equal(await exists(a.id), true, 'not before 6 s');
    await page.clock.runFor(1100);
    await page.waitForFunction(() => document.querySelector('.gd-status')?.textContent === 'Goal removed');
    assert.equal(await exists(a.id), false);

    await remove(b.id);
    await page.locator('.gd-toast [data-action="gd-undo"]').click();
    assert.equal(await page.locator('.gd-status').textContent(), 'Restored “Second”');
    await page.clock.runFor(7000);
    assert.equal(await exists(b.id), true, 'Undo keeps the goal');

    await remove(b.id);
    await remove(c.id);
    // Each removal is carried out in the background: the goals are read until it is done.
    assert.equal(await readUntil(() => exists(b.id), (left) => !left), false, 'a second removal carries out the first');
    assert.equal(await exists(c.id), true, 'the second removal waits');
    await page.locator('.gd-head .dialog-close').click();
    assert.equal(await readUntil(() => exists(c.id), (left) => !left), false, 'closing carries out the one waiting');
    assert.equal(await exists(d.id), true);

    // A removal still waiting when the page goes away is sent as it leaves.
    await openDialog(page);
    await remove(d.id);
    await page.goto('about:blank');
    assert.equal(await readUntil(() => exists(d.id), (left) => !left), false, 'leaving the page carries out the one waiting');
    await page.close();
  });
});

describe('rewards and timings', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    // Without trades and with the daily recap goal off, the custom goals alone make the day.
    await invoke(server, 'save_personal_goal', { id: 'auto-daily-recap', period: 'daily', label: 'Daily recap', enabled: false, weight: 3 });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the XP float lasts 1600 ms, the calendar waits 1200 ms after a mark, a finished day shows one goals card for 9 s', async () => {
    await clearCustomGoals(server);
    const a = await addGoal(server, 'Pre-market plan', { weight: 3 });
    const b = await addGoal(server, 'News calendar', { weight: 1 });
    const { page, sent } = await openPage(server, browser, { setup: (p) => p.clock.install() });
    const row = (id) => page.locator(`.pg-widget .goal-row[data-goal-id="${id}"]`);
    await row(a.id).waitFor();
    await page.waitForSelector('.gp-day.is-today');
    // Today's cell is filled to its share of the points: 3 of 4 once the first goal is done.
    const todayCell = () => page.locator('.gp-day.is-today').getAttribute('style');
    assert.match(await todayCell(), /--p: ?0;/);

    // The page clock stands still from here, so a loaded machine's slow calls cannot end the float early.
    await stopClock(page);
    await row(a.id).locator('.goal-check').click();
    await page.waitForSelector('.goal-xp');
    assert.match(await todayCell(), /--p: ?0;/, 'the calendar redraw waits for the reward');
    await page.clock.runFor(800);
    assert.equal(await page.locator('.goal-xp').count(), 1, 'the float still shows');
    assert.match(await page.locator('.goal-xp').textContent(), /^\+\d+ XP$/);
    assert.deepEqual(sent('sync_xp').map((r) => r.args), [{ kinds: ['goal'] }]);
    assert.equal(await page.locator('.gp-ring').first().getAttribute('aria-label'), 'Today: 1 of 2 goals done', 'the Today ring follows the status at once');
    await page.clock.runFor(900);
    await page.waitForFunction(() => /--p: ?75;/.test(document.querySelector('.gp-day.is-today')?.getAttribute('style') || ''));
    await page.waitForFunction(() => !document.querySelector('.goal-xp'));

    // The pointer rests on the dimmed window, not on the card, so the card closes by itself; a corner away
    // from the sidebar, which would open over the goals under the pointer.
    const view = page.viewportSize();
    await page.mouse.move(view.width - 2, view.height - 2);
    await row(b.id).locator('.goal-check').click();
    const card = page.locator('#unlock-dialog[open]');
    await card.waitFor();
    assert.equal(await card.locator('.unlock-eyebrow').textContent(), 'Every goal done');
    assert.equal(await card.locator('#unlock-title').textContent(), 'Perfect day');
    assert.equal(await card.locator('.unlock-line').textContent(), 'All 2 daily goals done · +4 pts');
    assert.deepEqual(await card.locator('.gc-goal').allTextContents(), ['✓ Pre-market plan', '✓ News calendar']);
    assert.deepEqual(await card.locator('button').allTextContents(), ['Nice!']);
    assert.equal(await page.locator('.goals-celebration-dialog').count(), 0, 'one card for one finished day');
    await page.clock.runFor(8900);
    assert.equal(await page.locator('#unlock-dialog[open]').count(), 1, 'the card stays 9 s');
    // Then it fades out for 150 ms.
    await page.clock.runFor(400);
    await page.locator('#unlock-dialog').waitFor({ state: 'detached' });

    // Undo one and mark it again the same day: no second pop-up.
    await row(b.id).locator('.goal-check').click();
    await page.waitForFunction((id) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'notDone', b.id);
    await row(b.id).locator('.goal-check').click();
    await page.waitForFunction((id) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'done', b.id);
    await page.clock.runFor(600);
    assert.equal(await page.locator('.goals-celebration-dialog, #unlock-dialog').count(), 0);
    // The clock belongs to the browser context: the next test's page runs on real time again.
    await page.clock.resume();
    await page.close();
  });

  test('under reduced motion a mark shows no pop and no XP float; a week key earns no XP', async () => {
    await clearCustomGoals(server);
    const day = await addGoal(server, 'Calm entries');
    const week = await addGoal(server, 'Backtest', { period: 'weekly' });
    const { page, sent } = await openPage(server, browser, { setup: (p) => p.emulateMedia({ reducedMotion: 'reduce' }) });
    await page.locator(`.pg-widget .goal-row[data-goal-id="${day.id}"] .goal-check`).click();
    await page.waitForFunction((id) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'done', day.id);
    assert.equal(await page.locator('.goal-xp, .goal-row.is-pop').count(), 0);
    assert.equal(sent('sync_xp').length, 1, 'the XP is still synced');
    // The finished day has its goals card; it is put away before the week's goal is marked.
    await page.locator('#unlock-dialog[open] button', { hasText: 'Nice!' }).click();
    await page.locator('#unlock-dialog').waitFor({ state: 'detached' });
    await page.locator(`.pg-widget .goal-row[data-goal-id="${week.id}"] .goal-check`).click();
    await page.waitForFunction((id) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'done', week.id);
    assert.equal(sent('sync_xp').length, 1, 'a week key does not sync XP');
    await page.close();
  });

  test('a failed XP sync shows no XP and the mark stands', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'Journal every trade');
    const { page } = await openPage(server, browser, {
      setup: (p) => p.route('**/ipc/sync_xp', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' })),
    });
    await page.locator(`.pg-widget .goal-row[data-goal-id="${goal.id}"] .goal-check`).click();
    await page.waitForFunction((id) => document.querySelector(`.pg-widget .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'done', goal.id);
    assert.equal(await page.locator('.goal-xp').count(), 0);
    assert.equal(await page.locator('.app-message-dialog').count(), 0, 'no error dialog');
    await page.close();
  });
});

describe('the Today panel', () => {
  let server;
  let browser;
  let device;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    // A trading day start chosen now, so that the trading date differs from the device date.
    const now = new Date();
    const minutes = now.getHours() * 60 + now.getMinutes();
    const start = minutes < 11 * 60 + 50 ? minutes + 5 : 12 * 60;
    await invoke(server, 'save_user_setting', { key: 'tradingDayStart', value: `${String(Math.floor(start / 60)).padStart(2, '0')}:${String(start % 60).padStart(2, '0')}` });
    device = localKey(now);
    // Weekend days count, so today's dot shows whatever day the test runs on.
    await invoke(server, 'save_user_setting', { key: 'dailyGoalsWeekends', value: true });
    const tenDaysAgo = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 10, 12);
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: localKey(tenDaysAgo), time: '13:00', symbol: 'ES', entry: 10, exit: 11 } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the hero date, today’s dot and a tick follow the trading date, not the device date', async () => {
    await clearCustomGoals(server);
    const goal = await addGoal(server, 'Size down after a loss');
    const today = (await status(server)).today;
    assert.notEqual(today, device, 'the fixture moves the trading date');
    const { page, sent } = await openPage(server, browser);
    await showJournalTab(page);
    const expected = await page.evaluate(async (key) => (await import('/core/format.js')).formatDate(key, 'fullNoYear'), today);
    assert.equal(await page.locator('.tp-hero .jt-title').textContent(), expected);
    assert.equal(await page.locator('.tp-dot.is-today').getAttribute('data-day'), today);
    // Days after the trading date are to come (and cannot be pressed); the device's today is not one of them.
    const weekday = (new Date(`${today}T12:00:00`).getDay() + 6) % 7;
    assert.equal(await page.locator('span.tp-dot.is-future').count(), Math.max(0, 4 - weekday));
    assert.equal(await page.locator('.tp-dot.is-future[data-day]').count(), 0);
    await page.locator(`.tp-today .goal-row[data-goal-id="${goal.id}"] .goal-check`).click();
    await page.waitForFunction((id) => document.querySelector(`.tp-today .goal-row[data-goal-id="${id}"]`)?.dataset.goalState === 'done', goal.id);
    assert.equal(sent('set_goal_check')[0].args.periodKey, today);
    await page.close();
  });

  test('past days of this week, past weeks, and back', async () => {
    await clearCustomGoals(server);
    const s = await status(server);
    const { page } = await openPage(server, browser);
    await showJournalTab(page);
    const past = page.locator('.tp-dot:not(.is-today):not(.is-future)[data-day]');
    if (await past.count()) {
      const key = await past.first().getAttribute('data-day');
      await past.first().click();
      await page.waitForSelector('.tp-today .tp-back');
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.day), key, 'focus stays on the dot');
      await page.locator('.tp-today .tp-back').click();
      await page.waitForSelector('.tp-today h3:text-is("Today")');
    }
    const next = page.locator('.tp-week [aria-label="Next week"]');
    assert.equal(await next.isDisabled(), true);
    assert.equal(await next.getAttribute('title'), 'This is the current week');
    await page.locator('.tp-week [aria-label="Previous week"]').click();
    await page.waitForSelector('.tp-week.is-past');
    assert.match(await page.locator('.tp-week h3').textContent(), /^Week of /);
    const monday = s.week.start;
    const expected = await page.evaluate(async (key) => {
      const d = new Date(`${key}T12:00:00`);
      d.setDate(d.getDate() - 7);
      return (await import('/core/format.js')).formatDate(d, 'longNoYear');
    }, monday);
    assert.equal(await page.locator('.tp-week h3').textContent(), `Week of ${expected}`);
    await page.locator('.tp-week .tp-back').click();
    await page.waitForSelector('.tp-week:not(.is-past) h3:text-is("This week")');
    await page.close();
  });
});

describe('hostile text on the goal surfaces', () => {
  let server;
  let browser;
  let goal;
  const FOCUS = '"><svg onload=window.__pwned=3>';
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, HOSTILE_ACCOUNT);
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: localKey(), time: '09:30', symbol: 'ES', entry: 10, exit: 9 } });
    goal = await addGoal(server, HOSTILE);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('labels, the focus, account names and most missed stay text on every surface', async () => {
    const { page, errors } = await openPage(server, browser, {
      setup: (p) => rewrite(p, 'read_goals_status', (body) => {
        body.dayFocus = { text: FOCUS };
        body.commitment.mostMissed = { id: goal.id, label: HOSTILE, missed: 3, applied: 5 };
        return body;
      }),
    });
    const row = page.locator(`.pg-widget .goal-row[data-goal-id="${goal.id}"]`);
    await row.waitFor();
    assert.equal(await row.locator('.goal-label').textContent(), HOSTILE, 'a goal row');
    const journalRow = page.locator('.pg-widget .goal-row[data-goal-id="auto-journal"] .goal-sub');
    assert.equal(await journalRow.textContent(), `1 trade from ${HOSTILE_ACCOUNT} to journal`, 'an account in a pending line');

    await page.locator('.gp-day.is-today').click();
    await page.waitForSelector('#goals-day-dialog[open]');
    assert.equal(await page.locator(`#goals-day-dialog .goal-row[data-goal-id="${goal.id}"] .goal-label`).textContent(), HOSTILE, 'the day dialog');
    await page.locator('#goals-day-dialog .dialog-close').click();
    assert.ok((await page.locator('.gp-day.is-today').getAttribute('title')).includes(`○ ${HOSTILE}`), 'a day title');

    // The card's "Most missed" (shown beside its parts on a wide card) holds the label as text; its ring
    // opens the Commitment score's pop-up.
    assert.equal(await page.locator('.widget-commitment .cm-missed-label').first().textContent(), HOSTILE, 'most missed');
    await page.locator('.widget-commitment .expand-target').first().click();
    await page.waitForSelector('dialog.score-popup[open][data-widget="commitment"]');
    await page.locator('#widget-detail-dialog .detail-close').click();

    await openGoalsFromGear(page);
    await page.waitForSelector('#goals-dialog[open] .gd-name');
    assert.equal(await page.locator(`.gd-row[data-goal-id="${goal.id}"] .gd-name`).inputValue(), HOSTILE, 'a name field');
    await page.locator(`.gd-row[data-goal-id="${goal.id}"] .gd-remove`).click();
    assert.equal(await page.locator('.gd-toast span').textContent(), `Removed “${HOSTILE}”`, 'the removal toast');
    await page.locator('.gd-toast [data-action="gd-undo"]').click();
    await page.locator('.gd-head .dialog-close').click();

    // The celebration card of a day whose goals are all done.
    await page.evaluate(async () => {
      const state = await import('/pages/goals/state.js');
      const celebration = await import('/pages/goals/celebration.js');
      for (const g of state.goalsState.status.day.goals) g.state = 'done';
      state.goalsState.celebrations.push('daily');
      celebration.playCelebrations();
    });
    await page.waitForSelector('#unlock-dialog[open]');
    assert.ok((await page.locator('#unlock-dialog .gc-goal').allTextContents()).some((t) => t.includes(HOSTILE)), 'the celebration card');
    await page.locator('#unlock-dialog .unlock-nice').click();
    await page.locator('#unlock-dialog').waitFor({ state: 'detached' });

    await showJournalTab(page);
    assert.equal(await page.locator('.tp-focus').textContent(), `Focus ${FOCUS}`, 'the focus line');
    assert.equal(await page.locator(`.tp-today .goal-row[data-goal-id="${goal.id}"] .goal-label`).textContent(), HOSTILE, 'the Today column');
    await page.locator(`.tp-today .goal-row[data-goal-id="${goal.id}"]`).click({ button: 'right' });
    await page.waitForSelector('.goal-menu');
    await page.keyboard.press('Escape');

    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('img[src="x"], svg[onload]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('celebrations and default goals', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: localKey(), time: '09:30', symbol: 'ES', entry: 10, exit: 9 } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('two periods finishing in one read show their goals cards one after the other; a streak toast shows once per milestone run', async () => {
    let phase = { done: false, streak: 6 };
    const { page } = await openPage(server, browser, {
      setup: async (p) => {
        await p.clock.install();
        await rewrite(p, 'read_goals_status', (body) => {
          for (const view of [body.day, body.week]) for (const g of view.goals) g.state = phase.done ? 'done' : 'notDone';
          body.streaks.daily = phase.streak;
          return body;
        });
      },
    });
    await page.waitForSelector('.pg-widget .goal-row');
    const read = () => page.evaluate(async () => (await import('/pages/goals/state.js')).refreshGoals());
    // The page clock stands still from here: each card shows until the test moves the clock past it.
    await stopClock(page);
    phase = { done: true, streak: 7 };
    await read();
    const card = page.locator('#unlock-dialog[open]');
    await card.waitFor();
    assert.equal(await card.locator('#unlock-title').textContent(), 'Perfect day');
    assert.equal(await card.locator('.unlock-streak').textContent(), '7-day streak');
    assert.equal(await page.locator('#unlock-dialog, .goals-celebration-dialog').count(), 1, 'never stacked');
    assert.equal(await page.locator('#qm-toast').textContent(), '7-day streak. A full week of daily goals done.');
    // 9 s, then a 150 ms fade.
    await page.clock.runFor(9300);
    // Gone from the page, not only closed: the next card's wait starts in the close handler.
    await page.locator('#unlock-dialog').waitFor({ state: 'detached' });
    await page.clock.runFor(400);
    await page.locator('#unlock-dialog[open] #unlock-title:text-is("Perfect week")').waitFor();
    await page.locator('#unlock-dialog .unlock-nice').click();

    await page.evaluate(() => { document.getElementById('qm-toast').textContent = ''; });
    phase = { done: true, streak: 8 };
    await read();
    assert.equal(await page.locator('#qm-toast').textContent(), '', 'once per run');
    phase = { done: true, streak: 0 };
    await read();
    phase = { done: true, streak: 7 };
    await read();
    assert.equal(await page.locator('#qm-toast').textContent(), '7-day streak. A full week of daily goals done.', 'again after the streak fell');
    await page.clock.resume();
    await page.close();
  });

  test('the journal goal opens the day’s journal session and the losing-trades goal the review queue', async () => {
    const { page } = await openPage(server, browser);
    await page.locator('.pg-widget .goal-row[data-goal-id="auto-journal"] .goal-open').click();
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.evaluate(() => document.getElementById('journal-card-dialog').close());
    await page.locator('.pg-widget .goal-row[data-goal-id="auto-review-losses"] .goal-open').click();
    await page.waitForSelector('#journal-card-dialog[open]');
    await page.close();
  });
});
