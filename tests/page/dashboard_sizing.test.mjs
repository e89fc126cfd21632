// Sizing and undoing in Customize mode, in Chromium over the real binary: stored widths and minimums,
// the width handles by pointer and by keys, row heights from stored pixels and named sizes, the height
// handles (rounding, keys, the sidebar card), heights of added and moved widgets, a minimum measured on
// a narrow window, layout undo one user action at a time, narrow windows and outside text.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { seedCatalogJournal } from './catalog_journal.mjs';
import { DASHBOARD_KEY, launchBrowser, openWithDashboard, readUntil, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=window.__pwned=1>';

async function openDash(browser, server, { stored, width = 1500, height = 950, reduced = 'reduce', theme } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: reduced });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid');
  if (theme) await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme(t), theme);
  await page.evaluate(() => {
    window.__resized = 0;
    document.addEventListener('widget-resized', () => { window.__resized += 1; });
  });
  return { page, errors };
}

// A stored layout of the given rows, on top of what a fresh device stores.
const layoutOf = (rows, extra = {}) => ({ version: 2, layout: null, rows, widgets: rows.flat(), sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: ['recent'], ...extra });

const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), DASHBOARD_KEY);
const spans = (page, ids) => page.evaluate((list) => list.map((id) => Number(document.querySelector(`.dashboard-grid > [data-widget="${id}"]`).style.getPropertyValue('--widget-span'))), ids);
const rowPx = (page, id) => page.evaluate((w) => parseFloat(document.querySelector(`.dashboard-grid > [data-widget="${w}"]`).style.getPropertyValue('--row-height')), id);
const rowsOf = (page) => page.$$eval('.dashboard-grid > .qm-widget', (list) => {
  const rows = [];
  for (const e of list) (rows[Number(e.style.getPropertyValue('--widget-row')) - 1] ||= []).push(e.dataset.widget);
  return rows;
});
const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e ? `${e.className.split(' ')[0]}:${e.dataset.left || e.dataset.first || e.dataset.widgetId || ''}` : '';
});

async function customize(page) {
  await page.click('[data-action="dash-customize"]');
  await page.waitForSelector('.widget-library');
  await page.waitForFunction(() => !document.documentElement.classList.contains('customize-transition'));
}

// Presses the pointer on a handle's centre and moves it by (dx, dy) in small steps; returns a function
// that releases it.
async function press(page, selector, dx, dy) {
  await page.locator(selector).first().scrollIntoViewIfNeeded();
  const b = await page.locator(selector).first().boundingBox();
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 6; i += 1) await page.mouse.move(x + (dx * i) / 6, y + (dy * i) / 6);
  return async (back = null) => {
    if (back) await page.mouse.move(x, y, { steps: 4 });
    await page.mouse.up();
  };
}

const columnPx = (page) => page.$eval('.dashboard-grid', (g) => (g.clientWidth + (parseFloat(getComputedStyle(g).columnGap) || 16)) / 12);

describe('sizing and undo on the Dashboard', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('stored widths hold when they add up to 12, minimums always; a pair that cannot move has no handle', async () => {
    const cases = [
      ['8 + 4', [['risk', 'streaks']], { risk: 'span-8', streaks: 'span-4' }, [8, 4]],
      ['8 + 5: automatic', [['risk', 'streaks']], { risk: 'span-8', streaks: 'span-5' }, [8, 4]],
      ['calendar and score', [['calendar', 'score']], {}, [7, 5]],
      ['span-x and span-1.5 are no widths', [['risk', 'streaks']], { risk: 'span-x', streaks: 'span-1.5' }, [6, 6]],
    ];
    for (const [name, rows, sizes, want] of cases) {
      const { page } = await openDash(browser, server, { stored: layoutOf(rows, { sizes }) });
      assert.deepEqual(await spans(page, rows[0]), want, name);
      await page.close();
    }
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['calendar', 'risk', 'streaks'], ['score', 'direction']], { sizes: { calendar: 'span-6', risk: 'span-3', streaks: 'span-3' } }) });
    await customize(page);
    assert.deepEqual(await page.$$eval('.width-handle', (l) => l.map((e) => e.dataset.left)), ['score'], 'only the pair whose edge can move');
    assert.deepEqual(await page.$$eval('.width-handle', (l) => l.map((e) => [e.getAttribute('aria-label'), e.getAttribute('aria-valuemin'), e.getAttribute('aria-valuemax'), e.getAttribute('aria-valuenow'), e.getAttribute('aria-valuetext'), e.title])),
      [['Resize Trading score and Long vs short; use left and right arrow keys', '5', '9', '6', 'Trading score 6 of 12 columns, Long vs short 6', 'Drag to resize']]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a width handle moves the edge column by column by pointer; Escape and a return to the start save nothing', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['risk', 'streaks', 'direction']]) });
    await customize(page);
    const handle = '.width-handle[data-left="risk"]';
    const col = await columnPx(page);
    const start = await page.locator(handle).boundingBox();
    const release = await press(page, handle, col * 1.2, 0);
    assert.deepEqual(await spans(page, ['risk', 'streaks', 'direction']), [5, 3, 4], 'one column: the middle widget gives');
    assert.equal(await page.textContent(`${handle} .resize-label`), '5 | 3');
    await page.mouse.move(start.x + start.width / 2 + col * 2.2, start.y + start.height / 2, { steps: 4 });
    await page.screenshot({ path: SHOTS + 'resize-width-mid-drag-dark.png' });
    await release();
    assert.deepEqual(await spans(page, ['risk', 'streaks', 'direction']), [6, 3, 3], 'two columns: the third gives way');
    assert.deepEqual([(await stored(page)).sizes, await page.evaluate(() => window.__resized)], [{ risk: 'span-6', streaks: 'span-3', direction: 'span-3' }, 1]);
    // Less than half a column does nothing; away and back dispatches the event but saves nothing.
    const before = JSON.stringify(await stored(page));
    const small = await press(page, handle, col * 0.4, 0);
    await small();
    assert.equal(await page.evaluate(() => window.__resized), 1);
    const away = await press(page, handle, -col * 1.6, 0);
    await away(true);
    assert.equal(await page.evaluate(() => window.__resized), 2);
    assert.equal(JSON.stringify(await stored(page)), before);
    // Escape during a drag restores the stored widths.
    await press(page, handle, -col * 2.2, 0);
    assert.deepEqual(await spans(page, ['risk', 'streaks', 'direction']), [4, 5, 3]);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    assert.deepEqual(await spans(page, ['risk', 'streaks', 'direction']), [6, 3, 3]);
    assert.equal(JSON.stringify(await stored(page)), before);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('width and height handles by keys commit at once and keep the focus; no event from keys', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['risk', 'streaks', 'direction'], ['calendar']]) });
    await customize(page);
    const keys = [
      ['.width-handle[data-left="risk"]', 'ArrowRight', () => spans(page, ['risk', 'streaks', 'direction']), [5, 3, 4]],
      ['.width-handle[data-left="risk"]', 'End', () => spans(page, ['risk', 'streaks', 'direction']), [6, 3, 3]],
      ['.width-handle[data-left="risk"]', 'Home', () => spans(page, ['risk', 'streaks', 'direction']), [3, 6, 3]],
      ['.width-handle[data-left="streaks"]', 'ArrowLeft', () => spans(page, ['risk', 'streaks', 'direction']), [3, 5, 4]],
      ['.height-handle[data-first="calendar"]', 'Home', () => rowPx(page, 'calendar'), 400],
      ['.height-handle[data-first="calendar"]', 'ArrowDown', () => rowPx(page, 'calendar'), 420],
      ['.height-handle[data-first="calendar"]', 'End', () => rowPx(page, 'calendar'), 800],
      ['.height-handle[data-first="calendar"]', 'ArrowUp', () => rowPx(page, 'calendar'), 780],
    ];
    for (const [selector, key, read, want] of keys) {
      await page.focus(selector);
      await page.keyboard.press(key);
      assert.deepEqual(await read(), want, `${selector} ${key}`);
      assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), selector), true, `focus stays on ${selector}`);
    }
    const prefs = await stored(page);
    assert.deepEqual([prefs.heightPx.calendar, prefs.heights.calendar, prefs.sizes.streaks], [780, 'tall', 'span-5']);
    assert.equal(await page.getAttribute('.height-handle[data-first="calendar"]', 'aria-valuetext'), '780 pixels');
    assert.equal(await page.evaluate(() => window.__resized), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('row heights come from stored pixels, named sizes and minimums; classes follow the height', async () => {
    const { page, errors } = await openDash(browser, server, {
      stored: layoutOf([['daily', 'weekly'], ['calendar', 'risk'], ['monthly'], ['streaks']], {
        heightPx: { monthly: 500, streaks: 'huge' }, chartHidden: { monthly: true }, heights: { risk: 'huge' },
      }),
    });
    assert.equal(await rowPx(page, 'daily'), 240, 'Today and This week');
    assert.equal(await rowPx(page, 'calendar'), 600, 'the calendar');
    const figure = await page.evaluate(async () => (await import('/pages/dashboard/measure.js')).contentMin.monthly);
    assert.deepEqual([await rowPx(page, 'monthly') === figure, figure !== 500], [true, true], 'figure-only ignores its stored height: its row is its figure');
    assert.equal(await page.$eval('[data-widget="daily"]', (e) => [...e.classList].filter((c) => c.startsWith('height-')).join(' ')), 'height-compact height-mini');
    assert.equal(await page.$eval('[data-widget="calendar"]', (e) => e.classList.contains('height-tall')), true);
    await customize(page);
    assert.equal(await page.getAttribute('.height-handle[data-first="calendar"]', 'aria-valuemin'), '400');
    assert.equal(await page.getAttribute('.height-handle[data-first="daily"]', 'aria-label'), 'Row height for Today, This week; use up and down arrow keys');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a row-height drag rounds to 20-pixel steps and commits on release; the sidebar card keeps 180 to 800', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['risk', 'streaks'], ['calendar']], { heightPx: { risk: 400, streaks: 400 } }) });
    await customize(page);
    const handle = '.height-handle[data-first="risk"]';
    for (const [dy, want] of [[9, 400], [10, 420], [-10, 400], [-11, 380]]) {
      const release = await press(page, handle, 0, dy);
      assert.equal(await page.getAttribute(handle, 'aria-valuenow'), String(want), `dragged ${dy}`);
      await page.keyboard.press('Escape');
      await release();
      assert.equal(await rowPx(page, 'risk'), 400, 'Escape restores');
    }
    const release = await press(page, handle, 0, 61);
    await page.screenshot({ path: SHOTS + 'resize-height-mid-drag-dark.png' });
    await release();
    assert.deepEqual([await rowPx(page, 'streaks'), (await stored(page)).heightPx.streaks, (await stored(page)).heights.streaks], [460, 460, 'normal']);
    assert.equal(await page.evaluate(() => window.__resized), 1);
    // Recent trades in the sidebar: 320 at first, not shorter than 180.
    const side = '.rail-list [data-widget="recent"] .sidebar-height-handle';
    assert.equal(await page.getAttribute(side, 'aria-valuenow'), '320');
    await page.screenshot({ path: SHOTS + 'resize-sidebar-handle-dark.png' });
    await page.focus(side);
    await page.keyboard.press('Home');
    assert.deepEqual([await page.getAttribute(side, 'aria-valuenow'), (await stored(page)).sidebarHeightPx.recent, await focused(page)], ['180', 180, 'sidebar-height-handle:recent']);
    const drag = await press(page, side, 0, 100);
    await drag();
    assert.equal((await stored(page)).sidebarHeightPx.recent, 280);
    assert.equal(await page.evaluate(() => window.__resized), 1, 'no event from the sidebar card');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in Customize the page scrolls, not a box round the grid: the wheel, a row drag held at the window\'s bottom; a row names the height it shows', async () => {
    const { page, errors } = await openDash(browser, server, {
      width: 1400, height: 900, stored: layoutOf([['daily', 'weekly', 'monthly'], ['calendar', 'totalMini'], ['risk', 'drawdown'], ['score']]),
    });
    await customize(page);
    const region = () => page.$eval('.qm-workspace > [data-region="grid"]', (e) => ({ top: e.scrollTop, room: e.scrollHeight - e.clientHeight }));
    assert.deepEqual(await region(), { top: 0, room: 0 }, 'nothing round the grid scrolls up and down');
    // One wheel notch over the first row moves the page, and no card's top is cut.
    const first = await page.locator('.dashboard-grid > [data-widget="daily"]').boundingBox();
    await page.mouse.move(first.x + first.width / 2, first.y + first.height / 2);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => window.scrollY > 0, null, { timeout: 5000 }).catch(() => {});
    assert.ok(await page.evaluate(() => window.scrollY) > 0, 'the wheel moves the page');
    assert.deepEqual(await region(), { top: 0, room: 0 });
    // A calendar row made 420 pixels high stores "normal" for its widgets, as a 420-pixel row elsewhere does.
    await page.focus('.height-handle[data-first="calendar"]');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await page.focus('.height-handle[data-first="risk"]');
    await page.keyboard.press('Home');
    for (let px = Number(await page.getAttribute('.height-handle[data-first="risk"]', 'aria-valuenow')); px < 420; px += 20) await page.keyboard.press('ArrowDown');
    // A row handle dragged near the window's bottom and held there scrolls the page, the row following.
    const handle = page.locator('.height-handle[data-first="calendar"]');
    await handle.evaluate((e) => window.scrollBy(0, e.getBoundingClientRect().top - 700));
    const b = await handle.boundingBox();
    const [x, y, scrolled] = [b.x + b.width / 2, b.y + b.height / 2, await page.evaluate(() => window.scrollY)];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, 880, { steps: 6 });
    // What the pointer's own travel gives, without any scrolling.
    const still = Math.min(800, Math.floor((420 + 880 - y) / 20 + 0.5) * 20);
    await page.waitForFunction((from) => window.scrollY > from + 40, scrolled, { timeout: 5000 }).catch(() => {});
    assert.ok(await page.evaluate(() => window.scrollY) > scrolled + 40, 'the page scrolls under a pointer held still');
    await page.waitForFunction((h) => Number(document.querySelector('.height-handle[data-first="calendar"]').getAttribute('aria-valuenow')) > h, still,
      { timeout: 5000 }).catch(() => {});
    assert.ok(Number(await handle.getAttribute('aria-valuenow')) > still, 'the row follows the scroll');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    const prefs = await stored(page);
    assert.deepEqual([prefs.heightPx.calendar, prefs.heights.calendar, prefs.heights.totalMini], [420, 'normal', 'normal']);
    assert.deepEqual([prefs.heightPx.risk, prefs.heights.risk], [420, 'normal']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('an added widget takes its starting height beside unchanged neighbours; a widget moved to another row drops its height', async () => {
    const { page, errors } = await openDash(browser, server, { stored: layoutOf([['risk'], ['score'], ['streaks']], { heightPx: { score: 420 }, heights: { score: 'normal' } }) });
    await customize(page);
    const riskBefore = await rowPx(page, 'risk');
    await page.evaluate(async () => {
      const layouts = await import('/pages/dashboard/layouts.js');
      const grid = await import('/pages/dashboard/grid.js');
      layouts.saveRows(grid.placementRows(layouts.currentRows(), 'daily', 'risk', 'right'));
      (await import('/core/state.js')).render('layout');
    });
    // While a drag previews Trading score in another row, its stored 420 is left out there; at home it holds.
    const preview = await page.evaluate(async () => {
      const layouts = await import('/pages/dashboard/layouts.js');
      const { applyRowsToDOM } = await import('/pages/dashboard/page.js');
      const px = () => parseFloat(document.querySelector('[data-widget="score"]').style.getPropertyValue('--row-height'));
      layouts.saveIntent.previewing = 'score';
      applyRowsToDOM([['risk', 'daily'], ['score', 'streaks']]);
      const away = px();
      applyRowsToDOM(layouts.currentRows());
      const home = px();
      layouts.saveIntent.previewing = null;
      return [away, home];
    });
    assert.deepEqual(preview, [460, 420], 'away: its default (normal) height; at home: its own');
    const prefs = await stored(page);
    assert.deepEqual([prefs.heightPx.daily, prefs.heightPx.risk, prefs.types.daily, prefs.frameless.daily], [260, riskBefore, 'line', false]);
    assert.equal(await rowPx(page, 'risk'), Math.max(260, riskBefore));
    await page.evaluate(async () => {
      const layouts = await import('/pages/dashboard/layouts.js');
      const grid = await import('/pages/dashboard/grid.js');
      layouts.saveIntent.moved = 'score';
      layouts.saveRows(grid.placementRows(layouts.currentRows(), 'score', 'streaks', 'left'));
    });
    const moved = await stored(page);
    assert.deepEqual([moved.heightPx.score, moved.heights.score], [undefined, undefined]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a cut-off minimum measured on a narrow window does not stay when it widens, nor inflate a height commit', async () => {
    const { page, errors } = await openDash(browser, server, { width: 1000, stored: layoutOf([['risk', 'streaks']], { heightPx: { risk: 360, streaks: 360 } }) });
    // The fixture: Risk & reward needed 700 pixels at the width it had on the narrow window.
    await page.evaluate(async () => {
      const { fitMin } = await import('/pages/dashboard/measure.js');
      const w = document.querySelector('.dashboard-grid > [data-widget="risk"]');
      fitMin.risk = { width: Math.round(w.offsetWidth), px: 700 };
      (await import('/core/state.js')).render('layout');
    });
    assert.equal(await rowPx(page, 'risk'), 700);
    await page.setViewportSize({ width: 1500, height: 950 });
    // The page measures again on the frame after the resize: the row leaves the narrow window's minimum.
    await page.waitForFunction(() => parseFloat(document.querySelector('.dashboard-grid > [data-widget="risk"]').style.getPropertyValue('--row-height')) < 700,
      null, { timeout: 60000 }).catch(() => {});
    await customize(page);
    await page.focus('.height-handle[data-first="risk"]');
    await page.keyboard.press('ArrowDown');
    assert.equal((await stored(page)).heightPx.risk, 380);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('below 800 pixels there are no handles', async () => {
    const { page, errors } = await openDash(browser, server, { width: 700, height: 800, stored: layoutOf([['risk', 'streaks']]) });
    await customize(page);
    assert.equal(await page.locator('.width-handle, .height-handle, .sidebar-height-handle').count(), 0);
    await page.screenshot({ path: SHOTS + 'resize-narrow-700-dark.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.waitForFunction(() => document.querySelectorAll('.width-handle').length === 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('undo takes back one user action at a time on the Default layout', async () => {
    const { page, errors } = await openDash(browser, server);
    const first = await rowsOf(page);
    await customize(page);
    assert.deepEqual(await page.$$eval('.layout-undo', (l) => l.map((b) => [b.disabled, b.nextElementSibling.dataset.action, b.getAttribute('aria-label'), b.title])),
      [[true, 'dash-wipe', 'Undo', 'Undo (Ctrl+Z)'], [true, 'dash-wipe', 'Undo', 'Undo (Ctrl+Z)']]);
    await page.screenshot({ path: SHOTS + 'undo-off-dark.png' });
    for (const id of ['daily', 'consistency', 'daily']) {
      await page.focus(`.dashboard-grid [data-widget="${id}"] .drag-handle`);
      await page.keyboard.press('ArrowRight');
    }
    assert.notDeepEqual(await rowsOf(page), first);
    assert.equal(await page.isDisabled('.edit-dock .layout-undo'), false);
    await page.screenshot({ path: SHOTS + 'undo-on-dark.png' });
    const seen = [];
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Control+z');
      seen.push(await rowsOf(page));
    }
    assert.deepEqual(seen[2], first);
    assert.notDeepEqual(seen[0], seen[1], 'each press changes what shows');
    await page.keyboard.press('Control+z');
    assert.deepEqual(await rowsOf(page), first, 'a fourth press does nothing');
    assert.equal(await page.isDisabled('.edit-dock .layout-undo'), true);
    assert.deepEqual((await stored(page)).rows, first);
    // One press undoes each of: a width commit, a height commit, a pointer width drag, a preset.
    const snap = async () => JSON.stringify(await page.evaluate(async () => (await import('/pages/dashboard/undo-history.js')).layoutSnapshot(JSON.parse(localStorage.getItem('quillmark.dashboard.v1')))));
    const col = await columnPx(page);
    const actions = [
      ['width key', async () => { await page.focus('.width-handle[data-left="daily"]'); await page.keyboard.press('ArrowRight'); }],
      ['height key', async () => { await page.focus('.height-handle[data-first="daily"]'); await page.keyboard.press('ArrowDown'); }],
      ['width drag', async () => { const r = await press(page, '.width-handle[data-left="daily"]', col * 1.2, 0); await r(); }],
      ['preset', async () => { await page.click('.edit-dock [data-value="progress"]'); }],
    ];
    for (const [name, act] of actions) {
      const before = await snap();
      await act();
      assert.notEqual(await snap(), before, `${name} changed the layout`);
      await page.click('.edit-dock .layout-undo');
      assert.equal(await snap(), before, `one Undo takes back the ${name}`);
    }
    // Ctrl+Z in the library search edits the text; Ctrl+Shift+Z does nothing.
    await page.focus('.widget-library [data-widget-id="monthly"]');
    await page.keyboard.press('Enter');
    await page.fill('.widget-library input[type="search"]', 'streak');
    await page.keyboard.press('Control+z');
    assert.deepEqual((await rowsOf(page))[0], ['monthly']);
    await page.focus('.dashboard-grid [data-widget="monthly"] .drag-handle');
    await page.keyboard.press('Control+Shift+z');
    assert.deepEqual((await rowsOf(page))[0], ['monthly']);
    // Done editing starts afresh.
    await page.click('.edit-dock [data-action="dash-done"]');
    await customize(page);
    assert.equal(await page.isDisabled('.edit-dock .layout-undo'), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('undo unmarks a saved layout and brings back a hostile name as text', async () => {
    const { page, errors } = await openDash(browser, server, { theme: 'daylight' });
    await customize(page);
    await page.evaluate(async (name) => (await import('/pages/dashboard/layouts.js')).saveNamedLayout(name), HOSTILE);
    await page.evaluate(async () => (await import('/core/state.js')).render('layout'));
    const mark = () => page.$$eval('.edit-dock .layout-choice[aria-pressed="true"]', (l) => l.map((e) => e.textContent));
    assert.deepEqual(await mark(), [HOSTILE]);
    await page.keyboard.press('Control+z');
    assert.deepEqual(await mark(), ['Default'], 'unmarked, the preset of the layout chosen; the saved layout stays in the list');
    assert.equal(await page.locator('.edit-dock .layout-saved').count(), 1);
    await page.click('.edit-dock .layout-saved .layout-choice');
    await page.focus('.dashboard-grid [data-widget="daily"] .drag-handle');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Control+z');
    assert.deepEqual(await mark(), [HOSTILE], 'the mark comes back with the layout');
    await page.screenshot({ path: SHOTS + 'undo-hostile-name-light.png' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// Heights that follow what a card draws, on a journal with findings and daily goals.
describe('heights of cards that follow their content', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    await seedCatalogJournal(server);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('Review insight beside a shorter card has one height from the first drawing on, whichever findings it shows', async () => {
    const stored = layoutOf([['insight', 'direction']], { sizes: { insight: 'span-6', direction: 'span-6' } });
    const { page, errors } = await openDash(browser, server, { width: 1400, height: 900, stored });
    await page.waitForSelector('.dashboard-grid [data-widget="insight"] .ins-item');
    // The card's height, and the room left under what it draws (none when the card is as tall as its content).
    const read = () => page.evaluate(() => {
      const card = document.querySelector('.dashboard-grid > [data-widget="insight"]');
      const body = card.querySelector('.widget-body');
      const shown = [...body.children].filter((e) => e.getClientRects().length);
      return { height: card.offsetHeight, room: Math.round(body.getBoundingClientRect().bottom - parseFloat(getComputedStyle(body).paddingBottom) - Math.max(...shown.map((e) => e.getBoundingClientRect().bottom))) };
    });
    const settled = () => readUntil(read, (r) => r.room <= 1, { timeout: 5000, every: 100 });
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    const first = await settled();
    assert.ok(first.room <= 1, `opened with ${first.room} px of empty card`);
    for (const filter of ['strengths', 'leaks', 'all']) {
      await page.click(`.dashboard-grid [data-widget="insight"] [data-filter="${filter}"]`);
      await page.waitForSelector(`.dashboard-grid [data-widget="insight"] [data-filter="${filter}"][aria-pressed="true"]`);
      assert.equal((await readUntil(read, (r) => r.height === first.height, { timeout: 2000, every: 100 })).height, first.height, filter);
    }
    await page.reload();
    await page.waitForSelector('.dashboard-grid [data-widget="insight"] .ins-item');
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    assert.deepEqual(await settled(), first, 'after a reload');
    await page.locator('.dashboard-grid').screenshot({ path: SHOTS + 'insight-span-6-dark.png' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Goals progress leaves out its legend and figures only by its own height; on a narrow card the row grows for them', async () => {
    // What the card shows and cuts: its legend and figures, how each is hidden, content past the body,
    // and the month overlapping the figures under it.
    const read = () => page.evaluate(() => {
      const card = document.querySelector('.dashboard-grid > [data-widget="goalsProgress"]');
      const body = card.querySelector('.widget-body');
      const state = (s) => { const e = card.querySelector(s); return e.classList.contains('is-given-way') ? 'given way' : getComputedStyle(e).display === 'none' ? 'hidden' : 'shown'; };
      const grid = card.querySelector('.gp-grid').getBoundingClientRect();
      const side = card.querySelector('.gp-side').getBoundingClientRect();
      const stacked = side.top >= grid.top + 1;
      return { legend: state('.gp-legend'), figures: state('.gp-figures'), cut: body.scrollHeight - body.clientHeight > 1, overlap: stacked && grid.bottom > side.top + 0.5, body: body.clientHeight };
    });
    let page;
    const cases = [
      // [name, rows, spans, heights, Customize, legend, figures]
      ['4 + 4 + 4 columns', [['goalsProgress', 'scoresOverview', 'drawdown']], { goalsProgress: 'span-4', scoresOverview: 'span-4', drawdown: 'span-4' }, {}, false, 'shown', 'shown'],
      ['4 columns, stored 360 px', [['goalsProgress', 'drawdown']], { goalsProgress: 'span-4', drawdown: 'span-8' }, { goalsProgress: 360, drawdown: 360 }, false, 'shown', 'shown'],
      ['6 columns, stored 360 px', [['goalsProgress', 'drawdown']], { goalsProgress: 'span-6', drawdown: 'span-6' }, { goalsProgress: 360, drawdown: 360 }, false, 'hidden', 'shown'],
      ['4 + 4 + 4 columns in Customize', [['goalsProgress', 'scoresOverview', 'drawdown']], { goalsProgress: 'span-4', scoresOverview: 'span-4', drawdown: 'span-4' }, {}, true, null, 'shown'],
    ];
    for (const [name, rows, sizes, heightPx, customizing, legend, figures] of cases) {
      let errors;
      ({ page, errors } = await openDash(browser, server, { width: 1400, height: 900, stored: layoutOf(rows, { sizes, heightPx }) }));
      await page.waitForSelector('.dashboard-grid .gp-grid');
      if (customizing) await customize(page);
      const seen = await readUntil(read, (r) => !r.cut && !r.overlap && (legend === null || r.legend === legend) && r.figures === figures, { timeout: 5000, every: 100 });
      assert.equal(seen.cut, false, `${name}: nothing cut`);
      assert.equal(seen.overlap, false, `${name}: the month stands above the figures`);
      if (legend !== null) assert.equal(seen.legend, legend, `${name}: legend (${seen.body} px high)`);
      assert.equal(seen.figures, figures, `${name}: figures (${seen.body} px high)`);
      // The legend hides by the card's own height: at 300 px or less.
      if (seen.legend === 'hidden') assert.ok(seen.body <= 300, `${name}: legend hidden at ${seen.body} px`);
      await page.locator('.dashboard-grid > [data-widget="goalsProgress"]').screenshot({ path: `${SHOTS}goals-progress-${name.replace(/\W+/g, '-')}-dark.png` });
      assert.deepEqual(errors, [], name);
      await page.close();
    }
  });
});
