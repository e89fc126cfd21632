// 64 clients at once, each with a large body, while the sqlite3 shell holds a write lock on the journal
// given as the first argument (made by bench_large_bodies) for HOLD_SECONDS: daily notes of 15 MB (past
// their length) and settings of 12 MB (valid, so they wait their turn). Prints, per burst, how the
// requests were answered, the longest, 99th percentile and median wait of `app_version` asked by a
// process of its own meanwhile (the senders' process is busy writing the bodies), and how far the
// app's resident memory grew at its peak. Target: app_version within 100 ms; memory bounded by what
// large bodies may hold at once.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { argv } from 'node:process';
import { fileURLToPath } from 'node:url';

import { startServer } from '../tests/page/support.mjs';
import { benchRoot, median, postCommand } from './support/page-bench.mjs';

const MiB = 1024 * 1024;
const ms = (x) => `${x.toFixed(0)} ms`;

// The asking process: app_version one call after another until its standard input closes, then the
// waits as JSON.
if (argv[2] === '--ask') {
  const server = { port: Number(argv[3]), token: argv[4] };
  let open = true;
  process.stdin.on('end', () => { open = false; }).resume();
  const waits = [];
  while (open) {
    const t0 = performance.now();
    await postCommand(server, 'app_version', '{}');
    waits.push(performance.now() - t0);
  }
  console.log(JSON.stringify(waits));
  process.exit(0);
}

const root = benchRoot();
const CLIENTS = Number(process.env.CLIENTS || 64);
const HOLD_SECONDS = Number(process.env.HOLD_SECONDS || 3);

const kib = (server, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]);

async function holdJournal(file) {
  const shell = spawn('sqlite3', ['-batch', file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => shell.once('exit', resolve));
  shell.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await new Promise((resolve) => shell.stdout.once('data', resolve));
  return () => { shell.stdin.end('COMMIT;\n.quit\n'); return ended; };
}

function startAsking(server) {
  const asker = spawn(process.execPath, [fileURLToPath(import.meta.url), '--ask', String(server.port), server.token], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  asker.stdout.on('data', (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => asker.once('exit', resolve));
  return async () => { asker.stdin.end(); await ended; return JSON.parse(out); };
}

const bursts = [
  ['save_daily_journal, 15 MB notes', 'save_daily_journal', () => JSON.stringify({ dateKey: '2024-01-02', dailyNotes: 'x'.repeat(15 * MiB), emotionalState: '' })],
  ['save_user_setting, 12 MB values', 'save_user_setting', (i) => JSON.stringify({ key: `benchBody${i}`, value: 'v'.repeat(12 * MiB) })],
];

for (const [label, command, body] of bursts) {
  const server = await startServer({ root, keep: true });
  try {
    const startKib = kib(server, 'VmRSS');
    const release = await holdJournal(join(server.dataFolder, 'quillmark.sqlite3'));
    // A write first, so that every command after it waits its turn behind the held lock.
    const blocked = postCommand(server, 'save_user_setting', JSON.stringify({ key: 'equityMode', value: 'pnl' }));
    const bodies = Array.from({ length: CLIENTS }, (_, i) => body(i));
    const stopAsking = startAsking(server);
    const answers = await Promise.all(bodies.map((text) => postCommand(server, command, text)).concat(
      new Promise((resolve) => setTimeout(resolve, HOLD_SECONDS * 1000)).then(release)));
    await blocked;
    const waits = (await stopAsking()).sort((a, b) => a - b);
    const counts = {};
    for (const answer of answers.slice(0, CLIENTS)) {
      const key = `${answer.status} ${answer.body.toString().slice(0, 60)}`;
      counts[key] = (counts[key] || 0) + 1;
    }
    const grown = (kib(server, 'VmHWM') - startKib) / 1024;
    console.log(`${label} x ${CLIENTS}: app_version meanwhile longest ${ms(waits[waits.length - 1])}, 99th percentile ` +
      `${ms(waits[Math.floor(waits.length * 0.99)])}, median ${ms(median(waits))}; memory grew ${grown.toFixed(0)} MiB at its peak; ` +
      `answers ${JSON.stringify(counts)}`);
  } finally {
    await server.stop();
  }
}
