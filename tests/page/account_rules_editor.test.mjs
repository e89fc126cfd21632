// The account rules editor of the settings dialog and the rule cards of the set-up, in Chromium over the
// real binary: what the cards show, that only differences are saved, the history choice, the page's own
// checks and the native refusals in the status line.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, setBalance } from './commands.mjs';
import { reachModules } from './modules.mjs';
import { launchBrowser, startServer, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOURS = { kind: 'tradingHours', limit: 1, unit: 'amount', severity: 'hard', mode: '', windows: [{ start: '15:30', end: '22:00' }], buffer: 0 };

async function openPage(server, browser) {
  const page = await browser.context.newPage();
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(r.url());
    if (m && m[1].startsWith('save_')) sent.push([m[1], JSON.parse(r.postData() || '{}')]);
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await reachModules(page);
  return { page, errors, sent };
}

async function openEditor(page, id) {
  await page.evaluate((a) => showAccountSettings(a), id);
  await page.waitForSelector('#account-rule-editor [data-rule-enabled]');
}

const card = (kind) => `#account-rule-editor .rule-card[data-rule-kind="${kind}"]`;

// Presses Save and waits for the status line to settle on something other than "Saving…".
async function saveEditor(page, sent) {
  const before = sent.length;
  await page.click('#account-rule-editor .rule-save');
  await page.waitForFunction(() => {
    const text = document.querySelector('#account-rule-editor .rule-status').textContent;
    return text && text !== 'Saving…';
  });
  return { status: await page.locator('#account-rule-editor .rule-status').textContent(), sent: sent.slice(before) };
}

describe('the account rules editor', () => {
  let server;
  let browser;
  let ctx;
  let plain;
  let funded;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    plain = await createAccount(server, 'Personal');
    funded = await createAccount(server, 'Funded 50K');
    await setBalance(server, funded, 50000);
    ctx = await openPage(server, browser);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('an account without rules shows all eight cards off with their defaults and Save disabled', async () => {
    const { page } = ctx;
    await openEditor(page, plain);
    const cards = await page.locator('#account-rule-editor .rule-card').evaluateAll((all) => all.map((c) => [
      c.dataset.ruleKind, c.querySelector('[data-rule-enabled]').checked, c.querySelector('[data-field="limit"]')?.value ?? null,
      c.querySelector('[data-field="unit"]')?.value ?? null, [...c.querySelectorAll('.rule-fields input')].every((i) => i.disabled),
    ]));
    assert.deepEqual(cards, [
      ['dailyLossLimit', false, '5', 'percent', true],
      ['maxDrawdown', false, '10', 'percent', true],
      ['maxLossPerTrade', false, '2', 'percent', true],
      ['maxTradesPerDay', false, '3', null, true],
      ['lossStreak', false, '2', null, true],
      ['tradingHours', false, null, null, true],
      ['profitTarget', false, '10', 'percent', true],
      ['minimumTradingDays', false, '4', null, true],
    ]);
    assert.equal(await page.locator(`${card('maxDrawdown')} [data-field="mode"]`).inputValue(), 'static');
    assert.equal(await page.locator(`${card('maxDrawdown')} [data-field="buffer"]`).inputValue(), '100');
    assert.equal(await page.locator(`${card('maxDrawdown')} .rule-buffer`).evaluate((e) => e.hidden), true);
    assert.deepEqual(await page.locator('#account-rule-editor .rule-goal').allTextContents(), ['Goal', 'Goal']);
    assert.equal(await page.locator(`${card('dailyLossLimit')} .rule-preview`).textContent(), 'Set a starting balance to see the $ amount.');
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), true);
    await page.locator('.account-rules-fieldset').scrollIntoViewIfNeeded();
    await page.screenshot({ path: SHOTS + 'account-rules-empty.png' });
  });

  test('switching on trading hours saves one rule with its default window; windows are added and removed', async () => {
    const { page, sent } = ctx;
    await openEditor(page, plain);
    await page.check(`${card('tradingHours')} [data-rule-enabled]`);
    assert.equal(await page.locator(`${card('tradingHours')} [data-field="start"]`).isDisabled(), false);
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), false);
    await page.click(`${card('tradingHours')} .rule-window-add`);
    assert.deepEqual(await page.locator(`${card('tradingHours')} .rule-window input`).evaluateAll((all) => all.map((i) => i.getAttribute('aria-label'))),
      ['Trading window 1 start', 'Trading window 1 end', 'Trading window 2 start', 'Trading window 2 end']);
    await page.click(`${card('tradingHours')} .rule-window-remove`);
    assert.equal(await page.locator(`${card('tradingHours')} .rule-window`).count(), 1);
    const seen = await saveEditor(page, sent);
    assert.equal(seen.status, 'Changes saved.');
    assert.deepEqual(seen.sent, [['save_account_rule', { accountId: plain, kind: 'tradingHours', rule: HOURS, applyAllHistory: false }]]);
    assert.equal(await page.locator(`${card('tradingHours')} [data-rule-enabled]`).isChecked(), true, 'drawn again from the stored rule');
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), true);
  });

  test('switching a stored kind off sends the removal with the history choice', async () => {
    const { page, sent } = ctx;
    for (const [choice, all] of [['today', false], ['all', true]]) {
      await invoke(server, 'save_account_rule', { accountId: plain, kind: 'lossStreak', rule: { kind: 'lossStreak', limit: 3 }, applyAllHistory: true });
      await openEditor(page, plain);
      await page.uncheck(`${card('lossStreak')} [data-rule-enabled]`);
      await page.check(`#account-rule-editor input[name="rule-history"][value="${choice}"]`);
      const seen = await saveEditor(page, sent);
      assert.equal(seen.status, 'Changes saved.', choice);
      assert.deepEqual(seen.sent, [['save_account_rule', { accountId: plain, kind: 'lossStreak', rule: null, applyAllHistory: all }]], choice);
    }
  });

  test('editing only the stage sends only the rule settings', async () => {
    const { page, sent } = ctx;
    await openEditor(page, plain);
    await page.selectOption('#account-rule-editor [data-setting="stage"]', 'challenge');
    const seen = await saveEditor(page, sent);
    assert.deepEqual(seen.sent, [['save_account_rule_settings', { accountId: plain, tradingDayStart: '00:00', stage: 'challenge' }]]);
    assert.equal(await page.locator('#account-rule-editor [data-setting="stage"]').inputValue(), 'challenge');
  });

  test('the older drawdown mode is shown as the buffer mode with buffer 0 and saved in that form after an edit', async () => {
    const { page, sent } = ctx;
    const old = { kind: 'maxDrawdown', limit: 2000, unit: 'amount', severity: 'hard', mode: 'trailingUntilBreakeven', windows: [], buffer: 0 };
    await invoke(server, 'save_account_rule', { accountId: funded, kind: 'maxDrawdown', rule: old, applyAllHistory: true });
    await openEditor(page, funded);
    const mode = page.locator(`${card('maxDrawdown')} [data-field="mode"]`);
    assert.equal(await mode.evaluate((s) => s.options[s.selectedIndex].text), 'Intraday trailing until buffer');
    assert.equal(await page.locator(`${card('maxDrawdown')} [data-field="buffer"]`).inputValue(), '0');
    assert.equal(await page.locator(`${card('maxDrawdown')} .rule-buffer`).evaluate((e) => e.hidden), false);
    assert.equal(await page.locator(`${card('maxDrawdown')} .rule-preview`).textContent(), '= $2,000.00');
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), true);
    await page.locator(`${card('maxDrawdown')} [data-field="limit"]`).fill('2000');
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), false);
    const seen = await saveEditor(page, sent);
    assert.deepEqual(seen.sent, [['save_account_rule', { accountId: funded, kind: 'maxDrawdown',
      rule: { ...old, mode: 'trailingUntilBuffer' }, applyAllHistory: false }]]);
    await mode.selectOption('static');
    assert.equal(await page.locator(`${card('maxDrawdown')} .rule-buffer`).evaluate((e) => e.hidden), true);
  });

  test('a percent rule previews its amount from the starting balance', async () => {
    const { page } = ctx;
    await openEditor(page, funded);
    await page.check(`${card('dailyLossLimit')} [data-rule-enabled]`);
    const preview = page.locator(`${card('dailyLossLimit')} .rule-preview`);
    assert.equal(await preview.textContent(), '= $2,500.00');
    await page.locator(`${card('dailyLossLimit')} [data-field="limit"]`).fill('1.5');
    assert.equal(await preview.textContent(), '= $750.00');
    await page.selectOption(`${card('dailyLossLimit')} [data-field="unit"]`, 'amount');
    assert.equal(await preview.textContent(), '= $1.50');
    await page.locator('.account-rules-fieldset').scrollIntoViewIfNeeded();
    await page.screenshot({ path: SHOTS + 'account-rules-editing.png' });
  });

  test('limits: the page refuses what it cannot read, native refusals reach the status line unchanged', async () => {
    const { page, sent } = ctx;
    const cases = [
      { kind: 'maxTradesPerDay', typed: '', want: 'Rule limit must be a positive amount', sends: 0 },
      { kind: 'maxTradesPerDay', typed: '2.5', want: 'Count limits must be whole numbers', sends: 2.5 },
      { kind: 'dailyLossLimit', typed: '1001', want: 'Percentage limit is too large', sends: 1001 },
      { kind: 'maxLossPerTrade', typed: '--1', want: 'Enter a value above zero for Max loss per trade.' },
      { kind: 'profitTarget', typed: '1e', want: 'Enter a value above zero for Profit target.' },
    ];
    for (const c of cases) {
      await openEditor(page, plain);
      await page.check(`${card(c.kind)} [data-rule-enabled]`);
      const field = page.locator(`${card(c.kind)} [data-field="limit"]`);
      await field.fill('');
      if (c.typed) await field.pressSequentially(c.typed);
      await field.dispatchEvent('input');
      const seen = await saveEditor(page, sent);
      assert.equal(seen.status, c.want, JSON.stringify(c));
      assert.equal(await page.locator('#account-rule-editor .rule-status').evaluate((s) => s.classList.contains('is-error')), true);
      if (c.sends === undefined) assert.deepEqual(seen.sent, [], `${c.want}: nothing sent`);
      else assert.deepEqual(seen.sent.map(([name, args]) => [name, args.kind, args.rule.limit]), [['save_account_rule', c.kind, c.sends]], c.want);
      assert.equal(await page.locator(`${card(c.kind)} [data-rule-enabled]`).isChecked(), true, 'what was entered stays');
    }
    await page.locator('.account-rules-fieldset').scrollIntoViewIfNeeded();
    await page.screenshot({ path: SHOTS + 'account-rules-refused.png' });
  });

  test('after a save that fails part way, the next Save sends only what is still different', async () => {
    const { page, sent } = ctx;
    const partial = await createAccount(server, 'Apex Funding 150K Evaluation #2');
    await invoke(server, 'save_account_rule', { accountId: partial, kind: 'lossStreak', rule: { kind: 'lossStreak', limit: 3 }, applyAllHistory: true });
    await openEditor(page, partial);
    await page.uncheck(`${card('lossStreak')} [data-rule-enabled]`);
    for (const kind of ['dailyLossLimit', 'maxDrawdown', 'maxTradesPerDay']) await page.check(`${card(kind)} [data-rule-enabled]`);
    await page.locator(`${card('maxTradesPerDay')} [data-field="limit"]`).fill('2.5');
    await page.selectOption('#account-rule-editor [data-setting="stage"]', 'challenge');
    const failed = await saveEditor(page, sent);
    assert.equal(failed.status, 'Count limits must be whole numbers');
    assert.deepEqual(failed.sent.map(([name, args]) => [name, args.kind, args.rule && args.rule.limit]), [
      ['save_account_rule', 'lossStreak', null],
      ['save_account_rule', 'dailyLossLimit', 5],
      ['save_account_rule', 'maxDrawdown', 10],
      ['save_account_rule', 'maxTradesPerDay', 2.5],
    ], 'the removal and two rules are stored before the refusal; the stage waits behind it');
    assert.equal(await page.locator(`${card('maxTradesPerDay')} [data-field="limit"]`).inputValue(), '2.5', 'what was entered stays');
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), false);
    await page.locator('.account-rules-fieldset').scrollIntoViewIfNeeded();
    await page.screenshot({ path: SHOTS + 'account-rules-partly-saved.png' });

    await page.locator(`${card('maxTradesPerDay')} [data-field="limit"]`).fill('2');
    const saved = await saveEditor(page, sent);
    assert.equal(saved.status, 'Changes saved.');
    assert.deepEqual(saved.sent.map(([name, args]) => [name, args.kind ?? args.stage, args.rule ? args.rule.limit : undefined]), [
      ['save_account_rule', 'maxTradesPerDay', 2],
      ['save_account_rule_settings', 'challenge', undefined],
    ]);
    const stored = await invoke(server, 'read_account_rules', { accountId: partial });
    assert.deepEqual(stored.rules.filter((r) => r.rule).map((r) => [r.kind, r.rule.limit]),
      [['dailyLossLimit', 5], ['maxDrawdown', 10], ['maxTradesPerDay', 2]]);
    assert.equal(await page.locator('#account-rule-editor .rule-save').isDisabled(), true);
    await page.evaluate(() => document.getElementById('account-settings-dialog').close());
  });

  test('a failing first read leaves its message in place of the editor; account rules focus the first card', async () => {
    const { page } = ctx;
    await page.route('**/ipc/read_account_rules', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.evaluate((a) => showAccountSettings(a), plain);
    await page.waitForSelector('#account-rule-editor .field-note');
    assert.equal(await page.locator('#account-rule-editor').textContent(), 'Database is busy');
    await page.unroute('**/ipc/read_account_rules');
    await page.evaluate((a) => openAccountRules(a), plain);
    await page.waitForFunction(() => document.activeElement && document.activeElement.matches('[data-rule-enabled]'));
    assert.equal(await page.evaluate(() => document.activeElement.closest('.rule-card').dataset.ruleKind), 'dailyLossLimit');
    await page.evaluate(() => document.getElementById('account-settings-dialog').close());
    assert.deepEqual(ctx.errors, []);
  });

  test('a save that fails part way shows the rules it stored on the Account rules card at once', async () => {
    const { page, sent, errors } = ctx;
    const account = await createAccount(server, 'Topstep 150K Combine');
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.evaluate(async (id) => {
      const [layouts, frame] = await Promise.all([import('/pages/dashboard/layouts.js'), import('/frame/frame.js')]);
      await frame.selectAccount(id);
      layouts.applyLayout('rules');
    }, account);
    const widget = page.locator('.dashboard-grid [data-widget="accountRules"]');
    await widget.locator('.account-rules-empty').waitFor();
    await openEditor(page, account);
    for (const kind of ['dailyLossLimit', 'maxTradesPerDay']) await page.check(`${card(kind)} [data-rule-enabled]`);
    await page.locator(`${card('maxTradesPerDay')} [data-field="limit"]`).fill('2.5');
    const failed = await saveEditor(page, sent);
    assert.equal(failed.status, 'Count limits must be whole numbers');
    assert.deepEqual(failed.sent.map(([, args]) => args.kind), ['dailyLossLimit', 'maxTradesPerDay']);
    await widget.locator('.account-rule').first().waitFor();
    assert.deepEqual(await widget.locator('.account-rule').evaluateAll((items) => items.map((li) => li.dataset.kind)), ['dailyLossLimit'],
      'the stored daily loss limit shows; the refused count limit does not');
    await page.evaluate(() => document.getElementById('account-settings-dialog').close());
    await page.screenshot({ path: SHOTS + 'account-rules-partly-saved-card.png' });
    assert.deepEqual(errors, []);
  });
});

describe('the rule cards of the account set-up', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('ticked cards are saved, an unticked stored rule removed, an unticked suggestion left alone', async () => {
    const own = await createAccount(server, 'Own rules');
    const fresh = await createAccount(server, 'Fresh');
    await invoke(server, 'save_account_rule', { accountId: own, kind: 'lossStreak', rule: { kind: 'lossStreak', limit: 3 }, applyAllHistory: true });
    const { page, sent, errors } = await openPage(server, browser);
    // Onboarding suggested a daily loss limit; the account that has rules of its own keeps them instead.
    await page.evaluate(() => useOnboardingRules(() => ({ dailyLossLimit: { kind: 'dailyLossLimit', limit: 3, unit: 'percent' } })));
    await page.evaluate(([a, b]) => openAccountSetup([a, b]), [own, fresh]);
    await page.waitForSelector('#account-setup-dialog .setup-rules .rule-card');
    const ticks = () => page.locator('#account-setup-dialog .rule-card').evaluateAll((all) => all.map((c) => [c.dataset.ruleKind, c.querySelector('[data-rule-enabled]').checked]));
    assert.deepEqual(await ticks(), [['dailyLossLimit', false], ['maxDrawdown', false], ['profitTarget', false], ['maxTradesPerDay', false], ['lossStreak', true]]);
    await page.uncheck('#account-setup-dialog .rule-card[data-rule-kind="lossStreak"] [data-rule-enabled]');
    await page.check('#account-setup-dialog .rule-card[data-rule-kind="maxTradesPerDay"] [data-rule-enabled]');
    const limit = page.locator('#account-setup-dialog .rule-card[data-rule-kind="maxTradesPerDay"] [data-field="limit"]');
    for (const [typed, want] of [['0', 'Enter a value above zero for Max trades per day.'], ['--2', 'Enter a value above zero for Max trades per day.']]) {
      await limit.fill('');
      await limit.pressSequentially(typed);
      const before = sent.length;
      await page.click('.setup-save');
      assert.equal(await page.locator('#account-setup-status').textContent(), want, typed);
      assert.deepEqual(sent.slice(before), [], `${typed}: nothing sent`);
    }
    await limit.fill('4');
    await page.screenshot({ path: SHOTS + 'account-setup-rules.png', fullPage: true });
    let before = sent.length;
    await page.click('.setup-save');
    await page.waitForFunction(() => document.querySelector('#account-setup-dialog .importer-eyebrow').textContent.endsWith('2 OF 2'));
    assert.deepEqual(sent.slice(before), [
      ['save_account_rule', { accountId: own, kind: 'maxTradesPerDay', rule: { kind: 'maxTradesPerDay', limit: 4, unit: 'amount', severity: 'hard', mode: '', windows: [], buffer: 0 }, applyAllHistory: false }],
      ['save_account_rule', { accountId: own, kind: 'lossStreak', rule: null, applyAllHistory: false }],
    ]);
    await page.waitForSelector('#account-setup-dialog .rule-card[data-rule-kind="dailyLossLimit"] [data-rule-enabled]:checked');
    assert.equal(await page.locator('#account-setup-dialog .setup-rules .account-note').textContent(),
      'The rules you chose in setup are filled in. Check them for this account. Tick a rule to use it.');
    assert.equal(await page.locator('#account-setup-dialog .rule-card[data-rule-kind="dailyLossLimit"] [data-field="limit"]').inputValue(), '3');
    await page.uncheck('#account-setup-dialog .rule-card[data-rule-kind="dailyLossLimit"] [data-rule-enabled]');
    before = sent.length;
    await page.click('.setup-save');
    await page.waitForFunction(() => !document.querySelector('#account-setup-dialog[open]'));
    assert.deepEqual(sent.slice(before), [], 'a suggestion that was never saved has nothing to remove');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
