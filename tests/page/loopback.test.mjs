// The loopback transport of the real binary: token, Host check, replies and page files.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { BIN, startServer } from './support.mjs';

function send(server, { method = 'GET', path = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: server.port, method, path, headers }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { data += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function command(server, name, args, extraHeaders = {}) {
  return send(server, {
    method: 'POST',
    path: '/ipc/' + encodeURIComponent(name),
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token, ...extraHeaders },
    body: args === undefined ? undefined : JSON.stringify(args),
  });
}

describe('loopback transport', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('prints the page address on 127.0.0.1 with a fresh token', () => {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
  });

  test('refuses every request without the token or with another Host', async () => {
    const cases = [
      { name: 'no token', opts: { method: 'POST', path: '/ipc/app_version' } },
      { name: 'wrong token', opts: { method: 'POST', path: '/ipc/app_version', headers: { 'X-Quillmark-Token': 'x' + server.token.slice(1) } } },
      { name: 'token only in the query', opts: { method: 'POST', path: `/ipc/app_version?token=${server.token}` } },
      { name: 'foreign host', opts: { method: 'POST', path: '/ipc/app_version', headers: { 'X-Quillmark-Token': server.token, Host: `evil.example:${server.port}` } } },
      { name: 'other port in host', opts: { method: 'POST', path: '/ipc/app_version', headers: { 'X-Quillmark-Token': server.token, Host: '127.0.0.1:1' } } },
      { name: 'page without token', opts: { path: '/index.html' } },
      { name: 'events without token', opts: { path: '/events' } },
    ];
    for (const c of cases) {
      const res = await send(server, c.opts);
      assert.equal(res.status, 403, c.name);
    }
    const ok = await command(server, 'app_version', {}, { Host: `localhost:${server.port}` });
    assert.equal(ok.status, 200);
    assert.equal(ok.body, '"0.9.8"');
  });

  test('answers replies, failure texts and unknown names with their status', async () => {
    const cases = [
      { name: 'app_version', args: {}, status: 200, body: '"0.9.8"', type: /application\/json/ },
      { name: 'dashboard ', args: {}, status: 404, body: 'Command dashboard  not found', type: /text\/plain/ },
      { name: 'Dashboard', args: {}, status: 404, body: 'Command Dashboard not found', type: /text\/plain/ },
      { name: 'trade_risk', args: { rowIndex: 'x' }, status: 400,
        body: 'invalid args `rowIndex` for command `trade_risk`: invalid type: string "x", expected i64', type: /text\/plain/ },
      { name: 'trade_risk', args: [], status: 400,
        body: 'invalid args `rowIndex` for command `trade_risk`: command trade_risk missing required key rowIndex', type: /text\/plain/ },
      { name: 'save_user_setting', args: { key: 'x'.repeat(201), value: 1 }, status: 400, body: 'Invalid settings key', type: /text\/plain/ },
    ];
    for (const c of cases) {
      const res = await command(server, c.name, c.args);
      assert.equal(res.status, c.status, c.name);
      assert.equal(res.body, c.body, c.name);
      assert.match(res.headers['content-type'], c.type, c.name);
    }
  });

  test('a cancelled pick answers an empty body, and the server logs nothing for it', async () => {
    // Without a window there is no file dialog: the pick is cancelled.
    const before = server.stderr.length;
    const reply = await command(server, 'pick_backdrop_image', {});
    assert.deepEqual([reply.status, reply.body], [200, '']);
    // A following request is answered, so the empty reply went out whole.
    assert.equal((await command(server, 'app_version', {})).status, 200);
    assert.equal(server.stderr.slice(before), '');
  });

  test('round-trips a setting through the real database', async () => {
    const saved = await command(server, 'save_user_setting', { key: 'displayName', value: 'Ada ✓' });
    assert.equal(saved.body, '{"success":true}');
    const read = await command(server, 'get_user_settings', {});
    assert.equal(read.status, 200);
    assert.equal(JSON.parse(read.body).displayName, 'Ada ✓');
    assert.ok(existsSync(join(server.dataFolder, 'quillmark.sqlite3')));
    assert.ok(existsSync(join(server.dataFolder, 'screenshots')));
  });

  test('a bytes body reaches stage_backup and is refused where keys are read', async () => {
    const headers = { 'Content-Type': 'application/octet-stream', 'X-Quillmark-Token': server.token };
    const keyed = await send(server, { method: 'POST', path: '/ipc/apply_backup', headers, body: 'PK' });
    assert.equal(keyed.status, 400);
    assert.match(keyed.body, /expected a value for key mode but the IPC call used a bytes payload$/);
  });

  test('serves page files with the token in the query, then by cookie, with the security policy', async () => {
    const first = await send(server, { path: `/?token=${server.token}` });
    assert.equal(first.status, 200);
    // Scripts from the page's origin, and the one inline script, the bridge, by a nonce fresh for each document.
    const policy = first.headers['content-security-policy'];
    const nonce = /^default-src 'self'; script-src 'self' 'nonce-([0-9a-f]{32})'; style-src 'self' 'unsafe-inline';.* frame-src 'none'$/.exec(policy);
    assert.ok(nonce, policy);
    assert.equal([...first.body.matchAll(/<script\b(?![^>]*\bsrc=)[^>]*>/g)].map((m) => m[0]).join(), `<script nonce="${nonce[1]}">`);
    assert.match(first.body, /<script type="module" src="main.js"><\/script>/);
    const cookie = first.headers['set-cookie'][0].split(';')[0];
    const script = await send(server, { path: '/main.js', headers: { Cookie: cookie } });
    assert.equal(script.status, 200);
    assert.match(script.headers['content-type'], /text\/javascript/);
    const missing = await send(server, { path: '/nothing-here.js', headers: { Cookie: cookie } });
    assert.equal(missing.status, 404);
    const again = await send(server, { path: '/', headers: { Cookie: cookie } });
    assert.doesNotMatch(again.headers['content-security-policy'], new RegExp(nonce[1]));
  });

  test('a second start on the same data folder leaves it alone and says why', async () => {
    const root = server.root;
    const { DISPLAY, WAYLAND_DISPLAY, ...headless } = process.env;
    const env = { ...headless, HOME: root, XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config'), XDG_CACHE_HOME: join(root, 'cache') };
    const run = (args) => new Promise((resolve) => {
      const child = spawn(BIN, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (chunk) => { stdout += chunk; });
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      child.once('close', (status) => resolve({ status, stdout, stderr }));
    });
    // Another server, and a window start that has no window to bring forward here and no display.
    for (const args of [['--serve'], []]) {
      const second = await run(args);
      assert.deepEqual(second, { status: 1, stdout: '', stderr: 'Quillmark is already open.\n' }, args.join());
    }
    assert.equal((await command(server, 'app_version', {})).status, 200);
  });
});

describe('loopback transport in migration-error mode', () => {
  let server;
  before(async () => {
    server = await startServer({ prepare: (data) => mkdirSync(join(data, 'quillmark.sqlite3', 'blocked'), { recursive: true }) });
  });
  after(async () => { await server.stop(); });

  test('serves the migration-error page and only the stateless commands', async () => {
    for (let i = 0; i < 100 && !server.stderr.includes('[startup] '); i++) await new Promise((r) => setTimeout(r, 50));
    assert.match(server.stderr, /^\[startup\] /m);
    const page = await send(server, { path: `/?token=${server.token}` });
    assert.match(page.body, /We couldn't update your data/);
    assert.equal((await command(server, 'app_version', {})).body, '"0.9.8"');
    const dashboard = await command(server, 'dashboard', {});
    assert.equal(dashboard.status, 400);
    assert.match(dashboard.body, /^state not managed for field `state` on command `dashboard`\./);
    assert.equal(existsSync(join(server.dataFolder, 'screenshots')), false);
  });
});
