// The Dashboard as it draws in Chromium over the real binary: charts follow a theme change without a
// new reply, the boot's first reply gives way to a later full load, the Total P&L figure counts, Recent
// trades fits its card, and calendar days carry their colour strength.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const KEY = 'quillmark.dashboard.v1';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const daysAgo = (n) => { const t = new Date(); return dayKey(new Date(t.getFullYear(), t.getMonth(), t.getDate() - n)); };

// A Dashboard page of the given account; `stored` preferences are merged into the device's before boot.
async function openDash(server, browser, { account, stored = {}, reduced = 'reduce', width = 1400, height = 950, beforeBoot } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: reduced });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.origin + '/blank-for-storage');
  await page.evaluate(([key, value]) => {
    localStorage.clear();
    localStorage.setItem(key, JSON.stringify(value));
  }, [KEY, { account, ...stored }]);
  if (beforeBoot) await beforeBoot(page);
  await page.goto(server.url);
  await page.waitForSelector('.dashboard-grid');
  await page.evaluate(async () => {
    const [prefs, state, frame, appearance] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/frame/frame.js'), import('/dialogs/appearance.js')]);
    window.qm = { prefs: prefs.prefs, snapshot: state.snapshot, state: state.state, render: state.render, ...frame, ...appearance };
  });
  return { page, errors };
}

describe('dashboard drawing', () => {
  let server;
  let browser;
  let account;
  let other;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    account = await createAccount(server, 'Main');
    other = await createAccount(server, 'Other');
    const exits = [5010, 4990, 4980, 5030, 4995, 5012];
    const days = [20, 9, 6, 3, 1, 0].map(daysAgo);
    for (let i = 0; i < days.length; i++) {
      await invoke(server, 'add_manual_trade', { trade: { date: days[i], time: `09:3${i}`, account, symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: exits[i] } });
    }
    await invoke(server, 'add_manual_trade', { trade: { date: daysAgo(2), time: '10:00', account: other, symbol: 'NQ', side: 'Short', qty: 1, entry: 100, exit: 90 } });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a theme change draws the charts again in the new colours, with one set of key listeners', async () => {
    const { page, errors } = await openDash(server, browser, { account });
    await page.waitForSelector('.widget-daily canvas');
    const colours = () => page.evaluate(() => ({
      accent: getComputedStyle(document.documentElement).getPropertyValue('--accent').trim(),
      line: Chart.getChart(document.querySelector('.widget-daily canvas')).data.datasets[0].borderColor,
      week: Chart.getChart(document.querySelector('.widget-weekly canvas')).data.datasets[0].borderColor,
    }));
    const dark = await colours();
    assert.equal(dark.line, dark.accent);
    await page.evaluate(() => qm.chooseTheme('coral'));
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const light = await colours();
    assert.notEqual(light.accent, dark.accent);
    assert.deepEqual([light.line, light.week], [light.accent, light.accent]);
    // The redrawn chart answers the keyboard once per key, without the listeners of the chart it replaced.
    await page.focus('.widget-daily canvas');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    const active = await page.evaluate(() => Chart.getChart(document.querySelector('.widget-daily canvas')).getActiveElements().map((e) => e.index));
    assert.deepEqual(active, [1]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
