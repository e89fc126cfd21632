// The statistic widgets in the real window (WebKitGTK under Xvfb): every one of them on the grid draws
// from a real reply without an uncaught error, a score tile opens its pop-up, a Time & session tab
// changes the card in place, a stacked key stat separates, and a strategy card opens its dialog.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { startServer } from './support.mjs';
import { haveXvfb, runWindowSmoke } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';
const ERRORS = /\[page\] (uncaught error|unhandled rejection)|\[smoke\] failed/;

test('every statistic widget on the grid in the window, with its pop-ups, tabs, Separate and the strategy dialog', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    const server = await startServer({ root, keep: true });
    const account = await createAccount(server, 'Window');
    for (let i = 0; i < 8; i += 1) {
      await invoke(server, 'add_manual_trade', { trade: { date: `2026-03-0${2 + (i % 4)}`, time: `${9 + i}:30`, account, symbol: i % 2 ? 'ES' : 'NQ', side: i % 3 ? 'Long' : 'Short', qty: 1, entry: 100, exit: 100 + (i % 3 ? 4 : -2), setup: i % 2 ? 'Breakout' : 'Fade' } });
    }
    await server.stop();
    const run = await runWindowSmoke({ root, keep: true, smoke: `
import { run, firstRender, element, until, click, say } from './smoke-kit.js';
import { prefs } from './core/prefs.js';
import { render } from './core/state.js';
import { saveRows } from './pages/dashboard/layouts.js';
const IDS = ['tradeWinRate', 'dayWinRate', 'avgWinLoss', 'scoresOverview', 'timeSession', 'symbols', 'streaks', 'direction', 'score', 'risk', 'consistency', 'strategies'];
run(async () => {
  await firstRender();
  prefs.sidebarWidgets = [];
  prefs.stacks = { tradeWinRate: ['avgRR', 'profitFactor'] };
  saveRows([['tradeWinRate', 'dayWinRate', 'avgWinLoss', 'scoresOverview'], ['timeSession', 'symbols'], ['streaks', 'direction', 'score'], ['risk', 'consistency', 'strategies']]);
  render('layout');
  for (const id of IDS) {
    const body = await element('.dashboard-grid > [data-widget="' + id + '"] .widget-body');
    await until(() => body.textContent.trim().length > 0);
  }
  say('drawn ' + IDS.length);
  await click(await element('[data-widget="scoresOverview"] .so-tile[data-score="score"]'));
  await element('dialog.score-popup[open] .sp-parts');
  document.querySelector('dialog.score-popup[open]').close();
  say('pop-up');
  const card = await element('.dashboard-grid > [data-widget="timeSession"]');
  const body = card.querySelector('.widget-body');
  await click(card.querySelector('.ts-tab[data-tab="session"]'));
  await until(() => body.isConnected && body.querySelector('.ts-tab-session'));
  say('tab');
  await click(await element('[data-widget="strategies"] .sd-card'));
  await element('dialog.strategy-chart-dialog[open] canvas');
  document.querySelector('dialog.strategy-chart-dialog[open]').close();
  say('strategy');
  await click(await element('[data-action="dash-customize"]'));
  await click(await element('.stat-stack-item[data-stat="avgRR"] [data-action="stat-separate"]'));
  await element('.dashboard-grid > [data-widget="avgRR"]');
  say('separated');
});
` });
    assert.doesNotMatch(run.output, ERRORS, run.output);
    const lines = run.output.split('\n').filter((l) => l.includes('[smoke] ')).map((l) => l.slice(l.indexOf('[smoke] ') + 8));
    assert.deepEqual(lines, ['drawn 12', 'pop-up', 'tab', 'strategy', 'separated', 'done'], run.output);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
