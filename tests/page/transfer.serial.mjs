// Large answers on the loopback transport: a client still reading an answer keeps its connection, so
// the next request on that kept-alive connection is answered.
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
