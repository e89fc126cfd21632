// A journal save to the redrawn page in the real window (WebKitGTK under Xvfb), on the data folder
// given as the first argument (made by bench_page_window_save): the page itself saves a trade's
// journal, refreshes and redraws, RUNS times once every row is held, as the Chromium bench does over
// the loopback transport. Beside it the reference, `sqlite3 -json` of the trades table, and the ratio.
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { haveXvfb, runWindowSmoke } from '../tests/page/window_support.mjs';
import { benchRoot, RUNS, median } from './support/page-bench.mjs';

const root = benchRoot();
if (!haveXvfb) {
  console.error('xvfb-run is needed to start the window');
  process.exit(2);
}
const database = join(root, 'data', 'com.quillmark.desktop', 'quillmark.sqlite3');
const references = [];
for (let run = 0; run < RUNS; run += 1) {
  const t0 = performance.now();
  execFileSync('sqlite3', ['-json', database, 'SELECT * FROM trades'], { maxBuffer: 1 << 30 });
  references.push(performance.now() - t0);
}

const smoke = `
import { run, say, until } from './smoke-kit.js';
import { render, snapshot } from './core/state.js';
import { refreshSnapshot } from './frame/frame.js';
run(async () => {
  await until(() => snapshot.full && snapshot.full.dailyTrades, 240000);
  for (let i = 0; i < ${RUNS}; i += 1) {
    const row = Object.values(snapshot.full.dailyTrades).flat()[0];
    const started = performance.now();
    await window.desktop.invoke('save_trade_journal', { rowIndex: row.rowIndex, data: { notes: 'note ' + i } });
    await refreshSnapshot();
    render();
    void document.body.offsetHeight;
    say('save redrawn in ' + Math.round(performance.now() - started) + ' ms');
  }
});
`;
const { output } = await runWindowSmoke({ smoke, root, keep: true, limit: 300000 });
const saves = [...output.matchAll(/\[smoke\] save redrawn in (\d+) ms/g)].map((m) => Number(m[1]));
if (saves.length !== RUNS) {
  console.error(output.slice(-2000));
  process.exit(1);
}
const ref = median(references);
const save = median(saves);
console.log(`window save, ${RUNS} saves, load average ${loadavg().map((x) => x.toFixed(1)).join(' ')}; sqlite3 -json of trades: ${(ref / 1000).toFixed(2)} s`);
console.log(`a journal save to the redrawn page in the window: ${(save / 1000).toFixed(2)} s = ${(save / ref).toFixed(2)}x sqlite3 -json (target <= 1x)`);
