// Each getting-started guide run to its end on a seeded workspace through the real pages: the test does
// what each step asks (or clicks Next), and the guide must end by itself with the page usable. The titles
// a guide showed are compared with its full list, so a step skipped for want of its element shows. Also the
// step that follows a guided import, and the recap guide's rule that a recap opens on a day with trades.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, markUnlocksSeen } from './commands.mjs';
import { launchContext, startServer } from './support.mjs';

async function openPage(server, context) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [gs, tour, importer, recaps] = await Promise.all([import('/pages/getting-started/page.js'), import('/tour/engine.js'),
      import('/dialogs/import/importer.js'), import('/pages/recaps/editor.js')]);
    window.qm = { gs, tour, imp: importer.imp, openRecap: recaps.openRecap };
  });
  await page.waitForSelector('.qm-sidebar .gs-tab');
  return { page, errors };
}

/**
 * Starts a step's guide and answers each step: `acts[title]` does what it asks, any other step is read
 * with Next. Returns the titles shown, in order, once the guide has ended; `counters` gets each step's
 * counter as it was shown.
 */
async function runGuide(page, id, acts = {}, counters = []) {
  await page.evaluate((step) => qm.gs.gsStart(step), id);
  return followGuide(page, acts, counters);
}

/** Answers the steps of the guide that runs or is about to, as `runGuide` does. */
async function followGuide(page, acts = {}, counters = []) {
  await page.waitForFunction(() => qm.tour.tourState.active);
  const shown = [];
  for (let i = 0; i < 40; i += 1) {
    const last = shown.length ? shown[shown.length - 1] : null;
    const title = await page.waitForFunction((previous) => {
      if (!qm.tour.tourState.active) return { ended: true };
      const layer = document.querySelector('#tour-layer');
      const text = layer && !layer.hidden ? document.querySelector('#tour-title')?.textContent.replace(/^✓/, '') : null;
      return text && text !== previous ? { title: text, counter: document.querySelector('.tour-count')?.textContent } : null;
    }, last, { timeout: 15000 }).then((handle) => handle.jsonValue()).catch(async (error) => {
      const now = await page.evaluate(() => document.querySelector('#tour-title')?.textContent);
      throw new Error(`stuck after ${shown.join(' → ')} (showing ${now}): ${error.message}`);
    });
    if (title.ended) return shown;
    shown.push(title.title);
    counters.push(title.counter);
    if (acts[title.title]) await acts[title.title](page);
    else await page.click('.tour-next');
  }
  throw new Error(`the guide did not end: ${shown.join(' → ')}`);
}

/** Clicks the middle of the spotlight: the element the step points at. */
async function clickSpot(page) {
  const box = await page.locator('.tour-spot').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

/** Closes the topmost open dialog by its own close button (Escape would end the guide). */
async function closeTopDialog(page) {
  await page.evaluate(() => {
    const open = [...document.querySelectorAll('dialog[open]')];
    const dialog = open[open.length - 1];
    const close = dialog && dialog.querySelector('.dialog-close, .icon-btn[aria-label^="Close"], [data-action$="-close"], .jc-close, .rf-close');
    if (close) close.click();
    else if (dialog) dialog.close();
  });
}

/** Journals every trade of the card's day (a plan answer each) until the day-complete view shows. */
async function journalTheDay(page) {
  for (let i = 0; i < 10; i += 1) {
    await page.waitForSelector('dialog[open] .jc-window.stage-summary [data-done], dialog[open] .jc-plan .jc-chip[data-value="yes"]');
    if (await page.locator('dialog[open] .jc-window.stage-summary').count()) return;
    const row = await page.getAttribute('dialog[open] .jc-tl-trade.is-current', 'data-row');
    await page.click('dialog[open] .jc-plan .jc-chip[data-value="yes"]');
    await page.click('dialog[open] .jc-save');
    await page.waitForFunction((r) => Boolean(document.querySelector('dialog[open] .jc-window.stage-summary'))
      || !document.querySelector(`dialog[open] .jc-tl-trade.is-current[data-row="${r}"]`), row);
  }
  throw new Error('the day was not journalled');
}

/** What the Trades guide's steps ask, done; the export file's step is left by closing the dialog. */
const IMPORT_ACTS = {
  Trades: (p) => p.click('.qm-sidebar [data-tab="trades"]'),
  'Add trades': (p) => p.click('.qm-topbar [data-action="import-open"]'),
  'Your export file': (p) => p.keyboard.press('Escape').then(() => p.evaluate(() => document.querySelector('dialog.importer-dialog')?.close())),
};

const ended = (page) => page.evaluate(() => ({
  active: qm.tour.tourState.active, layer: document.querySelectorAll('#tour-layer').length,
  noScroll: document.documentElement.classList.contains('tour-no-scroll'),
}));

describe('the getting-started guides', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    for (const [date, exit] of [['2026-01-14', 5004], ['2026-01-15', 4998], ['2026-01-15', 5010]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date, time: '09:30', symbol: 'ES', entry: 5000, exit } });
    }
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done' } });
    await invoke(server, 'save_user_setting', { key: 'gettingStarted', value: { welcomed: '2026-01-15T10:00:00.000Z' } });
    ({ browser, context } = await launchContext({ width: 1280, height: 900 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  const cases = [
    ['first-import', 'Trades', IMPORT_ACTS, ['Trades', 'Your trades', 'Select trades', 'Add trades', 'Your export file']],
    ['mistake-tags', 'Mistakes', {
      Mistakes: (p) => p.click('.qm-sidebar [data-tab="mistakes"]'),
      'Tag your mistakes': async (p) => {
        await p.locator('.mp-toggle').first().click();
        await p.waitForSelector('.tour-next:not([disabled])');
        await p.click('.tour-next');
      },
    }, ['Mistakes', 'Tag your mistakes', 'What they cost']],
    ['first-strategy', 'Strategies', {
      Strategies: (p) => p.click('.qm-sidebar [data-tab="strategies"]'),
      'New strategy': (p) => p.locator('[data-action="sp-new"]').first().click(),
      'Name it': async (p) => {
        await p.fill('dialog.sb-dialog .sb-name', 'Opening range breakout');
        await p.press('dialog.sb-dialog .sb-name', 'Enter');
      },
      'Its confluences': async (p) => {
        await p.fill('dialog.sb-dialog .sb-condition-input', 'Range broken on volume');
        await p.press('dialog.sb-dialog .sb-condition-input', 'Enter');
        await p.click('.tour-next');
      },
      'Add it': async (p) => {
        await p.click('dialog.sb-dialog [data-sb="save"]');
        // The finale moves the guide on: it waits, out of the way, for the builder to close.
        await p.waitForFunction(() => Boolean(document.querySelector('dialog.sb-dialog .sb-finale')) && qm.tour.tourState.waiting);
        await p.click('dialog.sb-dialog .sb-finale [data-sb="done"]');
      },
    // No strategy yet, so no compare switch: "Compare" follows the strategy the guide made.
    }, ['Strategies', 'New strategy', 'Name it', 'Its confluences', 'Add it', 'Compare']],
    ['make-it-yours', 'Dashboard', {
      Dashboard: (p) => p.click('.qm-sidebar [data-tab="overview"]'),
      Customize: (p) => p.click('.page-heading .heading-customize'),
      'Switch layouts': (p) => p.locator('.layout-choices .layout-choice:not([aria-pressed="true"])').first().click(),
      'Remove a widget': (p) => p.locator('.dashboard-grid .widget-remove').first().click(),
      'Add a widget': (p) => p.locator('.widget-library .library-item:not(.is-added)').first().click(),
      'Resize a widget': async (p) => {
        // The guide brings the handles into the window, as the user may not scroll while it runs.
        await p.waitForFunction(() => {
          const layer = document.querySelector('#tour-layer');
          return layer && !layer.hidden && !layer.classList.contains('is-gliding');
        });
        assert.deepEqual(await p.evaluate(() => ['.tour-spot', '.tour-tip'].map((s) => {
          const r = document.querySelector(s).getBoundingClientRect();
          return r.top >= 0 && r.bottom <= innerHeight;
        })), [true, true], 'the spotlight and its card are in the window');
        await p.locator('.dashboard-grid > .height-handle').first().focus();
        await p.keyboard.press('ArrowDown');
      },
      'Hide a card frame': (p) => p.evaluate(() => document.querySelector('.tour-spot') && null).then(() => p.locator('.dashboard-grid .frame-toggle').first().click()),
      Done: (p) => p.locator('.edit-dock [data-action="dash-done"]:visible, .edit-dock-pinned:not([hidden]) [data-action="dash-done"]:visible').first().click(),
    }, ['Dashboard', 'Your dashboard', 'Accounts', 'Filters', 'Right sidebar', 'Appearance', 'Settings', 'Feedback', 'Customize', 'Switch layouts',
      'Remove a widget', 'Add a widget', 'Resize a widget', 'Hide a card frame', 'Save your layout', 'Done']],
    ['goal-setter', 'Goals', {
      Journal: (p) => p.click('.qm-sidebar [data-tab="journal"]'),
      'Edit goals': clickSpot,
      'Add a daily goal': async (p) => {
        if (!(await p.locator('dialog.goals-dialog .gd-add-row input').count())) await p.click('dialog.goals-dialog .gd-add');
        await p.fill('dialog.goals-dialog .gd-add-row input', 'No trades in the first 5 minutes');
        await p.press('dialog.goals-dialog .gd-add-row input', 'Enter');
      },
      'All set': closeTopDialog,
    }, ['Journal', 'Habits and goals', 'Edit goals', 'Daily, weekly and monthly', 'Suggestions', 'Add a daily goal', 'All set']],
    ['first-entry', 'Journal', {
      Journal: (p) => p.click('.qm-sidebar [data-tab="journal"]'),
      'What you journal': clickSpot,
      'Your journal card': (p) => p.click('dialog.journal-fields-dialog [data-action="journal-fields-close"]'),
      'Journal now': clickSpot,
      'Journal this trade': journalTheDay,
      'Day journalled': async (p) => {
        // Shown on the day-complete view, whose Done ends the day although another day waits.
        assert.equal(await p.locator('dialog[open] .jc-window.stage-summary [data-done]').count(), 1);
        assert.equal(await p.locator('dialog[open] .jd-next').count(), 0);
        await clickSpot(p);
      },
    }, ['Journal', 'Trades to journal', 'What you journal', 'Your journal card', 'Journal now', 'Journal this trade', 'Day journalled']],
    ['first-card', 'Trading card', {
      Trades: (p) => p.click('.qm-sidebar [data-tab="trades"]'),
      'Pick a trade': clickSpot,
      'Your trading card': async (p) => {
        // The step points at the detail's own card, and its Add to Showcase (a losing trade asks which card).
        assert.equal(await p.evaluate(() => document.querySelector('.tour-spot').getBoundingClientRect().height
          >= document.querySelector('dialog.trade-detail-dialog[open] .td-showcase').getBoundingClientRect().height), true);
        await p.click('dialog.trade-detail-dialog[open] [data-action="td-showcase-add"]');
        if (await p.waitForSelector('#showcase-add-dialog[open]', { timeout: 2000 }).catch(() => null)) await p.click('#showcase-add-dialog [type="submit"]');
      },
      'In your Showcase': async (p) => {
        await clickSpot(p);
        await p.waitForSelector('main[data-page="showcase"]');
      },
    }, ['Trades', 'Pick a trade', 'Your trading card', 'In your Showcase']],
    ['day-one', 'Recaps', {
      Journal: (p) => p.click('.qm-sidebar [data-tab="journal"]'),
      'Write recap': async (p) => {
        await clickSpot(p);
        // The card's day (today) has no trades: the recap opens on the latest trading day with trades.
        await p.waitForSelector('#recap-dialog[open]');
        assert.equal(await p.getAttribute('#recap-dialog', 'data-key'), '2026-01-15');
      },
      'Close the day': closeTopDialog,
    }, ['Journal', 'Recaps', 'Write recap', 'Close the day']],
  ];

  // Steps whose element our pages do not show (yet), skipped by the engine: none.
  const missing = {};

  for (const [id, name, acts, all] of cases) {
    test(`the ${name} guide runs to its end`, async () => {
      // What the last guide unlocked through the page is celebrated there, not over this guide's steps.
      await markUnlocksSeen(server);
      const { page, errors } = await openPage(server, context);
      // Every guide starts away from its page, so its first step asks for the page.
      await page.click('.qm-sidebar [data-tab="achievements"]');
      const counters = [];
      const shown = await runGuide(page, id, acts, counters);
      const skipped = all.filter((t) => !shown.includes(t));
      if (skipped.length) console.log(`${name}: steps skipped for want of their element: ${skipped.join(', ')}`);
      assert.equal(shown[0], all[0], 'it starts on its first step');
      assert.deepEqual(skipped, missing[id] || [], `the steps shown: ${shown.join(' → ')}`);
      // The counter counts the steps shown, one after another.
      assert.deepEqual(counters, shown.map((_, i) => (shown.length > 1 ? `${name} · ${i + 1}/${shown.length}` : name)));
      assert.deepEqual(await ended(page), { active: false, layer: 0, noScroll: false });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('the journal guide opens the latest day with a trade to journal when its card was not opened', async () => {
    const { page, errors } = await openPage(server, context);
    await page.click('.qm-sidebar [data-tab="achievements"]');
    const day = await page.evaluate(async () => {
      const { journalIndex } = await import('/pages/journal/model.js');
      const { snapshot } = await import('/core/state.js');
      const { tradeDayKey } = await import('/core/format.js');
      return journalIndex(snapshot.full).waiting.map((row) => tradeDayKey(row)).sort().pop();
    });
    const shown = await runGuide(page, 'first-entry', {
      Journal: (p) => p.click('.qm-sidebar [data-tab="journal"]'),
      'What you journal': clickSpot,
      'Your journal card': (p) => p.click('dialog.journal-fields-dialog [data-action="journal-fields-close"]'),
      'Journal now': async (p) => {
        await p.evaluate(() => { qm.tour.tourState.skipAfterMs = 0; });
        await p.click('[data-tour="skip-step"]:visible');
      },
      'Journal this trade': async (p) => {
        assert.equal(await p.getAttribute('dialog[open] .jc-window', 'data-date'), day);
        // That day's recap is asked for: its entry stands in the card's timeline.
        assert.equal(await p.locator('dialog[open] .jc-window .jc-tl-recap').count(), 1);
        await closeTopDialog(p);
      },
    });
    assert.deepEqual(shown, ['Journal', 'Trades to journal', 'What you journal', 'Your journal card', 'Journal now', 'Journal this trade']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the dashboard guide recorded its four parts', async () => {
    const stored = (await invoke(server, 'get_user_settings')).gettingStarted;
    assert.deepEqual(stored.dashboard, { layout: true, remove: true, add: true, resize: true });
  });

  test('outside the recap guide a daily recap opens on the day asked for', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => qm.openRecap('daily', '2026-01-20'));
    await page.waitForSelector('#recap-dialog[open]');
    assert.equal(await page.getAttribute('#recap-dialog', 'data-key'), '2026-01-20');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a file chosen in the import guide is followed, once committed, by a step that ends on Done', async () => {
    const { page, errors } = await openPage(server, context);
    await page.click('.qm-sidebar [data-tab="achievements"]');
    await runGuide(page, 'first-import', {
      Trades: (p) => p.click('.qm-sidebar [data-tab="trades"]'),
      'Add trades': (p) => p.click('.qm-topbar [data-action="import-open"]'),
      'Your export file': (p) => p.setInputFiles('#import-file', {
        name: 'first.csv', mimeType: 'text/csv', buffer: Buffer.from('Date,Symbol,Side,Qty,Entry,Exit,P&L\n2026-01-16 09:30,ES,Long,1,5000,5002,100\n'),
      }),
    });
    await page.waitForFunction(() => !qm.imp.busy && qm.imp.csvText);
    await page.click('#importer-dialog .importer-actions .accent-btn');
    await page.waitForSelector('#import-commit');
    await page.waitForFunction(() => !qm.imp.busy);
    await page.click('#import-commit');
    assert.deepEqual(await followGuide(page, { 'Trades imported': clickSpot }), ['Trades imported']);
    assert.equal(await page.locator('dialog.importer-dialog').count(), 0, 'Done closed the dialog');
    assert.deepEqual(await ended(page), { active: false, layer: 0, noScroll: false });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the guides on an empty journal', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done' } });
    await invoke(server, 'save_user_setting', { key: 'gettingStarted', value: { welcomed: '2026-01-15T10:00:00.000Z' } });
    ({ browser, context } = await launchContext({ width: 1280, height: 900 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the Trades guide goes without selecting, and its counter counts the steps it shows', async () => {
    const { page, errors } = await openPage(server, context);
    await page.click('.qm-sidebar [data-tab="achievements"]');
    const counters = [];
    const shown = await runGuide(page, 'first-import', IMPORT_ACTS, counters);
    assert.deepEqual(shown, ['Trades', 'Your trades', 'Add trades', 'Your export file']);
    assert.deepEqual(counters, ['Trades · 1/4', 'Trades · 2/4', 'Trades · 3/4', 'Trades · 4/4']);
    assert.deepEqual(await ended(page), { active: false, layer: 0, noScroll: false });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
