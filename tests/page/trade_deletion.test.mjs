// A deletion inside its undo time names the trades it was chosen from: when another page of the same
// app has meanwhile replaced the journal with a backup, the deletion is refused in words and the
// restored journal stays whole.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { launchBrowser, launchContext, startServer, stopClock } from './support.mjs';

const withDownloads = (dataFolder) => mkdirSync(join(dataFolder, '..', '..', 'Downloads'), { recursive: true });
const trade = (symbol, day) => ({ trade: { date: `2024-03-0${day}`, time: '09:30', symbol, side: 'Long', qty: 1, entry: 5000, exit: 5002 } });
const storedSymbols = async (server) => (await invoke(server, 'read_trades', { accountId: 'all' })).map((t) => `${t.rowIndex}:${t.symbol}`).sort();

describe('a deletion chosen before the journal was replaced', () => {
  let server;
  let browser;
  let backup;  // a journal of its own: the same row indexes, other trades
  let elsewhere;  // a browser of its own for the other page
  before(async () => {
    const other = await startServer({ prepare: withDownloads });
    for (const day of [1, 2, 3, 4, 5]) await invoke(other, 'add_manual_trade', trade(`KEEP${day}`, day));
    backup = readFileSync((await invoke(other, 'export_backup', { fileName: 'Quillmark backup kept', device: {} })).path);
    await other.stop();
    server = await startServer({ prepare: withDownloads });
    for (const day of [1, 2, 3, 4, 5]) await invoke(server, 'add_manual_trade', trade(`OLD${day}`, day));
    browser = await launchBrowser();
  });
  after(async () => {
    await elsewhere?.close();
    await browser.close();
    await server.stop();
  });

  test('a pending deletion on one page, a replace on the other: nothing deleted, the refusal shown', async () => {
    const first = await browser.context.newPage();
    const errors = [];
    first.on('pageerror', (error) => errors.push(error.message));
    const sent = [];
    first.on('request', (r) => { if (r.url().endsWith('/ipc/delete_trades')) sent.push(JSON.parse(r.postData())); });
    await first.clock.install();
    await first.goto(server.url);
    await first.click('[data-tab="trades"]');
    await first.waitForSelector('main[data-page="trades"] [data-trade-row]');
    // The first page's time stands still until the test ends its undo time: on a busy machine the
    // restore on the other page can take longer than the undo time. (The other page is in a browser of
    // its own, so its time flows.)
    await stopClock(first);
    const rows = await first.locator('main [data-trade-row]').evaluateAll((els) => els.map((el) => Number(el.dataset.tradeRow)));
    for (const row of rows.slice(1, 4)) await first.locator(`main [data-trade-row="${row}"] [data-select]`).click();
    await first.click('.trades-bulk button:has-text("Delete")');
    assert.equal(await first.locator('.trades-toast span').textContent(), 'Deleted 3 trades, with their journal and screenshots.');

    elsewhere = await launchContext();
    const second = await elsewhere.context.newPage();
    await second.goto(server.url);
    await second.waitForSelector('.qm-sidebar');
    await second.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
    await second.locator('[data-backup-file]').setInputFiles({ name: 'backup.zip', mimeType: 'application/zip', buffer: backup });
    await second.waitForSelector('[data-backup-confirm]:not([hidden])');
    await second.check('input[name="backup-mode"][value="replace"]');
    const reloaded = second.waitForEvent('load');
    await second.click('[data-backup-go]');
    await reloaded;
    const restored = await storedSymbols(server);
    assert.equal(restored.filter((t) => t.includes(':KEEP')).length, 5, restored.join());

    // The first page's undo time ends: its deletion goes, read at a version of the journal replaced.
    await first.clock.runFor(9000);
    await first.waitForFunction(() => document.querySelector('.trades-toast span')?.textContent.startsWith('Nothing was deleted'));
    assert.equal(await first.locator('.trades-toast span').textContent(),
      'Nothing was deleted: the journal was replaced since these trades were chosen (a backup restored or the data reset).');
    assert.equal(sent.length, 1);
    assert.deepEqual(Object.keys(sent[0]), ['rows', 'dataVersion']);
    assert.deepEqual(await storedSymbols(server), restored, 'the restored journal is whole');
    // The page hides nothing any more, and reads the journal now in place.
    await first.clock.resume();
    await first.waitForFunction(() => {
      const listed = [...document.querySelectorAll('main [data-trade-row]')];
      return listed.length === 5 && listed.every((el) => el.textContent.includes('KEEP'));
    });
    assert.deepEqual(errors, []);
    await first.close();
    await second.close();
  });
});
