// Huge values where an id, date, key or zone belongs, on the data folder given as the first argument
// (made by bench_hostile): each command of the table gets a 50 MiB value, and the time from sending
// the request to the whole answer is printed beside the reference, the same 50 MiB body sent to
// `import_read_file`, which takes a body that large and reads and parses it whole before refusing it.
// A command whose arguments cannot hold that much refuses the body from its headers, unread (target:
// well under a second each); every answer must be short.

import { postRaw as post } from '../tests/page/commands.mjs';
import { startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS } from './support/page-bench.mjs';

const root = benchRoot();
const MiB = 1024 * 1024;

async function medianMs(server, name, body) {
  const times = [];
  let last;
  for (let i = 0; i < RUNS; i += 1) {
    const started = performance.now();
    last = await post(server, name, body);
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(times.length / 2)], answer: last };
}

const server = await startServer({ root, keep: true });
try {
  const huge = 'x'.repeat(50 * MiB);
  const account = JSON.parse((await post(server, 'create_account', Buffer.from(JSON.stringify({ name: 'Echo' })))).body).accountId;
  const csvText = 'Date,Symbol,Side,Qty,Entry,Exit,Net P&L\n2024-01-02 09:30,ES,Long,1,4700,4710,500\n';
  const cases = [
    ['dashboard', { accountId: huge }],
    ['read_account_rules', { accountId: huge }],
    ['save_breakeven_rule', { accountId: huge }],
    ['journal_session', { accountId: 'all', date: huge, mindsetOn: false }],
    ['read_goals_calendar', { monthKey: huge }],
    ['read_goals_status', { dayKey: huge }],
    ['add_day_to_showcase', { date: huge }],
    ['reinterpret_account_times', { accountId: account, timezone: huge }],
    ['import_preview', { csvText, timezone: huge }],
    ['edit_trade', { rowIndex: 1, data: { [huge]: 1 } }],
    ['save_account_costs', { accountId: account, costs: { commissionPerRoot: { [huge]: 1 } } }],
    ['dashboard', { accountId: 'all', filter: { range: huge } }],
  ];
  const reference = await medianMs(server, 'import_read_file', Buffer.from(JSON.stringify({ name: 'a.csv', data: '!'.repeat(50 * MiB) })));
  console.log(`reference: import_read_file reading a 50 MiB body, ${reference.ms.toFixed(0)} ms (median of ${RUNS}); ` +
    `${reference.answer.status} ${reference.answer.body.slice(0, 40)}`);
  let worst = 0;
  let allShort = true;
  for (const [command, args] of cases) {
    const key = Object.keys(args).find((k) => args[k] === huge) || Object.keys(args).at(-1);
    const { ms, answer } = await medianMs(server, command, Buffer.from(JSON.stringify(args)));
    const short = (answer.status === 400 || answer.status === 413) && answer.body.length < 200;
    allShort &&= short;
    worst = Math.max(worst, ms);
    console.log(`${`${command} ${key}`.padEnd(38)} ${ms.toFixed(0).padStart(6)} ms, ${(ms / reference.ms).toFixed(2)}x the reference; ` +
      `${answer.status} ${answer.body.length} characters: ${answer.body.slice(0, 60)}`);
  }
  console.log(`slowest answer: ${worst.toFixed(0)} ms (target: well under a second); every answer short: ${allShort}`);
} finally {
  await server.stop();
}
