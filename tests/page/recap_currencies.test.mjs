// Recaps, their stories and the Showcase add up every account, in Chromium over the real binary: with a
// dollar, a euro and a pound account, each figure reads the currency of the trades it adds up (none when
// they mix) and each trade its account's, whichever account the header shows.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, markUnlocksSeen, setBalance } from './commands.mjs';
import { SHOTS, openWithDashboard, readUntil, shootThemes, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';
import { shareCardData } from '../../frontend/pages/recaps/card-model.js';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

// Week 49 of 2026 runs from Monday 30 November to Sunday 6 December; November 2025 holds dollars only.
const WEEK = '2026-W49';
const MONTH = '2025-11';
const POUND_DAY = '2026-12-02';

describe('recap, story and Showcase figures in the currency of their trades', () => {
  let server;
  let browser;
  const accounts = {};
  let best;
  const today = dayKey(new Date());

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    for (const [key, name, code] of [['usd', 'Dollar desk', 'USD'], ['eur', 'Euro desk', 'EUR'], ['gbp', 'Pound desk', 'GBP']]) {
      accounts[key] = await createAccount(server, name);
      await invoke(server, 'save_account_currency', { accountId: accounts[key], currency: code });
    }
    const add = async (key, date, time, pnl) => (await invoke(server, 'add_manual_trade', {
      trade: { date, time, account: accounts[key], symbol: 'XYZ', side: 'Long', qty: 1, multiplier: 1, entry: 200000, exit: 200000 + pnl },
    })).rowIndex;
    best = await add('usd', '2026-11-30', '09:30', 12345.55);
    await add('eur', '2026-12-01', '09:30', 1520.5);
    await add('gbp', POUND_DAY, '09:30', 150.4);
    const oversized = await add('usd', '2026-12-03', '09:30', -2000);
    await invoke(server, 'save_trade_journal', { rowIndex: oversized, data: { planFollowed: 'no', mistakes: ['oversized'] } });
    await add('usd', '2025-11-12', '09:30', 300);
    await add('usd', '2025-11-13', '09:30', -22.21);
    await add('usd', today, '10:00', 12.34);
    await add('eur', today, '11:00', 3.16);
    for (const [period, periodKey] of [['daily', POUND_DAY], ['weekly', WEEK], ['monthly', MONTH]]) {
      await invoke(server, 'save_recap', { recap: { period, periodKey, rating: period === 'daily' ? 4 : null, wentWell: 'Waited', improve: '', focus: '', notes: '' } });
    }
    await invoke(server, 'add_to_showcase', { rowIndex: best, kind: 'trade', settings: {}, note: null });
    await markUnlocksSeen(server);
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the timeline, the Today card, the day and week recaps, the share card, the weekly question and the Showcase under each header choice', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // Every text a canvas draws, so the drawn cards can be read.
    await page.addInitScript(() => {
      window.drawnTexts = [];
      const fill = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
        window.drawnTexts.push(String(text));
        return fill.call(this, text, ...rest);
      };
    });
    const texts = (selector) => page.locator(selector).allTextContents();
    const stepIs = (step) => page.waitForFunction((s) => document.querySelector(`dialog.recap-dialog[open] .rf-stage[data-step="${s}"]`), step);
    // A written recap opens read-only; Edit runs it again from its first step.
    const openFlow = async (period, key) => {
      await page.evaluate(([p, k]) => import('/pages/recaps/editor.js').then((m) => m.openRecap(p, k, { edit: true })), [period, key]);
      await stepIs('net');
    };
    const closeFlow = async () => {
      await page.keyboard.press('Escape');
      await page.locator('dialog.recap-dialog[open]').waitFor({ state: 'detached' });
    };
    const drawn = () => page.evaluate(() => window.drawnTexts.slice());

    // A wrong symbol on any of these reads as another account's money.
    const elsewhere = (text) => ['$', '€', '£', ''].map((symbol) => text.replace(/[$€£]|(?<=[+-])(?=\d)/, symbol)).filter((t) => t !== text);

    for (const header of ['all', 'usd', 'eur', 'gbp']) {
      const account = header === 'all' ? 'all' : accounts[header];
      await openWithDashboard(page, server, { version: 2, account });
      await page.waitForSelector('.qm-sidebar');

      await page.click('[data-tab="journal"]');
      await page.waitForSelector('.today-panel .tp-recaps .rcp-card[data-period="daily"]');
      const timeline = await readUntil(() => page.locator('.notes-timeline .nt-row').evaluateAll((rows) => Object.fromEntries(rows.map((r) => [r.dataset.key, r.querySelector('.nt-pnl').textContent]))), (r) => Object.keys(r).length === 3);
      assert.deepEqual(timeline, { [POUND_DAY]: '+£150.40', [WEEK]: '+12,016.45', [MONTH]: '+$277.79' }, `${header}: the Notes timeline`);
      assert.equal(await page.locator('.tp-recaps .rcp-card[data-period="daily"] small').textContent(), '2 trades today · +15.50', `${header}: the Today card`);
      if (header === 'gbp') {
        await page.locator('.notes-timeline').scrollIntoViewIfNeeded();
        await shootThemes(page, 'recap-currencies-journal');
      }

      await openFlow('daily', today);
      assert.equal(await page.locator('.rf-net .rf-big').textContent(), '+15.50', `${header}: the day's net result`);
      assert.deepEqual(await texts('.rf-net .rf-trade .rf-pnl'), ['+$12.34', '+€3.16'], `${header}: the day's trades`);
      await closeFlow();

      await openFlow('weekly', WEEK);
      assert.equal(await page.locator('.rf-net .rf-big').textContent(), '+12,016.45', `${header}: the week's net result`);
      assert.deepEqual(await texts('.rf-net .rf-trade .rf-pnl'), ['+$12,345.55', '+€1,520.50', '+£150.40', '-$2,000.00'], `${header}: the week's trades`);
      if (header === 'gbp') await shootThemes(page, 'recap-currencies-week-net');
      await page.keyboard.press('ArrowRight');
      await stepIs('days');
      assert.deepEqual(await texts('.rf-bars-beat .rf-bar-value'), ['+$12,345.55', '+€1,520.50', '+£150.40', '-$2,000.00'], `${header}: the week's days`);
      assert.equal(await page.locator('.rf-bars-beat .rf-line span').first().textContent(), '+12,016.45', `${header}: the days' total`);
      await page.keyboard.press('ArrowRight');
      await stepIs('best');
      assert.equal(await page.locator('.rf-best .rf-big').textContent(), '+$12,345.55', `${header}: the best trade`);
      await page.evaluate(() => { window.drawnTexts = []; });
      await page.keyboard.press('ArrowRight');
      await stepIs('card');
      const shareTexts = ['+12,016.45', '+$12,345.55'];
      const card = await readUntil(drawn, (d) => shareTexts.every((t) => d.includes(t)), { timeout: 15000 });
      for (const want of shareTexts) {
        assert.ok(card.includes(want), `${header}: the share card reads ${want}`);
        for (const wrong of elsewhere(want)) assert.ok(!card.includes(wrong), `${header}: the share card never reads ${wrong}`);
      }
      if (header === 'gbp') await shootThemes(page, 'recap-currencies-share-card');
      await page.click('.rf-skip-beats');
      await stepIs('wentWell');
      await page.click('.rf-next');
      await stepIs('improve');
      assert.match(await page.locator('.rf-prompt').textContent(), /^Oversized showed up on 1 trade and made -\$2,000\.00\./, `${header}: the weekly question`);
      await closeFlow();

      await page.evaluate(() => { window.drawnTexts = []; });
      await page.click('.qm-sidebar [data-tab="showcase"]');
      await page.waitForSelector('.sc-tile');
      const tiles = await page.locator('.sc-tile-open').evaluateAll((t) => Object.fromEntries(t.map((b) => [b.dataset.card, b.getAttribute('aria-label')])));
      assert.match(tiles[`trade-${best}`], /^Trade: XYZ Long, \+\$12,345\.55$/, `${header}: the trade tile`);
      assert.match(tiles[`monthly-results-${MONTH}`], /^Monthly: .*, \+\$277\.79$/, `${header}: the monthly tile`);
      assert.match(tiles[`weekly-results-${WEEK}`], /^Weekly: .*, \+12,016\.45$/, `${header}: the weekly tile`);
      const cards = await readUntil(drawn, (d) => d.includes('+$277.79') && d.includes('+12,016.45'), { timeout: 15000 });
      for (const want of ['+$277.79', '+12,016.45', '+$300.00']) {
        for (const wrong of elsewhere(want)) assert.ok(!cards.includes(wrong), `${header}: the drawn cards never read ${wrong}`);
      }
      if (header === 'gbp') await shootThemes(page, 'recap-currencies-showcase');
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A figure that adds trades of several currencies is written without a symbol: the beat or card that
  // shows it says why, as the pages do; one of a single currency says nothing. Whichever account the
  // header shows, since a recap adds every account.
  test('the mixed-currency note on every recap beat and card that adds currencies, and on none other', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const NOTE = "Accounts use different currencies; totals aren't converted.";
    const noteIn = (selector) => page.evaluate((sel) => {
      const note = document.querySelector(`${sel} .currency-notice`);
      return note && note.getClientRects().length ? note.textContent.trim() : null;
    }, selector);
    const stepIs = (step) => page.waitForSelector(`dialog.recap-dialog[open] .rf-stage[data-step="${step}"]`);
    // [period, key, the beats to read in order: [step, selector, mixed]]
    const flows = [
      ['daily', today, [['net', '.rf-net', true]]],
      ['daily', POUND_DAY, [['net', '.rf-net', false]]],
      ['weekly', WEEK, [['net', '.rf-net', true], ['days', '.rf-bars-beat', true], ['card', '.rf-card-beat', true]]],
      ['monthly', MONTH, [['net', '.rf-net', false]]],
    ];
    for (const [width, height] of [[1400, 900], [700, 900], [1120, 720]]) {
      await page.setViewportSize({ width, height });
      for (const header of ['usd', 'all']) {
        const where = `${header} at ${width} px`;
        await openWithDashboard(page, server, { version: 2, account: header === 'all' ? 'all' : accounts[header] });
        await page.waitForSelector('.qm-sidebar');
        await page.click('[data-tab="journal"]');
        await page.waitForSelector('.today-panel .tp-recaps .rcp-card[data-period="daily"]');
        await readUntil(() => page.locator('.notes-timeline .nt-row').count(), (n) => n === 3);
        assert.equal(await noteIn('.tp-recaps .rcp-card[data-period="daily"]'), NOTE, `${where}: the Today card adds dollars and euros`);
        assert.equal(await noteIn('.notes-timeline .nt-list'), NOTE, `${where}: the timeline lists the week's mixed net`);
        if (header === 'usd') await page.screenshot({ path: `${SHOTS}recap-note-journal-${width}.png` });
        for (const [period, key, beats] of flows) {
          await page.evaluate(([p, k]) => import('/pages/recaps/editor.js').then((m) => m.openRecap(p, k, { edit: true })), [period, key]);
          for (const [i, [step, selector, mixed]] of beats.entries()) {
            if (i) {
              for (let n = 0; n < 8 && !(await page.locator(`.rf-stage[data-step="${step}"]`).count()); n += 1) await page.keyboard.press('ArrowRight');
            }
            await stepIs(step);
            assert.equal(await noteIn(`.rf-stage ${selector}`), mixed ? NOTE : null, `${where}: the ${period} ${key} ${step} beat`);
            if (header === 'usd' && mixed) await page.screenshot({ path: `${SHOTS}recap-note-${period}-${step}-${width}.png` });
          }
          await page.keyboard.press('Escape');
          await page.locator('dialog.recap-dialog[open]').waitFor({ state: 'detached' });
        }
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// The month's equity beat over $150,000, €40,000 and £25,000 of starting balances: it adds every account's
// balance as the dashboard's equity does, so it names no currency and says so, and it adds the trades' own
// amounts and rounds once, so December ends on the dashboard's cent. A week's card reads one average.
describe('the equity beat and the card averages over three currencies', () => {
  let server;
  let browser;
  const accounts = {};

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    const balances = { usd: 150000, eur: 40000, gbp: 25000 };
    for (const [key, name, code] of [['usd', 'Dollar desk', 'USD'], ['eur', 'Euro desk', 'EUR'], ['gbp', 'Pound desk', 'GBP']]) {
      accounts[key] = await createAccount(server, name);
      await invoke(server, 'save_account_currency', { accountId: accounts[key], currency: code });
      await setBalance(server, accounts[key], balances[key]);
    }
    // Imported with their own P&L, so amounts of a tenth of a cent stay as they are.
    const load = async (key, rows) => {
      const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L',
        ...rows.map(([at, pnl]) => [at, at, 'XYZ', 'Long', 1, 10, 10, pnl].join(','))].join('\n');
      const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
      await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false, accountId: accounts[key] });
    };
    // November: dollars only. December: +100.005 before it and +1,571.115 in it, two amounts that rounded
    // apart would end a cent high (216,671.13). The week of 7 December: +100 and +1.005, averaging 50.5025.
    await load('usd', [['2026-11-10 10:00:00', 100.005], ['2026-12-01 10:00:00', 100.005], ['2026-12-07 10:00:00', 100], ['2026-12-08 10:00:00', 1.005]]);
    await load('eur', [['2026-12-02 10:00:00', 1520.5]]);
    await load('gbp', [['2026-12-03 10:00:00', -150.395]]);
    await invoke(server, 'save_user_setting', { key: 'equityMode', value: 'equity' });
    await markUnlocksSeen(server);
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the equity beat against the dashboard\'s equity, and the week card\'s two averages', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openWithDashboard(page, server, { version: 2, account: 'all', rows: [['totalMini']], widgets: ['totalMini'], sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: [] });
    const equity = await readUntil(() => page.evaluate(() => document.querySelector('.dashboard-grid [data-widget="totalMini"] .chart-total')?.dataset.final ?? ''), (t) => t !== '');
    assert.equal(equity, '216,671.12', 'the dashboard adds every exact amount to the balances and rounds once');

    const beat = async (month) => {
      await page.evaluate((k) => import('/pages/recaps/editor.js').then((m) => m.openRecap('monthly', k)), month);
      await page.waitForSelector('dialog.recap-dialog[open] .rf-stage[data-step]');
      for (let i = 0; i < 6 && !(await page.locator('.rf-stage[data-step="equity"]').count()); i += 1) await page.keyboard.press('ArrowRight');
      await page.waitForSelector('.rf-stage[data-step="equity"] .rf-eq-end');
      return page.evaluate(() => ({
        end: document.querySelector('.rf-eq-end').textContent,
        chips: [...document.querySelectorAll('.rf-equity .rf-chip')].map((c) => c.textContent),
        note: document.querySelector('.rf-equity .currency-notice')?.textContent.trim() ?? null,
      }));
    };
    const note = "Accounts use different currencies; totals aren't converted.";
    const cases = [
      // A month of dollar trades still adds the euro and pound balances: no symbol, and the note.
      ['2026-11', { end: '215,100.01', chips: ['Start 215,000.00', 'This month +$100.01'], note }],
      // Last month's P&L adds dollars only and takes them.
      ['2026-12', { end: equity, chips: ['Start 215,100.01', 'This month +1,571.12', 'Last month +$100.01'], note }],
    ];
    for (const [month, want] of cases) {
      const shown = await beat(month);
      await shootThemes(page, `recap-equity-beat-${month}-1400`);
      await page.setViewportSize({ width: 700, height: 900 });
      await page.screenshot({ path: `${SHOTS}recap-equity-beat-${month}-700.png` });
      await page.setViewportSize({ width: 1400, height: 900 });
      assert.deepEqual(shown, want, month);
      await page.keyboard.press('Escape');
      await page.locator('dialog.recap-dialog[open]').waitFor({ state: 'detached' });
    }

    // The week's card from the real story: the average win and the average trade are one exact mean.
    const data = await invoke(server, 'read_recap', { period: 'weekly', periodKey: '2026-W50' });
    const card = shareCardData({ period: 'weekly', key: '2026-W50', data });
    assert.deepEqual([card.stats[3].value, card.stats[3].sub], ['$50.50 / —', '+$50.50 a trade']);
    const showcase = await invoke(server, 'read_recap_card', { period: 'weekly', periodKey: '2026-W50' });
    assert.equal(showcase.results.avgTrade, 50.5);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
