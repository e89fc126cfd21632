// The trade share dialog in Chromium over the real binary: opened from the trade detail, its preview
// and options (kept in the device preferences), the screenshot picker, Copy image, Save PNG into
// Downloads (two saves keep both files), a preview that cannot be drawn, Add to Showcase with the
// Lesson question for a losing trade, View in Showcase leaving no dialog behind, and hostile symbols kept
// as text.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, markUnlocksSeen } from './commands.mjs';
import { CHROMIUM_ARGS, recordPage, shortTexts, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openPage(server, context, { before: prepare } = {}) {
  // What an earlier test's page saved (a card added to the Showcase) may have brought achievements or a
  // level it closed before celebrating: they count as seen, so no celebration takes this page's focus.
  await markUnlocksSeen(server);
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem('quillmark.levelSeen', '1000'));
  const { errors, sent } = recordPage(page, { skip: ['read_trade_screenshot'], reviver: shortTexts });
  if (prepare) await prepare(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, themes, detail, share] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js'),
      import('/dialogs/trade-detail.js'), import('/pages/showcase/share-dialog.js')]);
    window.qm = { prefs: prefs.prefs, applyTheme: themes.applyTheme, ...detail, ...share };
    delete qm.prefs.tradeShare;
  });
  return { page, errors, sent };
}

async function openShare(page, row) {
  await page.evaluate((r) => qm.openTradeDetail(r), row);
  await page.waitForSelector('#trade-detail-dialog[open] .trade-share');
  await page.click('#trade-detail-dialog .trade-share');
  await page.waitForSelector('#trade-share-dialog[open] .tsh-card:not([hidden])');
}

// The detail is closed and gone before the next one opens (a close event arrives a task later).
async function closeDetail(page) {
  await page.evaluate(() => document.querySelector('#trade-detail-dialog')?.close());
  await page.waitForSelector('#trade-detail-dialog', { state: 'detached' });
}

async function closeShare(page) {
  await page.click('.tsh-close');
  await page.waitForSelector('#trade-share-dialog', { state: 'detached' });
}

const names = (sent, name) => sent.filter(([n]) => n === name);

/**
 * Watches the animation frames for the flying card. On the first frame that shows it, the flight is held
 * at its start and the picture painted magenta; answers whether it was moving, and where its middle is
 * (null when no frame of the next ten seconds showed it).
 */
const watchFlight = (page) => page.evaluate(() => {
  window.flightSeen = new Promise((resolve) => {
    const until = performance.now() + 10000;
    const look = () => {
      const picture = document.querySelector('.tsh-flight');
      if (picture) {
        const moving = picture.getAnimations().some((a) => a.playState === 'running');
        for (const a of picture.getAnimations()) {
          a.pause();
          a.currentTime = 0;
        }
        const g = picture.getContext('2d');
        g.fillStyle = '#ff00ff';
        g.fillRect(0, 0, picture.width, picture.height);
        const box = picture.getBoundingClientRect();
        resolve({ moving, x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) });
      } else if (performance.now() > until) {
        resolve(null);
      } else {
        requestAnimationFrame(look);
      }
    };
    requestAnimationFrame(look);
  });
});

/** The colour the window shows at a point, as "r,g,b". */
async function pixelAt(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 }, scale: 'css' });
  let at = 8;
  let type = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const kind = png.toString('latin1', at + 4, at + 8);
    if (kind === 'IHDR') type = png[at + 17];
    if (kind === 'IDAT') data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  // One pixel: its row's filter adds nothing, so the bytes after the filter byte are the colour.
  const row = inflateSync(Buffer.concat(data));
  assert.ok(type === 2 || type === 6, `colour type ${type}`);
  return [row[1], row[2], row[3]].join(',');
}

/** The flight, seen on a frame, shown above every dialog, then on its way to the tab. */
async function assertFlight(page, from) {
  const seen = await page.evaluate(() => window.flightSeen);
  assert.ok(seen, `a frame showed the flying card ${from}`);
  assert.equal(seen.moving, true, `it moves ${from}`);
  assert.equal(await pixelAt(page, seen.x, seen.y), '255,0,255', `it is drawn above the dialogs ${from}`);
  await page.evaluate(() => document.querySelector('.tsh-flight').getAnimations().forEach((a) => a.play()));
}


const detailPanel = (page) => page.evaluate(() => {
  const p = document.querySelector('#trade-detail-dialog .td-showcase');
  return p && { saved: p.classList.contains('is-saved'), heading: p.querySelector('h3').textContent, buttons: [...p.querySelectorAll('button')].map((b) => b.textContent) };
});
const statusText = (page) => page.locator('.tsh-status').textContent();

describe('the trade share dialog', () => {
  let server;
  let browser;
  let context;
  const ids = {};
  before(async () => {
    server = await startServer({ prepare: (dataFolder) => mkdirSync(join(dataFolder, '..', '..', 'Downloads'), { recursive: true }) });
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 2, side: 'Long', account, ...t } })).rowIndex;
    ids.es = await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 });
    ids.hostile = await add({ date: '2024-03-05', time: '10:00', symbol: HOSTILE, entry: 100, exit: 110 });
    ids.loss = await add({ date: '2024-03-06', time: '11:00', symbol: 'CL', entry: 80, exit: 79 });
    ids.nq = await add({ date: '2024-03-07', time: '09:45', symbol: 'NQ', entry: 18000, exit: 18010 });
    ids.gc = await add({ date: '2024-03-08', time: '10:15', symbol: 'GC', entry: 2100, exit: 2104 });
    const { chromium } = require('playwright-core');
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
    context = await browser.newContext({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1.25, reducedMotion: 'reduce' });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('opens from the trade detail with its preview; options are kept on the device', async () => {
    const { page, errors } = await openPage(server, context);
    await openShare(page, ids.es);
    assert.equal(await page.locator('#trade-share-title').textContent(), 'ES Long');
    assert.match(await page.locator('.tsh-card').getAttribute('aria-label'), /^Share card: ES Long, .+, \+\$8\.00$/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'trade-share-title');
    const tall = await page.locator('.tsh-card').evaluate((c) => c.height);
    await page.click('#trade-share-dialog .sc-switch:has([data-card-option="details"])');
    await page.waitForFunction((h) => document.querySelector('.tsh-card').height === h - 152, tall);
    assert.equal(await page.evaluate(() => qm.prefs.tradeShare.details), false);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('quillmark.dashboard.v1')).tradeShare.details), false);
    await page.click('#trade-share-dialog [data-style="light"]');
    await page.waitForFunction(() => qm.prefs.tradeShare.cardStyle === 'light');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.style), 'light', 'focus returns to the swatch');
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => { qm.prefs.preset = t === 'light' ? 'daylight' : 'midnight'; qm.applyTheme(); }, theme);
      await page.screenshot({ path: join(SHOTS, `trade-share-${theme}.png`) });
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('#trade-share-dialog', { state: 'detached' });
    assert.equal(await page.locator('#trade-detail-dialog[open]').count(), 1, 'the trade detail stays open under it');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Save PNG writes into Downloads and keeps both files of two saves', async () => {
    const { page, sent } = await openPage(server, context);
    await openShare(page, ids.es);
    for (let i = 0; i < 2; i += 1) {
      await page.click('.tsh-actions .tsh-save');
      await page.waitForFunction((n) => document.querySelectorAll('.tsh-status').length && /^Saved to Downloads: /.test(document.querySelector('.tsh-status').textContent) && n, i + 1);
      await page.waitForFunction(() => !document.querySelector('.tsh-actions .tsh-save').disabled);
      await page.evaluate(() => { document.querySelector('.tsh-status').textContent = ''; });
    }
    const files = readdirSync(join(server.root, 'Downloads')).filter((f) => f.startsWith('Quillmark ES 2024-03-04')).sort();
    assert.equal(files.length, 2, files.join(', '));
    assert.equal(names(sent, 'export_image')[0][1].fileName, 'Quillmark ES 2024-03-04');
    // The card in each style, as it is saved.
    for (const style of ['midnight', 'light', 'navy', 'violet']) {
      const before = await page.locator('.tsh-card').getAttribute('data-painted');
      await page.click(`#trade-share-dialog [data-style="${style}"]`);
      await page.waitForFunction(([b, s]) => qm.prefs.tradeShare.cardStyle === s && document.querySelector('.tsh-card').dataset.painted !== b, [before, style]);
      const url = await page.locator('.tsh-card').evaluate((c) => c.toDataURL('image/png'));
      writeFileSync(join(SHOTS, `share-card-${style}.png`), Buffer.from(url.split(',')[1], 'base64'));
    }
    await page.close();
  });

  test('Copy image says what happened, also where images cannot be copied', async () => {
    const { page } = await openPage(server, context);
    await openShare(page, ids.es);
    await page.click('.tsh-copy');
    await page.waitForFunction(() => document.querySelector('.tsh-status').textContent !== '');
    assert.ok(['Copied. Paste it into a post or chat.', 'The clipboard was not available. Use Save PNG instead, or try Copy again.'].includes(await statusText(page)));
    await page.evaluate(() => { delete window.ClipboardItem; });
    await page.click('.tsh-copy');
    await page.waitForFunction(() => document.querySelector('.tsh-status').textContent === 'Copying images isn’t available here. Use Save PNG instead.');
    assert.match(await page.locator('.tsh-status').getAttribute('class'), /is-error/);
    await page.close();
  });

  test('the screenshot picker shows with two screenshots and its choice is forgotten for another trade', async () => {
    const { page } = await openPage(server, context);
    await page.evaluate(async ([row, caption]) => {
      const make = (color) => {
        const c = document.createElement('canvas');
        c.width = 160;
        c.height = 90;
        const g = c.getContext('2d');
        g.fillStyle = color;
        g.fillRect(0, 0, 160, 90);
        return { image: c.toDataURL('image/png'), thumb: c.toDataURL('image/jpeg'), width: 160, height: 90 };
      };
      await window.desktop.invoke('add_trade_screenshot', { rowIndex: row, ...make('#c33'), caption });
      await window.desktop.invoke('add_trade_screenshot', { rowIndex: row, ...make('#3c3'), caption: '' });
    }, [ids.hostile, HOSTILE]);
    await openShare(page, ids.hostile);
    assert.equal(await page.locator('#trade-share-title').textContent(), `${HOSTILE.toUpperCase()} Long`);
    assert.ok((await page.locator('.tsh-card').getAttribute('aria-label')).startsWith(`Share card: ${HOSTILE.toUpperCase()} Long, `));
    assert.deepEqual(await page.locator('.tsh-shot span').allTextContents(), [HOSTILE, 'Screenshot 2']);
    assert.equal(await page.locator('.tsh-shot input').first().isChecked(), true, 'the first is chosen until another is picked');
    await page.click('.tsh-shot >> nth=1');
    await page.waitForFunction(() => document.querySelectorAll('.tsh-shot input')[1].checked);
    const second = await page.locator('.tsh-shot input').nth(1).getAttribute('value');
    await closeShare(page);
    await openShare(page, ids.hostile);
    assert.equal(await page.locator('.tsh-shot input:checked').getAttribute('value'), second, 'the same trade keeps its choice');
    await closeShare(page);
    await closeDetail(page);
    await openShare(page, ids.es);
    assert.equal(await page.locator('.tsh-shots').count(), 0, 'no picker without screenshots');
    await closeShare(page);
    await closeDetail(page);
    await openShare(page, ids.hostile);
    assert.equal(await page.locator('.tsh-shot input').first().isChecked(), true, 'another trade in between forgot the choice');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.close();
  });

  test('Add to Showcase: a winning trade at once, a losing one asks first and cancelling changes nothing', async () => {
    const { page, sent } = await openPage(server, context);
    await openShare(page, ids.loss);
    await page.click('[data-action="tsh-add"]');
    await page.waitForSelector('.showcase-add-dialog[open]');
    await page.click('.showcase-add-dialog [data-action="sc-add-close"]');
    await page.waitForSelector('.showcase-add-dialog', { state: 'detached' });
    assert.equal(await page.locator('.tsh-showcase h3').textContent(), 'Make it a trading card');
    await page.click('[data-action="tsh-add"]');
    await page.waitForSelector('.showcase-add-dialog[open]');
    await page.fill('.sc-add-note textarea', 'Cut it sooner');
    await page.click('.showcase-add-dialog button[type="submit"]');
    await page.waitForFunction(() => document.querySelector('.tsh-status')?.textContent === 'Added to your Showcase.');
    assert.equal(await page.locator('.tsh-showcase h3').textContent(), '✓ In your Showcase');
    assert.equal(names(sent, 'add_to_showcase').at(-1)[1].kind, 'lesson');
    await closeShare(page);
    await closeDetail(page);
    await openShare(page, ids.es);
    await page.click('[data-action="tsh-add"]');
    await page.waitForFunction(() => document.querySelector('.tsh-status')?.textContent === 'Added to your Showcase.');
    assert.deepEqual(Object.keys(names(sent, 'add_to_showcase').at(-1)[1]).sort(), ['kind', 'note', 'rowIndex', 'settings']);
    assert.equal(names(sent, 'add_to_showcase').at(-1)[1].settings.shotId, null);
    await page.close();
  });

  test('View in Showcase, from the share dialog or the trade detail, leaves only the card open on the Showcase page', async () => {
    const { page, errors } = await openPage(server, context);
    await openShare(page, ids.es);
    if (await page.locator('[data-action="tsh-add"]').count()) {
      await page.click('[data-action="tsh-add"]');
      await page.waitForSelector('#trade-share-dialog [data-action="tsh-view"]');
    }
    await closeShare(page);
    await closeDetail(page);
    const views = [
      { from: 'the share dialog over the detail', open: () => openShare(page, ids.es), view: '#trade-share-dialog [data-action="tsh-view"]' },
      { from: 'the trade detail', open: () => page.evaluate((r) => qm.openTradeDetail(r), ids.es), view: '#trade-detail-dialog [data-action="td-showcase-view"]' },
    ];
    for (const v of views) {
      await page.click('.qm-sidebar [data-tab="overview"]');
      await v.open();
      await page.click(v.view);
      await page.waitForSelector('#showcase-dialog[open]');
      assert.equal(await page.locator('#showcase-dialog-title').textContent(), 'ES Long', v.from);
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('dialog[open]')].map((d) => d.id)), ['showcase-dialog'], v.from);
      assert.equal(await page.locator('.qm-sidebar [data-tab="showcase"]').getAttribute('aria-current'), 'page', v.from);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#showcase-dialog[open]', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the added card flies above the dialogs to the sidebar, from the share dialog and from the trade detail', async () => {
    const moving = await browser.newContext({ viewport: { width: 1400, height: 900 }, reducedMotion: 'no-preference' });
    const { page, errors } = await openPage(server, moving);
    await openShare(page, ids.nq);
    await watchFlight(page);
    await page.click('[data-action="tsh-add"]');
    await assertFlight(page, 'from the share dialog');
    await page.waitForSelector('.qm-sidebar [data-tab="showcase"].tsh-pulse');
    await page.waitForSelector('.tsh-flight', { state: 'detached' });
    // The trade detail under the share dialog shows the card kept at once.
    assert.deepEqual(await detailPanel(page), { saved: true, heading: '✓ In your Showcase', buttons: ['Save PNG', 'View in Showcase'] });
    await closeShare(page);
    await closeDetail(page);

    await page.evaluate((r) => qm.openTradeDetail(r), ids.gc);
    await page.waitForSelector('#trade-detail-dialog[open] .td-showcase .td-card:not([hidden])');
    await watchFlight(page);
    await page.click('#trade-detail-dialog [data-action="td-showcase-add"]');
    await assertFlight(page, 'from the trade detail');
    assert.deepEqual(errors, []);
    await page.close();
    await moving.close();
  });

  test('a preview that cannot be drawn is hidden with Copy image and Save PNG disabled', async () => {
    const { page } = await openPage(server, context, {
      before: (p) => p.addInitScript(() => { HTMLCanvasElement.prototype.getContext = () => null; }),
    });
    await page.evaluate((r) => qm.openTradeDetail(r), ids.es);
    await page.click('#trade-detail-dialog .trade-share');
    await page.waitForSelector('#trade-share-dialog .sc-undrawn:not([hidden])');
    assert.equal(await page.locator('#trade-share-dialog .sc-undrawn').textContent(), 'The preview cannot be drawn in this window.');
    assert.deepEqual([await page.locator('.tsh-copy').isDisabled(), await page.locator('.tsh-actions .tsh-save').isDisabled()], [true, true]);
    await page.close();
  });

  test('the Trades page menu: "⋯" and right-click, arrows cycle, Escape gives focus back, 8 pixels inside the window', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(async () => {
      const trades = await import('/pages/trades/page.js');
      qm.prefs.tradesView = {};
      trades.openTradesPage({});
    });
    const card = page.locator(`.trade-card[data-trade-row="${ids.hostile}"]`);
    await card.hover();
    await card.locator('.trade-menu-btn').click();
    await page.waitForSelector('#trade-menu');
    assert.equal(await page.locator('#trade-menu').getAttribute('aria-label'), `Actions for ${HOSTILE.toUpperCase()}`);
    assert.deepEqual(await page.locator('#trade-menu [role="menuitem"]').allTextContents(), ['Open trade', 'Share trade…', 'Journal this trade']);
    assert.equal(await page.locator('#trade-detail-dialog').count(), 0, 'the button does not open the trade');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Journal this trade', 'the arrows cycle');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Open trade');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#trade-menu').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'icon-btn trade-menu-btn');
    const view = page.viewportSize();
    await page.evaluate(([row, w, h]) => {
      const el = document.querySelector(`.trade-card[data-trade-row="${row}"]`);
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: w - 2, clientY: h - 2 }));
    }, [ids.es, view.width, view.height]);
    const box = await page.locator('#trade-menu').boundingBox();
    assert.ok(box.x + box.width <= view.width - 8 && box.y + box.height <= view.height - 8, JSON.stringify(box));
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('#trade-menu').count(), 0, 'a press elsewhere closes it');
    await card.hover();
    await card.locator('.trade-menu-btn').click();
    await page.click('#trade-menu [data-item="share"]');
    await page.waitForSelector('#trade-share-dialog[open]');
    assert.equal(await page.locator('#trade-share-title').textContent(), `${HOSTILE.toUpperCase()} Long`);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
