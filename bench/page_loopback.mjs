// The loopback transport under load, on the data folder given as the first argument (made by
// bench_loopback): 32 clients asking `dashboard` at once on a journal of 50,000 trades, then 24
// concurrent uploads of 127 MiB. Prints the peak memory above the resident size before the storm as a
// multiple of one reply (target: at most 4), whether every reply was complete and alike, and the time
// the uploads took and their peak. Then ROUNDS rounds of 8 and of 32 clients asking `dashboard` at
// once, with the resident size a second after each: memory large replies used is given back, so the
// last round ends where the first did.
import { readFileSync, writeFileSync } from 'node:fs';

import { startServer } from '../tests/page/support.mjs';
import { benchRoot, postCommand } from './support/page-bench.mjs';

const root = benchRoot();
const MiB = 1024 * 1024;
const CLIENTS = Number(process.env.DASHBOARD_CLIENTS || 32);
const UPLOADS = Number(process.env.UPLOADS || 24);
const ROUNDS = Number(process.env.ROUNDS || 5);

const status = (server, key) => Number(new RegExp(`${key}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) * 1024;

const server = await startServer({ root, keep: true });
try {
  const args = JSON.stringify({ accountId: 'all' });
  const first = await postCommand(server, 'dashboard', args);
  if (first.status !== 200) throw new Error(`dashboard answered ${first.status}`);
  const reply = first.body.length;
  await new Promise((resolve) => setTimeout(resolve, 500));
  const resident = status(server, 'VmRSS');
  writeFileSync(`/proc/${server.child.pid}/clear_refs`, '5');  // the peak starts again from here

  const started = performance.now();
  const replies = await Promise.all(Array.from({ length: CLIENTS }, () => postCommand(server, 'dashboard', args)));
  const storm = performance.now() - started;
  const peak = status(server, 'VmHWM');
  const alike = replies.every((r) => r.status === 200 && r.body.equals(first.body));
  console.log(`dashboard x${CLIENTS}: reply ${(reply / MiB).toFixed(1)} MiB, peak ${((peak - resident) / MiB).toFixed(0)} MiB above ` +
    `${(resident / MiB).toFixed(0)} MiB resident = ${((peak - resident) / reply).toFixed(2)}x one reply (target <= 4), ` +
    `every reply complete and alike: ${alike}, ${(storm / 1000).toFixed(1)} s`);

  if (UPLOADS > 0) {
    // Encoded once, as a browser holds a file's bytes: each request then sends its headers at once.
    // A file's text just within the largest body a command takes: read whole, then refused by the
    // command's own size rule.
    const body = Buffer.from(JSON.stringify({ csvText: 'A'.repeat(127 * MiB - 64) }));
    const before = status(server, 'VmRSS');
    writeFileSync(`/proc/${server.child.pid}/clear_refs`, '5');
    const t0 = performance.now();
    const uploads = await Promise.allSettled(Array.from({ length: UPLOADS }, () => postCommand(server, 'import_preview', body)));
    const answers = uploads.map((u) => (u.status === 'fulfilled' ? `${u.value.status} ${u.value.body.toString().slice(0, 60)}` : String(u.reason)));
    const counts = {};
    for (const answer of answers) counts[answer] = (counts[answer] || 0) + 1;
    console.log(`${UPLOADS} concurrent 127 MiB uploads, ${((performance.now() - t0) / 1000).toFixed(1)} s, ` +
      `peak ${((status(server, 'VmHWM') - before) / MiB).toFixed(0)} MiB above ${(before / MiB).toFixed(0)} MiB resident: ${JSON.stringify(counts)}` +
      `; the server ${server.child.exitCode === null && server.child.signalCode === null ? 'still runs' : `ended (${server.child.exitCode ?? server.child.signalCode})`}`);
  }
  for (const clients of ROUNDS > 0 ? [8, 32] : []) {
    const after = [];
    for (let round = 0; round < ROUNDS; round++) {
      await Promise.all(Array.from({ length: clients }, () => postCommand(server, 'dashboard', args)));
      await new Promise((resolve) => setTimeout(resolve, 1000));
      after.push(`${(status(server, 'VmRSS') / MiB).toFixed(0)}`);
    }
    console.log(`${ROUNDS} rounds of ${clients} dashboards at once: resident after each ${after.join(', ')} MiB`);
  }
} finally {
  if (process.env.SHOW_STDERR) console.log(server.stderr.slice(0, 3000));
  await server.stop();
}
