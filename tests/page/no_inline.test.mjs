// The page runs no inline script: every page and dialog it builds is walked for on… attributes and
// inline <script> elements, and with the security policy in force a hostile name that reaches the page
// as markup by mistake runs nothing.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

const TABS = ['overview', 'journal', 'trades', 'strategies', 'mistakes', 'achievements', 'showcase', 'getting-started'];

// Each dialog: the module that opens it and how, in the page. A module missing from the page files
// fails its case with its path, so a run tells which dialogs are not built yet.
const DIALOGS = [
  { name: 'Appearance', module: '/dialogs/appearance.js', open: 'showAppearance', selector: 'dialog.appearance-dialog.qm-appearance' },
  { name: 'accounts', module: '/dialogs/accounts/accounts.js', open: 'showAccounts', selector: 'dialog.accounts-dialog' },
  { name: 'account settings', module: '/dialogs/accounts/settings.js', open: 'showAccountSettings', arg: 'account', selector: 'dialog.account-settings-dialog' },
  { name: 'Add trades', module: '/dialogs/import/importer.js', open: 'openImporter', selector: 'dialog.importer-dialog' },
  { name: 'trade detail', module: '/dialogs/trade-detail.js', open: 'openTradeDetail', arg: 'trade', selector: 'dialog.trade-detail-dialog' },
  { name: 'P&L check', module: '/dialogs/pnl-check.js', open: 'openPnlReview', selector: 'dialog.pnl-review-dialog' },
];

// Every attribute whose name starts with "on", and every <script> without a src (or a nonce), in the document.
function inlineScripts() {
  const found = [];
  for (const element of document.querySelectorAll('*')) {
    for (const attribute of element.attributes) {
      if (/^on/i.test(attribute.name)) found.push(`<${element.tagName.toLowerCase()} ${attribute.name}>`);
    }
    // The native side's launch script may stay inline only with the policy's nonce.
    if (element.tagName === 'SCRIPT' && !element.hasAttribute('src') && !element.hasAttribute('nonce')) found.push('<script> without src');
  }
  return found;
}

describe('no inline script in what the page builds', () => {
  let server;
  let browser;
  let page;
  let accountId;
  const errors = [];
  before(async () => {
    server = await startServer();
    accountId = await createAccount(server, 'Funded 50K');
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-05', time: '09:30', symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5002 } });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('every page, drawn from its tab', async () => {
    for (const tab of TABS) {
      await page.evaluate(async (t) => (await import('/frame/frame.js')).switchTab(t), tab);
      assert.deepEqual(await page.evaluate(inlineScripts), [], tab);
    }
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('overview'));
    assert.deepEqual(errors, []);
  });

  for (const dialog of DIALOGS) {
    test(`the ${dialog.name} dialog`, async () => {
      const opened = await page.evaluate(async ({ module, open, arg, selector, accountId: account }) => {
        let api;
        try {
          api = await import(module);
        } catch (_) {
          return `missing: ${module} is not among the page files`;
        }
        if (typeof api[open] !== 'function') return `missing: ${module} exports no ${open}`;
        let value;
        if (arg === 'account') value = account;
        if (arg === 'trade') {
          const { snapshot } = await import('/core/state.js');
          const trades = Object.values((snapshot.full && snapshot.full.dailyTrades) || {}).flat();
          value = trades.length ? trades[0].rowIndex : null;
        }
        await api[open](value);
        for (let i = 0; i < 50 && !document.querySelector(`${selector}[open]`); i++) await new Promise((r) => setTimeout(r, 20));
        return document.querySelector(`${selector}[open]`) ? 'open' : `missing: ${open}() opened no ${selector}`;
      }, { ...dialog, accountId });
      assert.equal(opened, 'open', dialog.name);
      assert.deepEqual(await page.evaluate(inlineScripts), [], dialog.name);
      await page.evaluate(() => document.querySelectorAll('dialog[open]').forEach((d) => d.close()));
    });
  }
});

describe('the security policy', () => {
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

  test('a hostile name put into the page as markup by mistake runs nothing', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    const ran = await page.evaluate(async () => {
      const { raw } = await import('/core/html.js');
      const name = '<img src="x" onerror="window.__pwned = 1"><svg onload="window.__pwned = 2"></svg>';
      document.body.insertAdjacentHTML('beforeend', String(raw(name)));
      await new Promise((resolve) => setTimeout(resolve, 300));
      return window.__pwned;
    });
    assert.equal(ran, undefined);
    await page.close();
  });
});
