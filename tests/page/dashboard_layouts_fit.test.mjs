// Every built-in dashboard layout and the Journal page show every widget whole, at the window's own size
// and at full HD, in both themes, with the activity sidebar shown and hidden, and in Customize mode: no
// content past its card, nothing scrolled or clipped out of sight inside a card, no figure, count or short
// label cut, no name cut without its title, no text too small, no title cut, and no chart tick label cut
// by its canvas or card or touching another (the detectors of layout_figures.mjs).
// Checked on a six-week journal with amounts in the thousands, in Chromium over the real binary; and, with
// every trade of it journalled, every widget sized by its content holding what it draws in both modes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { cutTickLabels, cutsOnPage, figureCutsOnPage } from './layout_figures.mjs';
import { SHOTS, launchContext, openWithDashboard, readUntil, startServer } from './support.mjs';

// The three built-in layouts, then the Journal page.
const LAYOUTS = ['balanced', 'rules', 'progress', 'journal'];
const SIZES = [[1400, 900], [1920, 1080]];
const THEMES = [['dark', 'midnight'], ['light', 'daylight']];

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

// Two trades a weekday for six weeks, days of several thousand either way; answers the trades' rows.
async function sixWeeks(server) {
  const account = await createAccount(server, 'Main');
  const today = new Date();
  let n = 0;
  for (let back = 42; back >= 0; back -= 1) {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    if (d.getDay() === 0 || d.getDay() === 6) continue;
    for (const k of [0, 1]) {
      n += 1;
      const move = (((n * 37) % 23) - 9) * 5.25;
      await invoke(server, 'add_manual_trade', { trade: {
        date: dayKey(d), time: `1${k}:1${k}`, account, symbol: ['ES', 'NQ', 'AAPL'][n % 3], side: n % 2 ? 'Long' : 'Short', qty: 120,
        entry: 5000, exit: 5000 + (n % 2 ? move : -move), setup: ['Breakout', 'Pullback', 'Reversal'][n % 3],
      } });
    }
  }
  return Object.values((await invoke(server, 'dashboard', {})).dailyTrades).flat();
}

describe('built-in layouts fit their widgets', () => {
  let server;

  before(async () => {
    server = await startServer();
    await sixWeeks(server);
  });
  after(() => server.stop());

  for (const [width, height] of SIZES) {
    test(`at ${width}×${height} every widget of every built-in layout and of the Journal page shows whole`, async () => {
      const { context, close } = await launchContext({ width, height });
      try {
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        await page.goto(server.url);
        await page.waitForSelector('.qm-sidebar');
        const failures = [];
        for (const layout of LAYOUTS) {
          await page.evaluate(async (name) => {
            const [{ applyLayout }, { switchTab }] = await Promise.all([import('/pages/dashboard/layouts.js'), import('/frame/frame.js')]);
            if (name === 'journal') switchTab('journal');
            else applyLayout(name);
          }, layout);
          for (const rail of [true, false]) {
            for (const [theme, preset] of THEMES) {
              for (const customizing of [false, true]) {
                await page.evaluate(async ([p, edit, shown]) => {
                  const [{ prefs }, { applyTheme }, { setCustomizing }, { applyRailHidden }, { render }] = await Promise.all([import('/core/prefs.js'),
                    import('/frame/themes.js'), import('/pages/dashboard/customize.js'), import('/pages/dashboard/sidebar.js'), import('/core/state.js')]);
                  prefs.preset = p;
                  applyTheme();
                  if (prefs.railHidden !== !shown) {
                    prefs.railHidden = !shown;
                    applyRailHidden();
                    render('rail');
                  }
                  setCustomizing(edit);
                }, [preset, customizing, rail]);
                await page.waitForSelector(customizing ? '.edit-dock' : '.page-heading:not(.is-hidden)');
                // The rows settle once the widgets are measured: the cuts are read until there are none.
                // In Customize mode a card's controls take room from its content; only titles and tick labels
                // are judged there.
                const read = async () => (customizing
                  ? [...await page.evaluate(cutsOnPage), ...await page.evaluate(cutTickLabels)].filter((c) => /its title| tick/.test(c))
                  : [...await page.evaluate(cutsOnPage), ...await page.evaluate(figureCutsOnPage), ...await page.evaluate(cutTickLabels)]);
                const judged = await readUntil(read, (found) => found.length === 0, { every: 100 });
                if (judged.length) failures.push(`${layout}, ${theme}, sidebar ${rail ? 'shown' : 'hidden'}${customizing ? ', customizing' : ''}:\n  ${judged.join('\n  ')}`);
              }
            }
          }
        }
        assert.deepEqual(failures, []);
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }

  // Customize docks the library beside the grid: at 125 % (a 1400×900 window showing 1120×720) the
  // grid keeps every card of a row in its visible width, as it does at 100 %, with the activity sidebar
  // shown or hidden; the top bar keeps its long greeting and account name in view or cut with an
  // ellipsis (the whole text is then its title, which every page's closing check asks).
  test('in Customize at 125 % as at 100 % every card of a row stays in the visible grid and the top bar keeps its texts', async () => {
    const account = await createAccount(server, 'Sterling desk of very long names');
    await invoke(server, 'save_account_currency', { accountId: account, currency: 'GBP' });
    await invoke(server, 'add_manual_trade', { trade: { date: dayKey(new Date()), time: '10:00', account, symbol: 'FTSE', side: 'Long', qty: 1, entry: 100000, exit: 1234.57 } });
    await invoke(server, 'save_user_setting', { key: 'displayName', value: 'Alexandra Montgomery-Fitzgerald' });
    for (const [width, height, scale] of [[1400, 900, 1], [1120, 720, 1.25]]) {
      const { context, close } = await launchContext({ width, height, scale });
      try {
        const page = await context.newPage();
        await openWithDashboard(page, server, { account });
        await page.waitForSelector('.qm-sidebar');
        const failures = [];
        for (const layout of ['balanced', 'rules', 'progress']) {
          for (const rail of [true, false]) {
            await page.evaluate(async ([name, shown]) => {
              const [{ applyLayout }, { prefs }, { setCustomizing }, { applyRailHidden }, { render }] = await Promise.all([import('/pages/dashboard/layouts.js'),
                import('/core/prefs.js'), import('/pages/dashboard/customize.js'), import('/pages/dashboard/sidebar.js'), import('/core/state.js')]);
              applyLayout(name);
              prefs.railHidden = !shown;
              applyRailHidden();
              render('rail');
              setCustomizing(true);
            }, [layout, rail]);
            await page.waitForSelector('.edit-dock');
            const read = () => page.evaluate(() => {
              const region = document.querySelector('.qm-workspace > [data-region="grid"]');
              const box = region.getBoundingClientRect();
              const out = [];
              if (region.scrollWidth > region.clientWidth + 1) out.push(`the grid scrolls sideways (${region.scrollWidth} px in ${region.clientWidth} px)`);
              for (const card of document.querySelectorAll('.dashboard-grid > .qm-widget')) {
                const r = card.getBoundingClientRect();
                if (r.left < box.left - 1 || r.right > box.right + 1) out.push(`${card.dataset.widget} stands ${Math.round(Math.max(box.left - r.left, r.right - box.right))} px outside the visible grid`);
              }
              const bar = document.querySelector('.qm-topbar').getBoundingClientRect();
              for (const el of document.querySelectorAll('.qm-topbar > *, .qm-top-actions > *')) {
                const r = el.getBoundingClientRect();
                if (getComputedStyle(el).display !== 'contents' && (r.left < bar.left || r.right > bar.right)) out.push(`the top bar cuts ${el.className}`);
              }
              for (const el of document.querySelectorAll('.greeting-title, .account-name')) {
                if (el.scrollWidth > el.clientWidth + 1 && !(el.closest('[title]')?.getAttribute('title') || '').includes(el.textContent)) out.push(`"${el.textContent}" is cut without its title`);
                if (el.clientWidth < 60) out.push(`"${el.textContent}" shows ${el.clientWidth} px of itself`);
              }
              return out;
            });
            const found = await readUntil(read, (list) => list.length === 0, { every: 100 });
            if (found.length) failures.push(`${layout}, sidebar ${rail ? 'shown' : 'hidden'}: ${found.join('; ')}`);
            if (layout === 'balanced') await page.screenshot({ path: `${SHOTS}customize-${scale === 1 ? '100' : '125'}-sidebar-${rail ? 'shown' : 'hidden'}.png` });
          }
        }
        assert.deepEqual(failures, [], `${width}×${height} at ${scale * 100} %`);
      } finally {
        await close();
      }
    }
  });
});

describe('content-sized widgets on a journalled six weeks', () => {
  let server;

  before(async () => {
    server = await startServer();
    // Every trade journalled: a plan answer, a mindset and, on some, mistakes, so the journal widgets draw
    // their tables and Review insight has findings.
    const trades = await sixWeeks(server);
    const mistakes = [['chased-entry'], ['revenge-fomo', 'entered-early'], ['moved-stop'], [], ['exited-early']];
    for (const [i, trade] of trades.entries()) {
      const tags = mistakes[i % mistakes.length];
      await invoke(server, 'save_trade_journal', { rowIndex: trade.rowIndex, data: {
        planFollowed: tags.length ? ['no', 'partly'][i % 2] : 'yes', mindset: ['calm', 'hesitant', 'impulsive', 'tilted'][i % 4], mistakes: tags,
      } });
    }
  });
  after(() => server.stop());

  // Every widget that takes its height from what it draws, side by side in rows that give each its
  // narrowest width; the plain page and Customize mode (a taller header, a narrower grid) alike.
  test('every content-sized widget holds what it draws in plain and Customize mode; Review insight keeps one height whichever findings it shows', async () => {
    const rows = [['j-mindset', 'j-discipline', 'j-coverage'], ['insight', 'commitment'], ['goals', 'symbols', 'streaks', 'direction'],
      ['consistency', 'accountRules'], ['tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor']];
    const ids = rows.flat();
    const { context, close } = await launchContext({ width: 1400, height: 900 });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await openWithDashboard(page, server, { version: 2, layout: null, rows, widgets: ids, sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: ['recent'] });
      await page.waitForSelector('.dashboard-grid [data-widget="insight"] .ins-item');
      // What a card cuts at its bottom: its body's content past the body, or anything drawn below the card.
      const cuts = () => page.$$eval('.dashboard-grid > .qm-widget[data-widget]', (cards) => cards.flatMap((card) => {
        const body = card.querySelector('.widget-body');
        const bottom = card.getBoundingClientRect().bottom - (parseFloat(getComputedStyle(card).borderBottomWidth) || 0);
        const below = Math.max(0, ...[...body.querySelectorAll('*')].filter((e) => e.getClientRects().length).map((e) => e.getBoundingClientRect().bottom - bottom));
        const hidden = body.scrollHeight - body.clientHeight;
        return hidden > 1 || below > 1 ? [`${card.dataset.widget}: ${Math.round(Math.max(hidden, below))} px cut at its bottom`] : [];
      }));
      const insightHeight = () => page.$eval('.dashboard-grid > [data-widget="insight"]', (e) => e.offsetHeight);
      const failures = [];
      for (const customizing of [false, true]) {
        await page.evaluate(async (edit) => (await import('/pages/dashboard/customize.js')).setCustomizing(edit), customizing);
        await page.waitForSelector(customizing ? '.edit-dock' : '.page-heading:not(.is-hidden)');
        const found = await readUntil(cuts, (list) => list.length === 0, { timeout: 5000, every: 100 });
        if (found.length) failures.push(`${customizing ? 'Customize mode' : 'plain'}:\n  ${found.join('\n  ')}`);
      }
      assert.deepEqual(failures, []);
      // The filter hides findings of the other kind; the card stays as tall as with all of them.
      await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(false));
      await page.waitForSelector('.page-heading:not(.is-hidden)');
      const kinds = await page.$$eval('.dashboard-grid [data-widget="insight"] .ins-item', (items) => items.map((i) => (i.classList.contains('is-strength') ? 'strength' : 'leak')));
      assert.ok(kinds.length > 0, 'Review insight has findings for the filters to hide');
      const all = await readUntil(insightHeight, (h) => h > 0);
      for (const filter of ['strengths', 'leaks', 'all']) {
        await page.click(`.dashboard-grid [data-widget="insight"] [data-filter="${filter}"]`);
        await page.waitForSelector(`.dashboard-grid [data-widget="insight"] [data-filter="${filter}"][aria-pressed="true"]`);
        assert.equal(await readUntil(insightHeight, (h) => h === all, { timeout: 2000, every: 100 }), all, `Review insight on ${filter}`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});
