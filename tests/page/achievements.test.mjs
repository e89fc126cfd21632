// The Achievements tab in Chromium over the real binary: the header card, Getting started, the filters
// (kept in the device preferences), tiles named for what they show, a medal's detail with its tiers, and
// a failed read shown in place of the page and read again on the next opening.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchContext, openAppPage, shootThemes as shoot, startServer } from './support.mjs';

async function openPage(server, context, { before: setup } = {}) {
  const opened = await openAppPage(context, server, { setup, modules: ['/pages/achievements/page.js'] });
  await opened.page.evaluate(() => { delete qm.prefs.achievements; });
  return opened;
}

describe('the Achievements tab', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 } });
    ({ browser, context } = await launchContext({ width: 1280, height: 900, scale: 1.25 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the header card, Getting started, filters and tiles', async () => {
    const { page, errors } = await openPage(server, context);
    await page.click('.qm-sidebar [data-tab="achievements"]');
    await page.waitForSelector('.ach-head-card');
    const xp = await page.evaluate(() => qm.ach.data.xp);
    assert.equal(await page.locator('.ach-xpline').textContent(), `${xp.into} / ${xp.nextAt - xp.levelStart} XP · ${xp.toNext} to Level ${xp.level + 1}`);
    assert.deepEqual(await page.locator('.ach-stats dt').allTextContents(), ['Medals', 'XP this week', 'Journal streak', 'Gold medals']);
    assert.equal(await page.locator('.ach-xpbar').getAttribute('aria-label'), `Level ${xp.level}: XP toward Level ${xp.level + 1}`);
    assert.ok((await page.locator('.ach-recent-row').count()) >= 1 && (await page.locator('.ach-recent-row').count()) <= 3);
    assert.equal(await page.locator('.ach-start h2').textContent(), 'Getting started');
    assert.match(await page.locator('.ach-start p').first().textContent(), /^1 of 8 done · 20 XP each, \+50 for all$/);
    assert.equal(await page.locator('.ach-group h2', { hasText: 'Getting started' }).count(), 0, 'the start group waits while the section shows');
    assert.equal(await page.locator('[data-ach-tile="sniper"]').getAttribute('aria-label'), 'Sniper, locked. 0 / 1');
    // Each weekday label of the activity strip stands level with the cells of that weekday.
    const rows = await page.locator('.ach-strip').evaluate((strip) => {
      const middle = (el) => { const b = el.getBoundingClientRect(); return (b.top + b.bottom) / 2; };
      const cellOf = (weekday) => [...strip.querySelectorAll('.ach-cells .ach-cell')]
        .find((c) => new Date(`${c.title.slice(0, 10)}T12:00:00Z`).getUTCDay() === weekday);
      return [...strip.querySelectorAll('.ach-rows span')].filter((s) => s.textContent)
        .map((s) => [s.textContent, Math.abs(middle(s) - middle(cellOf({ Mon: 1, Wed: 3, Fri: 5 }[s.textContent]))) <= 2]);
    });
    assert.deepEqual(rows, [['Mon', true], ['Wed', true], ['Fri', true]]);
    await shoot(page, 'achievements');
    await page.click('.ach-toolbar [data-filter="unlocked"]');
    const won = await page.locator('.ach-tile').evaluateAll((tiles) => tiles.map((t) => t.classList.contains('is-won')));
    assert.ok(won.length > 0 && won.every(Boolean), 'only unlocked medals');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.filter), 'unlocked');
    assert.equal(await page.evaluate(() => qm.prefs.achievements.filter), 'unlocked');
    await page.click('.ach-toolbar [data-filter="all"]');
    await page.click('[data-ach-tile="journaler"]');
    await page.waitForSelector('#ach-dialog[open]');
    assert.equal(await page.locator('#ach-dialog .ach-stop').count(), 3);
    assert.match(await page.locator('#ach-dialog .ach-status-line').textContent(), /^0 \/ \d+ to Bronze · \d+ to go$/);
    assert.match(await page.locator('#ach-dialog .ach-foot').textContent(), /XP from this medal: 0 \/ \d+$/);
    await shoot(page, 'achievements-detail');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#ach-dialog', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.achTile), 'journaler', 'focus returns to the tile');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a medal\'s detail offers its own action, and its actions and Related links open what they name', async () => {
    // Nothing earned yet, except Lesson Learned (done: no action); a weekly and a monthly recap stand as sources.
    const SOURCES = {
      'recap-ritual': [{ kind: 'weekly', reference: '2024-W10', label: 'Week 10 · 4–10 Mar 2024', tier: 'bronze' }],
      'green-month': [{ kind: 'monthly', reference: '2024-03', label: 'March 2024' }],
    };
    const seeded = (reply) => ({
      ...reply,
      new: [],
      achievements: reply.achievements.map((a) => ({
        ...a,
        tier: null,
        unlocked: a.id === 'lesson-learned' ? '2024-03-05' : null,
        progress: { current: 0, target: a.progress.target },
        tiers: a.tiers.map((t) => ({ ...t, unlocked: null, source: null })),
        sources: SOURCES[a.id] || [],
      })),
    });
    // The Showcase's payload carries the same entries, which the tab takes when it comes.
    const { page, errors } = await openPage(server, context, {
      before: (p) => p.route(/\/ipc\/read_(achievements|showcase)$/, async (route) => {
        const response = await route.fetch();
        await route.fulfill({ response, json: seeded(await response.json()) });
      }),
    });
    await page.click('.qm-sidebar [data-tab="achievements"]');
    await page.waitForSelector('.ach-head-card');
    const expected = {
      // Getting started steps start their guide, under the step's label.
      'first-import': 'Import your trades', 'make-it-yours': 'Make the dashboard yours', 'first-strategy': 'Add a strategy',
      'goal-setter': 'Set a daily goal', 'mistake-tags': 'Tag your mistakes', 'first-entry': 'Journal a day', 'day-one': 'Write a daily recap',
      'first-card': 'Make a trading card',
      sniper: 'Journal a trade', comeback: null, 'clean-execution': 'Journal a trade', 'stop-respecter': 'Journal a trade', 'strategy-builder': 'Open Strategies',
      journaler: 'Journal a trade', 'plan-follower': 'Journal a trade', streak: 'Journal a trade', 'rule-keeper': 'Open account rules',
      'mistake-hunter': 'Open Mistakes', 'screenshot-pro': 'Add a screenshot', 'picture-this': 'Add a screenshot', 'clean-week': 'Journal a trade',
      'recap-ritual': 'Write a weekly recap', 'goal-getter': 'Open weekly goals', 'week-one': 'Write a weekly recap', 'month-one': 'Write a monthly recap',
      'all-done': "Open today's goals", 'plan-ahead': 'Write a daily recap', 'monthly-closer': 'Write a monthly recap', 'green-month': null,
      'disciplined-month': null, 'focus-kept': 'Write a daily recap', 'level-up': null, 'red-but-ready': null,
      'lesson-learned': null, collector: 'Open your Showcase',
    };
    const offered = await page.evaluate(async () => {
      const out = {};
      for (const a of qm.ach.data.achievements) {
        qm.openAchDetail(a.id);
        out[a.id] = document.querySelector('#ach-dialog[open] [data-action="ach-do"]')?.textContent ?? null;
      }
      document.getElementById('ach-dialog').close();
      return out;
    });
    assert.deepEqual(offered, expected);

    await page.evaluate(() => qm.openAchDetail('recap-ritual'));
    assert.deepEqual(await page.locator('#ach-dialog .ach-related li').allInnerTexts(), ['Weekly recap: Week 10 · 4–10 Mar 2024 Bronze']);
    await page.keyboard.press('Escape');
    // The latest day with trades is 4 March 2024: its week, month and day.
    const recap = (period, key) => `#recap-dialog[open][data-period="${period}"][data-key="${key}"]`;
    const opens = [
      ['recap-ritual', '[data-action="ach-do"]', recap('weekly', '2024-W10')],
      ['monthly-closer', '[data-action="ach-do"]', recap('monthly', '2024-03')],
      ['focus-kept', '[data-action="ach-do"]', recap('daily', '2024-03-04')],
      ['goal-getter', '[data-action="ach-do"]', 'dialog.goals-dialog[open] #gd-tab-weekly[aria-selected="true"]'],
      ['rule-keeper', '[data-action="ach-do"]', '#widget-detail-dialog[open][data-widget="accountRules"], dialog.accounts-dialog[open]'],
      ['recap-ritual', '[data-action="ach-source"]', recap('weekly', '2024-W10')],
      ['green-month', '[data-action="ach-source"]', recap('monthly', '2024-03')],
    ];
    for (const [id, control, opened] of opens) {
      await page.evaluate((i) => qm.openAchDetail(i), id);
      await page.click(`#ach-dialog[open] ${control}`);
      await page.waitForSelector(opened);
      assert.equal(await page.locator('#ach-dialog[open]').count(), 0, `${id}: the detail closed`);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('dialog[open]'));
    }
    // A step's button starts its guide.
    await page.evaluate(() => qm.openAchDetail('first-strategy'));
    await page.click('#ach-dialog[open] [data-action="ach-do"]');
    await page.waitForSelector('#tour-layer');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a failed read shows its text; opening the tab again reads again', async () => {
    let fail = true;
    const { page } = await openPage(server, context, {
      before: (p) => p.route('**/ipc/read_achievements', (route) => (fail ? route.fulfill({ status: 500, body: 'Database is busy' }) : route.continue())),
    });
    await page.click('.qm-sidebar [data-tab="achievements"]');
    await page.waitForSelector('.ach-status.is-error');
    assert.equal(await page.locator('.ach-status').textContent(), 'Database is busy');
    fail = false;
    await page.evaluate(() => qm.openAchievementsPage('first-import'));
    await page.waitForSelector('#ach-dialog[open]');
    assert.equal(await page.locator('#ach-dialog-title').textContent(), 'First Import');
    await page.close();
  });
});
