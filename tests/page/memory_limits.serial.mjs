// Memory running out inside a command, with the app's address space capped just above its size: the
// command answers in words, nothing stored changes, and the next write and read work as before. A large
// reply that meets the cap on its way out is answered too.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { connect } from 'node:net';
import { inflateRawSync } from 'node:zlib';

import { answer as post } from './commands.mjs';
import { startServer } from './support.mjs';

const MiB = 1024 * 1024;
const TRADES = 50000;
const OUT_OF_MEMORY = 'Not enough memory to finish this; nothing was changed.';
const MAY_HAVE_SAVED = 'Not enough memory to finish this; some of it may have been saved.';
// The transport's refusal of a request it has no memory for.
const NO_MEMORY_FOR_REQUEST = 'Not enough memory for this request';

// A broker export of many trades in one year.
function tradesCsv(year, count = TRADES) {
  const rows = Array.from({ length: count }, (_, i) => {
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
    // A preview is kept in memory and stores nothing in the journal.
    { command: 'import_preview', margin: 48 * MiB, args: () => ({ csvText: tradesCsv(2022), timezone: 'UTC', skipCommissions: true }) },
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

// The whole app under the cap, not one command: many calls at once, and imports one after another.
// Every call is answered (in words when memory is short, or refused before it begins), the process
// lives on, and once the cap is lifted the journal reads as it was, with only the answered writes in it.
describe('the app under a cap on its address space', () => {
  let root;
  before(async () => {
    const seed = await startServer({ keep: true });
    root = seed.root;
    const imported = JSON.parse((await post(seed, 'import_preview', { csvText: tradesCsv(2024, 20000), timezone: 'UTC', skipCommissions: true })).body);
    assert.equal((await post(seed, 'import_commit', { previewId: imported.previewId, skipDuplicates: false })).status, 200);
    await seed.stop();
  });
  after(() => rmSync(root, { recursive: true, force: true }));

  const ANSWERS = [200, `400 ${OUT_OF_MEMORY}`, `400 ${MAY_HAVE_SAVED}`, `503 ${NO_MEMORY_FOR_REQUEST}`];
  const kind = (answer) => (answer.status === 200 ? 200 : `${answer.status} ${answer.body}`);
  const SMALL_CALLS = ['get_user_settings', 'read_achievements', 'app_version', 'dashboard'];
  const settingsSaved = (server) => post(server, 'get_user_settings').then((answer) => JSON.parse(answer.body));

  const CASES = [
    ...[0, 64 * MiB].map((margin) => ({
      label: `64 calls at once, ${margin / MiB} MiB above its size`,
      margin,
      async run(server) {
        return Promise.all(Array.from({ length: 64 }, (_, i) => post(server, SMALL_CALLS[i % SMALL_CALLS.length])));
      },
    })),
    ...[0, 64 * MiB].map((margin) => ({
      label: `a setting saved after four dashboards, ${margin / MiB} MiB above its size`,
      margin,
      async run(server) {
        const dashboards = await Promise.all(Array.from({ length: 4 }, () => post(server, 'dashboard', { accountId: 'all' })));
        const saved = await post(server, 'save_user_setting', { key: 'cappedSave', value: margin + 1 });
        return [...dashboards, { ...saved, setting: ['cappedSave', margin + 1] }];
      },
    })),
    ...[4 * MiB, 8 * MiB, 16 * MiB].map((margin) => ({
      label: `four imports of 8,000 trades, ${margin / MiB} MiB above its size`,
      margin,
      async run(server) {
        const answers = [];
        for (let i = 0; i < 4; i += 1) {
          const preview = await post(server, 'import_preview', { csvText: tradesCsv(2020 - i, 8000), timezone: 'UTC', skipCommissions: true });
          answers.push(preview);
          if (preview.status !== 200) continue;
          const commit = await post(server, 'import_commit', { previewId: JSON.parse(preview.body).previewId, skipDuplicates: false });
          answers.push({ ...commit, imported: commit.status === 200 ? 8000 : 0, mayHave: commit.body === MAY_HAVE_SAVED ? 8000 : 0 });
        }
        return answers;
      },
    })),
  ];
  for (const c of CASES) {
    test(c.label, async () => {
      // Each case on its own copy of the journal, in a fresh process.
      const own = mkdtempSync(join(tmpdir(), 'quillmark-capped-'));
      cpSync(root, own, { recursive: true });
      const server = await startServer({ root: own });
      try {
        const before = JSON.parse((await post(server, 'read_trades')).body);
        capAddressSpace(server, mapped(server) + c.margin);
        let answers;
        try {
          answers = await c.run(server);
        } finally {
          if (server.child.exitCode === null && server.child.signalCode === null) capAddressSpace(server, 'unlimited');
        }
        assert.equal(server.child.signalCode, null, `${c.label}: the process was ended: ${server.stderr.slice(-300)}`);
        assert.equal(server.child.exitCode, null, c.label);
        for (const answer of answers) assert.ok(ANSWERS.includes(kind(answer)), `${c.label}: ${answer.status} ${answer.body.slice(0, 80)}`);

        // Once the cap is lifted everything works, and the journal holds exactly the writes that answered.
        assert.deepEqual(await post(server, 'app_version'), { status: 200, body: '"0.9.8"' }, c.label);
        const trades = JSON.parse((await post(server, 'read_trades')).body);
        const imported = answers.reduce((sum, answer) => sum + (answer.imported || 0), 0);
        const mayHave = answers.reduce((sum, answer) => sum + (answer.mayHave || 0), 0);
        assert.ok(trades.length - before.length >= imported && trades.length - before.length <= imported + mayHave,
          `${c.label}: ${trades.length - before.length} trades added, ${imported} answered`);
        assert.equal((trades.length - before.length) % 8000, 0, `${c.label}: an import half written`);
        assert.deepEqual(trades.find((trade) => trade.rowIndex === before[0].rowIndex), before[0], `${c.label}: the first trade as it was`);
        const settings = await settingsSaved(server);
        for (const answer of answers.filter((a) => a.setting)) {
          const [key, value] = answer.setting;
          assert.equal(settings[key], answer.status === 200 ? value : undefined, `${c.label}: the setting saved only when answered`);
        }
        const saved = await post(server, 'save_user_setting', { key: 'afterCap', value: 1 });
        assert.equal(saved.status, 200, `${c.label}: a write after it`);
        assert.equal((await post(server, 'dashboard', { accountId: 'all' })).status, 200, `${c.label}: a dashboard after it`);
      } finally {
        await server.stop();
      }
    });
  }
});

// Posts an 8 MiB setting on a raw connection, in chunks or of a stated length, and reads until the
// server closes it: all that came back, a reset noted as "[ECONNRESET]", a connection that stays silent
// for 20 s while never closed as "[silent]".
function sendLargeSetting(server, chunked) {
  const note = Buffer.from(JSON.stringify({ key: 'cappedNote', value: 'n'.repeat(8 * MiB) }));
  return new Promise((resolve) => {
    const socket = connect(server.port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', (error) => chunks.push(Buffer.from(`\n[${error.code}]`)));
    socket.on('close', () => resolve(Buffer.concat(chunks).toString('utf8')));
    socket.setTimeout(20000, () => {
      chunks.push(Buffer.from('\n[silent]'));
      socket.destroy();
    });
    socket.write([`POST /ipc/save_user_setting HTTP/1.1`, `Host: 127.0.0.1:${server.port}`, `X-Quillmark-Token: ${server.token}`,
      'Content-Type: application/json', chunked ? 'Transfer-Encoding: chunked' : `Content-Length: ${note.length}`, 'Connection: close', '', ''].join('\r\n'));
    if (!chunked) return socket.end(note);
    for (let at = 0; at < note.length; at += 64 * 1024) {
      const piece = note.subarray(at, at + 64 * 1024);
      socket.write(Buffer.concat([Buffer.from(`${piece.length.toString(16)}\r\n`), piece, Buffer.from('\r\n')]));
    }
    socket.end('0\r\n\r\n');
  });
}

// Sends the large setting in chunks and of a stated length, several times each, and asserts that every
// one was refused with the memory sentence and no reset.
async function assertRefusedInWords(server) {
  for (const chunked of [true, false, true, false, true, true]) {
    const text = await sendLargeSetting(server, chunked);
    assert.match(text, /^HTTP\/1\.1 503 /, `${chunked ? 'in chunks' : 'of a stated length'}: ${text.slice(0, 80)}`);
    assert.ok(text.includes(NO_MEMORY_FOR_REQUEST) && !/\[(ECONNRESET|silent)\]/.test(text), text.slice(0, 200));
  }
}

// While memory is short every new request is refused before it begins, and the refusal reaches its
// client as an answer even while the client is still sending its body, in chunks or of a stated length.
describe('refusals while memory is short', () => {
  test('a body refused at its headers gets its answer, not a reset', async () => {
    const server = await startServer();
    try {
      // Capped at what the process has mapped: the main loop's reserve is given back, and new requests
      // are refused until the cap is lifted.
      capAddressSpace(server, mapped(server));
      await assertRefusedInWords(server);
      capAddressSpace(server, 'unlimited');
      assert.equal((await post(server, 'save_user_setting', { key: 'afterCap', value: 1 })).status, 200);
      assert.equal((await post(server, 'get_user_settings')).body.includes('cappedNote'), false);
    } finally {
      await server.stop();
    }
  });

  // Memory that runs out while a request's headers are judged (brought about here for every request)
  // refuses it the same way: its body is read and dropped after the answer, and the app goes on.
  test('a body whose headers met the end of memory gets its answer, not a reset', async () => {
    const server = await startServer({ firstStart: true, testBuild: true, env: { QUILLMARK_NO_MEMORY_AT: 'request-headers' } });
    try {
      await assertRefusedInWords(server);
      assert.deepEqual([server.child.exitCode, server.child.signalCode], [null, null], server.stderr.slice(-300));
    } finally {
      await server.stop();
    }
  });
});
