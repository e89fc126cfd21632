// The share dialog in the real window (WebKitGTK under Xvfb): the preview draws, "Copy image" says what
// the window's clipboard did, and "Save PNG" writes the card into Downloads.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { startServer } from './support.mjs';
import { haveXvfb, runWindowSmoke } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';
const ERRORS = /\[page\] (uncaught error|unhandled rejection)|\[smoke\] failed/;

function smokeLines(output) {
  return output.split('\n').filter((line) => line.includes('[smoke] ')).map((line) => line.slice(line.indexOf('[smoke] ') + 8));
}

test('the share dialog in the window: the card draws, Copy image answers, Save PNG writes into Downloads', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    mkdirSync(join(root, 'Downloads'), { recursive: true });
    const server = await startServer({ root, keep: true });
    let row;
    try {
      const account = await createAccount(server, 'Main');
      row = (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 } })).rowIndex;
    } finally {
      await server.stop();
    }
    const result = await runWindowSmoke({ root, keep: true, smoke: `
import { run, firstRender, element, until, click, say } from './smoke-kit.js';
import { openTradeShare } from './pages/showcase/share-dialog.js';
import { snapshot } from './core/state.js';
run(async () => {
  await firstRender();
  await until(() => snapshot.full && snapshot.full.dailyTrades && Object.keys(snapshot.full.dailyTrades).length);
  document.querySelectorAll('dialog[open]').forEach((d) => d.close());
  await openTradeShare(${row});
  const card = await element('#trade-share-dialog .tsh-card[data-painted]:not([hidden])');
  say('card ' + card.width + 'x' + card.height);
  await click(await element('.tsh-copy'));
  const copied = await until(() => document.querySelector('.tsh-status').textContent).catch(() => '(no answer)');
  say('copy ' + copied);
  document.querySelector('.tsh-status').textContent = '';
  document.querySelector('.tsh-status').classList.remove('is-error');
  await click(await element('.tsh-actions .tsh-save'));
  const saved = await until(() => /^Saved to /.test(document.querySelector('.tsh-status').textContent) && document.querySelector('.tsh-status').textContent
    || (document.querySelector('.tsh-status.is-error') && 'error ' + document.querySelector('.tsh-status').textContent));
  say('save ' + saved);
});
` });
    assert.doesNotMatch(result.output, ERRORS, result.output);
    const lines = smokeLines(result.output);
    assert.ok(lines.some((l) => /^card 1080x\d+$/.test(l)), result.output);
    const copy = lines.find((l) => l.startsWith('copy ')) || '';
    assert.ok(['copy Copied. Paste it into a post or chat.', 'copy Copying images isn’t available here. Use Save PNG instead.',
      'copy The clipboard was not available. Use Save PNG instead, or try Copy again.', 'copy The image could not be created.'].includes(copy), result.output);
    assert.ok(lines.some((l) => /^save Saved to Downloads: Quillmark ES 2024-03-04.*\.png$/.test(l)), result.output);
    const files = readdirSync(join(root, 'Downloads')).filter((f) => f.endsWith('.png'));
    assert.equal(files.length, 1, files.join(', '));
    assert.deepEqual([...readFileSync(join(root, 'Downloads', files[0])).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
