// What the statistic widgets show agrees and can be seen, in Chromium over the real binary: one profit
// factor everywhere, equal bars for equal gains and losses, settings panels whose every choice shows its
// state, a pop-up's chart in the theme on show, and the chart entrance held part-way (data uncovered
// behind drawn axes, bars one after another), and small cards whose labels neither overlap nor run off.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { figureCutsOnPage } from './layout_figures.mjs';
import { SHOTS, launchContext, openWithDashboard, readUntil, startServer, stopClock } from './support.mjs';


async function openDash(context, server, stored, { clock = false } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (clock) await page.clock.install();
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid .qm-widget');
  return { page, errors };
}

/** A layout of these widgets only, one row each, on the account given. */
const layout = (account, rows, more = {}) => ({ account, widgets: rows.flat(), rows, sidebarWidgets: [], ...more });

describe('statistic widget figures', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a view whose gross amounts need a second decimal reads one profit factor everywhere; its gross loss is a loss', async () => {
    const account = await createAccount(server, 'Factor');
    // Gross profit 56 and gross loss 22: 2.545…, which the statistics send as 2.5.
    for (const [day, exit] of [['2024-06-03', 130], ['2024-06-04', 88], ['2024-06-05', 126], ['2024-06-06', 90]]) {
      await invoke(server, 'add_manual_trade', { trade: { date: day, time: '10:00', account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit, setup: 'Breakout' } });
    }
    const reply = await invoke(server, 'dashboard', { accountId: account });
    assert.deepEqual([reply.analytics.grossProfit, reply.analytics.grossLoss, reply.analytics.profitFactor], ['56.00', '22.00', 2.5]);
    const stored = layout(account, [['profitFactor', 'totalMini'], ['direction', 'symbols'], ['strategies'], ['risk']], {
      totalPerformance: true, strategyView: 'detailed', heightPx: { strategies: 420 },
    });
    const { page, errors } = await openDash(context, server, stored);
    await page.waitForSelector('.sd-card');
    const factors = await page.evaluate(() => {
      const grid = document.querySelector('.dashboard-grid');
      const item = (root, label) => [...root.querySelectorAll(':scope dt, :scope small, :scope span')].find((e) => e.textContent === label);
      const perf = item(grid.querySelector('.pnl-perf'), 'Profit factor');
      const long = item(grid.querySelector('[data-widget="direction"] .dir-side'), 'Profit factor');
      const bar = [...grid.querySelectorAll('.sd-metric')].find((m) => m.firstElementChild.textContent === 'Profit factor');
      return {
        card: grid.querySelector('[data-widget="profitFactor"] .stat-value').textContent,
        performance: perf.nextElementSibling.textContent,
        long: long.nextElementSibling.textContent,
        symbol: grid.querySelector('[data-widget="symbols"] tbody td:last-child').textContent,
        strategy: bar.querySelector('b').textContent,
      };
    });
    assert.deepEqual(factors, { card: '2.55', performance: '2.55', long: '2.55', symbol: '2.55', strategy: '2.55' });
    // The minimal list says it too.
    await page.locator('[data-widget="strategies"] .widget-gear').click();
    await page.locator('#strategies-settings input[value="minimal"]').check();
    assert.match(await page.locator('.strat-meta').textContent(), /· PF 2\.55$/);
    // Risk & reward's expand view shows the gross loss as a loss.
    await page.locator('[data-widget="risk"] .risk-ratio').click();
    const cell = page.locator('#widget-detail-dialog .detail-figures div', { hasText: 'Gross loss' }).locator('b');
    assert.deepEqual([await cell.textContent(), await cell.getAttribute('class')], ['-$22.00', 'negative']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Symbols draws equal bars for a gain and a loss of the same size, each amount on its own side', async () => {
    const account = await createAccount(server, 'Bars');
    for (const [symbol, exit] of [['UPS', 110], ['DNS', 90]]) {
      await invoke(server, 'add_manual_trade', { trade: { date: '2024-06-03', time: '10:00', account, symbol, side: 'Long', qty: 1, entry: 100, exit } });
    }
    for (const width of [1400, 700]) {
      const { page, errors } = await openDash(context, server, layout(account, [['symbols']]));
      await page.setViewportSize({ width, height: 900 });
      const rows = await page.locator('[data-widget="symbols"] tbody tr').evaluateAll((list) => list.map((tr) => {
        const bar = tr.querySelector('.sym-bar').getBoundingClientRect();
        const amount = tr.querySelector('.sym-amount').getBoundingClientRect();
        return { symbol: tr.querySelector('th').textContent, text: tr.querySelector('.sym-amount').textContent, width: bar.width, amountLeftOfBar: amount.right <= bar.left };
      }));
      assert.deepEqual(rows.map((r) => [r.symbol, r.text, r.amountLeftOfBar]), [['UPS', '+$10.00', false], ['DNS', '-$10.00', true]], `${width} px`);
      assert.ok(rows[0].width > 10 && Math.abs(rows[0].width - rows[1].width) < 1, `${width} px: bars of ${rows[0].width} and ${rows[1].width}`);
      await page.locator('[data-widget="symbols"]').screenshot({ path: `${SHOTS}symbols-equal-bars-${width}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('every choice of an open settings panel shows a box of its own, and its checked state changes how it looks', async () => {
    const account = await createAccount(server, 'Panels');
    for (const setup of ['Breakout', 'Fade']) {
      await invoke(server, 'add_manual_trade', { trade: { date: '2024-06-03', time: '10:00', account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit: 105, setup } });
    }
    const stored = layout(account, [['totalMini', 'strategies'], ['streaks', 'calendar']], { calendarPalette: 'custom' });
    const { page, errors } = await openDash(context, server, stored);
    for (const [widget, panel] of [['totalMini', '#totalMini-settings'], ['strategies', '#strategies-settings'], ['streaks', '#streaks-settings'], ['calendar', '#calendar-settings']]) {
      await page.locator(`.dashboard-grid > [data-widget="${widget}"] .widget-gear`).click();
      await page.locator(panel).waitFor();
      const inputs = page.locator(`${panel} input:is([type="checkbox"], [type="radio"])`);
      const count = await inputs.count();
      assert.ok(count >= 1, `${widget}: ${count} choices`);
      for (let i = 0; i < count; i += 1) {
        const input = inputs.nth(i);
        // The box a trader sees: the input itself when it is drawn, else the indicator drawn beside it.
        const shown = await input.evaluate((e) => {
          const box = (el) => { const r = el.getBoundingClientRect(); return r.width >= 8 && r.height >= 8 && Number(getComputedStyle(el).opacity) > 0; };
          if (box(e)) return 'self';
          return e.nextElementSibling && box(e.nextElementSibling) ? 'next' : 'none';
        });
        const name = `${widget} choice ${i + 1} (${await input.evaluate((e) => e.closest('label')?.textContent.trim())})`;
        assert.notEqual(shown, 'none', `${name} has no visible box`);
        const box = shown === 'self' ? input : input.locator('xpath=following-sibling::*[1]');
        // The state flipped without a change event (nothing stored or drawn again), looked at, put back.
        const flip = () => input.evaluate((e) => {
          const group = e.type === 'radio' ? [...document.querySelectorAll(`input[name="${CSS.escape(e.name)}"]`)] : [e];
          const was = group.map((x) => x.checked);
          e.checked = !e.checked;
          return was;
        });
        const before = await box.screenshot();
        const was = await flip();
        const flipped = await box.screenshot();
        await input.evaluate((e, states) => {
          const group = e.type === 'radio' ? [...document.querySelectorAll(`input[name="${CSS.escape(e.name)}"]`)] : [e];
          group.forEach((x, k) => { x.checked = states[k]; });
        }, was);
        assert.ok(!before.equals(flipped), `${name} looks the same checked and unchecked`);
      }
      await page.locator(`${panel}`).screenshot({ path: `${SHOTS}settings-panel-${widget}.png` });
      await page.mouse.click(5, 5);
      await page.locator(panel).waitFor({ state: 'hidden' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a score pop-up open while the theme changes draws its chart in the new colours', async () => {
    const account = await createAccount(server, 'Popup');
    // Trades of the last days give the Trading score a history to draw.
    const today = new Date();
    for (let i = 0; i < 6; i += 1) {
      const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - i * 2);
      const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      await invoke(server, 'add_manual_trade', { trade: { date, time: '10:00', account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit: i % 3 ? 102 : 99 } });
    }
    const { page, errors } = await openDash(context, server, layout(account, [['scoresOverview']]));
    await page.locator('.so-tile[data-score="score"]').click();
    const look = () => page.evaluate(() => {
      const chart = window.Chart.getChart(document.querySelector('dialog.score-popup[open] .sp-chart canvas'));
      const css = getComputedStyle(document.documentElement);
      return { line: chart.data.datasets[0].borderColor, accent: css.getPropertyValue('--accent').trim(), grid: chart.options.scales.y.grid.color, border: css.getPropertyValue('--border').trim() };
    });
    await page.locator('dialog.score-popup[open] .sp-chart canvas').waitFor();
    const dark = await look();
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('daylight'));
    await page.waitForFunction((before) => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() !== before, dark.accent);
    const light = await readUntil(look, (v) => v.line === v.accent);
    assert.notEqual(light.accent, dark.accent);
    assert.deepEqual([light.line, light.grid], [light.accent, light.border]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the entrance held part-way: a line uncovers its data behind axes drawn in full with its latest point marked; bars start one after another', async () => {
    const account = await createAccount(server, 'Entrance');
    const days = ['2024-06-03', '2024-06-04', '2024-06-05', '2024-06-06', '2024-06-07', '2024-06-10', '2024-06-11', '2024-06-12'];
    for (const [i, day] of days.entries()) {
      await invoke(server, 'add_manual_trade', { trade: { date: day, time: '10:00', account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit: 100 + 10 + i * 5 } });
    }
    /**
     * Opens the dashboard, with motion, with Total P&L drawn as a line or as bars, and stops the page clock
     * (a clock of its own context) once the entrance is under way. The clock is stopped a few round trips
     * after the page was seen under way, which a loaded machine can stretch past the whole entrance: an
     * entrance found over (`over`) once the clock stands is opened again, until one is held part-way. A
     * loaded machine can also draw so few frames that the entrance is never seen under way (`under` holds
     * for an entrance found over too where it can tell): a page not seen under way in a while is opened
     * again as well.
     */
    const held = async (type, under, over) => {
      for (let tries = 1; ; tries += 1) {
        const moving = await browser.newContext({ viewport: { width: 1400, height: 900 }, reducedMotion: 'no-preference' });
        const { page, errors } = await openDash(moving, server, layout(account, [['totalMini']], { types: { totalMini: type }, heightPx: { totalMini: 420 } }), { clock: true });
        const seen = await page.waitForFunction(under, undefined, { polling: 'raf', timeout: 20000 }).then(() => true, () => false);
        if (seen) await stopClock(page, 30);
        if (tries >= 10 || (seen && !(await page.evaluate(over)))) return { page, errors, close: () => moving.close() };
        await moving.close();
      }
    };

    const line = await held('line', () => {
      const canvas = document.querySelector('[data-widget="totalMini"] canvas');
      const chart = canvas && window.Chart.getChart(canvas);
      // Uncovering past its first 20 px, or its reveal over already (begun, and its edge gone).
      return Boolean(chart && (chart.$revealX > chart.chartArea.left + 20 || (chart.$entered && chart.$revealX === undefined)));
    }, () => {
      const chart = window.Chart.getChart(document.querySelector('[data-widget="totalMini"] canvas'));
      return !(chart.$revealX < chart.chartArea.right - 20);
    });
    const seen = await line.page.evaluate(() => {
      const canvas = document.querySelector('[data-widget="totalMini"] canvas');
      const chart = window.Chart.getChart(canvas);
      const { left, right, top, bottom } = chart.chartArea;
      const ratio = chart.currentDevicePixelRatio;
      const pixels = (x0, x1, y0, y1) => {
        const w = Math.max(1, Math.round((x1 - x0) * ratio));
        const h = Math.max(1, Math.round((y1 - y0) * ratio));
        return canvas.getContext('2d').getImageData(Math.round(x0 * ratio), Math.round(y0 * ratio), w, h).data;
      };
      // The line itself: pixels of the series colour at full strength (the fill is faint, the grid another colour).
      const hex = chart.data.datasets[0].borderColor;
      const rgb = [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
      const lineIn = (data) => {
        let n = 0;
        for (let k = 0; k < data.length; k += 4) if (data[k + 3] > 200 && rgb.every((c, j) => Math.abs(data[k + j] - c) < 24)) n += 1;
        return n;
      };
      const inked = (data) => { let n = 0; for (let k = 3; k < data.length; k += 4) if (data[k] > 0) n += 1; return n; };
      const edge = chart.$revealX;
      return {
        cssClip: getComputedStyle(canvas).clipPath,
        revealing: edge > left && edge < right - 20,
        lineBefore: lineIn(pixels(left, edge - 2, top, bottom)),
        lineAfter: lineIn(pixels(edge + 2, right, top, bottom)),
        axisLabels: inked(pixels(left, right, bottom + 2, canvas.clientHeight)),
        marker: Boolean(canvas.parentElement.querySelector(':scope > span.latest-point[aria-hidden="true"]')),
      };
    });
    await line.page.locator('[data-widget="totalMini"]').screenshot({ path: `${SHOTS}entrance-line-held.png` });
    assert.equal(seen.cssClip, 'none', 'the canvas itself is not clipped');
    assert.ok(seen.revealing, 'the reveal is under way');
    assert.ok(seen.lineBefore > 0 && seen.lineAfter === 0, `line pixels before the edge ${seen.lineBefore}, after it ${seen.lineAfter}`);
    assert.ok(seen.axisLabels > 50, `axis labels drawn: ${seen.axisLabels} pixels`);
    assert.ok(seen.marker, 'the latest point has its marker');
    assert.deepEqual(line.errors, []);
    await line.page.clock.resume();
    // Once the reveal is over the whole line shows, its marker on the last point.
    await line.page.waitForFunction(() => window.Chart.getChart(document.querySelector('[data-widget="totalMini"] canvas')).$revealX === undefined);
    await line.close();

    // How far each bar has grown: its drawn height against the height of its value.
    const bars = await held('bar', () => {
      const canvas = document.querySelector('[data-widget="totalMini"] canvas.bar-grown');
      const chart = canvas && window.Chart.getChart(canvas);
      return Boolean(chart && chart.getDatasetMeta(0).data.filter((b) => b.base - b.y > 1).length >= 2);
    }, () => {
      // Over once the last bar has grown to its value.
      const chart = window.Chart.getChart(document.querySelector('[data-widget="totalMini"] canvas'));
      const values = chart.data.datasets[0].data;
      const bars = chart.getDatasetMeta(0).data;
      const last = bars.length - 1;
      const full = bars[last].base - chart.scales.y.getPixelForValue(values[last]);
      return full > 1 && (bars[last].base - bars[last].y) / full >= 1 - 1e-9;
    });
    const grown = await bars.page.evaluate(() => {
      const chart = window.Chart.getChart(document.querySelector('[data-widget="totalMini"] canvas'));
      const values = chart.data.datasets[0].data;
      return chart.getDatasetMeta(0).data.map((b, i) => {
        const full = b.base - chart.scales.y.getPixelForValue(values[i]);
        return full > 1 ? (b.base - b.y) / full : null;
      }).filter((v) => v !== null);
    });
    await bars.page.locator('[data-widget="totalMini"]').screenshot({ path: `${SHOTS}entrance-bars-held.png` });
    assert.ok(grown.length >= 8, `${grown.length} bars`);
    assert.ok(grown[0] > grown[grown.length - 1], `the first bar is ahead of the last: ${grown.map((g) => g.toFixed(2)).join(' ')}`);
    for (let i = 1; i < grown.length; i += 1) assert.ok(grown[i] <= grown[i - 1] + 1e-9, `bar ${i + 1} is not ahead of bar ${i}: ${grown.join(' ')}`);
    assert.deepEqual(bars.errors, []);
    await bars.close();
  });

  test('narrow cards keep their texts whole: trades and days in a short form, a missing risk wrapped, a figure-only Total P&L without a title row, strategies by their room', async () => {
    const account = await createAccount(server, 'Narrow texts');
    const today = new Date();
    const key = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const setups = ['Breakout', 'Pullback', 'Reversal', '<b>Fade</b>'];
    for (let back = 0; back < 16; back += 1) {
      const date = key(new Date(today.getFullYear(), today.getMonth(), today.getDate() - back));
      await invoke(server, 'add_manual_trade', { trade: { date, time: '10:15', account, symbol: 'ES', side: 'Long', qty: 1, entry: 100, exit: 100 + ((back * 7) % 11) - 5, setup: setups[back % 4] } });
    }
    // A strategy of scratch trades alone: no win, no loss, so no profit factor.
    await invoke(server, 'add_manual_trade', { trade: { date: key(today), time: '11:00', account, symbol: 'ES', side: 'Long', qty: 1, entry: 100, exit: 100, setup: 'Scratch' } });

    // The sidebar shown, four P&L cards in a row and Risk & reward on three columns.
    const narrow = layout(account, [['score', 'risk', 'consistency'], ['totalMini', 'daily', 'weekly', 'monthly']], {
      railHidden: false, sidebarWidgets: ['goalsProgress'], sizes: { score: 'span-5', risk: 'span-3', consistency: 'span-4' }, types: { totalMini: 'line' },
    });
    let { page, errors } = await openDash(context, server, narrow);
    await page.waitForSelector('.pnl-meta[data-forms]');
    const metas = await readUntil(() => page.locator('.dashboard-grid .pnl-meta').evaluateAll((all) => all.map((e) => {
      const [full, short] = JSON.parse(e.dataset.forms);
      const range = document.createRange();
      range.selectNodeContents(e);
      return { shown: e.textContent, full, short, title: e.title, fits: range.getBoundingClientRect().width <= e.clientWidth + 0.5 };
    })), (all) => all.length === 4 && all.every((m) => m.fits));
    for (const m of metas) {
      assert.ok(m.fits && [m.full, m.short, ''].includes(m.shown), JSON.stringify(m));
      assert.match(m.full, /^\d+ trades? · \d+ days?$/);
      assert.match(m.short, /^\d+ tr · \d+ d$/);
      assert.equal(m.title, m.full);
    }
    assert.ok(metas.some((m) => m.shown === m.short), `a card this narrow shows the short form: ${JSON.stringify(metas)}`);
    const none = await page.locator('.dashboard-grid [data-widget="risk"] .risk-none').evaluateAll((all) => all.map((e) => ({
      text: e.textContent, whole: e.scrollWidth <= e.clientWidth + 1 && getComputedStyle(e).textOverflow !== 'ellipsis', lines: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight || '14')),
    })));
    assert.equal(none.length, 2);
    for (const n of none) assert.ok(n.text === 'Initial risk not recorded' && n.whole, JSON.stringify(n));
    await page.locator('.dashboard-grid').screenshot({ path: `${SHOTS}narrow-texts-dark.png` });
    assert.deepEqual(errors, []);
    await page.close();

    // A figure-only Total P&L without its frame: the hidden title takes no room, the gear floats at the corner.
    ({ page, errors } = await openDash(context, server, layout(account, [['totalMini'], ['daily']], { chartHidden: { totalMini: true } })));
    const total = page.locator('.dashboard-grid > [data-widget="totalMini"]');
    const place = await total.evaluate((card) => {
      const box = card.getBoundingClientRect();
      const style = getComputedStyle(card);
      return { body: card.querySelector('.widget-body').getBoundingClientRect().top - box.top, inset: parseFloat(style.paddingTop) + parseFloat(style.borderTopWidth),
        label: card.querySelector('.pnl-hero-label').textContent, frameless: card.classList.contains('is-frameless') };
    });
    assert.deepEqual(place, { body: place.inset, inset: place.inset, label: 'Total P&L', frameless: true });
    await total.hover();
    await total.locator('.widget-gear').click();
    await page.waitForSelector('#totalMini-settings:popover-open');
    assert.deepEqual(errors, []);
    await page.close();

    // Five strategies: two cards on a small widget, four on a wide one however short; the list says "—"
    // for the scratch strategy's profit factor, as its card does.
    const cases = [
      { name: 'small', rows: [['strategies', 'risk']], sizes: { strategies: 'span-4' }, cards: 2 },
      { name: 'wide and short', rows: [['strategies']], sizes: {}, heightPx: { strategies: 320 }, cards: 4 },
    ];
    for (const c of cases) {
      ({ page, errors } = await openDash(context, server, layout(account, c.rows, { sizes: c.sizes, heightPx: c.heightPx || {}, strategyView: 'detailed' })));
      const card = page.locator('.dashboard-grid > [data-widget="strategies"]');
      await card.locator('.sd-card').first().waitFor();
      const seen = await card.evaluate((el) => ({
        cards: [...el.querySelectorAll('.sd-card')].filter((e) => e.getClientRects().length).length,
        links: [...el.querySelectorAll('.sd-all')].filter((e) => e.getClientRects().length).map((e) => e.textContent),
        clipped: [...el.querySelectorAll('.sd-card')].filter((e) => e.getClientRects().length && e.scrollHeight > e.clientHeight + 1).length,
      }));
      assert.deepEqual(seen, { cards: c.cards, links: ['All 5 strategies'], clipped: 0 }, c.name);
      await card.screenshot({ path: `${SHOTS}strategies-${c.name.replace(/ /g, '-')}.png` });
      assert.deepEqual(errors, []);
      await page.close();
    }
    ({ page, errors } = await openDash(context, server, layout(account, [['strategies']], { strategyView: 'minimal', heightPx: { strategies: 520 } })));
    const meta = await page.locator('.strat-row', { hasText: 'Scratch' }).locator('.strat-meta').textContent();
    assert.equal(meta, '1 trades · — WR · PF —');
    assert.ok(await page.evaluate(() => [...document.querySelectorAll('.strat-name')].some((e) => e.textContent === '<b>Fade</b>')), 'a name stays text');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Today\'s chart labels its trades by their time, and a 180-px P&L card draws its axis labels whole', async () => {
    const account = await createAccount(server, 'Intraday');
    const now = new Date();
    const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
    for (const [time, exit] of [['09:30', 104], ['11:15', 97], ['14:45', 102]]) {
      await invoke(server, 'add_manual_trade', { trade: { date: today, time, account, symbol: 'AAPL', side: 'Long', qty: 1, entry: 100, exit } });
    }
    const { page, errors } = await openDash(context, server, layout(account, [['daily', 'weekly']], { heightPx: { daily: 180, weekly: 180 } }));
    // Each label's box as drawn, against its canvas.
    const labels = (id) => page.evaluate((w) => {
      const canvas = document.querySelector(`.dashboard-grid > [data-widget="${w}"] canvas`);
      const chart = window.Chart.getChart(canvas);
      const scale = chart.scales.x;
      return scale.getLabelItems().filter((item) => item.label).map((item) => {
        chart.ctx.save();
        chart.ctx.font = item.font.string;
        chart.ctx.textBaseline = item.options.textBaseline;
        const m = chart.ctx.measureText(String(item.label));
        chart.ctx.restore();
        const y = item.options.translation[1] + item.textOffset;
        return { label: item.label, whole: y - m.actualBoundingBoxAscent >= 0 && y + m.actualBoundingBoxDescent <= chart.height };
      });
    }, id);
    await page.waitForFunction(() => document.querySelectorAll('.dashboard-grid canvas').length === 2 && [...document.querySelectorAll('.dashboard-grid canvas')].every((c) => window.Chart.getChart(c)));
    assert.deepEqual((await labels('daily')).map((l) => l.label), ['09:30', '11:15', '14:45']);
    for (const id of ['daily', 'weekly']) {
      const drawn = await labels(id);
      assert.ok(drawn.length && drawn.every((l) => l.whole), `${id}: ${JSON.stringify(drawn)}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('small cards keep their labels apart: Total P&L thins its dates, narrow Symbols keeps readable bars and whole or ellipsized names', async () => {
    const account = await createAccount(server, 'Narrow');
    const symbols = ['TSLA', 'NQ', 'EURUSD', 'ES', 'VERYLONGSYMBOLNAME.X', 'MSFT'];
    let n = 0;
    for (let d = 1; d <= 31; d += 1) {
      const date = new Date(Date.UTC(2024, 4, d));
      if (date.getUTCDay() === 0 || date.getUTCDay() === 6) continue;
      n += 1;
      await invoke(server, 'add_manual_trade', { trade: { date: date.toISOString().slice(0, 10), time: '10:00', account, symbol: symbols[n % symbols.length], side: 'Long', qty: 1, entry: 100, exit: 100 + ((n * 7) % 23) - 9 } });
    }
    // The tick labels of a chart's axis as drawn: their centres and widths in the axis's font, and the canvas width.
    const ticksOf = (page, selector, axis) => page.evaluate(([sel, key]) => {
      const chart = window.Chart.getChart(document.querySelector(sel));
      const scale = chart.scales[key];
      chart.ctx.save();
      chart.ctx.font = window.Chart.helpers.toFont(scale.options.ticks.font).string;
      const ticks = scale.ticks.map((t, i) => ({ label: String(t.label), at: scale.getPixelForTick(i), width: chart.ctx.measureText(String(t.label)).width }));
      chart.ctx.restore();
      return { ticks, width: chart.width, left: scale.left, align: scale.options.ticks.align };
    }, [selector, axis]);

    // The two at their smallest widths, beside a card that fills the row.
    const stored = layout(account, [['totalMini', 'symbols', 'direction']], { sizes: { totalMini: 'span-3', symbols: 'span-4', direction: 'span-5' }, types: { totalMini: 'line' } });
    const { page, errors } = await openDash(context, server, stored);
    const canvas = '[data-widget="totalMini"] canvas';
    await page.waitForFunction((sel) => { const c = document.querySelector(sel); return c && window.Chart.getChart(c); }, canvas);
    const x = await readUntil(() => ticksOf(page, canvas, 'x'), (v) => v.ticks.length > 1);
    assert.ok(x.ticks.length >= 2, `${x.ticks.length} dates labelled`);
    // Where each date is drawn: centred on its point, or with the end labels aligned inward (the first
    // starting at its point, the last ending at its point).
    const spans = x.ticks.map((t, i) => {
      if (x.align === 'inner' && i === 0) return [t.at, t.at + t.width];
      if (x.align === 'inner' && i === x.ticks.length - 1) return [t.at - t.width, t.at];
      return [t.at - t.width / 2, t.at + t.width / 2];
    });
    for (let i = 1; i < x.ticks.length; i += 1) {
      const [a, b] = [x.ticks[i - 1], x.ticks[i]];
      assert.ok(spans[i][0] - spans[i - 1][1] >= 4, `"${a.label}" at ${a.at} and "${b.label}" at ${b.at} touch`);
    }
    assert.ok(spans[0][0] >= 0, 'the first date stands within the card');
    // The largest gain's bar is long enough to compare the others with (beside each amount on its own
    // side it had a few pixels), and no amount lies over a bar.
    const rows = await page.locator('[data-widget="symbols"] tbody tr:not([hidden])').evaluateAll((list) => list.map((tr) => {
      const box = (sel) => tr.querySelector(sel).getBoundingClientRect();
      const [bar, amount, cell, name] = [box('.sym-bar'), box('.sym-amount'), box('.sym-pnl'), tr.querySelector('th')];
      return { symbol: name.textContent, bar: bar.width, cell: cell.width, name: name.getBoundingClientRect().width, table: tr.getBoundingClientRect().width,
        apart: amount.left >= bar.right || amount.right <= bar.left, cut: name.scrollWidth > name.clientWidth };
    }));
    assert.ok(rows[0].bar >= 40, `the top bar is ${rows[0].bar} of a ${rows[0].cell} cell`);
    for (const r of rows) {
      assert.ok(r.apart, `${r.symbol}: its amount lies over its bar`);
      assert.ok(r.name <= r.table * 0.3, `${r.symbol}: its name takes ${r.name} of ${r.table}`);
      assert.equal(r.cut, r.symbol === 'VERYLONGSYMBOLNAME.X', `${r.symbol} is cut: ${r.cut}`);
    }
    const long = page.locator('[data-widget="symbols"] tbody th', { hasText: 'VERYLONGSYMBOLNAME.X' });
    assert.equal(await long.evaluate((e) => getComputedStyle(e).textOverflow), 'ellipsis');
    await long.hover();
    assert.equal(await long.getAttribute('title'), 'VERYLONGSYMBOLNAME.X');
    await page.locator('.dashboard-grid').screenshot({ path: `${SHOTS}small-cards-dark.png` });
    assert.deepEqual(errors, []);
    await page.close();

    // In the activity sidebar the chart's names neither touch nor run off the card, and stand whole: a
    // name wider than its share of the chart is left out (the table names its row); the table keeps
    // within the card, a symbol without losses included.
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-06-03', time: '10:00', account, symbol: 'WINNER', side: 'Long', qty: 1, entry: 100, exit: 140 } });
    const rail = await openDash(context, server, layout(account, [['totalMini']], { sidebarWidgets: ['symbols'], heights: { symbols: 'tall' } }));
    const railCanvas = '.rail-list > [data-widget="symbols"] canvas';
    await rail.page.waitForFunction((sel) => { const c = document.querySelector(sel); return c && window.Chart.getChart(c); }, railCanvas);
    const y = await ticksOf(rail.page, railCanvas, 'y');
    const named = y.ticks.map((t) => t.label);
    assert.ok(named.length >= 4 && named.filter(Boolean).length >= 3 && named.every((t) => [...symbols, 'WINNER'].includes(t) || t === ''), named.join(' '));
    assert.ok(!named.includes('VERYLONGSYMBOLNAME.X') && named.includes(''), named.join(' '));
    assert.ok(y.left >= 0 && y.ticks.every((t) => t.width <= y.width * 0.3 + 1), JSON.stringify(y));
    for (let i = 1; i < y.ticks.length; i += 1) assert.ok(y.ticks[i].at - y.ticks[i - 1].at >= 14, `"${named[i - 1]}" and "${named[i]}" touch`);
    const fit = await rail.page.locator('.rail-list > [data-widget="symbols"]').evaluate((card) => ({
      card: card.getBoundingClientRect().right, table: card.querySelector('.sym-table').getBoundingClientRect().right,
      pf: [...card.querySelectorAll('tbody td:last-child')].map((td) => td.textContent),
    }));
    assert.ok(fit.pf.includes('No losses') && fit.table <= fit.card + 0.5, JSON.stringify(fit));
    assert.deepEqual(rail.errors, []);
    await rail.page.close();
  });

  // Whole units would say something else of an amount under 10 units: -0.55 is not "-1" nor 1.08 "+1".
  // Symbols beside a six-figure symbol takes its short forms, and the small amounts keep their cents, in
  // the mixed view of dollar, euro and pound accounts (no symbol) and in each account's own currency, at
  // every width the card takes.
  test('narrow Symbols cards keep the cents of amounts under 10 units beside six-figure ones, in the mixed view and each currency', async () => {
    const accounts = {};
    for (const [name, currency] of [['Cents USD', 'USD'], ['Cents EUR', 'EUR'], ['Cents GBP', 'GBP']]) {
      accounts[currency] = await createAccount(server, name);
      await invoke(server, 'save_account_currency', { accountId: accounts[currency], currency });
    }
    const add = (currency, symbol, entry, exit) => invoke(server, 'add_manual_trade', { trade: { date: '2024-07-01', time: '10:00', account: accounts[currency], symbol, side: 'Long', qty: 1, entry, exit } });
    await add('USD', 'PENNY', 10, 9.45);
    await add('EUR', 'DIME', 10, 11.08);
    await add('GBP', 'NICKEL', 10, 17.77);
    await add('GBP', 'WHALE', 1000, 124456.78);
    await add('USD', 'WHALE', 1000, 124456.78);
    await add('EUR', 'WHALE', 1000, 124456.78);
    const views = [
      ['all', { PENNY: '-0.55', DIME: '+1.08', NICKEL: '+7.77' }],
      [accounts.USD, { PENNY: '-$0.55' }],
      [accounts.EUR, { DIME: '+€1.08' }],
      [accounts.GBP, { NICKEL: '+£7.77' }],
    ];
    const places = [
      ['span 4', { rows: [['symbols', 'totalMini']], sizes: { symbols: 'span-4', totalMini: 'span-8' } }],
      ['span 12', { rows: [['symbols']], sizes: { symbols: 'span-12' } }],
      ['the sidebar', { rows: [['totalMini']], sidebarWidgets: ['symbols'] }],
    ];
    for (const [account, want] of views) {
      for (const [where, place] of places) {
        const { page, errors } = await openDash(context, server, { ...layout(account, place.rows), ...place, heights: { symbols: 'tall' } });
        const read = () => page.evaluate((names) => {
          const out = {};
          for (const tr of document.querySelectorAll('[data-widget="symbols"] tbody tr')) {
            const name = tr.querySelector('th')?.textContent;
            if (names.includes(name)) out[name] = tr.querySelector('.sym-amount')?.textContent;
          }
          const whale = [...document.querySelectorAll('[data-widget="symbols"] tbody tr')].find((tr) => tr.querySelector('th')?.textContent === 'WHALE');
          return { amounts: out, whale: whale?.querySelector('.sym-amount')?.textContent ?? '' };
        }, Object.keys(want));
        const seen = await readUntil(read, (r) => Object.keys(r.amounts).length === Object.keys(want).length && r.whale !== '');
        assert.deepEqual(seen.amounts, want, `${account === 'all' ? 'all accounts' : account}, ${where} (WHALE reads ${seen.whale})`);
        assert.deepEqual(errors, []);
        await page.close();
      }
    }
  });

  // ---- a trader's real-sized numbers ----

  describe('real-sized numbers fit whole', () => {
    const HOSTILE_NAME = '<img src=x onerror=window.__pwned=1> breakout';
    const NAMES = ['Opening range breakout retest A', 'Mean reversion to VWAP at noon', HOSTILE_NAME];
    const LONG_SYMBOL = 'ABCDEFGHIJKLMNOPQRSTUV';
    const key = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    let account;
    let small;

    /** Imports trades given as [entry date and time, symbol, net P&L, setup, stop, mistakes] into an account. */
    async function importRows(into, rows) {
      const head = 'Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Setup,Stop,Plan Followed,Mistakes';
      const lines = rows.map(([at, symbol, pnl, setup = '', stop = '', mistakes = '']) => [at, at, symbol, 'Long', 100, 500, (500 + pnl / 100).toFixed(4), pnl.toFixed(2), setup, stop, mistakes ? 'no' : '', mistakes].join(','));
      const preview = await invoke(server, 'import_preview', { timezone: 'UTC', skipCommissions: true, accountId: into, csvText: [head, ...lines].join('\n') });
      await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false, accountId: into });
    }

    before(async () => {
      // Six weeks of weekdays, three trades a day from cents to six figures of both signs, on symbols of
      // 2 to 22 characters and strategies named in 30 characters; four trades today; one day of +$987.
      account = await createAccount(server, 'Real sizes');
      const today = new Date();
      const weekday = (back) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
      // The day of +$987 alone, three weeks back among the others; a Saturday trade in its month shows
      // that month's weekends, eight columns to the row.
      let quiet = 20;
      while (weekday(quiet).getDay() === 0 || weekday(quiet).getDay() === 6) quiet += 1;
      let saturday = quiet - 6;
      while (weekday(saturday).getDay() !== 6) saturday += 1;
      if (weekday(saturday).getMonth() !== weekday(quiet).getMonth()) saturday += 7;
      const rows = [[`${key(weekday(quiet))} 10:00`, 'NVDA', 987, NAMES[0]], [`${key(weekday(saturday))} 10:00`, 'MESZ6', -1234.56, NAMES[1]]];
      let n = 0;
      for (let back = 45; back >= 1; back -= 1) {
        const d = weekday(back);
        if (d.getDay() === 0 || d.getDay() === 6 || back === quiet) continue;
        for (const time of ['09:30', '11:00', '13:15']) {
          n += 1;
          const pnl = [123456.78, -98765.43, 12630.5, -6290.25, 0.01, 45678.9, -842.1][n % 7];
          rows.push([`${key(d)} ${time}`, ['NVDA', 'EURUSD', 'MESZ6', LONG_SYMBOL, 'ES'][n % 5], pnl, NAMES[n % 3], n % 3 === 0 ? 499 : '']);
        }
      }
      for (const [time, pnl] of [['09:30', -42000.5], ['11:00', 98765.43], ['13:15', -102600], ['15:30', -90000]]) rows.push([`${key(today)} ${time}`, 'MESZ6', pnl, NAMES[1]]);
      await importRows(account, rows);
      account = { id: account, quiet: weekday(quiet) };
      // A second journal whose mistake trades bunch: forty on one day, then one a week.
      small = await createAccount(server, 'Bunched');
      const bunched = [];
      for (let i = 0; i < 40; i += 1) bunched.push([`${key(weekday(70))} ${String(9 + Math.floor(i / 6)).padStart(2, '0')}:${String((i % 6) * 10).padStart(2, '0')}`, 'ES', i % 2 ? -1250.5 : 830.25, '', '', 'Chased entry']);
      for (let week = 9; week >= 1; week -= 1) bunched.push([`${key(weekday(week * 7))} 10:00`, 'NQ', -2400.75, '', '', 'Moved stop']);
      await importRows(small, bunched);
    });

    // The tick labels of every chart in a card that touch each other, as drawn.
    const touchingLabels = (page, selector) => page.evaluate((sel) => {
      const out = [];
      for (const canvas of document.querySelectorAll(`${sel} canvas`)) {
        const chart = window.Chart && window.Chart.getChart(canvas);
        if (!chart) continue;
        const boxes = [];
        for (const scale of Object.values(chart.scales)) {
          if (!scale.options.display || !scale.options.ticks.display) continue;
          for (const item of scale.getLabelItems()) {
            const text = String(Array.isArray(item.label) ? item.label.join(' ') : item.label ?? '');
            if (!text.trim()) continue;
            chart.ctx.save();
            chart.ctx.font = item.font.string;
            chart.ctx.textAlign = item.options.textAlign;
            chart.ctx.textBaseline = item.options.textBaseline;
            const m = chart.ctx.measureText(text);
            chart.ctx.restore();
            const [x, y] = item.options.translation;
            boxes.push({ text, left: x - m.actualBoundingBoxLeft, right: x + m.actualBoundingBoxRight, top: y + item.textOffset - m.actualBoundingBoxAscent, bottom: y + item.textOffset + m.actualBoundingBoxDescent });
          }
        }
        for (let i = 0; i < boxes.length; i += 1) {
          for (let j = i + 1; j < boxes.length; j += 1) {
            const [a, b] = [boxes[i], boxes[j]];
            if (Math.max(a.left - b.right, b.left - a.right) < 4 && Math.max(a.top - b.bottom, b.top - a.bottom) < 2) out.push(`"${a.text}" touches "${b.text}"`);
          }
        }
      }
      return out;
    }, selector);

    // Texts of a card cut by an ellipsis or by a box that clips them, and names cut without their whole text as title.
    const cutTexts = (page, selector) => page.evaluate((sel) => {
      const out = [];
      for (const el of document.querySelectorAll(`${sel} *`)) {
        if (!el.offsetWidth || ![...el.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim())) continue;
        const style = getComputedStyle(el);
        const over = el.scrollWidth > el.clientWidth + 0.5 && style.overflowX !== 'visible';
        if (over && !(style.textOverflow === 'ellipsis' && el.title === el.textContent && !el.matches('.fit-figure'))) out.push(`"${el.textContent}" is cut`);
        if (parseFloat(style.fontSize) < 10 && /\d/.test(el.textContent)) out.push(`"${el.textContent}" is drawn at ${style.fontSize}`);
      }
      return out;
    }, selector);

    const open = async (rows, more = {}, size = null) => {
      const opened = await openDash(context, server, layout(account.id, rows, more));
      if (size) await opened.page.setViewportSize(size);
      return opened;
    };

    test('Risk & reward at 225 px breaks a trade\'s line after " · ", symbol above and P&L below, never cutting the symbol', async () => {
      const { page, errors } = await open([['score', 'risk', 'consistency']], { railHidden: false, sidebarWidgets: ['goalsProgress'], sizes: { score: 'span-4', risk: 'span-4', consistency: 'span-4' } });
      const card = '.dashboard-grid > [data-widget="risk"]';
      await page.waitForSelector(`${card} .risk-trade`);
      const lines = await page.locator(`${card} .risk-trade`).evaluateAll((all) => all.map((e) => {
        const [symbol, pnl] = [e.querySelector('.risk-symbol'), e.querySelector('.risk-pnl')];
        return { symbol: symbol.textContent, pnl: pnl.textContent, title: e.title, below: pnl.getBoundingClientRect().top >= symbol.getBoundingClientRect().bottom - 1 };
      }));
      assert.equal(lines.length, 2);
      for (const line of lines) {
        assert.match(line.pnl, /^[+-]\$[\d,]+\.\d\d$/);
        assert.equal(line.title, `${line.symbol} · ${line.pnl}`);
      }
      assert.ok(lines.some((l) => l.below), `a six-figure P&L stands under its symbol: ${JSON.stringify(lines)}`);
      assert.deepEqual(await cutTexts(page, card), []);
      assert.deepEqual(await page.evaluate(figureCutsOnPage), []);
      await page.locator(card).screenshot({ path: `${SHOTS}risk-real-sizes.png` });
      assert.deepEqual(errors, []);
      await page.close();
    });

    test('a 305-px Strategies card shows its four figures whole, and names cut short carry their whole name as title', async () => {
      const { page, errors } = await open([['calendar', 'strategies']], { sizes: { calendar: 'span-8', strategies: 'span-4' }, strategyView: 'detailed', railHidden: false, sidebarWidgets: ['strategies'] });
      const card = '.dashboard-grid > [data-widget="strategies"]';
      await page.waitForSelector(`${card} .sd-figures`);
      const figures = await readUntil(() => page.locator(`${card} .sd-figures b`).evaluateAll((all) => all.map((b) => {
        const range = document.createRange();
        range.selectNodeContents(b);
        const [text, box] = [range.getBoundingClientRect(), b.parentElement.getBoundingClientRect()];
        const amount = b.querySelector('.fit-figure');
        return { text: b.textContent, whole: text.left >= box.left - 0.5 && text.right <= box.right + 0.5, title: amount ? amount.title : null, forms: amount ? JSON.parse(amount.dataset.forms) : null };
      })), (all) => all.length > 0 && all.every((f) => f.whole));
      for (const f of figures) {
        assert.ok(f.whole, JSON.stringify(f));
        if (f.forms) assert.ok(f.forms.includes(f.text) && f.title === f.forms[0], JSON.stringify(f));
      }
      assert.deepEqual(await cutTexts(page, card), []);
      assert.deepEqual(await cutTexts(page, '.rail-list > [data-widget="strategies"]'), []);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.ok(await page.locator(`${card} .sd-name`, { hasText: HOSTILE_NAME }).count() > 0 || await page.locator('.rail-list .sd-name', { hasText: HOSTILE_NAME }).count() > 0);
      await page.locator(card).screenshot({ path: `${SHOTS}strategies-real-sizes.png` });
      // The minimal list names its rows in full as their titles too.
      await page.locator(`${card} .widget-gear`).click();
      await page.locator('#strategies-settings input[value="minimal"]').check();
      const names = await page.locator(`${card} .strat-name`).evaluateAll((all) => all.map((e) => [e.textContent, e.title]));
      assert.ok(names.length >= 2 && names.every(([text, title]) => text === title), JSON.stringify(names));
      assert.deepEqual(await cutTexts(page, card), []);
      assert.deepEqual(errors, []);
      await page.close();
    });

    test('the trading calendar: counts whole or left out at half width, readable amounts in Customize mode, no month hidden in its card, amounts under 1,000 whole', async () => {
      const cells = (page) => page.evaluate(() => {
        const out = { cut: [], small: [], amounts: {} };
        for (const e of document.querySelectorAll('.dashboard-grid .cal-grid :is(.cal-pnl, .cal-week-pnl, .cal-figure, .cal-week-count)')) {
          if (e.hidden || !e.offsetWidth || getComputedStyle(e).display === 'none') continue;
          const cell = e.parentElement.getBoundingClientRect();
          const range = document.createRange();
          range.selectNodeContents(e);
          const text = range.getBoundingClientRect();
          if (e.scrollWidth > e.clientWidth + 0.5 || text.left < cell.left + 0.5 || text.right > cell.right - 0.5 || text.bottom > cell.bottom) out.cut.push(e.textContent);
          const size = parseFloat(getComputedStyle(e.firstElementChild || e).fontSize);
          if (size < 10) out.small.push(`${e.textContent} at ${size} px`);
          const day = e.closest('[data-day]');
          if (day && e.matches('.cal-pnl')) out.amounts[day.dataset.day] = e.textContent;
        }
        const scroller = document.querySelector('.dashboard-grid .calendar-scroll');
        out.hidden = scroller ? scroller.scrollHeight - scroller.clientHeight : -1;
        return out;
      });
      const quiet = key(account.quiet);
      const cases = [
        ['half width, sidebar shown', [1400, 900], { rows: [['calendar', 'recent']], sizes: { calendar: 'span-6', recent: 'span-6' }, railHidden: false, sidebarWidgets: ['goalsProgress'] }, false],
        ['half width in Customize mode', [1400, 900], { rows: [['calendar', 'recent']], sizes: { calendar: 'span-6', recent: 'span-6' }, railHidden: false, sidebarWidgets: ['goalsProgress'] }, true],
        ['full HD in Customize mode, Default layout', [1920, 1080], { rows: [['calendar']], railHidden: false, sidebarWidgets: ['goalsProgress'], preset: 'balanced' }, true],
      ];
      for (const [name, [width, height], stored, customize] of cases) {
        const { rows, preset, ...more } = stored;
        const { page, errors } = await open(rows, more, { width, height });
        await page.waitForSelector('.dashboard-grid .cal-grid');
        await page.evaluate(async ([at, edit, layoutName]) => {
          const [{ state, render }, { setCustomizing }, { applyLayout }] = await Promise.all([import('/core/state.js'), import('/pages/dashboard/customize.js'), import('/pages/dashboard/layouts.js')]);
          if (layoutName) applyLayout(layoutName);
          state.currentDate = new Date(at);
          render();
          if (edit) setCustomizing(true);
        }, [account.quiet.getTime(), customize, preset]);
        if (customize) await page.waitForSelector('.edit-dock');
        const seen = await readUntil(() => cells(page), (r) => r.cut.length === 0 && r.small.length === 0 && r.hidden <= 1 && r.amounts[quiet], { timeout: 5000 });
        assert.deepEqual([seen.cut, seen.small], [[], []], name);
        assert.ok(seen.hidden <= 1, `${name}: the month hides ${seen.hidden} px in its card`);
        assert.ok(['+$987.00', '+$987'].includes(seen.amounts[quiet]), `${name}: a day of +$987.00 reads ${seen.amounts[quiet]}`);
        await page.locator('.dashboard-grid > [data-widget="calendar"]').screenshot({ path: `${SHOTS}calendar-real-sizes-${width}${customize ? '-customize' : ''}.png` });
        assert.deepEqual(errors, []);
        await page.close();
      }
    });

    test('Time & session keeps its windows\' times and its session names whole, in Customize mode and on the Rules & Insights preset', async () => {
      // The preset as it comes, then a narrow card beside the calendar, each plain and in Customize mode.
      for (const [preset, edit] of [['rules', false], ['rules', true], ['narrow', false], ['narrow', true]]) {
        const { page, errors } = await open([['timeSession', 'calendar']], { sizes: { timeSession: 'span-4', calendar: 'span-8' }, railHidden: false, sidebarWidgets: ['goalsProgress'] });
        await page.evaluate(async ([name, customize]) => {
          if (name === 'rules') (await import('/pages/dashboard/layouts.js')).applyLayout('rules');
          if (customize) (await import('/pages/dashboard/customize.js')).setCustomizing(true);
        }, [preset, edit]);
        if (edit) await page.waitForSelector('.edit-dock');
        const card = '.dashboard-grid > [data-widget="timeSession"]';
        await page.waitForSelector(`${card} .ts-callout strong`);
        const seen = await page.evaluate((sel) => {
          const plot = document.querySelector(`${sel} .ts-chart`).getBoundingClientRect();
          const range = (e) => { const r = document.createRange(); r.selectNodeContents(e); return r.getBoundingClientRect(); };
          return {
            times: [...document.querySelectorAll(`${sel} .ts-callout strong`)].map((e) => ({ text: e.textContent, whole: e.scrollWidth <= e.clientWidth + 0.5 && range(e).right <= e.getBoundingClientRect().right + 0.5 })),
            names: [...document.querySelectorAll(`${sel} .ts-band em`)].map((e) => ({ text: e.textContent, title: e.title, whole: e.scrollWidth <= e.clientWidth + 0.5 && range(e).left >= plot.left - 0.5 && range(e).right <= plot.right + 0.5 })),
          };
        }, card);
        for (const t of seen.times) assert.ok(t.whole, `${preset}${edit ? ', customizing' : ''}: ${JSON.stringify(t)}`);
        assert.ok(seen.times.some((t) => /^\d\d:00–\d\d:00$/.test(t.text)), JSON.stringify(seen.times));
        // On the preset every session's name reads whole; on a narrower card a name may end in "…" with its whole text as title.
        for (const n of seen.names) assert.ok((n.whole || preset === 'narrow') && n.title === n.text, `${preset}${edit ? ', customizing' : ''}: ${JSON.stringify(n)}`);
        assert.ok(seen.names.some((n) => n.text === 'Sydney'));
        await page.locator(card).screenshot({ path: `${SHOTS}time-session-real-sizes-${preset}${edit ? '-customize' : ''}.png` });
        assert.deepEqual(errors, []);
        await page.close();
      }
    });

    test('chart labels keep apart: the cost of mistakes\' dates over bunched trades, and Today\'s last time beside its lowest value', async () => {
      let opened = await openDash(context, server, layout(small, [['j-mistakes', 'calendar']], { sizes: { 'j-mistakes': 'span-6', calendar: 'span-6' } }));
      const mistakes = '.dashboard-grid > [data-widget="j-mistakes"]';
      await opened.page.waitForFunction((sel) => { const c = document.querySelector(`${sel} canvas`); return c && window.Chart.getChart(c); }, mistakes);
      assert.deepEqual(await touchingLabels(opened.page, mistakes), []);
      await opened.page.locator(mistakes).screenshot({ path: `${SHOTS}mistakes-bunched-dates.png` });
      assert.deepEqual(opened.errors, []);
      await opened.page.close();

      opened = await open([['daily', 'calendar']], { sizes: { daily: 'span-4', calendar: 'span-8' }, railHidden: false, sidebarWidgets: ['goalsProgress'], types: { daily: 'line' } });
      const daily = '.dashboard-grid > [data-widget="daily"]';
      await opened.page.waitForFunction((sel) => { const c = document.querySelector(`${sel} canvas`); return c && window.Chart.getChart(c); }, daily);
      const times = await opened.page.evaluate((sel) => window.Chart.getChart(document.querySelector(`${sel} canvas`)).scales.x.ticks.map((t) => t.label), daily);
      assert.equal(times[times.length - 1], '15:30');
      assert.deepEqual(await touchingLabels(opened.page, daily), []);
      await opened.page.locator(daily).screenshot({ path: `${SHOTS}today-real-sizes.png` });
      assert.deepEqual(opened.errors, []);
      await opened.page.close();
    });
  });
});
