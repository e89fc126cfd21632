// The machinery of the catalog fit tests: every widget of the catalog shows whole wherever it can stand.
// The cases stand each widget at every width it allows (its least columns up to the full grid), at its
// row's default height and at the shortest and tallest the row allows, with the activity sidebar shown
// and hidden, in plain and in Customize mode, with each setting that draws a different body (chart type
// or figure only, view, tab, filter, streak kind, calendar figure, card frame), at 1400×900 in both
// themes, at 125 % with the sidebar shown in plain and in Customize mode, and a sample at 1920×1080; the widgets the
// activity sidebar may hold, in the sidebar; and a card holding the four P&L figures at each width. The
// journal holds a trader's real-sized numbers.
//
// Every case belongs to one part (`CATALOG_PARTS`), and each test file runs one part, so no file runs
// long: together they run every case.
//
// CATALOG_WIDGETS=symbols,accountRules runs only the cases that place one of the widgets named, and
// reports only their faults (for work on a few widgets; the full run is the test).
//
// One browser and one page per part: each case is set through the page's own preferences and drawn in
// place, then read once the cards have settled (and read again when it shows a fault, which must hold in
// both). Every fault of every case is gathered and reported in one message; a sample screenshot of each
// widget, and one of the first case of each fault, go to build/catalog-fit/<part>/ with the full list
// in faults.txt.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { HOSTILE_MISTAKE, HOSTILE_STRATEGY, seedCatalogJournal } from './catalog_journal.mjs';
import { cutTickLabels, cutsOnPage, figureCutsOnPage } from './layout_figures.mjs';
import { launchContext, openWithDashboard, startServer } from './support.mjs';

export const SHOTS = new URL('../../build/catalog-fit/', import.meta.url).pathname;

// The catalog with each widget's least columns, and the widgets whose height follows their content.
const MIN_SPAN = {
  totalMini: 3, weekly: 3, monthly: 3, daily: 3, calendar: 6, strategies: 4, recent: 3, score: 5, risk: 3, consistency: 3,
  drawdown: 4, insight: 3, accountRules: 4, goals: 3, commitment: 3, goalsProgress: 4, scoresOverview: 3, timeSession: 4,
  symbols: 4, streaks: 3, direction: 3, tradeWinRate: 3, avgRR: 3, dayWinRate: 3, avgWinLoss: 3, profitFactor: 3,
  'j-discipline': 4, 'j-mistakes': 4, 'j-mindset': 4, 'j-confluence': 3, 'j-coverage': 3,
};
const WIDGETS = Object.keys(MIN_SPAN);
const SMALL = ['daily', 'weekly', 'monthly', 'totalMini', 'commitment'];
const CONTENT = ['goals', 'symbols', 'j-discipline', 'streaks', 'direction', 'j-mindset', 'consistency', 'insight', 'j-coverage', 'accountRules',
  'tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor'];
// A row is 12 columns and no widget takes fewer than 3, so a widget stands at 3 to 9 columns or alone at 12.
const SPANS = [3, 4, 5, 6, 7, 8, 9, 12];
// Widgets that may sit in the activity sidebar.
const SIDEBAR = WIDGETS.filter((id) => id !== 'calendar' && id !== 'totalMini');

// The settings that draw a different body, one list per widget; the k-th pass draws each widget with
// its k-th choice (round the list). Each choice is [name, preference changes].
const P_AND_L = [['line', { type: 'line' }], ['bar', { type: 'bar' }], ['figure only', { hidden: true }], ['line, no card frame', { type: 'line', frameless: true }]];
const SETTINGS = {
  totalMini: P_AND_L, daily: P_AND_L, weekly: P_AND_L, monthly: P_AND_L,
  strategies: [['detailed', { strategyView: 'detailed', strategyMode: 'pnl' }], ['minimal', { strategyView: 'minimal', strategyMode: 'percent' }]],
  'j-mistakes': [['trend, insights', { mistakeChart: 'lines', mistakeInsights: true }], ['waterfall bars, insights', { mistakeChart: 'waterfall', mistakeInsights: true }],
    ['trend, no insights', { mistakeChart: 'lines', mistakeInsights: false }], ['waterfall bars, no insights', { mistakeChart: 'waterfall', mistakeInsights: false }]],
  insight: [['All', { insightFilter: 'all' }], ['Strengths', { insightFilter: 'strengths' }], ['Leaks', { insightFilter: 'leaks' }]],
  timeSession: [['Hour', { timeSessionTab: 'hour' }], ['Weekday', { timeSessionTab: 'weekday' }], ['Session', { timeSessionTab: 'session' }]],
  streaks: [['Wins and losses', { streaksType: 'results' }], ['Followed plan', { streaksType: 'plan' }], ['No mistakes', { streaksType: 'mistakes' }], ['Good mindset', { streaksType: 'mindset' }]],
  calendar: [['Trade count', { calendarFigure: 'count' }], ['Wins / losses', { calendarFigure: 'wl' }], ['Win rate', { calendarFigure: 'winrate' }], ['P&L only', { calendarFigure: 'none' }]],
};
const PASSES = Math.max(...Object.values(SETTINGS).map((list) => list.length));
const settingOf = (id, pass) => (SETTINGS[id] ? SETTINGS[id][pass % SETTINGS[id].length] : null);

/** The device preferences of a settings pass: every widget's choice of that pass. */
function passPrefs(pass, ids) {
  const out = { types: {}, chartHidden: {}, frameless: {} };
  for (const id of ids) {
    const choice = settingOf(id, pass);
    if (!choice) continue;
    const { type, hidden, frameless, ...rest } = choice[1];
    if (type) out.types[id] = type;
    if (hidden) out.chartHidden[id] = true;
    out.frameless[id] = frameless === true || hidden === true;
    Object.assign(out, rest);
  }
  return out;
}

const groupOf = (id) => (SMALL.includes(id) ? 'small' : CONTENT.includes(id) ? 'content' : 'fixed');

/**
 * Grid layouts that together stand every widget at every width it allows, each row filling its 12
 * columns exactly (widths that add up to 12 are kept as they are). Widgets of one height kind share rows
 * where they can, so a row's least height is near each of its widgets' own.
 * @returns {Array<{ rows: string[][], spans: Record<string, number> }>}
 */
function spanLayouts() {
  let wanted = WIDGETS.flatMap((id) => SPANS.filter((s) => s >= MIN_SPAN[id]).map((s) => ({ id, s })));
  const layouts = [];
  while (wanted.length) {
    const used = new Set();
    const rows = [];
    const spans = {};
    for (;;) {
      // The widget with the most widths still wanted goes first, so each layout takes one from each.
      const left = (id) => wanted.filter((d) => d.id === id).length;
      const first = wanted.filter((d) => !used.has(d.id)).sort((a, b) => left(b.id) - left(a.id) || b.s - a.s)[0];
      if (!first) break;
      const row = [first];
      const taken = new Set([first.id]);
      let room = 12 - first.s;
      while (room > 0 && row.length < 4) {
        const fits = wanted.filter((d) => !used.has(d.id) && !taken.has(d.id) && d.s <= room && (d.s === room || room - d.s >= 3));
        const pick = fits.sort((a, b) => (b.s === room) - (a.s === room) || (groupOf(b.id) === groupOf(first.id)) - (groupOf(a.id) === groupOf(first.id)) || b.s - a.s)[0];
        if (!pick) break;
        row.push(pick);
        taken.add(pick.id);
        room -= pick.s;
      }
      if (room > 0 && row.length < 4) {
        // A widget that is not wanted at that width fills the rest.
        const filler = WIDGETS.filter((id) => !used.has(id) && !taken.has(id) && MIN_SPAN[id] <= room)
          .sort((a, b) => (groupOf(b) === groupOf(first.id)) - (groupOf(a) === groupOf(first.id)))[0];
        if (filler) {
          row.push({ id: filler, s: room });
          room = 0;
        }
      }
      if (room > 0) {
        // No way to fill this row now: the wanted widths go to a later layout.
        for (const d of row) used.add(d.id);
        continue;
      }
      for (const d of row) {
        used.add(d.id);
        spans[d.id] = d.s;
      }
      rows.push(row.map((d) => d.id));
      wanted = wanted.filter((d) => !row.some((r) => r.id === d.id && r.s === d.s));
    }
    if (!rows.length) throw new Error(`no layout holds ${JSON.stringify(wanted)}`);
    layouts.push({ rows, spans });
  }
  return layouts;
}

// The three readings in one round trip to the page.
const READ_CUTS = `[${cutsOnPage}, ${figureCutsOnPage}, ${cutTickLabels}].flatMap((read) => read())`;

const HEIGHTS = [['default', null], ['shortest', 1], ['tallest', 800]];
/** The page a 1400×900 window shows at 125 %: 1120×720 of its own pixels. */
export const ZOOMED = [1120, 720];
export const sizeName = ([width, height]) => (width === ZOOMED[0] && height === ZOOMED[1] ? '1400×900 at 125 %' : `${width}×${height}`);
const THEMES = [['dark', 'midnight'], ['light', 'daylight']];

/** The widgets a run is narrowed to, none for every widget. */
const ONLY = (process.env.CATALOG_WIDGETS || '').split(',').map((id) => id.trim()).filter(Boolean);

/**
 * The parts the cases fall in, one per test file: the grid layouts at 1400×900 in plain mode, the same in
 * Customize mode, every layout at 125 % beside the sidebar, and the other places (a card of the four P&L
 * figures, the sidebar and full HD).
 */
export const CATALOG_PARTS = ['plain', 'customize', 'zoomed', 'places'];

/** The cases of a part (every case without one). @param {string} [part] */
export function catalogCases(part) {
  const cases = allCases();
  return part ? cases.filter((c) => c.part === part) : cases;
}

/**
 * The cases, in an order that changes as little as it can from one to the next: each is a layout on the
 * grid (or in the sidebar), a row height, a settings pass, the sidebar, the mode, the theme and the window.
 * Every layout at every height, sidebar and mode in the dark theme; the light theme (the same fonts and
 * sizes in other colours) at the default height; each further settings pass at the default and the
 * shortest height in both modes; the sidebar's widgets in every pass; and a sample at full HD.
 */
function allCases() {
  const cases = [];
  const at = (layout, li, height, pass, sidebar, customizing, [theme, preset], size = [1400, 900]) => cases.push({
    grid: layout, li, height, px: HEIGHTS.find(([name]) => name === height)[1], pass, sidebar, customizing, theme, preset, size,
    part: size === ZOOMED ? 'zoomed' : typeof li !== 'number' || size[0] !== 1400 ? 'places' : customizing ? 'customize' : 'plain',
  });
  const layouts = spanLayouts();
  for (const [li, layout] of layouts.entries()) {
    for (const [height] of HEIGHTS) {
      for (const sidebar of [true, false]) {
        for (const customizing of [false, true]) {
          at(layout, li, height, 0, sidebar, customizing, THEMES[0]);
          if (height === 'default') at(layout, li, height, 0, sidebar, customizing, THEMES[1]);
        }
      }
    }
    for (let pass = 1; pass < PASSES; pass += 1) {
      for (const height of ['default', 'shortest']) {
        for (const customizing of [false, true]) at(layout, li, height, pass, pass % 2 === 1, customizing, THEMES[0]);
      }
      // Customize with the sidebar shown leaves the narrowest cards of all (a 3-column card is about
      // 163 px): every pass stands there once.
      if (pass % 2 === 0) at(layout, li, 'default', pass, true, true, THEMES[0]);
    }
  }
  // A card of the four P&L figures from its least width to the whole row, beside a card filling its
  // row, with its charts and as figures only.
  for (const s of [3, 4, 6, 8, 12]) {
    const rest = 12 - s;
    const layout = rest ? { rows: [['totalMini', 'drawdown']], spans: { totalMini: s, drawdown: rest } } : { rows: [['totalMini']], spans: { totalMini: 12 } };
    if (rest && rest < MIN_SPAN.drawdown) Object.assign(layout, { rows: [['totalMini', 'risk']], spans: { totalMini: s, risk: rest } });
    for (const pass of [0, 2]) {
      for (const customizing of [false, true]) {
        at(layout, `P&L stack ${s}`, 'default', pass, s % 2 === 0 || customizing, customizing, THEMES[s % 2]);
        cases[cases.length - 1].stacks = { totalMini: ['daily', 'weekly', 'monthly'] };
      }
    }
    // In Customize beside the sidebar, at the shortest height, with Total P&L's performance row chosen:
    // the card of the four figures stands its heads in the narrowest room there is, and Total P&L alone
    // has its row at the least height a P&L card takes.
    at(layout, `P&L stack ${s}`, 'shortest', 0, true, true, THEMES[0]);
    Object.assign(cases[cases.length - 1], { stacks: { totalMini: ['daily', 'weekly', 'monthly'] }, totalPerformance: true });
    at(layout, `Total P&L ${s}`, 'shortest', 0, true, true, THEMES[0]);
    cases[cases.length - 1].totalPerformance = true;
  }
  // The activity sidebar holding every widget it may hold, beside a grid of Total P&L and the calendar.
  for (let pass = 0; pass < PASSES; pass += 1) {
    for (const customizing of [false, true]) {
      for (const theme of THEMES) {
        at({ rows: [['totalMini'], ['calendar']], spans: { totalMini: 12, calendar: 12 } }, 'sidebar', 'default', pass, true, customizing, theme);
        cases[cases.length - 1].rail = SIDEBAR;
      }
    }
  }
  // A 1400×900 window at 125 % lays the page out in 1120×720: beside the sidebar its grid is narrow, and in
  // Customize, beside the library too, the narrowest a trader meets. Every layout stands there in every
  // pass, in plain mode and in Customize, and at its shortest height once in each.
  for (const [li, layout] of layouts.entries()) {
    for (const customizing of [false, true]) {
      for (let pass = 0; pass < PASSES; pass += 1) at(layout, li, 'default', pass, true, customizing, THEMES[pass % 2], ZOOMED);
      at(layout, li, 'shortest', 0, true, customizing, THEMES[0], ZOOMED);
    }
  }
  for (const [li, layout] of layouts.entries()) {
    for (const customizing of [false, true]) at(layout, li, 'default', li % PASSES, li % 2 === 0, customizing, THEMES[0], [1920, 1080]);
  }
  if (!ONLY.length) return cases;
  return cases.filter((c) => [...c.grid.rows.flat(), ...(c.rail || [])].some((id) => ONLY.includes(id)));
}

/**
 * What a fault is, without what changes from case to case (where an ellipsis falls, how many pixels are
 * cut, which texts a box cuts): the key that gathers the cases of one fault.
 */
function faultKind(what) {
  // "text clipped by its card: …", "chart ticks cut by …: …": the kind, before the texts.
  const head = /^([a-z][^"]*?): /.exec(what);
  if (head) return head[1];
  // A text cut by an ellipsis, wherever the ellipsis falls.
  const cut = /^("[^"]*") (is cut|hides a figure)/.exec(what);
  if (cut) return `${cut[1]} is cut by an ellipsis`;
  return what.replace(/ (at|to) "[^"]*…"/g, '').replace(/ \([^)]*\)$/, '').replace(/\d+(\.\d+)? px/g, 'N px');
}

/** How a widget stood in a case, for the report. */
function describeWidget(c, id) {
  const stacked = c.stacks && c.stacks[id] ? ` holding ${c.stacks[id].join(', ')}` : '';
  const where = c.rail && c.rail.includes(id) ? 'in the sidebar' : `span ${c.grid.spans[id] ?? '?'}${stacked}`;
  const choice = settingOf(id, c.pass);
  return [id, where, `${c.height} height`, c.customizing ? 'Customize' : 'plain', c.theme, `sidebar ${c.sidebar ? 'shown' : 'hidden'}`,
    ...(choice ? [choice[0]] : []), ...(c.totalPerformance && id === 'totalMini' ? ['performance row'] : []), sizeName(c.size)].join(', ');
}

/** Puts a case on the page through its own preferences and draws it in place. */
function applyCase(c, ids) {
  const members = Object.values(c.stacks || {}).flat();
  return { ...passPrefs(c.pass, [...ids, ...members]), rows: c.grid.rows, spans: c.grid.spans, px: c.px, rail: c.rail || [], railHidden: !c.sidebar,
    customizing: c.customizing, preset: c.preset, stacks: c.stacks || {}, totalPerformance: c.totalPerformance === true };
}

/**
 * The test of one part of the cases, in a suite of its own that starts a server on the catalog journal:
 * no figure, count, date, time, label or tick is cut, no text is too small and no body is cut.
 * @param {string} part  one of CATALOG_PARTS
 * @param {string} title  where the part stands the widgets, for the test's name
 * @param {(suite: () => { server: any, seeded: any }) => void} [more]  further tests of the suite, on its server and journal
 */
export function catalogFitSuite(part, title, more) {
  describe('every widget of the catalog fits wherever it can stand', () => {
    let server;
    let seeded;

    before(async () => {
      server = await startServer();
      seeded = await seedCatalogJournal(server);
    });
    after(() => server.stop());

    test(`no figure, count, date, time, label or tick is cut, no text is too small and no body is cut: ${title}`, async () => {
      const shots = join(SHOTS, part);
      mkdirSync(shots, { recursive: true });
      const cases = catalogCases(part);
      // A part that stands every case at 125 % draws at that scale, as the window does.
      const zoomed = cases.length > 0 && cases.every((c) => c.size === ZOOMED);
      const { context, close } = await launchContext({ width: 1400, height: 900, scale: zoomed ? 1.25 : 1 });
      try {
        const page = await context.newPage();
        const errors = [];
        const dialogs = [];
        page.on('pageerror', (error) => errors.push(error.message));
        page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss().catch(() => {}); });
        // The commands in flight: a case is read only once the page has every reply it asked for.
        let inFlight = 0;
        const ipc = (request) => new URL(request.url()).pathname.startsWith('/ipc/');
        page.on('request', (r) => { if (ipc(r)) inFlight += 1; });
        page.on('requestfinished', (r) => { if (ipc(r)) inFlight -= 1; });
        page.on('requestfailed', (r) => { if (ipc(r)) inFlight -= 1; });
        await openWithDashboard(page, server, { account: seeded.account, widgets: ['totalMini'], rows: [['totalMini']], sidebarWidgets: [] });
        await page.waitForSelector('.dashboard-grid .qm-widget');
        await page.waitForFunction(() => !document.documentElement.classList.contains('is-entering'));
        await page.evaluate(async () => {
          const [prefs, state, customize, sidebar, themes] = await Promise.all(['/core/prefs.js', '/core/state.js', '/pages/dashboard/customize.js',
            '/pages/dashboard/sidebar.js', '/frame/themes.js'].map((path) => import(path)));
          const editing = (await import('/pages/dashboard/edit-state.js')).editState;
          // Sets a case's layout, settings, sidebar, theme and mode, and draws the page once.
          window.catalogCase = (c) => {
            const p = prefs.prefs;
            const ids = c.rows.flat();
            Object.assign(p, {
              layout: null, activeSavedLayout: null, rows: c.rows, widgets: ids, breaks: {}, stacks: c.stacks, heights: {},
              sizes: Object.fromEntries(ids.map((id) => [id, `span-${c.spans[id]}`])),
              heightPx: c.px === null ? {} : Object.fromEntries(ids.map((id) => [id, c.px])),
              types: c.types, chartHidden: c.chartHidden, frameless: c.frameless, sidebarWidgets: c.rail, railHidden: c.railHidden,
            });
            for (const key of ['strategyView', 'strategyMode', 'mistakeChart', 'mistakeInsights', 'insightFilter', 'timeSessionTab', 'streaksType', 'calendarFigure']) {
              if (key in c) p[key] = c[key];
            }
            // Total P&L's performance row where a case chooses it, else its own default.
            if (c.totalPerformance) p.totalPerformance = true;
            else delete p.totalPerformance;
            p.preset = c.preset;
            themes.applyTheme();
            sidebar.applyRailHidden();
            prefs.savePrefs();
            if (editing.editing !== c.customizing) customize.setCustomizing(c.customizing);
            else state.render('layout');
          };
          // Resolves once the cards have kept their boxes, their content's size and their charts for three
          // frames in a row (false when they never settle).
          window.catalogSettled = () => new Promise((resolve) => {
            const start = performance.now();
            let last = '';
            let same = 0;
            const look = () => [...document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget, .qm-workspace .rail-list > .qm-widget')].map((card) => {
              const r = card.getBoundingClientRect();
              const body = card.querySelector('.widget-body');
              return [card.dataset.widget, r.left, r.top, r.width, r.height, body ? body.scrollHeight : 0, body ? body.textContent.length : 0,
                card.querySelectorAll('canvas').length].join(',');
            }).join(';') + document.documentElement.className + document.body.className;
            // Every chart drawn at the size its canvas shows (a chart follows its box a frame later).
            const charts = () => [...document.querySelectorAll('.qm-workspace .qm-widget[data-widget] canvas')].every((canvas) => {
              const chart = window.Chart && window.Chart.getChart(canvas);
              return !chart || !canvas.offsetHeight || (Math.abs(chart.width - canvas.clientWidth) < 1 && Math.abs(chart.height - canvas.clientHeight) < 1);
            });
            const frame = () => {
              const now = look();
              same = now === last ? same + 1 : 0;
              last = now;
              if (same >= 3 && document.fonts.status === 'loaded' && charts()) resolve(true);
              else if (performance.now() - start > 8000) resolve(false);
              else requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
          });
        });

        const findings = new Map();
        const sampled = new Set();
        const unsettled = [];
        let size = '1400×900';
        const hostileShown = new Set();
        const started = Date.now();
        for (const c of cases) {
          if (`${c.size[0]}×${c.size[1]}` !== size) {
            size = `${c.size[0]}×${c.size[1]}`;
            await page.setViewportSize({ width: c.size[0], height: c.size[1] });
          }
          const ids = [...c.grid.rows.flat(), ...(c.rail || [])];
          await page.evaluate((one) => window.catalogCase(one), applyCase(c, ids));
          await page.waitForSelector(c.customizing ? '.edit-dock' : '.page-heading:not(.is-hidden)');
          const settle = async () => {
            for (let tries = 0; ; tries += 1) {
              const settled = await page.evaluate(() => window.catalogSettled());
              if (settled && inFlight === 0) return;
              if (tries >= 5) {
                unsettled.push(`layout ${c.li}, ${c.height} height, pass ${c.pass}`);
                return;
              }
            }
          };
          await settle();
          for (const name of await page.evaluate((names) => names.filter((n) => document.body.textContent.includes(n)), [HOSTILE_STRATEGY, HOSTILE_MISTAKE])) hostileShown.add(name);
          let found = await page.evaluate(READ_CUTS);
          if (found.length) {
            // A fault counts when a second reading, once the page has settled again, still finds it: a
            // chart or a marker caught between two drawings is not one.
            await settle();
            const again = new Set(await page.evaluate(READ_CUTS));
            found = found.filter((line) => again.has(line));
          }
          for (const line of found) {
            const id = line.slice(0, line.indexOf(':'));
            if (ONLY.length && !ONLY.includes(id)) continue;
            const what = line.slice(id.length + 2);
            // One entry for each fault, however many pixels it takes in each case.
            const key = `${id}: ${faultKind(what)}`;
            if (!findings.has(key)) {
              // The first case of each fault, seen as it is.
              const shot = `fault-${String(findings.size + 1).padStart(3, '0')}-${id}.png`;
              findings.set(key, { shot, where: [] });
              await page.locator(`.qm-workspace [data-widget="${id}"]`).first().screenshot({ path: join(shots, shot) }).catch(() => {});
            }
            findings.get(key).where.push(`${describeWidget(c, id)} → ${what}`);
          }
          // A sample of each widget at its least width, and in the sidebar, as the first case stands it.
          for (const id of ids) {
            const name = `${id}${c.rail && c.rail.includes(id) ? '-sidebar' : ''}`;
            if (!sampled.has(name) && (c.rail && c.rail.includes(id) ? true : c.grid.spans[id] === MIN_SPAN[id]) && c.height === 'default' && !c.customizing) {
              sampled.add(name);
              await page.locator(`.qm-workspace [data-widget="${id}"]`).first().screenshot({ path: join(shots, `${name}.png`) }).catch(() => {});
            }
          }
        }
        const seconds = Math.round((Date.now() - started) / 1000);
        // Names from outside stay text: not one element came from them, and they show as written.
        const images = await page.evaluate(() => document.querySelectorAll('img[onerror], img[src="x"]').length);
        const report = [...findings].map(([key, { shot, where }]) => `${key} (${shot})\n    in ${where.length} case${where.length === 1 ? '' : 's'}, such as ${where.slice(0, 2).join('\n      and ')}`);
        writeFileSync(join(shots, 'faults.txt'), `${cases.length} cases in ${seconds} s\n\n${[...findings].map(([key, { shot, where }]) => `${key} (${shot})\n    ${where.join('\n    ')}`).join('\n\n')}\n`);
        // Everything wrong, in one message.
        const problems = [
          ...report,
          ...unsettled.map((where) => `the cards never settled: ${where}`),
          ...(images ? [`${images} elements made from a name's markup`] : []),
          ...dialogs.map((text) => `a name's markup ran script: ${text}`),
          ...[HOSTILE_STRATEGY, HOSTILE_MISTAKE].filter((name) => !ONLY.length && !hostileShown.has(name)).map((name) => `the name ${name} never showed as text`),
          ...errors.map((error) => `page error: ${error}`),
        ];
        assert.deepEqual(problems, [], `${problems.length} faults over ${cases.length} cases (each case listed in build/catalog-fit/${part}/faults.txt):\n${problems.join('\n')}`);
      } finally {
        await close();
      }
    });
    if (more) more(() => ({ server, seeded }));
  });
}
