// Kept-alive connections on the loopback transport: a client still reading a large answer keeps its
// connection, so the next request on it is answered; and a connection is kept at least as long as the
// server tells clients they may reuse it.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';

import { startServer } from './support.mjs';

const MiB = 1024 * 1024;

/** @param {any} server @param {string} body */
function readFileRequest(server, body) {
  return `POST /ipc/import_read_file HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Quillmark-Token: ${server.token}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
}

/** @param {string} text */
const fileBody = (text) => JSON.stringify({ name: 'fills.csv', data: Buffer.from(text).toString('base64') });

const sleep = (/** @type {number} */ ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** @param {any} server */
const versionRequest = (server) =>
  `POST /ipc/app_version HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Quillmark-Token: ${server.token}\r\n` +
  'Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}';

/**
 * The next answer on the socket, as its head and whether the server closed the connection instead.
 * @param {import('node:net').Socket} socket
 * @returns {Promise<{ head: string, closed: boolean }>}
 */
function nextAnswer(socket) {
  return new Promise((resolve) => {
    let text = '';
    const onData = (/** @type {Buffer} */ chunk) => {
      text += chunk.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      const length = Number(/content-length: (\d+)/i.exec(text)?.[1] ?? 0);
      if (end >= 0 && text.length >= end + 4 + length) done(false);
    };
    const onClose = () => done(true);
    const done = (/** @type {boolean} */ closed) => {
      socket.removeListener('data', onData);
      socket.removeListener('close', onClose);
      resolve({ head: text.slice(0, Math.max(0, text.indexOf('\r\n\r\n'))), closed });
    };
    socket.on('data', onData);
    socket.on('close', onClose);
  });
}

describe('idle kept-alive connections', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('a connection idle for as long as the answer allows is still answered', async () => {
    const socket = connect(server.port, '127.0.0.1');
    socket.on('error', () => {});
    try {
      await new Promise((resolve) => socket.on('connect', resolve));
      let answer = nextAnswer(socket);
      socket.write(versionRequest(server));
      const first = await answer;
      assert.match(first.head, /^HTTP\/1\.1 200/);
      const announced = /\r\nkeep-alive: timeout=(\d+)\r\n/i.exec(first.head + '\r\n');
      assert.ok(announced, `the answer says how long the connection may be reused: ${JSON.stringify(first.head)}`);
      // A client that honours the figure to the last moment.
      await sleep(Number(announced[1]) * 1000);
      answer = nextAnswer(socket);
      socket.write(versionRequest(server));
      const second = await answer;
      assert.equal(second.closed, false, 'the server closed the connection the client was allowed to reuse');
      assert.match(second.head, /^HTTP\/1\.1 200/);
    } finally {
      socket.destroy();
    }
  });

  test("Node's fetch reuses or replaces an idle connection around the announced limit without a failure", async () => {
    const ask = async () => {
      const res = await fetch(`${server.origin}/ipc/app_version`, {
        method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token }, body: '{}',
      });
      return { status: res.status, body: await res.text(), keepAlive: res.headers.get('keep-alive') };
    };
    const first = await ask();
    const limit = Number(/timeout=(\d+)/.exec(first.keepAlive ?? '')?.[1]);
    assert.ok(limit > 0, `announced: ${first.keepAlive}`);
    for (const pause of [limit - 1, limit - 0.5, limit, limit + 0.5]) {
      await sleep(pause * 1000);
      const res = await ask();
      assert.deepEqual([res.status, res.body], [200, '"0.9.8"'], `after ${pause} s idle`);
    }
  });
});

describe('large answers on a kept-alive connection', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('a client taking seconds to read the tail of a large answer can send its next request', async () => {
    const socket = connect(server.port, '127.0.0.1');
    let closed = false;
    socket.on('close', () => { closed = true; });
    socket.on('error', () => {});
    try {
      // About 7.5 MB of answer, read at about 0.6 MB/s: its last megabytes wait in the system's queues
      // well past the wait for the next request's headers.
      socket.write(readFileRequest(server, fileBody('Symbol,Qty\n' + 'ES,1\n'.repeat((6 * MiB) / 5))));
      /** @type {{ status: number, length: number, got: number } | null} */
      let answer = null;
      let head = '';
      /** @type {(value?: unknown) => void} */
      let answered = () => {};
      const onData = (/** @type {Buffer} */ chunk) => {
        if (!answer) {
          head += chunk.toString('latin1');
          const end = head.indexOf('\r\n\r\n');
          if (end < 0) return;
          answer = { status: Number(head.split(' ')[1]), length: Number(/content-length: (\d+)/i.exec(head)?.[1]), got: Buffer.byteLength(head, 'latin1') - end - 4 };
        } else {
          answer.got += chunk.length;
        }
        if (answer.got >= answer.length) return answered();
        socket.pause();
        setTimeout(() => socket.resume(), 100);
      };
      socket.on('data', onData);
      await new Promise((resolve) => { answered = resolve; });
      assert.equal(answer?.status, 200);
      assert.ok(answer.length > 6 * MiB, `${answer.length} bytes`);
      assert.equal(answer.got, answer.length);

      socket.removeListener('data', onData);
      const second = new Promise((resolve) => {
        let text = '';
        socket.on('data', (chunk) => { text += chunk.toString('latin1'); if (text.includes('\r\n\r\n')) resolve(text); });
        socket.on('close', () => resolve(text));
      });
      socket.write(readFileRequest(server, fileBody('Symbol,Qty\nES,1\n')));
      const text = String(await second);
      assert.match(text, /^HTTP\/1\.1 200/, `the second answer: ${JSON.stringify(text.slice(0, 80))}, closed: ${closed}`);
    } finally {
      socket.destroy();
    }
  });
});
