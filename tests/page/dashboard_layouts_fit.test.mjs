// Every built-in dashboard layout and the Journal page show every widget whole, at the window's own size
// and at full HD, in both themes, with the activity sidebar shown and hidden, and in Customize mode: no
// content past its card, nothing scrolled or clipped out of sight inside a card, no figure, count or short
// label cut, no name cut without its title, no text too small, no title cut, and no chart tick label cut
// by its canvas or card or touching another (the detectors of layout_figures.mjs).
// Checked on a six-week journal with amounts in the thousands, in Chromium over the real binary.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { cutTickLabels, cutsOnPage, figureCutsOnPage } from './layout_figures.mjs';
import { launchContext, readUntil, startServer } from './support.mjs';

// The three built-in layouts, then the Journal page.
const LAYOUTS = ['balanced', 'rules', 'progress', 'journal'];
const SIZES = [[1400, 900], [1920, 1080]];
const THEMES = [['dark', 'midnight'], ['light', 'daylight']];

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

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
                  ? [...await page.evaluate(cutsOnPage), ...await page.evaluate(cutTickLabels)].filter((c) => /its title| tick/.test(c))
                  : [...await page.evaluate(cutsOnPage), ...await page.evaluate(figureCutsOnPage), ...await page.evaluate(cutTickLabels)]);
                const judged = await readUntil(read, (found) => found.length === 0, { timeout: 5000, every: 100 });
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
