// What every page benchmark shares: the data folder argument, the number of timed runs and their
// median, a command sent straight to the server, opening the page on a served journal, the heaviest
// functions of a CPU profile, and the table of step figures.
import { request } from 'node:http';
import { basename } from 'node:path';
import { argv } from 'node:process';

export const RUNS = Number(process.env.RUNS || 5);

/** @param {number[]} xs */
export const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * Sends a command to the served journal on a connection of its own, `body` its text as sent; answers
 * its status and the whole body of its reply.
 * @param {{ port: number, token: string }} server @param {string} name @param {string} body
 * @returns {Promise<{ status: number | undefined, body: Buffer }>}
 */
export function postCommand(server, name, body) {
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port: server.port, method: 'POST', path: `/ipc/${name}`, agent: false,
      headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token, 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

/** The data folder given as the first argument; without one, prints the usage and ends the process. */
export function benchRoot() {
  const root = argv[2];
  if (!root) {
    console.error(`usage: node bench/${basename(argv[1])} <folder holding data/com.quillmark.desktop>`);
    process.exit(2);
  }
  return root;
}

/**
 * A new page of the browser at the given size, on the served journal, once the frame has drawn.
 * @param {{ context: import('playwright-core').BrowserContext }} browser
 * @param {{ url: string }} server
 * @param {{ width: number, height: number, reducedMotion?: 'reduce' | 'no-preference' }} view
 */
export async function openBenchPage(browser, server, { width, height, reducedMotion }) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  if (reducedMotion) await page.emulateMedia({ reducedMotion });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
  return page;
}

/**
 * Runs `work` in the page under the CPU profiler and returns the functions with the most own time, as
 * [name with file:line, milliseconds], heaviest first.
 * @param {import('playwright-core').CDPSession} cdp
 * @param {() => Promise<unknown>} work
 * @param {{ interval: number, count: number }} options
 * @returns {Promise<Array<[string, number]>>}
 */
export async function heaviestFunctions(cdp, work, { interval, count }) {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval });
  await cdp.send('Profiler.start');
  await work();
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map();
  const dt = profile.timeDeltas || [];
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  (profile.samples || []).forEach((id, i) => {
    const n = byId.get(id);
    const key = `${n.callFrame.functionName || '(anonymous)'} ${String(n.callFrame.url).split('/').slice(-2).join('/')}:${n.callFrame.lineNumber + 1}`;
    self.set(key, (self.get(key) || 0) + (dt[i] || 0) / 1000);
  });
  return [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, count);
}

/**
 * Prints one line per step: the page's own time, the native commands' time and the verdict on its target.
 * @param {Array<[string, number, number, number]>} results [label, page ms, native ms, target ms]
 * @param {number} width the label column's width
 */
export function printSteps(results, width) {
  for (const [label, p, n, target] of results) {
    console.log(`  ${label.padEnd(width)} ${String(Math.round(p)).padStart(6)} ms | ${String(Math.round(n)).padStart(6)} ms   (target ${target} ms${p <= target ? ', met' : ', NOT met'})`);
  }
}

/**
 * Waits until the page holds every trade row (they follow the first drawing in pieces) and answers how
 * many trades it holds. Steps timed before that would time a page without its trades.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<number>}
 */
export async function heldTrades(page) {
  return page.evaluate(async () => {
    const { snapshot, whenRowsHeld } = await import('/core/state.js');
    await whenRowsHeld();
    return Object.values(snapshot.full.dailyTrades || {}).reduce((n, l) => n + l.length, 0);
  });
}

/**
 * Defines `benchNativeTime(t0, end)` in the page. It answers how long native commands were in flight
 * between t0 and end, their intervals joined so that commands that overlap count once (summing their
 * durations would count a refresh that asks two replies at once twice), and when the last reply ended.
 * @param {import('playwright-core').Page} page
 */
export async function installNativeClock(page) {
  await page.evaluate(() => {
    performance.setResourceTimingBufferSize(100000);
    /** @param {number} t0 @param {number} end */
    window.benchNativeTime = (t0, end) => {
      const calls = performance.getEntriesByType('resource')
        .filter((e) => /\/ipc\//.test(e.name) && e.startTime < end && (e.responseEnd || end) > t0)
        .map((e) => [Math.max(t0, e.startTime), Math.min(end, e.responseEnd || end)])
        .sort((a, b) => a[0] - b[0]);
      let native = 0;
      let reached = t0;
      let lastReply = t0;
      for (const [from, to] of calls) {
        if (to > reached) {
          native += to - Math.max(from, reached);
          reached = to;
        }
        lastReply = Math.max(lastReply, to);
      }
      return { native, lastReply };
    };
  });
}
