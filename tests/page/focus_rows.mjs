// Where the focus goes when a row of a list goes, and after an undo or a close, as a table: the screen,
// the presses, and what must hold the focus afterwards. A row that goes gives the focus to the row that
// took its place, as a whole, else to its list or the list's heading; never to the same control in
// another row, nor to the list's "Add". An undo or a close never leaves it on a control that reverses
// it. After each press a second Enter must do nothing: no command that writes, no dialog opened or
// closed, and what the screen lists unchanged. Two test files run the table, one window size each.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { assertFocusOn, freshPage, pressOn, settle, startWalk, writes } from './focus_walk.mjs';
import { readUntil } from './support.mjs';

const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
const png = (name) => ({ name, mimeType: 'image/png', buffer: PIXEL });

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/** Opens a page of the main navigation, as its tab does. */
async function tab(ctx, name) {
  await ctx.page.evaluate((t) => /** @type {HTMLElement} */ (document.querySelector(`.qm-sidebar [data-tab="${t}"]`)).click(), name);
  await ctx.page.waitForFunction((t) => document.documentElement.dataset.tab === t && document.querySelector('main'), name);
  await settle(ctx.page, ctx.commands);
}

/** The day before a day written YYYY-MM-DD. @param {string} day */
function dayBefore(day) {
  const d = new Date(`${day}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() - 1);
  return d.toISOString().slice(0, 10);
}

/** Waits until a count read from the page reaches a number. */
async function countIs(ctx, selector, n) {
  const count = await readUntil(() => ctx.page.locator(selector).count(), (c) => c === n, { timeout: 10000 });
  assert.equal(count, n, `${selector}: ${count} shown, ${n} expected`);
  await settle(ctx.page, ctx.commands);
}

/**
 * Presses Enter where the focus stands and asserts it did nothing: no command that writes, the same
 * dialogs open, the same state read by `state`, and the focus where it was.
 */
async function secondEnterDoesNothing(ctx, state, focus) {
  const read = () => ctx.page.evaluate(([s]) => ({
    dialogs: [...document.querySelectorAll('dialog[open]')].map((d) => d.id || d.className).join(),
    state: s ? [...document.querySelectorAll(s)].filter((e) => e.checkVisibility()).map((e) => (e instanceof HTMLInputElement ? e.value : e.textContent)).join('|') : '',
    customizing: Boolean(document.querySelector('.qm-workspace.is-customizing')),
  }), [state]);
  const before = await read();
  const sent = [];
  const seen = (request) => {
    const m = /\/ipc\/([A-Za-z_]+)$/.exec(new URL(request.url()).pathname);
    if (m && writes(m[1])) sent.push(m[1]);
  };
  ctx.page.on('request', seen);
  try {
    await ctx.page.keyboard.press('Enter');
    await settle(ctx.page, ctx.commands);
  } finally {
    ctx.page.off('request', seen);
  }
  assert.deepEqual(sent, [], 'the second Enter sent a command that writes');
  assert.deepEqual(await read(), before, 'the second Enter changed the screen');
  await assertFocusOn(ctx, focus);
}

/**
 * The cases at a window size.
 * @param {{ width: number, height: number }} size
 */
export function focusRows(size) {
  describe(`the focus once a row goes, or after an undo or a close (${size.width}×${size.height})`, () => {
    let walk;
    let today;
    before(async () => {
      walk = await startWalk();
      today = (await invoke(walk.server, 'read_goals_status', {})).today;
    });
    after(() => walk?.close());

    const CASES = [
      {
        name: 'Account settings, "Remove FDAX", then "Remove FDXM": the next point value as a whole, then the section\'s heading',
        setup: () => invoke(walk.server, 'save_account_costs', { accountId: walk.account, costs: { commissionPerContract: null, commissionPerRoot: { ES: 2.5 }, pointValues: { FDAX: 25, FDXM: 5 } } }),
        open: async (ctx) => {
          await ctx.page.evaluate((id) => showAccountSettings(id), walk.account);
          await ctx.page.waitForSelector('.account-costs .contract-list[data-kind="point"] .contract-remove');
        },
        presses: [
          {
            on: '.contract-list[data-kind="point"] .contract-remove[aria-label="Remove FDAX"]',
            gone: (ctx) => countIs(ctx, '.contract-list[data-kind="point"] .contract-row', 1),
            focus: '.contract-list[data-kind="point"] .contract-row:has(.contract-symbol[value="FDXM"])',
          },
          {
            on: '.contract-list[data-kind="point"] .contract-remove[aria-label="Remove FDXM"]',
            gone: (ctx) => countIs(ctx, '.contract-list[data-kind="point"] .contract-row', 0),
            focus: '.account-costs legend',
          },
        ],
        state: '.account-costs .contract-symbol',
      },
      {
        name: 'Account rules, a trading window\'s "×": the window that took its place, then the one before it',
        open: async (ctx) => {
          await ctx.page.evaluate((id) => openAccountRules(id), walk.account);
          const card = '#account-rule-editor .rule-card[data-rule-kind="tradingHours"]';
          await ctx.page.waitForSelector(`${card} [data-rule-enabled]`);
          await pressOn(ctx, `${card} [data-rule-enabled]`, 'Space');
          for (const n of [2, 3]) {
            await pressOn(ctx, `${card} .rule-window-add`);
            await countIs(ctx, `${card} .rule-window`, n);
          }
          await ctx.page.fill(`${card} .rule-window[data-window="2"] [data-field="start"]`, '18:00');
        },
        presses: [
          {
            on: '.rule-window[data-window="1"] .rule-window-remove',
            gone: (ctx) => countIs(ctx, '.rule-window', 2),
            focus: '.rule-window[data-window="1"]:has([data-field="start"][value="18:00"])',
          },
          {
            on: '.rule-window[data-window="1"] .rule-window-remove',
            gone: (ctx) => countIs(ctx, '.rule-window', 1),
            focus: '.rule-window[data-window="0"]',
          },
        ],
        state: '.rule-window input',
      },
      {
        name: 'Journal card, "Remove screenshot": the next screenshot as a whole, then the screenshots',
        open: async (ctx) => {
          await entry(ctx.page, 'openJournalCard', walk.rows[1]);
          await ctx.page.waitForSelector('#journal-card-dialog .jc-file', { state: 'attached' });
          await ctx.page.setInputFiles('#journal-card-dialog .jc-file', [png('a.png'), png('b.png')]);
          await countIs(ctx, '#journal-card-dialog .jc-shot', 2);
        },
        presses: [
          {
            on: '#journal-card-dialog .jc-shot-remove >> nth=0',
            gone: (ctx) => countIs(ctx, '#journal-card-dialog .jc-shot', 1),
            focus: '#journal-card-dialog li.jc-shot',
          },
          {
            on: '#journal-card-dialog .jc-shot-remove',
            gone: (ctx) => countIs(ctx, '#journal-card-dialog .jc-shot', 0),
            focus: '#journal-card-dialog .jc-shots',
          },
        ],
        state: '#journal-card-dialog .jc-shot, #journal-card-dialog .jc-status',
      },
      {
        name: 'Trades, a saved view\'s "×": the next view as a whole, then the views panel',
        open: async (ctx) => {
          await ctx.page.evaluate(async () => {
            const { prefs, savePrefs } = await import('/core/prefs.js');
            prefs.tradesSaved = [{ name: 'Longs', view: { side: 'Long' } }, { name: 'Shorts', view: { side: 'Short' } }];
            savePrefs();
          });
          await tab(ctx, 'trades');
          await pressOn(ctx, 'main [data-trades-control="views-menu"]');
          await ctx.page.waitForSelector('.trades-views-menu[open] .trades-view-delete');
        },
        presses: [
          {
            on: '.trades-view-delete >> nth=0',
            gone: (ctx) => countIs(ctx, '.trades-views-menu .trades-view-delete', 1),
            focus: '.trades-views li[data-focus-row="Shorts"]',
          },
          {
            on: '.trades-view-delete',
            gone: (ctx) => countIs(ctx, '.trades-views-menu .trades-view-delete', 0),
            focus: '.trades-views-menu .trades-menu-panel',
          },
        ],
        state: '.trades-views-menu .trades-view-apply',
      },
      {
        name: 'Today panel, "Undo" on today\'s written daily recap: the daily card as a whole, not its "Write recap"',
        setup: async () => {
          // Yesterday's recap written too: past midnight the card would show yesterday's while it is open.
          for (const periodKey of [dayBefore(today), today]) {
            await invoke(walk.server, 'save_recap', { recap: { period: 'daily', periodKey, rating: 4, wentWell: 'Patient entries', improve: '', focus: '', notes: '' } });
          }
        },
        open: async (ctx) => {
          await tab(ctx, 'journal');
          await ctx.page.waitForSelector('.tp-recaps .rcp-card.is-written[data-period="daily"] .rcp-undo');
        },
        presses: [
          {
            on: '.tp-recaps .rcp-card[data-period="daily"] .rcp-undo',
            gone: async (ctx) => {
              await pressOn(ctx, 'dialog.recap-undo-dialog[open] [data-ok]');
              await ctx.page.waitForSelector('.tp-recaps .rcp-card.is-open[data-period="daily"] .rcp-write');
              await settle(ctx.page, ctx.commands);
            },
            focus: '.tp-recaps li.rcp-card[data-period="daily"]',
          },
        ],
        state: '.tp-recaps .rcp-card',
      },
      {
        name: 'Goals, a goal\'s Remove and then its "Undo": the row that took its place, then the goal\'s row back as a whole, never the Undo nor a Remove',
        setup: () => invoke(walk.server, 'save_personal_goal', { id: null, period: 'daily', label: 'Size down', enabled: true, weight: 2, suggestion: null }),
        open: async (ctx) => {
          await entry(ctx.page, 'openGoalsDialog');
          await ctx.page.waitForSelector('dialog.goals-dialog .gd-remove');
          await settle(ctx.page, ctx.commands);
        },
        presses: [
          {
            on: 'dialog.goals-dialog li.gd-row:has(.gd-name[value="Size down"]) .gd-remove',
            gone: async (ctx) => {
              await assertFocusOn(ctx, 'dialog.goals-dialog li.gd-row, dialog.goals-dialog .gd-list, dialog.goals-dialog .gd-none');
              await pressOn(ctx, 'dialog.goals-dialog [data-action="gd-undo"]');
              await ctx.page.waitForFunction(() => !document.querySelector('dialog.goals-dialog [data-action="gd-undo"]'));
              await settle(ctx.page, ctx.commands);
            },
            focus: 'dialog.goals-dialog li.gd-row:has(.gd-name[value="Size down"])',
          },
        ],
        state: 'dialog.goals-dialog .gd-row, dialog.goals-dialog .gd-toast',
      },
      {
        name: 'Customize, the widget library\'s "×": the Customize dock as a whole, not "Done editing"',
        open: async (ctx) => {
          await tab(ctx, 'overview');
          await pressOn(ctx, '.heading-customize');
          await ctx.page.waitForSelector('.qm-workspace.is-customizing .widget-library .library-close');
          await settle(ctx.page, ctx.commands);
        },
        presses: [
          {
            on: '.widget-library .library-close',
            gone: async (ctx) => {
              await ctx.page.waitForFunction(() => !document.querySelector('.widget-library'));
              await settle(ctx.page, ctx.commands);
            },
            focus: '.edit-dock',
          },
        ],
        state: '.edit-dock .layout-choice[aria-pressed="true"]',
      },
    ];

    for (const c of CASES) {
      test(c.name, async () => {
        if (c.setup) await c.setup();
        const ctx = await freshPage(walk.browser.context, walk.server, (page) => page.setViewportSize(size));
        try {
          await c.open(ctx);
          await settle(ctx.page, ctx.commands);
          for (const press of c.presses) {
            await pressOn(ctx, press.on);
            await press.gone(ctx);
            await assertFocusOn(ctx, press.focus);
            await secondEnterDoesNothing(ctx, c.state, press.focus);
          }
          assert.deepEqual(ctx.errors, []);
        } finally {
          await ctx.page.close();
        }
      });
    }
  });
}
