// Hostile and oversized requests through the loopback transport of the real binary: each gets its
// stated answer, a normal command answers right after it, and the process never dies.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';

import { postRaw as post } from './commands.mjs';
import { BIN, launchBrowser, startServer } from './support.mjs';

const MiB = 1024 * 1024;

// Sends raw bytes on a fresh connection and reads until the server closes it (or `ms` pass).
function raw(server, bytes, ms = 10000) {
  return new Promise((resolve, reject) => {
    const socket = connect(server.port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => { socket.destroy(); resolve({ text: Buffer.concat(chunks).toString('latin1'), closed: false }); }, ms);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const text = Buffer.concat(chunks).toString('latin1');
      const status = Number((/^HTTP\/1\.1 (\d{3})/.exec(text) || [])[1]);
      resolve({ text, status, body: text.slice(text.indexOf('\r\n\r\n') + 4), closed: true });
    });
    socket.on('connect', () => socket.write(bytes));
    socket.on('end', () => {}); void reject;
  });
}

function rawRequest(server, { method = 'POST', path = '/ipc/app_version', lines = [], body = '' }) {
  const head = [`${method} ${path} HTTP/1.1`, ...lines, 'Connection: close', '', ''].join('\r\n');
  return raw(server, head + body);
}

// A normal command answers, and the process is still the one that started.
async function assertHealthy(server, label) {
  assert.equal(server.child.exitCode, null, `${label}: the process ended`);
  assert.equal(server.child.signalCode, null, `${label}: the process was killed`);
  const res = await post(server, 'app_version', '{}');
  assert.equal(res.status, 200, label);
  assert.equal(res.body, '"0.9.8"', label);
}

function rssBytes(server) {
  const status = readFileSync(`/proc/${server.child.pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
}

function openSockets(server, count) {
  return Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const socket = connect(server.port, '127.0.0.1');
    socket.on('error', () => {});
    socket.on('connect', () => resolve(socket));
    socket.on('close', () => resolve(socket));
  })));
}

const nested = (depth, inner = '1') => '['.repeat(depth) + inner + ']'.repeat(depth);
const nestedObjects = (depth) => '{"a":'.repeat(depth) + '1' + '}'.repeat(depth);
const bytesPayload = (command, key) =>
  `invalid args \`${key}\` for command \`${command}\`: command ${command} expected a value for key ${key} but the IPC call used a bytes payload`;

describe('hostile requests on the loopback transport', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('JSON nested too deeply in any argument position is refused with the invalid-arguments text', async () => {
    const deep = nested(100000);
    const cases = [
      { command: 'save_user_setting', body: `{"key":"k","value":${deep}}`, key: 'key' },
      { command: 'save_user_setting', body: `{"key":${deep},"value":1}`, key: 'key' },
      { command: 'edit_trade', body: `{"rowIndex":1,"data":${nestedObjects(50000)}}`, key: 'rowIndex' },
      { command: 'trade_risk', body: deep, key: 'rowIndex' },
      { command: 'add_manual_trade', body: `{"trade":{"symbol":${deep}}}`, key: 'trade' },
      { command: 'save_account_costs', body: `{"accountId":"a","costs":{"commissionPerRoot":${nested(129)}}}`, key: 'accountId' },
      { command: 'import_preview', body: `{"csvText":"a","mapping":${nestedObjects(1000)}}`, key: 'csvText' },
    ];
    for (const c of cases) {
      const label = `${c.command} ${c.body.slice(0, 40)}`;
      const res = await post(server, c.command, c.body);
      assert.equal(res.status, 400, label);
      assert.equal(res.body, bytesPayload(c.command, c.key), label);
      await assertHealthy(server, label);
    }
    // Nesting well within the limit is an ordinary value.
    const value = JSON.parse(nested(100));
    assert.equal((await post(server, 'save_user_setting', JSON.stringify({ key: 'nested', value }))).status, 200);
    const settings = JSON.parse((await post(server, 'get_user_settings', '{}')).body);
    assert.deepEqual(settings.nested, value);
  });

  test('a huge value given where a number is expected comes back shortened in the error', async () => {
    // The largest body a command with a number among free text takes.
    const huge = 'x'.repeat(16 * MiB - 100);
    const res = await post(server, 'edit_trade', JSON.stringify({ rowIndex: huge, data: {} }));
    assert.equal(res.status, 400);
    assert.equal(res.body,
      `invalid args \`rowIndex\` for command \`edit_trade\`: invalid type: string "${'x'.repeat(100)}"\u2026, expected i64`);
    await assertHealthy(server, 'huge string');
  });

  test('bodies are judged by their headers: token and Host first, then the size', async () => {
    const token = `X-Quillmark-Token: ${server.token}`;
    const host = `Host: 127.0.0.1:${server.port}`;
    const cases = [
      { name: '1 GiB without a token', lines: [host, `Content-Length: ${1024 * MiB}`], status: 403 },
      { name: '1 GiB with a foreign Host', lines: ['Host: evil.example', token, `Content-Length: ${1024 * MiB}`], status: 403 },
      { name: '1 GiB with the token', lines: [host, token, `Content-Length: ${1024 * MiB}`], status: 413 },
      { name: 'backup past 4 GiB', path: '/ipc/stage_backup', lines: [host, token, `Content-Length: ${4 * 1024 * MiB + 2}`], status: 413 },
      { name: 'token given twice', lines: [host, token, token, 'Content-Length: 0'], status: 400 },
      { name: 'Host given twice', lines: [host, host, token, 'Content-Length: 0'], status: 400 },
      { name: 'page with two Hosts', method: 'GET', path: `/?token=${server.token}`, lines: [host, `Host: localhost:${server.port}`], status: 400 },
    ];
    for (const c of cases) {
      const res = await rawRequest(server, c);
      assert.ok(res.closed, `${c.name}: the connection stays open`);
      assert.equal(res.status, c.status, `${c.name}: ${res.text.slice(0, 80)}`);
      await assertHealthy(server, c.name);
    }
  });

  test('a body past its command\'s limit is answered from the headers alone, in the command\'s words', async () => {
    const token = `X-Quillmark-Token: ${server.token}`;
    const host = `Host: 127.0.0.1:${server.port}`;
    const tooLarge = 'Request body too large';
    // The client sends the headers and never the body: an answer at all shows that none was awaited.
    const cases = [
      ...['dashboard', 'read_account_rules', 'save_breakeven_rule', 'journal_session', 'read_goals_calendar',
        'read_goals_status', 'add_day_to_showcase', 'reinterpret_account_times', 'edit_trade', 'save_account_costs']
        .map((command) => ({ command, length: 50 * MiB, status: 413, text: tooLarge })),
      { command: 'app_version', length: MiB + 1, status: 413, text: tooLarge },
      { command: 'import_read_file', length: 69905068 + MiB + 1, status: 413, text: 'The file is larger than the 50 MB import limit.' },
      { command: 'import_preview', length: 128 * MiB + 1, status: 413, text: 'CSV exceeds the 50 MiB import limit' },
      { command: 'add_trade_screenshot', length: 32 * MiB + 1, status: 413, text: 'Screenshots can be up to 15 MB' },
      { command: 'export_trades', length: 256 * MiB + 1, status: 413, text: 'The export is too large' },
      { command: 'stage_backup', length: 4 * 1024 * MiB + 1, status: 413, text: 'The backup file is too large' },
      { command: 'no_such_command', length: 50 * MiB, status: 404, text: 'Command no_such_command not found' },
    ];
    for (const c of cases) {
      const res = await rawRequest(server, {
        path: `/ipc/${c.command}`, lines: [host, token, 'Content-Type: application/json', `Content-Length: ${c.length}`],
      });
      assert.ok(res.closed, `${c.command}: no answer without the body`);
      assert.equal(res.status, c.status, `${c.command}: ${res.text.slice(0, 80)}`);
      assert.equal(res.body, c.text, c.command);
    }
    // A body of exactly the limit is read and answered.
    const padded = '{}'.padEnd(MiB, ' ');
    const atLimit = await rawRequest(server, { lines: [host, token, 'Content-Type: application/json', `Content-Length: ${MiB}`], body: padded });
    assert.equal(atLimit.status, 200, atLimit.text.slice(0, 80));
    assert.equal(atLimit.body, '"0.9.8"');
    await assertHealthy(server, 'after the refusals');
  });

  test('a client sending a whole body past the limit reads the refusal', async () => {
    const huge = 'x'.repeat(50 * MiB);
    for (const [command, args] of [['read_goals_calendar', { monthKey: huge }], ['edit_trade', { rowIndex: 1, data: { [huge]: 1 } }]]) {
      const res = await post(server, command, JSON.stringify(args));
      assert.equal(res.status, 413, command);
      assert.equal(res.body, 'Request body too large', command);
    }
    await assertHealthy(server, 'after the whole bodies');
  });

  test('memory taken by a large request is given back', async () => {
    const before = rssBytes(server);
    // One character past the import limit: read whole, then refused by the command.
    const body = JSON.stringify({ name: 'big.csv', data: 'A'.repeat(69905069) });
    const res = await post(server, 'import_read_file', body);
    assert.equal(res.status, 400);
    await assertHealthy(server, 'large request');
    // The request is finished on a worker thread, so its memory may come back a moment after the answer.
    let after = rssBytes(server);
    for (let waited = 0; after >= before + 64 * MiB && waited < 5000; waited += 250) {
      await new Promise((resolve) => setTimeout(resolve, 250));
      await assertHealthy(server, 'large request');
      after = rssBytes(server);
    }
    assert.ok(after < before + 64 * MiB, `${after} bytes in use after, ${before} before`);
  });

  test('idle connections and slow headers are closed, and never keep others out', async () => {
    const idle = await openSockets(server, 300);
    try {
      await assertHealthy(server, '300 idle connections');
      const slow = connect(server.port, '127.0.0.1');
      slow.on('error', () => {});
      const slowClosed = new Promise((resolve) => slow.on('close', resolve));
      slow.write(`GET /?token=${server.token} HTTP/1.1\r\n`);
      const drip = setInterval(() => slow.write('X-Slow: 1\r\n'), 500);
      const closedIn = await Promise.race([slowClosed.then(() => true), new Promise((r) => setTimeout(() => r(false), 15000))]);
      clearInterval(drip);
      slow.destroy();
      assert.ok(closedIn, 'a request whose headers never end is closed');
      // Connections accepted late under load get their deadline late too: allow them their few seconds.
      const open = () => idle.filter((socket) => !socket.destroyed && socket.readyState === 'open');
      for (let waited = 0; open().length > 0 && waited < 8000; waited += 250) {
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      assert.equal(open().length, 0, 'idle connections are closed');
    } finally {
      // A failed check must not leave sockets that keep the test process alive.
      for (const socket of idle) socket.destroy();
    }
    await assertHealthy(server, 'after the idle connections');
  });

  test('a huge id, date, key or zone is answered with a short message', async () => {
    const huge = 'x'.repeat(5 * MiB);
    const account = JSON.parse((await post(server, 'create_account', JSON.stringify({ name: 'Echo' }))).body).accountId;
    const csvText = 'Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n2024-01-02 09:30,ES,Long,1,4700,4710,500\n';
    const cases = [
      ['dashboard', { accountId: huge }],
      ['read_account_rules', { accountId: huge }],
      ['save_breakeven_rule', { accountId: huge }],
      ['journal_session', { accountId: 'all', date: huge, mindsetOn: false }],
      ['journal_cards', { accountId: huge, rowIndices: [1], mindsetOn: false }],
      ['read_goals_calendar', { monthKey: huge }],
      ['read_goals_status', { dayKey: huge }],
      ['add_day_to_showcase', { date: huge }],
      ['reinterpret_account_times', { accountId: account, timezone: huge }],
      ['import_preview', { csvText, timezone: huge }],
      ['edit_trade', { rowIndex: 1, data: { [huge]: 1 } }],
      ['save_account_costs', { accountId: account, costs: { commissionPerRoot: { [huge]: 1 } } }],
      ['dashboard', { accountId: 'all', filter: { range: huge } }],
      ['dashboard', `{"accountId":"all","filter":{"${huge}":1,"${huge}":2}}`],
      ['x'.repeat(4000), {}],
    ];
    for (const [command, args] of cases) {
      const label = command.slice(0, 40);
      const res = await post(server, command, typeof args === 'string' ? args : JSON.stringify(args));
      assert.ok([400, 404, 413].includes(res.status), `${label}: ${res.status}`);
      // The message quotes only the first characters of the value, beside its own words.
      assert.ok(res.body.length < 400, `${label}: ${res.body.length} characters: ${res.body.slice(0, 80)}`);
    }
    await assertHealthy(server, 'after the huge values');
  });

  test('text holding a NUL character is never stored', async () => {
    const cases = [
      { command: 'save_user_setting', args: { key: 'a\u0000b', value: 1 }, answer: 'Invalid settings key' },
      { command: 'create_account', args: { name: 'Main\u0000' }, answer: 'Account names cannot hold control characters' },
      { command: 'save_account_settings', args: { accountId: 'a\u0000', startingBalance: 5 }, answer: 'Invalid account' },
      { command: 'add_manual_trade', args: { trade: { date: '2024-01-02', symbol: 'E\u0000S', side: 'Long', netPnl: 5 } },
        answer: 'Symbols cannot hold control characters' },
      { command: 'add_manual_trade', args: { trade: { date: '2024-01-02', symbol: 'ES', side: 'Long', netPnl: 5, notes: 'a\u0000' } },
        answer: 'invalid args `trade` for command `add_manual_trade`: invalid value for `notes`: expected a string without NUL characters' },
      { command: 'save_strategy', args: { name: 'Break\u0000out', description: '', confluences: [], color: '#30d158' }, answer: 'Strategy names cannot hold control characters' },
      { command: 'create_journal_tag', args: { label: 'late\u0000' }, answer: 'Tag names cannot hold control characters' },
      { command: 'save_daily_journal', args: { dateKey: '2024-01-02', dailyNotes: 'calm\u0000', emotionalState: '' },
        answer: 'Recap fields cannot hold control characters' },
    ];
    for (const c of cases) {
      const res = await post(server, c.command, JSON.stringify(c.args));
      assert.equal(res.status, 400, c.command);
      assert.equal(res.body, c.answer, c.command);
    }
    const settings = JSON.parse((await post(server, 'get_user_settings', '{}')).body);
    assert.ok(!Object.keys(settings).some((key) => key.includes('\u0000')));
  });
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const openDescriptors = (server) => readdirSync(`/proc/${server.child.pid}/fd`).length;

// Opens an event stream on a raw connection; resolves once its first line has arrived.
function openStream(server) {
  return new Promise((resolve) => {
    const socket = connect(server.port, '127.0.0.1');
    socket.on('error', () => {});
    socket.on('connect', () => socket.write(`GET /events?token=${server.token} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n\r\n`));
    socket.once('data', () => resolve(socket));
    socket.on('close', () => resolve(socket));
  });
}

describe('event streams and slow clients on the loopback transport', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('streams whose clients left are released: after 1,000 the server answers and holds no more descriptors', async () => {
    // The first stream makes the one lasting descriptor GLib's worker keeps; the count starts after it.
    (await openStream(server)).destroy();
    await assertHealthy(server, 'before the streams');
    await sleep(300);
    const before = openDescriptors(server);
    for (let i = 0; i < 1000; i += 1) {
      const socket = await openStream(server);
      socket.destroy();
      if (i % 250 === 249) await assertHealthy(server, `after ${i + 1} streams`);
    }
    // A leak holds one descriptor per stream; one more than before may be a lasting one that a library
    // thread opened lazily while the streams ran (seen on a two-core machine), which is not a leak.
    const allowed = before + 1;
    let held = openDescriptors(server);
    for (let waited = 0; held > allowed && waited < 5000; waited += 100) {
      await sleep(100);
      held = openDescriptors(server);
    }
    assert.ok(held <= allowed, `${held} descriptors open, ${before} before the streams`);
    await assertHealthy(server, 'after 1,000 streams');
  });

  test('streams have a cap of their own: the oldest gives way to a new one', async () => {
    const streams = [];
    try {
      for (let i = 0; i < 100; i += 1) streams.push(await openStream(server));
      // The server closed the oldest as the new ones came; each close shows here once its end arrived.
      const closed = () => streams.map((socket) => socket.destroyed || socket.readableEnded);
      const arrived = () => {
        const seen = closed();
        const last = seen.lastIndexOf(true);
        return last >= 0 && seen.slice(0, last).every(Boolean);
      };
      for (let waited = 0; !arrived() && waited < 10000; waited += 50) await sleep(50);
      const ended = closed();
      const firstOpen = ended.indexOf(false);
      assert.ok(firstOpen > 0, 'the oldest streams were closed');
      assert.ok(ended.slice(firstOpen).every((closed) => !closed), 'only the oldest streams were closed');
      assert.ok(100 - firstOpen >= 16, `${100 - firstOpen} streams stay open`);
      await assertHealthy(server, 'with the streams at their cap');
    } finally {
      for (const socket of streams) socket.destroy();
    }
  });

  test('clients trickling a body never keep a command out, and are closed at their deadline', async () => {
    const tricklers = [];
    let closedByServer = 0;
    const head = `POST /ipc/app_version HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Quillmark-Token: ${server.token}\r\n` +
      'Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{';
    for (let i = 0; i < 400; i += 1) {
      const socket = connect(server.port, '127.0.0.1');
      socket.on('error', () => {});
      socket.on('connect', () => socket.write(head));
      socket.on('close', () => { closedByServer += 1; });
      tricklers.push(socket);
    }
    // A byte every 20 seconds: never a stall, only the body's whole deadline ends them.
    const drip = setInterval(() => { for (const socket of tricklers) if (!socket.destroyed) socket.write(' '); }, 20000);
    try {
      await sleep(1500);
      for (let second = 0; second < 45 && closedByServer < tricklers.length; second += 1) {
        await assertHealthy(server, `${second} s into the trickle`);
        await sleep(1000);
      }
      assert.equal(closedByServer, tricklers.length, 'every trickling client is closed by its deadline');
    } finally {
      clearInterval(drip);
      for (const socket of tricklers) socket.destroy();
    }
    await assertHealthy(server, 'after the trickle');
  });
});

test('the page reads a refusal of a body past its command\'s limit as the command\'s message', async () => {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    const messages = await page.evaluate(async (size) => {
      const huge = 'x'.repeat(size);
      const refusal = (command, args) => desktop.invoke(command, args).then(() => 'answered', (error) => error.message);
      return [await refusal('read_goals_calendar', { monthKey: huge }), await refusal('dashboard', { accountId: huge })];
    }, 50 * MiB);
    assert.deepEqual(messages, ['Request body too large', 'Request body too large']);
  } finally {
    await browser.close();
    await server.stop();
  }
});

describe('the loopback transport under tight limits', () => {
  test('with few file descriptors, many connections never stop the server accepting', async () => {
    const server = await startServer({ ulimits: ['-n 96'] });
    try {
      const sockets = await openSockets(server, 200);
      await assertHealthy(server, 'while 200 connections are open');
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => setTimeout(resolve, 300));
      await assertHealthy(server, 'after they closed');
    } finally {
      await server.stop();
    }
  });

  // 80 open files leave room for 48 connections; 48 event streams take them all, and none of them is
  // idle or a slow body to give way. A connection past them is turned away with an answer, not closed
  // without a word, and the app answers again once the streams have gone.
  test('a connection past the connection limit is answered before it is closed', async () => {
    const server = await startServer({ ulimits: ['-n 80'] });
    const streams = [];
    try {
      for (let i = 0; i < 48; i += 1) streams.push(await openStream(server));
      assert.ok(streams.every((socket) => !socket.destroyed && !socket.readableEnded), 'every stream is open');
      // The refusal goes out as the connection is taken, before the client need send anything; the
      // client here waits for it, so that its own request never crosses the close.
      for (let i = 0; i < 3; i += 1) {
        const res = await raw(server, '');
        assert.ok(res.closed, `refusal ${i}: the connection is closed`);
        assert.deepEqual([res.status, res.body], [503, 'Too many connections at once; try again'], `refusal ${i}: ${res.text.slice(0, 120)}`);
      }
      for (const socket of streams) socket.destroy();
      // The streams' ends reach the app as it goes on taking connections: a command may still be turned
      // away until they have all been seen.
      for (let tries = 0; tries < 50 && (await post(server, 'app_version', '{}')).status !== 200; tries += 1) await sleep(100);
      await assertHealthy(server, 'after the streams');
    } finally {
      for (const socket of streams) socket.destroy();
      await server.stop();
    }
  });

  test('the soft limit on open files is raised to the hard limit', async () => {
    const server = await startServer({ ulimits: ['-S -n 64'] });
    try {
      const limits = readFileSync(`/proc/${server.child.pid}/limits`, 'utf8');
      const [, soft, hard] = /Max open files\s+(\S+)\s+(\S+)/.exec(limits);
      assert.equal(soft, hard);
    } finally {
      await server.stop();
    }
  });

  // A body is never reserved from the size its headers announce: under a small address space, requests
  // announcing 4 GiB and sending a byte leave the app answering; a body truly past what memory allows is
  // refused in words, and the app goes on.
  test('a body larger than memory allows is refused, never the end of the app', async () => {
    const GiB = 1024 * MiB;
    const cases = [
      { label: '3 GiB address space, one announced 4 GiB body', kib: 3 * 1024 * 1024, announced: 4 * GiB - 1, requests: 1 },
      { label: '12 GiB address space, three announced 4 GiB bodies', kib: 12 * 1024 * 1024, announced: 4 * GiB - 1, requests: 3 },
      { label: '900 MiB address space, a 300 MiB body', kib: 900 * 1024, sent: 300 * MiB },
    ];
    for (const c of cases) {
      const server = await startServer({ ulimits: [`-v ${c.kib}`] });
      const sockets = [];
      try {
        for (let i = 0; i < (c.requests || 0); i++) {
          const socket = connect(server.port, '127.0.0.1');
          socket.on('error', () => {});
          await new Promise((resolve) => socket.on('connect', resolve));
          socket.write(['POST /ipc/stage_backup HTTP/1.1', `Host: 127.0.0.1:${server.port}`, `X-Quillmark-Token: ${server.token}`,
            'Content-Type: application/octet-stream', `Content-Length: ${c.announced}`, '', 'P'].join('\r\n'));
          sockets.push(socket);
        }
        if (c.sent) {
          const res = await post(server, 'stage_backup', Buffer.alloc(c.sent, 0x50), { 'Content-Type': 'application/octet-stream' });
          assert.deepEqual([res.status, res.body], [503, 'Not enough memory for this request'], c.label);
        }
        await assertHealthy(server, c.label);
      } finally {
        for (const socket of sockets) socket.destroy();
        await server.stop();
      }
    }
  });

  test('a write past the file-size limit is answered as an error', async () => {
    const server = await startServer({ ulimits: ['-f 8192'] });
    try {
      const res = await post(server, 'export_trades', JSON.stringify({ fileName: 'big.csv', contents: 'x'.repeat(32 * MiB) }));
      assert.equal(res.status, 400);
      await assertHealthy(server, 'past the file-size limit');
    } finally {
      await server.stop();
    }
  });
});

test('a port outside 1-65535 or not a number is refused with exit code 2', async () => {
  for (const port of ['-1', '0', '65536', 'abc', '80x', '']) {
    const child = spawn(BIN, ['--serve', '--port', port], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.equal(code, 2, `port ${JSON.stringify(port)}`);
    assert.match(stderr, /^Invalid port .*: use a number from 1 to 65535/, `port ${JSON.stringify(port)}`);
  }
});
