// The trade detail dialog (facts, stepping, editing, deleting), its screenshots, the P&L check, and the
// Trades page's selection, bulk bar, undo window and CSV export, in Chromium over the real binary.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, readUntil, startServer, stopClock } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

// The page's modules, reached from the tests as `window.qm` (set once the page booted).
async function reachModules(page) {
  await page.evaluate(async () => {
    const [prefs, state, frame, trades, detail, review] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/frame/frame.js'), import('/pages/trades/page.js'), import('/dialogs/trade-detail.js'), import('/dialogs/pnl-check.js')]);
    window.qm = { prefs: prefs.prefs, render: state.render, refreshSnapshot: frame.refreshSnapshot, ...trades, ...detail, ...review };
  });
}

async function openTrades(server, browser, { clock = false } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(r.url());
    // Image data is long: the test keeps the other arguments.
    if (m && m[1] !== 'read_trade_screenshot') sent.push([m[1], JSON.parse(r.postData() || '{}', (k, v) => (typeof v === 'string' && v.length > 500 ? v.length : v))]);
  });
  if (clock) await page.clock.install();
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await reachModules(page);
  await page.evaluate(() => { qm.prefs.tradesView = {}; qm.openTradesPage({}); });
  await page.waitForSelector('main[data-page="trades"] [data-trade-row]');
  return { page, errors, sent };
}

const names = (sent, name) => sent.filter(([n]) => n === name);

describe('the trade detail dialog and its screenshots', () => {
  let server;
  let browser;
  let ctx;
  let account;
  const ids = {};
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, HOSTILE);
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
    ids.es = await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: HOSTILE });
    ids.nq = await add({ date: '2024-03-05', time: '14:10', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012 });
    ids.cl = await add({ date: '2024-03-06', time: '10:05', symbol: 'CL', entry: 80, exit: 81 });
    ctx = await openTrades(server, browser);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a card opens the facts; the list order steps; a trade no longer listed opens nothing', async () => {
    const { page } = ctx;
    await page.click(`.trade-card[data-trade-row="${ids.nq}"]`);
    await page.waitForSelector('#trade-detail-dialog[open]');
    assert.equal(await page.locator('.trade-detail-where').textContent(), `${HOSTILE} · 2024-03-05 14:10`);
    assert.equal(await page.locator('#trade-detail-title').textContent(), 'NQ Short -$12.00');
    assert.deepEqual(await page.locator('.trade-fact > span').allTextContents(), ['Entry', 'Exit', 'Quantity', 'Strategy', 'Plan followed', 'Mindset', 'Stop', 'Target', 'R', 'Planned R:R', 'Exit reason', 'Market condition', 'Journal']);
    assert.equal(await page.locator('.trade-step span').textContent(), '2 of 3');
    await page.screenshot({ path: SHOTS + 'trade-detail.png' });
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('.trade-step span').textContent === '3 of 3');
    assert.equal(await page.locator('.trade-next').isDisabled(), true);
    assert.equal(await page.locator('.trade-fact b').nth(3).textContent(), HOSTILE, 'a strategy name reaches the facts as text');
    await page.click('.trade-edit');
    assert.equal(await page.locator('[data-edit="setup"]').inputValue(), HOSTILE, 'and the edit form as a value');
    await page.click('.trade-edit-cancel');
    await page.click('.trade-prev');
    await page.click('.trade-prev');
    await page.waitForFunction(() => document.querySelector('.trade-step span').textContent === '1 of 3');
    assert.equal(await page.locator('.trade-fact b').nth(3).textContent(), 'Untagged');
    await page.click('.trade-detail-close');
    await page.evaluate(() => qm.openTradeDetail(999999));
    assert.equal(await page.locator('#trade-detail-dialog[open]').count(), 0);
  });

  test('"Daily recap" closes the dialog and opens the recap of the trade\'s day; "Delete trade" is drawn as a danger', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => qm.openTradeDetail(id), ids.nq);
    await page.waitForSelector('#trade-detail-dialog[open]');
    const colours = await page.evaluate(() => {
      const probe = document.createElement('span');
      probe.style.color = 'var(--red)';
      document.querySelector('#trade-detail-dialog').append(probe);
      const red = getComputedStyle(probe).color;
      probe.remove();
      const button = (s) => getComputedStyle(document.querySelector(s)).color;
      return { red, remove: button('.trade-delete'), edit: button('.trade-edit') };
    });
    assert.equal(colours.remove, colours.red, 'Delete trade in red');
    assert.notEqual(colours.edit, colours.red, 'Edit trade is not');
    await page.click('.trade-recap');
    await page.waitForSelector('#recap-dialog[open]');
    assert.equal(await page.locator('#trade-detail-dialog[open]').count(), 0, 'the detail dialog closed');
    assert.deepEqual(await page.evaluate(() => ({ ...document.getElementById('recap-dialog').dataset })), { period: 'daily', key: '2024-03-05' });
    assert.deepEqual(names(sent, 'read_recap').at(-1)[1], { period: 'daily', periodKey: '2024-03-05' });
    await page.waitForFunction(() => /2024|Mar/.test(document.querySelector('#recap-title')?.textContent || ''));
    await page.screenshot({ path: SHOTS + 'trade-detail-daily-recap.png' });
    await page.click('#recap-dialog .rc-close');
    await page.waitForFunction(() => !document.querySelector('#recap-dialog[open]'));
  });

  test('the edit form sends only what changed and reads typed numbers strictly', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => qm.openTradeDetail(id), ids.cl);
    // Pressed in the page: a pointer click that lands while the dialog draws again opens the form and is
    // then tried again on a button the form has replaced.
    await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('#trade-detail-dialog .trade-edit')).click());
    await page.locator('.trade-edit-form').waitFor();
    const cases = [
      { fields: { entry: '1,5' }, status: 'Enter a number for Entry price.', focus: 'entry' },
      { fields: { entry: '80', fees: 'abc' }, status: 'Enter a number for Fees.', focus: 'fees' },
      { fields: { fees: '' }, done: 'No changes.' },
      { fields: { entry: '1,234.5' }, done: 'Trade saved.', data: { entry: 1234.5 } },
      // Refused by the native side: the P&L worked out from amounts each within the bound goes past it.
      { fields: { qty: '9,999,999,999,999', multiplier: '1000' }, status: 'The P&L worked out from these prices must be between -10 trillion and 10 trillion',
        focus: 'qty', sends: true, reset: { qty: '1', multiplier: '1' } },
      { fields: { netPnl: '' }, done: 'Trade saved.', data: { netPnl: null } },
    ];
    for (const c of cases) {
      if (!(await page.locator('.trade-edit-form').count())) await page.click('.trade-edit');
      for (const [key, value] of Object.entries(c.fields)) await page.fill(`[data-edit="${key}"]`, value);
      const before = names(sent, 'edit_trade').length;
      await page.click('.trade-edit-save');
      if (c.status) {
        await page.waitForFunction((t) => document.querySelector('.trade-edit-status')?.textContent === t, c.status);
        assert.equal(await page.evaluate(() => document.activeElement.dataset.edit), c.focus);
        assert.equal(names(sent, 'edit_trade').length, before + (c.sends ? 1 : 0), `${c.status}: ${c.sends ? 'sent once' : 'nothing sent'}`);
        for (const [key, value] of Object.entries(c.fields)) assert.equal(await page.locator(`[data-edit="${key}"]`).inputValue(), value, `${c.status}: kept as typed`);
        for (const [key, value] of Object.entries(c.reset || {})) await page.fill(`[data-edit="${key}"]`, value);
      } else {
        await page.waitForFunction((t) => document.querySelector('.trade-detail-status')?.textContent === t, c.done);
        const edits = names(sent, 'edit_trade').slice(before);
        assert.deepEqual(edits.map(([, args]) => args), c.data ? [{ rowIndex: ids.cl, data: c.data }] : [], c.done);
      }
    }
    await page.click('.trade-edit');
    await page.fill('[data-edit="netPnl"]', '');
    assert.match(await page.locator('.trade-edit-hint').textContent(), /^Net P&L is what counts in your totals\. Leave it empty to calculate it from side, prices, quantity and multiplier \(now [-+]\$[\d,.]+\)\.$/);
    await page.screenshot({ path: SHOTS + 'trade-detail-edit.png' });
    await page.click('.trade-edit-cancel');
    await page.click('.trade-detail-close');
  });

  test('screenshots: a large PNG gets a 480-pixel preview; refusals keep their own sentences', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => qm.openTradeDetail(id), ids.es);
    const big = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 4000;
      c.height = 3000;
      const g = c.getContext('2d');
      g.fillStyle = '#2a6';
      g.fillRect(0, 0, 4000, 3000);
      return c.toDataURL('image/png').split(',')[1];
    });
    await page.setInputFiles('#trade-detail-dialog .trade-file', { name: 'chart.png', mimeType: 'image/png', buffer: Buffer.from(big, 'base64') });
    await page.waitForFunction(() => document.querySelector('.trade-detail-status')?.textContent === 'Screenshot saved.');
    const added = names(sent, 'add_trade_screenshot').at(-1)[1];
    assert.deepEqual([added.rowIndex, added.width, added.height, added.caption], [ids.es, 4000, 3000, '']);
    const preview = await page.evaluate(async () => {
      const shot = qm.tradeShots(qm.tradeDetail.openId)[0];
      const img = new Image();
      img.src = await qm.screenshotUrl(shot.id, true);
      await img.decode();
      return [img.naturalWidth, img.naturalHeight, img.src.slice(0, 15)];
    });
    assert.deepEqual(preview, [480, 360, 'data:image/jpeg']);

    // Three files dropped at once, one of them a GIF: the two others are saved.
    await page.evaluate(() => {
      const canvasFile = (type, name) => new Promise((resolve) => {
        const c = document.createElement('canvas');
        c.width = 20;
        c.height = 10;
        c.getContext('2d').fillRect(0, 0, 5, 5);
        c.toBlob((blob) => resolve(new File([blob], name, { type })), type);
      });
      const gif = Uint8Array.from(atob('R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=='), (ch) => ch.charCodeAt(0));
      return Promise.all([canvasFile('image/png', 'a.png'), canvasFile('image/jpeg', 'b.jpg')]).then(([a, b]) => {
        const dt = new DataTransfer();
        dt.items.add(a);
        dt.items.add(new File([gif], 'c.gif', { type: 'image/gif' }));
        dt.items.add(b);
        document.querySelector('#trade-detail-dialog .trade-drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
      });
    });
    await page.waitForFunction(() => /screenshot|Use a/.test(document.querySelector('.trade-detail-status')?.textContent || '') && qm.tradeShots(qm.tradeDetail.openId).length === 3);
    assert.equal(await page.locator('.trade-detail-status').textContent(), 'Use a PNG, JPEG or WebP image.');

    const refusals = await page.evaluate(async () => {
      const cases = [
        [new File(['x'], 'a.bmp', { type: 'image/bmp' }), 'Use a PNG, JPEG or WebP image.'],
        [new File([new Uint8Array(15 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' }), 'Screenshots can be up to 15 MB.'],
        [new File(['not an image'], 'broken.png', { type: 'image/png' }), 'This image could not be opened.'],
      ];
      const out = [];
      for (const [file, want] of cases) {
        try {
          await qm.prepareScreenshot(file);
          out.push([file.name, 'accepted', want]);
        } catch (error) {
          out.push([file.name, error.message, want]);
        }
      }
      return out;
    });
    for (const [name, got, want] of refusals) assert.equal(got, want, name);

    // Pasting text shows the no-image sentence; pasting into a caption adds nothing.
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.setData('text/plain', 'hello');
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    });
    assert.equal(await page.locator('.trade-detail-status').textContent(), 'The clipboard has no image. Copy a screenshot first, then paste.');
    const before = names(sent, 'add_trade_screenshot').length;
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'p.png', { type: 'image/png' }));
      document.querySelector('.trade-shot-caption').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    });
    await page.waitForTimeout(200);
    assert.equal(names(sent, 'add_trade_screenshot').length, before, 'a paste into the caption field is the caption\'s');

    await page.fill('.trade-shot-caption >> nth=0', HOSTILE);
    await page.press('.trade-shot-caption >> nth=0', 'Tab');
    await page.waitForFunction(() => document.querySelector('.trade-detail-status')?.textContent === 'Caption saved.');
    await page.evaluate(() => qm.renderTradeDetail());
    assert.equal(await page.locator('.trade-shot-caption').first().inputValue(), HOSTILE);
    assert.equal(await page.locator('.trade-shot-view').first().getAttribute('aria-label'), `View screenshot 1: ${HOSTILE}`);
    await page.screenshot({ path: SHOTS + 'trade-detail-screenshots.png' });
    await page.click('.trade-shot-view >> nth=0');
    await page.waitForSelector('#shot-viewer[open] img[src]');
    assert.equal(await page.locator('.shot-viewer-where').textContent(), `1 of 3 · ${HOSTILE}`);
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.locator('.shot-viewer-where').textContent(), '2 of 3');
    await page.screenshot({ path: SHOTS + 'trade-screenshot-viewer.png' });
    await page.click('.shot-close');
    await page.click('.trade-shot-delete >> nth=2');
    await page.waitForFunction(() => document.querySelector('.trade-detail-status')?.textContent === 'Screenshot deleted.');
    assert.equal(await page.locator('.trade-shots h3').textContent(), 'Screenshots 2');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.click('.trade-detail-close');
    assert.deepEqual(ctx.errors, []);
  });

  test('a file name in the saving line and a symbol and account name on the P&L check row stay text', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => qm.openTradeDetail(id), ids.nq);
    // The upload is held until the line is read.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/add_trade_screenshot', async (route) => { await held; await route.continue(); });
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
    await page.setInputFiles('#trade-detail-dialog .trade-file', { name: `${HOSTILE}.png`, mimeType: 'image/png', buffer: png });
    await page.waitForFunction(() => /^Saving /.test(document.querySelector('.trade-detail-status')?.textContent || ''));
    assert.equal(await page.locator('.trade-detail-status').textContent(), `Saving ${HOSTILE}.png…`);
    assert.equal(await page.locator('.trade-detail-status *').count(), 0);
    release();
    await page.waitForFunction(() => document.querySelector('.trade-detail-status')?.textContent === 'Screenshot saved.');
    await page.unroute('**/ipc/add_trade_screenshot');
    await page.click('.trade-detail-close');

    const id = (await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-07', time: '11:00', symbol: HOSTILE, side: 'Long', qty: 1, entry: 10, exit: 11, account } })).rowIndex;
    await invoke(server, 'edit_trade', { rowIndex: id, data: { exit: null, netPnl: null } });
    await page.evaluate(async () => { await qm.refreshSnapshot(); qm.render(); await qm.openPnlReview(); });
    const row = page.locator(`#pnl-review-dialog tr[data-review-row="${id}"]`);
    // Symbols are stored in capitals, which markup reads just the same.
    assert.equal(await row.locator('[data-field="symbol"]').inputValue(), HOSTILE.toUpperCase());
    assert.equal(await row.locator('.review-trade small').textContent(), `2024-03-07 · ${HOSTILE}`);
    await row.locator('[data-field="exit"]').fill('12');
    await row.locator('[data-field="exit"]').press('Enter');
    await page.waitForFunction(() => document.querySelector('#pnl-review-title').textContent === 'All trades checked');
    assert.equal(await page.locator('.pnl-review-status').textContent(), `Saved ${HOSTILE.toUpperCase()}.`);
    assert.deepEqual(names(sent, 'review_trade').at(-1)[1], { rowIndex: id, data: { exit: 12 } });
    assert.equal(await page.locator('#pnl-review-dialog img').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.click('#pnl-review-dialog .pnl-review-close');
    assert.deepEqual(ctx.errors, []);
  });
});

describe('the P&L check, selection, deleting with undo and export', () => {
  let server;
  let browser;
  let ids;
  before(async () => {
    server = await startServer({ downloads: true });
    browser = await launchBrowser();
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', time: '09:30', ...t } })).rowIndex;
    ids = [];
    for (let i = 0; i < 5; i += 1) ids.push(await add({ date: `2024-03-0${i + 1}`, symbol: i === 0 ? '=SUM(A1)' : `S${i}`, entry: 100, exit: 100 + i - 2, notes: i === 1 ? 'a, b' : '' }));
    await invoke(server, 'edit_trade', { rowIndex: ids[4], data: { exit: null, netPnl: null } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a trade whose date could not be read gets a date field wide enough to read and fix', async () => {
    const { page, errors } = await openTrades(server, browser);
    // The native side flags such a trade; the fixture hands the dialog one as its replies would.
    const when = '31/13/2024 25:99 broker time';
    await page.route('**/ipc/read_trades', (route) => route.fulfill({ contentType: 'application/json',
      body: JSON.stringify([{ rowIndex: 9001, symbol: 'ES', side: 'Long', entryTime: when, date: when, entry: 1, exit: 2, qty: 1, multiplier: 1, account: '' }]) }));
    await page.evaluate(async (w) => {
      const { snapshot } = await import('/core/state.js');
      snapshot.full = { ...snapshot.full, reviewTrades: [{ rowIndex: 9001, date: w, pnl: 1, flags: ['invalid-date'] }] };
      await qm.openPnlReview();
    }, when);
    const field = page.locator('#pnl-review-dialog tr[data-review-row="9001"] [data-field="entryTime"]');
    assert.equal(await field.inputValue(), when);
    const fit = await field.evaluate((el) => ({ shown: el.clientWidth, needed: el.scrollWidth }));
    assert.ok(fit.shown >= 180 && fit.needed <= fit.shown + 1, `the whole date is in view: ${JSON.stringify(fit)}`);
    await page.screenshot({ path: SHOTS + 'pnl-check-unreadable-date.png' });
    await page.click('#pnl-review-dialog .pnl-review-close');
    await page.unroute('**/ipc/read_trades');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the P&L check lists the unresolved trade, refuses what it cannot read and ends on all checked', async () => {
    const { page, sent, errors } = await openTrades(server, browser);
    await page.waitForSelector('.trades-unresolved button');
    await page.click('.trades-unresolved button');
    await page.waitForSelector('#pnl-review-dialog[open]');
    assert.equal(await page.locator('#pnl-review-title').textContent(), '1 trade to check');
    const row = page.locator('#pnl-review-dialog tr[data-review-row]');
    assert.equal(await row.locator('.review-note').textContent(), 'Needs all fields');
    await row.locator('[data-field="exit"]').fill('1,5');
    assert.equal(await row.locator('.review-note').textContent(), 'Needs all fields');
    await row.locator('.review-save').click();
    assert.equal(await page.locator('.pnl-review-status').textContent(), 'Enter a number for Exit price.');
    assert.equal(names(sent, 'review_trade').length, 0);
    await row.locator('[data-field="exit"]').fill('104');
    await row.locator('[data-field="multiplier"]').fill('2');
    assert.equal(await row.locator('.review-note').textContent(), 'Calculated');
    assert.equal(await row.locator('[data-field="netPnl"]').getAttribute('placeholder'), '+$8.00');
    await page.screenshot({ path: SHOTS + 'pnl-check.png' });
    await row.locator('[data-field="exit"]').press('Enter');
    await page.waitForFunction(() => document.querySelector('#pnl-review-title').textContent === 'All trades checked');
    assert.deepEqual(names(sent, 'review_trade')[0][1], { rowIndex: ids[4], data: { exit: 104, multiplier: 2 } });
    assert.equal(await page.locator('.pnl-review-status').textContent(), 'Saved S4.');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('shift ranges, select all and the bulk bar; each delete waits its undo window', async () => {
    const { page, sent, errors } = await openTrades(server, browser, { clock: true });
    const boxes = page.locator('main .trade-card [data-select]');
    await boxes.nth(4).click();
    await boxes.nth(1).click({ modifiers: ['Shift'] });
    assert.equal(await page.locator('.trades-bulk span').first().textContent(), '4 trades selected');
    assert.deepEqual(await page.locator('main .trade-card').evaluateAll((cards) => cards.map((c) => c.classList.contains('is-selected'))), [false, true, true, true, true]);
    await page.click('.trades-bulk button:has-text("Select all 5")');
    assert.equal(await page.locator('.trades-bulk span').first().textContent(), '5 trades selected');
    await page.screenshot({ path: SHOTS + 'trades-selected.png' });
    await page.click('.trades-bulk button:has-text("Clear")');
    await boxes.nth(0).click();
    await boxes.nth(1).click();
    await boxes.nth(2).click();
    await page.click('.trades-bulk button:has-text("Delete")');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Deleted 3 trades, with their journal and screenshots.');
    assert.equal(await page.locator('main .trade-card').count(), 2);
    await page.click('.trades-toast-action');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Restored 3 trades.');
    await page.clock.runFor(9000);
    assert.equal(names(sent, 'delete_trades').length, 0, 'undone: nothing sent');
    assert.equal(await page.locator('main .trade-card').count(), 5);
    await page.locator('main .trade-card [data-select]').nth(0).click();
    await page.click('.trades-bulk button:has-text("Delete")');
    await page.clock.runFor(4000);
    await page.locator('main .trade-card [data-select]').nth(0).click();
    await page.click('.trades-bulk button:has-text("Delete")');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Deleted 1 trade, with its journal and screenshots.');
    await page.clock.runFor(4500);
    await page.waitForFunction(() => true);
    assert.equal(names(sent, 'delete_trades').length, 1, 'the first delete is sent when its own timer fires');
    await page.clock.runFor(4500);
    await page.waitForFunction(() => document.querySelectorAll('main .trade-card').length === 3);
    assert.equal(names(sent, 'delete_trades').length, 2);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('bulk Journal starts at the oldest selected trade, not at the top of the list', async () => {
    const { page, errors } = await openTrades(server, browser);
    // The three trades left, newest first: S2, S1, =SUM, traded 03-03 to 03-01.
    const listed = await page.locator('main .trade-card').evaluateAll((cards) => cards.map((c) => Number(c.dataset.tradeRow)));
    assert.deepEqual(listed, [ids[2], ids[1], ids[0]]);
    for (const id of [ids[1], ids[0], ids[2]]) await page.locator(`main .trade-card[data-trade-row="${id}"] [data-select]`).click();
    await page.click('.trades-bulk [data-trades-control="bulk-journal"]');
    await page.waitForSelector('#journal-card-dialog[open]');
    const queue = await page.evaluate(async () => (await import('/pages/journal/session-state.js')).jc.queue.map(Number));
    assert.deepEqual(queue, [ids[0], ids[1], ids[2]]);
    assert.match(await page.locator('#journal-card-dialog').textContent(), /=SUM\(A1\)/, 'the card opens on the oldest');
    await page.screenshot({ path: SHOTS + 'trades-bulk-journal.png' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the CSV has the byte-order mark, CR LF, the formula guard and quoted cells, and lands in Downloads', async () => {
    const { page, errors } = await openTrades(server, browser);
    const cells = await page.evaluate(async () => { const { csvCell } = await import('/pages/trades/csv.js'); return [
      ['=SUM(A1)', "'=SUM(A1)"], ['+1', "'+1"], ['-x', "'-x"], ['@a', "'@a"], ['\tx', "'\tx"], ['a, b', '"a, b"'],
      ['say "hi"', '"say ""hi"""'], ['line\nbreak', '"line\nbreak"'], [null, ''], [-12.5, '-12.5'], [0.1 + 0.2, '0.30000000000000004'], ['', ''],
    ].map(([value, want]) => [csvCell(value), want]); });
    for (const [got, want] of cells) assert.equal(got, want);
    await page.click('.trades-export summary');
    await page.click('.trades-export button');
    await page.waitForSelector('.trades-toast:not([hidden])');
    const toast = await page.locator('.trades-toast span').textContent();
    assert.match(toast, /^Exported 3 trades to .*Quillmark trades \d{4}-\d{2}-\d{2}.*\.csv$/);
    const folder = join(server.root, 'Downloads');
    const file = readdirSync(folder).find((f) => f.startsWith('Quillmark trades'));
    const text = readFileSync(join(folder, file), 'utf8');
    assert.ok(text.startsWith('\ufeffDate,Exit time,Account,Symbol,Side,Quantity,Entry,Exit,Multiplier,Fees,Net P&L,Outcome,'));
    const lines = text.slice(1).split('\r\n');
    assert.equal(lines.length, 4);
    assert.ok(!text.endsWith('\r\n'));
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the P&L check of a statement without a side column', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    await createAccount(server, 'Main');
    const csvText = 'Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L\n'
      + '2024-05-02 09:30,2024-05-02 09:40,MNQ,,1,100,101,\n2024-05-01 09:30,2024-05-01 09:40,MYM,,1,200,201,\n';
    const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC' });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('saving one row keeps what was typed in the others, when the tabs appear and when they go', async () => {
    const { page, errors } = await openTrades(server, browser);
    await page.evaluate(() => qm.openPnlReview());
    await page.waitForSelector('#pnl-review-dialog[open]');
    const row = (symbol) => page.locator('#pnl-review-dialog tr[data-review-row]').filter({ has: page.locator(`[data-field="symbol"][value="${symbol}"]`) });
    await row('MNQ').locator('[data-field="exit"]').fill('101.25');
    await row('MYM').locator('[data-field="netPnl"]').fill('7');
    await row('MYM').locator('[data-field="netPnl"]').press('Enter');
    await page.waitForFunction(() => document.querySelector('.pnl-review-status').textContent === 'Saved MYM. It still needs a check.');
    assert.equal(await page.locator('#pnl-review-dialog [data-review-tab]').count(), 2, 'the tabs appear');
    assert.equal(await row('MNQ').locator('[data-field="exit"]').inputValue(), '101.25');
    assert.equal(await row('MNQ').locator('.review-save').isEnabled(), true, 'the typed row can still be saved');
    // Through a change of tab and back, and through the tabs going again.
    await row('MNQ').locator('[data-field="qty"]').fill('2');
    await page.click('#pnl-review-dialog [data-review-tab="counted"]');
    await row('MYM').locator('select[data-field="side"]').selectOption('Long');
    await page.click('#pnl-review-dialog [data-review-tab="excluded"]');
    assert.deepEqual([await row('MNQ').locator('[data-field="exit"]').inputValue(), await row('MNQ').locator('[data-field="qty"]').inputValue()], ['101.25', '2']);
    await page.click('#pnl-review-dialog [data-review-tab="counted"]');
    await row('MYM').locator('.review-save').click();
    await page.waitForFunction(() => document.querySelector('.pnl-review-status').textContent === 'Saved MYM.');
    assert.equal(await page.locator('#pnl-review-dialog [data-review-tab]').count(), 0, 'the tabs go');
    assert.deepEqual([await row('MNQ').locator('[data-field="exit"]').inputValue(), await row('MNQ').locator('[data-field="qty"]').inputValue()], ['101.25', '2']);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the fees of an imported trade', () => {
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

  test('a rate commission shows as the fees in the list and the form, and an exit edit keeps it in the net P&L', async () => {
    const account = await createAccount(server, 'Funded');
    const csvText = 'Time,Symbol,Side,Qty,Price,Fill ID\n2024-07-02 09:30:00,NQ,Buy,2,17000,1\n2024-07-02 09:40:00,NQ,Sell,2,17010,2\n';
    const options = { accountId: account, timezone: 'UTC', commissions: { default: null, perRoot: { NQ: 1.5 } } };
    const preview = await invoke(server, 'import_preview', { csvText, ...options });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: true, ...options });
    const stored = async () => {
      const reply = await invoke(server, 'read_trades', {});
      const [t] = Array.isArray(reply) ? reply : reply.trades;
      return { commission: t.commission, fees: t.fees, netPnl: t.netPnl, rowIndex: t.rowIndex };
    };
    const imported = await stored();
    assert.deepEqual({ ...imported, rowIndex: 0 }, { commission: 3, fees: null, netPnl: 397, rowIndex: 0 });

    const { page, errors, sent } = await openTrades(server, browser);
    await page.evaluate(() => { qm.prefs.tradesView = { ...qm.TRADES_VIEW_DEFAULTS, view: 'list', columns: ['fees'] }; qm.render(); });
    assert.equal(await page.locator('.trades-table tbody td.col-fees').textContent(), '$3.00');
    await page.evaluate((id) => qm.openTradeDetail(id), imported.rowIndex);
    await page.click('.trade-edit');
    assert.equal(await page.locator('[data-edit="fees"]').inputValue(), '3');
    await page.fill('[data-edit="exit"]', '17020');
    await page.click('.trade-edit-save');
    await page.waitForFunction(() => document.querySelector('.trade-detail-status')?.textContent === 'Trade saved.');
    assert.deepEqual(names(sent, 'edit_trade').map(([, args]) => args.data), [{ exit: 17020 }], 'the fees shown are not sent back');
    assert.deepEqual(await stored(), { ...imported, netPnl: 797 });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('long texts in the trade detail', () => {
  let server;
  let browser;
  let id;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Funded futures account number 7');
    const trade = { date: '2024-03-04', time: '09:30', account, symbol: 'CL', side: 'Short', qty: 1, entry: 80, exit: 81, setup: 'Mean reversion into prior day value area' };
    id = (await invoke(server, 'add_manual_trade', { trade })).rowIndex;
    const tag = (kind, label) => invoke(server, 'create_journal_tag', { kind, label });
    const mistakes = [await tag('mistake', 'Added to loser past my max size'), await tag('mistake', 'Moved stop before the news hit')];
    const news = await tag('context', 'FOMC minutes at 14:00 release');
    await invoke(server, 'save_trade_journal', { rowIndex: id, data: { planFollowed: 'partly', mistakes: mistakes.map((m) => m.id), context: [news.id] } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  // The facts cut by "…", each with whether its title holds its whole text.
  const cutFacts = (page) => page.$$eval('.trade-fact b', (cells) => cells.filter((b) => b.scrollWidth > b.clientWidth)
    .map((b) => [b.previousElementSibling.textContent, b.getAttribute('title') === b.textContent]));

  test('every fact cut by "…" carries its whole text as title, at 1400 and at 700 pixels', async () => {
    const { page, errors } = await openTrades(server, browser);
    for (const width of [1400, 700]) {
      await page.setViewportSize({ width, height: 900 });
      await page.evaluate((row) => qm.openTradeDetail(row), id);
      await page.waitForSelector('#trade-detail-dialog[open]');
      const cut = await readUntil(() => cutFacts(page), (facts) => facts.every(([, titled]) => titled), { timeout: 5000 });
      assert.ok(cut.some(([label]) => label === 'Strategy') && cut.some(([label]) => label === 'Plan followed'), `${width}: the long facts are cut`);
      assert.deepEqual(cut.filter(([, titled]) => !titled), [], `${width}: every cut fact has its title`);
      await page.screenshot({ path: `${SHOTS}trade-detail-long-${width}.png` });
      await page.click('.trade-detail-close');
      await page.waitForSelector('#trade-detail-dialog', { state: 'detached' });
    }
    // Widened until the strategy fits, its title goes.
    await page.evaluate((row) => qm.openTradeDetail(row), id);
    await page.evaluate(() => { document.querySelector('.trade-fact b').closest('.trade-facts').style.gridTemplateColumns = '1fr'; });
    await page.waitForFunction(() => [...document.querySelectorAll('.trade-fact b')].every((b) => !b.hasAttribute('title')));
    await page.click('.trade-detail-close');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('closed and opened again in one task, the detail keeps its trade', async () => {
    const { page, errors } = await openTrades(server, browser);
    await page.evaluate((row) => qm.openTradeDetail(row), id);
    await page.waitForSelector('#trade-detail-dialog[open]');
    // The old dialog's close event comes after the new opening.
    await page.evaluate(async (row) => {
      const old = document.getElementById('trade-detail-dialog');
      const lateEvent = new Promise((resolve) => old.addEventListener('close', resolve));
      old.close();
      await qm.openTradeDetail(row);
      await lateEvent;
    }, id);
    assert.equal(await page.evaluate(() => qm.tradeDetail.openId), id);
    await page.click('.trade-edit');
    assert.equal(await page.locator('[data-edit="symbol"]').inputValue(), 'CL');
    // The form's Cancel and Save lie over nothing that follows the form.
    const hidden = await page.evaluate(() => {
      const heading = document.querySelector('.trade-shots h3');
      heading.scrollIntoView({ block: 'center' });
      const box = heading.getBoundingClientRect();
      return [0.1, 0.5, 0.9].filter((y) => !heading.contains(document.elementFromPoint(box.left + 8, box.top + box.height * y)));
    });
    assert.deepEqual(hidden, [], 'the Screenshots heading is seen whole in Edit trade');
    await page.click('.trade-detail-close');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a deletion inside its undo window when the page goes away', () => {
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

  test('deleted, then the page closed within 8 s: the deletion is made, and a new page lists the trades without it', async () => {
    const add = async (symbol) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', time: '09:30', date: '2024-04-02', symbol, entry: 100, exit: 101 } })).rowIndex;
    const [gone, kept] = [await add('GONE'), await add('KEPT')];
    const { page, errors } = await openTrades(server, browser, { clock: true });
    // The page's clock stands still: the undo window never ends while the page is open.
    await stopClock(page);
    await page.locator(`main .trade-card[data-trade-row="${gone}"] [data-select]`).click();
    await page.click('.trades-bulk button:has-text("Delete")');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Deleted 1 trade, with its journal and screenshots.');
    assert.deepEqual(errors, []);
    await page.close();
    // The clock belongs to the browser's context: time flows again for the next page.
    await page.clock.resume();
    const stored = () => invoke(server, 'dashboard', {}).then((reply) => Object.values(reply.dailyTrades).flat().map((r) => r.rowIndex));
    const left = await readUntil(stored, (rows) => !rows.includes(gone));
    assert.deepEqual(left.filter((row) => row === gone || row === kept), [kept]);
    const fresh = await openTrades(server, browser);
    assert.deepEqual(await fresh.page.locator('main [data-trade-row]').evaluateAll((rows) => rows.map((r) => Number(r.dataset.tradeRow))), [kept]);
    assert.deepEqual(fresh.errors, []);
    await fresh.page.close();
  });
});
