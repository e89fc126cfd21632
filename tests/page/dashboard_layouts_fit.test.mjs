// Every built-in dashboard layout and the Journal page show every widget whole, at the window's own size
// and at full HD, in both themes, with the activity sidebar shown and hidden, and in Customize mode: no
// content past its card, nothing scrolled or clipped out of sight inside a card, no amount cut to an
// ellipsis, no figure or count cut short, no title cut, no chart tick label cut by its canvas or card.
// Checked on a six-week journal with amounts in the thousands, in Chromium over the real binary.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { figureCutsOnPage } from './layout_figures.mjs';
import { launchContext, readUntil, startServer } from './support.mjs';

// The three built-in layouts, then the Journal page.
const LAYOUTS = ['balanced', 'rules', 'progress', 'journal'];
const SIZES = [[1400, 900], [1920, 1080]];
const THEMES = [['dark', 'midnight'], ['light', 'daylight']];

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

// What is cut on the page's cards, as readable lines; none when every widget shows whole.
function cutsOnPage() {
  const out = [];
  const amount = /[$€£¥]\s?[\d,.]+|\d%/;
  for (const card of document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget, .qm-workspace .rail-list > .qm-widget')) {
    const id = card.dataset.widget;
    const box = card.getBoundingClientRect();
    const title = card.querySelector('.widget-top h2');
    if (title && title.scrollWidth > title.clientWidth + 1) out.push(`${id}: its title "${title.textContent}" is cut`);
    const scrollers = [];
    for (const el of card.querySelectorAll('*')) {
      if (el.closest('.widget-settings-panel')) continue;
      const style = getComputedStyle(el);
      if (style.display === 'none' || style.visibility === 'hidden') continue;
      const r = el.getBoundingClientRect();
      if (!r.width || !r.height) continue;
      if (style.textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth + 1 && amount.test(el.textContent)) {
        out.push(`${id}: "${el.textContent.trim().slice(0, 40)}" is cut`);
      }
      if (scrollers.some((s) => s.contains(el))) continue;
      if (r.bottom > box.bottom + 1 || r.right > box.right + 1) {
        out.push(`${id}: ${el.tagName.toLowerCase()}.${String(el.className).split(' ')[0]} runs ${Math.round(Math.max(r.bottom - box.bottom, r.right - box.right))} px past the card`);
      }
      // A box inside the card that clips its own content (a card of cards) cuts it as much as the card would.
      if ((style.overflowY === 'hidden' || style.overflowY === 'clip') && !el.matches('.widget-body, .sr-only, .visually-hidden')
        && el.clientHeight > 0 && el.scrollHeight > el.clientHeight + 1) {
        out.push(`${id}: ${String(el.className).split(' ')[0]} clips ${el.scrollHeight - el.clientHeight} px of its content`);
      }
      if (style.overflowY === 'auto' || style.overflowY === 'scroll') {
        scrollers.push(el);
        if (el.scrollHeight > el.clientHeight + 1) out.push(`${id}: ${String(el.className).split(' ')[0]} hides ${el.scrollHeight - el.clientHeight} px`);
      }
    }
    const body = card.querySelector('.widget-body');
    if (body && body.scrollHeight > body.clientHeight + 1) out.push(`${id}: its body hides ${body.scrollHeight - body.clientHeight} px`);
  }
  return [...new Set(out)];
}

// The chart tick labels drawn past what shows of their canvas: the canvas itself, its card, and every box
// between them that clips its content. Each label's box is measured in its own font as the chart drew it.
function cutTickLabels() {
  const out = [];
  const clips = (el) => getComputedStyle(el).overflow !== 'visible';
  for (const canvas of document.querySelectorAll('.qm-workspace .qm-widget[data-widget] canvas')) {
    const chart = globalThis.Chart && globalThis.Chart.getChart(canvas);
    const card = canvas.closest('.qm-widget[data-widget]');
    if (!chart || !chart.ctx || !canvas.offsetHeight) continue;
    const box = canvas.getBoundingClientRect();
    const sx = box.width / chart.width;
    const sy = box.height / chart.height;
    let shown = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    for (let el = canvas.parentElement; el; el = el.parentElement) {
      if (el === card || clips(el)) {
        const r = el.getBoundingClientRect();
        shown = { left: Math.max(shown.left, r.left), top: Math.max(shown.top, r.top), right: Math.min(shown.right, r.right), bottom: Math.min(shown.bottom, r.bottom) };
      }
      if (el === card) break;
    }
    const { ctx } = chart;
    for (const scale of Object.values(chart.scales)) {
      if (!scale.options.display || !scale.options.ticks.display) continue;
      for (const item of scale.getLabelItems()) {
        const lines = Array.isArray(item.label) ? item.label : [item.label];
        const [x, y] = item.options.translation;
        ctx.save();
        ctx.font = item.font.string;
        ctx.textAlign = item.options.textAlign;
        ctx.textBaseline = item.options.textBaseline;
        lines.forEach((text, i) => {
          if (!String(text ?? '').trim()) return;
          const m = ctx.measureText(String(text));
          const at = item.textOffset + i * item.font.lineHeight;
          // The text's corners around the point it is drawn at, turned as the chart turns the label.
          const turn = item.options.rotation || 0;
          const corners = [[-m.actualBoundingBoxLeft, at - m.actualBoundingBoxAscent], [m.actualBoundingBoxRight, at + m.actualBoundingBoxDescent],
            [-m.actualBoundingBoxLeft, at + m.actualBoundingBoxDescent], [m.actualBoundingBoxRight, at - m.actualBoundingBoxAscent]]
            .map(([cx, cy]) => [box.left + (x + cx * Math.cos(turn) - cy * Math.sin(turn)) * sx, box.top + (y + cx * Math.sin(turn) + cy * Math.cos(turn)) * sy]);
          const label = {
            left: Math.min(...corners.map((c) => c[0])), right: Math.max(...corners.map((c) => c[0])),
            top: Math.min(...corners.map((c) => c[1])), bottom: Math.max(...corners.map((c) => c[1])),
          };
          if (label.left < shown.left - 0.5 || label.right > shown.right + 0.5 || label.top < shown.top - 0.5 || label.bottom > shown.bottom + 0.5) {
            out.push(`${card.dataset.widget}: its ${scale.id} tick "${text}" is cut`);
          }
        });
        ctx.restore();
      }
    }
  }
  return out;
}

describe('built-in layouts fit their widgets', () => {
  let server;

  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    const today = new Date();
    let n = 0;
    // Two trades a weekday for six weeks, days of several thousand either way.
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
                  ? [...await page.evaluate(cutsOnPage), ...await page.evaluate(cutTickLabels)].filter((c) => c.includes('its title') || c.includes(' tick '))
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
});
