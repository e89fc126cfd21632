// Smokes in the real window (WebKitGTK under Xvfb): the page's own controls, driven from inside the
// page, behave there as they do in Chromium, with no uncaught error.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { startServer } from './support.mjs';
import { closeByItsButton, haveCloseMessage, haveXvfb, runWindowSmoke, untilStored } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';
const ERRORS = /\[page\] (uncaught error|unhandled rejection)|\[smoke\] failed/;

function filesUnder(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true, withFileTypes: true }).filter((e) => e.isFile()).map((e) => e.name);
}

function smokeLines(output) {
  return output.split('\n').filter((line) => line.includes('[smoke] ')).map((line) => line.slice(line.indexOf('[smoke] ') + 8));
}

test('Customize in the window: a widget added, a width moved by key and undone, a layout saved, all back after a restart', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    const first = await runWindowSmoke({ root, keep: true, smoke: `
import { run, firstRender, element, until, click, key, say } from './smoke-kit.js';
run(async () => {
  await firstRender();
  await click(await element('[data-action="dash-customize"]'));
  const item = await element('.widget-library .library-item[data-action="dash-library-add"]');
  const added = item.dataset.widgetId;
  await click(item);
  await until(() => document.querySelector('.qm-workspace [data-widget="' + added + '"]'));
  say('added ' + added);
  const handle = await element('.width-handle');
  const before = handle.getAttribute('aria-valuenow');
  await key(handle, 'ArrowRight');
  const moved = await until(() => { const h = document.querySelector('.width-handle[data-left="' + handle.dataset.left + '"]'); return h && h.getAttribute('aria-valuenow') !== before && h; });
  say('width ' + before + ' -> ' + moved.getAttribute('aria-valuenow'));
  await key(document.body, 'z', { ctrlKey: true });
  await until(() => document.querySelector('.width-handle[data-left="' + handle.dataset.left + '"]').getAttribute('aria-valuenow') === before);
  say('undone to ' + before);
  await click(await element('.edit-dock [data-action="dash-layouts-dialog"]'));
  const name = await element('#layout-name');
  name.value = 'Window layout';
  await click(await element('dialog.layouts-dialog [data-action="dash-layout-save"]'));
  await until(() => [...document.querySelectorAll('.layouts-list strong')].some((s) => s.textContent === 'Window layout'));
  say('saved');
  await click(await element('[data-action="dash-layouts-close"]'));
  await click(await element('[data-action="dash-done"]'));
});
`, whileRunning: untilStored(root, 'Window layout') });
    assert.doesNotMatch(first.output, ERRORS, first.output);
    assert.equal(first.during, true, 'the saved layout reaches the local storage on disk');
    const lines = smokeLines(first.output); 
    const added = (lines.find((l) => l.startsWith('added ')) || '').slice(6);
    assert.ok(added, first.output);
    assert.ok(lines.some((l) => /^width \d+ -> \d+$/.test(l)), first.output);
    assert.ok(lines.includes('saved'), first.output);

    const second = await runWindowSmoke({ root, keep: true, smoke: `
import { run, firstRender, element, click, say } from './smoke-kit.js';
run(async () => {
  await firstRender();
  say('widget ' + (document.querySelector('.qm-workspace [data-widget="${added}"]') ? 'placed' : 'missing'));
  await click(await element('[data-action="dash-customize"]'));
  await click(await element('.edit-dock [data-action="dash-layouts-dialog"]'));
  await element('dialog.layouts-dialog');
  say('layouts ' + [...document.querySelectorAll('.layouts-list strong')].map((s) => s.textContent).join('|'));
});
` });
    assert.doesNotMatch(second.output, ERRORS, second.output);
    assert.deepEqual(smokeLines(second.output).slice(0, 2), ['widget placed', 'layouts Window layout'], second.output);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('the journal card in the window: a pasted image is saved, Escape closes the dialog', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    const server = await startServer({ root, keep: true });
    const account = await createAccount(server, 'Window');
    await invoke(server, 'add_manual_trade', { trade: { date: '2026-03-02', time: '09:30', account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit: 104 } });
    await server.stop();
    const run = await runWindowSmoke({ root, keep: true, inspect: (data) => ({ screenshots: filesUnder(join(data, 'screenshots')) }), smoke: `
import { run, firstRender, element, until, key, say } from './smoke-kit.js';
import { snapshot } from './core/state.js';
import { openJournalSession } from './pages/journal/session.js';
run(async () => {
  await firstRender();
  // The session finds a day's trades in the rows, which follow the first drawing.
  await until(() => snapshot.full.dailyTrades);
  openJournalSession('2026-03-02');
  const dialog = await element('dialog.journal-card-dialog[open]');
  // A one-pixel PNG, as a screenshot tool puts it on the clipboard.
  const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
  const data = new DataTransfer();
  data.items.add(new File([png], 'shot.png', { type: 'image/png' }));
  dialog.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  await until(() => /Screenshot saved/.test(dialog.textContent));
  say('pasted');
  await key(dialog, 'Escape');
  await until(() => !dialog.open);
  say('closed');
});
` });
    assert.doesNotMatch(run.output, ERRORS, run.output);
    assert.deepEqual(smokeLines(run.output), ['pasted', 'closed', 'done'], run.output);
    assert.notEqual(run.screenshots.length, 0, 'the pasted image is in the screenshots folder');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('My workspace in the window: the gear opens it and a backup export lands in Downloads', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    const run = await runWindowSmoke({ root, keep: true, smoke: `
import { run, firstRender, element, until, click, say } from './smoke-kit.js';
run(async () => {
  await firstRender();
  await click(await element('[data-action="dash-user-settings"]'));
  const dialog = await element('dialog.workspace-dialog[open]');
  await click(dialog.querySelector('[data-action="backup-export"]'));
  const line = await until(() => [...dialog.querySelectorAll('.workspace-status')].find((l) => /^Exported /.test(l.textContent)));
  say(line.textContent.trim());
});
` });
    assert.doesNotMatch(run.output, ERRORS, run.output);
    const exported = smokeLines(run.output).find((l) => l.startsWith('Exported '));
    assert.ok(exported, run.output);
    const files = filesUnder(join(root, 'Downloads'));
    assert.equal(files.length, 1, run.output);
    assert.ok(exported.includes(join(root, 'Downloads', files[0])), exported);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('a deletion inside its undo time is made when the window is closed by its close button', { skip: skip || (!haveCloseMessage && 'python3 with the X library is missing') }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    let server = await startServer({ root, keep: true });
    const account = await createAccount(server, 'Window');
    const add = async (symbol) => (await invoke(server, 'add_manual_trade', { trade: { date: '2026-03-02', time: '09:30', account, symbol, side: 'Long', qty: 1, entry: 100, exit: 104 } })).rowIndex;
    const [gone, kept] = [await add('GONE'), await add('KEPT')];
    await server.stop();
    const run = await runWindowSmoke({ root, keep: true, smoke: `
import { run, firstRender, element, until, click, say } from './smoke-kit.js';
import { snapshot } from './core/state.js';
import { deleteTrades } from './pages/trades/bulk.js';
run(async () => {
  await firstRender();
  await until(() => snapshot.full.dailyTrades);
  await click(await element('[data-tab="trades"]'));
  await element('main[data-page="trades"] [data-trade-row="${gone}"]');
  deleteTrades([${gone}]);
  await until(() => !document.querySelector('main[data-page="trades"] [data-trade-row="${gone}"]'));
  say(document.querySelector('.trades-toast span').textContent);
});
`, whileRunning: closeByItsButton });
    assert.doesNotMatch(run.output, ERRORS, run.output);
    assert.deepEqual(smokeLines(run.output), ['Deleted 1 trade, with its journal and screenshots.', 'done'], run.output);
    assert.equal(run.during, 'ended', run.output);
    // Sent as the window closed, not by the end of the undo time.
    const closing = run.output.indexOf('[shell] closing: the page finishes first');
    const sent = run.output.search(/^\[command\] delete_trades 200$/m);
    assert.ok(closing >= 0 && sent > closing, run.output);
    server = await startServer({ root, keep: true });
    const rows = Object.values((await invoke(server, 'dashboard', {})).dailyTrades).flat().map((r) => r.rowIndex);
    await server.stop();
    assert.deepEqual(rows.filter((row) => row === gone || row === kept), [kept]);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
