// The Add trades dialog in Chromium over the real binary: files chosen and dropped, mapping, review
// questions, duplicates, commit and undo, manual entry, refusals before any call, and outside text.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { dialogParts } from './dialog_fit.mjs';
import { chooseImportFile as choose, reviewImport as review } from './import_steps.mjs';
import { reachModules } from './modules.mjs';
import { isBackgroundRead, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

const TRADES = [
  'Date,Symbol,Side,Qty,Entry,Exit,P&L',
  '2024-01-02 09:30,ES,Long,1,5000,5002,100',
  '2024-01-03 10:00,NQ,Short,2,17000,16990,400',
].join('\n');

function csv(name, text, mimeType = 'text/csv') {
  return { name, mimeType, buffer: Buffer.from(text, 'utf8') };
}

function utf16(text, bom) {
  const body = Buffer.from(text, 'utf16le');
  return bom ? Buffer.concat([Buffer.from([0xff, 0xfe]), body]) : body;
}

// Opens the page, records every command the page sends, and opens the dialog on the file tab.
async function openDialog(server, browser, tab = 'csv') {
  const page = await browser.context.newPage();
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(r.url());
    if (m && !isBackgroundRead(m[1])) sent.push({ name: m[1], args: JSON.parse(r.postData() || '{}') });
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await reachModules(page);
  await page.evaluate((t) => openImporter(t), tab);
  await page.waitForSelector('#importer-dialog[open]');
  return { page, errors, sent };
}

const status = (page) => page.locator('#importer-status').textContent();
const stepName = (page) => page.locator('#importer-dialog .importer-step.current').textContent();


describe('the import dialog', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('a complete file skips the mapping, commits, reports and is undone', async () => {
    const { page, errors, sent } = await openDialog(server, browser);
    await page.screenshot({ path: SHOTS + 'import-1-upload.png' });
    await choose(page, csv('trades.csv', TRADES));
    assert.equal(await status(page), 'All required columns were recognised.');
    assert.equal(await page.locator('.import-drop small').textContent(), '2 rows found');
    assert.deepEqual(sent.map((c) => c.name).slice(-2), ['import_read_file', 'import_preview']);
    await review(page);
    assert.match(await stepName(page), /Review/);
    await page.screenshot({ path: SHOTS + 'import-3-review.png' });
    await page.click('#importer-dialog .importer-actions button:has-text("Back")');
    assert.match(await stepName(page), /Upload/);
    await review(page);
    assert.equal(await page.locator('#import-commit').textContent(), 'Import 2 trades');
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    assert.equal(await page.locator('.import-done h3').textContent(), '2 trades imported');
    await page.screenshot({ path: SHOTS + 'import-4-done.png' });
    const commit = sent.find((c) => c.name === 'import_commit').args;
    assert.equal(commit.skipDuplicates, false, 'no exact duplicates, so none are skipped');
    const settings = await invoke(server, 'get_user_settings');
    assert.ok(settings.firstImport, 'the first import into an empty journal is recorded');
    await page.click('#import-undo');
    await page.waitForFunction(() => imp.result && imp.result.undone && !imp.busy);
    assert.equal(await status(page), 'Import undone: 2 trades removed.');
    assert.equal(await page.locator('#import-undo').textContent(), 'Import undone');
    assert.ok(await page.locator('#import-undo').isDisabled());
    assert.equal(await page.locator('#import-journal').count(), 0);
    assert.deepEqual(await invoke(server, 'read_trades', { accountId: 'all' }), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('unknown columns are matched by hand, and the saved mapping skips the step next time', async () => {
    const odd = 'When,Ticker,Dir,Size,In,Out,Money\n2024-02-01 09:30,CL,Long,1,70,71,1000\n';
    const { page } = await openDialog(server, browser);
    await choose(page, csv('odd.csv', odd));
    assert.equal(await status(page), 'Some columns need matching in the next step.');
    await page.click('#importer-dialog .importer-actions .accent-btn');
    assert.match(await stepName(page), /Map columns/);
    const pick = { date: 0, side: 2, entry: 4, exit: 5, netPnl: 6 };
    for (const [key, column] of Object.entries(pick)) {
      await page.selectOption(`.import-map select[data-field="${key}"]`, String(column));
    }
    await page.screenshot({ path: SHOTS + 'import-2-mapping.png' });
    await page.click('#importer-dialog .importer-actions .accent-btn');
    await page.waitForSelector('#import-commit');
    await page.waitForFunction(() => !imp.busy);
    assert.equal(await page.locator('#import-commit').textContent(), 'Import 1 trade');
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    await page.close();

    const again = await openDialog(server, browser);
    await choose(again.page, csv('odd-2.csv', odd.replace('2024-02-01', '2024-02-02')));
    await review(again.page);
    assert.match(await stepName(again.page), /Review/, 'the saved mapping needs no mapping step');
    await again.page.click('#importer-dialog .importer-actions button:has-text("Back")');
    assert.match(await stepName(again.page), /Upload/);
    await again.page.close();
  });

  test('an unanswered date order holds the commit back until it is answered', async () => {
    const { page, sent } = await openDialog(server, browser);
    const file = 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n03/04/2024,ES,Long,1,5000,5002,100\n';
    await choose(page, csv('dates.csv', file));
    await review(page);
    assert.ok(await page.locator('#import-commit').isDisabled());
    assert.match(await page.locator('.import-question legend').textContent(), /^Is 03\/04\/2024 .+ or .+\?$/);
    await page.screenshot({ path: SHOTS + 'import-3-date-question.png' });
    await page.check('input[name="import-date-order"][value="dmy"]');
    await page.waitForFunction(() => !imp.busy && imp.preview && imp.preview.dateOrder === 'dmy');
    assert.ok(await page.locator('#import-commit').isEnabled());
    assert.equal(sent.filter((c) => c.name === 'import_preview').at(-1).args.mapping.dateOrder, 'dmy');
    await page.close();
  });

  test('a fills file that only opens positions offers to save them', async () => {
    const { page } = await openDialog(server, browser);
    await choose(page, csv('open.csv', 'Time,Symbol,Side,Qty,Price,Fill ID\n2024-04-02 09:30:00,NQ,Buy,2,17000,1\n'));
    await review(page);
    assert.equal(await page.locator('#import-commit').textContent(), 'Save 1 open position');
    assert.ok(await page.locator('#import-commit').isEnabled());
    await page.close();
  });

  test('duplicate choices change the count that is committed', async () => {
    const file = 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-05-02 09:30,ES,Long,1,5000,5002,100\n2024-05-03 09:30,ES,Long,1,5000,5004,200\n';
    const first = await openDialog(server, browser);
    await choose(first.page, csv('dupes.csv', file));
    await review(first.page);
    await first.page.click('#import-commit');
    await first.page.waitForSelector('.import-done');
    await first.page.close();

    const { page, sent } = await openDialog(server, browser);
    await choose(page, csv('dupes.csv', file + '2024-05-06 09:30,ES,Long,1,5000,5001,50\n'));
    await review(page);
    assert.equal(await page.locator('#import-commit').textContent(), 'Import 1 trade');
    await page.screenshot({ path: SHOTS + 'import-3-duplicates.png' });
    await page.click('text=Import them anyway');
    assert.equal(await page.locator('#import-commit').textContent(), 'Import 3 trades');
    await page.click('text=Skip duplicates (recommended)');
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    assert.equal(sent.find((c) => c.name === 'import_commit').args.skipDuplicates, true);
    assert.match(await page.locator('.import-done p').first().textContent(), /^2 duplicates skipped\. Saved to your local Quillmark data\.$/);
    await page.close();
  });

  test('UTF-16 exports with and without a byte-order mark are read as text', async () => {
    const text = 'Date,Symbol,Side,Qty,Entry,Exit,P&L\r\n2024-06-03 09:30,GC,Long,1,2300,2301,100\r\n';
    for (const bom of [true, false]) {
      const { page } = await openDialog(server, browser);
      await choose(page, { name: `utf16-${bom}.txt`, mimeType: 'text/plain', buffer: utf16(text, bom) });
      const held = await page.evaluate(() => imp.csvText);
      assert.ok(!held.includes('\u0000'), `bom ${bom}: no NUL characters`);
      assert.ok(held.startsWith('Date,Symbol'), `bom ${bom}: ${JSON.stringify(held.slice(0, 20))}`);
      assert.equal(await status(page), 'All required columns were recognised.', `bom ${bom}`);
      await page.close();
    }
  });

  test('a file dropped anywhere opens the dialog on it, and the drop zone opens the chooser', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    await reachModules(page);
    const before = page.url();
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'dropped.csv', { type: 'text/csv' }));
      document.querySelector('.qm-main').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, TRADES);
    await page.waitForSelector('#importer-dialog[open]');
    await page.waitForFunction(() => !imp.busy && imp.csvText);
    assert.equal(await page.locator('.import-file-name').textContent(), 'dropped.csv');
    assert.equal(page.url(), before);
    // Under a loaded machine a key press can land before the zone has focus; press again rather than fail.
    let chooser = null;
    for (let attempt = 0; attempt < 3 && !chooser; attempt += 1) {
      const waiting = page.waitForEvent('filechooser', { timeout: 10000 }).catch(() => null);
      await page.locator('.import-drop').press('Enter');
      chooser = await waiting;
    }
    assert.ok(chooser, 'Enter on the drop zone opens the file chooser');
    await page.close();
  });

  test('files are refused before any call, and native refusals reach the status line', async () => {
    const { page, sent } = await openDialog(server, browser);
    const cases = [
      { name: 'report', size: 10, want: "This file type can't be imported. Export as CSV, HTML or XLSX." },
      { name: 'notes.docx', size: 10, want: "This file type can't be imported. Export as CSV, HTML or XLSX." },
      { name: 'big.csv', size: 52428801, want: 'The file is larger than the 50 MB import limit.' },
    ];
    for (const c of cases) {
      const before = sent.length;
      await page.evaluate(({ name, size }) => readImportFile({ name, size, slice() { throw new Error('read'); } }), c);
      assert.equal(await status(page), c.want, c.name);
      assert.equal(sent.length, before, `${c.name}: nothing sent`);
    }
    await page.setInputFiles('#import-file', csv('empty.csv', 'just one line\n'));
    await page.waitForFunction(() => !imp.busy && imp.statusError);
    assert.ok((await status(page)).length > 0);
    assert.equal(await page.locator('#importer-status.is-error').count(), 1);
    await page.setInputFiles('#import-file', { name: 'statement.PDF', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4 MT5') });
    await page.waitForSelector('.import-refused');
    assert.equal(await page.locator('.import-refused b').first().textContent(),
      "PDF statements can't be imported reliably. Export as CSV or Excel instead.");
    assert.equal(await page.locator('.import-refused summary').textContent(), 'How to export from MetaTrader 4/5');
    assert.ok(await page.locator('#importer-dialog .importer-actions .accent-btn').isDisabled());
    await page.screenshot({ path: SHOTS + 'import-1-refused.png' });
    await page.close();
  });

  test('commission rates are read strictly and bad ones are refused before any call', async () => {
    const { page, sent } = await openDialog(server, browser);
    const file = 'Time,Symbol,Side,Qty,Price,Fill ID\n2024-07-02 09:30:00,NQ,Buy,1,17000,1\n2024-07-02 09:40:00,NQ,Sell,1,17010,2\n';
    await choose(page, csv('fees.csv', file));
    await review(page);
    assert.equal(await page.locator('.import-question p').textContent(), 'Your file has no commissions. Add a fee per contract?');
    await page.click('.import-question button:has-text("Add")');
    const field = page.locator('.import-rates input[data-root="NQ"]');
    const cases = [
      { typed: '-1', refused: true },
      { typed: '--1', refused: true },
      { typed: '10000', refused: true, want: 'Enter a commission below 10,000, for example 1.50.' },
      { typed: '250000', refused: true, want: 'Enter a commission below 10,000, for example 1.50.' },
      { typed: '1.50', refused: false, rate: 1.5 },
    ];
    for (const c of cases) {
      await field.fill('');
      await field.pressSequentially(c.typed);
      const before = sent.length;
      await page.click('.import-rates button:has-text("Apply fees")');
      if (c.refused) {
        assert.equal(await status(page), c.want || 'Enter a commission of 0 or more, for example 1.50.', c.typed);
        assert.equal(sent.length, before, `${c.typed}: nothing sent`);
      } else {
        await page.waitForFunction(() => !imp.busy && imp.rates);
        const args = sent.filter((s) => s.name === 'import_preview').at(-1).args;
        assert.deepEqual(args.commissions.perRoot, { NQ: c.rate });
      }
    }
    await page.close();
  });

  test('manual entry refuses a missing symbol, date or unreadable number, then saves and keeps its fields', async () => {
    const { page, sent } = await openDialog(server, browser, 'manual');
    const cases = [
      { fill: { symbol: '' }, want: 'Enter a symbol.' },
      { fill: { symbol: 'mes', date: '' }, want: 'Enter the trade date.' },
      { fill: { symbol: 'mes', date: '2024-08-01' }, type: { qty: '--2' }, want: 'Enter a number for Quantity.' },
    ];
    for (const c of cases) {
      for (const [id, value] of Object.entries(c.fill)) await page.fill(`#manual-${id}`, value);
      for (const [id, value] of Object.entries(c.type || {})) {
        await page.fill(`#manual-${id}`, '');
        await page.locator(`#manual-${id}`).pressSequentially(value);
      }
      const before = sent.length;
      await page.click('.manual-form button[type="submit"]');
      assert.equal(await status(page), c.want, JSON.stringify(c));
      assert.equal(sent.length, before, `${c.want}: nothing sent`);
    }
    await page.fill('#manual-qty', '2');
    await page.fill('#manual-entry', '5000');
    await page.fill('#manual-exit', '5010');
    await page.fill('#manual-multiplier', '5');
    await page.selectOption('#manual-side', 'Short');
    await page.press('#manual-symbol', 'Enter');
    await page.waitForSelector('.manual-saved');
    assert.match(await page.locator('.manual-saved').textContent(), /^Saved MES Short, /);
    assert.equal(await page.inputValue('#manual-date'), '2024-08-01');
    assert.equal(await page.inputValue('#manual-multiplier'), '5');
    assert.equal(await page.inputValue('#manual-side'), 'Short');
    assert.equal(await page.inputValue('#manual-symbol'), '');
    await page.screenshot({ path: SHOTS + 'import-manual-saved.png' });
    const saved = sent.find((s) => s.name === 'add_manual_trade').args.trade;
    assert.equal(saved.qty, 2);
    assert.equal(saved.netPnl, null);
    await page.close();
  });

  test('manual entry refuses a decimal comma, a stray space and an amount past 10 trillion in words and keeps everything typed when the trade is refused', async () => {
    const { page, sent } = await openDialog(server, browser, 'manual');
    const typed = { date: '2024-08-02', time: '10:15', symbol: 'nq', side: 'Short', qty: '2', entry: '6012,5', exit: '6000', multiplier: '20', fees: '4.5', notes: 'Faded the open drive' };
    for (const [id, value] of Object.entries(typed)) {
      if (id === 'side') await page.selectOption('#manual-side', value);
      else await page.fill(`#manual-${id}`, value);
    }
    const form = () => page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById('manual-' + id).value])), Object.keys(typed));
    const cases = [
      { change: {}, want: 'Enter a number for Entry price.', focus: 'entry', sends: false },
      { change: { entry: '6012 5' }, want: 'Enter a number for Entry price.', focus: 'entry', sends: false },
      { change: { entry: '6012.5', qty: '9'.repeat(300) }, want: 'Enter a number below 10 trillion for Quantity.', focus: 'qty', sends: false },
      { change: { entry: '6012.5', qty: '0' }, want: 'Quantity must be a positive number', focus: 'qty', sends: false },
      { change: { qty: '2', exit: '' }, want: 'Enter Net P&L, or entry, exit and quantity to calculate it', focus: 'exit', sends: true },
      { change: { exit: '6000', fees: '-1' }, want: 'Fees cannot be negative', focus: 'fees', sends: true },
      // Every amount within the bound, the P&L worked out from them past it: the quantity is pointed at.
      { change: { qty: '9,999,999,999,999', entry: '1', exit: '2', multiplier: '1000', fees: '4.5' },
        want: 'The P&L worked out from these prices must be between -10 trillion and 10 trillion', focus: 'qty', sends: true },
    ];
    for (const c of cases) {
      for (const [id, value] of Object.entries(c.change)) await page.fill(`#manual-${id}`, value);
      const before = sent.length;
      await page.click('.manual-form button[type="submit"]');
      await page.waitForFunction((t) => document.querySelector('#importer-status .importer-status-text').textContent === t, c.want);
      assert.equal(await page.evaluate(() => document.activeElement.id), `manual-${c.focus}`, c.want);
      assert.deepEqual(sent.slice(before).map((s) => s.name), c.sends ? ['add_manual_trade'] : [], c.want);
      assert.deepEqual(await form(), { ...typed, entry: c.focus === 'entry' ? '6012,5' : '6012.5', ...c.change }, `${c.want}: every field as typed`);
      if (c.focus === 'entry') await page.screenshot({ path: SHOTS + 'import-manual-refused.png' });
    }
    for (const id of ['qty', 'entry', 'exit', 'multiplier']) await page.fill(`#manual-${id}`, id === 'entry' ? '6012.5' : typed[id]);
    await page.fill('#manual-fees', '4.5');
    await page.click('.manual-form button[type="submit"]');
    await page.waitForSelector('.manual-saved');
    assert.equal(await page.locator('.manual-saved').evaluate((el) => el.firstChild.textContent), 'Saved NQ Short, +$495.50');
    const trade = sent.filter((s) => s.name === 'add_manual_trade').at(-1).args.trade;
    assert.deepEqual([trade.entry, trade.exit, trade.qty, trade.fees, trade.netPnl], [6012.5, 6000, 2, 4.5, null]);
    await page.close();
  });

  test('manual entry refuses each number it takes only above 0 in one sentence, and confirms in the account\'s currency', async () => {
    const { page, sent } = await openDialog(server, browser, 'manual');
    const typed = { date: '2024-08-05', symbol: 'cl', qty: '2', entry: '80', exit: '79', multiplier: '1000' };
    for (const [id, value] of Object.entries(typed)) await page.fill(`#manual-${id}`, value);
    const fields = [['qty', 'Quantity'], ['entry', 'Entry price'], ['exit', 'Exit price'], ['multiplier', 'Multiplier']];
    for (const [id, label] of fields) {
      for (const value of ['-2', '0']) {
        await page.fill(`#manual-${id}`, value);
        const before = sent.length;
        await page.click('.manual-form button[type="submit"]');
        await page.waitForFunction((f) => document.activeElement.id === `manual-${f}`, id);
        assert.equal(await status(page), `${label} must be a positive number`, `${label} ${value}`);
        assert.equal(sent.length, before, `${label} ${value}: nothing sent`);
      }
      await page.fill(`#manual-${id}`, typed[id]);
    }
    // With all accounts on show in two currencies, the saved trade is confirmed in its account's.
    const pounds = await createAccount(server, 'Pounds');
    await invoke(server, 'save_account_currency', { accountId: pounds, currency: 'GBP' });
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-08-01', symbol: 'ES', side: 'Long', netPnl: 10 } });
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-08-01', symbol: 'FTSE', side: 'Long', netPnl: 10, account: pounds } });
    await page.keyboard.press('Escape');
    await page.waitForSelector('#importer-dialog', { state: 'detached' });
    await page.evaluate(() => selectAccount('all'));
    await page.evaluate(() => openImporter('manual'));
    await page.waitForSelector(`#manual-account option[value="${pounds}"]`, { state: 'attached' });
    for (const [id, value] of Object.entries(typed)) await page.fill(`#manual-${id}`, value);
    await page.selectOption('#manual-side', 'Short');
    await page.selectOption('#manual-account', pounds);
    await page.click('.manual-form button[type="submit"]');
    await page.waitForSelector('.manual-saved');
    assert.equal(await page.locator('.manual-saved').evaluate((el) => el.firstChild.textContent), 'Saved CL Short, +£2,000.00');
    await page.close();
  });

  test('the review counts the rows its warnings name, and the commission question names rows whose fees did not read', async () => {
    const { page, errors } = await openDialog(server, browser);
    // Row 2 holds two cells that do not read: two warnings, one row.
    const mapped = 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-01-02 09:30,ES,Long,1,"1,2.5",5-USD,100\n2024-01-03 10:00,NQ,Short,2,17000,16990,400\n';
    await choose(page, csv('marks.csv', mapped));
    await review(page);
    assert.equal(await page.locator('.import-warnings li').count(), 2);
    assert.equal(await page.locator('.import-warnings summary').textContent(), '1 row skipped or to review');

    await page.close();

    const again = await openDialog(server, browser);
    const topstep = ['Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay'];
    for (const [i, fees] of ['-1.24', '1e13', '-1.24', '1.2.3'].entries())
      topstep.push(`${i},MESH5,01/15/2025 14:0${i}:05 -05:00,01/15/2025 14:0${i}:30 -05:00,6000,6002.5,${fees},22.5,1,Long,2025-01-15`);
    await choose(again.page, csv('topstep.csv', topstep.join('\n')));
    await review(again.page);
    assert.equal(await again.page.locator('.import-question p').textContent(),
      'The fees in rows 3 and 5 could not be read. Add a fee per contract?');
    assert.equal(await again.page.locator('.import-warnings summary').textContent(), '2 rows skipped or to review');
    await again.page.screenshot({ path: SHOTS + 'import-unread-fees.png' });
    assert.deepEqual([...errors, ...again.errors], []);
    await again.page.close();
  });

  test('a broker file naming its own account asks for the fees it could not read, and the answer prices its trade', async () => {
    const { page, errors } = await openDialog(server, browser);
    const rithmic = [
      'Account,Status,Buy/Sell,Qty To Fill,Symbol,Avg Fill Price,Order Number,Qty Filled,Commission,Create Time,Update Time (CDT)',
      'APEX-P,Filled,B,0,MESH5,6000,901,2,1e13,02/03/2025 14:02:30,02/03/2025 14:02:33',
      'APEX-P,Filled,S,0,MESH5,6002,902,2,,02/03/2025 14:10:00,02/03/2025 14:10:03',
    ].join('\n');
    await choose(page, csv('rithmic.csv', rithmic));
    await review(page);
    assert.equal(await page.locator('.import-question p').textContent(),
      'The fees in row 2 could not be read. Add a fee per contract?');
    await page.click('.import-question button:has-text("Add")');
    await page.locator('.import-rates input[data-root="MES"]').fill('0.62');
    await page.click('.import-rates button:has-text("Apply fees")');
    await page.waitForFunction(() => !imp.busy && imp.rates);
    await page.screenshot({ path: SHOTS + 'import-account-fees.png' });
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    const [trade] = await invoke(server, 'read_trades', { accountId: 'APEX-P' });
    assert.deepEqual([trade.commission, trade.grossPnl, trade.netPnl], [1.24, 20, 18.76]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the fees answered price only what no rate priced: another account keeps its own rate', async () => {
    const main = await createAccount(server, 'Fees main');
    const other = await createAccount(server, 'Fees other');
    await invoke(server, 'save_account_costs', { accountId: main, costs: { commissionPerRoot: { NQ: 1.5 } } });
    await invoke(server, 'save_account_costs', { accountId: other, costs: { commissionPerRoot: { NQ: 3 } } });
    const { page, errors, sent } = await openDialog(server, browser);
    const file = ['Date,Account,Symbol,Side,Qty,Entry,Exit',
      '2025-02-03 09:30,,NQH5,Long,1,21000,21001',
      `2025-02-03 09:40,${other},NQH5,Long,1,21000,21001`,
      '2025-02-03 09:50,,CLH5,Long,1,70.00,70.10'].join('\n');
    await choose(page, csv('fees-accounts.csv', file));
    await review(page);
    await page.selectOption('.import-account select[data-on-change="import-account"]', main);
    await page.waitForFunction(() => !imp.busy);
    await page.click('.import-question button:has-text("Add")');
    const fields = () => page.locator('.import-rates input').evaluateAll((els) => els.map((el) => [el.dataset.root, el.value]));
    assert.deepEqual(await fields(), [['NQ', '1.5'], ['CL', ''], ['', '']], 'the import account\'s own rates, not the other\'s 3.00');
    await page.locator('.import-rates input[data-root="CL"]').fill('5');
    await page.click('.import-rates button:has-text("Apply fees")');
    await page.waitForFunction(() => !imp.busy && imp.rates);
    const asked = sent.filter((s) => s.name === 'import_preview').at(-1).args;
    assert.deepEqual([asked.accountId, asked.commissions], [main, { default: null, perRoot: { NQ: 1.5, CL: 5 } }], 'every field shown is sent');
    assert.deepEqual(await page.evaluate(() => imp.preview.trades.map((t) => t.commission)), [1.5, 3, 5]);
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    assert.deepEqual((await invoke(server, 'read_trades', { accountId: other })).map((t) => t.commission), [3]);
    const accounts = (await invoke(server, 'dashboard', { accountId: main })).accounts;
    const rates = (id) => accounts.find((a) => a.id === id).commissionPerRoot;
    assert.deepEqual([rates(main), rates(other)], [{ CL: 5, NQ: 1.5 }, { NQ: 3 }]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('outside text reaches the dialog as text: file names, headers, warnings, symbols and accounts', async () => {
    await createAccount(server, HOSTILE);
    await createAccount(server, 'Second "account"');
    const { page, errors } = await openDialog(server, browser);
    const file = `${HOSTILE},Ticker,Dir\n2024-09-02,${HOSTILE},Long\n`;
    await choose(page, csv(`${HOSTILE}.csv`, file));
    assert.equal(await page.locator('.import-file-name').textContent(), `${HOSTILE}.csv`);
    await page.click('#importer-dialog .importer-actions .accent-btn');
    const options = await page.locator('.import-map select[data-field="date"] option').allTextContents();
    assert.ok(options.includes(HOSTILE));
    await page.selectOption('.import-map select[data-field="date"]', '0');
    await page.selectOption('.import-map select[data-field="symbol"]', '1');
    await page.selectOption('.import-map select[data-field="side"]', '2');
    await page.click('#importer-dialog .importer-actions .accent-btn');
    await page.waitForFunction(() => !imp.busy && imp.step === 3);
    const symbols = await page.locator('.import-table td:nth-child(2)').allTextContents();
    assert.equal(symbols[0], HOSTILE.toUpperCase(), 'symbols are stored upper-cased');
    const accounts = await page.locator('.import-account select option').allTextContents();
    assert.ok(accounts.includes(HOSTILE), JSON.stringify(accounts));
    await page.screenshot({ path: SHOTS + 'import-hostile.png' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('#importer-dialog img').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a file that names its accounts', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    await createAccount(server, 'Main');
    await createAccount(server, 'Spare');
  });
  after(() => stopServerAndBrowser(server, browser));

  test('says where the trades go in place of "Import into", which rows without an account still need', async () => {
    const head = 'Date,Symbol,Side,Qty,Entry,Exit,P&L,Account\n';
    const cases = [
      // [file rows, the line on where trades go, whether "Import into" shows]
      ['2024-01-02 09:30,ES,Long,1,5000,5002,100,Gamma\n2024-01-03 09:30,ES,Long,1,5000,5002,100,Gamma\n2024-01-04 09:30,ES,Long,1,5000,5002,100,Delta\n',
        'Trades go to the accounts the file names: Gamma (new, 2 trades), Delta (new, 1 trade).', false],
      ['2024-01-02 09:30,ES,Long,1,5000,5002,100,Gamma\n2024-01-03 09:30,ES,Long,1,5000,5002,100,\n',
        'The file names its accounts. Trades go to: Gamma (new, 1 trade).', true],
    ];
    for (const [rows, line, chooses] of cases) {
      const { page, errors } = await openDialog(server, browser);
      await choose(page, csv('accounts.csv', head + rows));
      await review(page);
      assert.equal(await page.locator('.import-file-accounts').textContent(), line);
      assert.equal(await page.locator('.import-account').count(), chooses ? 1 : 0, line);
      if (!chooses) await page.screenshot({ path: SHOTS + 'import-named-accounts.png' });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});

describe('the import dialog in a small window at a large scale', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('each step fits the window with its title, close button, actions and status line in view', async () => {
    const { page, errors } = await openDialog(server, browser);
    await page.evaluate(() => document.getElementById('importer-dialog').close());
    await page.setViewportSize({ width: 800, height: 600 });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseScale(1.25));
    await page.evaluate(() => openImporter('csv'));
    const parts = { title: '#importer-title', close: '.appearance-head .icon-btn', action: '.importer-actions .accent-btn', status: '#importer-status' };
    const file = 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n' +
      Array.from({ length: 12 }, (_, i) => `2024-10-${String(i + 1).padStart(2, '0')} 09:30,ES,Long,1,5000,5002,100`).join('\n') + '\n';
    await choose(page, csv('scaled.csv', file));
    assert.deepEqual(await dialogParts(page, '#importer-dialog', parts), { inWindow: true, title: true, close: true, action: true, status: true }, 'upload');
    await review(page);
    await page.evaluate(() => { const panel = document.querySelector('#importer-dialog .importer-panel'); panel.scrollTop = panel.scrollHeight / 2; });
    assert.deepEqual(await dialogParts(page, '#importer-dialog', parts), { inWindow: true, title: true, close: true, action: true, status: true }, 'review');
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    const done = { ...parts, action: '.import-done button:has(+ #import-journal), .import-done .importer-actions .btn:nth-child(2)' };
    assert.deepEqual(await dialogParts(page, '#importer-dialog', done), { inWindow: true, title: true, close: true, action: true, status: true }, 'done');
    await page.screenshot({ path: SHOTS + 'import-4-done-125-800x600.png' });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseScale(1));
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('typed numbers', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('commas only separate thousands, signs are kept, and unreadable text is no number', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    await reachModules(page);
    const cases = [
      ['50,000', 50000], ['1,234.5', 1234.5], ['-500', -500], [' $1,000.25 ', 1000.25], ['€ 12', 12], ['-$7.5', -7.5],
      ['', null], ['   ', null], ['1,5', 'NaN'], ['12,34', 'NaN'], ['5-', 'NaN'], ['1,2345', 'NaN'], ['abc', 'NaN'], ['1.2.3', 'NaN'],
    ];
    const read = await page.evaluate((texts) => texts.map((t) => {
      const n = parseTypedNumber(t);
      return Number.isNaN(n) ? 'NaN' : n;
    }), cases.map(([t]) => t));
    cases.forEach(([text, want], i) => assert.equal(read[i], want, JSON.stringify(text)));
    await page.close();
  });
});
