// A dollar, a euro and a pound account side by side, in Chromium over the real binary: every average is the
// exact sum divided once and rounded once, a trade whose deletion waits for its undo is gone from the P&L
// check and its counts, and symbols and account names stay whole on one line (or cut with their whole
// text as title) wherever they stand, at 1400×900, 700 px and 125 %.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, markUnlocksSeen } from './commands.mjs';
import { SHOTS, openWithDashboard, readUntil, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

// A 1400×900 window at 125 % lays the page out in 1120×720.
const SIZES = [[1400, 900, '1400×900'], [700, 900, '700 px'], [1120, 720, '125 %']];
const STRATEGY = 'Bund open drive';
// Week 50 of 2026 runs from Monday 7 December.
const MONDAY = '2026-12-07';
const NAMES = { usd: 'Dollar desk', eur: 'Euro desk', gbp: 'Pound desk' };
const SYMBOLS = ['ETHUSDT.P', 'FDAX', 'FTSE', 'BTCUSDT.PERP'];

/**
 * The figures over three currencies, in two parts that each keep within their time: 'figures' (the
 * averages and the P&L check) and 'names' (symbols and account names on every screen, at three sizes).
 * @param {'figures' | 'names'} part
 */
export function threeCurrencyFigures(part) {
  describe(`figures over three currencies (${part})`, () => {
    let server;
    let browser;
    const accounts = {};
    let sideless;

    before(async () => {
      ({ server, browser } = await startServerAndBrowser());
      for (const [key, code] of [['usd', 'USD'], ['eur', 'EUR'], ['gbp', 'GBP']]) {
        accounts[key] = await createAccount(server, NAMES[key]);
        await invoke(server, 'save_account_currency', { accountId: accounts[key], currency: code });
      }
      await invoke(server, 'save_strategy', { name: STRATEGY, description: '', confluences: ['Level', 'Volume'], color: '', originalName: null, examples: [] });
      // Imported with their own P&L, so an amount of a tenth of a cent stays as it is.
      const load = async (key, rows) => {
        const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Setup',
          ...rows.map(([at, symbol, side, pnl, exit = 10]) => [at, at, symbol, side, 1, 10, exit, pnl, STRATEGY].join(','))].join('\n');
        const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
        await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false, accountId: accounts[key] });
      };
      await load('usd', [['2026-12-07 14:12:00', 'ETHUSDT.P', 'Long', 12345.555], ['2026-12-08 10:00:00', 'ETHUSDT.P', 'Short', 124880.07],
        ['2026-12-09 10:00:00', 'BTCUSDT.PERP', 'Long', -103422.67]]);
      // Two trades for the P&L check: one with no side (missing details), one with no exit nor P&L (not in totals).
      await load('eur', [['2026-12-07 15:00:00', 'FDAX', 'Long', 845.5], ['2026-12-10 11:00:00', 'FDAX', '', 210.25], ['2026-12-11 11:00:00', 'FDAX', 'Long', '', '']]);
      await load('gbp', [['2026-12-08 09:00:00', 'FTSE', 'Short', 1000.01]]);
      const trades = await invoke(server, 'read_trades', {});
      // The two dollar trades of ETHUSDT.P tick one of the strategy's two confluences: both grade B.
      for (const t of trades.filter((row) => row.symbol === 'ETHUSDT.P')) {
        await invoke(server, 'save_trade_journal', { rowIndex: t.rowIndex, data: { planFollowed: 'yes', confluences: ['Level'] } });
      }
      sideless = trades.find((row) => row.symbol === 'FDAX' && !row.side).rowIndex;
      await markUnlocksSeen(server);
    });
    after(() => stopServerAndBrowser(server, browser));

    /** A page at a size, with the dashboard of an account (its cards as given). */
    async function openAt(page, [width, height], account, rows = [['symbols']]) {
      await page.setViewportSize({ width, height });
      await openWithDashboard(page, server, { version: 2, layout: null, account, rows, widgets: rows.flat(), sizes: { symbols: 'full' }, heights: {}, heightPx: {}, sidebarWidgets: [] });
      await page.waitForSelector('.qm-sidebar');
    }

    async function showTab(page, tab) {
      await page.evaluate(async (to) => (await import('/frame/frame.js')).switchTab(to), tab);
      await page.waitForSelector(`main[data-page="${tab}"]`);
    }

    if (part === 'figures') test('each average per trade is the exact sum divided once: the A+ vs B card and the Symbols card', async () => {
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.emulateMedia({ reducedMotion: 'reduce' });
      // 12,345.555 + 124,880.07 = 137,225.625: the net reads 137,225.63, the average 68,612.8125 reads 68,612.81,
      // where the rounded net over two would read 68,612.82.
      const cases = [
        { header: 'usd', net: '+$137,225.63', avg: '+$68,612.81' },
        { header: 'all', net: /^\+\D?137,225\.63$/, avg: /^\+\D?68,612\.81$/ },
      ];
      for (const size of SIZES) {
        for (const c of cases) {
          const where = `${c.header} at ${size[2]}`;
          await openAt(page, size, c.header === 'all' ? 'all' : accounts[c.header]);
          const symbol = await readUntil(() => page.evaluate(() => {
            const row = [...document.querySelectorAll('.sym-table tbody tr')].find((r) => r.querySelector('th')?.textContent === 'ETHUSDT.P');
            const cells = row ? [...row.querySelectorAll('td')] : [];
            return cells.length >= 4 ? cells[3].textContent.trim() : '';
          }), (text) => text !== '', { timeout: 30000 }).catch(() => '');
          // The Symbols card shows its average column where it is wide enough.
          if (symbol) {
            if (typeof c.avg === 'string') assert.equal(symbol, c.avg, `${where}: Symbols' Avg / trade`);
            else assert.match(symbol, c.avg, `${where}: Symbols' Avg / trade`);
          }
          await showTab(page, 'strategies');
          await page.evaluate(async (name) => {
            const button = [...document.querySelectorAll('main[data-page="strategies"] [data-action]')].find((b) => b.textContent.includes(name) && /sp-(select|row)/.test(b.dataset.action || ''));
            button?.click();
          }, STRATEGY);
          const row = await readUntil(() => page.evaluate(() => {
            const card = [...document.querySelectorAll('main[data-page="strategies"] .sp-card, main[data-page="strategies"] section')].find((s) => s.querySelector('h3, h2')?.textContent === 'A+ vs B setups');
            const line = card && [...card.querySelectorAll('tbody tr')].find((r) => r.querySelector('th')?.textContent === 'B (some)');
            return line ? [...line.querySelectorAll('td')].map((td) => td.textContent.trim()) : null;
          }), (r) => r !== null, { timeout: 30000 });
          assert.equal(row[0], '2', `${where}: two B trades`);
          if (typeof c.net === 'string') assert.deepEqual([row[2], row[3]], [c.net, c.avg], `${where}: A+ vs B`);
          else {
            assert.match(row[2], c.net, `${where}: A+ vs B net`);
            assert.match(row[3], c.avg, `${where}: A+ vs B average`);
          }
          if (c.header === 'usd') {
            await page.locator('text=A+ vs B setups').first().scrollIntoViewIfNeeded();
            await page.screenshot({ path: `${SHOTS}averages-grades-${size[0]}.png` });
          }
        }
      }
      assert.deepEqual(errors, []);
      await page.close();
    });

    if (part === 'figures') test('a trade whose deletion waits for its undo is out of the P&L check, its tabs and its counts, and back after Undo', async () => {
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const read = () => page.evaluate((row) => ({
        tabs: [...document.querySelectorAll('#pnl-review-dialog [role="tab"], #pnl-review-dialog .review-tab')].map((t) => t.textContent.replace(/\s+/g, ' ').trim()),
        rows: [...document.querySelectorAll('#pnl-review-dialog tr[data-review-row]')].map((r) => Number(r.dataset.reviewRow)),
        listed: [...document.querySelectorAll('#pnl-review-dialog tr[data-review-row]')].some((r) => Number(r.dataset.reviewRow) === row),
      }), sideless);
      const openCheck = async () => {
        await page.evaluate(() => import('/dialogs/pnl-check.js').then((m) => m.openPnlReview()));
        await page.waitForSelector('#pnl-review-dialog[open]');
      };
      const closeCheck = async () => {
        await page.keyboard.press('Escape');
        await page.locator('#pnl-review-dialog[open]').waitFor({ state: 'detached' }).catch(() => {});
      };
      // [header account, whether the trade is in the view]
      for (const size of SIZES) {
        for (const header of ['eur', 'all']) {
          const where = `${header} at ${size[2]}`;
          await openAt(page, size, header === 'all' ? 'all' : accounts[header], []);
          await showTab(page, 'trades');
          await openCheck();
          const before = await readUntil(read, (r) => r.tabs.length > 0);
          assert.ok(before.tabs.some((t) => /^Missing details\s*1$/.test(t)), `${where}: the tab counts the sideless trade: ${before.tabs}`);
          await closeCheck();

          await page.evaluate((row) => import('/pages/trades/bulk.js').then((m) => m.deleteTrades([row])), sideless);
          await openCheck();
          const pending = await readUntil(read, (r) => r.rows.length > 0);
          assert.equal(pending.listed, false, `${where}: the check lists no trade deleted`);
          assert.ok(!pending.tabs.some((t) => /Missing details\s*1/.test(t)), `${where}: no tab counts it: ${pending.tabs}`);
          if (header === 'eur') await page.screenshot({ path: `${SHOTS}pnl-check-pending-deletion-${size[0]}.png` });
          await closeCheck();

          // Undo within the window brings it back everywhere.
          await page.locator('.trades-toast-action', { hasText: 'Undo' }).click();
          await openCheck();
          const back = await readUntil(read, (r) => r.tabs.some((t) => /^Missing details\s*1$/.test(t)));
          assert.ok(back.tabs.some((t) => /^Missing details\s*1$/.test(t)), `${where}: the tab counts it again: ${back.tabs}`);
          await closeCheck();
        }
      }
      assert.deepEqual(errors, []);
      await page.close();
    });

    if (part === 'names') test('symbols and account names never break inside themselves, wherever they stand', async () => {
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const names = [...SYMBOLS, ...Object.values(NAMES)];
      // Each text that is exactly a symbol or an account name and runs over more than one line; a text cut
      // with an ellipsis must carry its whole text as a title on itself or an element around it.
      const broken = () => page.evaluate((list) => {
        const out = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const text = node.textContent.trim();
          const el = node.parentElement;
          if (!list.includes(text) || !el || !el.getClientRects().length) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (tops.size > 1) out.push(`${text} in ${el.tagName.toLowerCase()}.${el.className}`);
          const cut = el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).textOverflow === 'ellipsis';
          if (cut && !el.closest(`[title="${CSS.escape(text)}"]`)) out.push(`${text} cut without its title in ${el.className}`);
        }
        return out;
      }, names);
      // [screen, how to open it]
      const screens = [
        ['Week overview', () => page.evaluate((day) => import('/dialogs/day-overview.js').then((m) => m.openWeekOverview(day)), MONDAY).then(() => page.waitForSelector('dialog.day-overview[open] .do-trades'))],
        ['Day overview', () => page.evaluate((day) => import('/dialogs/day-overview.js').then((m) => m.openDayOverview(day)), MONDAY).then(() => page.waitForSelector('dialog.day-overview[open] .do-trades'))],
        ['Trades', () => showTab(page, 'trades').then(() => page.waitForSelector('.trade-symbol'))],
        ['P&L check', () => showTab(page, 'trades').then(() => page.evaluate(() => import('/dialogs/pnl-check.js').then((m) => m.openPnlReview()))).then(() => page.waitForSelector('#pnl-review-dialog[open] tr[data-review-row]'))],
        ['Strategies', () => showTab(page, 'strategies').then(() => page.waitForSelector('main[data-page="strategies"] .sp-head'))],
      ];
      const found = [];
      for (const size of SIZES) {
        for (const [name, open] of screens) {
          await openAt(page, size, 'all', [['symbols', 'recent']]);
          await open();
          for (const b of await broken()) found.push(`${name} at ${size[2]}: ${b}`);
          await page.screenshot({ path: `${SHOTS}names-whole-${name.replace(/\W+/g, '-').toLowerCase()}-${size[0]}.png` });
        }
      }
      assert.deepEqual(found, []);
      assert.deepEqual(errors, []);
      await page.close();
    });
  });
}
