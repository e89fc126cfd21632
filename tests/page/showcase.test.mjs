// The Showcase tab in Chromium over the real binary: the empty state, the toolbar's counts, filters,
// strategies and sorts, Pinned first and months, tiles drawn only near the view, the card dialog (options,
// pin, note, remove asked first, Save PNG into Downloads, refusals in its status line), adding a losing
// trade as a Lesson, and outside text (symbols, strategies, notes) kept as text.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, readUntil, recordPage, shortTexts, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';
const LONG = 'W'.repeat(32);

async function launch(options = {}) {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1.25, reducedMotion: 'reduce', ...options });
  return { browser, context };
}

async function openShowcase(server, context, { before: prepare } = {}) {
  const page = await context.newPage();
  const { errors, sent } = recordPage(page, { skip: ['read_trade_screenshot'], reviver: shortTexts });
  if (prepare) await prepare(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, frame, state, themes, sc, dialog] = await Promise.all([import('/core/prefs.js'), import('/frame/frame.js'), import('/core/state.js'),
      import('/frame/themes.js'), import('/pages/showcase/page.js'), import('/pages/showcase/card-dialog.js')]);
    window.qm = { prefs: prefs.prefs, switchTab: frame.switchTab, render: state.render, applyTheme: themes.applyTheme, ...sc, ...dialog };
  });
  await page.evaluate(() => { delete qm.prefs.showcase; });
  await page.click('.qm-sidebar [data-tab="showcase"]');
  await page.waitForSelector('main[data-page="showcase"] .sc-body, main[data-page="showcase"] .sc-loading.is-error');
  return { page, errors, sent };
}

const names = (sent, name) => sent.filter(([n]) => n === name);

async function shoot(page, name) {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => { qm.prefs.preset = t === 'light' ? 'daylight' : 'midnight'; qm.applyTheme(); }, theme);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => { qm.prefs.preset = 'midnight'; qm.applyTheme(); });
}

describe('the Showcase without cards', () => {
  let server;
  let ctx;
  before(async () => {
    server = await startServer();
    ctx = await launch({ viewport: { width: 800, height: 600 } });
  });
  after(async () => {
    await ctx.browser.close();
    await server.stop();
  });

  test('shows the empty state and goes to the Trades page', async () => {
    const { page, errors } = await openShowcase(server, ctx.context);
    assert.equal(await page.locator('.sc-empty h2').textContent(), 'Your Showcase is empty');
    assert.equal(await page.locator('.sc-empty li').nth(1).textContent(),
      'Trades you choose: open a trade, press Share card, then Add to Showcase. A losing trade can be saved as a Lesson with a note.');
    assert.equal(await page.locator('.sc-toolbar').count(), 0, 'no toolbar without cards');
    await shoot(page, 'showcase-empty');
    await page.click('[data-action="sc-go-trades"]');
    await page.waitForSelector('main[data-page="trades"]');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a failed read shows its text in place of the page', async () => {
    const { page } = await openShowcase(server, ctx.context, {
      before: (p) => p.route('**/ipc/read_showcase', (route) => route.fulfill({ status: 500, body: 'Database is busy' })),
    });
    await page.waitForSelector('.sc-loading.is-error');
    assert.equal(await page.locator('.sc-loading').textContent(), 'Database is busy');
    await page.close();
  });
});

describe('the Showcase with cards', () => {
  let server;
  let ctx;
  const ids = {};
  before(async () => {
    server = await startServer({ downloads: true });
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
    ids.es = await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout' });
    ids.hostile = await add({ date: '2024-02-10', time: '11:00', symbol: HOSTILE, entry: 100, exit: 110, setup: HOSTILE });
    ids.loss = await add({ date: '2024-03-06', time: '10:05', symbol: 'CL', entry: 80, exit: 79, setup: 'Fade' });
    ids.long = await add({ date: '2024-01-15', time: '15:00', symbol: LONG, entry: 10, exit: 12 });
    ids.spare = await add({ date: '2024-03-07', time: '10:00', symbol: 'NQ', side: 'Short', entry: 17000, exit: 16990 });
    ids.spareLoss = await add({ date: '2024-03-08', time: '10:00', symbol: 'GC', entry: 2000, exit: 1990 });
    await invoke(server, 'add_to_showcase', { rowIndex: ids.es, kind: 'trade', settings: {}, note: null });
    await invoke(server, 'add_to_showcase', { rowIndex: ids.hostile, kind: 'trade', settings: { cardStyle: 'violet' }, note: null });
    await invoke(server, 'add_to_showcase', { rowIndex: ids.loss, kind: 'lesson', settings: {}, note: `${HOSTILE} wait for the retest` });
    await invoke(server, 'add_to_showcase', { rowIndex: ids.long, kind: 'trade', settings: {}, note: null });
    ctx = await launch();
  });
  after(async () => {
    await ctx.browser.close();
    await server.stop();
  });

  test('the toolbar counts, filters, strategies and sorts, saved in the preferences', async () => {
    const { page, errors } = await openShowcase(server, ctx.context);
    assert.deepEqual(await page.locator('.sc-filter').allTextContents(), ['All 4', 'Trades 3', 'Lessons 1', 'Daily 0', 'Weekly 0', 'Monthly 0']);
    assert.deepEqual(await page.locator('.sc-month > h2').allTextContents(), ['March 2024', 'February 2024', 'January 2024']);
    assert.deepEqual(await page.locator('[data-on-change="sc-strategy"] option').allTextContents(), ['All strategies', HOSTILE, 'Breakout', 'Fade']);
    await page.click('.sc-filter[data-filter="lesson"]');
    assert.deepEqual(await page.locator('.sc-tile').evaluateAll((t) => t.map((e) => e.dataset.cardId)), [`trade-${ids.loss}`]);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.filter), 'lesson', 'focus stays on the filter');
    await page.click('.sc-filter[data-filter="daily"]');
    assert.equal(await page.locator('.sc-none').textContent(), 'No cards match these filters. Show all cards');
    await page.click('[data-action="sc-show-all"]');
    await page.selectOption('[data-on-change="sc-strategy"]', HOSTILE);
    assert.equal(await page.locator('.sc-tile').count(), 1);
    assert.equal(await page.locator('.sc-tile-title').textContent(), `${HOSTILE.toUpperCase()} Long`);
    await page.selectOption('[data-on-change="sc-strategy"]', 'all');
    await page.selectOption('[data-on-change="sc-sort"]', 'oldest');
    assert.deepEqual(await page.locator('.sc-month > h2').allTextContents(), ['January 2024', 'February 2024', 'March 2024']);
    await page.selectOption('[data-on-change="sc-sort"]', 'best');
    assert.deepEqual(await page.evaluate(() => qm.prefs.showcase), { filter: 'all', strategy: 'all', sort: 'best' });
    await page.selectOption('[data-on-change="sc-sort"]', 'newest');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('tiles are named for what they show, and drawn cards replace the text', async () => {
    const { page, errors } = await openShowcase(server, ctx.context);
    assert.equal(await page.locator(`[data-card-id="trade-${ids.es}"] .sc-tile-open`).getAttribute('aria-label'), 'Trade: ES Long, +$4.00');
    assert.equal(await page.locator(`[data-card-id="trade-${ids.loss}"] .sc-tile-open`).getAttribute('aria-label'), 'Lesson: CL Long, -$1.00');
    await page.waitForFunction(() => document.querySelectorAll('.sc-tile.is-drawn').length === 4, null, { timeout: 15000 });
    // Tiles keep only the pixels they show: the canvas is the tile's width times the pixel ratio.
    const sizes = await page.locator('.sc-tile').evaluateAll((tiles) => tiles.map((t) => [t.querySelector('canvas').width, Math.round(t.querySelector('.sc-tile-open').clientWidth * devicePixelRatio)]));
    for (const [canvas, shown] of sizes) assert.ok(canvas <= Math.max(shown, 160) && canvas < 1080, `tile ${canvas} for ${shown}`);
    await shoot(page, 'showcase-grid');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('only tiles near the view are drawn', async () => {
    const { context, browser } = await launch({ viewport: { width: 500, height: 420 } });
    try {
      const { page } = await openShowcase(server, context);
      await page.waitForFunction(() => document.querySelectorAll('.sc-tile.is-drawn').length >= 1, null, { timeout: 15000 });
      await page.waitForTimeout(800);
      const drawn = await page.locator('.sc-tile.is-drawn').count();
      assert.ok(drawn < 4, `${drawn} tiles drawn in a small window`);
      await page.locator('.sc-tile').last().scrollIntoViewIfNeeded();
      await page.waitForFunction(() => document.querySelectorAll('.sc-tile.is-drawn').length === 4, null, { timeout: 15000 });
    } finally {
      await browser.close();
    }
  });

  test('the card dialog: options, pin, note, Save PNG, and remove asked first', async () => {
    const { page, errors, sent } = await openShowcase(server, ctx.context);
    await page.click(`[data-card-id="trade-${ids.loss}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog[open] .sc-dialog-canvas:not([hidden])');
    assert.equal(await page.locator('#showcase-dialog-title').textContent(), 'CL Long');
    assert.equal(await page.locator('.sc-dialog-canvas').getAttribute('aria-label'), 'Lesson card: CL Long, -$1.00');
    assert.equal(await page.locator('#sc-note-text').inputValue(), `${HOSTILE} wait for the retest`);
    assert.equal(await page.locator('.sc-dialog-side > .sc-hint').textContent(), 'Paste a screenshot with Ctrl+V to add it.');
    const before = await page.locator('.sc-dialog-canvas').evaluate((c) => c.height);
    await page.click('#showcase-dialog .sc-switch:has([data-card-option="details"])');
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'Card updated.');
    assert.equal(names(sent, 'update_showcase_card').at(-1)[1].settings.details, false);
    await page.waitForFunction((h) => document.querySelector('.sc-dialog-canvas').height === h - 152, before);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardOption), 'details', 'focus returns to the switch');
    await page.click('#showcase-dialog [data-unit="pct"]');
    await page.waitForFunction(() => document.querySelector('[data-unit="pct"]').getAttribute('aria-pressed') === 'true');
    assert.deepEqual(names(sent, 'update_showcase_card').at(-1)[1].settings.unit, 'pct');
    assert.equal(await page.locator('[data-unit="r"]').isDisabled(), true, 'R needs a stop');
    await shoot(page, 'showcase-card-dialog');

    await page.fill('#sc-note-text', 'Wait for the retest');
    await page.click('.sc-note button');
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'Note saved.');
    await page.click('.sc-pin-btn');
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'Pinned to the top of your Showcase.');
    assert.equal(await page.locator('.sc-pin-btn').textContent(), '📌 Pinned');

    await page.click('.sc-save');
    await page.waitForFunction(() => /^Saved to /.test(document.querySelector('.sc-dialog-status').textContent));
    const status = await page.locator('.sc-dialog-status').textContent();
    assert.match(status, /^Saved to Downloads: Quillmark CL 2024-03-06 lesson.*\.png$/);
    const files = readdirSync(join(server.root, 'Downloads')).filter((f) => f.startsWith('Quillmark CL'));
    assert.equal(files.length, 1);
    assert.deepEqual([...readFileSync(join(server.root, 'Downloads', files[0])).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);

    await page.click('.sc-dialog-close');
    // Pinned comes first.
    assert.equal(await page.locator('.sc-month').first().locator('h2').textContent(), 'Pinned');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a trade or lesson card opens with the focus on its heading, kept there once its screenshots are in', async () => {
    const { page, errors } = await openShowcase(server, ctx.context);
    for (const id of [ids.es, ids.loss]) {
      // Each drawing of the dialog head is counted: the first on opening, the next when the screenshots arrive.
      await page.evaluate(() => {
        window.closeDrawn = 0;
        window.closeWatch?.disconnect();
        window.closeWatch = new MutationObserver((records) => {
          for (const r of records) for (const n of r.addedNodes) if (n instanceof Element && n.matches('.sc-dialog-head')) window.closeDrawn += 1;
        });
        window.closeWatch.observe(document.body, { childList: true, subtree: true });
      });
      await page.click(`[data-card-id="trade-${id}"] .sc-tile-open`);
      await page.waitForFunction(() => window.closeDrawn >= 2);
      const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.outerHTML.slice(0, 80));
      const onHeading = await page.waitForFunction(() => document.activeElement?.matches('#showcase-dialog #showcase-dialog-title'), null, { timeout: 5000 }).then(() => 'the heading', focused);
      assert.equal(onHeading, 'the heading', `card of trade ${id}`);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#showcase-dialog[open]', { state: 'detached' });
    }
    await page.evaluate(() => window.closeWatch.disconnect());
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('refusals stay in the dialog status; Save works again afterwards', async () => {
    const { page } = await openShowcase(server, ctx.context);
    const refusals = ['The export is too large', 'Use a file name with letters, numbers, spaces, dots, dashes or underscores',
      'The Downloads folder could not be found', 'The export could not be saved: disk full', 'Only PNG images can be saved', 'The image data could not be read'];
    await page.click(`[data-card-id="trade-${ids.es}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog[open] .sc-save:not([disabled])');
    for (const text of refusals) {
      await page.route('**/ipc/export_image', (route) => route.fulfill({ status: 500, body: text }));
      await page.click('.sc-save');
      await page.waitForFunction((t) => document.querySelector('.sc-dialog-status').textContent === t, text);
      assert.equal(await page.locator('.sc-dialog-status').getAttribute('class'), 'account-status sc-dialog-status is-error');
      assert.equal(await page.locator('.sc-save').isDisabled(), false, text);
      await page.unroute('**/ipc/export_image');
    }
    await page.route('**/ipc/update_showcase_card', (route) => route.fulfill({ status: 500, body: 'This card is no longer in your Showcase' }));
    await page.click('.sc-pin-btn');
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'This card is no longer in your Showcase');
    assert.equal(await page.locator('.sc-pin-btn').textContent(), 'Pin', 'nothing else changes');
    await page.close();
  });

  test('a canvas that cannot draw text hides the card and disables Copy and Save', async () => {
    const { page } = await openShowcase(server, ctx.context, {
      before: (p) => p.addInitScript(() => { HTMLCanvasElement.prototype.getContext = () => null; }),
    });
    await page.click(`[data-card-id="trade-${ids.es}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog .sc-undrawn:not([hidden])');
    assert.equal(await page.locator('.sc-undrawn').textContent(), 'The card cannot be drawn in this window.');
    assert.equal(await page.locator('.sc-dialog-canvas').isHidden(), true);
    assert.deepEqual([await page.locator('.sc-copy').isDisabled(), await page.locator('.sc-save').isDisabled()], [true, true]);
    assert.equal(await page.locator('.sc-tile.is-drawn').count(), 0, 'tiles keep their text version');
    await page.close();
  });

  test('removing asks first; a paste after the dialog closed adds nothing', async () => {
    const { page, sent } = await openShowcase(server, ctx.context);
    await page.click(`[data-card-id="trade-${ids.long}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog[open]');
    await page.click('.sc-remove');
    assert.equal(await page.locator('.sc-remove').textContent(), 'Remove card?');
    assert.equal(await page.locator('.sc-dialog-status').textContent(), 'You can add the trade again later.');
    assert.equal(names(sent, 'remove_showcase_card').length, 0);
    await page.click('.sc-remove');
    await page.waitForSelector('#showcase-dialog', { state: 'detached' });
    assert.deepEqual(names(sent, 'remove_showcase_card').at(-1)[1], { id: `trade-${ids.long}` });
    assert.equal(await page.locator(`[data-card-id="trade-${ids.long}"]`).count(), 0);
    // A pasted image once no card is open goes nowhere.
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 4;
      canvas.height = 4;
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      const data = new DataTransfer();
      data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    });
    await page.waitForTimeout(300);
    assert.equal(names(sent, 'add_trade_screenshot').length, 0);
    await page.close();
  });

  test('a pasted image joins the open trade card, which shows it', async () => {
    const { page, sent } = await openShowcase(server, ctx.context);
    await page.click(`[data-card-id="trade-${ids.es}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog[open] .sc-dialog-canvas:not([hidden])');
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 320;
      canvas.height = 200;
      const g = canvas.getContext('2d');
      g.fillStyle = '#2a6';
      g.fillRect(0, 0, 320, 200);
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      const data = new DataTransfer();
      data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
      document.querySelector('#showcase-dialog').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    });
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'Screenshot added to the card.');
    const settings = names(sent, 'update_showcase_card').at(-1)[1].settings;
    assert.equal(settings.shot, true);
    assert.ok(settings.shotId, 'the new screenshot is named');
    assert.equal(await page.locator('.sc-shot-delete').textContent(), 'Delete screenshot');
    await page.click('.sc-shot-delete');
    assert.equal(await page.locator('.sc-dialog-status').textContent(), 'The screenshot is deleted from the trade as well.');
    await page.click('.sc-shot-delete');
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'Screenshot deleted.');
    assert.equal(names(sent, 'update_showcase_card').at(-1)[1].settings.shotId, undefined);
    await page.close();
  });

  test('a losing trade asks Lesson or Trade card; a winning one is added at once', async () => {
    const { page, sent } = await openShowcase(server, ctx.context);
    const reports = [];
    await page.exposeFunction('report', (text, isError) => reports.push([text, Boolean(isError)]));
    const pending = page.evaluate((row) => qm.addToShowcase(row, { cardStyle: 'navy' }, (t, e) => window.report(t, e)), ids.spareLoss);
    await page.waitForSelector('.showcase-add-dialog[open]');
    assert.equal(await page.locator('#showcase-add-title').textContent(), 'Add GC to your Showcase');
    assert.equal(await page.evaluate(() => document.activeElement.tagName), 'TEXTAREA');
    await shoot(page, 'showcase-add-dialog');
    await page.fill('.sc-add-note textarea', 'Respect the stop');
    await page.click('.showcase-add-dialog button[type="submit"]');
    assert.equal(await pending, true);
    assert.deepEqual(names(sent, 'add_to_showcase').at(-1)[1], { rowIndex: ids.spareLoss, kind: 'lesson', settings: { cardStyle: 'navy' }, note: 'Respect the stop' });
    assert.equal(await page.evaluate((row) => qm.addToShowcase(row, {}, (t, e) => window.report(t, e)), ids.spare), true);
    assert.equal(names(sent, 'add_to_showcase').at(-1)[1].kind, 'trade');
    // The reports come back through the exposed function, each a round trip of its own.
    await readUntil(() => reports.length, (n) => n >= 2);
    assert.deepEqual(reports, [['Saved to your Showcase as a Lesson.', false], ['Added to your Showcase.', false]]);
    // Cancelling the choice adds nothing.
    await invoke(server, 'remove_showcase_card', { id: `trade-${ids.spareLoss}` });
    const cancelled = page.evaluate((row) => qm.addToShowcase(row, {}, () => {}), ids.spareLoss);
    await page.waitForSelector('.showcase-add-dialog[open]');
    await page.click('.showcase-add-dialog [data-action="sc-add-close"]');
    assert.equal(await cancelled, false);
    await page.close();
  });

  test('new unlocks: three show as one group card, marked seen when queued; a hostile title stays text', async () => {
    const { page, sent } = await openShowcase(server, ctx.context);
    await page.evaluate(async () => { Object.assign(qm, await import('/pages/showcase/celebrate.js')); });
    await page.evaluate(() => qm.celebrateAchievements(['first-import', 'first-card', 'make-it-yours', 'not-an-achievement']));
    await page.waitForSelector('#unlock-dialog[open]');
    await page.hover('#unlock-dialog #unlock-title');
    assert.deepEqual(names(sent, 'mark_achievements_seen').at(-1)[1], { ids: ['first-import', 'first-card', 'make-it-yours'] });
    assert.equal(await page.locator('.unlock-eyebrow').textContent(), 'New achievements');
    assert.equal(await page.locator('#unlock-title').textContent(), '3 achievements unlocked');
    assert.equal(await page.locator('.unlock-line').textContent(), 'First Import, First Card, Make It Yours');
    // The XP those medals gave plays once in the card (still, with reduced motion).
    await page.waitForSelector('#unlock-dialog .xp-scene.is-still');
    assert.match(await page.locator('.xp-scene').getAttribute('aria-label'), /^XP earned: \d+$/);
    assert.ok((await page.locator('.xp-lines li').count()) >= 1);
    assert.deepEqual(names(sent, 'sync_xp').at(-1)[1], { kinds: ['achievement', 'bonus'] });
    await shoot(page, 'showcase-unlock-group');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    // A celebrated unlock is not shown again in this page's life; a single one shows its hint.
    await page.evaluate(() => qm.celebrateAchievements(['first-import', 'goal-setter']));
    await page.waitForSelector('#unlock-dialog[open]');
    // The pointer on the card holds it open through the screenshots (it closes 9 s after the pointer leaves).
    await page.hover('#unlock-dialog #unlock-title');
    assert.deepEqual([await page.locator('.unlock-eyebrow').textContent(), await page.locator('#unlock-title').textContent(), await page.locator('.unlock-line').textContent()],
      ['Achievement unlocked', 'Goal Setter', 'Set up a daily personal goal']);
    assert.equal(await page.locator('#unlock-dialog .xp-scene').count(), 0, 'XP already shown is not shown again');
    await shoot(page, 'showcase-unlock');
    await page.click('.unlock-nice');
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    assert.equal(names(sent, 'mark_achievements_seen').length, 2);
    await page.close();
  });
});

describe('medals earned on a card', () => {
  let server;
  let ctx;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    // Two red days and a green one: Comeback puts the green day's trade in the Showcase with its badge.
    for (const [date, exit] of [['2024-03-04', 4990], ['2024-03-05', 4990], ['2024-03-06', 5010]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date, time: '09:30', symbol: 'ES', entry: 5000, exit } });
    }
    ctx = await launch({ viewport: { width: 1400, height: 900 }, deviceScaleFactor: 1 });
  });
  after(async () => {
    await ctx.browser.close();
    await server.stop();
  });

  test('a tile\'s badge and the card\'s "Earned here" open the Achievements tab at the medal; the card and share dialogs keep off their edges', async () => {
    const { page, errors } = await openShowcase(server, ctx.context);
    const badge = page.locator('.sc-tile .sc-badge');
    assert.deepEqual(await badge.evaluate((b) => [b.tagName, b.textContent, b.title]), ['BUTTON', '★ Comeback', 'View on the Achievements page']);
    await badge.click();
    await page.waitForSelector('#ach-dialog[open]');
    assert.equal(await page.locator('#ach-dialog-title').textContent(), 'Comeback');
    await page.keyboard.press('Escape');

    await page.click('.qm-sidebar [data-tab="showcase"]');
    await page.click('.sc-tile .sc-tile-open');
    await page.waitForSelector('#showcase-dialog[open] .sc-earned');
    const row = page.locator('#showcase-dialog .sc-earned button');
    assert.deepEqual(await row.evaluate((b) => [b.querySelector('.ach-medal.is-won') !== null, b.querySelector('b').textContent, b.querySelector('small').textContent]),
      [true, 'Comeback', 'March 6, 2024']);
    // The head's eyebrow and the actions sit inside the dialog's padding, not on its edge.
    const inset = (dialog, inner) => page.evaluate(([d, i]) => {
      const box = document.querySelector(d).getBoundingClientRect();
      const r = document.querySelector(i).getBoundingClientRect();
      return Math.min(r.left - box.left, box.right - r.right) >= 20;
    }, [dialog, inner]);
    assert.deepEqual([await inset('#showcase-dialog', '.importer-eyebrow'), await inset('#showcase-dialog', '.sc-save')], [true, true]);
    await shoot(page, 'showcase-card-earned');
    await row.click();
    await page.waitForSelector('#ach-dialog[open]');
    assert.equal(await page.locator('#showcase-dialog[open]').count(), 0, 'the card dialog closed');
    assert.equal(await page.locator('#ach-dialog-title').textContent(), 'Comeback');
    await page.keyboard.press('Escape');

    await page.evaluate(async (rowIndex) => (await import('/pages/showcase/share-dialog.js')).openTradeShare(rowIndex), 4);
    await page.waitForSelector('#trade-share-dialog[open]');
    assert.deepEqual([await inset('#trade-share-dialog', '.importer-eyebrow'), await inset('#trade-share-dialog', '.tsh-save')], [true, true]);
    await shoot(page, 'trade-share-padded');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('recap and day cards on the Showcase', () => {
  let server;
  let ctx;
  const WEEK = '2024-W19';
  const DAY = '2024-05-07';
  before(async () => {
    server = await startServer({ downloads: true });
    const account = await createAccount(server, 'Main');
    const add = (t) => invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '09:30', ...t } });
    await add({ date: '2024-05-06', symbol: 'ES', entry: 10, exit: 14 });
    await add({ date: DAY, symbol: HOSTILE, side: 'Short', entry: 20, exit: 21 });
    await add({ date: DAY, time: '13:00', symbol: 'CL', entry: 70, exit: 70.5 });
    // A closed week brings its Results and Process cards by itself; the day is added by hand.
    await invoke(server, 'save_recap', { recap: { period: 'weekly', periodKey: WEEK, rating: null, wentWell: 'Patient', improve: '', focus: '', notes: '' } });
    await invoke(server, 'add_day_to_showcase', { date: DAY });
    ctx = await launch();
  });
  after(async () => {
    await ctx.browser.close();
    await server.stop();
  });

  test('week and day cards are drawn on their tiles, in the card dialog and in the saved PNG', async () => {
    const { page, errors, sent } = await openShowcase(server, ctx.context);
    const tiles = [`weekly-results-${WEEK}`, `weekly-process-${WEEK}`, `daily-results-${DAY}`];
    assert.deepEqual((await page.locator('.sc-tile').evaluateAll((t) => t.map((e) => e.dataset.cardId))).sort(), [...tiles].sort());
    await page.waitForFunction((ids) => ids.every((id) => document.querySelector(`.sc-tile.is-drawn[data-card-id="${id}"]`)), tiles, { timeout: 20000 });
    for (const id of tiles) {
      const [shown, text] = await page.locator(`[data-card-id="${id}"]`).evaluate((t) => [!t.querySelector('canvas').hidden, t.querySelector('canvas').width > 0]);
      assert.deepEqual([shown, text], [true, true], id);
    }
    // The week's figures are read once for both of its cards; the day's story once.
    const reads = (name, key) => names(sent, name).filter(([, a]) => a.periodKey === key).map(([, a]) => a);
    const batched = names(sent, 'read_recap_cards').flatMap(([, a]) => a.cards).filter((c) => c.periodKey === WEEK);
    assert.deepEqual([...reads('read_recap_card', WEEK), ...batched], [{ period: 'weekly', periodKey: WEEK }]);
    assert.deepEqual(reads('read_recap', DAY), [{ period: 'daily', periodKey: DAY }]);
    await shoot(page, 'showcase-recap-tiles');

    await page.click(`[data-card-id="daily-results-${DAY}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog[open] .sc-dialog-canvas:not([hidden])');
    assert.deepEqual(await page.locator('.sc-dialog-canvas').evaluate((c) => [c.width, c.height]), [1080, 1350]);
    assert.equal(await page.locator('.sc-undrawn').isHidden(), true);
    assert.equal(await page.locator('.sc-open-source').textContent(), 'Open daily recap');
    await shoot(page, 'showcase-day-card');
    await page.click('.sc-save');
    await page.waitForFunction(() => /^Saved to /.test(document.querySelector('.sc-dialog-status').textContent));
    const file = (await page.locator('.sc-dialog-status').textContent()).replace(/^Saved to Downloads: /, '');
    const bytes = readFileSync(join(server.root, 'Downloads', file));
    assert.deepEqual([bytes.subarray(1, 4).toString(), bytes.readUInt32BE(16), bytes.readUInt32BE(20)], ['PNG', 1080, 1350]);

    // A week's Process card: an option redraws it from a fresh read of the payload's figures.
    await page.click('.sc-dialog-close');
    await page.click(`[data-card-id="weekly-process-${WEEK}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog[open] .sc-dialog-canvas:not([hidden])');
    assert.equal(await page.locator('#showcase-dialog [data-card-option="best"]').count(), 0, 'no best trade on a Process card');
    await page.click('#showcase-dialog .sc-switch:has([data-card-option="name"])');
    await page.waitForFunction(() => document.querySelector('.sc-dialog-status').textContent === 'Card updated.');
    assert.equal(names(sent, 'update_showcase_card').at(-1)[1].settings.name, false);
    await page.waitForSelector('#showcase-dialog .sc-dialog-canvas:not([hidden])');
    await page.click('.sc-open-source');
    await page.waitForSelector('dialog.recap-dialog[open]');
    assert.deepEqual(names(sent, 'read_recap').at(-1)[1], { period: 'weekly', periodKey: WEEK });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a day whose story cannot be read keeps its text tile and its dialog says so', async () => {
    const { page } = await openShowcase(server, ctx.context, {
      before: (p) => p.route('**/ipc/read_recap', (route) => route.fulfill({ status: 400, body: 'Database is busy' })),
    });
    await page.waitForSelector(`.sc-tile.is-drawn[data-card-id="weekly-results-${WEEK}"]`, { timeout: 20000 });
    await page.click(`[data-card-id="daily-results-${DAY}"] .sc-tile-open`);
    await page.waitForSelector('#showcase-dialog .sc-undrawn:not([hidden])');
    assert.deepEqual([await page.locator('.sc-copy').isDisabled(), await page.locator('.sc-save').isDisabled()], [true, true]);
    assert.equal(await page.locator(`.sc-tile.is-drawn[data-card-id="daily-results-${DAY}"]`).count(), 0);
    assert.equal(await page.locator(`[data-card-id="daily-results-${DAY}"] .sc-tile-text`).isVisible(), true);
    await page.close();
  });
});

describe('a Showcase of many cards', () => {
  let server;
  let ctx;
  const MONTHS = 16;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    // Three trade cards a month over 16 months: more than the page puts in at once.
    for (let m = 0; m < MONTHS; m += 1) {
      const month = `${2022 + Math.floor(m / 12)}-${String((m % 12) + 1).padStart(2, '0')}`;
      for (let d = 1; d <= 3; d += 1) {
        const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: `${month}-0${d}`, time: '10:00', symbol: `S${m}X${d}`, entry: 10, exit: 11 } });
        await invoke(server, 'add_to_showcase', { rowIndex, kind: 'trade', settings: {}, note: null });
      }
    }
    ctx = await launch();
  });
  after(async () => {
    await ctx.browser.close();
    await server.stop();
  });

  test('months past the first screens get their tiles as they come near the view, and are drawn there', async () => {
    const { page, errors } = await openShowcase(server, ctx.context);
    const headings = await page.locator('.sc-month > h2').allTextContents();
    assert.equal(headings.length, MONTHS, 'every month is headed from the start');
    assert.deepEqual(headings.slice(0, 2), ['April 2023', 'March 2023']);
    const first = await page.locator('.sc-tile').count();
    assert.ok(first < MONTHS * 3 && first >= 12, `${first} tiles at first`);
    assert.ok(await page.locator('.sc-month.is-pending .sc-tile').count() === 0);
    await page.waitForFunction(() => document.querySelectorAll('.sc-tile.is-drawn').length >= 4, null, { timeout: 20000 });
    // Scrolling to the oldest month fills it in and draws its cards.
    await page.locator('.sc-month').last().scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.querySelectorAll('.sc-month:last-child .sc-tile.is-drawn').length === 3, null, { timeout: 20000 });
    assert.deepEqual(await page.locator('.sc-month').last().locator('.sc-tile-title').allTextContents(), ['S0X3 Long', 'S0X2 Long', 'S0X1 Long']);
    assert.ok(await page.locator('.sc-tile').count() > first);
    // A filter change draws the page again from its first screens, with the drawn cards kept.
    await page.locator('.sc-toolbar').scrollIntoViewIfNeeded();
    await page.click('.sc-filter[data-filter="trade"]');
    assert.ok(await page.locator('.sc-tile').count() < MONTHS * 3);
    assert.ok(await page.locator('.sc-tile.is-drawn').count() >= 4, 'cards drawn before show at once');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the Execution levels of trade tiles', () => {
  let server;
  let ctx;
  const ids = {};
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '10:00', entry: 10, exit: 11, ...t } })).rowIndex;
    ids.clean = await add({ date: '2024-03-04', symbol: 'ES' });
    ids.partly = await add({ date: '2024-03-05', symbol: 'NQ' });
    ids.open = await add({ date: '2024-03-06', symbol: 'CL' });
    await invoke(server, 'save_trade_journal', { rowIndex: ids.clean, data: { planFollowed: 'yes', mindset: 'calm' } });
    await invoke(server, 'save_trade_journal', { rowIndex: ids.partly, data: { planFollowed: 'partly', mindset: 'calm' } });
    for (const row of Object.values(ids)) await invoke(server, 'add_to_showcase', { rowIndex: row, kind: 'trade', settings: {}, note: null });
    ctx = await launch();
  });
  after(async () => {
    await ctx.browser.close();
    await server.stop();
  });

  const levels = (page) => page.evaluate(async (rows) => {
    window.qmShare = (await import('/pages/showcase/share-card.js')).tradeShare;
    return rows.map((row) => qmShare.execution.get(row));
  }, [ids.clean, ids.partly, ids.open]);

  test('are read for every journalled trade in view at once, as their journal sessions grade them', async () => {
    const { page, errors, sent } = await openShowcase(server, ctx.context);
    await page.waitForFunction(() => document.querySelectorAll('.sc-tile.is-drawn').length === 3, null, { timeout: 20000 });
    assert.equal(names(sent, 'journal_session').length, 0, 'no day read per trade');
    const asked = names(sent, 'journal_cards');
    assert.equal(asked.length, 1, JSON.stringify(asked));
    assert.deepEqual(asked[0][1].rowIndices.slice().sort((a, b) => a - b), [ids.clean, ids.partly]);
    // The same grades as the days' own sessions.
    const graded = [];
    for (const [row, date] of [[ids.clean, '2024-03-04'], [ids.partly, '2024-03-05']]) {
      const session = await invoke(server, 'journal_session', { accountId: 'all', date, mindsetOn: asked[0][1].mindsetOn });
      graded.push(session.trades.find((t) => t.rowIndex === row).grade.level);
    }
    assert.deepEqual(await levels(page), [...graded, undefined]);
    assert.deepEqual(graded, [5, 3]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a failed read draws the tiles without levels and is asked again next time', async () => {
    let refused = 0;
    const { page, errors, sent } = await openShowcase(server, ctx.context, {
      before: (p) => p.route('**/ipc/journal_cards', (route) => {
        if (refused++ === 0) return route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' });
        return route.continue();
      }),
    });
    await page.waitForFunction(() => document.querySelectorAll('.sc-tile.is-drawn').length === 3, null, { timeout: 20000 });
    // The tiles were drawn from the refused read; nothing of it is kept, so the next payload's drawing
    // reads the levels again (a kept failure would leave them at 0 for the page's life).
    await levels(page);
    await page.evaluate(() => qm.loadShowcase());
    await page.waitForFunction((rows) => rows.every((row) => typeof qmShare.execution.get(row) === 'number'), [ids.clean, ids.partly], { timeout: 20000 });
    assert.deepEqual(await levels(page), [5, 3, undefined]);
    assert.ok(names(sent, 'journal_cards').length >= 2);
    assert.ok(refused >= 2);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
