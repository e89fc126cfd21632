// Where the focus goes when the control pressed goes, as a table: the screen, the keys pressed on it, and
// the control that must hold the focus afterwards. The pressed control's successor is the control its
// screen names for it, else the first field or the heading of what replaced it (a dialog's new step, a
// list's next row as a whole, the region's heading); never a neighbour whose next Enter would close,
// save, apply, add, delete or leave. Three test files run its cases, one group each, so each keeps
// within its time.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { chooseImportFile, reviewImport } from './import_steps.mjs';
import { assertFocusOn, daysAgo, freshPage, pressOn, settle } from './focus_walk.mjs';
import { SEEN_HINTS, launchContext, readUntil, startServer } from './support.mjs';

const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
const png = (name) => ({ name, mimeType: 'image/png', buffer: PIXEL });
const csv = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });
const FILLS = csv('fills.csv', 'Time,Symbol,Side,Qty,Price,Fill ID\n2024-07-02 09:30:00,NQ,Buy,1,17000,1\n2024-07-02 09:40:00,NQ,Sell,1,17010,2\n');
const PLAIN = csv('plain.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-01-02 09:30,ES,Long,1,5000,5002,100\n');
// Columns no broker writes: the dialog asks for the mapping.
const ODD = csv('odd.csv', 'When,Ticker,Way,Lots,In,Out,Result\n2024-01-03 09:30,ES,Long,1,5000,5002,100\n');

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/** Waits for a selector, then settles. */
async function shows(ctx, selector) {
  await ctx.page.waitForSelector(selector);
  await settle(ctx.page, ctx.commands);
}

/** Presses a key where the focus stands, then settles. */
async function key(ctx, name) {
  await ctx.page.keyboard.press(name);
  await settle(ctx.page, ctx.commands);
}

/** Opens a page of the main navigation, as its tab does. */
async function tab(ctx, name) {
  await ctx.page.evaluate((t) => /** @type {HTMLElement} */ (document.querySelector(`.qm-sidebar [data-tab="${t}"]`)).click(), name);
  await ctx.page.waitForFunction((t) => document.documentElement.dataset.tab === t && document.querySelector('main'), name);
  await settle(ctx.page, ctx.commands);
}

/** Puts widgets on the dashboard's grid, as the library does. */
export async function addWidgets(ctx, ids) {
  await ctx.page.evaluate(async (list) => {
    const [{ prefs, savePrefs }, { render }] = await Promise.all([import('/core/prefs.js'), import('/core/state.js')]);
    prefs.widgets = [...list.filter((w) => !prefs.widgets.includes(w)), ...prefs.widgets];
    savePrefs();
    render('layout');
  }, ids);
  for (const id of ids) await ctx.page.waitForSelector(`.dashboard-grid > [data-widget="${id}"]`);
  await settle(ctx.page, ctx.commands);
}

async function enterCustomize(ctx) {
  await pressOn(ctx, '.heading-customize');
  await shows(ctx, '.qm-workspace.is-customizing .edit-dock');
}

async function importer(ctx, file) {
  await ctx.page.evaluate(() => openImporter('csv'));
  await chooseImportFile(ctx.page, file);
}

/** The open trade's detail, opened from the Trades page so that it steps through the list. */
async function tradeDetail(ctx, row) {
  await tab(ctx, 'trades');
  await entry(ctx.page, 'openTradeDetail', row);
  await shows(ctx, '#trade-detail-dialog .trade-edit');
}

/** A new strategy's builder on its conditions, with the conditions given. */
async function builderWith(ctx, name, conditions) {
  await entry(ctx.page, 'openStrategyEditor');
  await shows(ctx, 'dialog .sb-name');
  await ctx.page.fill('dialog .sb-name', name);
  await pressOn(ctx, 'dialog .sb-foot [data-sb="next"]');
  for (const text of conditions) {
    await ctx.page.fill('dialog .sb-condition-input', text);
    await pressOn(ctx, 'dialog .sb-condition-input');
  }
  await shows(ctx, `dialog .sb-condition[data-index="${conditions.length - 1}"]`);
}

/**
 * The cases of one group: 'steps' for the import dialog, the day overview and the trade detail,
 * 'dialogs' for the other dialogs, 'pages' for the pages and their panels.
 * @param {'steps' | 'dialogs' | 'pages'} group
 */
export function focusSuccessors(group) {
  describe(`the focus once the control pressed has gone (${group})`, () => {
    let server;
    let browser;
    let context;
    let account;
    let rows;
    before(async () => {
      server = await startServer();
      account = await createAccount(server, 'Funded 50K');
      const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
      rows = [
        await add({ date: daysAgo(1), time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout' }),
        await add({ date: daysAgo(1), time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012 }),
        await add({ date: daysAgo(2), time: '14:10', symbol: 'CL', entry: 80, exit: 79.5 }),
        await add({ date: daysAgo(40), time: '11:00', symbol: 'GC', entry: 2300, exit: 2302 }),
      ];
      for (const label of ['Pre-market plan', 'Size down']) {
        await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label, enabled: true, weight: 2, suggestion: null });
      }
      ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
      await context.addInitScript(() => localStorage.setItem('quillmark.levelSeen', '1000'));
    });
    after(async () => {
      await browser?.close();
      await server?.stop();
    });

    /** A fresh page with its commands watched and the test's modules reachable. */
    const fresh = (setup) => freshPage(context, server, setup);

    const DIALOGS = [
      // The import dialog: a new step's heading or first field, never "×".
      {
        name: 'Add trades, Continue: the review\'s heading',
        open: (ctx) => importer(ctx, PLAIN),
        steps: (ctx) => pressOn(ctx, '#importer-dialog [data-action="import-next"]'),
        focus: '#importer-title',
      },
      {
        name: 'Add trades, Continue to the column mapping, then Back: the heading each time',
        open: (ctx) => importer(ctx, ODD),
        steps: async (ctx) => {
          await pressOn(ctx, '#importer-dialog [data-action="import-next"]');
          await shows(ctx, '#importer-dialog [data-action="import-map-back"]');
          await assertFocusOn(ctx, '#importer-title');
          await pressOn(ctx, '#importer-dialog [data-action="import-map-back"]');
          await shows(ctx, '#importer-dialog [data-action="import-next"]');
        },
        focus: '#importer-title',
      },
      {
        name: 'Add trades, "Review trades" from the column mapping: the heading',
        open: (ctx) => importer(ctx, ODD),
        steps: async (ctx) => {
          await pressOn(ctx, '#importer-dialog [data-action="import-next"]');
          await shows(ctx, '#importer-dialog [data-action="import-map-review"]');
          const fields = { date: 0, symbol: 1, side: 2, qty: 3, entry: 4, exit: 5, pnl: 6 };
          for (const [field, column] of Object.entries(fields)) {
            if (await ctx.page.locator(`#importer-dialog select[data-field="${field}"]`).count()) {
              await ctx.page.selectOption(`#importer-dialog select[data-field="${field}"]`, String(column));
            }
          }
          await pressOn(ctx, '#importer-dialog [data-action="import-map-review"]');
          await shows(ctx, '#import-commit');
        },
        focus: '#importer-title',
      },
      {
        name: 'Add trades, Back from the review: the heading',
        open: async (ctx) => {
          await importer(ctx, PLAIN);
          await reviewImport(ctx.page);
        },
        steps: (ctx) => pressOn(ctx, '#importer-dialog [data-action="import-review-back"]'),
        focus: '#importer-title',
      },
      {
        name: 'Add trades, the fees question\'s Add: the first fee field',
        open: async (ctx) => {
          await importer(ctx, FILLS);
          await reviewImport(ctx.page);
        },
        steps: (ctx) => pressOn(ctx, '.import-question [data-action="import-rates-open"]'),
        focus: '.import-rates input[data-root="NQ"]',
      },
      {
        name: 'Add trades, the fees question\'s Skip: the heading',
        open: async (ctx) => {
          await importer(ctx, FILLS);
          await reviewImport(ctx.page);
        },
        steps: async (ctx) => {
          await pressOn(ctx, '.import-question [data-action="import-rates-skip"]');
          await ctx.page.waitForFunction(() => !document.querySelector('.import-question [data-action="import-rates-skip"]') && !imp.busy);
        },
        focus: '#importer-title',
      },
      // The day and week overview: never "Close".
      {
        name: 'Week overview, a day of the week: the day\'s heading',
        open: (ctx) => entry(ctx.page, 'openWeekOverview', daysAgo(1)),
        steps: async (ctx) => {
          await pressOn(ctx, `dialog.day-overview .do-week-day[data-day="${daysAgo(1)}"]`);
          await shows(ctx, 'dialog.day-overview .do-recap');
        },
        focus: '#day-overview-title',
      },
      {
        name: 'Day overview, ← on "Write daily recap": that button, on the day before',
        open: (ctx) => entry(ctx.page, 'openDayOverview', daysAgo(1)),
        steps: async (ctx) => {
          const before = await ctx.page.textContent('#day-overview-title');
          await pressOn(ctx, 'dialog.day-overview .do-recap', 'ArrowLeft');
          await ctx.page.waitForFunction((t) => document.querySelector('#day-overview-title')?.textContent !== t, before);
          await settle(ctx.page, ctx.commands);
        },
        focus: 'dialog.day-overview .do-recap',
      },
      // The trade detail: Edit trade, never "Previous trade" or "Next trade".
      ...[
        ['Cancel', async (ctx) => pressOn(ctx, '.trade-edit-cancel')],
        ['"Save trade" with nothing changed ("No changes.")', async (ctx) => {
          await pressOn(ctx, '.trade-edit-save');
          await ctx.page.waitForSelector('.trade-detail-status:has-text("No changes.")');
        }],
        ['"Save trade" with a change', async (ctx) => {
          await ctx.page.fill('#trade-edit-fees', '2.5');
          await pressOn(ctx, '.trade-edit-save');
          await ctx.page.waitForSelector('.trade-detail-status:has-text("Trade saved.")');
        }],
      ].map(([what, steps]) => ({
        name: `Trade detail, ${what}: "Edit trade"`,
        open: (ctx) => tradeDetail(ctx, rows[1]),
        steps: async (ctx) => {
          await pressOn(ctx, '#trade-detail-dialog .trade-edit');
          await shows(ctx, '#trade-detail-dialog .trade-edit-form');
          await steps(ctx);
        },
        focus: '#trade-detail-dialog .trade-edit',
      })),
      {
        name: 'Trade detail, a screenshot\'s Delete: the next screenshot, then the list\'s heading',
        open: async (ctx) => {
          await tradeDetail(ctx, rows[1]);
          await ctx.page.setInputFiles('#trade-detail-dialog .trade-file', [png('a.png'), png('b.png')]);
          await ctx.page.waitForFunction(() => document.querySelectorAll('#trade-detail-dialog .trade-shot').length === 2);
          await settle(ctx.page, ctx.commands);
        },
        steps: async (ctx) => {
          await pressOn(ctx, '#trade-detail-dialog .trade-shot-delete >> nth=0');
          await ctx.page.waitForFunction(() => document.querySelectorAll('#trade-detail-dialog .trade-shot').length === 1);
          await assertFocusOn(ctx, '#trade-detail-dialog li.trade-shot');
          await pressOn(ctx, '#trade-detail-dialog .trade-shot-delete');
          await ctx.page.waitForFunction(() => !document.querySelector('#trade-detail-dialog .trade-shot'));
        },
        focus: '#trade-detail-dialog .trade-shots h3',
      },
      // The tag manager: the next row, else the list's heading; never "Close tags".
      {
        name: 'Tag manager, Delete on custom tags: the next row, then "Your tags"',
        open: async (ctx) => {
          for (const label of ['Chased the open', 'Widened the stop']) await invoke(server, 'create_journal_tag', { label, kind: 'mistake' });
          await entry(ctx.page, 'showTagManager', '', 'mistake');
          await shows(ctx, '#tag-manager-dialog .tm-delete');
        },
        steps: async (ctx) => {
          const count = () => ctx.page.locator('#tag-manager-dialog .tm-delete').count();
          const first = await count();
          await pressOn(ctx, '#tag-manager-dialog .tm-delete >> nth=0');
          await readUntil(count, (n) => n === first - 1, { timeout: 10000 });
          await assertFocusOn(ctx, '#tag-manager-dialog li.tm-row');
          while (await count()) {
            const n = await count();
            await pressOn(ctx, '#tag-manager-dialog .tm-delete >> nth=-1');
            await readUntil(count, (m) => m === n - 1, { timeout: 10000 });
          }
        },
        focus: '#tag-manager-dialog h3:first-of-type',  // "Your tags"
      },
      {
        name: 'Tag manager, a built-in tag\'s Remove: the next row',
        open: async (ctx) => {
          await entry(ctx.page, 'showTagManager', '', 'context');
          await shows(ctx, '#tag-manager-dialog .tm-remove');
        },
        steps: async (ctx) => {
          const before = await ctx.page.locator('#tag-manager-dialog .tm-remove').count();
          await pressOn(ctx, '#tag-manager-dialog .tm-remove >> nth=0');
          await readUntil(() => ctx.page.locator('#tag-manager-dialog .tm-remove').count(), (n) => n === before - 1, { timeout: 10000 });
        },
        focus: '#tag-manager-dialog li.tm-row',
      },
      {
        name: 'Tag manager, a used tag merged into another: the list\'s heading, the row being the last',
        open: async (ctx) => {
          const tag = await invoke(server, 'create_journal_tag', { label: 'Faded the open', kind: 'context' });
          await invoke(server, 'save_trade_journal', { rowIndex: rows[2], data: { context: [tag.id] } });
          await entry(ctx.page, 'showTagManager', '', 'context');
          await shows(ctx, '#tag-manager-dialog .tm-merge');
        },
        steps: async (ctx) => {
          await ctx.page.selectOption('#tag-manager-dialog .tm-merge-target', { index: 1 });
          await pressOn(ctx, '#tag-manager-dialog .tm-merge');
          await ctx.page.waitForFunction(() => !document.querySelector('#tag-manager-dialog .tm-merge'));
          await settle(ctx.page, ctx.commands);
        },
        focus: '#tag-manager-dialog h3:first-of-type',  // "Your tags"
      },
      {
        name: 'Tag manager, Archive: the same tag\'s Restore',
        open: async (ctx) => {
          await entry(ctx.page, 'showTagManager', '', 'exit');
          await shows(ctx, '#tag-manager-dialog .tm-archive');
        },
        steps: async (ctx) => {
          const id = await ctx.page.getAttribute('#tag-manager-dialog .tm-archive >> nth=0', 'data-tm-id');
          await pressOn(ctx, `#tag-manager-dialog .tm-archive[data-tm-id="${id}"]`);
          await shows(ctx, `#tag-manager-dialog .tm-restore[data-tm-id="${id}"]`);
        },
        focus: '#tag-manager-dialog .tm-restore',
      },
      // A field whose Enter would write what is already there, or what the native side refuses, sends
      // nothing: the focus stays in it (and a refused tag name says why).
      ...[
        ['Tag manager, Enter in the empty new-tag field', 'create_journal_tag', async (ctx) => {
          await entry(ctx.page, 'showTagManager', '', 'mistake');
          await shows(ctx, '#tag-manager-dialog .tm-new-input');
          await ctx.page.fill('#tag-manager-dialog .tm-new-input', '   ');
        }, '#tag-manager-dialog .tm-new-input', '#tag-manager-dialog .tm-status'],
        ['Journal card, Enter in an empty "＋ Tag" field', 'create_journal_tag', async (ctx) => {
          await entry(ctx.page, 'openJournalCard', rows[1]);
          // "No" to the plan question asks what went wrong, with its "＋ Tag".
          await ctx.page.click('#journal-card-dialog .jc-plan-no');
          await pressOn(ctx, '#journal-card-dialog .jc-add[data-kind="mistake"]');
          await shows(ctx, '#journal-card-dialog .jc-inline-input');
        }, '#journal-card-dialog .jc-inline-input', '#journal-card-dialog .jc-status'],
        ['My workspace, Enter in the name field with the name unchanged', 'save_user_setting', async (ctx) => {
          await entry(ctx.page, 'showWorkspaceSettings');
          await shows(ctx, 'dialog.workspace-dialog #workspace-name');
          await assertFocusOn(ctx, '#workspace-name');
        }, 'dialog.workspace-dialog #workspace-name', null],
      ].map(([name, write, open, field, said]) => ({
        name: `${name}: nothing is sent, the field keeps the focus`,
        open,
        steps: async (ctx) => {
          const sent = [];
          const seen = (request) => {
            const m = /\/ipc\/([A-Za-z_]+)$/.exec(new URL(request.url()).pathname);
            if (m) sent.push(m[1]);
          };
          ctx.page.on('request', seen);
          try {
            await pressOn(ctx, field);
          } finally {
            ctx.page.off('request', seen);
          }
          assert.ok(!sent.includes(write), `Enter sent ${write}`);
          if (said) await ctx.page.waitForFunction((s) => document.querySelector(s)?.textContent?.includes('Enter a name for the tag.'), said);
        },
        focus: field,
      })),
      // The strategy builder: never the condition field, whose Enter adds the strategy.
      {
        name: 'Strategy builder, a condition\'s Remove: the next condition, then the question',
        open: (ctx) => builderWith(ctx, 'Opening drive', ['Above VWAP', 'Volume spike']),
        steps: async (ctx) => {
          await pressOn(ctx, 'dialog .sb-condition[data-index="0"] [data-sb="remove"]');
          await assertFocusOn(ctx, 'dialog .sb-condition[data-index="0"]');
          await pressOn(ctx, 'dialog .sb-condition[data-index="0"] [data-sb="remove"]');
        },
        focus: 'dialog .sb-question',
      },
      {
        name: 'Strategy builder, "Move up" to the top: that button, held there',
        open: (ctx) => builderWith(ctx, 'Opening drive', ['Above VWAP', 'Volume spike']),
        steps: async (ctx) => {
          await pressOn(ctx, 'dialog .sb-condition[data-index="1"] [data-sb="up"]');
          await key(ctx, 'Enter');
        },
        focus: 'dialog .sb-condition[data-index="0"] [data-sb="up"][aria-label="Move Volume spike up"]',
      },
      // The account settings.
      {
        name: 'Account settings, "Confirm recalculation": the section\'s heading, not its Save',
        setup: (page) => page.route('**/ipc/recalculate_account_commissions', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ count: 1 }) })),
        open: async (ctx) => {
          await ctx.page.evaluate((id) => showAccountSettings(id), account);
          await ctx.page.waitForSelector('.account-costs .costs-recalc', { state: 'attached' });
          // Shown as it is for trades whose commission came from a rate.
          await ctx.page.evaluate(() => { document.querySelector('.account-costs .costs-recalc').hidden = false; });
        },
        steps: async (ctx) => {
          await pressOn(ctx, '.account-costs .costs-recalc');
          await ctx.page.waitForSelector('.account-costs .costs-recalc:has-text("Confirm recalculation")');
          await key(ctx, 'Enter');
          await ctx.page.waitForSelector('.account-costs .costs-recalc', { state: 'hidden' });
        },
        focus: '.account-costs legend',
      },
      {
        name: 'Account rules, Save: that button, held, not Cancel',
        open: async (ctx) => {
          await ctx.page.evaluate((id) => openAccountRules(id), account);
          await shows(ctx, '#account-rule-editor [data-rule-enabled]');
        },
        steps: async (ctx) => {
          await pressOn(ctx, '#account-rule-editor [data-rule-enabled] >> nth=0', 'Space');
          await pressOn(ctx, '#account-rule-editor .rule-save');
          await ctx.page.waitForSelector('#account-rule-editor .rule-status:has-text("Changes saved.")');
        },
        focus: '#account-rule-editor .rule-save[aria-disabled="true"]',
      },
      // Goals.
      {
        name: 'Goals, a removal whose undo time ends: the next goal\'s row, not a suggestion\'s "+"',
        open: async (ctx) => {
          await entry(ctx.page, 'openGoalsDialog');
          await shows(ctx, 'dialog.goals-dialog .gd-remove');
        },
        steps: async (ctx) => {
          await pressOn(ctx, 'dialog.goals-dialog .gd-remove >> nth=0');
          await assertFocusOn(ctx, 'dialog.goals-dialog li.gd-row');
          // The undo time ends as its timer would end it.
          await ctx.page.evaluate(async () => (await import('/pages/goals/dialog.js')).commitPending());
          await ctx.page.waitForFunction(() => !document.querySelector('dialog.goals-dialog [data-action="gd-undo"]'));
          await settle(ctx.page, ctx.commands);
        },
        focus: 'dialog.goals-dialog li.gd-row',
      },
    ];

    const PAGES = [
      // Saved layouts.
      {
        name: 'Save layout, a saved layout\'s Delete: the next row, then the dialog\'s heading',
        open: async (ctx) => {
          await ctx.page.evaluate(async () => {
            const { saveNamedLayout } = await import('/pages/dashboard/layouts.js');
            saveNamedLayout('Mine');
            saveNamedLayout('Theirs');
          });
          await enterCustomize(ctx);
          await pressOn(ctx, '.edit-dock [data-action="dash-layouts-dialog"]');
          await shows(ctx, 'dialog.layouts-dialog [data-action="dash-layout-delete"]');
        },
        steps: async (ctx) => {
          await pressOn(ctx, 'dialog.layouts-dialog [data-action="dash-layout-delete"] >> nth=0');
          await ctx.page.waitForFunction(() => document.querySelectorAll('dialog.layouts-dialog [data-action="dash-layout-delete"]').length === 1);
          await assertFocusOn(ctx, 'dialog.layouts-dialog .layouts-list li');
          await pressOn(ctx, 'dialog.layouts-dialog [data-action="dash-layout-delete"]');
          await shows(ctx, 'dialog.layouts-dialog .layouts-empty');
        },
        focus: '#layouts-title',
      },
      {
        name: 'Customize, a saved layout\'s "×" then "Delete layout": the layout choices, not another layout',
        open: async (ctx) => {
          await ctx.page.evaluate(async () => {
            const { saveNamedLayout } = await import('/pages/dashboard/layouts.js');
            saveNamedLayout('Mine');
            saveNamedLayout('Theirs');
          });
          await enterCustomize(ctx);
        },
        steps: async (ctx) => {
          await pressOn(ctx, '.edit-dock .layout-saved [data-action="dash-layout-confirm-delete"] >> nth=0');
          await pressOn(ctx, 'dialog.layout-delete-dialog [data-ok]');
          await ctx.page.waitForFunction(() => document.querySelectorAll('.edit-dock .layout-saved').length === 1 && !document.querySelector('dialog[open]'));
          await settle(ctx.page, ctx.commands);
        },
        focus: '.edit-dock .layout-choices',
      },
      {
        name: 'Customize, the last Undo: that button, held, not "Default"',
        open: enterCustomize,
        steps: async (ctx) => {
          await pressOn(ctx, '.edit-dock .layout-choice[data-value="progress"]');
          await shows(ctx, '.edit-dock .layout-undo:enabled');
          await pressOn(ctx, '.edit-dock .layout-undo');
          await ctx.page.waitForSelector('.edit-dock .layout-choice[data-value="progress"][aria-pressed="false"]');
          await settle(ctx.page, ctx.commands);
        },
        focus: '.edit-dock .layout-undo[aria-disabled="true"]',
      },
      // Time & session's panel: its gear, not the next card's controls or the hour chart.
      ...[['Reset to defaults', 'ts-reset', false], ['Save by pointer', 'ts-save', true]].map(([what, action, pointer]) => ({
        name: `Time & session, ${what}: the gear of its panel`,
        open: async (ctx) => {
          await addWidgets(ctx, ['timeSession', 'drawdown']);
          await pressOn(ctx, '.widget-gear[data-widget-id="timeSession"]');
          await shows(ctx, `#timeSession-settings [data-action="${action}"]`);
        },
        steps: async (ctx) => {
          const button = `#timeSession-settings [data-action="${action}"]`;
          if (pointer) await ctx.page.click(button);
          else await pressOn(ctx, button);
          await ctx.page.waitForSelector('#timeSession-settings', { state: 'hidden' });
          await settle(ctx.page, ctx.commands);
        },
        focus: '.widget-gear[data-widget-id="timeSession"]',
      })),
      // Trades.
      ...[['Undo', '.trades-toast-action'], ['"×"', '.trades-toast-close']].map(([what, control]) => ({
        name: `Trades, the deletion toast's ${what}: the page's heading, not a card's "More actions"`,
        open: async (ctx) => {
          await tab(ctx, 'trades');
          await pressOn(ctx, `.trade-select[data-select="${rows[3]}"]`, 'Space');
          await pressOn(ctx, '.trades-bulk [data-trades-control="bulk-delete"]');
          await shows(ctx, '.trades-toast:not([hidden]) .trades-toast-close');
        },
        steps: async (ctx) => {
          await pressOn(ctx, control);
          await ctx.page.waitForSelector('.trades-toast', { state: 'hidden' });
        },
        focus: 'main[data-page="trades"] h1',
      })),
      {
        name: 'Trades opened from the Strategies page: the page\'s heading, not "Journal N trades"',
        open: (ctx) => tab(ctx, 'strategies'),
        steps: async (ctx) => {
          await pressOn(ctx, 'main[data-page="strategies"] [data-action="sp-trades"] >> nth=0');
          await ctx.page.waitForFunction(() => document.documentElement.dataset.tab === 'trades');
          await shows(ctx, 'main[data-page="trades"] .trade-select');
        },
        focus: 'main[data-page="trades"] h1',
      },
      // Getting started, the journal notice and a message.
      {
        name: 'Getting started, Skip: Skip again, for the next step',
        open: async (ctx) => {
          await ctx.page.evaluate(async () => (await import('/pages/getting-started/page.js')).openGettingStarted());
          await shows(ctx, '.gs-next [data-action="gs-skip"]');
        },
        steps: async (ctx) => {
          const before = await ctx.page.textContent('#gs-next-title');
          await pressOn(ctx, '.gs-next [data-action="gs-skip"]');
          await ctx.page.waitForFunction((t) => document.querySelector('#gs-next-title')?.textContent !== t, before);
        },
        focus: '.gs-next [data-action="gs-skip"]',
      },
      {
        name: 'Dashboard, a hint\'s "×": the "Needs attention" row as a whole, not the notice\'s "Journal now"',
        setup: () => invoke(server, 'save_user_setting', { key: 'hintsSeen', value: Object.fromEntries(SEEN_HINTS.filter((id) => id !== 'backup').map((id) => [id, true])) }),
        open: async (ctx) => {
          await shows(ctx, '.attention-row .qm-hint [data-action="hint-dismiss"]');
          await shows(ctx, '.attention-row .attention-item.is-journal');
        },
        steps: async (ctx) => {
          await pressOn(ctx, '.qm-hint [data-action="hint-dismiss"]');
          await ctx.page.waitForFunction(() => !document.querySelector('.qm-hint'));
        },
        focus: '.attention-row',
      },
      {
        name: 'The guide, an action step reached by Space: its title, not "End guide"',
        open: async (ctx) => {
          await ctx.page.evaluate(async () => {
            const { runGuide } = await import('/tour/engine.js');
            runGuide({ name: 'Dashboard', steps: [
              { target: '.qm-topbar .account-switch', title: 'Accounts', text: 'Switch accounts here.' },
              { target: '.page-heading .heading-customize', title: 'Customize', text: 'Click Customize.', action: () => false },
            ] });
          });
          await shows(ctx, '.tour-tip [data-tour="next"]:focus');
        },
        steps: async (ctx) => {
          await key(ctx, 'Space');
          await ctx.page.waitForFunction(() => document.querySelector('.tour-tip #tour-title')?.textContent === 'Customize');
          await settle(ctx.page, ctx.commands);
        },
        focus: '.tour-tip #tour-title',
      },
      {
        name: 'Dashboard, dismissing the journal notice: the page\'s heading, not a widget\'s settings',
        open: (ctx) => shows(ctx, '.attention-item.is-journal [data-action="jn-dismiss"]'),
        steps: async (ctx) => {
          await pressOn(ctx, '.attention-item.is-journal [data-action="jn-dismiss"]');
          await ctx.page.waitForFunction(() => !document.querySelector('.attention-item.is-journal'));
        },
        focus: '.qm-topbar h1',
        after: (ctx) => ctx.page.evaluate(async () => {
          const { prefs, savePrefs } = await import('/core/prefs.js');
          prefs.journalNoticeDismissed = {};
          savePrefs();
        }),
      },
      {
        name: 'A message opened while nothing had the focus, OK: the page\'s heading, not "Hide all card frames"',
        open: async (ctx) => {
          await ctx.page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement)?.blur());
          await ctx.page.evaluate(() => { import('/core/dialogs.js').then(({ messageDialog }) => messageDialog({ title: 'Saved', text: 'Your layout is saved.', ok: 'OK' })); });
          await shows(ctx, 'dialog[open] [data-ok]');
        },
        steps: (ctx) => pressOn(ctx, 'dialog[open] [data-ok]'),
        focus: '.qm-topbar h1',
      },
    ];

    const steps = (c) => (/^(Add trades|Week overview|Day overview|Trade detail)/.test(c.name) ? 'steps' : 'dialogs');
    const ours = group === 'pages' ? PAGES : DIALOGS.filter((c) => steps(c) === group);
    for (const c of ours) {
      test(c.name, async () => {
        const ctx = await fresh(c.setup);
        try {
          await c.open(ctx);
          await settle(ctx.page, ctx.commands);
          await c.steps(ctx);
          await assertFocusOn(ctx, c.focus);
          if (c.after) await c.after(ctx);
          assert.deepEqual(ctx.errors, []);
        } finally {
          await ctx.page.close();
        }
      });
    }
  });
}
