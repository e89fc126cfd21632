// The account rule commands over the real transport: a number too large for a double never reaches
// the store, and a saved rule reads back in the account's report.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, describe, test } from 'node:test';

import { startServer } from './support.mjs';

function command(server, name, body) {
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port: server.port, method: 'POST', path: '/ipc/' + name,
      headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token },
    }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { data += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

describe('account rules over the loopback transport', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('a limit or buffer that overflows a double is refused and nothing is stored', async () => {
    for (const [kind, rule] of [
      ['tradingHours', '{"kind":"tradingHours","limit":1e400,"windows":[{"start":"09:00","end":"10:00"}]}'],
      ['lossStreak', '{"kind":"lossStreak","limit":3,"buffer":-1e400}'],
    ]) {
      const res = await command(server, 'save_account_rule',
        `{"accountId":"acc","kind":"${kind}","rule":${rule},"applyAllHistory":true}`);
      assert.equal(res.status, 400, rule);
      assert.match(res.body, /^invalid args `accountId` for command `save_account_rule`: .*bytes payload$/, rule);
    }
    const report = await command(server, 'read_account_rules', '{"accountId":"acc"}');
    assert.equal(report.status, 200);
    assert.deepEqual(JSON.parse(report.body).versions, []);
  });

  test('a saved rule shows in the account report', async () => {
    const saved = await command(server, 'save_account_rule',
      '{"accountId":"acc","kind":"lossStreak","rule":{"kind":"lossStreak","limit":3},"applyAllHistory":false}');
    assert.equal(saved.status, 200, saved.body);
    const report = JSON.parse((await command(server, 'read_account_rules', '{"accountId":"acc"}')).body);
    assert.equal(report.status, 'onTrack');
    assert.deepEqual(report.rules.map((r) => [r.kind, r.used, r.limit, r.progress, r.breached]), [['lossStreak', 0, 3, 0, false]]);
  });
});
