// The Trades page in Chromium over the real binary and its real dashboard reply: the empty states, the
// filters and sorts as tables of cases, the summary asked only when the matching set changes, grouping
// by day, the duplicate notice, focus kept on the control being used, tag names, long names and large
// amounts, every menu inside the window, and outside text.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, shootThemes, startServer, startServerAndBrowser, stopServerAndBrowser, usePreset } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

// The page as it boots on the real `dashboard` reply, with the trade commands it sends counted.
async function openTrades(server, browser) {
  const page = await browser.context.newPage();
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(r.url());
    if (m) sent.push([m[1], JSON.parse(r.postData() || '{}')]);
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await reachModules(page);
  await page.evaluate(() => { qm.prefs.tradesView = {}; qm.openTradesPage({}); });
  await page.waitForSelector('main[data-page="trades"] .trades-toolbar, main[data-page="trades"] .trades-empty');
  return { page, errors, sent };
}

// The page's modules, reached from the tests as `window.qm` (set once the page booted).
async function reachModules(page) {
  await page.evaluate(async () => {
    const [prefs, state, trades, view, themes, scale] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/pages/trades/page.js'), import('/pages/trades/view.js'), import('/dialogs/appearance.js'), import('/frame/themes.js')]);
    window.qm = { prefs: prefs.prefs, render: state.render, ...trades, ...view, chooseTheme: themes.chooseTheme, applyScale: scale.applyScale };
  });
}

const symbols = (page) => page.locator('main[data-page="trades"] [data-trade-row] .trade-symbol').allTextContents();

async function setView(page, changes) {
  await page.evaluate((c) => { qm.tradesPage.search = c.search || ''; delete c.search; qm.prefs.tradesView = { ...qm.TRADES_VIEW_DEFAULTS, ...c }; qm.render(); }, { ...changes });
}

describe('the Trades page', () => {
  let server;
  let browser;
  let ctx;
  let funded;
  let ids;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    funded = await createAccount(server, 'Funded 50K');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account: funded, ...t } })).rowIndex;
    ids = {
      es: await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout', notes: 'clean retest' }),
      esCopy: await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout', notes: 'clean retest' }),
      nq: await add({ date: '2024-03-05', time: '14:10', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012 }),
      cl: await add({ date: '2024-03-05', time: '10:05', symbol: 'CL', entry: 80, exit: 80 }),
      gc: await add({ date: '2024-03-06', time: '', symbol: 'GC', entry: 2000, exit: 2001, setup: 'Fade' }),
      ym: await add({ date: '2024-03-07', time: '11:00', symbol: 'YM', entry: 39000, exit: 39010 }),
    };
    // A trade whose P&L cannot be worked out: no exit and no net P&L.
    await invoke(server, 'edit_trade', { rowIndex: ids.ym, data: { exit: null, netPnl: null } });
    ctx = await openTrades(server, browser);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('filters, search and sorts list the expected trades', async () => {
    const { page, errors } = ctx;
    const cases = [
      { view: {}, want: ['YM', 'GC', 'NQ', 'CL', 'ES', 'ES'] },
      { view: { sort: 'oldest' }, want: ['ES', 'ES', 'CL', 'NQ', 'GC', 'YM'] },
      { view: { sort: 'best' }, want: ['ES', 'ES', 'GC', 'CL', 'NQ', 'YM'], why: 'no P&L last when descending' },
      { view: { sort: 'worst' }, want: ['NQ', 'CL', 'GC', 'ES', 'ES', 'YM'], why: 'no P&L last when ascending too' },
      { view: { sort: 'symbol:asc' }, want: ['CL', 'ES', 'ES', 'GC', 'NQ', 'YM'] },
      { view: { result: 'review' }, want: ['YM'] },
      { view: { result: 'breakeven' }, want: ['CL'] },
      { view: { result: 'loss' }, want: ['NQ'] },
      { view: { pnlMin: '0' }, want: ['GC', 'CL', 'ES', 'ES'], why: 'a bound drops trades without a P&L' },
      { view: { pnlMin: '-100', pnlMax: '1,000' }, want: ['GC', 'NQ', 'CL', 'ES', 'ES'] },
      { view: { strategy: 'Breakout' }, want: ['ES', 'ES'] },
      { view: { strategy: '__untagged__' }, want: ['YM', 'NQ', 'CL'] },
      { view: { side: 'Short' }, want: ['NQ'] },
      { view: { hour: '9' }, want: ['ES', 'ES'] },
      { view: { hour: '0' }, want: [], why: 'a trade without a time has no hour' },
      { view: { dow: '2' }, want: ['NQ', 'CL'], why: '2024-03-05 is a Tuesday' },
      { view: { journal: 'done' }, want: ['ES', 'ES'], why: 'notes count as journalled natively' },
      { view: { journal: 'pending' }, want: ['YM', 'GC', 'NQ', 'CL'] },
      { view: { search: 'RETEST' }, want: ['ES', 'ES'] },
      { view: { search: 'fade' }, want: ['GC'] },
      { view: { search: 'funded 50k', result: 'win' }, want: ['GC', 'ES', 'ES'] },
    ];
    for (const c of cases) {
      await setView(page, c.view);
      assert.deepEqual(await symbols(page), c.want, `${JSON.stringify(c.view)} ${c.why || ''}`);
    }
    const durations = await page.evaluate(() => [
      [{ entryTime: '2024-03-05 09:30:00', exitTime: '2024-03-05T10:15' }, 45],
      [{ date: '2024-03-05 09:30', exitTime: '2024-03-05 11:35:59' }, 125],
      [{ entryTime: '2024-03-05 09:30', exitTime: '2024-03-06 12:30' }, 1620],
      [{ entryTime: '2024-03-05 09:30', exitTime: '2024-03-05 09:00' }, null],
      [{ hasTime: false, entryTime: '2024-03-05 09:30', exitTime: '2024-03-05 10:00' }, null],
      [{ entryTime: '2024-03-05', exitTime: '2024-03-05 10:00' }, null],
    ].map(([row, want]) => [qm.tradeDuration(row), want, qm.durationText(qm.tradeDuration(row))]));
    assert.deepEqual(durations.map(([got]) => got), durations.map(([, want]) => want));
    assert.deepEqual(durations.map(([, , text]) => text), ['45m', '2h 5m', '1d 3h', '—', '—', '—']);
    assert.equal(await page.evaluate(() => qm.durationText(120)), '2h');
    assert.deepEqual(errors, []);
  });

  test('the empty match state clears its filters; the heading counts the whole list', async () => {
    const { page } = ctx;
    await setView(page, { search: 'nothing like this' });
    assert.equal(await page.locator('.trades-empty h2').textContent(), 'No trades match');
    await page.click('.trades-empty button');
    assert.equal((await symbols(page)).length, 6);
    assert.equal(await page.locator('.trades-counts').textContent(), '6 trades in All accounts · 4 not journalled · 0 with screenshots');
    assert.equal(await page.locator('.trades-count-row span').first().textContent(), 'Showing 6 of 6 matching trades');
  });

  test('the summary is asked again only when the matching trades change, and stays dimmed until it arrives', async () => {
    const { page, sent } = ctx;
    await setView(page, {});
    await page.waitForFunction(() => !qm.tradesPage.summaryPending && document.querySelector('.trades-summary:not([hidden])'));
    const asked = () => sent.filter(([name]) => name === 'trade_summary').length;
    const before = asked();
    await page.fill('.trades-search', 'e');
    await page.waitForTimeout(100);
    assert.equal(asked(), before, '"e" matches every trade: the same ids');
    await page.locator('.trades-search').pressSequentially('s');
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    assert.equal(asked(), before + 1);
    assert.deepEqual(sent.filter(([name]) => name === 'trade_summary').at(-1)[1], { rowIndices: [ids.es, ids.esCopy].sort((a, b) => b - a) });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.tradesControl), 'search', 'focus stays in the search box');
    assert.equal(await page.evaluate(() => document.activeElement.selectionStart), 2, 'with the caret after the text');
    assert.equal(await page.locator('.trades-summary b').first().textContent(), '+$8.00');
    await page.fill('.trades-search', '');
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    assert.match(await page.locator('.trades-unresolved').textContent(), /^1 trade without a P&L is left out\. Check P&L$/);
    await page.fill('.trades-search', 'nothing like this');
    assert.equal(await page.locator('.trades-summary').isVisible(), false, 'no figures of the earlier list stay on show');
    await page.fill('.trades-search', '');
  });

  test('grouped by day, a whole day takes its outcome and a partly listed day the sign of its sum', async () => {
    const { page } = ctx;
    await setView(page, { view: 'list', group: true });
    const heads = () => page.locator('.trade-day-row').evaluateAll((rows) => rows.map((r) => [r.querySelector('small').textContent, r.querySelector('.trade-day-sum').textContent, r.querySelector('.trade-day-sum').className.replace('trade-day-sum', '').trim()]));
    const all = await heads();
    assert.deepEqual(all[0], ['1 trade · 1 without P&L', '$0.00', '']);
    assert.deepEqual(all[2], ['2 trades', '-$12.00', 'negative'], 'the loss day');
    await page.screenshot({ path: SHOTS + 'trades-list-grouped.png', fullPage: true });
    await setView(page, { view: 'list', group: true, side: 'Long' });
    assert.deepEqual((await heads())[2], ['1 trade', '$0.00', ''], 'only the breakeven trade of the day: by its sign');
  });

  test('the duplicate notice leads to the duplicates view, which lists the groups with Original first', async () => {
    const { page } = ctx;
    await setView(page, {});
    await page.waitForSelector('.trades-notice');
    assert.equal(await page.locator('.trades-notice').textContent(),
      '1 trade looks imported more than once: same ticket, or same time, symbol, prices and quantity. Review duplicates');
    await page.click('.trades-notice button');
    assert.deepEqual(await symbols(page), ['ES', 'ES']);
    assert.deepEqual(await page.locator('.trade-badge.dupe').allTextContents(), ['Original', 'Duplicate']);
    assert.equal(await page.locator('.trades-toolbar select[data-trades-control="sort"]').isDisabled(), true);
    await page.screenshot({ path: SHOTS + 'trades-duplicates.png' });
  });

  test('a column header sorts, flips, and a named sort takes the name', async () => {
    const { page } = ctx;
    await setView(page, { view: 'list' });
    await page.click('.trades-table [data-sort="pnl"]');
    assert.equal(await page.evaluate(() => qm.tradesView().sort), 'best');
    await page.click('.trades-table [data-sort="pnl"]');
    assert.equal(await page.evaluate(() => qm.tradesView().sort), 'worst');
    await page.click('.trades-table [data-sort="side"]');
    assert.equal(await page.evaluate(() => qm.tradesView().sort), 'side:asc');
    assert.equal(await page.locator('.trades-table th[aria-sort="ascending"]').textContent(), 'Side ▲');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.sort), 'side');
    await page.screenshot({ path: SHOTS + 'trades-list.png' });
    // The pinned Net P&L cell stands on the rows' own surface, in either theme.
    for (const preset of ['daylight', 'midnight']) {
      await usePreset(page, preset);
      const [rows, pinned] = await page.evaluate(() => [getComputedStyle(document.querySelector('.trades-table-wrap')).backgroundColor,
        getComputedStyle(document.querySelector('.trades-table tbody tr:not(.is-selected) td.col-pnl')).backgroundColor]);
      assert.equal(pinned, rows, preset);
    }
  });
});

describe('saved views', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    for (const [symbol, side] of [['ES', 'Long'], ['NQ', 'Short']]) {
      await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-04', time: '09:30', symbol, side, qty: 1, entry: 10, exit: 11 } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('names are checked, a name in other letter case replaces, apply restores, delete has Undo', async () => {
    const { page, errors } = await openTrades(server, browser);
    const save = async (name) => {
      if (!(await page.locator('.trades-views-menu[open]').count())) await page.click('.trades-views-menu summary');
      await page.locator('.trades-view-name').evaluate((el, v) => { el.value = v; }, name);
      await page.click('.trades-view-save');
    };
    for (const [name, want] of [['   ', 'Enter a name for this view.'], ['x'.repeat(41), 'Use a name of up to 40 characters.']]) {
      await save(name);
      assert.equal(await page.locator('.trades-view-status').textContent(), want, JSON.stringify(name));
      assert.equal(await page.evaluate(() => (qm.prefs.tradesSaved || []).length), 0);
    }
    await setView(page, { side: 'Short', view: 'list' });
    await save('  Scalps  ');
    assert.equal(await page.locator('.trades-toast span').textContent(), 'Saved view “Scalps”.');
    await setView(page, { side: 'Long' });
    await save('scalps');
    await setView(page, { side: 'Long', group: true });
    await save(HOSTILE);
    assert.deepEqual(await page.evaluate(() => qm.prefs.tradesSaved.map((v) => [v.name, v.view.side])), [['scalps', 'Long'], [HOSTILE, 'Long']]);
    assert.deepEqual(await page.locator('.trades-view-apply').allTextContents(), ['scalps', HOSTILE]);
    await setView(page, { side: 'Short', search: 'NQ' });
    await page.click('.trades-views-menu summary');
    await page.click('.trades-view-apply >> nth=0');
    assert.deepEqual(await page.evaluate(() => [qm.tradesView().side, qm.tradesPage.search]), ['Long', '']);
    await page.click('.trades-views-menu summary');
    assert.equal(await page.locator('.trades-view-apply.selected').textContent(), 'scalps');
    await page.screenshot({ path: SHOTS + 'trades-views.png' });
    await page.click('.trades-view-delete >> nth=1');
    assert.equal(await page.locator('.trades-toast span').textContent(), `Deleted view “${HOSTILE}”.`);
    await page.click('.trades-toast-action');
    assert.deepEqual(await page.evaluate(() => qm.prefs.tradesSaved.map((v) => v.name)), ['scalps', HOSTILE]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('main img').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in an 800×600 window at the Larger scale, Net P&L, More filters, the bulk bar and its toast stay in view', async () => {
    const { page, errors } = await openTrades(server, browser);
    await page.setViewportSize({ width: 800, height: 600 });
    await page.evaluate(() => { qm.prefs.scale = 1.25; qm.applyScale(); });
    // Boxes in the window's own pixels, as a person sees them.
    const box = async (selector) => {
      const b = await page.locator(selector).first().boundingBox();
      return { left: b.x, right: b.x + b.width, top: b.y, bottom: b.y + b.height, width: 800, height: 600 };
    };
    const inside = (b, what) => assert.ok(b.left >= 0 && b.right <= b.width + 0.5, `${what} inside the window: ${JSON.stringify(b)}`);
    await setView(page, { view: 'list', columns: ['side', 'strategy', 'account', 'entry', 'exit', 'qty', 'stop', 'target', 'r', 'fees', 'duration', 'journal', 'mistakes', 'shots'] });
    inside(await box('.trades-table thead th.col-pnl'), 'the Net P&L heading');
    inside(await box('.trades-table tbody tr:first-child td.col-pnl'), 'the first Net P&L cell');
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollWidth <= document.scrollingElement.clientWidth), true, 'the page itself does not scroll sideways');
    await page.click('[data-trades-control="more-menu"]');
    inside(await box('.trades-more-grid'), 'More filters');
    await page.keyboard.press('Escape');
    await setView(page, { view: 'gallery' });
    await page.locator('main .trade-card [data-select]').first().click({ force: true });
    await page.click('.trades-bulk [data-trades-control="bulk-export"]');
    await page.waitForSelector('.trades-toast:not([hidden])');
    const bar = await box('.trades-bulk');
    const toast = await box('.trades-toast');
    inside(toast, 'the toast');
    assert.ok(toast.bottom <= bar.top || toast.top >= bar.bottom, `the toast does not cover the bulk bar: ${JSON.stringify({ bar, toast })}`);
    await page.screenshot({ path: SHOTS + 'trades-800-125.png' });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a journal as a trader keeps it: tag names, long names, six-figure amounts', () => {
  const APEX = 'Apex Funding 150K Evaluation #2';
  const MEAN = 'Mean reversion into prior day value area';
  const ORB = 'Opening range breakout on volume confirms';
  let server;
  let browser;
  let ids;
  before(async () => {
    server = await startServer({ downloads: true });
    browser = await launchBrowser();
    const apex = await createAccount(server, APEX);
    const cash = await createAccount(server, 'Cash');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', time: '09:30', account: apex, ...t } })).rowIndex;
    ids = {
      nq: await add({ date: '2024-03-04', symbol: 'NQ', entry: 18000, exit: 18100, netPnl: 124880.15, setup: MEAN }),
      es: await add({ date: '2024-03-05', symbol: 'ES', side: 'Short', entry: 5000, exit: 5100, netPnl: -108245.5, setup: ORB, account: cash }),
      cl: await add({ date: '2024-03-06', symbol: 'CL', entry: 80, exit: 81 }),
    };
    const sized = await invoke(server, 'create_journal_tag', { kind: 'mistake', label: 'Sized up after a loss' });
    const fed = await invoke(server, 'create_journal_tag', { kind: 'context', label: 'Fed speaker at 10:00' });
    await invoke(server, 'save_trade_journal', { rowIndex: ids.nq, data: { mistakes: [sized.id, 'revenge-fomo'], context: ['trending', 'news-day'] } });
    await invoke(server, 'save_trade_journal', { rowIndex: ids.es, data: { mistakes: ['moved-stop'], context: [fed.id] } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('mistakes and market conditions read by their names in the cells, the filters and the CSV, never by their ids', async () => {
    const { page, errors } = await openTrades(server, browser);
    await setView(page, { view: 'list', columns: ['mistakes', 'context'] });
    const cells = await page.locator('.trades-table tbody tr').evaluateAll((rows) => rows.map((r) => ['.trade-symbol', '.col-mistakes', '.col-context'].map((s) => r.querySelector(s).textContent)));
    assert.deepEqual(cells, [
      ['CL', '', ''],
      ['ES', 'Moved stop', 'Fed speaker at 10:00'],
      ['NQ', 'Sized up after a loss, Revenge / FOMO', 'Trending, News day'],
    ]);
    await page.click('[data-trades-control="more-menu"]');
    const options = (control) => page.locator(`.trades-more-grid select[data-trades-control="${control}"] option`).allTextContents();
    assert.deepEqual(await options('tag'), ['Any', 'Moved stop', 'Revenge / FOMO', 'Sized up after a loss'], 'the tags present, by name');
    assert.deepEqual(await options('context'), ['Any', 'Fed speaker at 10:00', 'News day', 'Trending']);
    const cases = [['tag', 'Sized up after a loss', ['NQ']], ['tag', 'Moved stop', ['ES']], ['context', 'Fed speaker at 10:00', ['ES']], ['context', 'Trending', ['NQ']]];
    for (const [control, label, want] of cases) {
      await setView(page, { view: 'list', columns: ['mistakes', 'context'] });
      if (!(await page.locator('.trades-more[open]').count())) await page.click('[data-trades-control="more-menu"]');
      await page.selectOption(`.trades-more-grid select[data-trades-control="${control}"]`, { label });
      assert.deepEqual(await symbols(page), want, `${control} ${label}`);
    }
    await page.keyboard.press('Escape');
    await setView(page, { view: 'list', columns: ['mistakes', 'context'], sort: 'mistakes:desc' });
    assert.deepEqual(await symbols(page), ['NQ', 'ES', 'CL'], 'Mistakes sorts by the number of tags');

    await page.click('[data-trades-control="export-menu"]');
    await page.check('[data-trades-control="exportJournal"]');
    await page.click('[data-trades-control="export-all"]');
    await page.waitForSelector('.trades-toast:not([hidden])');
    const folder = join(server.root, 'Downloads');
    const text = readFileSync(join(folder, readdirSync(folder).find((f) => f.startsWith('Quillmark trades'))), 'utf8');
    const [head, ...lines] = text.slice(1).split('\r\n').map((l) => l.split(','));
    const column = (name) => lines.map((l) => [l[head.indexOf('Symbol')], l[head.indexOf(name)]]);
    assert.deepEqual(column('Mistakes'), [['NQ', 'Sized up after a loss; Revenge / FOMO'], ['ES', 'Moved stop'], ['CL', '']]);
    assert.deepEqual(column('Market condition'), [['NQ', 'Trending; News day'], ['ES', 'Fed speaker at 10:00'], ['CL', '']]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a cut account or strategy name carries its whole text as title; the amount keeps its room beside the menu button', async () => {
    const { page, errors } = await openTrades(server, browser);
    // A cell is cut when its text is wider than its box; a cut one must be titled with its whole text.
    const cutCells = (selector) => page.locator(selector).evaluateAll((els) => els.map((el) => [el.textContent, el.scrollWidth > el.clientWidth + 1, el.title]));
    const cardsCut = [];
    for (const [width, height] of [[1400, 900], [700, 900]]) {
      await page.setViewportSize({ width, height });
      await setView(page, { view: 'list' });
      const cells = [...await cutCells('.trades-table td.col-strategy'), ...await cutCells('.trades-table td.col-account')];
      assert.ok(cells.some(([text, cut]) => cut && text === MEAN), `the long strategy is cut at ${width}: ${JSON.stringify(cells)}`);
      for (const [text, cut, title] of cells) if (cut) assert.equal(title, text, `${text} at ${width}`);
      // The menu button shows on hover: it must not lie over the amount, which is never cut.
      for (const id of [ids.nq, ids.es]) {
        const row = page.locator(`.trades-table tr[data-trade-row="${id}"]`);
        await row.hover();
        const fit = await row.evaluate((tr) => {
          const cell = tr.querySelector('td.col-pnl');
          const amount = cell.querySelector('.trade-pnl').getBoundingClientRect();
          const button = tr.querySelector('.trade-menu-btn').getBoundingClientRect();
          const apart = button.right <= amount.left || button.left >= amount.right || button.bottom <= amount.top || button.top >= amount.bottom;
          return { text: cell.textContent, whole: cell.scrollWidth <= cell.clientWidth, inside: amount.right <= cell.getBoundingClientRect().right, apart };
        });
        assert.deepEqual(fit, { text: fit.text, whole: true, inside: true, apart: true }, `${fit.text} at ${width}`);
      }
      await shootThemes(page, `trades-list-long-names-${width}`);
      await setView(page, { view: 'gallery' });
      const setups = await cutCells('.trade-card-setup');
      for (const [text, cut, title] of setups) if (cut) assert.equal(title, text, `a card's strategy at ${width}`);
      cardsCut.push(...setups.filter(([, cut]) => cut));
      await shootThemes(page, `trades-gallery-long-names-${width}`);
    }
    assert.ok(cardsCut.length > 0, 'a card cuts its long strategy name in the narrow window');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('grouped by day, each day\'s sum stands in the table\'s box, however wide the table and however far it is scrolled', async () => {
    const { page, errors } = await openTrades(server, browser);
    const defaults = await page.evaluate(() => qm.TRADES_VIEW_DEFAULTS.columns);
    const added = [...defaults, 'qty', 'r', 'fees', 'duration'];
    for (const [width, scale, columns] of [[700, 1, defaults], [1400, 1, added], [1400, 1.25, added]]) {
      await page.setViewportSize({ width, height: 900 });
      await page.evaluate((s) => { qm.prefs.scale = s; qm.applyScale(); }, scale);
      await setView(page, { view: 'list', group: true, columns });
      for (const at of ['start', 'middle', 'end']) {
        const seen = await page.locator('.trades-table-wrap').evaluate((wrap, to) => {
          wrap.scrollLeft = to === 'start' ? 0 : to === 'end' ? wrap.scrollWidth : (wrap.scrollWidth - wrap.clientWidth) / 2;
          const box = wrap.getBoundingClientRect();
          const inside = (el) => { const b = el.getBoundingClientRect(); return b.left >= box.left - 0.5 && b.right <= box.right + 0.5; };
          return {
            wide: wrap.scrollWidth > wrap.clientWidth,
            days: [...wrap.querySelectorAll('.trade-day-row')].map((row) => [row.querySelector('.trade-day-sum').textContent, inside(row.querySelector('.trade-day-sum')), inside(row.querySelector('.trade-day-label'))]),
          };
        }, at);
        const where = `${width}×900 at ${scale * 100} %, scrolled to the ${at}`;
        assert.equal(seen.wide, true, `the table is wider than its box at ${where}`);
        assert.equal(seen.days.length, 3, where);
        for (const [sum, sumIn, labelIn] of seen.days) assert.deepEqual([sum, sumIn, labelIn], [sum, true, true], `the day of ${sum} at ${where}`);
        if (at === 'middle' && (width === 700 || scale !== 1)) await shootThemes(page, `trades-grouped-${width}-${scale * 100}`);
      }
    }
    await page.evaluate(() => { qm.prefs.scale = 1; qm.applyScale(); });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the search and the page length start afresh whenever the page is opened', async () => {
    const { page, errors } = await openTrades(server, browser);
    await page.fill('.trades-search', 'nq');
    await page.waitForFunction(() => document.querySelectorAll('main [data-trade-row]').length === 1);
    await page.evaluate(() => { qm.tradesPage.length = 96; });
    await page.click('.qm-sidebar .tab[data-tab="overview"]');
    await page.waitForSelector('main.qm-workspace');
    await page.click('.qm-sidebar .tab[data-tab="trades"]');
    await page.waitForSelector('main[data-page="trades"] .trades-toolbar');
    assert.equal(await page.inputValue('.trades-search'), '');
    assert.deepEqual(await page.evaluate(() => [qm.tradesPage.search, qm.tradesPage.length]), ['', 48]);
    assert.deepEqual(await symbols(page), ['CL', 'ES', 'NQ']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('every menu of the page opens wholly inside the window, in either view, narrow and at 125 %', async () => {
    const { page, errors } = await openTrades(server, browser);
    const menus = ['more-menu', 'views-menu', 'columns-menu', 'export-menu'];
    for (const { width, height, scale } of [{ width: 1400, height: 900, scale: 1 }, { width: 700, height: 900, scale: 1 }, { width: 1400, height: 900, scale: 1.25 }]) {
      await page.setViewportSize({ width, height });
      await page.evaluate((s) => { qm.prefs.scale = s; qm.applyScale(); }, scale);
      for (const view of ['gallery', 'list']) {
        // A bound set, so the toolbar holds its widest state: a count on More filters and Clear filters.
        await setView(page, { view, pnlMin: '-1000000' });
        for (const menu of menus) {
          const summary = page.locator(`[data-trades-control="${menu}"]`);
          if (!(await summary.count())) continue;
          await summary.click();
          const panel = page.locator('.trades-menu[open] > :not(summary)');
          await panel.waitFor();
          const where = `${menu}, ${view}, ${width}×${height} at ${scale * 100} %`;
          const b = await panel.boundingBox();
          assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= width && b.y + b.height <= height, `${where}: ${JSON.stringify(b)}`);
          // Every control of the menu can be reached by the pointer: nothing (the sidebar, the top bar) lies over it.
          const controls = panel.locator('input:not([type="hidden"]), select, button:not([disabled])');
          for (let i = 0; i < await controls.count(); i += 1) await controls.nth(i).click({ trial: true, timeout: 2000 });
          if (menu === 'export-menu') await page.screenshot({ path: `${SHOTS}trades-export-menu-${view}-${width}-${scale * 100}.png` });
          await page.keyboard.press('Escape');
          await page.waitForFunction(() => !document.querySelector('.trades-menu[open]'));
        }
      }
    }
    await page.evaluate(() => { qm.prefs.scale = 1; qm.applyScale(); });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the Trades page with no trades and with outside text', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('no trades yet', async () => {
    const { page, errors } = await openTrades(server, browser);
    assert.equal(await page.locator('.trades-empty h2').textContent(), 'No trades yet');
    assert.equal(await page.locator('.trades-summary:not([hidden])').count(), 0);
    await page.screenshot({ path: SHOTS + 'trades-empty.png' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('symbols, strategies and account names reach cards and rows as text', async () => {
    const account = await createAccount(server, HOSTILE);
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-04', time: '09:30', symbol: 'ES', side: 'Long', qty: 1, entry: 1, exit: 2, account, setup: HOSTILE, notes: HOSTILE } });
    // An older trade under a hostile symbol (symbols are stored in capitals, which markup reads the same).
    const symbol = HOSTILE.toUpperCase();
    const older = (await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-01', time: '10:00', symbol: HOSTILE, side: 'Short', qty: 1, entry: 2, exit: 1, account } })).rowIndex;
    const { page, errors } = await openTrades(server, browser);
    assert.equal(await page.locator('.trade-card .trade-symbol').last().textContent(), symbol);
    await page.click(`.trade-card[data-trade-row="${older}"]`);
    assert.equal(await page.locator('#trade-detail-title .trade-symbol').textContent(), symbol);
    assert.equal(await page.locator('#trade-detail-dialog img').count(), 0);
    await page.click('.trade-detail-close');
    assert.equal(await page.locator('.trade-card-setup').first().textContent(), HOSTILE);
    assert.match(await page.locator('.trade-card-meta').first().textContent(), new RegExp(`· ${HOSTILE.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
    await page.click('.trades-menu summary');
    assert.ok((await page.locator('.trades-menu select[data-trades-control="account"] option').allTextContents()).length === 0 ||
      (await page.locator('.trades-menu option').allTextContents()).includes(HOSTILE));
    await page.keyboard.press('Escape');
    await setView(page, { view: 'list', columns: ['strategy', 'account'] });
    assert.equal(await page.locator('.trades-table td.col-strategy').first().textContent(), HOSTILE);
    assert.equal(await page.locator('.trades-table td.col-account').first().textContent(), HOSTILE);
    assert.equal(await page.locator('.trades-table .trade-symbol').last().textContent(), symbol);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('main img').count(), 0);
    await page.screenshot({ path: SHOTS + 'trades-hostile.png' });
    await page.evaluate(() => qm.chooseTheme('sage'));
    await setView(page, { view: 'gallery' });
    await page.screenshot({ path: SHOTS + 'trades-hostile-light.png' });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
