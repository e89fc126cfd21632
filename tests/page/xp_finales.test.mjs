// The XP scene where XP is earned, in Chromium over the real binary: the guided recap's finale of each
// period shows what the recap earned (its lines, the level bar, a level up, the medals under "Unlocked")
// and the celebration queue does not show those medals again; a week without trades still closes on its
// card; the focus offered as a goal starts on the day the weekend setting gives; the journal's
// day-complete moment shows the trade and day XP of the day just journalled, once. The header's badge
// shows the level a scene ends on as soon as the scene plays.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { openAppPage, readUntil, shootThemes, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const named = (sent, name) => sent.filter(([n]) => n === name).map(([, args]) => args);

/** The scene in a finale: its name, lines, bar, level-up line and medals. */
const sceneIn = (page, root) => page.evaluate((r) => {
  const scene = document.querySelector(`${r} .xp-scene`);
  return scene && {
    label: scene.getAttribute('aria-label'),
    level: scene.querySelector('.xp-level').textContent,
    lines: [...scene.querySelectorAll('.xp-lines li')].map((li) => [li.querySelector('span').textContent, li.querySelector('b').textContent]),
    bar: [scene.querySelector('.xp-bar').getAttribute('aria-label'), scene.querySelector('.xp-bar').getAttribute('aria-valuenow')],
    line: scene.querySelector('.xp-line').textContent,
    levelUp: scene.querySelector('.xp-levelup')?.textContent || null,
    medals: [...scene.querySelectorAll('.xp-medals li')].map((li) => li.textContent),
    still: scene.classList.contains('is-still'),
  };
}, root);

/** The page with the recap dialog's opener; `qmFlow` is the guided recap's module, read live. */
async function openFlowPage(browser, server, modules) {
  const opened = await openAppPage(browser.context, server, { modules: ['/pages/recaps/editor.js', ...modules] });
  await opened.page.evaluate(async () => {
    window.qmFlow = await import('/pages/recaps/flow.js');
  });
  return opened;
}

/**
 * Holds back the page's showcase reads (the sync that would also bring the badge the new level) until
 * the answered function is called, so a test sees what the finale itself tells the badge.
 */
async function holdShowcaseReads(page) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/ipc/read_showcase', async (route) => {
    await held;
    await route.continue().catch(() => {});
  });
  return release;
}

/** Waits until the header badge's tooltip says what the scene's last line says: "{into} / {span} XP · {toNext} to Level {n}". */
const badgeReadsScene = (page, root) => page.waitForFunction((r) => {
  const line = document.querySelector(`${r} .xp-scene .xp-line`)?.textContent;
  return Boolean(line) && document.querySelector('.qm-top-actions .header-xp')?.title === line;
}, root);

/** A local date some days from today. */
function dayFromToday(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

describe('the guided recap finale', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    await createAccount(server, 'Main');
    // The XP of setting up the journal was shown elsewhere.
    await invoke(server, 'sync_xp', {});
  });
  after(() => stopServerAndBrowser(server, browser));

  const openPage = () => openFlowPage(browser, server, ['/pages/showcase/celebrate.js']);

  /** Runs a recap from its first screen to its finale, every question skipped or left empty. */
  async function closeRecap(page, period, key) {
    await page.evaluate(([p, k]) => window.qm.openRecap(p, k), [period, key]);
    await page.waitForSelector('dialog.recap-dialog[open] .rf');
    await page.locator('.rf-save').or(page.locator('.rf-skip, .rf-next')).first().waitFor();
    while (await page.locator('.rf-save').count() === 0) {
      const step = await page.evaluate(() => window.qmFlow.recapFlow.i);
      await page.locator('.rf-skip, .rf-next').first().click();
      await page.waitForFunction((i) => window.qmFlow.recapFlow.i !== i, step);
    }
    await page.click('.rf-save');
    await page.waitForSelector('.rf-finale .xp-scene');
  }

  test('each period\'s finale shows its XP scene; the medals it lists get no card after it', async () => {
    const { page, errors, sent } = await openPage();
    const cases = [
      {
        period: 'daily', key: '2024-05-06', medal: 'day-one',
        scene: { label: 'XP earned: 30', level: 'Level 1', lines: [['Daily recap', '+10'], ['Day One', '+20']], bar: ['XP toward Level 2', '60'], line: '30 / 50 XP · 20 to Level 2', levelUp: null, medals: ['Day One'], still: false },
      },
      {
        period: 'weekly', key: '2024-W19', medal: 'week-one',
        scene: { label: 'XP earned: 75', level: 'Level 2', lines: [['Weekly recap', '+25'], ['Week One', '+50']], bar: ['XP toward Level 3', '73'], line: '55 / 75 XP · 20 to Level 3', levelUp: 'Level up! You reached Level 2', medals: ['Week One'], still: false },
      },
      {
        period: 'monthly', key: '2024-05', medal: 'month-one',
        scene: { label: 'XP earned: 100', level: 'Level 3', lines: [['Monthly recap', '+50'], ['Month One', '+50']], bar: ['XP toward Level 4', '80'], line: '80 / 100 XP · 20 to Level 4', levelUp: 'Level up! You reached Level 3', medals: ['Month One'], still: false },
      },
    ];
    for (const c of cases) {
      // The page learns of the unlock from the check after the save and queues it behind the recap.
      const queued = page.waitForRequest((r) => r.url().endsWith('/ipc/mark_achievements_seen') && JSON.parse(r.postData()).ids.includes(c.medal));
      await closeRecap(page, c.period, c.key);
      assert.deepEqual(await sceneIn(page, '.rf-finale'), c.scene, c.period);
      assert.deepEqual(named(sent, 'sync_xp').at(-1), { kinds: ['recap', 'achievement', 'bonus'] }, c.period);
      if (c.period !== 'daily') {
        // A week or month without trades still closes on its card.
        await page.waitForSelector('.rf-finale .rf-share .rf-card-canvas[data-painted]');
        if (c.period === 'weekly') {
          await page.waitForFunction(() => document.querySelector('.rf-finale .xp-scene.is-levelled')?.getAnimations({ subtree: true }).every((a) => a.playState === 'finished'));
          await shootThemes(page, 'recap-finale-xp-week');
        }
      }
      await queued;
      await page.click('.rf-done');
      await page.waitForSelector('dialog.recap-dialog', { state: 'detached' });
      // The queue takes the unlock once no dialog is open, and passes over it.
      await page.waitForFunction(() => window.qm.celebrations.queue.length === 0);
      assert.equal(await page.evaluate(() => window.qm.celebrations.onScreen), null, `no card for ${c.medal}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a save whose XP reply brings nothing new asks once more from the finale, which shows what that brings', async () => {
    const { page, errors, sent } = await openPage();
    let first = true;
    await page.route('**/ipc/sync_xp', async (route) => {
      if (!first) return route.continue();
      first = false;
      // An answer that took nothing: the recap's XP is still there for the finale's own ask.
      return route.fulfill({ json: { xp: { total: 0, level: 1 }, before: { total: 0, level: 1 }, fresh: [] } });
    });
    await closeRecap(page, 'weekly', '2024-W30');
    const scene = await sceneIn(page, '.rf-finale');
    assert.deepEqual(scene.lines[0], ['Weekly recap', '+25']);
    assert.equal(named(sent, 'sync_xp').length, 2);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the badge shows the finale\'s XP at once, without waiting for the next showcase read', async () => {
    const { page, errors } = await openPage();
    const badge = page.locator('.qm-top-actions .header-xp');
    await badge.waitFor();
    const before = await badge.getAttribute('title');
    const release = await holdShowcaseReads(page);
    await closeRecap(page, 'daily', '2024-05-13');
    await badgeReadsScene(page, '.rf-finale');
    assert.notEqual(await badge.getAttribute('title'), before, 'the recap earned XP');
    release();
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a finale taller than the window', () => {
  let server;
  let browser;
  const HOSTILE = '<img src=x onerror=window.__pwned=1>';
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    const account = await createAccount(server, 'Main');
    for (const [date, exit] of [['2024-05-06', 5004], ['2024-05-07', 4998]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date, time: '09:30', symbol: 'ES', entry: 5000, exit } });
    }
    await invoke(server, 'sync_xp', {});
  });
  after(() => stopServerAndBrowser(server, browser));

  /** Where the finale's title and "Done" are against the dialog's visible box, and whether "Done" is the element under its middle. */
  const place = (page) => page.evaluate(() => {
    const dialog = document.querySelector('dialog.recap-dialog').getBoundingClientRect();
    const title = document.querySelector('.rf-finale .rf-title').getBoundingClientRect();
    const done = document.querySelector('.rf-done');
    const box = done.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    return { dialog: [dialog.top, dialog.bottom], title: title.top, done: [box.top, box.bottom], x, y,
      hit: y < window.innerHeight && document.elementFromPoint(x, y) === done };
  });
  const reachable = (at) => at.hit && at.done[0] >= at.dialog[0] && at.done[1] <= at.dialog[1];

  /** Wheels down over the finale, as far as it goes, until "Done" shows inside the dialog. */
  async function wheelToDone(page, height) {
    await page.setViewportSize({ width: 1400, height });
    const dialog = await page.locator('dialog.recap-dialog').boundingBox();
    await page.mouse.move(dialog.x + dialog.width / 2, dialog.y + dialog.height / 2);
    await page.mouse.wheel(0, -4000);
    const top = await readUntil(() => place(page), (at) => at.title >= at.dialog[0]);
    assert.ok(top.title >= top.dialog[0], `${height}: the title at ${top.title}, the dialog from ${top.dialog[0]}`);
    await page.mouse.wheel(0, 4000);
    return readUntil(() => place(page), reachable);
  }

  test('daily, weekly and empty-week finales scroll inside the dialog to a "Done" the pointer can press', async () => {
    const cases = [
      { name: 'a day with a trade and three medals', period: 'daily', key: '2024-05-06', medals: 3, card: true },
      { name: 'a week with trades', period: 'weekly', key: '2024-W19', card: true },
      { name: 'a week without trades', period: 'weekly', key: '2024-W30', card: true },
    ];
    for (const c of cases) {
      const { page, errors } = await openFlowPage(browser, server, ['/pages/showcase/celebrate.js']);
      await page.setViewportSize({ width: 1400, height: 900 });
      let extra = c.medals || 0;
      await page.route('**/ipc/sync_xp', async (route) => {
        const reply = await (await route.fetch()).json();
        const medals = Array.from({ length: extra }, (_, i) => ({ key: `medal-${i}`, kind: 'achievement', xp: 10, date: c.key, label: i ? `Medal ${i + 1}` : HOSTILE, reference: `medal-${i}` }));
        extra = 0;
        await route.fulfill({ json: { ...reply, fresh: [...reply.fresh, ...medals] } });
      });
      await page.evaluate(([p, k]) => window.qm.openRecap(p, k), [c.period, c.key]);
      await page.waitForSelector('dialog.recap-dialog[open] .rf');
      await page.locator('.rf-save').or(page.locator('.rf-skip, .rf-next, .rf-skip-beats')).first().waitFor();
      while (await page.locator('.rf-save').count() === 0) {
        const step = await page.evaluate(() => window.qmFlow.recapFlow.i);
        await page.locator('.rf-skip-beats, .rf-skip, .rf-next').first().click();
        await page.waitForFunction((i) => window.qmFlow.recapFlow.i !== i, step);
      }
      await page.click('.rf-save');
      await page.waitForSelector('.rf-finale .xp-scene');
      if (c.card) await page.waitForSelector('.rf-finale .rf-share .rf-card-canvas[data-painted]');
      await page.waitForFunction(() => document.querySelector('.rf-finale').getAnimations({ subtree: true }).every((a) => a.playState === 'finished'));
      for (const height of [700, 900]) {
        const at = await wheelToDone(page, height);
        assert.ok(reachable(at), `${c.name} at ${height}: "Done" ${at.done} in the dialog ${at.dialog}, under the pointer ${at.hit}`);
        await shootThemes(page, `recap-finale-fit-${c.period}-${c.key}-${height}`);
      }
      if (c.medals) assert.equal(await page.locator('.rf-finale .xp-medals li', { hasText: HOSTILE }).count(), 1, 'a medal\'s name stays text');
      const at = await place(page);
      await page.mouse.click(at.x, at.y);
      await page.waitForSelector('dialog.recap-dialog', { state: 'detached' });
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, [], c.name);
      await page.close();
    }
  });
});

describe('a recap focus made a goal, by the weekend setting', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    await createAccount(server, 'Main');
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the day offered and the first day of "Every day" skip the weekend only while weekend goals are off', async () => {
    const { page, errors, sent } = await openFlowPage(browser, server, ['/pages/goals/dialog.js']);
    // A Friday and its Saturday well after today, so "never before today" plays no part.
    let friday = dayFromToday(8);
    for (let n = 9; new Date(`${friday}T12:00`).getDay() !== 5; n += 1) friday = dayFromToday(n);
    const plus = (days) => {
      const d = new Date(`${friday}T12:00`);
      d.setDate(d.getDate() + days);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    const cases = [
      { weekends: false, key: friday, just: 'Just Monday', first: plus(3) },
      { weekends: false, key: plus(1), just: 'Just Monday', first: plus(3) },
      // The week after: a recap's goal is made once per recap.
      { weekends: true, key: plus(7), just: 'Just Saturday', first: plus(8) },
      { weekends: true, key: plus(8), just: 'Just Sunday', first: plus(9) },
    ];
    let weekends = false;
    for (const [i, c] of cases.entries()) {
      const name = `${c.weekends ? 'on' : 'off'}, ${c.key}`;
      if (c.weekends !== weekends) {
        // The setting as a trader changes it: the Goals dialog's switch.
        await page.evaluate(() => window.qm.openGoalsDialog('daily'));
        // The weekends switch is drawn as the goal rows' switches are, in either theme.
        await page.waitForSelector('#goals-dialog .gd-weekends');
        await shootThemes(page, 'goals-dialog-switches');
        for (const preset of ['midnight', 'daylight']) {
          const looks = await page.evaluate((p) => {
            window.qm.prefs.preset = p;
            window.qm.applyTheme();
            return ['.gd-setting', '.gd-row'].map((at) => {
              const look = document.querySelector(`#goals-dialog ${at} .gd-switch-look`);
              const box = look.getBoundingClientRect();
              return [Math.round(box.width), Math.round(box.height), getComputedStyle(look, '::after').backgroundColor];
            });
          }, preset);
          assert.deepEqual(looks[0], [34, 20, 'rgb(255, 255, 255)'], preset);
          assert.deepEqual(looks[1].slice(0, 2), [34, 20], preset);
        }
        await page.click('#goals-dialog .gd-weekends');
        await page.waitForFunction(() => document.querySelector('#goals-dialog .gd-status')?.textContent === 'Daily goals now count on weekends.');
        await page.keyboard.press('Escape');
        await page.waitForSelector('#goals-dialog[open]', { state: 'detached' });
        weekends = c.weekends;
      }
      await page.evaluate(([k]) => window.qm.openRecap('daily', k), [c.key]);
      await page.waitForSelector('dialog.recap-dialog[open] .rf');
      while (await page.evaluate(() => window.qmFlow.recapFlow.steps[window.qmFlow.recapFlow.i]) !== 'focus') {
        const step = await page.evaluate(() => window.qmFlow.recapFlow.i);
        await page.locator('.rf-skip, .rf-next').first().click();
        await page.waitForFunction((s) => window.qmFlow.recapFlow.i !== s, step);
      }
      await page.fill('.rf-text', `Focus ${i}`);
      await page.click('.rf-next');
      const just = page.locator('.rf-goal [data-answer="just"]');
      await just.waitFor();
      assert.equal(await just.textContent(), c.just, name);
      if (c.weekends && c.key === plus(7)) await shootThemes(page, 'recap-goal-question-friday');
      await page.click('.rf-goal [data-answer="every"]');
      await page.locator('.rf-goal-added').or(page.locator('.rf-status.is-error')).first().waitFor();
      assert.equal(await page.locator('.rf-status').textContent(), '', name);
      assert.equal(named(sent, 'save_personal_goal').at(-1).starts, c.first, name);
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog.recap-dialog', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the journal\'s day-complete moment', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    const account = await createAccount(server, 'Main');
    for (const time of ['09:30', '10:30']) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-04-02', time, symbol: 'ES', entry: 5000, exit: 5004 } });
    }
    await invoke(server, 'sync_xp', {});
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a day journalled through shows the trade and day XP it earned, read once for the moment', async () => {
    const { page, errors, sent } = await openAppPage(browser.context, server, { modules: ['/pages/journal/day.js', '/pages/journal/session.js', '/pages/showcase/celebrate.js'] });
    const badge = page.locator('.qm-top-actions .header-xp');
    await badge.waitFor();
    const levelBefore = await badge.getAttribute('title');
    // The showcase reads after the saves wait until the badge has shown the moment's XP by itself.
    const release = await holdShowcaseReads(page);
    const xpReply = page.waitForResponse((r) => r.url().endsWith('/ipc/sync_xp'));
    await page.evaluate(() => window.qm.launchQuiz());
    for (const n of [1, 2]) {
      await page.waitForFunction((t) => new RegExp(`trade ${t} of 2`).test(document.querySelector('.jc-title')?.textContent || ''), n);
      await page.keyboard.press('y');
      await page.keyboard.press('1');
      await page.click('.jc-save');
    }
    await page.waitForSelector('.jd-moment .jd-xp .xp-scene');
    assert.equal(await page.locator('.jd-xp-note').count(), 0, 'every trade has its mindset');
    const scene = await sceneIn(page, '.jd-moment');
    assert.deepEqual([scene.label, scene.lines.slice(0, 2)], [scene.label, [['2 trades journalled', '+10'], ['Full day', '+10']]]);
    // The day's XP, and whatever medal came with it (each listed under "Unlocked" with its own line).
    const medalXp = scene.lines.slice(2).reduce((sum, [, xp]) => sum + Number(xp), 0);
    assert.equal(scene.label, `XP earned: ${20 + medalXp}`);
    assert.deepEqual(named(sent, 'sync_xp'), [{ kinds: ['trade', 'day', 'achievement', 'bonus'] }]);
    await badgeReadsScene(page, '.jd-moment');
    assert.notEqual(await badge.getAttribute('title'), levelBefore);
    release();
    await page.waitForFunction(() => document.querySelector('.jd-moment')?.getAnimations({ subtree: true }).every((a) => a.playState === 'finished')
      && document.querySelector('.jd-moment .xp-count')?.textContent === document.querySelector('.jd-moment .xp-scene').getAttribute('aria-label').replace('XP earned: ', '+'));
    await shootThemes(page, 'journal-day-complete-xp');
    // The moment drawn again shows the same gain, still, without asking again.
    await page.evaluate(() => window.qm.renderCard(''));
    await page.waitForSelector('.jd-moment .xp-scene.is-still');
    assert.deepEqual((await sceneIn(page, '.jd-moment')).lines, scene.lines);
    assert.equal(named(sent, 'sync_xp').length, 1);
    // The medals the moment listed reach the celebration queue from the checks after the saves, and get
    // no card of their own once the journal closes.
    const medals = (await (await xpReply).json()).fresh.filter((e) => e.kind === 'achievement').map((e) => e.reference);
    assert.equal(medals.length, scene.medals.length);
    const marked = await readUntil(() => named(sent, 'mark_achievements_seen').flatMap((a) => a.ids), (ids) => medals.every((id) => ids.includes(id)));
    assert.deepEqual(medals.filter((id) => !marked.includes(id)), [], 'every medal queued');
    await page.click('.jd-done');
    await page.waitForSelector('#journal-card-dialog[open]', { state: 'detached' });
    await page.waitForFunction(() => window.qm.celebrations.queue.length === 0);
    assert.equal(await page.evaluate(() => window.qm.celebrations.onScreen), null);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a day journalled without a mindset earns no trade XP, and the moment says what would', async () => {
    for (const time of ['09:30', '10:30']) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account: server.accounts[0].id, date: '2024-04-05', time, symbol: 'ES', entry: 5000, exit: 4990 } });
    }
    const { page, errors } = await openAppPage(browser.context, server, { modules: ['/pages/journal/day.js'] });
    await page.setViewportSize({ width: 1400, height: 900 });
    const xpReply = page.waitForResponse((r) => r.url().endsWith('/ipc/sync_xp'));
    await page.evaluate(() => window.qm.launchQuiz());
    for (const n of [1, 2]) {
      await page.waitForFunction((t) => new RegExp(`trade ${t} of 2`).test(document.querySelector('.jc-title')?.textContent || ''), n);
      await page.keyboard.press('y');
      await page.click('.jc-save');
    }
    await page.waitForSelector('.jd-moment');
    const fresh = (await (await xpReply).json()).fresh;
    assert.deepEqual(fresh.filter((e) => e.kind === 'trade' || e.kind === 'day'), [], 'nothing for the trades or the day');
    assert.equal(await page.locator('.jd-moment .jd-xp-note').textContent(), 'Add a mindset to earn XP for a journalled trade');
    await page.waitForFunction(() => document.querySelector('.jd-moment').getAnimations({ subtree: true }).every((a) => a.playState === 'finished'));
    await shootThemes(page, 'journal-day-complete-no-mindset');
    assert.deepEqual(errors, []);
    await page.click('.jd-done');
    await page.waitForSelector('#journal-card-dialog[open]', { state: 'detached' });
    await page.close();
  });

  test('a gain taller than the room under the title shows whole above the footer, at the window\'s size and a 700-px one', async () => {
    for (const [height, date, count] of [[900, '2024-04-03', 12], [700, '2024-04-04', 8]]) {
      for (const time of ['09:30', '10:30']) {
        await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account: server.accounts[0].id, date, time, symbol: 'ES', entry: 5000, exit: 5004 } });
      }
      // A first journal can bring a handful of medals at once.
      const { page, errors } = await openAppPage(browser.context, server, {
        setup: (p) => p.route('**/ipc/sync_xp', async (route) => {
          const reply = await (await route.fetch()).json();
          const medals = Array.from({ length: count }, (_, i) => ({ key: `medal-${i}`, kind: 'achievement', xp: 10, date, label: `Medal ${i + 1}`, reference: `medal-${i}` }));
          await route.fulfill({ json: { ...reply, fresh: [...reply.fresh, ...medals] } });
        }),
        modules: ['/pages/journal/day.js'],
      });
      await page.setViewportSize({ width: 1400, height });
      await page.evaluate(() => window.qm.launchQuiz());
      for (const n of [1, 2]) {
        await page.waitForFunction((t) => new RegExp(`trade ${t} of 2`).test(document.querySelector('.jc-title')?.textContent || ''), n);
        await page.keyboard.press('y');
        await page.keyboard.press('1');
        await page.click('.jc-save');
      }
      await page.waitForSelector('.jd-moment .xp-scene .xp-medals');
      const place = () => page.evaluate(() => {
        const box = (s) => document.querySelector(s).getBoundingClientRect();
        return { scene: box('.jd-moment .xp-scene'), foot: box('.jd-moment-foot'), pane: box('.jc-pane') };
      });
      const whole = ({ scene, foot, pane }) => scene.bottom <= foot.top && scene.top >= pane.top;
      const at = await readUntil(place, whole);
      assert.ok(whole(at), `${height}: the scene ${at.scene.top}..${at.scene.bottom} between the pane's top ${at.pane.top} and the footer ${at.foot.top}`);
      await page.waitForFunction(() => document.querySelector('.jd-moment').getAnimations({ subtree: true }).every((a) => a.playState === 'finished'));
      assert.ok(whole(await place()), 'still whole once the moment has played');
      await shootThemes(page, `journal-day-complete-xp-${height}`);
      assert.deepEqual(errors, []);
      await page.click('.jd-done');
      await page.waitForSelector('#journal-card-dialog[open]', { state: 'detached' });
      await page.close();
    }
  });
});

describe('the first day-complete moment after an import of journalled trades', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    await createAccount(server, 'Main');
    // Thirty days journalled in the file, then one day whose trade the file leaves to journal.
    const head = 'Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Plan Followed,Mindset';
    const row = (day, plan, mindset) => [`${day} 10:00`, `${day} 10:30`, 'ES', 'Long', 1, 5000, 5004, 200, plan, mindset].join(',');
    const days = Array.from({ length: 30 }, (_, i) => `2024-05-${String(i + 1).padStart(2, '0')}`);
    const csvText = [head, ...days.map((day) => row(day, 'yes', 'Calm')), row('2024-06-03', '', '')].join('\n');
    const preview = await invoke(server, 'import_preview', { timezone: 'UTC', skipCommissions: true, csvText });
    // The page opened once on it: the level shows every award stored, and the medals the import
    // brought were celebrated with their own cards.
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
    await invoke(server, 'sync_xp', { kinds: ['achievement', 'bonus'] });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the scene shows what the save earned, from the level shown before to the level after, and a level up only when it rises', async () => {
    const { page, errors } = await openAppPage(browser.context, server, { modules: ['/pages/journal/day.js'] });
    await page.locator('.qm-top-actions .header-xp').waitFor();
    const before = (await invoke(server, 'read_showcase')).xp;
    await page.evaluate(() => window.qm.launchQuiz());
    await page.waitForFunction(() => /trade 1 of 1/.test(document.querySelector('.jc-title')?.textContent || ''));
    await page.keyboard.press('y');
    await page.keyboard.press('1');
    await page.click('.jc-save');
    await page.waitForSelector('.jd-moment .jd-xp .xp-scene');
    const after = (await invoke(server, 'read_showcase')).xp;
    const scene = await page.evaluate(() => {
      const s = document.querySelector('.jd-moment .xp-scene');
      return { gained: Number(s.dataset.gained), from: Number(s.dataset.from), to: Number(s.dataset.to), level: s.querySelector('.xp-level').textContent,
        levelUp: Boolean(s.querySelector('.xp-levelup')), lines: [...s.querySelectorAll('.xp-lines li span')].map((l) => l.textContent) };
    });
    assert.deepEqual(scene.lines.slice(0, 2), ['1 trade journalled', 'Full day']);
    assert.deepEqual(scene, {
      ...scene, gained: after.total - before.total, from: Math.round(before.progress * 100), to: Math.round(after.progress * 100),
      level: `Level ${after.level}`, levelUp: after.level > before.level,
    });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
