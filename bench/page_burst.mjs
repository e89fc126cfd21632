// How long a short command waits while slow ones run, on the data folder given as the first argument
// (made by bench_burst): `app_version` is asked again and again while each slow command runs, then
// while 32 clients call `sync_xp` for SYNC_SECONDS. Prints, per command, its own time and the longest
// and median wait of `app_version` (target: every wait within 100 ms), as medians of RUNS runs.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { startServer } from '../tests/page/support.mjs';
import { benchRoot, median, postCommand, RUNS } from './support/page-bench.mjs';

const root = benchRoot();
const SYNC_CLIENTS = Number(process.env.SYNC_CLIENTS || 32);
const SYNC_SECONDS = Number(process.env.SYNC_SECONDS || 10);

const post = (server, name, args) => postCommand(server, name, JSON.stringify(args));

// Asks `app_version` one call after another until `done` settles; answers every wait in ms.
async function waitsWhile(server, done) {
  let finished = false;
  done.then(() => { finished = true; }, () => { finished = true; });
  const waits = [];
  while (!finished) {
    const t0 = performance.now();
    await post(server, 'app_version', {});
    waits.push(performance.now() - t0);
  }
  return waits;
}

const ms = (x) => `${x.toFixed(0)} ms`;

mkdirSync(join(root, 'Downloads'), { recursive: true });
const server = await startServer({ root, keep: true });
try {
  const trades = JSON.parse((await post(server, 'read_trades', { accountId: 'all' })).body.toString());
  const rowIndices = trades.map((t) => t.rowIndex);
  const quiet = [];
  for (let i = 0; i < 20; i++) quiet.push(...(await waitsWhile(server, post(server, 'app_version', {}))));
  console.log(`${rowIndices.length} trades; app_version alone: median ${ms(median(quiet))}`);

  let flip = 0;
  const slow = [
    ['bulk_edit_trades', () => ({ rowIndices, data: { setup: `Setup ${flip++ % 2}` } })],
    ['trade_summary', () => ({ rowIndices })],
    ['quiz_summary', () => ({ rowIndices })],
    ['sync_xp', () => ({})],
    ['export_trades_csv', () => ({ fileName: 'burst' })],
  ];
  for (const [name, args] of slow) {
    const took = [], longest = [], middle = [];
    for (let run = 0; run < RUNS; run++) {
      const t0 = performance.now();
      const call = post(server, name, args());
      const waits = await waitsWhile(server, call.then(() => { took.push(performance.now() - t0); }));
      const answer = await call;
      if (answer.status !== 200) throw new Error(`${name} answered ${answer.status}: ${answer.body.toString().slice(0, 200)}`);
      longest.push(Math.max(...waits));
      middle.push(median(waits));
    }
    console.log(`${name.padEnd(18)} takes ${ms(median(took))}; app_version meanwhile: longest ${ms(median(longest))}, median ${ms(median(middle))}`);
  }

  const until = performance.now() + SYNC_SECONDS * 1000;
  let answered = 0;
  const clients = Array.from({ length: SYNC_CLIENTS }, async () => {
    while (performance.now() < until) {
      const res = await post(server, 'sync_xp', {});
      if (res.status !== 200) throw new Error(`sync_xp answered ${res.status}`);
      answered += 1;
    }
  });
  const waits = await waitsWhile(server, Promise.all(clients));
  waits.sort((a, b) => a - b);
  console.log(`${SYNC_CLIENTS} clients calling sync_xp for ${SYNC_SECONDS} s: ${answered} answers; app_version meanwhile: ` +
    `longest ${ms(waits[waits.length - 1])}, 99th percentile ${ms(waits[Math.floor(waits.length * 0.99)])}, median ${ms(median(waits))} ` +
    `(${waits.length} calls)`);
} finally {
  if (process.env.SHOW_STDERR) console.log(server.stderr.slice(0, 3000));
  await server.stop();
}
