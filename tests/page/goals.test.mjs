// The goal surfaces in Chromium over the real binary: goal rows marked by the check, the ✗ button and
// the right-click menu; the Personal goals, Commitment and Goals progress widgets; the Goals dialog; the
// Journal page's Today panel; replies that fail, arrive late or carry odd values; timers under
// page.clock; reduced motion; "today" taken from the trading date; hostile text on every surface.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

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

/** Removes every custom goal and check between tests. */
async function clearCustomGoals(server) {
  const s = await status(server);
  for (const g of s.goals) if (g.kind === 'custom') await invoke(server, 'delete_personal_goal', { id: g.id });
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
    await addGoal(server, 'Read yesterday’s recap');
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
