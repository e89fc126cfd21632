// Widgets whose parts compare or outgrow their card, on a trader's real-sized numbers, in Chromium over
// the real binary: figures set side by side for comparison (Streaks' two sides, Mindset's rows, the
// averages of Risk & reward, Daily consistency and Long vs short) take one form together; one average
// rounds its half cent the same way in every widget; the Confluence checklist's two groups stand one over
// the other where side by side does not fit; and Personal goals past the tallest row scroll with a cue.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { LONG_STRATEGIES, seedCatalogJournal } from './catalog_journal.mjs';
import { createAccount, invoke } from './commands.mjs';
import { cutsOnPage, figureCutsOnPage } from './layout_figures.mjs';
import { SHOTS, launchContext, openWithDashboard, startServer } from './support.mjs';

/** The form a money figure is written in: whole with cents, short with one decimal, or short whole. */
const formOf = (text) => (/\.\d\d$/.test(text) ? 'full' : /\.\d[KMB]$/.test(text) ? 'one decimal' : /^[+-]?\$\d{1,3}$/.test(text) ? 'under 1,000' : 'whole');

/** Faults that the layout readers find in the given widgets. */
async function faultsOf(page, ids) {
  const lines = [...await page.evaluate(cutsOnPage), ...await page.evaluate(figureCutsOnPage)];
  return lines.filter((line) => ids.some((id) => line.startsWith(`${id}:`)));
}

describe('widgets that compare or outgrow their card', () => {
  let server;
  let browser;
  let context;
  let seeded;
  before(async () => {
    server = await startServer();
    ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
    seeded = await seedCatalogJournal(server);
    // Six more long-named goals beside the journal's own, most of them weekly and monthly so they show on any day of the week.
    const more = [['weekly', 'Write the weekly review before the Monday open'], ['weekly', 'No trades in the first five minutes, 10 days'],
      ['monthly', 'Withdraw 20% of the month’s net profit to savings'], ['monthly', 'Re-read the trading plan and the 3 rules on day 1'],
      ['monthly', 'Backtest one setup for 50 trades before live'], ['daily', 'Log the pre-market plan with levels by 09:15']];
    for (const [period, label] of more) await invoke(server, 'save_personal_goal', { id: null, period, label, enabled: true, weight: 1, suggestion: null });
    // Checklists for the journal's strategies, so the trades that ticked one of two confluences count as fewer.
    for (const name of LONG_STRATEGIES) await invoke(server, 'save_strategy', { name, description: '', confluences: ['Trend aligned', 'Level retest'], color: '#0a84ff', originalName: null });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  /**
   * Opens the dashboard on the seeded journal with the given rows and spans, the activity sidebar shown
   * or hidden, in plain or Customize mode, and waits for the cards to settle.
   */
  async function open({ rows, spans, sidebar = true, customizing = false, account = seeded.account, more = {}, within = context, width }) {
    const page = await within.newPage();
    if (width) await page.setViewportSize({ width, height: 900 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const ids = rows.flat();
    await openWithDashboard(page, server, {
      account, widgets: ids, rows, sizes: Object.fromEntries(ids.map((id) => [id, `span-${spans[id]}`])),
      sidebarWidgets: sidebar ? ['scoresOverview', 'goalsProgress', 'recent'] : [], railHidden: !sidebar, ...more,
    });
    await page.waitForSelector('.dashboard-grid .qm-widget');
    await page.waitForFunction(() => !document.documentElement.classList.contains('is-entering'));
    if (customizing) {
      await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(true));
      await page.waitForSelector('.edit-dock');
    }
    await page.evaluate(() => document.fonts.ready);
    // Settled: three frames in a row with the same boxes and texts.
    await page.waitForFunction(() => new Promise((resolve) => {
      const look = () => [...document.querySelectorAll('.dashboard-grid > .qm-widget')].map((c) => `${c.getBoundingClientRect().width}x${c.getBoundingClientRect().height}:${c.textContent.length}`).join(';');
      let last = look();
      let same = 0;
      const frame = () => {
        const now = look();
        same = now === last ? same + 1 : 0;
        last = now;
        if (same >= 3) resolve(true);
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }));
    return { page, errors };
  }

  test('figures set side by side for comparison take one form together, and stay whole', async () => {
    // The cases that cut one side short and left the other whole: narrow cards with the sidebar shown, in
    // Customize mode and plain; and a wide card, where both stand whole.
    const cases = [
      { name: 'Customize, sidebar, narrow', customizing: true, spans: { streaks: 3, direction: 3, risk: 3, consistency: 3, 'j-mindset': 4, 'j-coverage': 4, 'j-confluence': 4 } },
      { name: 'plain, sidebar, narrow', customizing: false, spans: { streaks: 3, direction: 3, risk: 3, consistency: 3, 'j-mindset': 4, 'j-coverage': 4, 'j-confluence': 4 } },
      { name: 'plain, wide', customizing: false, sidebar: false, spans: { streaks: 6, direction: 6, risk: 6, consistency: 6, 'j-mindset': 12 } },
    ];
    const groups = { streaks: '.st-pnl', direction: '.dir-pnl', risk: '.risk-amount', consistency: '.cons-avg', 'j-mindset': '.jw-net' };
    const forms = new Set();
    for (const c of cases) {
      const rows = c.spans.streaks === 3 ? [['streaks', 'direction', 'risk', 'consistency'], ['j-mindset', 'j-coverage', 'j-confluence']] : [['streaks', 'direction'], ['risk', 'consistency'], ['j-mindset']];
      const { page, errors } = await open({ rows, spans: c.spans, sidebar: c.sidebar !== false, customizing: c.customizing });
      await page.waitForSelector('.dashboard-grid .jw-net');
      for (const [id, figure] of Object.entries(groups)) {
        const texts = await page.locator(`.dashboard-grid > [data-widget="${id}"] ${figure}`).allTextContents();
        assert.ok(texts.length >= 2, `${c.name}, ${id}: ${texts.join(' | ')}`);
        // Under 1,000 an amount has no short form with a decimal; every other one reads in the form the rest take.
        const kinds = new Set(texts.map(formOf).filter((k) => k !== 'under 1,000'));
        assert.ok(kinds.size <= 1, `${c.name}, ${id}: ${texts.join(' | ')}`);
        kinds.forEach((k) => forms.add(k));
      }
      assert.deepEqual(await faultsOf(page, Object.keys(groups)), [], c.name);
      await page.locator('.dashboard-grid').screenshot({ path: `${SHOTS}comparison-figures-${c.name.replace(/[ ,]+/g, '-')}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
    // The narrow cards did need a short form, and the wide ones did not: the comparison was put to the test.
    assert.ok(forms.has('full') && forms.size >= 2, [...forms].join(', '));
  });

  // A Symbols card of about 626 px shows all six columns, which leave its P&L cell narrow: the amounts take
  // their short form, all the same, so the bars keep their length and stay in proportion.
  test('Symbols\' P&L bars stay proportional in a 626-pixel card, the amounts in one form', async () => {
    // Beside the sidebar a 1346-px window leaves the grid 948 px, where span 8 is 626 px wide.
    for (const [name, spans, sidebar, width] of [['span 6, sidebar hidden', { symbols: 6, drawdown: 6 }, false], ['span 8, sidebar shown', { symbols: 8, drawdown: 4 }, true, 1346]]) {
      const { page, errors } = await open({ rows: [['symbols', 'drawdown']], spans, sidebar, width });
      const card = page.locator('.dashboard-grid > [data-widget="symbols"]');
      const read = await card.evaluate((widget) => ({
        width: widget.getBoundingClientRect().width,
        rows: [...widget.querySelectorAll('tbody tr:not([hidden])')].map((row) => {
          const bar = row.querySelector('.sym-bar');
          return { share: parseFloat(bar.style.getPropertyValue('--share')), bar: bar.getBoundingClientRect().width, amount: row.querySelector('.sym-amount').textContent };
        }),
      }));
      const where = `${name}, ${Math.round(read.width)} px: ${read.rows.map((r) => `${r.amount} ${r.bar.toFixed(1)} px`).join(', ')}`;
      assert.ok(Math.abs(read.width - 626) <= 2, where);
      const longest = Math.max(...read.rows.map((r) => r.bar));
      assert.ok(longest >= 24, `the longest bar has room: ${where}`);
      for (const r of read.rows) assert.ok(Math.abs(r.bar - Math.max(2, r.share * longest)) <= 1.5, `${r.amount} is drawn in proportion: ${where}`);
      const kinds = new Set(read.rows.map((r) => formOf(r.amount.replace('−', '-'))).filter((k) => k !== 'under 1,000'));
      assert.equal(kinds.size, 1, `one form for the column: ${where}`);
      assert.deepEqual(await faultsOf(page, ['symbols']), [], name);
      await card.screenshot({ path: `${SHOTS}symbols-626-${sidebar ? 'sidebar' : 'no-sidebar'}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('an average of a half cent reads the same in Risk & reward and Daily consistency, rounded away from zero', async () => {
    // Two losing trades on two days: the average loss and the average red day are both −62,465.075.
    const account = await createAccount(server, 'Half cent');
    const head = 'Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L';
    const lines = [['2024-06-03 10:00', -62465.07], ['2024-06-04 10:00', -62465.08], ['2024-06-05 10:00', 150000]]
      .map(([at, pnl]) => [at, at, 'ES', 'Long', 100, 5000, (5000 + pnl / 100).toFixed(4), pnl.toFixed(2)].join(','));
    const preview = await invoke(server, 'import_preview', { timezone: 'UTC', skipCommissions: true, accountId: account, csvText: [head, ...lines].join('\n') });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false, accountId: account });
    const reply = await invoke(server, 'dashboard', { accountId: account });
    assert.deepEqual([reply.analytics.avgLoss, reply.analytics.avgRedDay], ['-62,465.08', -62465.08]);
    const { page, errors } = await open({ account, rows: [['risk', 'consistency']], spans: { risk: 6, consistency: 6 }, sidebar: false });
    const loss = await page.locator('.dashboard-grid > [data-widget="risk"] .risk-amount').nth(1).textContent();
    const red = await page.locator('.dashboard-grid > [data-widget="consistency"] .cons-avg').nth(1).textContent();
    assert.deepEqual([loss, red], ['-$62,465.08', '-$62,465.08']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the Confluence checklist stands its two groups one over the other where side by side does not fit', async () => {
    const cases = [
      { name: 'Customize, sidebar, 3 columns', customizing: true, sidebar: true, span: 3, stacked: true },
      { name: 'plain, sidebar, 3 columns', customizing: false, sidebar: true, span: 3, stacked: true },
      { name: 'plain, 6 columns', customizing: false, sidebar: false, span: 6, stacked: false },
    ];
    for (const c of cases) {
      const others = { 3: ['streaks', 'risk', 'direction'], 6: ['risk'] }[c.span];
      const spans = Object.fromEntries([['j-confluence', c.span], ...others.map((id) => [id, c.span])]);
      const { page, errors } = await open({ rows: [['j-confluence', ...others]], spans, sidebar: c.sidebar, customizing: c.customizing });
      const blocks = await page.locator('.dashboard-grid > [data-widget="j-confluence"] .jw-conf').evaluateAll((list) => list.map((e) => {
        const r = e.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, text: e.textContent };
      }));
      assert.equal(blocks.length, 2, c.name);
      assert.match(blocks[1].text, /^Fewer confluences\d+%won · \d+ trades · [+-]\$[\d,]+\.\d\d$/, c.name);
      assert.equal(blocks[1].top >= blocks[0].bottom, c.stacked, `${c.name}: ${JSON.stringify(blocks)}`);
      assert.deepEqual(await faultsOf(page, ['j-confluence']), [], c.name);
      await page.locator('.dashboard-grid > [data-widget="j-confluence"]').screenshot({ path: `${SHOTS}confluence-${c.name.replace(/[ ,]+/g, '-')}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  // A 1400×900 window at 125 % lays the page out in 1120×720: with the activity sidebar shown, Cost of
  // mistakes at 4 and 5 columns needs more than the tallest row, in plain mode and in Customize. Its
  // insight cards give way; its chart with the chart's legend and the ring with its count and legend stay.
  test('Cost of mistakes at 125 % keeps its chart, its legend and its ring with their count at 4 and 5 columns', async () => {
    const zoomed = await launchContext({ width: 1120, height: 720, scale: 1.25 });
    try {
      for (const [span, customizing] of [[4, false], [5, false], [4, true], [5, true]]) {
        const name = `${span} columns, ${customizing ? 'Customize' : 'plain'}`;
        // Customize leaves a row at the height it is given: the tallest, as plain mode grows it to.
        const more = customizing ? { heightPx: { 'j-mistakes': 800, drawdown: 800 } } : {};
        const { page, errors } = await open({ rows: [['j-mistakes', 'drawdown']], spans: { 'j-mistakes': span, drawdown: 12 - span }, customizing, more, within: zoomed.context });
        const shown = await page.evaluate(() => {
          const card = document.querySelector('.dashboard-grid > [data-widget="j-mistakes"]');
          const seen = (selector) => [...card.querySelectorAll(selector)].some((e) => e.getClientRects().length > 0 && e.getBoundingClientRect().height > 0);
          return {
            chart: seen('.mc-lines-canvas, .mc-waterfall'), chartLegend: seen('.mc-chart-legend'), ring: seen('.mc-ring svg'),
            count: seen('.mc-ring-count') ? card.querySelector('.mc-ring-count').textContent : null, legend: seen('.mc-legend .mc-legend-item'),
          };
        });
        await page.locator('.dashboard-grid > [data-widget="j-mistakes"]').screenshot({ path: `${SHOTS}mistake-cost-125-${span}-${customizing ? 'customize' : 'plain'}.png` });
        assert.deepEqual({ ...shown, count: /^\d+$/.test(shown.count || '') }, { chart: true, chartLegend: true, ring: true, count: true, legend: true }, `${name}: ${JSON.stringify(shown)}`);
        assert.deepEqual(await faultsOf(page, ['j-mistakes']), [], name);
        assert.deepEqual(errors, [], name);
        await page.close();
      }
    } finally {
      await zoomed.close();
    }
  });

  test('lines of narrow cards break only where they read whole: coverage names apart from their counts, a trade\'s " · " never first on a line, dates never split', async () => {
    // The text of an element as the lines it is drawn on, each character placed by its own box (a page function).
    const linesOf = (el) => {
      const lines = [];
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.length; i += 1) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const box = range.getBoundingClientRect();
          if (!box.width && !box.height) continue;
          const line = lines.find((l) => Math.abs(l.top - box.top) < box.height / 2);
          // Boxes laid apart (flex items) read with a space between them.
          if (line) line.text += (box.left - line.right > 2 ? ' ' : '') + node.data[i];
          else lines.push({ top: box.top, text: node.data[i] });
          (line || lines[lines.length - 1]).right = box.right;
        }
      }
      return lines.sort((a, b) => a.top - b.top).map((l) => l.text.replace(/\s+/g, ' ').trim()).filter(Boolean);
    };
    const cases = [
      { name: 'Customize, sidebar, 3 and 4 columns', customizing: true, sidebar: true, narrow: 3, coverage: 4 },
      { name: 'plain, sidebar, 3 and 4 columns', customizing: false, sidebar: true, narrow: 3, coverage: 4 },
      { name: 'plain, 6 columns', customizing: false, sidebar: false, narrow: 6, coverage: 6, wide: true },
    ];
    for (const c of cases) {
      const rows = c.narrow === 3 ? [['streaks', 'risk', 'direction', 'consistency'], ['j-coverage', 'j-mindset', 'j-confluence']] : [['streaks', 'risk'], ['j-coverage', 'consistency']];
      const spans = Object.fromEntries(rows.flat().map((id) => [id, ['j-coverage', 'j-mindset', 'j-confluence'].includes(id) ? c.coverage : c.narrow]));
      const { page, errors } = await open({ rows, spans, sidebar: c.sidebar, customizing: c.customizing });
      const card = (id) => page.locator(`.dashboard-grid > [data-widget="${id}"]`);
      await card('risk').locator('.risk-trade').first().waitFor();
      await card('streaks').locator('.st-longest').first().waitFor();

      // Journal coverage: the texts of a row (name, count, share) never touch on one line.
      const touching = await card('j-coverage').locator('.jw-parts li').evaluateAll((rows) => rows.flatMap((li) => {
        const boxes = [...li.children].flatMap((child, part) => {
          const range = document.createRange();
          range.selectNodeContents(child);
          return [...range.getClientRects()].filter((r) => r.width > 0).map((r) => ({ part, r, text: child.textContent }));
        });
        const out = [];
        for (const a of boxes) {
          for (const b of boxes) {
            if (a.part >= b.part || Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top) <= 1) continue;
            if (Math.max(a.r.left - b.r.right, b.r.left - a.r.right) < 4) out.push(`"${a.text}" touches "${b.text}"`);
          }
        }
        return out;
      }));
      assert.deepEqual(touching, [], c.name);
      const counts = await card('j-coverage').locator('.jw-count.fit-figure').evaluateAll((all) => all.map((e) => JSON.parse(e.dataset.forms).indexOf(e.textContent)));
      assert.ok(counts.length >= 3 && counts.every((k) => k === counts[0] && k >= 0), `${c.name}: the counts read in one form: ${counts}`);
      if (c.wide) assert.deepEqual(counts, counts.map(() => 0), `${c.name}: the counts keep their noun`);

      // Risk & reward: a trade's line breaks after " · ", and both P&Ls take one form.
      const trades = await card('risk').locator('.risk-trade').evaluateAll((all, fn) => all.map((e) => {
        const pnl = e.querySelector('.risk-pnl');
        return { lines: new Function(`return (${fn})`)()(e), title: e.title, full: pnl.title, form: JSON.parse(pnl.dataset.forms || '[]').indexOf(pnl.textContent) };
      }), linesOf.toString());
      assert.equal(trades.length, 2, c.name);
      for (const t of trades) {
        assert.ok(t.lines.every((line) => !line.startsWith('·')), `${c.name}: ${JSON.stringify(t)}`);
        assert.match(t.lines.join(' '), /^\S+ · [+-]\$[\d,.]+K?$/, `${c.name}: ${JSON.stringify(t)}`);
        assert.ok(t.form >= 0 && t.form === trades[0].form && t.title.endsWith(` · ${t.full}`), `${c.name}: ${JSON.stringify(trades)}`);
        if (c.wide) assert.equal(t.lines.length, 1, `${c.name}: ${JSON.stringify(t)}`);
      }

      // Streaks: a date is never split over two lines; a range breaks only after its dash, "since" only
      // before its date; the longest runs' dates take one form.
      const dates = await card('streaks').locator('.st-current > small, .st-longest > small').evaluateAll((all, fn) => all.map((e) => new Function(`return (${fn})`)()(e)), linesOf.toString());
      assert.equal(dates.length, 3, c.name);
      for (const lines of dates) {
        const whole = lines.length === 1 || (lines.length === 2 && (lines[0].endsWith('–') || lines[0] === 'since'));
        assert.ok(whole, `${c.name}: ${JSON.stringify(lines)}`);
        if (c.wide) assert.equal(lines.length, 1, `${c.name}: ${JSON.stringify(lines)}`);
      }
      const forms = await card('streaks').locator('.st-longest .st-date').evaluateAll((all) => all.map((e) => JSON.parse(e.dataset.forms).indexOf(e.textContent)));
      assert.ok(forms.length >= 2 && forms.every((k) => k === forms[0] && k >= 0), `${c.name}: the dates read in one form: ${forms}`);
      if (c.wide) assert.deepEqual(forms, forms.map(() => 0), c.name);

      assert.deepEqual(await faultsOf(page, ['j-coverage', 'risk', 'streaks']), [], c.name);
      for (const id of ['j-coverage', 'risk', 'streaks']) await card(id).screenshot({ path: `${SHOTS}narrow-lines-${id}-${c.name.replace(/[ ,]+/g, '-')}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('Personal goals taller than the tallest row scroll inside the card, with a cue at the edge the goals run past', async () => {
    for (const span of [3, 4]) {
      const rest = span === 3 ? ['streaks', 'risk', 'direction'] : ['streaks', 'risk'];
      const spans = Object.fromEntries([['goals', span], ...rest.map((id) => [id, span])]);
      const { page, errors } = await open({ rows: [['goals', ...rest]], spans });
      const body = page.locator('.dashboard-grid > [data-widget="goals"] > .widget-body');
      await page.locator('.dashboard-grid > [data-widget="goals"] .goal-row').nth(7).waitFor({ state: 'attached' });
      const read = () => body.evaluate((e) => ({
        card: e.parentElement.getBoundingClientRect().height, over: e.scrollHeight - e.clientHeight, classes: e.className,
        mask: getComputedStyle(e).maskImage || getComputedStyle(e).webkitMaskImage,
      }));
      const top = await read();
      assert.ok(top.card <= 800.5 && top.over > 0, `${span} columns: ${JSON.stringify(top)}`);
      assert.match(top.classes, /\bhas-more-below\b/);
      assert.doesNotMatch(top.classes, /\bhas-more-above\b/);
      assert.match(top.mask, /gradient/);
      assert.deepEqual(await faultsOf(page, ['goals']), [], `${span} columns, at the top`);
      await page.locator('.dashboard-grid > [data-widget="goals"]').screenshot({ path: `${SHOTS}goals-eight-${span}-top.png` });
      // Scrolled to the end: the last goal whole inside the body, the cue now at the top.
      await body.evaluate((e) => { e.scrollTop = e.scrollHeight; });
      await page.waitForFunction(() => document.querySelector('.dashboard-grid > [data-widget="goals"] > .widget-body').classList.contains('has-more-above'));
      const end = await body.evaluate((e) => {
        const rows = e.querySelectorAll('.goal-row');
        const last = rows[rows.length - 1].getBoundingClientRect();
        return { classes: e.className, lastInside: last.bottom <= e.getBoundingClientRect().bottom + 0.5 };
      });
      assert.doesNotMatch(end.classes, /\bhas-more-below\b/);
      assert.ok(end.lastInside, `${span} columns: the last goal is not whole at the end`);
      assert.deepEqual(await faultsOf(page, ['goals']), [], `${span} columns, at the end`);
      await page.locator('.dashboard-grid > [data-widget="goals"]').screenshot({ path: `${SHOTS}goals-eight-${span}-end.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});
