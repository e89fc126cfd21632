// The journal buttons outside the Journal page, in Chromium over the real binary: Recent trades' "Journal"
// and the day overview's "Journal" and "Journal all ({n})" open the journal session of the trade's day with
// that trade (or the first one to journal) current, never the trade detail; a journalled trade shows a tick.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

const HOSTILE = '<img src=x onerror=__pwned=1>';
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

/** A local date some days before today. */
function daysAgo(n) {
  const d = new Date();
  d.setDate(d.getDate() - n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

async function openDash(server, browser) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('.dashboard-grid');
  await page.evaluate(async () => {
    const [overview, journal] = await Promise.all([import('/dialogs/day-overview.js'), import('/pages/journal/session-state.js')]);
    window.qm = { ...overview, ...journal };
  });
  return { page, errors };
}

// The journal session on show: its open state, the trade current and its day.
const session = (page) => page.evaluate(() => ({
  open: Boolean(document.querySelector('#journal-card-dialog[open]')),
  row: qm.currentRowIndex(),
  detail: Boolean(document.querySelector('dialog.trade-detail-dialog[open], dialog.trade-detail[open]')),
  overview: Boolean(document.querySelector('dialog.day-overview[open]')),
}));

describe('journal buttons open the journal session', () => {
  let server;
  let browser;
  const rows = {};
  const day = daysAgo(2);
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, entry: 100, ...t } })).rowIndex;
    rows.done = await add({ date: day, time: '09:30', symbol: 'ES', exit: 104 });
    rows.first = await add({ date: day, time: '10:15', symbol: HOSTILE, exit: 98 });
    rows.second = await add({ date: day, time: '11:00', symbol: 'CL', exit: 101 });
    rows.other = await add({ date: daysAgo(1), time: '09:45', symbol: 'NQ', exit: 99 });
    await invoke(server, 'save_trade_journal', { rowIndex: rows.done, data: { emotionalState: 'Calm', planFollowed: 'yes' } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('Recent trades: "Journal" opens the session of the trade\'s day on that trade', async () => {
    const { page, errors } = await openDash(server, browser);
    await page.click(`.rt-journal[data-row="${rows.second}"]`);
    await page.waitForSelector('#journal-card-dialog[open]');
    assert.deepEqual(await session(page), { open: true, row: rows.second, detail: false, overview: false });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the day overview: a tick for a journalled trade, "Journal" and "Journal all" open the day\'s session', async () => {
    const { page, errors } = await openDash(server, browser);
    // [the button pressed, the trade current in the session]
    const cases = [
      [`dialog.day-overview [data-action="dw-day-journal"][data-row="${rows.second}"]`, rows.second],
      ['dialog.day-overview [data-action="dw-day-journal-all"]', rows.first],
    ];
    for (const [button, row] of cases) {
      await page.evaluate((d) => qm.openDayOverview(d), day);
      await page.waitForSelector('dialog.day-overview[open] .do-trades');
      assert.equal(await page.textContent('dialog.day-overview .do-journal-all'), 'Journal all (2)');
      assert.equal(await page.getAttribute(`dialog.day-overview .do-trades tr:has([data-row="${rows.done}"]) .do-journal span`, 'title'), 'Journalled');
      await page.click(button);
      await page.waitForSelector('#journal-card-dialog[open]');
      assert.deepEqual(await session(page), { open: true, row, detail: false, overview: false }, button);
      await page.evaluate(() => document.querySelector('#journal-card-dialog').close());
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // The overview with its journal column in both themes, in a small window at 125 %.
    const small = await browser.context.newPage();
    await small.setViewportSize({ width: 800, height: 600 });
    const cdp = await small.context().newCDPSession(small);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1.25, mobile: false });
    await small.goto(server.url);
    await small.waitForSelector('.dashboard-grid');
    for (const [theme, name] of [['midnight', 'dark'], ['daylight', 'light']]) {
      await small.evaluate(async ([t, d]) => {
        await (await import('/dialogs/appearance.js')).chooseTheme(t);
        (await import('/dialogs/day-overview.js')).openDayOverview(d);
      }, [theme, day]);
      await small.waitForSelector('dialog.day-overview[open] .do-trades');
      await small.screenshot({ path: `${SHOTS}day-overview-journal-${name}.png` });
    }
    await small.close();
    assert.deepEqual(errors, []);
    await page.close();
  });
});
