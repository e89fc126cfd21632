// My workspace: the name, the trading day and the journal card fields saved with their texts and read
// back; "What you journal"; one dialog however often it opens; hostile names shown as text.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=window.__pwned=1>';

describe('my workspace', () => {
  let server;
  let browser;
  let page;

  const status = (id) => page.locator(`#${id}`).textContent();
  const openWorkspace = async () => {
    await page.click('.qm-sidebar .user-gear');
    await page.waitForSelector('dialog.workspace-dialog[open]');
  };

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1700, height: 1000 });
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the sections come in order and opening twice leaves one dialog', async () => {
    await openWorkspace();
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
    assert.equal(await page.locator('dialog.workspace-dialog').count(), 1);
    const headings = await page.locator('dialog.workspace-dialog h3').allTextContents();
    assert.deepEqual(headings, ['Your name', 'Settings', 'Trading day', 'Journal card fields', 'Back up your data', 'Reset Quillmark', 'About']);
    assert.equal(await page.locator('.workspace-avatar').textContent(), 'QM');
    assert.equal(await page.locator('#workspace-name').evaluate((el) => el === document.activeElement), true);
  });

  test('the eight settings links, in order, each close My workspace and open their dialog or page', async () => {
    assert.equal(await page.locator('dialog.workspace-dialog .appearance-lead .qm-word').innerHTML(), 'quill<span>mark</span>');
    const links = [
      ['Trading accounts', 'dialog.accounts-dialog[open]'],
      ['Personal goals', 'dialog.goals-dialog[open]'],
      ['Mistake tags', 'dialog.tag-manager-dialog[open] h2:text-is("Mistake tags")'],
      ['Market condition tags', 'dialog.tag-manager-dialog[open] h2:text-is("Market condition tags")'],
      ['Exit reasons', 'dialog.tag-manager-dialog[open] h2:text-is("Exit reasons")'],
      ['Appearance', 'dialog.qm-appearance[open]'],
      ['Revisit setup', '#onboarding[open] .ob-skip-setup:text-is("Close")'],
      ['Getting started', 'main[data-page="getting-started"]'],
    ];
    assert.deepEqual(await page.locator('dialog.workspace-dialog .workspace-link b').allTextContents(), links.map(([title]) => title));
    for (const [title, opened] of links) {
      if (!(await page.locator('dialog.workspace-dialog[open]').count())) await openWorkspace();
      await page.locator('dialog.workspace-dialog .workspace-link', { hasText: title }).click();
      await page.waitForSelector(opened);
      assert.equal(await page.locator('dialog.workspace-dialog[open]').count(), 0, `${title} closed My workspace`);
      // Each dialog is closed by its own ×, onboarding by its Close.
      await page.evaluate(() => {
        const open = [...document.querySelectorAll('dialog[open]')].pop();
        const close = open && open.querySelector('.ob-skip-setup, .appearance-head .icon-btn, .tm-close, [data-close], .dialog-close, [aria-label^="Close"]');
        if (close) /** @type {HTMLElement} */ (close).click();
      });
      await page.waitForFunction(() => !document.querySelector('dialog[open]'));
    }
    await page.click('.qm-sidebar [data-tab="overview"]');
    await openWorkspace();
  });

  test('"What you journal" edits the exit reasons and the market conditions in the tag manager', async () => {
    await page.keyboard.press('Escape');
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).openJournalFieldsDialog());
    const dialog = page.locator('dialog.journal-fields-dialog[open]');
    assert.deepEqual(await dialog.locator('.journal-tags-link').allTextContents(), ['Edit exit reasons', 'Edit market conditions']);
    for (const [link, heading] of [['Edit exit reasons', 'Exit reasons'], ['Edit market conditions', 'Market condition tags']]) {
      const switched = await dialog.locator('.journal-switch-card', { hasText: link }).locator('input').isChecked();
      await dialog.locator('.journal-tags-link', { hasText: link }).click();
      await page.waitForSelector(`dialog.tag-manager-dialog[open] h2:text-is("${heading}")`);
      // The link sits in the switch's card but does not flip the switch.
      assert.equal(await dialog.locator('.journal-switch-card', { hasText: link }).locator('input').isChecked(), switched);
      await page.click('dialog.tag-manager-dialog .tm-close');
      await page.waitForFunction(() => !document.querySelector('dialog.tag-manager-dialog[open]'));
    }
    await page.click('dialog.journal-fields-dialog [data-action="journal-fields-close"]');
    await openWorkspace();
  });

  test('names save trimmed with their texts, initials follow, and a refused save is said in the status line', async () => {
    const cases = [
      { typed: '  Ada   Byron  King ', status: 'Saved. Welcome back, Ada Byron King.', stored: 'Ada Byron King', avatar: 'AB' },
      { typed: '   ', status: 'Name removed.', stored: '', avatar: 'QM' },
      { typed: HOSTILE, status: `Saved. Welcome back, ${HOSTILE}.`, stored: HOSTILE, avatar: '<S' },
    ];
    for (const c of cases) {
      await page.fill('#workspace-name', c.typed);
      await page.press('#workspace-name', 'Enter');
      await page.waitForFunction((text) => document.getElementById('workspace-name-status').textContent === text, c.status);
      assert.equal((await invoke(server, 'get_user_settings')).displayName, c.stored, c.typed);
      assert.equal(await page.locator('.workspace-avatar').textContent(), c.avatar, c.typed);
    }
    // 41 characters set by script: refused before anything is sent.
    await page.locator('#workspace-name').evaluate((el) => { el.value = 'x'.repeat(41); });
    await page.click('[data-action="workspace-name-save"]');
    assert.equal(await status('workspace-name-status'), 'Use up to 40 characters.');
    assert.equal((await invoke(server, 'get_user_settings')).displayName, HOSTILE);
    await page.route('**/ipc/save_user_setting', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.fill('#workspace-name', 'Grace');
    await page.click('[data-action="workspace-name-save"]');
    await page.waitForFunction(() => document.getElementById('workspace-name-status').textContent === 'Database is busy');
    await page.unroute('**/ipc/save_user_setting');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('the trading day stores its start, a cleared field stores midnight', async () => {
    const cases = [
      { value: '17:00', status: 'Saved. Trading days start at 17:00.', stored: '17:00' },
      { value: '', status: 'Saved. Days follow the calendar.', stored: '00:00' },
    ];
    for (const c of cases) {
      await page.fill('#trading-day-start', c.value);
      await page.locator('#trading-day-start').dispatchEvent('change');
      await page.waitForFunction((text) => document.getElementById('trading-day-status').textContent === text, c.status);
      assert.equal((await invoke(server, 'get_user_settings')).tradingDayStart, c.stored);
    }
  });

  test('journal fields start from their defaults, store all six, and a refused save turns the box back', async () => {
    const ticked = () => page.locator('#journal-card-fields input').evaluateAll((boxes) => boxes.map((b) => b.checked));
    assert.deepEqual(await ticked(), [true, true, true, true, false, false]);
    await page.check('#journal-card-fields input[data-field="exitReason"]');
    await page.waitForFunction(() => document.getElementById('journal-fields-status').textContent === 'Exit reason shown on the journal card.');
    assert.deepEqual((await invoke(server, 'get_user_settings')).journalCardFields,
      { note: true, screenshot: true, confluences: true, risk: true, exitReason: true, context: false });
    await page.route('**/ipc/save_user_setting', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.locator('#journal-card-fields input[data-field="note"]').click();
    await page.waitForFunction(() => document.getElementById('journal-fields-status').textContent === 'Database is busy');
    assert.equal(await page.locator('#journal-card-fields input[data-field="note"]').isChecked(), true);
    await page.unroute('**/ipc/save_user_setting');
  });

  test('"What you journal" switches save as the section does and read back on the next opening', async () => {
    await page.keyboard.press('Escape');
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).openJournalFieldsDialog());
    const dialog = page.locator('dialog.journal-fields-dialog');
    assert.deepEqual(await dialog.locator('.journal-chip').allTextContents(), ['✓ Strategy', '✓ Did you follow your plan?', '✓ How did you feel?', '✓ Mistakes']);
    await dialog.locator('input[data-field="screenshot"]').click();
    await page.waitForFunction(() => document.getElementById('journal-switch-status').textContent === 'Screenshot hidden from the journal card.');
    assert.equal((await invoke(server, 'get_user_settings')).journalCardFields.screenshot, false);
    await page.screenshot({ path: `${SHOTS}workspace-journal-fields-dark.png` });
    await dialog.locator('text=Done').click();
    await openWorkspace();
    assert.equal(await page.locator('#journal-card-fields input[data-field="screenshot"]').isChecked(), false);
  });

  test('screenshots of My workspace at 800 × 600 and 125 %, both themes', async () => {
    for (const preset of ['midnight', 'daylight']) {
      const p = await browser.context.newPage();
      await p.setViewportSize({ width: 800, height: 600 });
      await p.goto(server.url);
      await p.waitForSelector('.qm-sidebar');
      await p.evaluate(async (key) => (await import('/dialogs/appearance.js')).chooseTheme(key), preset);
      await p.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
      await p.screenshot({ path: `${SHOTS}workspace-top-${preset}.png` });
      await p.locator('.backup-section').scrollIntoViewIfNeeded();
      await p.screenshot({ path: `${SHOTS}workspace-backup-${preset}.png` });
      await p.close();
    }
    const zoomed = await browser.context.browser()?.newContext({ deviceScaleFactor: 1.25, viewport: { width: 800, height: 600 } });
    if (zoomed) {
      const p = await zoomed.newPage();
      await p.goto(server.url);
      await p.waitForSelector('.qm-sidebar');
      await p.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
      await p.screenshot({ path: `${SHOTS}workspace-top-125.png` });
      await zoomed.close();
    }
  });
});
