// Screens that a press opens, as a table: a recap's finale, the day-complete moment, the journal's recap
// finale, the strategy builder's later step, review card, restored draft and finale, the import's outcome.
// Each opens on its heading or status line, and a second Enter there does nothing: no writing command,
// no dialog closed or opened, the same screen. Then the first-journal-card hint: its chips toggle on
// Enter as on Space without saving the trade, and "Got it" leaves the focus where Enter saves nothing.
// Run on the journal in three currencies at 1400×900, then the moment and the builder at 700 px. Two test
// files run its cases, one group each, so each keeps within its time.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { chooseImportFile, reviewImport } from './import_steps.mjs';
import { reachModules } from './modules.mjs';
import { SEEN_HINTS, SHOTS, readUntil } from './support.mjs';
import { assertFocusOn, closeEverything, daysAgo, pressOn, settle, startWalk, writes } from './focus_walk.mjs';

const csv = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/** The row of the trade of a symbol in the page's reply. */
const rowOf = (page, symbol) => page.evaluate(async (s) => {
  const { snapshot } = await import('/core/state.js');
  return Object.values(snapshot.full.dailyTrades).flat().find((t) => t.symbol === s).rowIndex;
}, symbol);

/** Steps an open recap on from the keyboard, past its beats and questions, until `until` shows. */
async function stepOn(walk, within, until) {
  for (let i = 0; i < 30 && !(await walk.page.locator(until).count()); i += 1) {
    await pressOn(walk, `${within} :is([data-action="rf-skip-beats"], [data-action="rf-skip-question"], .rf-next:not([disabled])) >> nth=0`);
  }
  await walk.page.waitForSelector(until);
}

/** A trade's card answered from the keyboard (plan and mindset), ready to save. */
async function answeredCard(walk, symbol) {
  await entry(walk.page, 'openJournalCard', await rowOf(walk.page, symbol));
  await walk.page.waitForSelector('#journal-card-dialog[open] .jc-card .jc-plan .jc-chip');
  await settle(walk.page, walk.commands);
  await walk.page.keyboard.press('y');
  await walk.page.keyboard.press('1');
  await settle(walk.page, walk.commands);
}

/** The strategy builder for a new strategy, named, on its conditions step. */
async function namedBuilder(walk, name) {
  await entry(walk.page, 'openStrategyEditor');
  await walk.page.fill('dialog.sb-dialog .sb-name', name);
  await pressOn(walk, 'dialog.sb-dialog [data-sb="next"]');
  await walk.page.waitForSelector('dialog.sb-dialog .sb-step[data-step="model"]');
}

/** The Strategies page. */
async function strategiesPage(walk) {
  await walk.page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.qm-sidebar [data-tab="strategies"]')).click());
  await walk.page.waitForSelector('main [data-action="sp-new"]');
  await settle(walk.page, walk.commands);
}

// Each screen: what brings it up to the press, the press, where the focus lands, and what shows while the
// screen is still the same one.
const SCREENS = [
  {
    group: 'recaps',
    name: 'the daily recap, "Close the day": the finale\'s heading, not Done',
    open: async (walk) => {
      await entry(walk.page, 'openDayRecap', daysAgo(1));
      await stepOn(walk, 'dialog.recap-dialog', 'dialog.recap-dialog .rf-save');
    },
    press: 'dialog.recap-dialog .rf-save',
    lands: 'dialog.recap-dialog .rf-finale .rf-title',
    still: 'dialog.recap-dialog .rf[data-view="finale"]',
  },
  {
    group: 'recaps',
    name: 'a weekly recap, "Close the week": the finale\'s heading, its share card kept',
    open: async (walk) => {
      await entry(walk.page, 'openRecap', 'weekly', '2024-W19');
      await stepOn(walk, 'dialog.recap-dialog', 'dialog.recap-dialog .rf-save');
    },
    press: 'dialog.recap-dialog .rf-save',
    lands: 'dialog.recap-dialog .rf-finale .rf-title',
    still: 'dialog.recap-dialog .rf[data-view="finale"] .rf-share-slot',
  },
  {
    group: 'recaps',
    name: 'a monthly recap, "Close the month": the finale\'s heading',
    open: async (walk) => {
      await entry(walk.page, 'openRecap', 'monthly', '2024-05');
      await stepOn(walk, 'dialog.recap-dialog', 'dialog.recap-dialog .rf-save');
    },
    press: 'dialog.recap-dialog .rf-save',
    lands: 'dialog.recap-dialog .rf-finale .rf-title',
    still: 'dialog.recap-dialog .rf[data-view="finale"]',
  },
  {
    group: 'recaps',
    name: 'the journal card, saving the day\'s last trade: the day-complete moment\'s heading',
    open: (walk) => answeredCard(walk, 'FESX'),
    press: '#journal-card-dialog .jc-save',
    lands: '#journal-card-dialog .jd-moment .jd-title',
    still: '#journal-card-dialog .jd-moment',
  },
  {
    group: 'recaps',
    name: 'the journal\'s daily recap, "Close the day": the finale\'s heading, not "Next day"',
    open: async (walk) => {
      // The day the row above journalled through: its recap is unlocked.
      await answeredCard(walk, 'FESX');
      await pressOn(walk, '#journal-card-dialog .jc-save');
      await pressOn(walk, '#journal-card-dialog .jd-moment [data-action="jd-write"]');
      await stepOn(walk, '#journal-card-dialog', '#journal-card-dialog .rf-save');
    },
    press: '#journal-card-dialog .rf-save',
    lands: '#journal-card-dialog .rf-finale .rf-title',
    still: '#journal-card-dialog .rf[data-view="finale"] [data-action="rf-finale-done"]',
  },
  {
    group: 'builder',
    name: 'a new strategy, Next: the conditions step\'s heading, not its empty field',
    open: async (walk) => {
      await entry(walk.page, 'openStrategyEditor');
      await walk.page.fill('dialog.sb-dialog .sb-name', 'Opening drive');
    },
    press: 'dialog.sb-dialog [data-sb="next"]',
    lands: 'dialog.sb-dialog .sb-step[data-step="model"] .sb-question',
    still: 'dialog.sb-dialog .sb-step[data-step="model"]',
  },
  {
    group: 'builder',
    name: 'a new strategy, "Add without conditions": the finale\'s heading, not Done',
    open: (walk) => namedBuilder(walk, 'Inside bar'),
    press: 'dialog.sb-dialog [data-sb="save"]',
    lands: 'dialog.sb-dialog .sb-finale h3',
    still: 'dialog.sb-dialog .sb-finale',
  },
  {
    group: 'builder',
    name: 'a strategy\'s Edit: the review card\'s heading, not "Save changes"',
    open: async (walk) => {
      await strategiesPage(walk);
      await walk.page.click('main .sp-row[data-key="Gap fill"]');
      await walk.page.waitForSelector('main [data-action="sp-edit"][data-name="Gap fill"]');
    },
    press: 'main [data-action="sp-edit"][data-name="Gap fill"]',
    lands: 'dialog.sb-dialog .sb-step[data-step="review"] .sb-question',
    still: 'dialog.sb-dialog .sb-review',
  },
  {
    group: 'builder',
    name: '"＋ New strategy" with a kept draft: the line that says so, not the empty condition field',
    open: async (walk) => {
      await namedBuilder(walk, 'Kept draft');
      await walk.page.click('dialog.sb-dialog .sb-close');
      await strategiesPage(walk);
    },
    press: 'main [data-action="sp-new"] >> nth=0',
    lands: 'dialog.sb-dialog .sb-restored',
    still: 'dialog.sb-dialog .sb-step[data-step="model"]',
  },
  {
    group: 'builder',
    name: 'Add trades, Import: the outcome\'s heading, not "Journal these trades"',
    open: async (walk) => {
      await walk.page.evaluate(() => openImporter('csv'));
      await chooseImportFile(walk.page, csv('more.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-01-09 09:30,CL,Long,1,80,81,1000\n'));
      await reviewImport(walk.page);
    },
    press: '#import-commit',
    lands: '#importer-dialog .import-done h3',
    still: '#importer-dialog .import-done',
  },
];

/** The open dialogs, by their first class, in order. */
const openDialogs = (page) => page.evaluate(() => [...document.querySelectorAll('dialog[open]')].filter((d) => d.id !== 'unlock-dialog').map((d) => d.id || String(d.className).split(/\s+/)[0]));

/** A fresh page on the walk's server, its modules reachable. */
async function reload(walk) {
  await walk.page.goto(walk.server.url);
  await walk.page.waitForSelector('.qm-sidebar');
  await reachModules(walk.page);
  await settle(walk.page, walk.commands);
}

/**
 * Runs the screens of one group: 'recaps' for the recaps and the journal's day, 'builder' for the
 * strategy builder, the import and the first-journal-card hint.
 * @param {'recaps' | 'builder'} group
 */
export function screensOpened(group) {
  const ours = SCREENS.filter((s) => s.group === group);
  describe(`a screen a press opens takes the focus on its heading, where a second Enter does nothing (${group})`, () => {
    let walk;
    const sent = [];
    before(async () => {
      mkdirSync(SHOTS, { recursive: true });
      walk = await startWalk({ size: 'narrow' });
      await reachModules(walk.page);
      await invoke(walk.server, 'save_strategy', { name: 'Gap fill', description: '', confluences: ['Gap above 0.5%'], color: '#0a84ff', originalName: null });
      // A past week and month of trades, for their recaps.
      await invoke(walk.server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account: walk.account, date: '2024-05-07', time: '09:30', symbol: 'ES', entry: 5000, exit: 4990 } });
      walk.page.on('request', (r) => {
        const m = /\/ipc\/([A-Za-z_]+)$/.exec(new URL(r.url()).pathname);
        if (m) sent.push(m[1]);
      });
    });
    after(() => walk?.close());

    /** Presses Enter where the focus stands and answers what it did. */
    async function secondEnter() {
      const dialogs = await openDialogs(walk.page);
      const from = sent.length;
      await walk.page.keyboard.press('Enter');
      await settle(walk.page, walk.commands);
      return { wrote: sent.slice(from).filter(writes), dialogs, after: await openDialogs(walk.page) };
    }

    for (const [width, screens] of [[1400, ours], [700, ours.filter((s) => /moment|Edit/.test(s.name))]]) {
      test(`at ${width} px`, async () => {
        await walk.page.setViewportSize({ width, height: 900 });
        for (const s of screens) {
          // The recaps need only their dialogs closed; the builder's screens start from a page loaded
          // afresh, with its kept drafts gone.
          if (group === 'recaps') await closeEverything(walk.page);
          else await reload(walk);
          await settle(walk.page, walk.commands);
          await s.open(walk);
          await settle(walk.page, walk.commands);
          await pressOn(walk, s.press);
          await walk.page.waitForSelector(s.still);
          await assertFocusOn(walk, s.lands);
          if (width === 1400) await walk.page.screenshot({ path: `${SHOTS}focus-opened-${group}-${ours.indexOf(s)}.png` });
          const second = await secondEnter();
          assert.deepEqual(second.wrote, [], `${s.name}: a second Enter writes nothing`);
          assert.deepEqual(second.after, second.dialogs, `${s.name}: a second Enter neither closes nor opens a dialog`);
          assert.ok(await walk.page.locator(s.still).count(), `${s.name}: a second Enter stays on the same screen`);
          await assertFocusOn(walk, s.lands);
        }
        assert.deepEqual(walk.errors, []);
      });
    }

    if (group === 'builder') test('the first-journal-card hint: its chips toggle on Enter, and "Got it" leaves Enter saving nothing', async () => {
      await walk.page.setViewportSize({ width: 1400, height: 900 });
      await invoke(walk.server, 'save_user_setting', { key: 'hintsSeen', value: Object.fromEntries(SEEN_HINTS.filter((id) => id !== 'journal-card').map((id) => [id, true])) });
      await reload(walk);
      await entry(walk.page, 'openJournalCard', walk.rows[0]);
      await walk.page.waitForSelector('#journal-card-dialog .jc-card .jc-first');
      await settle(walk.page, walk.commands);
      await pressOn(walk, '.jc-first-toggle');
      await walk.page.waitForSelector('.jc-first-choices');
      await assertFocusOn(walk, '.jc-first-toggle');
      const pressed = (selector) => walk.page.getAttribute(selector, 'aria-pressed');
      const mistake = await walk.page.getAttribute('.jc-first [data-action="jc-first-mistake"][aria-pressed="false"] >> nth=0', 'data-key');
      const chips = [
        ['a field chip, Note', '.jc-first [data-action="jc-first-field"][data-key="note"]', 'Enter'],
        ['a field chip, Screenshot', '.jc-first [data-action="jc-first-field"][data-key="screenshot"]', 'Enter'],
        ['a mistake chip', `.jc-first [data-action="jc-first-mistake"][data-key="${mistake}"]`, 'Enter'],
        ['the same mistake chip by Space', `.jc-first [data-action="jc-first-mistake"][data-key="${mistake}"]`, ' '],
      ];
      for (const [name, selector, key] of chips) {
        const was = await pressed(selector);
        const from = sent.length;
        await pressOn(walk, selector, key === ' ' ? 'Space' : key);
        await readUntil(() => pressed(selector), (now) => now !== was, { timeout: 5000 });
        assert.notEqual(await pressed(selector), was, `${name} toggles`);
        assert.deepEqual(sent.slice(from).filter((n) => n === 'save_trade_journal'), [], `${name}: the trade is not saved`);
        await assertFocusOn(walk, selector);
      }
      const card = await walk.page.getAttribute('#journal-card-dialog .jc-card', 'data-row');
      await pressOn(walk, '.jc-first [data-action="jc-first-done"]');
      await walk.page.waitForFunction(() => !document.querySelector('.jc-first'));
      await assertFocusOn(walk, '#journal-card-dialog .jc-answers .jc-step-head');
      await walk.page.screenshot({ path: `${SHOTS}focus-opened-got-it.png` });
      const second = await secondEnter();
      assert.deepEqual(second.wrote, [], 'Enter after "Got it" saves nothing');
      assert.equal(await walk.page.getAttribute('#journal-card-dialog .jc-card', 'data-row'), card, 'the same card shows');
      assert.deepEqual(walk.errors, []);
    });
  });
}
