// Large request bodies while a write holds the journal: a text past its length is refused before it
// waits its turn, and the memory that bodies waiting at once hold is bounded; past the bound a large
// body is refused in words, and app_version answers while the others wait.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { connect } from 'node:net';

import { postRaw as post } from './commands.mjs';
import { readUntil, startServer } from './support.mjs';

const MiB = 1024 * 1024;
const TOO_MANY = 'Too many large requests at once; try again';
// The memory large bodies may hold at once.
const BOUND = 256 * MiB;
// How long a large body arrives before its rate is judged.
const GRACE_SECONDS = 2;

// A command posted on a raw connection of its own, its headers and body written as the test says; the
// answer resolves once the server has closed the connection.
function rawCommand(server, command, head) {
  const socket = connect(server.port, '127.0.0.1');
  const chunks = [];
  socket.on('data', (chunk) => chunks.push(chunk));
  socket.on('error', () => {});
  const state = { answered: false };
  state.answer = new Promise((resolve) => socket.on('close', () => {
    // An interim "100 Continue" (asked for with Expect) comes before the answer.
    const text = Buffer.concat(chunks).toString('utf8').replace(/^HTTP\/1\.1 100 [^\r]*\r\n(?:[^\r]+\r\n)*\r\n/, '');
    resolve({ status: Number((/^HTTP\/1\.1 (\d{3})/.exec(text) || [])[1]), body: text.slice(text.indexOf('\r\n\r\n') + 4) });
  }));
  socket.on('data', () => { state.answered = true; });
  socket.write([`POST /ipc/${command} HTTP/1.1`, `Host: 127.0.0.1:${server.port}`, `X-Quillmark-Token: ${server.token}`,
    'Connection: close', ...head, '', ''].join('\r\n'));
  state.socket = socket;
  return state;
}

// The sqlite3 shell holding a write lock on the journal file until `release`: the app's next write
// waits for it, and every command after that write waits its turn.
async function holdJournal(file) {
  const shell = spawn('sqlite3', ['-batch', file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => shell.once('exit', resolve));
  shell.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await new Promise((resolve) => shell.stdout.once('data', resolve));
  return {
    async release() {
      if (shell.exitCode === null) shell.stdin.end('COMMIT;\n.quit\n');
      await ended;
    },
  };
}

// A promise with its state readable at any time.
function watched(promise) {
  const state = { settled: false };
  state.done = promise.then((value) => { state.settled = true; return value; });
  return state;
}

const kib = (server, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]);

describe('large bodies behind a held write', () => {
  let server;
  let journal;
  before(async () => {
    server = await startServer();
    journal = join(server.dataFolder, 'quillmark.sqlite3');
  });
  after(() => server.stop());

  test('a text past its length is refused before it waits its turn', async () => {
    const holder = await holdJournal(journal);
    try {
      const blocked = watched(post(server, 'save_user_setting', JSON.stringify({ key: 'equityMode', value: 'pnl' })));
      const LONG = 'Recap fields are limited to 5000 characters';
      const cases = [
        { label: 'daily notes past their length', command: 'save_daily_journal', args: { dateKey: '2024-01-02', dailyNotes: 'x'.repeat(5001), emotionalState: '' }, answer: LONG },
        { label: 'a large body of daily notes', command: 'save_daily_journal', args: { dateKey: '2024-01-02', dailyNotes: 'é'.repeat(4 * MiB), emotionalState: '' }, answer: LONG },
        { label: 'a date that is none', command: 'save_daily_journal', args: { dateKey: '2024-02-30', dailyNotes: 'x'.repeat(5001), emotionalState: '' }, answer: 'A valid local YYYY-MM-DD date is required' },
        { label: 'a large recap answer', command: 'save_recap', args: { recap: { period: 'daily', periodKey: '2024-01-02', wentWell: 'w'.repeat(2 * MiB) } }, answer: LONG },
      ];
      for (const c of cases) {
        const refused = await post(server, c.command, JSON.stringify(c.args));
        assert.deepEqual(refused, { status: 400, body: c.answer }, c.label);
        assert.equal(blocked.settled, false, `${c.label}: answered while the write before it still waits`);
      }
      await holder.release();
      assert.equal((await blocked.done).status, 200);
      const stored = spawnSync('sqlite3', [journal,
        "SELECT (SELECT count(*) FROM journal WHERE date = '2024-01-02') + (SELECT count(*) FROM recaps WHERE period_key = '2024-01-02')"]);
      assert.equal(String(stored.stdout).trim(), '0');
    } finally {
      await holder.release();
    }
  });

  test('past the bound large bodies are refused in words, memory stays bounded and app_version answers', async () => {
    const startKib = kib(server, 'VmRSS');
    const holder = await holdJournal(journal);
    try {
      const blocked = watched(post(server, 'save_user_setting', JSON.stringify({ key: 'equityMode', value: 'equity' })));
      const value = 'n'.repeat(12 * MiB);
      const saves = Array.from({ length: 64 }, (_, i) => watched(post(server, 'save_user_setting', JSON.stringify({ key: `bulk${i}`, value }))));
      const version = await post(server, 'app_version', '{}');
      assert.equal(version.status, 200);
      assert.ok(saves.some((save) => !save.settled), 'app_version answered while large saves waited');
      assert.equal(blocked.settled, false);
      await holder.release();
      const answers = await Promise.all(saves.map((save) => save.done));

      const saved = answers.flatMap((answer, i) => (answer.status === 200 ? [`bulk${i}`] : []));
      for (const answer of answers.filter((a) => a.status !== 200)) assert.deepEqual(answer, { status: 503, body: TOO_MANY });
      assert.ok(saved.length > 0 && saved.length < answers.length, `${saved.length} of ${answers.length} saved`);
      // Only the saves that answered stored anything.
      const stored = spawnSync('sqlite3', [journal, "SELECT key FROM settings WHERE key LIKE 'bulk%' ORDER BY key"]);
      assert.deepEqual(String(stored.stdout).trim().split('\n').filter(Boolean), [...saved].sort());
      // 768 MiB of bodies were sent; what the process held at its peak stays far below that.
      const grown = (kib(server, 'VmHWM') - startKib) * 1024;
      assert.ok(grown < 640 * MiB, `memory grew by ${Math.round(grown / MiB)} MiB`);
    } finally {
      await holder.release();
    }
  });

  test('bodies sent in chunks count against the bound as they arrive', async () => {
    // Each body is a 15 MiB setting sent in 1 MiB chunks, its last bytes held back: the bodies that fit
    // under the bound wait whole in memory, the others are refused as they pass it.
    const SIZE = 15 * MiB;
    const COUNT = 40;
    const fit = Math.floor(BOUND / SIZE);
    const startKib = kib(server, 'VmRSS');
    const chunk = (bytes) => Buffer.concat([Buffer.from(`${bytes.length.toString(16)}\r\n`), bytes, Buffer.from('\r\n')]);
    const senders = Array.from({ length: COUNT }, (_, i) => {
      const body = Buffer.from(JSON.stringify({ key: `chunked${i}`, value: 'c'.repeat(SIZE - 40) }));
      const sender = rawCommand(server, 'save_user_setting', ['Content-Type: application/json', 'Transfer-Encoding: chunked']);
      for (let at = 0; at < body.length - 64; at += MiB) sender.socket.write(chunk(body.subarray(at, Math.min(at + MiB, body.length - 64))));
      sender.rest = Buffer.concat([chunk(body.subarray(body.length - 64)), Buffer.from('0\r\n\r\n')]);
      return sender;
    });
    try {
      const answered = () => senders.filter((sender) => sender.answered).length;
      await readUntil(answered, (count) => count >= COUNT - fit, { timeout: 20000 });
      assert.ok(answered() >= COUNT - fit, `${answered()} of ${COUNT} bodies refused while they arrived`);
      // 600 MiB were sent; what the process holds stays near the bound.
      const grown = (kib(server, 'VmRSS') - startKib) * 1024;
      assert.ok(grown < BOUND + 96 * MiB, `memory grew by ${Math.round(grown / MiB)} MiB`);
      for (const sender of senders) if (!sender.answered) sender.socket.write(sender.rest);
      const answers = await Promise.all(senders.map((sender) => sender.answer));
      const saved = answers.flatMap((answer, i) => (answer.status === 200 ? [`chunked${i}`] : []));
      for (const answer of answers.filter((a) => a.status !== 200)) assert.deepEqual(answer, { status: 503, body: TOO_MANY });
      assert.ok(saved.length > 0 && saved.length <= fit, `${saved.length} of ${COUNT} saved`);
      const stored = spawnSync('sqlite3', [journal, "SELECT key FROM settings WHERE key LIKE 'chunked%' ORDER BY key"]);
      assert.deepEqual(String(stored.stdout).trim().split('\n').filter(Boolean), [...saved].sort());
    } finally {
      for (const sender of senders) sender.socket.destroy();
    }
  });

  test('a large body that arrives too slowly gives its share to the next large request', async () => {
    // A byte now and then: never a stall, yet far below any rate a real sender keeps. A body holding a
    // share, under the bound or past it, must also keep the rate that brings it whole within its
    // deadline (about 1 MiB/s): a steady sender below that would hold its share for minutes and fail
    // anyway.
    const cases = [
      { label: 'a backup announcing 3 GiB', command: 'stage_backup', length: 3 * 1024 * MiB, type: 'application/octet-stream', each: 1 },
      { label: 'an export announcing 255 MiB', command: 'export_trades', length: 255 * MiB, type: 'application/json', each: 1 },
      { label: 'a backup announcing 3 GiB at a steady 100 KiB/s', command: 'stage_backup', length: 3 * 1024 * MiB, type: 'application/octet-stream', each: 50 * 1024 },
      { label: 'a backup of 300 MiB at a steady 200 KiB/s', command: 'stage_backup', length: 300 * MiB, type: 'application/octet-stream', each: 100 * 1024 },
      { label: 'a backup announcing 255 MiB at a steady 100 KiB/s', command: 'stage_backup', length: 255 * MiB, type: 'application/octet-stream', each: 50 * 1024 },
      { label: '16 trade edits of 16 MiB, each at a steady 100 KiB/s', command: 'edit_trade', length: 16 * MiB, type: 'application/json', each: 50 * 1024, count: 16 },
    ];
    for (const c of cases) {
      // Each sender asks to go on before its body: the server's "100 Continue" says it has taken the
      // headers and given the body its share.
      const senders = Array.from({ length: c.count ?? 1 }, () => {
        const sender = rawCommand(server, c.command, [`Content-Type: ${c.type}`, `Content-Length: ${c.length}`, 'Expect: 100-continue']);
        sender.socket.write(c.command === 'stage_backup' ? 'P' : '{');
        return sender;
      });
      await readUntil(() => senders.filter((sender) => sender.answered).length, (count) => count === senders.length, { timeout: 20000 });
      const drip = setInterval(() => {
        for (const slow of senders) if (!slow.socket.destroyed) slow.socket.write(Buffer.alloc(c.each, ' '));
      }, 500);
      try {
        const edits = [];
        const edit = async () => {
          const answer = await post(server, 'save_user_setting', JSON.stringify({ key: 'slowNeighbour', value: 'e'.repeat(2 * MiB) }));
          edits.push(answer);
          return answer;
        };
        // The first edit finds the bound full, so every slow sender holds its share by then. Each is
        // judged once its own grace has passed: the edits that follow wait past every sender's grace, or
        // an edit could take the room of the senders already judged while one still within its grace
        // keeps its share until its deadline.
        assert.deepEqual(await edit(), { status: 503, body: TOO_MANY }, `${c.label}: the bound is full`);
        await new Promise((resolve) => setTimeout(resolve, (GRACE_SECONDS + 1) * 1000));
        const last = await readUntil(edit, (answer) => answer.status === 200, { timeout: 15000, every: 200 });
        assert.equal(last.status, 200, `${c.label}: ${edits.length} edits, the last answered ${last.body}`);
        for (const answer of edits.slice(0, -1)) assert.deepEqual(answer, { status: 503, body: TOO_MANY }, c.label);
        for (const slow of senders) assert.deepEqual(await slow.answer, { status: 503, body: TOO_MANY }, c.label);
      } finally {
        clearInterval(drip);
        for (const slow of senders) slow.socket.destroy();
      }
    }
  });
});

// A body sent in chunks grows its share of the budget as it arrives; when the bound is full, the large
// bodies trickling in are refused so that it can grow. Each case on its own server, all at once: the
// growing body crosses a whole MiB after a few seconds (keeping pace) or after 22 s (trickling, well
// past what the 64 KiB/s floor allows for its first MiB), while the rest of the bound is held by a body
// trickling a byte a second or sent at a steady 2 MiB/s, fast enough to arrive whole by its deadline.
describe('a growing body when the bound is full', () => {
  const TRICKLING_GROWTH_MS = 22000;
  const KEEPING_PACE_GROWTH_MS = 4000;
  const chunk = (bytes) => Buffer.concat([Buffer.from(`${bytes.length.toString(16)}\r\n`), bytes, Buffer.from('\r\n')]);

  // Whether a body that only fits while nothing else is held is let in: one announcing 3 GiB, cut off
  // after its first byte. Refused, it is answered at once; let in, its connection ends unanswered.
  async function budgetEmpty(server) {
    const probe = rawCommand(server, 'stage_backup', ['Content-Type: application/octet-stream', `Content-Length: ${3 * 1024 * MiB}`]);
    probe.socket.end('P');
    const answer = await probe.answer;
    return answer.status !== 503;
  }

  const CASES = [
    { growing: 'trickles', holder: 'trickles', refused: 'holder' },
    { growing: 'keeps pace', holder: 'trickles', refused: 'holder' },
    { growing: 'trickles', holder: 'is steady', refused: 'growing' },
    { growing: 'keeps pace', holder: 'is steady', refused: 'growing' },
  ];
  test('the trickling holder gives way, a steady one keeps its share, and the budget is empty once all have gone', async () => {
    await Promise.all(CASES.map(async (c) => {
      const label = `the growing body ${c.growing}, the holder ${c.holder}`;
      const server = await startServer();
      const timers = [];
      let growing;
      let holder;
      try {
        // The growing body: a setting sent in chunks, just short of a MiB at first.
        const value = 'g'.repeat(MiB + 4096);
        const body = Buffer.from(JSON.stringify({ key: 'growing', value }));
        const first = MiB - 400;
        growing = rawCommand(server, 'save_user_setting', ['Content-Type: application/json', 'Transfer-Encoding: chunked']);
        growing.socket.write(chunk(body.subarray(0, first)));
        let at = first;
        // The holder takes what is left of the bound.
        holder = rawCommand(server, 'stage_backup', ['Content-Type: application/octet-stream', `Content-Length: ${BOUND - MiB}`]);
        holder.socket.write('P');
        timers.push(c.holder === 'trickles'
          ? setInterval(() => holder.socket.write('P'), 1000)
          : setInterval(() => holder.socket.write(Buffer.alloc(512 * 1024, 'P')), 250));
        // A trickling body sends a few bytes now and then, never past the MiB, until it crosses it.
        const dribble = c.growing === 'trickles'
          ? setInterval(() => { growing.socket.write(chunk(body.subarray(at, at + 16))); at += 16; }, 2000)
          : null;
        timers.push(dribble);
        await new Promise((resolve) => setTimeout(resolve, c.growing === 'trickles' ? TRICKLING_GROWTH_MS : KEEPING_PACE_GROWTH_MS));
        clearInterval(dribble);
        growing.socket.write(chunk(body.subarray(at, MiB + 600)));
        at = MiB + 600;

        const refused = c.refused === 'holder' ? holder : growing;
        const kept = c.refused === 'holder' ? growing : holder;
        assert.deepEqual(await refused.answer, { status: 503, body: TOO_MANY }, label);
        assert.equal(kept.answered, false, `${label}: the body that keeps its share was answered`);
        if (kept === growing) {
          // Its share grew: the rest arrives, and the whole value is saved as sent.
          growing.socket.write(Buffer.concat([chunk(body.subarray(at)), Buffer.from('0\r\n\r\n')]));
          assert.equal((await growing.answer).status, 200, label);
          const saved = JSON.parse((await post(server, 'get_user_settings', '{}')).body);
          assert.equal(saved.growing, value, label);
        }
      } finally {
        for (const timer of timers) clearInterval(timer);
        growing?.socket.destroy();
        holder?.socket.destroy();
      }
      try {
        // Once every connection has gone, the whole budget is free again.
        const empty = await readUntil(() => budgetEmpty(server), (yes) => yes, { timeout: 15000, every: 200 });
        assert.equal(empty, true, `${label}: a share was still held after every connection had closed`);
      } finally {
        await server.stop();
      }
    }));
  });
});
