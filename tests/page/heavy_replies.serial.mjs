// Replies that grow with the journal (the trade list, the dashboard) are built a few at a time, whatever
// their clients do: a client that closes its sending side and reads slowly, above the least rate, keeps
// its place until its reply has gone, so many such clients never hold more replies than there are
// places; one that reads below it gives its place up while others wait; a client that hangs up has
// nothing built for it, and an honest read after many abandoned ones is answered in about its own time.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';

import { answer as post, postRaw } from './commands.mjs';
import { readUntil, startServer } from './support.mjs';

const MiB = 1024 * 1024;
const TRADES = 20000;
// Heavy commands built or sent at once.
const PLACES = 2;

// A broker export of many trades in one year.
function tradesCsv(year, count) {
  const rows = Array.from({ length: count }, (_, i) => {
    const two = (n) => String(n).padStart(2, '0');
    const at = `${year}-${two(1 + (i % 12))}-${two(1 + (i % 28))} ${two(9 + (i % 7))}:${two(i % 60)}:${two(Math.floor(i / 60) % 60)}`;
    return [at, at, i % 3 ? 'ES' : 'NQ', i % 2 ? 'Long' : 'Short', 1 + (i % 5), 5000 + i, 5000 + i, (i % 17) * 25 - 180].join(',');
  });
  return ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
}

// How many of the connections from the given client ports the server still holds open: a row of the
// system's table of TCP sockets whose local end is the server's and that belongs to an open file.
function stillHeld(server, ports) {
  return readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1).filter((row) => {
    const [, local, remote, , , , , , , inode] = row.trim().split(/\s+/);
    return local && parseInt(local.split(':')[1], 16) === server.port && ports.has(parseInt(remote.split(':')[1], 16)) && inode !== '0';
  }).length;
}

const rss = (server) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) * 1024;

// A command's request head and as much of its body as `sent` says, on a connection of its own; `done`
// runs once those bytes have been handed to the system.
function requestPart(server, name, body, sent, done) {
  const socket = connect(server.port, '127.0.0.1');
  socket.on('error', () => {});
  socket.write([`POST /ipc/${name} HTTP/1.1`, `Host: 127.0.0.1:${server.port}`, `X-Quillmark-Token: ${server.token}`,
    'Content-Type: application/json', `Content-Length: ${Buffer.byteLength(body)}`, 'Connection: close', '', sent].join('\r\n'), done);
  return socket;
}

// A command's request written whole on a connection of its own.
function request(server, name, args) {
  const body = JSON.stringify(args);
  return requestPart(server, name, body, body);
}

/**
 * A command sent whole but for the last byte of its body: the server reads what came, and the command
 * holds its place while it waits for that byte. `finish()` sends the byte and answers the reply's status.
 */
function heldCommand(server, name, args) {
  const body = JSON.stringify(args);
  const held = { socket: null, sent: false };
  const socket = requestPart(server, name, body, body.slice(0, -1), () => { held.sent = true; });
  held.socket = socket;
  let reply = '';
  socket.on('data', (chunk) => { reply += chunk.toString('latin1'); });
  const closed = new Promise((resolve) => socket.once('close', resolve));
  return Object.assign(held, {
    async finish() {
      socket.write(body.slice(-1));
      await closed;
      return Number(/^HTTP\/1\.1 (\d+)/.exec(reply)?.[1]);
    },
  });
}

// The bytes the server has not read yet on its end of the connection from a client port, from the
// system's table of TCP sockets; -1 while the table has no such connection.
function unreadOnServer(server, port) {
  for (const row of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const [, local, remote, , queues] = row.trim().split(/\s+/);
    if (local && parseInt(local.split(':')[1], 16) === server.port && parseInt(remote.split(':')[1], 16) === port) return parseInt(queues.split(':')[1], 16);
  }
  return -1;
}

describe('heavy replies and the clients that ask for them', () => {
  let server;
  before(async () => {
    server = await startServer({ env: { QUILLMARK_TRACE: '1' } });
    const preview = JSON.parse((await post(server, 'import_preview', { csvText: tradesCsv(2024, TRADES), timezone: 'UTC', skipCommissions: true })).body);
    assert.equal((await post(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false })).status, 200);
  });
  after(() => server.stop());

  test('clients that close their sending side and read slowly hold no more replies than there are places', async () => {
    const whole = await post(server, 'read_trades');
    assert.equal(whole.status, 200);
    const replyBytes = Buffer.byteLength(whole.body);
    assert.ok(replyBytes > 10 * MiB, `a reply of ${replyBytes} bytes`);
    const startBytes = rss(server);
    const began = Date.now();

    // Each reader asks, closes its sending side as HTTP/1.0-style clients do, and then takes 128 KiB of
    // its reply every quarter of a second: slowly, yet well above the least rate a reply holding a
    // place must keep while others wait.
    const readers = Array.from({ length: 24 }, () => {
      const socket = request(server, 'read_trades', {});
      socket.end();
      const reader = { socket, received: 0, began: null, piece: 0 };
      socket.on('data', (chunk) => {
        reader.received += chunk.length;
        reader.piece += chunk.length;
        reader.began ??= Date.now();
        if (reader.piece >= 128 * 1024) socket.pause();
      });
      return reader;
    });
    const slowly = setInterval(() => {
      for (const reader of readers) {
        if (!reader.began) continue;
        reader.piece = 0;
        reader.socket.resume();
      }
    }, 250);
    try {
      const answering = () => readers.filter((reader) => reader.began).length;
      await readUntil(answering, (count) => count >= PLACES, { timeout: 30000 });
      assert.equal(answering(), PLACES);
      // Watched for several times what the first replies took to begin: every other reader would have
      // had its reply built by then if half-closed readers gave their places back.
      const firstTook = Math.max(...readers.filter((reader) => reader.began).map((reader) => reader.began)) - began;
      const until = Date.now() + Math.max(6000, 6 * firstTook);
      let most = 0;
      while (Date.now() < until) {
        most = Math.max(most, rss(server) - startBytes);
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      assert.equal(answering(), PLACES, 'more replies begun than there are places');
      assert.ok(most < 6 * replyBytes, `memory grew by ${Math.round(most / MiB)} MiB for replies of ${Math.round(replyBytes / MiB)} MiB`);

      // A half-closed reader that takes its reply gets all of it, and the next one begins.
      clearInterval(slowly);
      const reader = readers.find((r) => r.began);
      reader.socket.removeAllListeners('data');
      const chunks = [];
      reader.socket.on('data', (chunk) => chunks.push(chunk));
      reader.socket.resume();
      await new Promise((resolve) => reader.socket.once('close', resolve));
      const text = Buffer.concat(chunks).toString('utf8');
      assert.ok(text.endsWith(']'), 'the whole reply came');
      await readUntil(answering, (count) => count > PLACES, { timeout: 30000 });
    } finally {
      clearInterval(slowly);
      for (const reader of readers) reader.socket.destroy();
    }
  });

  // Two honest clients hold both places while 32 others ask and hang up, their bodies small or padded to
  // 256 KiB (most of such a body still waits unread when its command's turn comes). Once the two are
  // answered, nothing is built for the 32, and an honest read after them is answered in about its own
  // time. The places are held first so that a client slow to hang up on a busy machine cannot be given
  // one before it has gone.
  test('reads whose clients hung up are not built, and an honest one after them is answered in about its own time', async () => {
    const dashboard = async () => {
      const at = Date.now();
      const answer = await post(server, 'dashboard', { accountId: 'all' });
      assert.equal(answer.status, 200);
      return Date.now() - at;
    };
    const built = () => (server.stderr.match(/\[command\] (dashboard|read_trades) 200/g) || []).length;
    await dashboard();
    const alone = Math.max(await dashboard(), await dashboard());
    for (const c of [{ label: 'small bodies', pad: 0 }, { label: 'bodies of 256 KiB', pad: 256 * 1024 }]) {
      const before = built();
      const holders = Array.from({ length: PLACES }, () => heldCommand(server, 'dashboard', { accountId: 'all' }));
      await readUntil(() => holders.every((h) => h.sent && unreadOnServer(server, h.socket.localPort) === 0), (held) => held, { timeout: 60000 });
      const ports = new Set();
      let gone = 0;
      for (let i = 0; i < 32; i += 1) {
        const args = i % 2 ? { accountId: 'all' } : {};
        if (c.pad) args.padding = ' '.repeat(c.pad);
        const socket = request(server, i % 2 ? 'dashboard' : 'read_trades', args);
        socket.once('connect', () => ports.add(socket.localPort));
        socket.once('close', () => { gone += 1; });
        socket.end().destroySoon();
      }
      assert.equal(await readUntil(() => gone, (n) => n === 32, { timeout: 60000 }), 32, `${c.label}: every client that asked has hung up`);
      assert.deepEqual(await Promise.all(holders.map((h) => h.finish())), holders.map(() => 200), `${c.label}: the two that held the places`);
      const behind = await dashboard();
      assert.ok(behind < 6 * alone + 2000, `${c.label}: answered in ${behind} ms after the abandoned reads, ${alone} ms alone`);
      // Every abandoned read has been dealt with once the server holds none of their connections.
      const held = await readUntil(() => (ports.size === 32 ? stillHeld(server, ports) : -1), (count) => count === 0, { timeout: 60000 });
      assert.equal(held, 0, `${c.label}: the server still holds ${held} of the abandoned connections`);
      // The two held and the honest read are built; their lines may reach the log a moment after their replies.
      const abandoned = (await readUntil(() => built() - before, (n) => n >= PLACES + 1, { timeout: 10000 })) - PLACES - 1;
      assert.equal(abandoned, 0, `${c.label}: ${abandoned} of 32 abandoned reads were built`);
    }
  });
});

// The served app's deadlines, whatever other clients do, on a server whose stall is ten minutes long:
// no client here is freed by it. Under a limit of 128 open files it takes at most 96 connections.
describe('every connection has a deadline or a least rate', () => {
  let server;
  before(async () => {
    server = await startServer({ ulimits: ['-n 128'], testBuild: true, env: { QUILLMARK_TEST_STALL_SECONDS: '600' } });
    const preview = JSON.parse((await post(server, 'import_preview', { csvText: tradesCsv(2024, TRADES / 2), timezone: 'UTC', skipCommissions: true })).body);
    assert.equal((await post(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false })).status, 200);
  });
  after(() => server.stop());

  // Four clients ask for the trade list and then take a piece of it now and then, or nothing after the
  // first, or close their sending side and take a piece now and then: two hold the heavy places, two
  // wait to hold them next. Behind them wait dashboards whose clients hung up at once (more than the
  // server takes connections), or honest ones. The holders never let go: only the least rate a reply
  // holding a place keeps while others wait frees the places, and only dropping the commands whose
  // clients hung up frees the connections. A new connection is answered, and so is every honest
  // dashboard.
  test('a new connection and an honest dashboard are answered whatever other clients do', async () => {
    // An honest dashboard, its answer (or the end of its connection without one) readable once it came.
    const dashboard = () => {
      const state = { answer: null, failure: null };
      post(server, 'dashboard', { accountId: 'all' }).then(
        (answer) => { state.answer = answer; },
        (failure) => { state.failure = failure; });
      return state;
    };
    for (const waiters of ['hung up', 'present']) {
      for (const holders of ['trickle', 'take nothing', 'half-close and trickle']) {
        const label = `waiters ${waiters}, holders that ${holders}`;
        const held = Array.from({ length: 2 * PLACES }, () => {
          const socket = request(server, 'read_trades', {});
          if (holders.startsWith('half-close')) socket.end();
          const holder = { socket, began: false, port: 0 };
          socket.once('connect', () => { holder.port = socket.localPort; });
          socket.on('data', () => {
            holder.began = true;
            socket.pause();
          });
          return holder;
        });
        const trickle = holders === 'take nothing'
          ? null
          : setInterval(() => { for (const holder of held) if (holder.began) holder.socket.resume(); }, 4000);
        const honest = [];
        try {
          const holding = await readUntil(() => held.filter((holder) => holder.began).length, (count) => count >= PLACES, { timeout: 120000 });
          assert.ok(holding >= PLACES, `${label}: the holders' replies never began`);
          if (waiters === 'hung up') {
            for (let i = 0; i < 160; i += 1) request(server, 'dashboard', { accountId: 'all' }).end().destroySoon();
          } else {
            for (let i = 0; i < 8; i += 1) honest.push(dashboard());
          }
          for (let probe = 0; probe < 10; probe += 1) {
            const version = await postRaw(server, 'app_version', '{}');
            assert.equal(version.status, 200, `${label}: a new connection answered ${version.body}`);
          }
          honest.push(dashboard());
          const unsettled = await readUntil(() => honest.filter((state) => !state.answer && !state.failure).length,
            (count) => count === 0, { timeout: 240000, every: 500 });
          assert.equal(unsettled, 0, `${label}: ${unsettled} of ${honest.length} honest dashboards unanswered`);
          for (const state of honest) assert.equal(state.answer?.status, 200, `${label}: ${state.failure?.message}`);
        } finally {
          clearInterval(trickle);
          for (const holder of held) holder.socket.destroy();
        }
        // The next row begins once the server has let go of this one's holders.
        const ports = new Set(held.map((holder) => holder.port));
        await readUntil(() => stillHeld(server, ports), (count) => count === 0, { timeout: 60000 });
      }
    }
  });
});
