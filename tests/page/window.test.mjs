// The real window under Xvfb: a page script's command reaches the router and its answer the page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { BIN, startServer } from './support.mjs';
import { haveXvfb, runWindow, untilStored } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';

test('the window serves the page and answers its first command', { skip }, async () => {
  const run = await runWindow({
    done: (out) => out.includes('[page] dashboard answered'),
    inspect: (data) => ({ screenshots: existsSync(join(data, 'screenshots')) }),
  });
  assert.match(run.output, /^\[command\] dashboard 200$/m, run.output);
  assert.match(run.output, /\[page\] dashboard answered/, run.output);
  assert.equal(run.running, true);
  assert.equal(run.screenshots, true);
});

test('a database that cannot be opened leaves the window running on the migration-error page', { skip }, async () => {
  const run = await runWindow({
    prepare: (data) => mkdirSync(join(data, 'quillmark.sqlite3', 'blocked'), { recursive: true }),
    done: (out) => out.includes('[startup] '),
    settle: 500,
    inspect: (data) => ({ screenshots: existsSync(join(data, 'screenshots')) }),
  });
  assert.match(run.output, /^\[startup\] \S/m, run.output);
  assert.equal(run.running, true, run.output);
  assert.doesNotMatch(run.output, /Failed to setup app/);
  assert.equal(run.screenshots, false);
});

test('the page draws its frame without an uncaught error, and a second start finds the saved preferences', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  const firstRender = (out) => /\[page\] first render/.test(out);
  try {
    const first = await runWindow({ root, keep: true, done: firstRender, settle: 500, whileRunning: untilStored(root, 'quillmark.dashboard.v1') });
    assert.equal(first.during, true, 'the preferences reach the local storage on disk');
    assert.match(first.output, /\[page\] preferences fresh/, first.output);
    assert.match(first.output, /\[page\] first render/, first.output);
    assert.doesNotMatch(first.output, /\[page\] (uncaught error|unhandled rejection)/, first.output);
    const second = await runWindow({ root, keep: true, done: firstRender, settle: 300 });
    assert.match(second.output, /\[page\] preferences stored/, second.output);
    assert.doesNotMatch(second.output, /\[page\] (uncaught error|unhandled rejection)/, second.output);
    assert.equal(second.running, true);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('a second start on the same data folder brings the running window to the front and opens none', { skip }, async () => {
  const run = await runWindow({
    done: (out) => /\[page\] first render/.test(out),
    // The second start needs no display of its own: it only asks the running window.
    whileRunning: (env) => {
      const { DISPLAY, WAYLAND_DISPLAY, ...headless } = env;
      const second = spawn(BIN, [], { env: headless, stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      second.stderr.on('data', (chunk) => { stderr += chunk; });
      return new Promise((resolve) => second.once('close', (status) => resolve({ status, stderr })));
    },
  });
  assert.equal(run.during.status, 0, run.during.stderr);
  assert.equal(run.during.stderr, '[startup] Quillmark is already open: its window was brought to the front\n');
  assert.match(run.output, /^\[shell\] window presented$/m, run.output);
  assert.doesNotMatch(run.output, /state not managed|\[page\] (uncaught error|unhandled rejection)/, run.output);
  assert.equal(run.running, true);
});

test('the Default dashboard of a journal with trades draws, its rows follow through the scheme, and no error goes uncaught', { skip }, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillmark-window-'));
  try {
    // Trades of the last days, added through the loopback transport on the same data folder.
    const server = await startServer({ root, keep: true });
    const account = await createAccount(server, 'Window');
    const today = new Date();
    for (const [n, exit] of [[0, 105], [1, 96], [3, 110], [8, 90]]) {
      const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - n);
      const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      await invoke(server, 'add_manual_trade', { trade: { date, time: '09:30', account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit } });
    }
    await server.stop();
    const run = await runWindow({ root, keep: true, done: (out) => /\[page\] rows drawn/.test(out), settle: 2500 });
    assert.match(run.output, /\[page\] first render/, run.output);
    // The rows part arrives as lines of one reply, taken in as they come.
    assert.match(run.output, /\[page\] rows drawn/, run.output);
    assert.doesNotMatch(run.output, /\[page\] (uncaught error|unhandled rejection)/, run.output);
    assert.equal(run.running, true, run.output);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
