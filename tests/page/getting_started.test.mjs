// The Getting started page in Chromium over the real binary: loading, its steps with counts, Next up,
// Skip and picking, the sidebar entry above the feedback entry (its ring carries the count for a collapsed
// sidebar) and its flash, the import message for the journal steps, the welcome guide (once, with a
// hostile name shown as text), All set, My workspace's link, and the dashboard actions recorded in
// `gettingStarted`.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { launchContext, readUntil, shootThemes as shoot, startServer } from './support.mjs';

const HOSTILE = '<img src=x onerror=window.__pwned=1> Lovelace';

async function openPage(server, context, { route } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (route) await route(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, themes, gs, tour, showcase] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js'),
      import('/pages/getting-started/page.js'), import('/tour/engine.js'), import('/pages/showcase/page.js')]);
    window.qm = { prefs: prefs.prefs, applyTheme: themes.applyTheme, gs, tour, showcase };
  });
  return { page, errors };
}

const setting = async (server, key) => (await invoke(server, 'get_user_settings'))[key];

describe('the Getting started page', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'skipped', step: 'accountName' } });
    await invoke(server, 'save_user_setting', { key: 'displayName', value: HOSTILE });
    ({ browser, context } = await launchContext({ width: 800, height: 600, scale: 1.25 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('loading, steps, Skip, the journal steps without trades, the entry and the welcome guide once', async () => {
    let hold;
    const held = new Promise((resolve) => { hold = resolve; });
    const { page, errors } = await openPage(server, context, {
      route: (p) => p.route('**/ipc/read_showcase', async (route) => { await held; await route.continue(); }),
    });
    assert.equal(await page.locator('.gs-tab').count(), 0, 'no entry before the steps are known');
    await page.evaluate(() => qm.gs.openGettingStarted());
    await page.waitForSelector('.gs-loading');
    assert.equal(await page.locator('.gs-loading').textContent(), 'Loading your first steps…');
    await shoot(page, 'getting-started-loading');
    hold();
    await page.waitForSelector('.gs-row');
    // The welcome card comes first: once, with the name as text.
    await page.waitForSelector('.tour-layer.is-centred');
    assert.equal(await page.locator('#tour-title').textContent(), 'Welcome to Quillmark, <img!');
    assert.equal(await page.locator('.tour-tip img').count(), 0);
    await shoot(page, 'getting-started-welcome');
    await page.click('.tour-next');
    await page.waitForFunction(() => !document.querySelector('#tour-layer'));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // The welcome is stored in the background once the guide ends.
    const welcomed = (value) => /^\d{4}-\d\d-\d\dT/.test(String(value?.welcomed));
    assert.match(String((await readUntil(() => setting(server, 'gettingStarted'), welcomed))?.welcomed), /^\d{4}-\d\d-\d\dT/);

    assert.equal(await page.locator('.gs-row').count(), 9);
    assert.equal(await page.locator('.gs-progress p').textContent(), '9 steps left · 210 XP to earn');
    assert.equal(await page.locator('.gs-ring-big').getAttribute('aria-label'), '0 of 9 steps done');
    assert.equal(await page.locator('#gs-next-title').textContent(), 'Finish account setup');
    assert.equal(await page.locator('.gs-next .gs-xp').count(), 0, 'account setup carries no XP');
    assert.equal(await page.locator('.gs-bonus').textContent(), 'Finish all 9: +50 XP bonus');
    assert.deepEqual(await page.locator('.gs-row .gs-sr').allTextContents(), Array(9).fill(', not done yet'));
    const entry = page.locator('.qm-sidebar .gs-tab');
    assert.equal(await entry.getAttribute('aria-label'), 'Getting started: 0 of 9 steps done. Next: Finish account setup');
    assert.equal(await entry.evaluate((el) => el.nextElementSibling.classList.contains('feedback-tab')), true, 'just above the feedback entry');
    await shoot(page, 'getting-started-steps');

    await page.click('.gs-next [data-action="gs-skip"]');
    assert.equal(await page.locator('#gs-next-title').textContent(), 'Import your first trades');
    assert.equal(await page.locator('.gs-next .gs-xp').textContent(), '+20 XP');
    // Each step that starts from a trade refuses, in words, on an empty journal, and no guide starts.
    for (const [row, title, refusal] of [
      ['Journal a day', 'Journal your first trades', 'Import your trades first: journalling and recaps start from them.'],
      ['Write a daily recap', 'Complete a daily recap', 'Import your trades first: journalling and recaps start from them.'],
      ['Make a trading card', 'Make a trading card', 'Import your trades first: a trading card is made from one of them.'],
    ]) {
      await page.click(`.gs-row:has-text("${row}")`);
      assert.equal(await page.locator('.gs-row.is-current .gs-label').textContent(), row);
      await page.click('.gs-next [data-action="gs-start"]');
      assert.equal(await page.locator('.gs-status').textContent(), refusal, row);
      assert.equal(await page.evaluate(() => qm.tour.tourState.active), false, `no guide starts for ${row}`);
      assert.equal(await page.locator('#tour-layer').count(), 0, row);
      assert.equal(await page.locator('#gs-next-title').textContent(), title);
    }
    await shoot(page, 'getting-started-refused');

    // A second visit finds the welcome stored.
    await page.click('.qm-sidebar [data-tab="trades"]');
    await page.click('.qm-sidebar .gs-tab');
    await page.waitForSelector('.gs-row');
    await page.waitForTimeout(500);
    assert.equal(await page.locator('#tour-layer').count(), 0, 'the welcome runs once');
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The entry's heading, count and "Continue: " line read whole: wrapped inside the sidebar at full HD,
  // and in the collapsed sidebar once it has opened at 1400×900, whichever step is next.
  test('the sidebar entry reads whole, wrapping where it must, in the full sidebar and in the opened collapsed one', async () => {
    const { page, errors } = await openPage(server, context);
    await page.waitForSelector('.qm-sidebar .gs-tab .gs-tab-next');
    // Each text of the entry: not cut by its own box, and inside the entry and the sidebar.
    const cuts = () => page.$eval('.qm-sidebar .gs-tab', (tab) => {
      const bounds = tab.getBoundingClientRect();
      const side = tab.closest('.qm-sidebar').getBoundingClientRect();
      return [...tab.querySelectorAll('.gs-tab-head b, .gs-tab-head small, .gs-tab-next')].flatMap((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const r = range.getBoundingClientRect();
        const out = r.left < Math.max(bounds.left, side.left) - 0.5 || r.right > Math.min(bounds.right, side.right) + 0.5 || r.bottom > bounds.bottom + 0.5;
        return el.scrollWidth > el.clientWidth + 1 || out ? [`"${el.textContent}" is cut`] : [];
      });
    });
    const next = (id) => page.evaluate(async (step) => { qm.gs.gs.pick = step; await qm.showcase.loadShowcase(); }, id);
    for (const [width, height, opened] of [[1920, 1080, false], [1400, 900, true]]) {
      await page.setViewportSize({ width, height });
      if (opened) {
        await page.hover('.qm-sidebar .tab[data-tab="trades"]');
        await page.waitForFunction(() => {
          const side = document.querySelector('.qm-sidebar');
          return side.getBoundingClientRect().width === 236 && getComputedStyle(side.querySelector('.gs-tab-body')).opacity === '1';
        });
      }
      for (const step of ['account-setup', 'first-import', 'make-it-yours', 'mistake-tags']) {
        await next(step);
        const label = await page.locator('.qm-sidebar .gs-tab .gs-tab-next').textContent();
        assert.match(label, /^Continue: .+ →$/);
        assert.deepEqual(await cuts(), [], `${width}×${height}: ${label}`);
      }
      await shoot(page, `getting-started-entry-${width}`, { clip: { x: 0, y: height - 260, width: 260, height: 260 } });
    }
    // Collapsed again, the ring alone shows; the entry's text stays hidden behind the sidebar's edge.
    await page.mouse.move(900, 450);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.qm-sidebar .gs-tab-body')).opacity === '0');
    const ring = await page.$eval('.qm-sidebar .gs-tab .gs-ring', (e) => [e.getBoundingClientRect().right <= e.closest('.qm-sidebar').getBoundingClientRect().right, e.getClientRects().length > 0]);
    assert.deepEqual(ring, [true, true]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a step done elsewhere flashes the entry; every step done shows All set and removes the entry', async () => {
    // The showcase reply is the real one with the test's start steps marked unlocked.
    let doneIds = [];
    const { page, errors } = await openPage(server, context, {
      route: (p) => p.route('**/ipc/read_showcase', async (route) => {
        const reply = await (await route.fetch()).json();
        reply.achievements = reply.achievements.map((a) => (a.group === 'start' && doneIds.includes(a.id) ? { ...a, unlocked: '2026-01-15' } : a));
        await route.fulfill({ json: reply });
      }),
    });
    await page.waitForSelector('.qm-sidebar .gs-tab');
    doneIds = ['first-import'];
    await page.evaluate(() => qm.showcase.loadShowcase());
    await page.waitForSelector('.qm-sidebar .gs-tab.is-flashing .gs-pill');
    assert.equal(await page.locator('.gs-tab .gs-pill').textContent(), ' Step done');
    assert.equal(await page.locator('.gs-tab').getAttribute('aria-label'), 'Getting started: 1 of 9 steps done. Next: Finish account setup');
    // The window is narrow, so the sidebar is collapsed and only the ring shows: it carries the count.
    const ring = page.locator('.qm-sidebar .gs-tab .gs-ring b');
    assert.equal(await ring.textContent(), '1/9');
    assert.equal(await ring.isVisible(), true);
    assert.ok((await page.locator('.qm-sidebar').boundingBox()).width < 100, 'the sidebar is collapsed');
    await shoot(page, 'getting-started-entry');
    doneIds = ['first-import', 'make-it-yours', 'first-strategy', 'goal-setter', 'mistake-tags', 'first-entry', 'day-one', 'first-card'];
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done' } });
    await page.evaluate(async () => {
      const { snapshot } = await import('/core/state.js');
      snapshot.full.settings = { ...snapshot.full.settings, onboarding: { status: 'done', setup: 'done' } };
      qm.gs.openGettingStarted();
    });
    await page.waitForSelector('.gs-allset');
    assert.equal(await page.locator('.gs-allset').innerText().then((t) => t.replace(/\s+/g, ' ').trim()), 'All set Getting started is complete: +50 XP bonus. See your achievements');
    assert.equal(await page.locator('.gs-progress p').textContent(), 'Every first step done. Your journal is set up.');
    assert.equal(await page.locator('.gs-row').count(), 8, 'the setup row went once setup was finished');
    assert.equal(await page.locator('.gs-row:disabled').count(), 8);
    assert.equal(await page.locator('.gs-tab').count(), 1, 'the entry stays while the page shows');
    await shoot(page, 'getting-started-allset');
    await page.click('.qm-sidebar [data-tab="trades"]');
    assert.equal(await page.locator('.gs-tab').count(), 0, 'with every step done the entry goes');
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'skipped', step: 'accountName' } });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('My workspace opens the page; applying a layout records layout, not add or remove', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
    await page.click('dialog.workspace-dialog [data-key="getting-started"]');
    await page.waitForSelector('main[data-page="getting-started"] .gs-row');
    assert.equal(await page.locator('dialog.workspace-dialog').count(), 0);
    await page.evaluate(async () => {
      const layouts = await import('/pages/dashboard/layouts.js');
      layouts.applyLayout('rules');
    });
    // The page records the step in the background: the setting is read until it is there, and once more
    // a moment later, when an add or a remove recorded with it would show too.
    await readUntil(() => setting(server, 'gettingStarted'), (value) => Boolean(value?.dashboard?.layout));
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual((await setting(server, 'gettingStarted')).dashboard, { layout: true });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the Getting started entrance', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    await invoke(server, 'save_user_setting', { key: 'gettingStarted', value: { welcomed: '2024-01-01T00:00:00Z' } });
    ({ browser, context } = await launchContext({ reducedMotion: 'no-preference' }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('arriving from another tab, the entrance plays on through the redraw after the showcase read', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => qm.showcase.loadShowcase());
    const read = page.waitForResponse((r) => r.url().endsWith('/ipc/read_showcase'));
    await page.evaluate(() => {
      window.__arrived = performance.now();
      qm.gs.openGettingStarted();
      window.__drawn = document.querySelector('.gs-page');
      window.__rise = document.querySelector('.gs-bonus').getAnimations()[0];
    });
    await read;
    await page.waitForFunction(() => performance.now() - window.__arrived >= 300);
    const entrance = await page.evaluate(() => {
      const shown = document.querySelector('.gs-page');
      const bonus = document.querySelector('.gs-bonus').getAnimations()[0];
      return { same: shown === window.__drawn, entering: shown.classList.contains('is-entering'), state: bonus && bonus.playState,
        time: bonus && bonus.currentTime, started: bonus === window.__rise };
    });
    assert.equal(entrance.same, true, 'the page drawn on arrival is still the one shown');
    assert.equal(entrance.entering, true);
    assert.equal(entrance.state, 'running');
    // The rise begun on arrival runs on: the same animation, not one started again by a redraw (its
    // clock starts at the first frame, which a busy machine may draw late, so the time is not compared).
    assert.equal(entrance.started, true, 'the bonus rises in the animation begun on arrival');
    assert.ok(entrance.time > 0, `the bonus's rise has run since arrival: ${entrance.time}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
