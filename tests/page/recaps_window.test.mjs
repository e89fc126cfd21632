// The guided recap in the real window (WebKitGTK under Xvfb): opened from the Today panel's Recaps column,
// stepped through to its save, the finale's card downloaded (with "Show in folder") and copied, with no
// uncaught error.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { haveXvfb, runWindowSmoke } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';
const ERRORS = /\[page\] (uncaught error|unhandled rejection)|\[smoke\] failed/;

test('a daily recap opened from the Recaps column steps through, saves, and its card downloads', { skip }, async () => {
  const { output } = await runWindowSmoke({ settle: 1500, smoke: `
import { run, firstRender, element, until, click, key, say } from './smoke-kit.js';
import { refreshGoals } from './pages/goals/state.js';
import { refreshSnapshot } from './frame/frame.js';
run(async () => {
  await firstRender();
  const created = await window.desktop.invoke('create_account', { name: 'Main' });
  const today = (await window.desktop.invoke('read_goals_status', {})).today;
  await window.desktop.invoke('add_manual_trade', { trade: { qty: 1, side: 'Long', account: created.accountId, date: today, time: '09:30', symbol: 'ES', entry: 10, exit: 12 } });
  await window.desktop.invoke('add_manual_trade', { trade: { qty: 1, side: 'Short', account: created.accountId, date: today, time: '10:30', symbol: 'NQ', entry: 10, exit: 11 } });
  await refreshSnapshot();
  await click(await element('[data-tab="journal"]'));
  await refreshGoals();
  await click(await element('.tp-recaps .rcp-write[data-period="daily"]'));
  await element('dialog.recap-dialog[open] .rf');
  say('opened ' + document.querySelector('.rf-stage').dataset.step);
  await click(await element('.rf-skip-beats'));
  await element('.rf-stage[data-step="rating"]');
  await key(document.querySelector('.rf-stage'), '4');
  await element('.rf-stage[data-step="wentWell"]');
  // Each step's way on, until the finale: every press redraws the flow, which drops the button pressed.
  for (let i = 0; i < 10; i += 1) {
    const next = await until(() => document.querySelector('.rf-finale') || document.querySelector('.rf-save:not([disabled]), .rf-next, [data-answer="no"]'));
    if (next.matches('.rf-finale')) break;
    await click(next);
    await until(() => !next.isConnected);
  }
  await element('.rf-finale .rf-stamp');
  say('finale ' + document.querySelector('.rf-stamp').textContent);
  await until(() => document.querySelector('.rf-card-canvas')?.dataset.painted);
  say('card ' + document.querySelector('.rf-card-canvas').dataset.painted);
  await click(await element('.rf-share-download'));
  const folder = await element('.rf-share-folder');
  say('saved ' + document.querySelector('.rf-share-status').textContent + ' | ' + document.querySelector('.rf-share-where').textContent);
  await click(folder);
  await new Promise((r) => setTimeout(r, 500));
  // Xvfb has no file manager: what "Show in folder" answered, then a clean line for Copy.
  say('folder ' + (document.querySelector('.rf-share-status').textContent || 'opened'));
  const line = document.querySelector('.rf-share-status');
  line.textContent = '';
  line.classList.remove('is-error');
  await click(await element('.rf-share-copy'));
  await until(() => document.querySelector('.rf-share-status').textContent.startsWith('Cop') || document.querySelector('.rf-share-status').classList.contains('is-error'));
  say('copy ' + document.querySelector('.rf-share-status').textContent);
  await click(await element('.rf-done'));
  await until(() => !document.querySelector('dialog.recap-dialog'));
  say('closed');
});
` });
  assert.doesNotMatch(output, ERRORS, output);
  assert.match(output, /\[smoke\] opened net/, output);
  assert.match(output, /\[smoke\] finale Closed/, output);
  assert.match(output, /\[smoke\] card story/, output);
  assert.match(output, /\[smoke\] saved Quillmark \d{4}-\d{2}-\d{2}\.png \| Saved to /, output);
  assert.match(output, /\[smoke\] closed/, output);
  const copy = /\[smoke\] copy (.*)/.exec(output);
  console.log(`copy in the window: ${copy ? copy[1] : 'no answer'}`);
});
