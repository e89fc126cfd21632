// The trade edit form's P&L hint and a lone trade's currency, in Chromium over the real binary.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

// The Trades page with the trade detail's functions reached as `window.qm`.
async function openTrades(server, browser) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, trades, detail] = await Promise.all([import('/core/prefs.js'), import('/pages/trades/page.js'), import('/dialogs/trade-detail.js')]);
    window.qm = { prefs: prefs.prefs, ...trades, ...detail };
  });
  await page.evaluate(() => { qm.prefs.tradesView = {}; qm.openTradesPage({}); });
  await page.waitForSelector('main[data-page="trades"] [data-trade-row]');
  return { page, errors };
}

// The edit form's "(now …)" names the P&L that Save stores, whatever the trade holds: costs come off the
// prices' P&L only where the edit clears a net the trade held or prices a trade left for the P&L check,
// and the amount is worked out exactly and rounded once, as every money figure is. A trade read alone reads its account's currency, though a krona account makes the view mix.
describe('the edit form names the P&L it saves', () => {
  let server;
  let browser;
  const ids = {};
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Dollar desk');
    const kronor = await createAccount(server, 'Krona desk');
    await invoke(server, 'save_account_currency', { accountId: kronor, currency: 'SEK' });
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-04', time: '09:30', qty: 1, side: 'Long', account, ...t } })).rowIndex;
    ids.noNet = await add({ symbol: 'ES', entry: 6000, exit: 6001, multiplier: 50 });
    // Cleared without costs, the net goes: the trade holds none and reads the prices' P&L.
    await invoke(server, 'edit_trade', { rowIndex: ids.noNet, data: { netPnl: null } });
    ids.halfCent = await add({ symbol: 'CL', time: '10:00', entry: 100, exit: 99.875 });
    ids.withNet = await add({ symbol: 'NQ', time: '11:00', entry: 6000, exit: 6001, multiplier: 50 });
    await add({ account: kronor, symbol: 'OMXS30', time: '12:00', entry: 2400, exit: 2410 });
    ids.halfCentGain = await add({ symbol: 'YM', time: '13:00', entry: 5000, exit: 5123.4568, qty: 100, fees: 0.125, netPnl: 1 });
    // Costs that carry the net past the bound leave the trade for the P&L check, without a net.
    const csvText = 'Date,Symbol,Side,Qty,Entry,Exit,Gross P&L,Commission,Fees\n2024-03-05 09:30,ACME,Long,1,100,877.77,777.77,9000000000000,9000000000000\n';
    const preview = await invoke(server, 'import_preview', { csvText, accountId: account, timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
    ids.leftForCheck = (await invoke(server, 'read_trades', { accountId: account })).find((t) => t.symbol === 'ACME').rowIndex;
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the hint equals the saved P&L, in the trade\'s own currency', async () => {
    const { page, errors } = await openTrades(server, browser);
    const hintAmount = async () => (/\(now (.+)\)\.$/.exec(await page.locator('.trade-edit-hint').textContent()) || [])[1] ?? null;
    const cases = [
      { name: 'fees typed on a trade with no net', id: ids.noNet, fields: { fees: '4.50' }, saved: '+$50.00' },
      { name: 'the net of a half-cent loss cleared', id: ids.halfCent, fields: { netPnl: '' }, saved: '-$0.13' },
      { name: 'the net cleared with fees typed', id: ids.withNet, fields: { netPnl: '', fees: '4.50' }, saved: '+$45.50' },
      { name: 'a net worked out to a half cent', id: ids.halfCentGain, fields: { netPnl: '' }, saved: '+$12,345.56' },
      { name: 'fees typed on a trade left for the P&L check', id: ids.leftForCheck, fields: { fees: '4.50' }, saved: '+$773.27' },
    ];
    for (const c of cases) {
      await page.evaluate((row) => qm.openTradeDetail(row), c.id);
      await page.click('.trade-edit');
      await page.locator('.trade-edit-form').waitFor();
      for (const [key, value] of Object.entries(c.fields)) await page.fill(`[data-edit="${key}"]`, value);
      const hinted = await hintAmount();
      await page.click('.trade-edit-save');
      await page.waitForFunction(() => document.querySelector('.trade-detail-status')?.textContent === 'Trade saved.');
      const saved = await page.locator('#trade-detail-title .trade-pnl').textContent();
      assert.deepEqual([hinted, saved], [c.saved, c.saved], c.name);
      await page.click('.trade-detail-close');
      await page.waitForSelector('#trade-detail-dialog', { state: 'detached' });
    }
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.evaluate((row) => qm.openTradeDetail(row), ids.withNet);
    await page.click('.trade-edit');
    await page.fill('[data-edit="netPnl"]', '');
    assert.equal(await hintAmount(), '+$45.50');
    await page.screenshot({ path: SHOTS + 'trade-detail-edit-hint.png' });
    await page.click('.trade-detail-close');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
