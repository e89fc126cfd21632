// Starting while another program holds the journal file: the page says so and waits, commands answer
// in words, and once the file is free the app carries on into the journal without a restart. While a
// write waits for another program's lock, heavy reads whose clients gave up do not hold up the next one.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { answer as post } from './commands.mjs';
import { launchBrowser, readUntil, startServer } from './support.mjs';

const IN_USE = 'Another program is using your journal file. Quillmark opens it as soon as it is free.';

// The sqlite3 shell with a write transaction open on the file until `release` is called.
async function holdJournal(file, begin) {
  const shell = spawn('sqlite3', ['-batch', file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => shell.once('exit', resolve));
  shell.stdin.write(`${begin};\nSELECT 'held';\n`);
  await new Promise((resolve) => shell.stdout.once('data', resolve));
  return {
    async release() {
      if (shell.exitCode === null) shell.stdin.end('COMMIT;\n.quit\n');
      await ended;
    },
  };
}

describe('a journal file held by another program at start', () => {
  let root;
  before(async () => {
    const first = await startServer({ keep: true });
    root = first.root;
    assert.equal((await post(first, 'save_user_setting', { key: 'displayName', value: 'Held' })).status, 200);
    await first.stop();
  });

  for (const begin of ['BEGIN EXCLUSIVE', 'BEGIN IMMEDIATE']) {
    test(`under ${begin}, commands and the page wait in words, then carry on once it is free`, async () => {
      const holder = await holdJournal(join(root, 'data', 'com.quillmark.desktop', 'quillmark.sqlite3'), begin);
      const server = await startServer({ root, keep: true });
      const browser = await launchBrowser();
      try {
        assert.deepEqual(await post(server, 'get_user_settings'), { status: 400, body: IN_USE });
        assert.equal((await post(server, 'app_version')).status, 200);

        const page = await browser.context.newPage();
        await page.goto(server.url);
        await page.waitForSelector('#retry:not([hidden])');
        const shown = await page.evaluate(() => ({
          title: document.querySelector('h1').textContent,
          reason: document.getElementById('reason').textContent,
          folder: document.getElementById('folder').hidden,
        }));
        assert.deepEqual(shown, { title: 'Your journal file is in use', reason: IN_USE, folder: true });
        await page.locator('#retry').click();
        await page.waitForFunction(() => document.getElementById('note').textContent
          === 'The file is still in use. Quillmark tries again every few seconds.');

        await holder.release();
        // The page goes on into the journal by itself, and commands answer as usual.
        await page.waitForSelector('.qm-sidebar', { timeout: 20000 });
        const settings = await post(server, 'get_user_settings');
        assert.equal(settings.status, 200, settings.body);
        assert.equal(JSON.parse(settings.body).displayName, 'Held');
        assert.deepEqual(await post(server, 'save_user_setting', { key: 'equityMode', value: 'equity' }), { status: 200, body: '{"success":true}' });
        await page.close();
      } finally {
        await holder.release();
        await browser.close();
        await server.stop();
      }
    });
  }

  test('without the page, the app opens the file on its own once it is free', async () => {
    const holder = await holdJournal(join(root, 'data', 'com.quillmark.desktop', 'quillmark.sqlite3'), 'BEGIN EXCLUSIVE');
    const server = await startServer({ root, keep: true });
    try {
      assert.equal((await post(server, 'read_trades')).body, IN_USE);
      await holder.release();
      const answered = await readUntil(() => post(server, 'read_trades'), (res) => res.status === 200, { timeout: 15000, every: 500 });
      assert.deepEqual(answered, { status: 200, body: '[]' });
    } finally {
      await holder.release();
      await server.stop();
    }
  });

  test('the first command after the other program lets go is answered from the journal', async () => {
    const holder = await holdJournal(join(root, 'data', 'com.quillmark.desktop', 'quillmark.sqlite3'), 'BEGIN EXCLUSIVE');
    const server = await startServer({ root, keep: true });
    try {
      assert.deepEqual(await post(server, 'get_user_settings'), { status: 400, body: IN_USE });
      await holder.release();
      const settings = await post(server, 'get_user_settings');
      assert.equal(settings.status, 200, settings.body);
      assert.equal(JSON.parse(settings.body).displayName, 'Held');
    } finally {
      await holder.release();
      await server.stop();
    }
  });

  after(() => rmSync(root, { recursive: true, force: true }));
});

// A command sent whole on a connection of its own whose client then hangs up, as a client that gave up
// waiting does. (A client that only closes its sending side still reads its answer.)
function sendAndGiveUp(server, name) {
  const body = '{}';
  const socket = connect(server.port, '127.0.0.1');
  socket.on('error', () => {});
  socket.end(`POST /ipc/${name} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Quillmark-Token: ${server.token}\r\n`
    + `Content-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n${body}`, () => socket.destroy());
  return socket;
}

describe('heavy reads whose clients gave up while a write waits for the journal file', () => {
  test('give their places back, so the next heavy command is answered before the write', async () => {
    const server = await startServer();
    const holder = await holdJournal(join(server.dataFolder, 'quillmark.sqlite3'), 'BEGIN EXCLUSIVE');
    const sockets = [];
    try {
      // The write waits for the other program's lock; the reads after it wait for the write, each
      // holding one of the places heavy commands share.
      const answered = [];
      const write = post(server, 'save_user_setting', { key: 'equityMode', value: 'equity' }).then(() => answered.push('write'));
      await post(server, 'app_version');
      sockets.push(sendAndGiveUp(server, 'read_trades'), sendAndGiveUp(server, 'read_trades'));
      await post(server, 'app_version');
      // A heavy command refused for its arguments answers as soon as it has a place.
      const refused = await post(server, 'dashboard', { accountId: 5 });
      answered.push('dashboard');
      assert.equal(refused.status, 400);
      await holder.release();
      await write;
      assert.deepEqual(answered, ['dashboard', 'write']);
    } finally {
      for (const socket of sockets) socket.destroy();
      await holder.release();
      await server.stop();
    }
  });
});
