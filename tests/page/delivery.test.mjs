// The dashboard reply delivered in parts: the page draws from the summary, patches the rows and the
// per-trade lists in (a large rows part gathered from its pieces), and a refresh after a journal save, a
// bulk edit, an added trade and a deletion carries only the rows each changed (in a filtered view too),
// while what the page holds equals a fresh whole reply.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';

import { createAccount, invoke } from './commands.mjs';
import { startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

/** @param {any} server @param {number} n */
async function addTrades(server, n) {
  for (let i = 0; i < n; i += 1) {
    await invoke(server, 'add_manual_trade', {
      trade: { date: `2024-03-${String(4 + (i % 5)).padStart(2, '0')}`, time: `09:${String(10 + i).padStart(2, '0')}`,
        symbol: i % 2 ? 'NQ' : 'ES', side: 'Long', qty: 1, entry: 5000 + i, exit: 5002 + i },
    });
  }
}

/**
 * A page whose rows parts come in pieces of `pieces.size` bytes; `asked` records every rows request and
 * `lines` the pieces of each reply. With `pieces.cut` set, the next rows reply loses its last piece
 * (as when the connection drops while it arrives): all of it ('piece') or all but its first bytes ('line').
 * @param {any} browser @param {any} server
 */
async function openPieced(browser, server) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const pieces = { size: 300, cut: /** @type {false | 'piece' | 'line'} */ (false) };
  /** @type {any[]} */
  const asked = [];
  /** @type {number[]} */
  const lines = [];
  /** each pieced rows reply: what it was asked with and how many rows it sent @type {{ args: any, rows: number | null }[]} */
  const replies = [];
  await page.route('**/ipc/dashboard', async (route) => {
    const args = JSON.parse(route.request().postData() || '{}');
    if (args.part !== 'rows') return route.continue();
    asked.push(args);
    if (args.pieceSize == null) return route.continue();
    const response = await route.fetch({ postData: JSON.stringify({ ...args, pieceSize: pieces.size }) });
    let body = await response.text();
    if (pieces.cut) {
      body = body.slice(0, body.lastIndexOf('\n') + (pieces.cut === 'line' ? 40 : 0));
      pieces.cut = false;
    }
    lines.push(body.split('\n').length);
    let rows = null;
    try {
      rows = body.split('\n').filter(Boolean).reduce((n, line) => n + JSON.parse(line).rows.length, 0);
    } catch {
      // A reply cut short: its rows are not counted.
    }
    replies.push({ args, rows });
    return route.fulfill({ response, body });
  });
  await page.goto(server.url);
  await page.evaluate(async () => { /** @type {any} */ (window).__qmState = await import('/core/state.js'); });
  return { page, errors, asked, lines, pieces, replies };
}

describe('the dashboard in parts', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    await addTrades(server, 8);
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the first frame draws without the per-trade members; their widgets say they are loading until the rows come', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    /** @type {() => void} */
    let release = () => {};
    const held = new Promise((resolve) => { release = () => resolve(undefined); });
    await page.route('**/ipc/dashboard', async (route) => {
      if (JSON.parse(route.request().postData() || '{}').part === 'rows') await held;
      await route.continue();
    });
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    await page.evaluate(async () => { /** @type {any} */ (window).__qmCharts = await import('/core/charts.js'); });
    await page.waitForSelector('[data-widget="drawdown"] .dd-loading', { timeout: 20000 });
    const first = await page.evaluate(async () => {
      const full = (await import('/core/state.js')).snapshot.full;
      return [full.dailyTrades, full.strategyPage, full.strategyDetails, full.drawdown.series, full.mistakeCost.points,
        full.charts.tradePnl, full.charts.tradeEquity];
    });
    assert.deepEqual(first, [null, null, null, null, null, null, null], 'the summary alone');
    assert.equal(await page.locator('[data-widget="drawdown"] canvas').count(), 0);
    release();
    await page.waitForSelector('[data-widget="drawdown"] canvas[data-chart="drawdown"]', { timeout: 20000 });
    assert.equal(await page.locator('[data-widget="drawdown"] .dd-loading').count(), 0);
    // Its chart is drawn a task after the rest of the redraw, not left out.
    await page.waitForFunction(() => /** @type {any} */ (window).__qmCharts?.chartOn(document.querySelector('[data-widget="drawdown"] canvas'))?.data.datasets[0].data.length > 0,
      null, { timeout: 20000 });
    assert.deepEqual(await page.evaluate(async () => (await import('/core/state.js')).snapshot.full),
      await invoke(server, 'dashboard', { accountId: 'all' }), 'the rows patched in');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('each change sends only the rows it changed and the page then holds the whole reply', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    /** @type {{ since: number | null, rows: number[], entries: number }[]} */
    const parts = [];
    // Waits until `n` parts have come, however long a loaded machine takes, or a minute has passed
    // (the count is then asserted as it stands).
    let arrived = () => {};
    const partsCome = async (n) => {
      const bound = Date.now() + 60000;
      while (parts.length < n && Date.now() < bound) await new Promise((resolve) => { arrived = resolve; setTimeout(resolve, 1000); });
    };
    page.on('response', async (response) => {
      const request = response.request();
      if (!request.url().endsWith('/ipc/dashboard') || JSON.parse(request.postData() || '{}').part !== 'rows') return;
      const part = await response.json();
      parts.push({ since: part.since, rows: part.rows.map((/** @type {any} */ r) => r.rowIndex),
        entries: part.lists.reduce((/** @type {number} */ n, /** @type {any} */ l) => n + (l.entries ? l.entries.length : 0), 0) });
      arrived();
    });
    await page.goto(server.url);
    // The predicate must answer at once: a promise would count as a truthy answer.
    await page.evaluate(async () => { /** @type {any} */ (window).__qmState = await import('/core/state.js'); });
    await page.waitForFunction(() => {
      const { snapshot } = /** @type {any} */ (window).__qmState;
      return snapshot.full && snapshot.full.dailyTrades && Object.keys(snapshot.full.dailyTrades).length > 0;
    });
    const held = () => page.evaluate(async () => (await import('/core/state.js')).snapshot.full);
    const refresh = () => page.evaluate(async () => { await (await import('/frame/frame.js')).refreshSnapshot(); });
    const rowIndexes = Object.values((await held()).dailyTrades).flat().map((/** @type {any} */ r) => r.rowIndex);
    assert.equal(rowIndexes.length, 8);
    assert.deepEqual(await held(), await invoke(server, 'dashboard', { accountId: 'all' }), 'the first load');
    await partsCome(1);
    assert.equal(parts.at(-1)?.since, null);

    const [first, second, third] = rowIndexes;
    /** @type {[string, () => Promise<unknown>, number[] | null, number | null][]} name, change, the rows sent, the list entries sent when known */
    const steps = [
      ['a journal save', () => invoke(server, 'save_trade_journal', { rowIndex: first, data: { notes: 'Waited for the pullback' } }), [first], 0],
      ['a bulk edit', () => invoke(server, 'bulk_edit_trades', { rowIndices: [second, third], data: { setup: 'Breakout' } }), [second, third], null],
      ['an added trade', () => addTrades(server, 1), null, null],
      ['a deletion', async () => invoke(server, 'delete_trades', { rowIndices: [first], dataVersion: await page.evaluate(async () => (await import('/core/state.js')).fullRowsVersion()) }), [], null],
    ];
    for (const [name, change, changed, entries] of steps) {
      await change();
      const before = parts.length;
      await refresh();
      // The recorded parts are read from the responses as they come.
      await partsCome(before + 1);
      assert.equal(parts.length, before + 1, name);
      const part = parts.at(-1);
      assert.notEqual(part.since, null, `${name}: the rows part is a change`);
      if (changed) assert.deepEqual(part.rows.sort(), [...changed].sort(), name);
      else assert.equal(part.rows.length, 1, `${name}: the new row alone`);
      if (entries !== null) assert.equal(part.entries, entries, `${name}: list entries sent`);
      assert.deepEqual(await held(), await invoke(server, 'dashboard', { accountId: 'all' }), name);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('a large rows part comes in pieces, gathered into the whole reply; a reply cut short says so', async () => {
    const { page, errors, asked, lines, pieces } = await openPieced(browser, server);
    await page.waitForFunction(() => {
      const { snapshot } = /** @type {any} */ (window).__qmState;
      return Boolean(snapshot.full && snapshot.full.dailyTrades);
    });
    const held = () => page.evaluate(async () => (await import('/core/state.js')).snapshot.full);
    assert.deepEqual(await held(), await invoke(server, 'dashboard', { accountId: 'all' }), 'the pieces gathered');
    assert.equal(asked.length, 1, 'one request');
    assert.ok(asked[0].since === null && asked[0].pieceSize > 0);
    assert.ok(lines[0] > 6, `pieces sent: ${lines[0]}`);

    // A reply that ends before its last piece, or inside it, leaves the rows held as they were and says so.
    const kept = await held();
    for (const cut of ['piece', 'line']) {
      pieces.cut = cut;
      await invoke(server, 'save_trade_journal', { rowIndex: Object.values(kept.dailyTrades).flat()[0].rowIndex, data: { notes: `Cut ${cut}` } });
      const failed = await page.evaluate(async () => {
        try {
          await (await import('/frame/frame.js')).refreshSnapshot();
          return null;
        } catch (error) {
          return String(/** @type {any} */ (error).message);
        }
      });
      assert.equal(failed, 'The trades could not be loaded', cut);
      assert.deepEqual((await held()).dailyTrades, kept.dailyTrades, `the rows held stay: ${cut}`);
    }

    // A refresh after a save asks the changed rows only, in one piece.
    pieces.size = 1 << 20;
    const before = asked.length;
    const row = Object.values((await held()).dailyTrades).flat()[0];
    await invoke(server, 'save_trade_journal', { rowIndex: row.rowIndex, data: { notes: 'In pieces' } });
    await page.evaluate(async () => { await (await import('/frame/frame.js')).refreshSnapshot(); });
    assert.equal(asked.length, before + 1, 'one rows request');
    assert.notEqual(asked.at(-1).since, null);
    assert.equal(lines.at(-1), 1, 'one piece');
    assert.deepEqual(await held(), await invoke(server, 'dashboard', { accountId: 'all' }), 'after the save');

    // Rows changed by a bulk edit come in pieces of their own, after the first: each takes the place of
    // the row held, whichever piece it comes in.
    pieces.size = 300;
    const rows = Object.values((await held()).dailyTrades).flat().map((/** @type {any} */ r) => r.rowIndex);
    await invoke(server, 'bulk_edit_trades', { rowIndices: rows, data: { setup: 'Pullback' } });
    const since = asked.length;
    await page.evaluate(async () => { await (await import('/frame/frame.js')).refreshSnapshot(); });
    assert.equal(asked.length, since + 1, 'one rows request');
    assert.ok(lines.at(-1) > 2, `pieces sent after the bulk edit: ${lines.at(-1)}`);
    assert.notEqual(asked[since].since, null, 'the changed rows only');
    assert.deepEqual(await held(), await invoke(server, 'dashboard', { accountId: 'all' }), 'after the bulk edit');
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('a filtered view comes as the full reply does, in pieces, and ends as the whole filtered reply', async () => {
    // An odd journal: a strategy on a few trades only, a name outside ASCII, a loss, a breakeven, a
    // trade months before the rest and one in an account of its own.
    const odd = await createAccount(server, 'Odd');
    const trades = [
      { date: '2024-03-06', time: '10:01', symbol: 'CL', side: 'Short', qty: 3, entry: 78.25, exit: 79.5, setup: 'Fade' },
      { date: '2024-01-15', time: '15:59', symbol: 'ES', side: 'Long', qty: 1, entry: 4800, exit: 4800, setup: 'Fade' },
      { date: '2024-03-07', time: '09:45', symbol: 'MNQ', side: 'Long', qty: 7, entry: 18000.25, exit: 18003.5, setup: 'Ränge ☂' },
      { date: '2024-03-07', time: '11:00', symbol: 'NQ', side: 'Short', qty: 1, entry: 18010, exit: 18000, account: odd },
      { date: '2024-03-08', time: '09:31', symbol: 'ES', side: 'Long', qty: 2, entry: 5100, exit: 5090 },
    ];
    for (const trade of trades) await invoke(server, 'add_manual_trade', { trade });
    const { page, errors, asked, replies } = await openPieced(browser, server);
    await page.evaluate(async () => {
      const [filters, frame] = await Promise.all([import('/pages/dashboard/filters.js'), import('/frame/frame.js')]);
      /** @type {any} */ (window).qm = { ...filters, ...frame };
    });
    const rowsIn = (/** @type {'full' | 'view'} */ which) => page.waitForFunction((w) => {
      const reply = /** @type {any} */ (window).__qmState.snapshot[w];
      return Boolean(reply && reply.dailyTrades);
    }, which, { timeout: 20000 });
    await rowsIn('full');
    const untagged = await page.evaluate(() => /** @type {any} */ (window).__qmState.snapshot.full.strategyOptions.untaggedValue);

    /** @type {[string, string, any][]} name, account, the filter's change */
    const cases = [
      ['a custom range', 'all', { range: 'custom', start: '2024-03-05', end: '2024-03-07', strategies: [] }],
      ['strategies with the untagged', 'all', { range: 'all', strategies: ['Fade', untagged] }],
      ['a name outside ASCII', 'all', { range: 'all', strategies: ['Ränge ☂'] }],
      ['nothing matches', 'all', { range: 'all', strategies: ['No such strategy'] }],
      ['another account', odd, { range: 'custom', start: '2024-03-01', end: '2024-03-31', strategies: [untagged] }],
    ];
    // An account change ends once its summary is drawn, while the rows of the view it loads are still
    // on their way: they are waited for, so that no request of the change is counted as the filter's.
    const selectAccount = async (/** @type {string} */ id) => {
      await page.evaluate((a) => /** @type {any} */ (window).qm.selectAccount(a), id);
      await rowsIn('view');
    };
    for (const [name, account, change] of cases) {
      if (account !== 'all') await selectAccount(account);
      const before = asked.length;
      // The view's summary is on hand once the change settles; its rows follow.
      const summary = await page.evaluate(async (c) => {
        const { qm, __qmState } = /** @type {any} */ (window);
        await qm.applyFilter((/** @type {any} */ f) => Object.assign(f, c), null);
        return { pending: qm.viewPending(), rows: __qmState.snapshot.view && __qmState.snapshot.view.dailyTrades !== undefined };
      }, change);
      assert.deepEqual(summary, { pending: false, rows: true }, name);
      await rowsIn('view');
      const filter = await page.evaluate(() => /** @type {any} */ (window).qm.filterArg());
      const view = await page.evaluate(() => /** @type {any} */ (window).__qmState.snapshot.view);
      assert.deepEqual(view, await invoke(server, 'dashboard', { accountId: account, filter }), name);
      const starts = asked.slice(before);
      assert.ok(starts.every((a) => a.pieceSize > 0 && a.since === null && a.accountId === account && JSON.stringify(a.filter) === JSON.stringify(filter)), name);
      assert.equal(starts.length, 1, name);
    }
    if (cases.at(-1)?.[1] !== 'all') await selectAccount('all');
    await page.evaluate(async (c) => /** @type {any} */ (window).qm.applyFilter((/** @type {any} */ f) => Object.assign(f, c), null), cases[1][2]);
    await rowsIn('view');

    // A save with the filter on: the view asks the rows changed since those it holds, the one row
    // saved, and then holds what a fresh filtered reply holds.
    const inView = await page.evaluate(() => Object.values(/** @type {any} */ (window).__qmState.snapshot.view.dailyTrades).flat()[0].rowIndex);
    await invoke(server, 'save_trade_journal', { rowIndex: inView, data: { notes: 'Saved with the filter on' } });
    const saved = replies.length;
    await page.evaluate(async () => { await /** @type {any} */ (window).qm.refreshSnapshot(); });
    await rowsIn('view');
    const viewFilter = await page.evaluate(() => /** @type {any} */ (window).qm.filterArg());
    const viewReplies = replies.slice(saved).filter((r) => r.args.filter);
    assert.equal(viewReplies.length, 1, 'one view rows request');
    assert.notEqual(viewReplies[0].args.since, null, 'the view asks what changed since');
    assert.equal(viewReplies[0].rows, 1, 'the row saved only');
    assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__qmState.snapshot.view),
      await invoke(server, 'dashboard', { accountId: 'all', filter: viewFilter }), 'the view after the save');

    // Opened with the filter stored, the page asks the full rows and the view's rows, each once.
    const before = asked.length;
    await page.reload();
    await page.evaluate(async () => { /** @type {any} */ (window).__qmState = await import('/core/state.js'); });
    await rowsIn('full');
    await rowsIn('view');
    const held = await page.evaluate(() => /** @type {any} */ (window).__qmState.snapshot);
    assert.deepEqual(held.full, await invoke(server, 'dashboard', { accountId: 'all' }), 'the full reply at boot');
    assert.deepEqual(held.view, await invoke(server, 'dashboard', { accountId: 'all', filter: { range: 'all', start: null, end: null, strategies: ['Fade', untagged] } }), 'the view at boot');
    assert.equal(asked.slice(before).length, 2, 'each rows part asked once');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a large rows reply', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    // Enough trades for a rows reply of a few megabytes.
    const rows = Array.from({ length: 1500 }, (_, i) => {
      const at = `2024-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')} ${String(9 + (i % 7)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}:00`;
      return [at, at, i % 3 ? 'ES' : 'NQ', i % 2 ? 'Long' : 'Short', 1, 5000, 5000, (i % 17) * 25 - 180].join(',');
    });
    const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
    const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('travels deflated when the page asks it so, and is gathered into the whole reply', async () => {
    // From the outside: the deflated reply inflates to the very text sent plain.
    const ask = (accept) => fetch(`${server.origin}/ipc/dashboard`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token, ...(accept ? { 'X-Quillmark-Accept': 'deflate-raw' } : {}) },
      body: JSON.stringify({ accountId: 'all', part: 'rows', since: null, pieceSize: 1 << 18 }),
    });
    const plain = await ask(false);
    const text = await plain.text();
    assert.equal(plain.headers.get('X-Quillmark-Encoding'), null);
    assert.ok(text.length > 1 << 20, `rows reply of ${text.length} bytes`);
    const deflated = await ask(true);
    assert.equal(deflated.headers.get('X-Quillmark-Encoding'), 'deflate-raw');
    const bytes = Buffer.from(await deflated.arrayBuffer());
    assert.ok(bytes.length < text.length / 3, `deflated to ${bytes.length} bytes`);
    assert.equal(zlib.inflateRawSync(bytes).toString(), text);

    // In the page, asking as the window's page does: the rows come deflated, are inflated, and what
    // the page holds equals a fresh whole reply.
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.route('**/ipc/dashboard', (route) => {
      if (JSON.parse(route.request().postData() || '{}').part !== 'rows') return route.continue();
      return route.continue({ headers: { ...route.request().headers(), 'x-quillmark-accept': 'deflate-raw' } });
    });
    const encodings = [];
    page.on('response', (response) => {
      if (response.url().endsWith('/ipc/dashboard') && JSON.parse(response.request().postData() || '{}').part === 'rows') {
        encodings.push(response.headers()['x-quillmark-encoding']);
      }
    });
    await page.goto(server.url);
    await page.evaluate(async () => { /** @type {any} */ (window).__qmState = await import('/core/state.js'); });
    await page.waitForFunction(() => {
      const { snapshot } = /** @type {any} */ (window).__qmState;
      return Boolean(snapshot.full && snapshot.full.dailyTrades);
    });
    const held = await page.evaluate(() => /** @type {any} */ (window).__qmState.snapshot.full);
    assert.deepEqual(held, await invoke(server, 'dashboard', { accountId: 'all' }));
    assert.deepEqual(encodings, ['deflate-raw']);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
