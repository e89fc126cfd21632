// Large bodies and replies through the loopback transport, on the data folder given as the first
// argument (made by bench_transfer, a journal of 50,000 trades). Each figure is a median beside its
// reference measured in the same run: a plain Node HTTP server on loopback taking in, or sending, the
// same number of bytes to the same client.
// - intake: `import_preview` with a 50 MiB `timezone`, from sending the request to its short refusal;
// - reply: `dashboard` of every account (about 108 MB), from its first byte to its last.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import { startServer } from '../tests/page/support.mjs';
import { benchRoot, median, RUNS } from './support/page-bench.mjs';

const root = benchRoot();
const MiB = 1024 * 1024;

/**
 * Posts `body` and reads the whole answer, timing its first and last byte from the start.
 * @returns {Promise<{ status: number, body: Buffer, first: number, last: number }>}
 */
function post(port, path, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const req = request({
      host: '127.0.0.1', port, method: 'POST', path, agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': body.length, ...headers },
    }, (res) => {
      const chunks = [];
      let first = 0;
      res.on('data', (chunk) => {
        if (!first) first = performance.now() - started;
        chunks.push(chunk);
      });
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks), first, last: performance.now() - started }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// The reference, in a process of its own as the app is: takes in a whole body into one buffer and
// answers a short refusal, or sends the bytes of the file `reply`. Answers with its port.
const REFERENCE = `
const { createServer } = require('node:http');
const reply = require('node:fs').readFileSync(process.argv[1]);
const server = createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (req.url === '/intake') res.writeHead(400, { 'Content-Type': 'text/plain' }).end('refused ' + body.length);
    else res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': reply.length }).end(reply);
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
`;

async function referenceServer(reply) {
  const file = join(mkdtempSync(join(tmpdir(), 'qm-transfer-')), 'reply.json');
  writeFileSync(file, reply);
  const child = spawn(process.execPath, ['-e', REFERENCE, file], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = Number(await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve)));
  return { port, stop: () => { child.kill(); rmSync(dirname(file), { recursive: true, force: true }); } };
}

async function runs(work) {
  const results = [];
  for (let i = 0; i < RUNS; i += 1) results.push(await work());
  return results;
}

const app = await startServer({ root, keep: true });
let reference;
try {
  const token = { 'X-Quillmark-Token': app.token };
  const dashboard = await post(app.port, '/ipc/dashboard', Buffer.from(JSON.stringify({ accountId: 'all' })), token);
  if (dashboard.status !== 200) throw new Error(`dashboard answered ${dashboard.status}`);
  reference = await referenceServer(dashboard.body);
  const { port } = reference;

  const intake = Buffer.from(JSON.stringify({ csvText: 'Date,Symbol\n2024-01-02,ES\n', timezone: 'x'.repeat(50 * MiB) }));
  const refIntake = await runs(() => post(port, '/intake', intake));
  const appIntake = await runs(() => post(app.port, '/ipc/import_preview', intake, token));
  const answer = appIntake.at(-1);
  const refMs = median(refIntake.map((r) => r.last));
  const appMs = median(appIntake.map((r) => r.last));
  console.log(`intake, a 50 MiB timezone to import_preview: ${appMs.toFixed(0)} ms (first ${appIntake[0].last.toFixed(0)} ms) ` +
    `against ${refMs.toFixed(0)} ms for the reference = ${(appMs / refMs).toFixed(2)}x; ` +
    `${answer.status} ${answer.body.length} characters: ${answer.body.toString().slice(0, 60)}`);

  const args = Buffer.from(JSON.stringify({ accountId: 'all' }));
  const refReply = await runs(() => post(port, '/reply', args));
  const appReply = await runs(() => post(app.port, '/ipc/dashboard', args, token));
  const alike = appReply.every((r) => r.status === 200 && r.body.equals(dashboard.body));
  const flow = (r) => r.last - r.first;
  const refFlow = median(refReply.map(flow));
  const appFlow = median(appReply.map(flow));
  console.log(`reply, dashboard of ${(dashboard.body.length / 1e6).toFixed(1)} MB: first byte to last ${appFlow.toFixed(0)} ms ` +
    `against ${refFlow.toFixed(0)} ms for the reference = ${(appFlow / refFlow).toFixed(2)}x; ` +
    `first byte after ${median(appReply.map((r) => r.first)).toFixed(0)} ms; every reply alike: ${alike}`);
} finally {
  reference?.stop();
  await app.stop();
}
