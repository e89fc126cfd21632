// Every widget of the catalog fits wherever it can stand, in the other places: a card holding the four
// P&L figures at each width, the activity sidebar holding every widget it may hold, and a sample at
// 1920×1080 (the machinery and the cases are in catalog_fit.mjs). The day overview of a day holding a long symbol and a long strategy
// keeps its trades in their card.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';

import { DIGIT_STRATEGY, LONG_STRATEGIES, PERP_SYMBOL } from './catalog_journal.mjs';
import { SHOTS, ZOOMED, catalogFitSuite, sizeName } from './catalog_fit.mjs';
import { createAccount, invoke, markUnlocksSeen } from './commands.mjs';
import { dialogParts } from './dialog_fit.mjs';
import { launchContext, openWithDashboard } from './support.mjs';

catalogFitSuite('places', 'a card of the four P&L figures, the sidebar and full HD', (suite) => {
  // A futures contract's 23-character symbol and a 39-character strategy on one day: every cell of the
  // overview's Trades table stays inside its card, a cut text keeps its whole text as title, and each
  // row's Journal button can be pressed, at 1400×900 and at 125 %.
  test('the day overview of a day with a long symbol and a long strategy keeps its trades in their card', async () => {
    const account = await createAccount(suite().server, 'Day overview');
    const d = new Date();
    d.setDate(d.getDate() - 50);
    while (d.getDay() === 0 || d.getDay() === 6) d.setDate(d.getDate() - 1);
    const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    for (const [time, symbol, setup, exit] of [['09:42', 'CMEMINI_ESZ2026_CONTFUT', DIGIT_STRATEGY, 4987.5], ['10:15', PERP_SYMBOL, LONG_STRATEGIES[1], 5104.25]]) {
      await invoke(suite().server, 'add_manual_trade', { trade: { date: day, time, account, symbol, side: 'Long', qty: 1, entry: 5000, exit, setup } });
    }
    // What the cases above unlocked is celebrated already: no celebration takes the overview's place.
    await markUnlocksSeen(suite().server);
    for (const [width, height, scale] of [[1400, 900, 1], [...ZOOMED, 1.25]]) {
      const where = scale === 1 ? `${width}×${height}` : sizeName([width, height]);
      const { context, close } = await launchContext({ width, height, scale });
      try {
        const page = await context.newPage();
        await openWithDashboard(page, suite().server, { account: suite().seeded.account, widgets: ['totalMini'], rows: [['totalMini']], sidebarWidgets: [] });
        await page.evaluate(async (key) => (await import('/dialogs/day-overview.js')).openDayOverview(key), day);
        await page.waitForSelector('dialog.day-overview[open] .do-trades');
        const out = await page.evaluate(() => {
          const table = document.querySelector('dialog.day-overview .do-trades');
          const card = table.closest('.do-card').getBoundingClientRect();
          const faults = [];
          for (const cell of table.querySelectorAll('th, td')) {
            const r = cell.getBoundingClientRect();
            if (r.left < card.left - 0.5 || r.right > card.right + 0.5) faults.push(`"${cell.textContent}" runs ${Math.round(Math.max(card.left - r.left, r.right - card.right))} px out of its card`);
            for (const el of [cell, ...cell.querySelectorAll('*')]) {
              if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).textOverflow === 'ellipsis' && el.title !== el.textContent) faults.push(`"${el.textContent}" is cut without its title`);
            }
          }
          return { faults, names: [...table.querySelectorAll('tbody tr')].map((row) => row.textContent) };
        });
        assert.ok(out.names.some((text) => text.includes('CMEMINI_ESZ2026_CONTFUT') && text.includes(DIGIT_STRATEGY)), `${where}: ${out.names.join(' | ')}`);
        assert.deepEqual(out.faults, [], where);
        const rows = await page.$$eval('dialog.day-overview .do-trades tbody tr', (trs) => trs.map((tr, i) => (tr.querySelector('.do-journal-btn') ? i + 1 : 0)).filter(Boolean));
        assert.ok(rows.length >= 1, where);
        for (const n of rows) {
          const parts = await dialogParts(page, 'dialog.day-overview', { journal: `.do-trades tbody tr:nth-child(${n}) .do-journal-btn` });
          assert.deepEqual(parts, { inWindow: true, journal: true }, `${where}: the Journal button of row ${n} can be pressed`);
        }
        await page.locator('dialog.day-overview').screenshot({ path: join(SHOTS, 'places', `day-overview-long-names-${scale === 1 ? '100' : '125'}.png`) });
      } finally {
        await close();
      }
    }
  });
});
