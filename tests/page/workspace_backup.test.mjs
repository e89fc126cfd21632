// Backup and reset in My workspace against the real commands: export into Downloads, a backup made by
// a second workspace chosen, summed up, merged and replaced; a reset; and the faults a failed replace
// or reset, a closed dialog or a hostile file name could cause.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=window.__pwned=1>.zip';
const HALTED = 'Quillmark could not put your data back in place. Please restart Quillmark; nothing has been lost.';
const withDownloads = (dataFolder) => mkdirSync(join(dataFolder, '..', '..', 'Downloads'), { recursive: true });
const trade = (day) => ({ trade: { date: `2024-03-0${day}`, time: '09:30', symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5002 } });

describe('backup and reset', () => {
  let server;
  let other;
  let browser;
  let page;
  let backup;  // a backup of the second workspace: two trades, its own device preferences

  const status = (id) => page.locator(`#${id}`).textContent();
  const waitStatus = (id, text) => page.waitForFunction(([i, t]) => document.getElementById(i)?.textContent === t, [id, text]);
  async function openWorkspace() {
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
  }
  async function choose(name = 'backup.zip', buffer = backup) {
    await page.locator('[data-backup-file]').setInputFiles({ name, mimeType: 'application/zip', buffer });
  }
  // Cancel, and the discard it sends answered: a command after it finds the staging gone.
  async function cancel() {
    const discarded = page.waitForResponse((r) => r.url().endsWith('/ipc/discard_backup'));
    await page.click('[data-backup-cancel]');
    await discarded;
  }
  async function reload() {
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
  }

  before(async () => {
    other = await startServer({ prepare: withDownloads });
    for (const day of [4, 5]) await invoke(other, 'add_manual_trade', trade(day));
    const exported = await invoke(other, 'export_backup', { fileName: 'Quillmark backup other', device: { 'quillmark.from': 'other', 'quillmark.count': 7 } });
    backup = readFileSync(exported.path);
    server = await startServer({ prepare: withDownloads });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    await reload();
  });
  after(async () => {
    await browser.close();
    await server.stop();
    await other.stop();
  });

  test('export writes today\'s backup into Downloads with this device\'s preferences and offers Show in folder', async () => {
    await page.evaluate(() => localStorage.setItem('quillmark.marker', 'mine'));
    await openWorkspace();
    const asked = page.waitForRequest((r) => r.url().endsWith('/ipc/export_backup'));
    await page.click('[data-backup-export]');
    const args = JSON.parse((await asked).postData());
    assert.equal(args.device['quillmark.marker'], 'mine');
    assert.equal(typeof args.device['quillmark.dashboard.v1'], 'string');
    await page.waitForSelector('#backup-status [data-backup-show]');
    const text = await status('backup-status');
    const match = /^Exported 5 goals to (.+) Show in folder$/.exec(text);
    assert.ok(match, text);
    const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'));
    assert.equal(match[1], join(server.root, 'Downloads', `Quillmark backup ${today}.zip`));
    assert.ok(existsSync(match[1]));
    assert.equal(await page.locator('[data-backup-export]').isDisabled(), false);
  });

  test('a chosen backup is summed up with its hostile file name as text; Cancel discards it', async () => {
    await choose(HOSTILE);
    await page.waitForSelector('[data-backup-confirm]:not([hidden])');
    const summary = await page.locator('[data-backup-summary]').textContent();
    assert.match(summary, /^<img src=x onerror=window\.__pwned=1>\.zip, exported \d{2}\/\d{2}\/\d{4}, \d{2}:\d{2}:\d{2}: 2 trades, 5 goals\.$/);
    assert.match(await page.locator('[data-backup-existing]').textContent(), /^Already in the app: 5 goals, 2 settings\. New: 2 trades\b/);
    assert.equal(await page.locator('input[name="backup-mode"]:checked').evaluate((el) => el.value + (el === document.activeElement)), 'keeptrue');
    await page.screenshot({ path: `${SHOTS}workspace-backup-confirm-dark.png` });
    await cancel();
    assert.equal(await page.locator('[data-backup-confirm]').isHidden(), true);
    await assert.rejects(invoke(server, 'apply_backup', { mode: 'keep' }), /Choose the backup file again/);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('what a section hides is gone from the page: the start row while confirming, the closed confirmation and reset steps', async () => {
    await reload();
    await openWorkspace();
    const blocks = () => page.evaluate(() => {
      const dialog = document.querySelector('dialog.workspace-dialog');
      const leftShown = [...dialog.querySelectorAll('[hidden]')].filter((el) => getComputedStyle(el).display !== 'none').map((el) => el.outerHTML.slice(0, 60));
      const shown = Object.fromEntries(['backup-start', 'backup-confirm', 'reset-start', 'reset-confirm']
        .map((name) => [name, getComputedStyle(dialog.querySelector(`[data-${name}]`)).display !== 'none']));
      return { shown, leftShown };
    });
    const states = [
      ['at first', null, { 'backup-start': true, 'backup-confirm': false, 'reset-start': true, 'reset-confirm': false }],
      ['a backup chosen', async () => { await choose(); await page.waitForSelector('[data-backup-confirm]:not([hidden])'); },
        { 'backup-start': false, 'backup-confirm': true, 'reset-start': true, 'reset-confirm': false }],
      ['the reset asked', () => page.click('[data-reset-open]'), { 'backup-start': false, 'backup-confirm': true, 'reset-start': false, 'reset-confirm': true }],
      ['both cancelled', async () => { await page.click('[data-reset-cancel]'); await cancel(); },
        { 'backup-start': true, 'backup-confirm': false, 'reset-start': true, 'reset-confirm': false }],
    ];
    for (const [name, step, shown] of states) {
      if (step) await step();
      assert.deepEqual(await blocks(), { shown, leftShown: [] }, name);
    }
  });

  test('keep adds what is new and reports the counts; the same file again is found already in the app', async () => {
    await choose();
    await page.waitForSelector('[data-backup-confirm]:not([hidden])');
    await page.click('[data-backup-go]');
    await page.waitForFunction(() => /^Added /.test(document.getElementById('backup-status').textContent));
    assert.match(await status('backup-status'), /^Added 2 trades\b/);
    assert.equal((await invoke(server, 'read_trades', { accountId: 'all' })).length, 2);
    // The input was cleared, so the same file stages again.
    await choose();
    await page.waitForSelector('[data-backup-confirm]:not([hidden])');
    assert.match(await page.locator('[data-backup-existing]').textContent(), /^Already in the app: 2 trades\b/);
    await cancel();
  });

  test('a file chosen right after Cancel is staged once the discard has answered, and stays staged', async () => {
    await reload();
    await openWorkspace();
    await choose();
    await page.waitForSelector('[data-backup-confirm]:not([hidden])');
    // The discard is held on its way until the new file's staging has answered, or until the page shows
    // that it holds that staging back behind the discard.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/discard_backup', async (route) => {
      await held;
      await route.continue();
    });
    const discarded = page.waitForResponse((r) => r.url().endsWith('/ipc/discard_backup'));
    const staged = page.waitForResponse((r) => r.url().endsWith('/ipc/stage_backup'));
    await page.click('[data-backup-cancel]');
    await choose();
    const holding = page.waitForSelector('.backup-section[aria-busy="true"]', { state: 'attached' });
    await Promise.race([staged, holding.catch(() => {})]);
    release();
    await discarded;
    await page.unroute('**/ipc/discard_backup');
    await page.waitForSelector('[data-backup-confirm]:not([hidden])');
    await page.click('[data-backup-go]');
    await page.waitForFunction(() => !['', 'Importing your data…'].includes(document.getElementById('backup-status').textContent));
    assert.match(await status('backup-status'), /^Nothing new to add\./);
  });

  test('a replace or reset that fails keeps storage, stays on the page, reads the data again, and the dialog cannot close meanwhile', async () => {
    for (const command of ['apply_backup', 'reset_workspace']) {
      await reload();
      await page.evaluate(() => { window.__samePage = true; });
      await openWorkspace();
      if (command === 'apply_backup') {
        await choose();
        await page.waitForSelector('[data-backup-confirm]:not([hidden])');
        await page.check('input[name="backup-mode"][value="replace"]');
      } else {
        await page.click('[data-reset-open]');
        await page.fill('#reset-word', 'reset');
      }
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      await page.route(`**/ipc/${command}`, async (route) => {
        await held;
        await route.fulfill({ status: 400, contentType: 'text/plain', body: HALTED });
      });
      const reread = page.waitForRequest((r) => r.url().endsWith('/ipc/dashboard'));
      await page.click(command === 'apply_backup' ? '[data-backup-go]' : '[data-reset-go]');
      await page.keyboard.press('Escape');
      await page.click('[data-action="workspace-close"]');
      await page.mouse.click(5, 5);
      assert.equal(await page.locator('dialog.workspace-dialog[open]').count(), 1, command);
      release();
      const line = command === 'apply_backup' ? 'backup-status' : 'reset-status';
      await waitStatus(line, HALTED);
      await reread;
      assert.equal(await page.evaluate(() => [window.__samePage, localStorage.getItem('quillmark.marker')].join()), 'true,mine', command);
      await page.unroute(`**/ipc/${command}`);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('dialog.workspace-dialog[open]').count(), 0, command);
    }
  });

  test('a call that fails gives the focus back to the button pressed from the keyboard, which answers again', async () => {
    const refuse = (command) => page.route(`**/ipc/${command}`, (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: HALTED }));
    const cases = [
      // The staged backup was dropped meanwhile: the import itself fails, and the confirmation stays.
      { name: 'a merge import', button: '[data-backup-go]', line: 'backup-status', text: /Choose the backup file again/,
        prepare: async () => { await choose(); await page.waitForSelector('[data-backup-confirm]:not([hidden])'); await invoke(server, 'discard_backup'); } },
      { name: 'a replace', button: '[data-backup-go]', line: 'backup-status', text: HALTED, command: 'apply_backup',
        prepare: async () => { await choose(); await page.waitForSelector('[data-backup-confirm]:not([hidden])'); await page.check('input[name="backup-mode"][value="replace"]'); } },
      { name: 'a reset', button: '[data-reset-go]', line: 'reset-status', text: HALTED, command: 'reset_workspace',
        prepare: async () => { await page.click('[data-reset-open]'); await page.fill('#reset-word', 'RESET'); } },
      { name: 'an export', button: '[data-backup-export]', line: 'backup-status', text: HALTED, command: 'export_backup', prepare: async () => {} },
    ];
    for (const { name, button, line, text, command, prepare } of cases) {
      await reload();
      await openWorkspace();
      await prepare();
      if (command) await refuse(command);
      for (const press of [1, 2]) {
        await page.focus(button);
        if (press === 2) await page.evaluate((id) => { document.getElementById(id).textContent = ''; }, line);
        await page.keyboard.press('Enter');
        await page.waitForFunction(([id, t]) => {
          const shown = document.getElementById(id)?.textContent || '';
          return t.startsWith('/') ? new RegExp(t.slice(1, -1)).test(shown) : shown === t;
        }, [line, String(text)]);
        // Held while its call runs (and, after a failed replace or reset, while the data is read again):
        // the next press counts once the button is enabled, not only no longer disabled.
        await page.waitForFunction((b) => {
          const pressed = document.querySelector(b);
          return !pressed.disabled && pressed.getAttribute('aria-disabled') !== 'true';
        }, button);
        assert.equal(await page.evaluate((b) => document.activeElement === document.querySelector(b), button), true, `${name}, press ${press}`);
      }
      if (button === '[data-backup-go]') assert.equal(await page.locator('[data-backup-confirm]').isHidden(), false, name);
      if (command) await page.unroute(`**/ipc/${command}`);
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog.workspace-dialog', { state: 'detached' });
    }
  });

  test('a staging that answers after its dialog closed is discarded', async () => {
    await openWorkspace();
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/stage_backup', async (route) => {
      await held;
      await route.continue();
    });
    await choose();
    await page.keyboard.press('Escape');
    // Its answer, not its sending: the staging must be gone before the next command asks for it.
    const discarded = page.waitForResponse((r) => r.url().endsWith('/ipc/discard_backup'));
    release();
    await discarded;
    await page.unroute('**/ipc/stage_backup');
    await assert.rejects(invoke(server, 'apply_backup', { mode: 'keep' }), /Choose the backup file again/);
  });

  test('the summary shows the export time only when the backup carried a time, and refusals unchanged', async () => {
    const cases = [
      { reply: { exported: '<b>soon</b>', summary: { trades: 0 }, merge: {} }, summary: 'odd.zip: no data.', existing: 'None of it is in the app yet.' },
      { reply: { exported: { at: 1 }, summary: { trades: 1, strategies: 2, showcaseCards: 1 }, merge: { trades: { added: 0, existing: 1 } } },
        summary: 'odd.zip: 1 trade, 2 strategies, 1 Showcase card.', existing: 'Already in the app: 1 trade. Nothing new to add.' },
    ];
    await openWorkspace();
    for (const c of cases) {
      await page.route('**/ipc/stage_backup', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(c.reply) }));
      await choose('odd.zip');
      await page.waitForSelector('[data-backup-confirm]:not([hidden])');
      assert.equal(await page.locator('[data-backup-summary]').textContent(), c.summary);
      assert.equal(await page.locator('[data-backup-existing]').textContent(), c.existing);
      await cancel();
      await page.unroute('**/ipc/stage_backup');
    }
    await choose('notes.zip', Buffer.from('hello'));
    await waitStatus('backup-status', 'This file is not a Quillmark backup');
    assert.equal(await page.locator('[data-backup-file]').inputValue(), '');
  });

  test('replace restores the backup\'s preferences and reloads; the data folder keeps the replaced copy', async () => {
    await reload();
    await openWorkspace();
    await choose();
    await page.waitForSelector('[data-backup-confirm]:not([hidden])');
    await page.check('input[name="backup-mode"][value="replace"]');
    const reloaded = page.waitForEvent('load');
    await page.click('[data-backup-go]');
    await reloaded;
    await page.waitForSelector('.qm-sidebar');
    const stored = await page.evaluate(() => [localStorage.getItem('quillmark.marker'), localStorage.getItem('quillmark.from'), localStorage.getItem('quillmark.count')]);
    assert.deepEqual(stored, [null, 'other', null]);
    assert.ok(existsSync(join(server.dataFolder, 'quillmark.before-restore.sqlite3')));
    assert.equal((await invoke(server, 'read_trades', { accountId: 'all' })).length, 2);
  });

  test('restored preferences of any shape leave a working page', async () => {
    const stored = [
      'null', '"text"', '[1, 2]', '{', JSON.stringify({ preset: {}, accent: [], font: 5, scale: 'x', pnlPreset: 'custom', pnlCustom: 3,
        backdrop: {}, backdropDim: '50', backdropBlur: 'x', glass: 'yes', glassBlur: -3, widgets: {}, sizes: 5, types: [], accountNames: 7,
        layouts: 5, sidebarWidgets: 'x', account: {} }),
    ];
    for (const text of stored) {
      const p = await browser.context.newPage();
      const errors = [];
      p.on('pageerror', (error) => errors.push(error.message));
      await p.addInitScript((value) => { if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1'); localStorage.setItem('quillmark.dashboard.v1', value); } }, text);
      await p.goto(server.url);
      await p.waitForSelector('.qm-sidebar .user-gear', { state: 'attached' });
      await p.evaluate(async () => (await import('/dialogs/appearance.js')).showAppearance());
      assert.deepEqual(errors, [], text);
      await p.close();
    }
  });

  test('reset asks for the word, then clears the data and the device\'s storage and restarts empty', async () => {
    await openWorkspace();
    await page.click('[data-reset-open]');
    for (const [typed, enabled] of [['RESE', false], [' reset ', true], ['RESET!', false], ['ReSeT', true]]) {
      await page.fill('#reset-word', typed);
      assert.equal(await page.locator('[data-reset-go]').isEnabled(), enabled, typed);
    }
    await page.screenshot({ path: `${SHOTS}workspace-reset-confirm-dark.png` });
    const reloaded = page.waitForEvent('load');
    await page.press('#reset-word', 'Enter');
    await reloaded;
    await page.waitForSelector('.qm-sidebar');
    assert.equal(await page.evaluate(() => localStorage.getItem('quillmark.from')), null);
    assert.equal((await invoke(server, 'read_trades', { accountId: 'all' })).length, 0);
    assert.ok(existsSync(join(server.dataFolder, 'quillmark.before-reset.sqlite3')));
  });
});
