// The ways into the Showcase and the share dialog from elsewhere, in Chromium over the real binary: the
// trade detail's Showcase panel (its full-size card, Add, Save PNG into Downloads, View in Showcase, the
// Lesson question for a losing trade) and the journal card's share link after a save, with hostile symbols
// kept as text.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, recordPage, shortTexts, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openPage(server, context) {
  const page = await context.newPage();
  const { errors, sent } = recordPage(page, { reviver: shortTexts });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, themes, detail, session, state] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js'),
      import('/dialogs/trade-detail.js'), import('/pages/journal/session.js'), import('/pages/journal/session-state.js')]);
    window.qm = { prefs: prefs.prefs, applyTheme: themes.applyTheme, ...detail, ...session, ...state };
    delete qm.prefs.tradeShare;
  });
  return { page, errors, sent };
}

async function shoot(page, name) {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => { qm.prefs.preset = t === 'light' ? 'daylight' : 'midnight'; qm.applyTheme(); }, theme);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => { qm.prefs.preset = 'midnight'; qm.applyTheme(); });
}

async function openDetail(page, row) {
  await page.evaluate((r) => qm.openTradeDetail(r), row);
  await page.waitForSelector('#trade-detail-dialog[open] .td-showcase .td-card:not([hidden])');
}

async function closeDetail(page) {
  await page.evaluate(() => document.querySelector('#trade-detail-dialog')?.close());
  await page.waitForSelector('#trade-detail-dialog', { state: 'detached' });
}

const panel = (page) => page.evaluate(() => {
  const p = document.querySelector('#trade-detail-dialog .td-showcase');
  return p && { saved: p.classList.contains('is-saved'), heading: p.querySelector('h3').textContent, buttons: [...p.querySelectorAll('button')].map((b) => b.textContent) };
});

describe('the trade detail and the journal card lead into the Showcase', () => {
  let server;
  let browser;
  let context;
  const ids = {};
  before(async () => {
    server = await startServer({ prepare: (dataFolder) => mkdirSync(join(dataFolder, '..', '..', 'Downloads'), { recursive: true }) });
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 2, side: 'Long', account, ...t } })).rowIndex;
    ids.es = await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 });
    ids.loss = await add({ date: '2024-03-05', time: '11:00', symbol: 'CL', entry: 80, exit: 79 });
    // Before ES on its day: saving it moves the journal card on to ES, with the saved one's link.
    ids.hostile = await add({ date: '2024-03-04', time: '09:00', symbol: HOSTILE, entry: 100, exit: 110 });
    const { chromium } = require('playwright-core');
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
    context = await browser.newContext({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1.25, reducedMotion: 'reduce' });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the Showcase panel: a full-size card shown small; Add, then Save PNG and View in Showcase', async () => {
    const { page, errors, sent } = await openPage(server, context);
    await openDetail(page, ids.es);
    assert.deepEqual(await panel(page), { saved: false, heading: 'Make it a trading card', buttons: ['Add to Showcase'] });
    const card = page.locator('#trade-detail-dialog .td-card');
    assert.equal(await card.evaluate((c) => c.width), 1080, 'drawn at full size');
    assert.equal(Math.round((await card.boundingBox()).width) <= 90, true, 'shown small');
    // It sits after the trade's facts, before the screenshots.
    assert.equal(await page.evaluate(() => document.querySelector('#trade-detail-dialog .td-showcase').nextElementSibling.classList.contains('trade-shots')), true);
    await shoot(page, 'trade-detail-showcase');

    await page.click('#trade-detail-dialog [data-action="td-showcase-add"]');
    await page.waitForFunction(() => document.querySelector('#trade-detail-dialog .trade-detail-status')?.textContent === 'Added to your Showcase.');
    // The panel shows the card saved, with the way to the Showcase (where the card guide goes on).
    assert.deepEqual(await panel(page), { saved: true, heading: '✓ In your Showcase', buttons: ['Save PNG', 'View in Showcase'] });
    assert.equal(await page.locator('#trade-detail-dialog .td-showcase.is-added [data-open-showcase]').count(), 1);
    assert.equal(await page.locator('#trade-detail-dialog .trade-share').count(), 0, 'and the Share card button');
    const added = sent.filter(([n]) => n === 'add_to_showcase').map(([, a]) => a);
    assert.equal(added.length, 1);
    assert.deepEqual([added[0].rowIndex, added[0].kind, added[0].settings.shotId], [ids.es, 'trade', null]);
    await closeDetail(page);

    await openDetail(page, ids.es);
    assert.deepEqual(await panel(page), { saved: true, heading: '✓ In your Showcase', buttons: ['Save PNG', 'View in Showcase'] });
    await shoot(page, 'trade-detail-showcase-saved');
    await page.click('#trade-detail-dialog .td-showcase-save');
    await page.waitForFunction(() => /^Saved to Downloads: Quillmark ES 2024-03-04/.test(document.querySelector('#trade-detail-dialog .trade-detail-status')?.textContent || ''));
    const file = readdirSync(join(server.root, 'Downloads')).find((f) => f.startsWith('Quillmark ES 2024-03-04'));
    const png = readFileSync(join(server.root, 'Downloads', file));
    assert.equal(png.readUInt32BE(16), 1080, 'the saved image is the full card');

    await page.click('#trade-detail-dialog [data-action="td-showcase-view"]');
    await page.waitForSelector('#showcase-dialog[open]');
    assert.equal(await page.locator('#trade-detail-dialog').count(), 0);
    assert.equal(await page.locator('main[data-page="showcase"]').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a losing trade asks Lesson or Trade card first; cancelling leaves the panel as it was', async () => {
    const { page, errors, sent } = await openPage(server, context);
    await openDetail(page, ids.loss);
    await page.click('#trade-detail-dialog [data-action="td-showcase-add"]');
    await page.waitForSelector('.showcase-add-dialog[open]');
    await page.click('.showcase-add-dialog [data-action="sc-add-close"]');
    await page.waitForSelector('.showcase-add-dialog', { state: 'detached' });
    assert.deepEqual(await panel(page), { saved: false, heading: 'Make it a trading card', buttons: ['Add to Showcase'] });
    assert.equal(await page.locator('#trade-detail-dialog .trade-detail-status').textContent(), '');
    assert.equal(sent.filter(([n]) => n === 'add_to_showcase').length, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('after a journal save the card offers to share that trade; a hostile symbol stays text', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate((row) => qm.openJournalCard(row), ids.hostile);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    assert.equal(await page.locator('#journal-card-dialog .jc-share').count(), 0, 'nothing before a save');
    await page.click('.jc-plan .jc-chip[data-value="yes"]');
    await page.click('.jc-save');
    await page.waitForFunction(() => /^Saved/.test(document.querySelector('#journal-card-dialog .jc-status')?.textContent || ''));
    assert.equal(await page.evaluate(() => qm.currentRowIndex()), ids.es, 'on to the next trade of the day');
    const link = page.locator('#journal-card-dialog .jc-share-link');
    await link.waitFor();
    // Symbols are stored in capitals.
    assert.equal(await link.textContent(), `Share ${HOSTILE.toUpperCase()} as an image`);
    await shoot(page, 'journal-share-link');
    await link.click();
    await page.waitForSelector('#trade-share-dialog[open]');
    assert.equal(await page.locator('#trade-share-title').textContent(), `${HOSTILE.toUpperCase()} Long`);
    assert.deepEqual(await page.evaluate(() => [window.__pwned, window.__PWNED]), [undefined, undefined]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
