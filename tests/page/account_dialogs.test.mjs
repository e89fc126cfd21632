// The account dialogs in Chromium over the real binary: the list, a new account, deleting, the settings
// sections with their page checks, the set-up after an import that created accounts, and outside text.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { dialogParts } from './dialog_fit.mjs';
import { chooseImportFile, reviewImport } from './import_steps.mjs';
import { reachModules } from './modules.mjs';
import { launchBrowser, startServer, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openPage(server, browser) {
  const page = await browser.context.newPage();
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(r.url());
    if (m && !PAGE_READS.has(m[1])) sent.push({ name: m[1], args: JSON.parse(r.postData() || '{}') });
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await reachModules(page);
  return { page, errors, sent };
}

// What the page reads on its own after a refresh (its snapshot, the goals and the showcase); the
// dialogs' own commands are what these tests look at.
const PAGE_READS = new Set(['dashboard', 'read_showcase', 'read_goals_status', 'read_goals_calendar']);

// Fills the fields, presses the button, and answers the status line and the commands sent meanwhile.
async function attempt(page, sent, { fields = {}, press, status }) {
  for (const [selector, value] of Object.entries(fields)) {
    if (value.length > 32) {
      // Longer than the field lets anyone type, as a pasted or filled-in value can be.
      await page.locator(selector).evaluate((el, v) => { el.value = v; }, value);
      continue;
    }
    // Typed key by key, as a trader types, so that a field reading the keys its own way shows here.
    await page.fill(selector, '');
    if (value !== '') await page.locator(selector).pressSequentially(value);
  }
  // The status line is emptied first, so that the wait ends on what this press writes to it, even when
  // it is the same sentence as the press before.
  await page.locator(status).evaluate((el) => { el.textContent = ''; });
  const before = sent.length;
  await page.click(press);
  await page.waitForFunction((sel) => document.querySelector(sel)?.textContent, status, { timeout: 10000 })
    .catch(() => assert.fail(`${press}: nothing was written to ${status}`));
  return { status: await page.locator(status).textContent(), sent: sent.slice(before) };
}

describe('the account dialogs', () => {
  let server;
  let browser;
  let ctx;
  let funded;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    funded = await createAccount(server, 'Funded 50K');
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-05', time: '09:30', account: funded, symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5002 } });
    ctx = await openPage(server, browser);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a new account is checked on the page, then created with its typed balance', async () => {
    const { page, sent } = ctx;
    await page.evaluate(() => showAccounts());
    await page.click('#accounts-dialog .account-add');
    const cases = [
      { name: '   ', balance: '', want: 'Use a name between 1 and 32 characters.' },
      { name: 'x'.repeat(33), balance: '', want: 'Use a name between 1 and 32 characters.' },
      { name: 'FUNDED 50k', balance: '', want: 'An account called “FUNDED 50k” already exists.' },
      { name: 'Eval', balance: '1,5', want: 'Enter a starting balance above zero, or leave it empty.' },
      { name: 'Eval', balance: '0', want: 'Enter a starting balance above zero, or leave it empty.' },
      { name: 'Eval', balance: '-500', want: 'Enter a starting balance above zero, or leave it empty.' },
    ];
    for (const c of cases) {
      const seen = await attempt(page, sent, {
        fields: { '#new-account-name': c.name, '#new-account-balance': c.balance }, press: '.account-create', status: '.account-new .account-status',
      });
      assert.equal(seen.status, c.want, JSON.stringify(c));
      assert.deepEqual(seen.sent, [], `${JSON.stringify(c)}: nothing sent`);
    }
    await page.fill('#new-account-name', '  Eval   100K ');
    await page.fill('#new-account-balance', '$50,000');
    await page.press('#new-account-balance', 'Enter');
    await page.waitForSelector('.account-add-rules');
    assert.ok(await page.locator('#accounts-dialog').isVisible(), 'Enter does not close the dialog');
    assert.deepEqual(sent.find((s) => s.name === 'create_account').args, { name: 'Eval 100K', startingBalance: 50000 });
    assert.equal(await page.locator('#new-account-title').textContent(), '“Eval 100K” is ready');
    await page.screenshot({ path: SHOTS + 'accounts-created.png' });
    const created = (await invoke(server, 'read_trades', { accountId: 'all' })) && sent.find((s) => s.name === 'create_account');
    assert.ok(created);
    await page.click('.account-not-now');
    await page.waitForFunction(() => !document.querySelector('#accounts-dialog'));
    server.accounts.push({ id: await page.evaluate(() => prefs.account), name: 'Eval 100K' });
  });

  test('the accounts dialog lists accounts with their notes and opens the delete confirmation', async () => {
    const { page, sent } = ctx;
    await page.evaluate(() => selectAccount('all'));
    await page.evaluate(() => showAccounts());
    const notes = await page.locator('#accounts-dialog .account-choice small').allTextContents();
    assert.equal(notes[0], 'Combined performance · balances set for 1 of 2', 'Eval 100K was created with its balance');
    // The accounts follow in the order of their ids, which are made afresh for each run.
    const fundedNote = page.locator('#accounts-dialog .account-choice').filter({ hasText: 'Funded 50K' }).locator('small');
    assert.equal(await fundedNote.textContent(), '1 trade · No starting balance');
    await page.screenshot({ path: SHOTS + 'accounts-dialog.png' });
    await page.click(`#accounts-dialog .account-delete[data-account="${funded}"]`);
    const dialog = page.locator('#delete-account-dialog');
    assert.equal(await dialog.locator('h2').textContent(), 'Delete “Funded 50K”?');
    assert.equal(await dialog.locator('.account-confirm-delete').textContent(), 'Delete account and 1 trade');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Cancel');
    await page.screenshot({ path: SHOTS + 'accounts-delete.png' });
    await dialog.locator('.account-cancel').click();
    assert.equal(await page.evaluate(() => document.activeElement.dataset.account), funded, 'focus returns to the delete button');
    assert.equal(sent.filter((s) => s.name === 'delete_account').length, 0);
  });

  test('the settings sections refuse what they cannot read and send what they can', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => showAccountSettings(id), funded);
    const cases = [
      { fields: { '#account-balance-input': '--5' }, press: '.account-balance-save', status: '#account-settings-status', want: 'Enter a positive amount, for example 25000.' },
      { fields: { '#account-balance-input': '-500' }, press: '.account-balance-save', status: '#account-settings-status', want: 'Enter a positive amount, for example 25000.' },
      { fields: { '#account-balance-input': '25000' }, press: '.account-balance-save', status: '#account-settings-status', want: 'Starting balance saved: $25,000.00.', call: ['save_account_settings', { accountId: funded, startingBalance: 25000 }] },
      { select: ['#account-currency-select', 'other'], fields: { '#account-currency-other': 'SE' }, press: '.account-currency-save', status: '#account-currency-status', want: 'Enter a three-letter currency code, for example SEK.' },
      { fields: { '#account-currency-other': 'sek' }, press: '.account-currency-save', status: '#account-currency-status', want: 'Saved. Amounts for this account show in SEK.', call: ['save_account_currency', { accountId: funded, currency: 'SEK' }] },
      { select: ['#be-mode', 'dollar'], fields: { '#be-amount': '-1' }, press: '.be-save', status: '.be-status', want: 'Enter an amount of zero or more, for example 10.' },
      { select: ['#be-mode', 'r'], fields: { '#be-amount': '10', '#be-r': '2' }, press: '.be-save', status: '.be-status', want: 'Enter an R multiple between 0 and 1, for example 0.1.' },
      { fields: { '#be-r': '0.2' }, press: '.be-save', status: '.be-status', want: 'Saved. Trades in this account are reclassified.', call: ['save_breakeven_rule', { accountId: funded, rule: { mode: 'r', amount: 10, r: 0.2 } }] },
      { fields: { '#costs-commission': '4,5' }, press: '.costs-save', status: '.costs-status', want: 'Enter a commission of 0 or more, for example 4.50, or leave it empty.' },
    ];
    for (const c of cases) {
      if (c.select) await page.selectOption(c.select[0], c.select[1]);
      const seen = await attempt(page, sent, c);
      if (c.call) {
        await page.waitForFunction(([sel, want]) => document.querySelector(sel).textContent === want, [c.status, c.want], { timeout: 60000 })
          .catch(async () => assert.fail(`${c.want}: ${await page.locator(c.status).textContent()}`));
        assert.deepEqual(seen.sent[0] ? [seen.sent[0].name, seen.sent[0].args] : sent.filter((s) => s.name === c.call[0]).map((s) => [s.name, s.args]).at(-1), c.call);
      } else {
        assert.equal(seen.status, c.want, JSON.stringify(c));
        assert.deepEqual(seen.sent, [], `${c.want}: nothing sent`);
      }
    }
    await page.screenshot({ path: SHOTS + 'account-settings.png', fullPage: true });
  });

  test('an amount written with a decimal comma is refused in words in every section, nothing sent and the typing kept', async () => {
    const { page, sent } = ctx;
    const rate = '.contract-list[data-kind="rate"] .contract-row:last-child .contract-value';
    const point = '.contract-list[data-kind="point"] .contract-row:last-child .contract-value';
    const rules = '#account-rule-editor';
    const cases = [
      { field: '#account-balance-input', typed: '152345,67', press: '.account-balance-save', status: '#account-settings-status', want: 'Enter a positive amount, for example 25000.' },
      { select: { '#be-mode': 'dollar' }, field: '#be-amount', typed: '12,5', press: '.be-save', status: '.be-status', want: 'Enter an amount of zero or more, for example 10.' },
      { select: { '#be-mode': 'r' }, fill: { '#be-amount': '10' }, field: '#be-r', typed: '0,25', press: '.be-save', status: '.be-status', want: 'Enter an R multiple between 0 and 1, for example 0.1.' },
      { field: '#costs-commission', typed: '4,50', press: '.costs-save', status: '.costs-status', want: 'Enter a commission of 0 or more, for example 4.50, or leave it empty.' },
      { add: ['.costs-add-rate', 'NQ'], fill: { '#costs-commission': '' }, field: rate, typed: '1,25', press: '.costs-save', status: '.costs-status', want: 'Enter a commission of 0 or more for NQ.' },
      { add: ['.costs-add-point', 'MNQ'], fill: { '#costs-commission': '' }, field: point, typed: '2,5', press: '.costs-save', status: '.costs-status', want: 'Enter a point value above zero for MNQ.' },
      { tick: 'dailyLossLimit', select: { [`${rules} .rule-card[data-rule-kind="dailyLossLimit"] [data-field="unit"]`]: 'amount' },
        field: `${rules} .rule-card[data-rule-kind="dailyLossLimit"] [data-field="limit"]`, typed: '1500,5', press: `${rules} .rule-save`, status: `${rules} .rule-status`,
        want: 'Enter a value above zero for Daily loss limit.' },
      { tick: 'maxDrawdown', select: { [`${rules} .rule-card[data-rule-kind="maxDrawdown"] [data-field="mode"]`]: 'trailingUntilBuffer' },
        field: `${rules} .rule-card[data-rule-kind="maxDrawdown"] [data-field="buffer"]`, typed: '2500,5', press: `${rules} .rule-save`, status: `${rules} .rule-status`,
        want: 'The buffer must be zero or a positive amount' },
    ];
    for (const c of cases) {
      await page.evaluate((id) => showAccountSettings(id), funded);
      await page.waitForSelector(`${rules} [data-rule-enabled]`);
      if (c.tick) await page.check(`${rules} .rule-card[data-rule-kind="${c.tick}"] [data-rule-enabled]`);
      if (c.add) {
        await page.click(c.add[0]);
        await page.keyboard.type(c.add[1]);
      }
      for (const [selector, value] of Object.entries(c.select || {})) await page.selectOption(selector, value);
      for (const [selector, value] of Object.entries(c.fill || {})) await page.fill(selector, value);
      // Typed key by key, as a trader types it, so that a field reading it its own way would show here.
      const field = page.locator(c.field);
      await field.fill('');
      await field.pressSequentially(c.typed);
      const before = sent.length;
      await page.click(c.press);
      await page.waitForFunction(([sel, want]) => document.querySelector(sel).textContent === want, [c.status, c.want], { timeout: 5000 })
        .catch(async () => assert.fail(`${c.field}: the status reads "${await page.locator(c.status).textContent()}"`));
      assert.equal(await page.locator(c.status).evaluate((el) => el.classList.contains('is-error')), true, c.field);
      assert.deepEqual(sent.slice(before), [], `${c.field}: nothing sent`);
      assert.equal(await field.inputValue(), c.typed, `${c.field}: the typing is kept`);
      assert.equal(await field.evaluate((el) => el === document.activeElement), true, `${c.field}: the focus is on the field`);
    }
    await page.locator('.account-rules-fieldset').scrollIntoViewIfNeeded();
    await page.screenshot({ path: SHOTS + 'account-settings-comma-refused.png' });
    await page.click('[data-action="account-dialog-close"]');
    const stored = (await invoke(server, 'dashboard', { accountId: funded })).accounts.find((a) => a.id === funded);
    assert.deepEqual([stored.startingBalance, stored.commissionPerRoot, stored.pointValues], [25000, {}, {}], 'nothing stored');
  });

  test('a refusal of a field high in a long form is read in view beside Save, with the field in view too', async () => {
    const { page, sent } = await openPage(server, browser);
    const rules = '#account-rule-editor';
    const forms = [
      { name: 'rules editor', open: async () => {
        await page.evaluate((id) => showAccountSettings(id), funded);
        await page.waitForSelector(`${rules} [data-rule-enabled]`);
        await page.check(`${rules} .rule-card[data-rule-kind="dailyLossLimit"] [data-rule-enabled]`);
      }, field: `${rules} .rule-card[data-rule-kind="dailyLossLimit"] [data-field="limit"]`, typed: '1500,5',
      press: `${rules} .rule-save`, status: `${rules} .rule-status`, want: 'Enter a value above zero for Daily loss limit.' },
      { name: 'account set-up', open: async () => {
        await page.evaluate((id) => openAccountSetup([id]), funded);
        await page.waitForSelector('#account-setup-dialog[open] .setup-save');
      }, field: '#setup-balance', typed: '152345,67', press: '.setup-save', status: '#account-setup-status',
      want: 'Enter a starting balance above zero, or leave it empty.' },
    ];
    for (const [width, height] of [[1400, 900], [700, 900]]) {
      await page.setViewportSize({ width, height });
      for (const f of forms) {
        const where = `${f.name} at ${width}×${height}`;
        await f.open();
        const seen = await attempt(page, sent, { fields: { [f.field]: f.typed }, press: f.press, status: f.status });
        assert.equal(seen.status, f.want, where);
        assert.deepEqual(seen.sent, [], `${where}: nothing sent`);
        assert.equal(await page.locator(f.field).evaluate((el) => el === document.activeElement), true, `${where}: the field has the focus`);
        // Each stands inside the scrolled box of its dialog and on top there, not under the sticky head or
        // footer of the dialog.
        const shown = (selector) => page.locator(selector).evaluate((el) => {
          const box = el.getBoundingClientRect();
          const port = el.closest('dialog').getBoundingClientRect();
          const inside = box.top >= port.top && box.bottom <= port.bottom && box.left >= port.left && box.right <= port.right && box.bottom <= innerHeight;
          const top = document.elementFromPoint(box.left + Math.min(box.width / 2, 20), box.top + box.height / 2);
          return inside && (el === top || el.contains(top));
        });
        assert.equal(await shown(f.status), true, `${where}: the refusal is in view`);
        assert.equal(await shown(f.field), true, `${where}: the field is in view`);
        await page.screenshot({ path: `${SHOTS}refusal-in-view-${f.name.replace(/\W+/g, '-')}-${width}.png` });
        await page.evaluate(() => document.querySelector('dialog[open]').close());
        await page.waitForFunction(() => !document.querySelector('dialog[open]'));
      }
    }
    await page.close();
  });

  test('the balance note, its buttons and the breakeven default follow each save at once', async () => {
    const { page } = ctx;
    const apex = await createAccount(server, 'Apex Funding 150K Evaluation #2');
    // A new account takes the first account's currency, which an earlier test made SEK.
    await invoke(server, 'save_account_currency', { accountId: apex, currency: 'USD' });
    await page.evaluate(async () => (await import('/frame/frame.js')).refreshSnapshot());
    await page.evaluate((id) => showAccountSettings(id), apex);
    await page.waitForSelector('#account-rule-editor [data-rule-enabled]');
    assert.equal(await page.locator('.account-name-input').evaluate((el) => el.scrollWidth <= el.clientWidth), true, 'the whole name shows in its field');
    const note = page.locator('#account-balance-note');
    const remove = page.locator('.account-balance-remove');
    const preview = page.locator('.rule-card[data-rule-kind="dailyLossLimit"] .rule-preview');
    const settled = (status) => page.waitForFunction((t) => document.querySelector('#account-settings-status').textContent === t, status);
    const stored = 'Stored in your local Quillmark database.';
    const none = 'No starting balance yet. Equity for this account, and for All accounts, stays hidden until you enter one; it is never assumed. ';
    assert.equal(await note.textContent(), none + stored);
    assert.equal(await remove.count(), 0);

    await page.fill('#account-balance-input', '152345.67');
    await page.click('.account-balance-save');
    await settled('Starting balance saved: $152,345.67.');
    assert.equal(await note.textContent(), 'Equity = $152,345.67 + net P&L. ' + stored);
    assert.equal(await remove.count(), 1);
    assert.equal(await preview.textContent(), '= $7,617.28', 'the 5% daily loss limit reads the new balance');
    await page.screenshot({ path: SHOTS + 'account-settings-balance-saved.png' });

    await remove.click();
    await settled('Starting balance removed.');
    assert.equal(await note.textContent(), none + stored);
    assert.equal(await remove.count(), 0);
    assert.equal(await page.inputValue('#account-balance-input'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'account-balance-input', 'the focus leaves the removed button for the field');
    assert.equal(await preview.textContent(), 'Set a starting balance to see the $ amount.');
    await page.screenshot({ path: SHOTS + 'account-settings-balance-removed.png' });

    const firstOption = () => page.locator('#be-mode option').first().textContent();
    assert.equal(await page.inputValue('#be-mode'), 'default');
    await page.fill('#be-amount', '12.5');
    await page.click('.be-default');
    await page.waitForFunction(() => document.querySelector('.be-status').textContent === 'Saved as the default for every account without its own rule.');
    assert.equal(await firstOption(), 'Default for all accounts: within ±$12.50');
    await page.selectOption('#be-mode', 'r');
    await page.fill('#be-amount', '20');
    await page.fill('#be-r', '0.25');
    await page.click('.be-default');
    await page.waitForFunction(() => document.querySelector('.be-status').textContent === 'Saved as the default for every account without its own rule.' &&
      document.querySelector('#be-mode option').textContent.endsWith('R (±$20.00 without a stop)'));
    assert.equal(await firstOption(), 'Default for all accounts: within ±0.25R (±$20.00 without a stop)');
    assert.equal(await page.inputValue('#be-mode'), 'r', 'the account keeps its choice');
    await invoke(server, 'save_breakeven_rule', { accountId: null, rule: { mode: 'dollar', amount: 0, r: 0.1 } });
    await page.click('[data-action="account-dialog-close"]');
  });

  test('a display name is trimmed, then counted in characters: 1 to 32 are kept, anything else refused', async () => {
    const { page } = ctx;
    const sent = [];
    const watch = (r) => { if (/\/ipc\/(create_account|save_account_settings)$/.test(r.url())) sent.push(r.url()); };
    page.on('request', watch);
    const refused = 'Use a name between 1 and 32 characters.';
    const x32 = 'x'.repeat(32);
    const cases = [
      { typed: `  ${x32}  `, kept: x32 },
      { typed: 'x'.repeat(33), kept: null },
      { typed: '😀'.repeat(20), kept: '😀'.repeat(20) },
      { typed: '😀'.repeat(33), kept: null },
      { typed: '\u3000 \u3000', kept: null },
      { typed: `\u3000${HOSTILE}\u2003`, kept: HOSTILE },
    ];
    // A stored map of another type starts again empty.
    await page.evaluate(() => { prefs.accountNames = ['Old']; });
    for (const c of cases) {
      await page.evaluate((id) => showAccountSettings(id), funded);
      const before = await page.evaluate(() => JSON.stringify(prefs.accountNames));
      // Typed (or pasted) whole: the field drops nothing of its own.
      await page.fill('.account-name-input', c.typed);
      assert.equal(await page.inputValue('.account-name-input'), c.typed, JSON.stringify(c));
      await page.click('.account-name-save');
      assert.equal(await page.textContent('.account-name-status'), c.kept === null ? refused : 'Account name saved.', JSON.stringify(c));
      if (c.kept === null) {
        assert.equal(await page.evaluate(() => JSON.stringify(prefs.accountNames)), before, `${JSON.stringify(c)}: nothing stored`);
      } else {
        assert.deepEqual(await page.evaluate((id) => [prefs.accountNames[id], document.querySelector('#account-settings-title').textContent], funded), [c.kept, c.kept]);
      }
    }
    assert.deepEqual(await page.evaluate(() => [Array.isArray(prefs.accountNames), Boolean(window.__pwned)]), [false, false]);
    assert.deepEqual(sent, [], 'a display name stays on this device');
    page.off('request', watch);
    await page.evaluate((id) => { delete prefs.accountNames[id]; }, funded);
    await page.click('[data-action="account-dialog-close"]');
  });

  test('cost rows: an empty contract is ignored, nq and NQ are one entry, a point value of 0 is refused', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => showAccountSettings(id), funded);
    const addRow = async (kind, symbol, value) => {
      await page.click(kind === 'rate' ? '.costs-add-rate' : '.costs-add-point');
      const row = page.locator(`.contract-list[data-kind="${kind}"] .contract-row`).last();
      await row.locator('.contract-symbol').fill(symbol);
      await row.locator('.contract-value').fill(value);
    };
    await page.fill('#costs-commission', '');
    await addRow('rate', '', '9');
    await addRow('rate', 'nq', '1.2');
    await addRow('rate', 'NQ', '1.5');
    await addRow('point', 'MNQ', '0');
    let seen = await attempt(page, sent, { press: '.costs-save', status: '.costs-status' });
    assert.equal(seen.status, 'Enter a point value above zero for MNQ.');
    assert.deepEqual(seen.sent, []);
    await page.locator('.contract-list[data-kind="point"] .contract-value').last().fill('2');
    seen = await attempt(page, sent, { press: '.costs-save', status: '.costs-status' });
    await page.waitForFunction(() => document.querySelector('.costs-status').textContent.startsWith('Saved.'));
    assert.deepEqual(sent.filter((s) => s.name === 'save_account_costs').at(-1).args,
      { accountId: funded, costs: { commissionPerContract: null, commissionPerRoot: { NQ: 1.5 }, pointValues: { MNQ: 2 } } });
  });

  test('trade times convert on the second press of the same zone and can be undone', async () => {
    const { page, sent } = ctx;
    await page.evaluate((id) => showAccountSettings(id), funded);
    await page.selectOption('#account-times-zone', 'UTC');
    await page.click('.account-times-convert');
    assert.equal(await page.locator('.account-times-convert').textContent(), 'Confirm conversion');
    assert.equal(await page.locator('#account-times-status').textContent(), "Times will be read as UTC and moved to this computer's time.");
    await page.selectOption('#account-times-zone', 'Asia/Tokyo');
    assert.equal(await page.locator('.account-times-convert').textContent(), 'Convert trades');
    assert.equal(await page.locator('#account-times-status').textContent(), '');
    await page.click('.account-times-convert');
    assert.equal(sent.filter((s) => s.name === 'reinterpret_account_times').length, 0);
    await page.click('.account-times-convert');
    await page.waitForSelector('.account-times-undo');
    assert.deepEqual(sent.find((s) => s.name === 'reinterpret_account_times').args, { accountId: funded, timezone: 'Asia/Tokyo' });
    assert.equal(await page.locator('#account-times-status').textContent(), '1 trade converted from Tokyo. Undo');
    await page.click('.account-times-undo');
    await page.waitForFunction(() => document.querySelector('#account-times-status').textContent === 'Times put back.');
  });

  test('the settings fit a small window at a large scale, the title and close button in view as they scroll', async () => {
    const { page } = ctx;
    const size = page.viewportSize();
    await page.setViewportSize({ width: 800, height: 600 });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseScale(1.25));
    await page.evaluate((id) => showAccountSettings(id), funded);
    await page.waitForSelector('#account-rule-editor [data-rule-enabled]');
    const parts = { title: '#account-settings-title', close: '.appearance-head .icon-btn' };
    for (const where of ['top', 'end']) {
      if (where === 'end') await page.evaluate(() => { const d = document.getElementById('account-settings-dialog'); d.scrollTop = d.scrollHeight; });
      assert.deepEqual(await dialogParts(page, '#account-settings-dialog', { ...parts, save: where === 'end' ? '.rule-save' : '.account-balance-save' }),
        { inWindow: true, title: true, close: true, save: true }, where);
    }
    await page.screenshot({ path: SHOTS + 'account-settings-125-800x600.png' });
    await page.evaluate(() => document.getElementById('account-settings-dialog').close());
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseScale(1));
    await page.setViewportSize(size);
  });

  test('deleting an account that is not selected keeps the selection and reopens the list with a notice', async () => {
    const { page } = ctx;
    await page.evaluate(() => selectAccount('all'));
    await page.evaluate((id) => confirmDeleteAccount(id), funded);
    await page.click('#delete-account-dialog .account-confirm-delete');
    await page.waitForSelector('#accounts-dialog .accounts-notice');
    assert.equal(await page.locator('#accounts-dialog .accounts-notice').textContent(), 'Deleted “Funded 50K” and 1 trade.');
    assert.equal(await page.evaluate(() => prefs.account), 'all');
    await page.evaluate(() => closeAccounts());
  });
});

describe('account set-up and outside text', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('an import that created two accounts walks them, saving only what changed', async () => {
    const { page, sent, errors } = await openPage(server, browser);
    await page.evaluate(() => openImporter('csv'));
    const file = 'Date,Symbol,Side,Qty,Entry,Exit,P&L,Account\n2024-01-02 09:30,ES,Long,1,5000,5002,100,Alpha\n2024-01-03 09:30,ES,Long,1,5000,5002,100,Beta\n';
    await chooseImportFile(page, { name: 'two.csv', mimeType: 'text/csv', buffer: Buffer.from(file) });
    await reviewImport(page);
    // The review says beforehand where the trades go and which accounts are new.
    assert.equal(await page.locator('.import-file-accounts').textContent(),
      'Trades go to the accounts the file names: Alpha (new, 1 trade), Beta (new, 1 trade).');
    await page.click('#import-commit');
    await page.waitForSelector('.import-done');
    // Alpha and Beta come from the file's account column; no trade went to an account of the import's
    // own, so none was made.
    const created = await page.evaluate(() => imp.newAccounts.slice());
    const names = await page.evaluate((ids) => ids.map((id) => accountDisplayName(id)), created);
    assert.deepEqual(names.slice().sort(), ['Alpha', 'Beta'], JSON.stringify(names));
    await page.click('.import-done button:has-text("Done")');
    await page.waitForSelector('#account-setup-dialog[open] .setup-save');
    assert.equal(await page.locator('#account-setup-dialog .importer-eyebrow').textContent(), 'SET UP ACCOUNT · 1 OF 2');
    assert.equal(await page.locator('.setup-save').textContent(), 'Save & next account');
    assert.equal(await page.locator('#account-setup-title').textContent(), names[0]);
    await page.screenshot({ path: SHOTS + 'account-setup.png' });
    const cases = [
      { fields: { '#setup-balance': '-5' }, want: 'Enter a starting balance above zero, or leave it empty.' },
      { fields: { '#setup-balance': '152345,67' }, want: 'Enter a starting balance above zero, or leave it empty.' },
      { fields: { '#setup-balance': '' }, select: 'other', other: 'SE', want: 'Enter a three-letter currency code, for example SEK.' },
    ];
    for (const c of cases) {
      if (c.select) {
        await page.selectOption('#setup-currency', c.select);
        await page.fill('#setup-currency-other', c.other);
      }
      const seen = await attempt(page, sent, { fields: c.fields, press: '.setup-save', status: '#account-setup-status' });
      assert.equal(seen.status, c.want);
      assert.deepEqual(seen.sent, []);
    }
    await page.fill('#setup-currency-other', 'sek');
    await page.fill('#setup-balance', '50000');
    const before = sent.length;
    await page.click('.setup-save');
    await page.waitForFunction(() => document.querySelector('#account-setup-dialog .importer-eyebrow').textContent.endsWith('2 OF 2'));
    const saved = sent.slice(before).filter((s) => s.name.startsWith('save_') || s.name === 'reinterpret_account_times');
    assert.deepEqual(saved.map((s) => [s.name, s.args]), [
      ['save_account_settings', { accountId: created[0], startingBalance: 50000 }],
      ['save_account_currency', { accountId: created[0], currency: 'SEK' }],
    ]);
    assert.equal(await page.locator('.setup-save').textContent(), 'Save');
    const skipped = sent.length;
    await page.click('#account-setup-dialog button:has-text("Skip")');
    await page.waitForFunction(() => !document.querySelector('#account-setup-dialog[open]'));
    assert.deepEqual(sent.slice(skipped).filter((s) => s.name.startsWith('save_')), [], 'skipping saves nothing');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the accounts whose trades a chosen zone converted show that zone in their set-up and are never converted again', async () => {
    // A NinjaTrader export of four accounts, imported into an account of its own with New York chosen.
    const target = await createAccount(server, 'Evening desk');
    const named = ['Apex 150K #3', 'Apex 150K #4', 'Sim101', 'Topstep 50K'];
    const file = ['Instrument,Action,Quantity,Price,Time,ID,E/X,Commission,Account', ...named.flatMap((a, i) => [
      `MES 12-26,Buy,1,6000,12/4/2026 10:59:51 AM,b${i},Entry,0.62,${a}`,
      `MES 12-26,Sell,1,6001,12/4/2026 11:05:00 AM,s${i},Exit,0.62,${a}`])].join('\n') + '\n';
    const preview = await invoke(server, 'import_preview', { csvText: file, accountId: target });
    assert.ok(preview.timezoneQuestion, 'the file asks for its zone');
    const committed = await invoke(server, 'import_commit',
      { previewId: preview.previewId, accountId: target, timezone: 'America/New_York', skipDuplicates: false, skipCommissions: true });
    assert.equal(committed.count, 4);
    const trades = await invoke(server, 'read_trades', {});
    const converted = [...new Set(trades.filter((t) => t.importBatch === committed.batchId).map((t) => t.account))].sort();
    assert.deepEqual(converted, named);
    const times = () => invoke(server, 'read_trades', {}).then((all) => all.map((t) => t.entryTime).sort());
    const timesBefore = await times();

    const { page, sent, errors } = await openPage(server, browser);
    await page.evaluate((ids) => openAccountSetup(ids), [...converted, target]);
    for (let i = 0; i < converted.length; i++) {
      await page.waitForFunction((n) => document.querySelector('#account-setup-dialog[open] .importer-eyebrow')?.textContent.endsWith(`${n} OF 5`), i + 1);
      assert.equal(await page.locator('#account-setup-dialog #setup-zone').count(), 0);
      assert.equal(await page.locator('#account-setup-dialog .account-note').filter({ hasText: /^Times in/ }).textContent(),
        "Times in this account's exports are read as New York. Change it in account settings under Trade times.");
      if (i === 0) await page.screenshot({ path: SHOTS + 'account-setup-converted.png' });
      await page.click('.setup-save');
    }
    // The account the file was imported into received none of its trades: its zone is still to choose.
    await page.waitForFunction(() => document.querySelector('#account-setup-dialog[open] .importer-eyebrow')?.textContent.endsWith('5 OF 5'));
    assert.equal(await page.locator('#account-setup-dialog label[for="setup-zone"]').textContent(), 'Times in your export are in');
    await page.click('#account-setup-dialog button:has-text("Skip")');
    await page.waitForFunction(() => !document.querySelector('#account-setup-dialog[open]'));
    assert.deepEqual(sent.filter((s) => s.name === 'reinterpret_account_times'), []);
    assert.deepEqual(await times(), timesBefore);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('account names reach the account dialogs as text', async () => {
    const id = await createAccount(server, HOSTILE);
    const { page, errors } = await openPage(server, browser);
    await page.evaluate(() => showAccounts());
    assert.ok((await page.locator('#accounts-dialog .account-choice-name').allTextContents()).includes(HOSTILE));
    const row = page.locator('#accounts-dialog .account-row').filter({ hasText: HOSTILE });
    assert.equal(await row.locator('.account-gear').getAttribute('aria-label'), `Settings for ${HOSTILE}`);
    await page.evaluate((a) => confirmDeleteAccount(a), id);
    assert.equal(await page.locator('#delete-account-dialog h2').textContent(), `Delete “${HOSTILE}”?`);
    await page.evaluate(() => document.getElementById('delete-account-dialog').close());
    await page.evaluate((a) => showAccountSettings(a), id);
    assert.equal(await page.locator('#account-settings-title').textContent(), HOSTILE);
    await page.screenshot({ path: SHOTS + 'account-settings-hostile.png' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('dialog img').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
