// Celebrations and the header's level badge in Chromium over the real binary: new unlocks found at start
// are shown with their XP (two unlocks are two cards in turn, the XP on the first), marked seen at once and
// never shown again after a reload; a card closes 9 s after the pointer left it; the first level on a
// device is stored quietly and a higher one gets the level-up card once; the badge shows the level, opens
// the Achievements tab and plays XP gained (through a level up) on its own timings. A check asked while a
// read runs reads again after it. A level reached through new unlocks is celebrated in the first unlock
// card's XP scene only, whichever read hands it over; a guide started over a card waits for the card.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, invokeLeavingUnlocks, markUnlocksSeen } from './commands.mjs';
import { faintTexts, launchContext, openAppPage, shootThemes as shoot, startServer, stopClock } from './support.mjs';

const LEVEL_KEY = 'quillmark.levelSeen';

const openPage = (context, server, { setup } = {}) => openAppPage(context, server, { setup, modules: ['/pages/achievements/header-badge.js'] });

const named = (sent, name) => sent.filter(([n]) => n === name).map(([, args]) => args);

const card = (page) => page.evaluate(() => {
  const d = document.querySelector('#unlock-dialog[open]');
  return d && {
    eyebrow: d.querySelector('.unlock-eyebrow')?.textContent,
    title: d.querySelector('#unlock-title')?.textContent,
    line: d.querySelector('.unlock-line')?.textContent,
    xp: d.querySelector('.xp-scene')?.getAttribute('aria-label') || null,
  };
});

/**
 * A page whose `sync_xp` requests wait until `release` is called; `asked` settles once the first one
 * came. `modules` are loaded as openAppPage loads them.
 */
async function openHeldXp(context, server, modules) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  let ask;
  const asked = new Promise((resolve) => { ask = resolve; });
  const opened = await openAppPage(context, server, {
    setup: (p) => p.route('**/ipc/sync_xp', async (route) => { ask(); await held; await route.continue(); }),
    modules,
  });
  return { ...opened, asked, release };
}

describe('celebrations', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    // One winning trade unlocks two medals (the first import and a green month): 70 XP, Level 2.
    await invokeLeavingUnlocks(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 } });
    ({ browser, context } = await launchContext({ width: 1280, height: 800, scale: 1.25 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('unlocks found at start are celebrated with their XP, marked seen at once and not shown after a reload', async () => {
    const { page, errors, sent } = await openPage(context, server, { setup: (p) => p.clock.install() });
    await page.waitForSelector('#unlock-dialog[open]');
    // The clock stands still from here: the cards close by themselves after 9 s.
    await stopClock(page);
    assert.deepEqual(named(sent, 'mark_achievements_seen'), [{ ids: ['first-import', 'green-month'] }]);
    const first = await card(page);
    assert.match(first.line, /\w/, 'the medal\'s hint');
    assert.deepEqual(first, { eyebrow: 'Achievement unlocked', title: 'First Import', line: first.line, xp: 'XP earned: 70' });
    assert.deepEqual(named(sent, 'sync_xp'), [{ kinds: ['achievement', 'bonus'] }]);
    // The first level this device sees is stored without a card.
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), LEVEL_KEY), '2');
    await shoot(page, 'celebration-unlock');
    // Over a light theme's page the card still stands on its dark veil: its texts, the XP block's level
    // lines among them, read on it (the buttons are the theme's own).
    assert.deepEqual(await faintTexts(page, '#unlock-dialog', { skip: '.btn' }), []);
    // The card's XP block lists both medals; the second still gets its own card after this one.
    assert.deepEqual(await page.locator('#unlock-dialog .xp-medals li').allTextContents(), ['First Import', 'Green Month']);
    // The pointer on the card holds it open; leaving it counts 9 s again.
    await page.hover('#unlock-dialog #unlock-title');
    await page.clock.runFor(12000);
    assert.equal(await page.locator('#unlock-dialog[open]').count(), 1, 'held while the pointer is on it');
    await page.mouse.move(4, 400);
    await page.clock.runFor(8900);
    assert.equal(await page.locator('#unlock-dialog[open]').count(), 1, 'open until 9 s have passed');
    await page.clock.runFor(200);
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    // Two unlocks at once show two cards in turn: the second's XP was shown on the first.
    await page.clock.runFor(200);
    await page.waitForSelector('#unlock-dialog[open]');
    assert.deepEqual(await card(page), { eyebrow: 'Achievement unlocked', title: 'Green Month', line: (await card(page)).line, xp: null });
    await page.click('#unlock-dialog .unlock-nice');
    await page.clock.runFor(200);
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    await page.clock.runFor(1000);
    assert.equal(await page.locator('#unlock-dialog').count(), 0);
    assert.deepEqual(named(sent, 'mark_achievements_seen'), [{ ids: ['first-import', 'green-month'] }], 'marked seen once, when queued');
    await page.clock.resume();
    assert.deepEqual(errors, []);

    await page.reload();
    await page.waitForSelector('.qm-top-actions .header-xp');
    await page.waitForTimeout(1000);
    assert.equal(await page.locator('#unlock-dialog').count(), 0, 'the native side keeps them seen');
    await page.close();
  });

  test('a level above the one stored shows the level-up card once; the badge shows the level and opens Achievements', async () => {
    const { new: unseen } = await invoke(server, 'read_showcase');
    await invoke(server, 'mark_achievements_seen', { ids: unseen });
    const { page, errors } = await openPage(context, server, {
      setup: async (p) => {
        await p.addInitScript((k) => { if (!sessionStorage.getItem('seeded')) { localStorage.setItem(k, '1'); sessionStorage.setItem('seeded', '1'); } }, LEVEL_KEY);
        await p.clock.install();
      },
    });
    await page.waitForSelector('#unlock-dialog[open]');
    await stopClock(page);
    assert.deepEqual(await card(page), { eyebrow: 'Level up', title: 'Level 2', line: 'You reached a new level. 55 XP to Level 3.', xp: null });
    const bar = page.locator('#unlock-dialog .unlock-level-bar');
    assert.deepEqual([await bar.getAttribute('aria-label'), await bar.getAttribute('aria-valuenow')], ['XP toward Level 3', '27']);
    assert.equal(await page.locator('#unlock-dialog .unlock-level-xp').textContent(), '20 / 75 XP');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), LEVEL_KEY), '2');
    await shoot(page, 'celebration-level');
    assert.deepEqual(await faintTexts(page, '#unlock-dialog', { skip: '.btn' }), []);
    await page.click('#unlock-dialog .unlock-nice');
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    await page.clock.resume();

    const badge = page.locator('.qm-top-actions .header-xp');
    assert.equal(await page.locator('.qm-top-actions > :first-child').evaluate((el) => el.classList.contains('header-xp')), true, 'first in the actions');
    assert.deepEqual(await badge.evaluate((b) => [b.getAttribute('aria-label'), b.title, b.querySelector('.header-xp-ring').style.getPropertyValue('--xp-ring'), b.innerText.replace(/\s+/g, ' ').trim()]),
      ['Level 2: 20 of 75 XP to Level 3. Open achievements', '20 / 75 XP · 55 to Level 3', '27', '2 Level 2 20 / 75 XP']);
    // In a narrow window only the ring shows.
    await page.setViewportSize({ width: 800, height: 600 });
    assert.equal(await badge.locator('.header-xp-text').isVisible(), false);
    await shoot(page, 'header-xp-narrow');
    await page.setViewportSize({ width: 1280, height: 800 });
    await badge.click();
    await page.waitForSelector('main[data-page="achievements"] .ach-head-card');
    assert.equal(await page.locator('.qm-top-actions .header-xp').count(), 1, 'the new top bar has it again');
    await page.reload();
    await page.waitForSelector('.qm-top-actions .header-xp');
    await page.waitForTimeout(1000);
    assert.equal(await page.locator('#unlock-dialog').count(), 0, 'a level is celebrated once per device');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('XP gained plays on the badge: "+N XP" for 2200 ms, a level up fills the ring, empties it after 700 ms and pops the number', async () => {
    const motion = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'no-preference' });
    // A device that has celebrated higher levels already: no level-up card comes over the badge.
    const { page, errors } = await openPage(motion, server, {
      setup: async (p) => {
        await p.addInitScript((k) => localStorage.setItem(k, '9'), LEVEL_KEY);
        await p.clock.install();
      },
    });
    const badge = page.locator('.qm-top-actions .header-xp');
    await badge.waitFor();
    await stopClock(page);
    const level = (n, into, span, total) => ({ level: n, total, into, levelStart: total - into, nextAt: total - into + span, toNext: span - into, progress: into / span });
    const facts = () => badge.evaluate((b) => ({
      ring: b.querySelector('.header-xp-ring').style.getPropertyValue('--xp-ring'),
      text: b.querySelector('.header-xp-text').textContent,
      tag: b.querySelector('.header-xp-gain')?.textContent || null,
      classes: [...b.classList].filter((c) => c !== 'header-xp').sort(),
    }));
    await page.evaluate(([a, b]) => qm.animateHeaderXp(a, b), [level(2, 20, 75, 70), level(2, 50, 75, 100)]);
    assert.deepEqual(await facts(), { ring: '27', text: 'Level 220 / 75 XP', tag: '+30 XP', classes: ['is-gaining'] }, 'drawn at the level before');
    await page.clock.runFor(100);
    assert.deepEqual(await facts(), { ring: '67', text: 'Level 250 / 75 XP', tag: '+30 XP', classes: ['is-gaining'] });
    // A read bringing the level the gain plays toward (the showcase read after a finale) lets it play on.
    await page.evaluate((b) => qm.setHeaderXp(b), level(2, 50, 75, 100));
    assert.deepEqual(await facts(), { ring: '67', text: 'Level 250 / 75 XP', tag: '+30 XP', classes: ['is-gaining'] });
    await page.clock.runFor(2200);
    assert.deepEqual(await facts(), { ring: '67', text: 'Level 250 / 75 XP', tag: null, classes: [] });

    await page.evaluate(([a, b]) => qm.animateHeaderXp(a, b), [level(2, 50, 75, 100), level(3, 10, 100, 135)]);
    await page.clock.runFor(100);
    assert.deepEqual(await facts(), { ring: '100', text: 'Level 250 / 75 XP', tag: '+35 XP', classes: ['is-gaining'] }, 'the ring fills to the end');
    await page.clock.runFor(700);
    assert.deepEqual(await facts(), { ring: '10', text: 'Level 310 / 100 XP', tag: '+35 XP', classes: ['is-gaining', 'is-levelling'] });
    assert.equal(await badge.getAttribute('aria-label'), 'Level 3: 10 of 100 XP to Level 4. Open achievements');
    await shoot(page, 'header-xp-gaining');
    await page.clock.runFor(1500);
    assert.equal((await facts()).tag, null);
    assert.equal(await page.locator('#unlock-dialog').count(), 0);
    await shoot(page, 'header-xp');

    // Nothing gained, or no level before: the badge simply shows the level after.
    for (const before of [level(3, 12, 100, 137), null]) {
      await page.evaluate(([a, b]) => qm.animateHeaderXp(a, b), [before, level(3, 12, 100, 137)]);
      assert.deepEqual(await facts(), { ring: '12', text: 'Level 312 / 100 XP', tag: null, classes: [] }, JSON.stringify(before));
    }
    await page.clock.resume();
    assert.deepEqual(errors, []);
    await motion.close();
  });

  test('ticking a goal shows its XP on the badge', async () => {
    const goal = await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'Pre-market plan', enabled: true, weight: 2, suggestion: null });
    const grid = { version: 2, layout: null, rows: [['goals']], widgets: ['goals'], sizes: { goals: 'span-12' }, heights: {}, heightPx: {}, sidebarWidgets: [] };
    const { page, errors, sent } = await openPage(context, server, {
      setup: (p) => p.addInitScript((value) => {
        if (!sessionStorage.getItem('seeded')) {
          localStorage.setItem('quillmark.dashboard.v1', value);
          sessionStorage.setItem('seeded', '1');
        }
      }, JSON.stringify(grid)),
    });
    const badge = page.locator('.qm-top-actions .header-xp');
    await badge.waitFor();
    const before = await badge.getAttribute('aria-label');
    await page.locator(`.goal-row[data-goal-id="${goal.id}"] .goal-check`).click();
    await page.waitForFunction((label) => document.querySelector('.qm-top-actions .header-xp')?.getAttribute('aria-label') !== label, before);
    const [{ kinds }] = named(sent, 'sync_xp');
    assert.deepEqual(kinds, ['goal']);
    assert.match(await badge.getAttribute('aria-label'), /^Level \d+: \d+ of \d+ XP to Level \d+\. Open achievements$/);
    assert.notEqual(await badge.getAttribute('aria-label'), before);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a dialog opened while an unlock card waits for its XP keeps the card back, and the focus, until it closes', async () => {
    await markUnlocksSeen(server);
    const { page, errors, asked, release } = await openHeldXp(context, server, ['/pages/showcase/page.js', '/pages/showcase/celebrate.js']);
    // An unlock is celebrated once the medals it names are known.
    await page.waitForFunction(() => window.qm.showcaseAchievements().length > 0);
    await page.evaluate(() => window.qm.celebrateAchievements(['first-import']));
    await asked;
    await page.evaluate(async () => { (await import('/core/dialogs.js')).messageDialog({ title: 'Delete it?', text: 'Gone for good.', ok: 'Delete', cancel: 'Cancel' }); });
    const answered = page.waitForResponse('**/ipc/sync_xp');
    release();
    await answered;
    // The card has had its moment to come: over the dialog it would take the focus.
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#unlock-dialog[open]').count(), 0, 'no card over the dialog');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Cancel');
    await page.click('dialog.app-message-dialog [data-cancel]');
    await page.waitForSelector('#unlock-dialog[open]');
    assert.equal((await card(page)).title, 'First Import');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a guide started while an unlock card waits for its XP keeps the card back until the guide ends, whatever its step shows', async () => {
    const cases = [
      { name: 'a step on screen', waits: false },
      // The step waits for its element: the guide's layer is hidden meanwhile, and the guide still runs.
      { name: 'a step waiting for its element', waits: true },
    ];
    for (const { name, waits } of cases) {
      await markUnlocksSeen(server);
      const { page, errors, asked, release } = await openHeldXp(context, server,
        ['/pages/showcase/page.js', '/pages/showcase/celebrate.js', '/tour/engine.js']);
      await page.waitForFunction(() => window.qm.showcaseAchievements().length > 0);
      await page.evaluate(() => window.qm.celebrateAchievements(['first-import']));
      await asked;
      await page.evaluate((w) => window.qm.runGuide({
        name: 'Tour',
        steps: [w ? { target: '.not-drawn-yet', title: 'Later', text: 'Soon.', waitFor: () => true } : { intro: true, title: 'Your journal', text: 'A short tour.' }],
      }), waits);
      const answered = page.waitForResponse('**/ipc/sync_xp');
      release();
      await answered;
      // The card has had its moment to come: over the guide it would take the page from it.
      await page.waitForTimeout(1000);
      assert.equal(await page.locator('#unlock-dialog[open]').count(), 0, `${name}: no card while the guide runs`);
      assert.equal(await page.evaluate(() => window.qm.tourState.active), true, name);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#unlock-dialog[open]');
      assert.equal((await card(page)).title, 'First Import', name);
      assert.equal(await page.locator('.tour-layer').count(), 0, `${name}: the guide left nothing behind`);
      assert.deepEqual(errors, [], name);
      await page.close();
    }
  });

  test('a guide started while an unlock card shows waits for the card: its tooltip comes once the card is gone, outside it', async () => {
    await markUnlocksSeen(server);
    const { page, errors } = await openAppPage(context, server, { modules: ['/pages/showcase/page.js', '/pages/showcase/celebrate.js', '/tour/engine.js'] });
    await page.waitForFunction(() => window.qm.showcaseAchievements().length > 0);
    await page.evaluate(() => window.qm.celebrateAchievements(['first-import']));
    await page.waitForSelector('#unlock-dialog[open]');
    const drawn = await page.evaluate(() => {
      window.qm.runGuide({ name: 'Tour', steps: [{ intro: true, title: 'Your journal', text: 'A short tour.' }, { target: '.qm-sidebar', title: 'Pages', text: 'Every page.' }] });
      return document.querySelectorAll('#tour-layer').length;
    });
    assert.equal(drawn, 0, 'nothing of the guide over the card');
    assert.equal(await page.evaluate(() => window.qm.tourState.active), true, 'the guide runs, so later cards wait for it');
    // The keys are the card's meanwhile: Escape closes it, and the guide goes on. When its tip shows, no
    // card is open and the tip is the page's, not the card's; the closed card then leaves the page in its
    // close event, a task later, which a loaded machine can hold back.
    await page.keyboard.press('Escape');
    await page.waitForSelector('#tour-layer .tour-tip:not([hidden])');
    assert.deepEqual(await page.evaluate(() => [
      document.querySelectorAll('dialog[open]').length, document.getElementById('tour-layer').parentElement === document.body,
      Boolean(document.getElementById('tour-layer').closest('#unlock-dialog')), document.getElementById('tour-title').textContent,
    ]), [0, true, false, 'Your journal']);
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    assert.equal(await page.locator('#tour-layer .tour-tip:not([hidden])').isVisible(), true, 'the tip stays once the card has gone');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#tour-layer', { state: 'detached' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('an unlock card shows the medal itself, and View opens the Achievements tab at it, or at its top for a group', async () => {
    await markUnlocksSeen(server);
    const { page, errors } = await openAppPage(context, server, { modules: ['/pages/showcase/page.js', '/pages/showcase/celebrate.js'] });
    await page.waitForFunction(() => window.qm.showcaseAchievements().length > 0);
    const cases = [
      [['first-import'], { medals: [['start', 'is-won']], detail: 'First Import' }],
      [['green-month', 'journaler-bronze', 'first-strategy'], { medals: [['recaps', 'is-won'], ['journal', 'is-won'], ['start', 'is-won']], detail: null }],
    ];
    for (const [ids, want] of cases) {
      await page.evaluate((list) => window.qm.celebrateAchievements(list), ids);
      await page.waitForSelector('#unlock-dialog[open]');
      const medals = await page.locator('#unlock-dialog .unlock-medal .ach-medal').evaluateAll((list) => list.map((m) => [
        m.querySelector('path').getAttribute('d').startsWith('M32 3a29') ? 'start' : m.querySelector('path').getAttribute('d').startsWith('M32 3L55') ? 'journal' : 'recaps',
        m.classList.contains('is-won') ? 'is-won' : 'locked',
      ]));
      assert.deepEqual(medals, want.medals, ids.join());
      assert.equal(await page.locator('#unlock-dialog .ach-medal.is-shining').count(), want.medals.length, 'each shines as it shows');
      await page.click('#unlock-dialog [data-action="unlock-view"]');
      await page.waitForSelector('main[data-page="achievements"] .ach-head-card');
      if (want.detail) assert.equal(await page.locator('#ach-dialog[open] #ach-dialog-title').textContent(), want.detail);
      else assert.equal(await page.locator('#ach-dialog[open]').count(), 0);
      assert.equal(await page.evaluate(() => window.qm.celebrations.queue.length), 0, 'the queue is emptied');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('dialog[open]'));
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a check asked while a read runs reads again after it, so an unlock earned meanwhile is shown', async () => {
    const { page, errors, sent } = await openAppPage(context, server, { modules: ['/pages/showcase/page.js'] });
    await page.waitForFunction(() => !window.qm.showcase.loading && window.qm.showcase.page);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    // The read is answered at once and its reply held back: it was made before the change below.
    let answered;
    const made = new Promise((resolve) => { answered = resolve; });
    await page.route('**/ipc/read_showcase', async (route) => {
      const response = await route.fetch();
      answered();
      await held;
      await route.fulfill({ response });
    }, { times: 1 });
    const reads = named(sent, 'read_showcase').length;
    await page.evaluate(() => { window.qm.loadShowcase(); });
    await made;
    // The change that earns an unlock comes after the read, and asks for a check.
    await invokeLeavingUnlocks(server, 'save_user_setting', { key: 'trackedMistakes', value: ['chased-entry'] });
    // The check runs 400 ms after it is asked: a page timer set after it runs after it, so the check
    // meets the read still running however slowly the page's timers come.
    await page.evaluate(() => { window.qm.checkAchievements(); return new Promise((resolve) => setTimeout(resolve, 450)); });
    release();
    await page.waitForSelector('#unlock-dialog[open]');
    assert.equal(named(sent, 'read_showcase').length, reads + 2);
    assert.deepEqual(named(sent, 'mark_achievements_seen').at(-1), { ids: ['mistake-tags'] });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a level reached through new unlocks', () => {
  const HOSTILE = '<img src=x onerror=window.__pwned=1>';
  let browser;
  let context;
  before(async () => {
    ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
  });
  after(() => browser.close());

  // A device that celebrated Level 1 meets two unlocks worth 70 XP, which reach Level 2. Whichever read
  // hands them over (the Showcase check at start, or the Achievements tab's read, the Showcase reads then
  // carrying neither), the unlock card's XP scene celebrates the level, and no level-up card comes before
  // or after it. The XP labels (medal and recap names) are made hostile on their way in: they stay text.
  const cases = [
    { name: 'the Showcase check', open: null },
    { name: 'the Achievements tab', open: 'achievements' },
  ];
  for (const { name, open } of cases) {
    test(`handed over by ${name}, the level is celebrated once, in the first unlock card`, async () => {
      const server = await startServer();
      try {
        const account = await createAccount(server, 'Main');
        await invokeLeavingUnlocks(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 } });
        const { page, errors } = await openAppPage(context, server, {
          modules: ['/pages/showcase/page.js', '/pages/showcase/celebrate.js', '/pages/achievements/page.js'],
          setup: async (p) => {
            await p.addInitScript((k) => localStorage.setItem(k, '1'), LEVEL_KEY);
            await p.clock.install();
            await p.route('**/ipc/sync_xp', async (route) => {
              const response = await route.fetch();
              const reply = await response.json();
              reply.fresh = reply.fresh.map((e) => (e.kind === 'achievement' ? { ...e, label: `${HOSTILE} ${e.label}` } : e));
              reply.fresh.push({ key: 'hostile', kind: 'recap', xp: 0, date: '2024-03-08', label: `${HOSTILE}: week`, reference: '2024-W10' });
              await route.fulfill({ response, json: reply });
            });
            if (open) {
              await p.route('**/ipc/read_showcase', async (route) => {
                const response = await route.fetch();
                const { xp, ...reply } = await response.json();
                await route.fulfill({ response, json: { ...reply, new: [] } });
              });
            }
          },
        });
        if (open) {
          await page.waitForFunction(() => window.qm.showcaseAchievements().length > 0);
          await page.evaluate(() => window.qm.openAchievementsPage());
          await page.waitForSelector('main[data-page="achievements"] .ach-head-card');
        }
        await page.waitForSelector('#unlock-dialog[open]');
        await stopClock(page);
        const scene = () => page.evaluate(() => {
          const s = document.querySelector('#unlock-dialog .xp-scene');
          return s && {
            label: s.getAttribute('aria-label'),
            levelUp: s.querySelector('.xp-levelup')?.textContent || null,
            lines: [...s.querySelectorAll('.xp-lines li span')].map((el) => el.textContent),
            medals: [...s.querySelectorAll('.xp-medals li')].map((el) => el.textContent),
          };
        });
        assert.deepEqual({ ...(await card(page)), line: null }, { eyebrow: 'Achievement unlocked', title: 'First Import', line: null, xp: 'XP earned: 70' }, name);
        assert.deepEqual(await scene(), {
          label: 'XP earned: 70',
          levelUp: 'Level up! You reached Level 2',
          lines: [HOSTILE, '2 medals'],
          medals: [`${HOSTILE} First Import`, `${HOSTILE} Green Month`],
        }, name);
        assert.equal(await page.evaluate((k) => localStorage.getItem(k), LEVEL_KEY), '2', 'the scene recorded the level');
        if (!open) await shoot(page, 'celebration-level-in-unlock');
        await page.click('#unlock-dialog .unlock-nice');
        await page.waitForSelector('#unlock-dialog', { state: 'detached' });
        await page.clock.runFor(200);
        await page.waitForSelector('#unlock-dialog[open]');
        assert.deepEqual({ ...(await card(page)), line: null }, { eyebrow: 'Achievement unlocked', title: 'Green Month', line: null, xp: null }, name);
        if (!open) await shoot(page, 'celebration-level-in-unlock-next');
        await page.click('#unlock-dialog .unlock-nice');
        await page.waitForSelector('#unlock-dialog', { state: 'detached' });
        // The level's own item came after the two unlocks and is dropped: nothing else shows.
        await page.clock.runFor(1000);
        await page.waitForFunction(() => !document.querySelector('#unlock-dialog') && !window.qm.celebrations.onScreen && !window.qm.celebrations.queue.length);
        assert.equal(await page.locator('.qm-top-actions .header-xp .header-xp-level').textContent(), 'Level 2');
        assert.equal(await page.evaluate(() => document.querySelectorAll('img[src="x"]').length + String(window.__pwned)), '0undefined');
        assert.deepEqual(errors, []);
        await page.clock.resume();
        await page.close();
      } finally {
        await server.stop();
      }
    });
  }
});
