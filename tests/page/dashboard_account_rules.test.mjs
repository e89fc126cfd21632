// The Account rules card in Chromium over the real binary: its empty state only as tall as its line and
// button, each rule with what is used of its limit, breaches that open their day's recap, the reset and
// its undo, the detail, and account names shown as text.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { faintTexts, shootThemes, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const HOSTILE = '<img src=x onerror=__pwned=1>';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

async function openRulesLayout(server, browser, account) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async (id) => {
    const [layouts, frame, rules, registry] = await Promise.all([import('/pages/dashboard/layouts.js'), import('/frame/frame.js'),
      import('/widgets/account-rules.js'), import('/core/registry.js')]);
    window.qm = { ...layouts, ...frame, ...rules, widgetDefinition: registry.widgetDefinition };
    await frame.selectAccount(id);
    layouts.applyLayout('rules');
  }, account);
  await page.waitForSelector('.dashboard-grid [data-widget="accountRules"] :is(.account-rule-content, .account-rules-empty)');
  // The pictures are of the card as it stays, not halfway through the page's entrance.
  await page.waitForFunction(() => !document.documentElement.classList.contains('is-entering'));
  return { page, errors, card: page.locator('.dashboard-grid [data-widget="accountRules"]') };
}

describe('the Account rules card', () => {
  let server;
  let browser;
  let ruled;
  let bare;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    ruled = await createAccount(server, HOSTILE);
    bare = await createAccount(server, 'No rules');
    const today = dayKey(new Date());
    for (const [i, exit] of [4990, 4985, 5030].entries()) {
      await invoke(server, 'add_manual_trade', { trade: { date: today, time: `09:3${i}`, account: ruled, symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit } });
    }
    const rule = (kind, extra) => invoke(server, 'save_account_rule', { accountId: ruled, kind, rule: { kind, unit: 'amount', severity: 'hard', ...extra }, applyAllHistory: true });
    await rule('dailyLossLimit', { limit: 20 });
    await rule('profitTarget', { limit: 1000, severity: 'goal' });
    await rule('maxDrawdown', { limit: 5, unit: 'percent', mode: 'static' });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('without rules the card is its line and button, whatever height the layout stores, and the button opens the rules', async () => {
    const { page, errors, card } = await openRulesLayout(server, browser, bare);
    await card.locator('.account-rules-empty').waitFor();
    assert.equal(await card.locator('.account-rules-empty p').textContent(), 'No rules for this account yet.');
    // The layout stores 320 px for it; the empty card is as tall as its content and cuts nothing.
    const box = await card.evaluate((c) => {
      const body = c.querySelector('.widget-body');
      return { height: c.getBoundingClientRect().height, cut: body.scrollHeight - body.clientHeight };
    });
    assert.ok(box.height < 200, `height ${box.height}`);
    assert.ok(box.cut <= 1, `cut ${box.cut}`);
    await shootThemes(page, 'account-rules-empty', { clip: await card.boundingBox() });
    await card.getByRole('button', { name: 'Add account rules' }).click();
    await page.waitForSelector('dialog#account-settings-dialog[open] [data-rule-enabled]');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('each rule reads what is used of its limit; a breach opens its day\'s recap; the reset and its undo', async () => {
    const { page, errors, card } = await openRulesLayout(server, browser, ruled);
    const rules = await card.locator('.account-rule').evaluateAll((items) => items.map((li) => [
      li.getAttribute('data-kind'), li.querySelector('.ar-amount')?.textContent, li.querySelector('[role="meter"]')?.getAttribute('aria-valuenow') ?? null,
    ]));
    assert.deepEqual(rules, [
      ['dailyLossLimit', '$25 / $20', '100'],
      ['maxDrawdown', 'Set a starting balance', null],
      ['profitTarget', '$5 / $1,000', '1'],
    ]);
    assert.equal(await card.locator('.ar-status').textContent(), 'Breached');
    const violation = card.locator('.ar-violations li').first();
    assert.match(await violation.innerText(), /Daily loss limit · ES\s+-\$25 against -\$20/);
    await shootThemes(page, 'account-rules-card', { clip: await card.boundingBox() });
    // Every label, figure and link reads on each light theme's card (most are tinted by the accent).
    assert.deepEqual(await faintTexts(page, '.dashboard-grid [data-widget="accountRules"]'), []);
    await violation.locator('button.ar-day').click();
    await page.waitForSelector('dialog.recap-dialog[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.recap-dialog[open]', { state: 'detached' });
    // The reset counts from today's trading date on (today's trades still count): the card shows that date
    // with its undo, and the undo offers the reset again.
    await card.getByRole('button', { name: 'Reset rules' }).click();
    await card.getByRole('button', { name: 'Undo reset' }).waitFor();
    assert.match(await card.locator('.ar-reset').innerText(), /^Counting since /);
    await card.getByRole('button', { name: 'Undo reset' }).click();
    await card.getByRole('button', { name: 'Reset rules' }).waitFor();
    assert.equal(await card.locator('.ar-status').textContent(), 'Breached');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the detail lists every breach with the rule notes and leads to the rules; the hint\'s road reaches it', async () => {
    const { page, errors } = await openRulesLayout(server, browser, ruled);
    // The rules hint opens the widget's detail when the widget defines one.
    assert.equal(await page.evaluate(() => typeof qm.widgetDefinition('accountRules').detail), 'function');
    await page.evaluate(() => qm.openAccountRulesDetail());
    const dialog = page.locator('dialog#widget-detail-dialog[open][data-widget="accountRules"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('h2').textContent(), 'Account rules');
    assert.equal(await dialog.locator('.ar-recent-title').textContent(), 'Violations · 1');
    assert.deepEqual(await dialog.locator('.ar-note').allTextContents(), ['Hard limit · 100% · broken since the last reset', 'Goal · 1%']);
    await shootThemes(page, 'account-rules-detail');
    assert.deepEqual(await faintTexts(page, 'dialog#widget-detail-dialog'), []);
    await dialog.getByRole('button', { name: 'Edit account rules' }).click();
    await page.waitForSelector('dialog#account-settings-dialog[open]');
    assert.equal(await page.locator('dialog#widget-detail-dialog').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the detail opened where the card is not on the page (as the rules hint does) fills in once the report comes', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    await page.evaluate(async (id) => {
      const [layouts, frame, rules] = await Promise.all([import('/pages/dashboard/layouts.js'), import('/frame/frame.js'), import('/widgets/account-rules.js')]);
      layouts.applyLayout('balanced');
      await frame.selectAccount(id);
      rules.openAccountRulesDetail();
    }, ruled);
    const dialog = page.locator('dialog#widget-detail-dialog[open][data-widget="accountRules"]');
    await dialog.locator('.account-rule').first().waitFor();
    assert.equal(await page.locator('.qm-widget[data-widget="accountRules"]').count(), 0);
    assert.deepEqual(await dialog.locator('.account-rule').evaluateAll((items) => items.map((li) => li.dataset.kind)), ['dailyLossLimit', 'maxDrawdown', 'profitTarget']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('with all accounts, each account with rules shows under its name as text', async () => {
    const { page, errors, card } = await openRulesLayout(server, browser, 'all');
    await card.locator('.ar-group').first().waitFor();
    assert.deepEqual(await card.locator('.ar-account').allTextContents(), [HOSTILE]);
    assert.equal(await card.locator('img').count(), 0);
    assert.match(await card.locator('.ar-violations li').first().innerText(), new RegExp(`Daily loss limit · ${HOSTILE.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} · ES`));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('recent violations show whole lines only: at least the heading and one line, the lines left out counted', async () => {
    // Its own account (the test above counts the accounts with rules): a daily loss limit broken on four days.
    const broken = await createAccount(server, 'Broken on four days');
    for (const back of [2, 3, 4, 5]) {
      const d = new Date();
      d.setDate(d.getDate() - back);
      await invoke(server, 'add_manual_trade', { trade: { date: dayKey(d), time: '10:00', account: broken, symbol: 'NQ', side: 'Long', qty: 1, entry: 18000, exit: 17900 } });
    }
    await invoke(server, 'save_account_rule', { accountId: broken, kind: 'dailyLossLimit', rule: { kind: 'dailyLossLimit', unit: 'amount', severity: 'hard', limit: 20 }, applyAllHistory: true });
    const { page, errors, card } = await openRulesLayout(server, browser, broken);
    // The card alone in its row across the grid: its height follows its rules, so the violations have
    // only the room the card keeps for them unless the row is made taller.
    for (const [height, shown, caption] of [[null, 1, '2 more violations'], [800, 3, '']]) {
      await page.evaluate(async (px) => {
        const [{ prefs, savePrefs }, { render }] = await Promise.all([import('/core/prefs.js'), import('/core/state.js')]);
        Object.assign(prefs, { layout: null, activeSavedLayout: null, rows: [['accountRules']], widgets: ['accountRules'], sizes: { accountRules: 'span-12' },
          heightPx: px ? { accountRules: px } : {}, sidebarWidgets: [] });
        savePrefs();
        render('layout');
      }, height);
      await page.waitForFunction(([n, text]) => {
        const card = document.querySelector('.dashboard-grid > [data-widget="accountRules"]');
        const more = card && card.querySelector('.ar-more');
        return Boolean(more) && card.querySelectorAll('.ar-violations > li:not([hidden])').length === n && (text ? !more.hidden && more.textContent === text : more.hidden);
      }, [shown, caption]);
      const where = await card.evaluate((c) => {
        const box = c.querySelector('.account-rule-recent').getBoundingClientRect();
        const lines = [...c.querySelectorAll('.ar-violations > li:not([hidden]), .ar-recent-title, .ar-more:not([hidden])')];
        return { bottom: Math.max(...lines.map((l) => l.getBoundingClientRect().bottom)), box: box.bottom, card: c.getBoundingClientRect().bottom };
      });
      assert.ok(where.bottom <= where.box + 0.5 && where.box <= where.card, `${height ?? 'its own'} height: every line shown stands whole in the card (${JSON.stringify(where)})`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

