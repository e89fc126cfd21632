// One-time hints in Chromium over the real binary: none before onboarding has a status; then one at a
// time at the head of the attention row, never in Customize mode, gone for good once dismissed; the
// account rule states read at most once per page load; the first journal card's hint and its chips; the
// breakeven hint's button opening that trade's account.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { launchBrowser, shootThemes, startServer } from './support.mjs';

const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openPage(server, context) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const sent = [];
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)/.exec(r.url());
    if (m) sent.push([m[1], JSON.parse(r.postData() || '{}')]);
  });
  await page.goto(server.url);
  await page.waitForSelector('.dashboard-grid');
  await page.evaluate(async () => {
    const [prefs, themes, frame, session, customize] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js'), import('/frame/frame.js'),
      import('/pages/journal/session.js'), import('/pages/dashboard/customize.js')]);
    window.qm = { prefs: prefs.prefs, applyTheme: themes.applyTheme, switchTab: frame.switchTab, openJournalCard: session.openJournalCard, setCustomizing: customize.setCustomizing };
  });
  return { page, errors, sent };
}

const names = (sent, name) => sent.filter(([n]) => n === name);

const shoot = (page, name, clip) => shootThemes(page, name, clip ? { clip } : {});

describe('hints', () => {
  let server;
  let browser;
  let account;
  before(async () => {
    server = await startServer({ firstStart: true });
    browser = await launchBrowser();
    ({ accountId: account } = await invoke(server, 'create_account', { name: 'Main' }));
    for (let i = 0; i < 5; i += 1) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2026-01-0' + (i + 2), time: '09:30', symbol: 'ES', entry: 10, exit: 11 + i } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('none before onboarding has a status; then one at a time, never in Customize, dismissed for good', async () => {
    let { page, errors, sent } = await openPage(server, browser.context);
    await page.waitForTimeout(400);
    assert.equal(await page.locator('.qm-hint').count(), 0, 'no hint before onboarding has a status');
    assert.equal(await page.locator('#onboarding[open]').count(), 0, 'a journal with trades never opens the questions');
    await page.close();

    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'skipped', at: new Date().toISOString() } });
    ({ page, errors, sent } = await openPage(server, browser.context));
    await page.waitForSelector('.attention-row .qm-hint[data-hint="customize"]');
    assert.equal(await page.$eval('.attention-row', (row) => row.firstElementChild.dataset.hint), 'customize', 'the hint heads the row');
    assert.equal(await page.textContent('.qm-hint h2'), 'Add widgets');
    await shoot(page, 'hint-customize', { x: 0, y: 0, width: 1200, height: 260 });
    await page.evaluate(() => qm.setCustomizing(true, false));
    await page.waitForFunction(() => !document.querySelector('.qm-hint'));
    await page.evaluate(() => qm.setCustomizing(false, false));
    await page.waitForSelector('.qm-hint[data-hint="customize"]');
    // Many draws read the rule states once.
    for (let i = 0; i < 3; i += 1) await page.evaluate((n) => qm.switchTab(n % 2 ? 'overview' : 'trades'), i);
    await page.evaluate(() => qm.switchTab('overview'));
    await page.waitForSelector('.qm-hint');
    assert.equal(names(sent, 'read_all_account_rule_status').length, 1);
    await page.click('.qm-hint [data-hint-dismiss]');
    await page.waitForFunction(() => !document.querySelector('.qm-hint[data-hint="customize"]'));
    await page.waitForFunction(() => true);
    const settings = await invoke(server, 'get_user_settings');
    assert.deepEqual(settings.hintsSeen, { customize: true });
    // The journal page has its own hint first.
    await page.evaluate(() => qm.switchTab('journal'));
    await page.waitForSelector('.qm-hint[data-hint="journal-page"]');
    await page.close();
    ({ page, errors, sent } = await openPage(server, browser.context));
    await page.waitForTimeout(400);
    assert.equal(await page.locator('.qm-hint[data-hint="customize"]').count(), 0, 'a dismissed hint stays away after a reload');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the first journal card carries its hint with the field and mistake chips', async () => {
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done', at: new Date().toISOString() } });
    const { page, errors, sent } = await openPage(server, browser.context);
    // The rows follow the first drawing. A predicate that returns a promise would be read once, not polled.
    await page.evaluate(async () => { window.__state = await import('/core/state.js'); });
    await page.waitForFunction(() => Object.values(window.__state.snapshot.full?.dailyTrades || {}).flat().length > 0);
    const row = await page.evaluate(async () => {
      const { snapshot } = await import('/core/state.js');
      return Object.values(snapshot.full.dailyTrades).flat()[0].rowIndex;
    });
    await page.evaluate((r) => qm.openJournalCard(r), row);
    await page.waitForSelector('#journal-card-dialog .jc-card .jc-first');
    assert.equal(await page.textContent('.jc-first h3'), 'Your first journal card');
    await page.click('.jc-first-toggle');
    await page.waitForSelector('.jc-first-choices');
    assert.equal(await page.getAttribute('.jc-first-toggle', 'aria-expanded'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('jc-first-toggle')), true, 'the focus goes back to the toggle');
    await shoot(page, 'hint-first-card');
    const note = page.locator('.jc-first [data-action="jc-first-field"][data-key="note"]');
    assert.equal(await note.getAttribute('aria-pressed'), 'true');
    await note.click();
    await page.waitForFunction(() => document.querySelector('.jc-first [data-key="note"]')?.getAttribute('aria-pressed') === 'false');
    assert.deepEqual(names(sent, 'save_user_setting').at(-1)[1], { key: 'journalCardFields', value: { note: false } });
    // Untracking every tracked mistake stops at the last one.
    const tracked = await page.$$eval('.jc-first [data-action="jc-first-mistake"][aria-pressed="true"]', (list) => list.map((b) => b.dataset.key));
    for (const [i, key] of tracked.entries()) {
      await page.click(`.jc-first [data-action="jc-first-mistake"][data-key="${key}"]`);
      if (i < tracked.length - 1) await page.waitForFunction((k) => document.querySelector(`.jc-first [data-key="${k}"]`)?.getAttribute('aria-pressed') === 'false', key);
    }
    await page.waitForFunction(() => document.querySelector('#journal-card-dialog .jc-status')?.textContent === 'Keep at least one mistake to track.');
    await page.click('.jc-first [data-action="jc-first-done"]');
    await page.waitForFunction(() => !document.querySelector('.jc-first'));
    assert.equal((await invoke(server, 'get_user_settings')).hintsSeen['journal-card'], true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the breakeven hint's button opens the settings of that trade's account, its name shown as text", async () => {
    const { accountId } = await invoke(server, 'create_account', { name: HOSTILE });
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account: accountId, date: '2026-01-09', time: '09:30', symbol: 'ES', entry: 10, exit: 10 } });
    await invoke(server, 'save_user_setting', { key: 'hintsSeen', value: {} });
    const { page, errors } = await openPage(server, browser.context);
    await page.waitForSelector('.qm-hint[data-hint="breakeven"]');
    assert.equal(await page.textContent('.qm-hint h2'), 'Breakeven trades');
    await shoot(page, 'hint-breakeven', { x: 0, y: 0, width: 1200, height: 260 });
    await page.click('.qm-hint[data-hint="breakeven"] [data-action="hint-use"]');
    await page.waitForSelector('dialog.account-settings-dialog[open]');
    assert.equal(await page.textContent('#account-settings-title'), HOSTILE);
    assert.equal(await page.getAttribute('dialog.account-settings-dialog form', 'data-account-id'), accountId);
    assert.equal(await page.locator('.qm-hint[data-hint="breakeven"]').count(), 0, 'used, the hint goes');
    assert.deepEqual((await invoke(server, 'get_user_settings')).hintsSeen, { breakeven: true });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
