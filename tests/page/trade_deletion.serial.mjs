// A wrong import of 15,000 trades deleted in the undo time: all of them selected and the page closed at
// once, the deletion leaves with the page in one small request and no trade is left; thousands of
// scattered trades, too many runs of rows to leave with a page, are deleted at once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { answer as post, invoke, markUnlocksSeen } from './commands.mjs';
import { launchBrowser, readUntil, startServer, stopClock } from './support.mjs';

const TRADES = 15000;

// A broker export of many trades in a year, each at a time of its own; every `nq`th is NQ, the rest ES.
function tradesCsv(year, count, nq) {
  const two = (n) => String(n).padStart(2, '0');
  const rows = Array.from({ length: count }, (_, i) => {
    const at = `${year}-${two(1 + (i % 12))}-${two(1 + (i % 28))} ${two(9 + (i % 7))}:${two(i % 60)}:${two(Math.floor(i / 60) % 60)}`;
    return [at, at, i % nq ? 'ES' : 'NQ', i % 2 ? 'Long' : 'Short', 1 + (i % 5), 5000 + i, 5000 + i, (i % 17) * 25 - 180].join(',');
  });
  return ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
}

describe('deletions of thousands of trades', () => {
  let server;
  let browser;
  async function importTrades(csvText) {
    const preview = JSON.parse((await post(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true })).body);
    assert.equal((await post(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false })).status, 200);
    await markUnlocksSeen(server);
  }
  before(async () => {
    server = await startServer({ env: { QUILLMARK_TRACE: '1' } });
    await importTrades(tradesCsv(2024, TRADES, 3));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  // The Trades page of a page of its own, with the commands it sends; its clock stands still once the
  // list is drawn, so an undo time never ends while it is open.
  async function openTrades() {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const sent = [];
    page.on('request', (r) => { if (r.url().endsWith('/ipc/delete_trades')) sent.push(r.postData()); });
    await page.clock.install();
    await page.goto(server.url);
    await page.click('[data-tab="trades"]');
    await page.waitForSelector('main[data-page="trades"] [data-trade-row]');
    await stopClock(page);
    return { page, errors, sent };
  }
  const stored = () => invoke(server, 'read_trades', { accountId: 'all' });
  const deletionsAnswered = () => server.stderr.match(/\[command\] delete_trades \d+/g) || [];

  test('select all, Delete, close the page within the undo time: none left', async () => {
    const { page, errors, sent } = await openTrades();
    const before = deletionsAnswered().length;
    await page.click('main [data-select="all"]');
    assert.equal(await page.locator('.trades-bulk span').first().textContent(), '15000 trades selected');
    await page.click('.trades-bulk button:has-text("Delete")');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Deleted 15000 trades, with their journal and screenshots.');
    assert.equal(await page.locator('.trades-toast-action').textContent(), 'Undo');
    assert.deepEqual(sent, [], 'nothing sent inside the undo time');
    assert.deepEqual(errors, []);
    await page.close();
    // The clock belongs to the browser's context: time flows again for the next page.
    await page.clock.resume();
    const left = await readUntil(stored, (trades) => trades.length === 0);
    assert.equal(left.length, 0);
    // One request, sent as the page went, whose body the browser let through.
    assert.deepEqual(deletionsAnswered().slice(before), ['[command] delete_trades 200']);
  });
  test('thousands of scattered trades: deleted at once, with no undo', async () => {
    // Every other trade is NQ: 5,000 runs of one row each.
    await importTrades(tradesCsv(2025, 10000, 2));
    const { page, errors, sent } = await openTrades();
    await page.fill('.trades-search', 'NQ');
    await page.waitForFunction(() => document.querySelector('.trades-count-row span')?.textContent.endsWith(' of 5000 matching trades'));
    await page.click('main [data-select="all"]');
    assert.equal(await page.locator('.trades-bulk span').first().textContent(), '5000 trades selected');
    await page.click('.trades-bulk button:has-text("Delete")');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Deleted 5000 trades, with their journal and screenshots.');
    assert.equal(await page.locator('.trades-toast-action').count(), 0, 'no undo');
    const left = await readUntil(stored, (trades) => trades.length === 5000);
    assert.deepEqual([...new Set(left.map((t) => t.symbol))], ['ES']);
    assert.equal(sent.length, 1);
    assert.ok(JSON.parse(sent[0]).rows.length === 5000, 'one range a trade');
    assert.deepEqual(errors, []);
    await page.close();
  });

});
