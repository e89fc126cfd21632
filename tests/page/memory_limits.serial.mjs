// Memory running out inside a command, with the app's address space capped just above its size: the
// command answers in words, nothing stored changes, and the next write and read work as before. A large
// reply that meets the cap on its way out is answered too.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { inflateRawSync } from 'node:zlib';

import { answer as post } from './commands.mjs';
import { startServer } from './support.mjs';

const MiB = 1024 * 1024;
const TRADES = 50000;
const OUT_OF_MEMORY = 'Not enough memory to finish this; nothing was changed.';
// The transport's refusal of a request it has no memory for.
const NO_MEMORY_FOR_REQUEST = 'Not enough memory for this request';

// A broker export of many trades in one year.
function tradesCsv(year) {
  const rows = Array.from({ length: TRADES }, (_, i) => {
    const two = (n) => String(n).padStart(2, '0');
    const at = `${year}-${two(1 + (i % 12))}-${two(1 + (i % 28))} ${two(9 + (i % 7))}:${two(i % 60)}:${two(Math.floor(i / 60) % 60)}`;
    return [at, at, i % 3 ? 'ES' : 'NQ', i % 2 ? 'Long' : 'Short', 1 + (i % 5), 5000 + i, 5000 + i, (i % 17) * 25 - 180].join(',');
  });
  return ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
}

// The address space the process has mapped now.
function mapped(server) {
  return Number(/VmSize:\s+(\d+) kB/.exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) * 1024;
}

// A command's answer, asking for a deflated reply as the window's page does when `deflate` is set: its
// status and its text, inflated when it came deflated. An answer that never comes fails the test.
async function answerAsking(server, name, deflate) {
  const res = await fetch(`${server.origin}/ipc/${name}`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      'X-Quillmark-Token': server.token,
      ...(deflate ? { 'X-Quillmark-Accept': 'deflate-raw' } : {}),
    },
    body: '{}',
    signal: AbortSignal.timeout(120000),
  });
  const bytes = Buffer.from(await res.arrayBuffer());
  const deflated = res.headers.get('x-quillmark-encoding') === 'deflate-raw';
  return { status: res.status, body: (deflated ? inflateRawSync(bytes) : bytes).toString('utf8') };
}

// Only the soft limit moves: raising it back to the hard limit needs no privilege.
function capAddressSpace(server, bytes) {
  execFileSync('prlimit', ['--pid', String(server.child.pid), `--as=${bytes}:`]);
}

describe('memory running out inside a command', () => {
  let root;
  let rowIndices;
  let laterPreview;
  before(async () => {
    const seed = await startServer({ keep: true });
    root = seed.root;
    const imported = JSON.parse((await post(seed, 'import_preview', { csvText: tradesCsv(2024), timezone: 'UTC', skipCommissions: true })).body);
    assert.equal((await post(seed, 'import_commit', { previewId: imported.previewId, skipDuplicates: false })).status, 200);
    laterPreview = JSON.parse((await post(seed, 'import_preview', { csvText: tradesCsv(2023), timezone: 'UTC', skipCommissions: true })).body).previewId;
    rowIndices = JSON.parse((await post(seed, 'read_trades')).body).map((trade) => trade.rowIndex);
    await seed.stop();
  });
  after(() => rmSync(root, { recursive: true, force: true }));

  // Each command runs in a fresh process (its memory as a trader's after start-up) capped `margin`
  // above what it has mapped once the trades are held.
  const CASES = [
    { command: 'bulk_edit_trades', margin: 16 * MiB, args: () => ({ rowIndices, data: { setup: 'Breakout' } }) },
    { command: 'export_trades_csv', margin: 16 * MiB, args: () => ({ fileName: 'all trades.csv' }) },
    { command: 'sync_xp', margin: 16 * MiB, args: () => ({}) },
    { command: 'import_commit', margin: 16 * MiB, args: () => ({ previewId: laterPreview, skipDuplicates: false }) },
  ];
  for (const c of CASES) {
    test(`${c.command} answers in words and leaves the journal working`, async () => {
      const server = await startServer({ root, keep: true });
      try {
        const before = JSON.parse((await post(server, 'read_trades')).body);
        await post(server, 'read_achievements');
        capAddressSpace(server, mapped(server) + c.margin);
        const failed = await post(server, c.command, c.args());
        capAddressSpace(server, 'unlimited');
        assert.deepEqual([failed.status, failed.body], [400, OUT_OF_MEMORY], c.command);

        const trades = JSON.parse((await post(server, 'read_trades')).body);
        assert.equal(trades.length, before.length, `${c.command}: the trades read whole`);
        assert.deepEqual(trades[0], before[0], `${c.command}: the first trade as it was`);
        const downloads = join(root, 'Downloads');
        assert.deepEqual(existsSync(downloads) ? readdirSync(downloads) : [], [], `${c.command}: no file left in Downloads`);
        const saved = await post(server, 'save_user_setting', { key: 'equityMode', value: 'equity' });
        assert.deepEqual([saved.status, saved.body], [200, '{"success":true}'], `${c.command}: a write after it`);
        const edited = await post(server, 'edit_trade', { rowIndex: rowIndices[0], data: { setup: 'Pullback' } });
        assert.equal(edited.status, 200, `${c.command}: an edit after it: ${edited.body}`);
        const read = JSON.parse((await post(server, 'read_trades')).body);
        assert.equal(read.find((trade) => trade.rowIndex === rowIndices[0]).setup, 'Pullback', `${c.command}: the edit read back`);
        await post(server, 'edit_trade', { rowIndex: rowIndices[0], data: { setup: '' } });
      } finally {
        await server.stop();
      }
    });
  }

  // A reply of tens of megabytes is escaped and, when asked, deflated after its command is done; memory
  // for that (or a thread to deflate on, or to work out a dashboard section on) may be refused. Each call
  // is answered all the same, in full or with the memory sentence, and the heavy reads go on working
  // once the cap is lifted.
  const MARGINS = [2, 4, 8, 16, 32, 64].map((m) => m * MiB);
  for (const deflate of [true, false]) {
    test(`read_trades and dashboard ${deflate ? 'asked deflated' : 'sent as it is'} are answered under every cap, and work after it`, async () => {
      const server = await startServer({ root, keep: true });
      try {
        const whole = await answerAsking(server, 'read_trades', deflate);
        assert.equal(whole.status, 200);
        const count = JSON.parse(whole.body).length;
        for (const margin of MARGINS) {
          for (const command of ['read_trades', 'dashboard']) {
            capAddressSpace(server, mapped(server) + margin);
            let got;
            try {
              got = await answerAsking(server, command, deflate);
            } finally {
              capAddressSpace(server, 'unlimited');
            }
            const where = `${command} under a cap ${margin / MiB} MiB above the app's size`;
            if (got.status !== 200) {
              assert.ok([OUT_OF_MEMORY, NO_MEMORY_FOR_REQUEST].includes(got.body), `${where}: ${got.status} ${got.body.slice(0, 200)}`);
            } else if (command === 'read_trades') {
              assert.equal(JSON.parse(got.body).length, count, where);
            }
          }
        }
        // More of them than may run at once: every place among the heavy commands was given back.
        for (let round = 0; round < 3; round += 1) {
          const read = await answerAsking(server, 'read_trades', deflate);
          assert.deepEqual([read.status, JSON.parse(read.body).length], [200, count], `read_trades after, round ${round}`);
          const dashboard = await answerAsking(server, 'dashboard', deflate);
          assert.equal(dashboard.status, 200, `dashboard after, round ${round}: ${dashboard.body.slice(0, 200)}`);
        }
      } finally {
        await server.stop();
      }
    });
  }
});
