// Keyboard paths inside a dialog that stays open, as a table: the screen, the keys pressed, and the
// control that must hold the focus afterwards (never the page body). Two test files run its cases, the
// ones of one group each, so each file keeps within its time.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { chooseImportFile, reviewImport } from './import_steps.mjs';
import { assertFocusOn, daysAgo, freshPage, pressOn, settle } from './focus_walk.mjs';
import { launchBrowser, startServer } from './support.mjs';

const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
const csv = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/**
 * Runs the cases of one group: 'import' for the Add trades and account dialogs, 'screens' for the rest.
 * @param {'import' | 'screens'} group
 */
export function focusPathsInside(group) {
  describe(`the focus inside a dialog that stays open (${group})`, () => {
    let server;
    let browser;
    let account;
    let rows;
    before(async () => {
      server = await startServer();
      account = await createAccount(server, 'Funded 50K');
      await createAccount(server, 'Evaluation');
      const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
      rows = [
        await add({ date: daysAgo(1), time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout' }),
        await add({ date: daysAgo(1), time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012 }),
        await add({ date: '2024-05-07', time: '09:30', symbol: 'ES', entry: 5000, exit: 4990 }),
      ];
      browser = await launchBrowser();
    });
    after(async () => {
      await browser?.close();
      await server?.stop();
    });

    /** A fresh page with its commands watched and the test's modules reachable. */
    const fresh = (setup) => freshPage(browser.context, server, setup);



    /** Steps the open recap on, from the keyboard, until `done` finds what it waits for. */
    async function stepRecap(ctx, done) {
      for (let i = 0; i < 30 && !(await ctx.page.locator(done).count()); i += 1) {
        await pressOn(ctx, 'dialog.recap-dialog :is([data-action="rf-skip-beats"], [data-action="rf-skip-question"], .rf-next:not([disabled])) >> nth=0');
      }
    }

    const CASES = [
      {
        name: 'the daily recap, "Close the day": the finale\'s heading',
        open: ({ page }) => entry(page, 'openDayRecap', daysAgo(1)),
        steps: async (ctx) => {
          await stepRecap(ctx, 'dialog.recap-dialog .rf-save');
          await pressOn(ctx, 'dialog.recap-dialog .rf-save');
        },
        focus: 'dialog.recap-dialog .rf-finale .rf-title',
      },
      {
        name: 'a weekly recap\'s card, Process: the same switch',
        open: ({ page }) => entry(page, 'openRecap', 'weekly', '2024-W19'),
        steps: async (ctx) => {
          await ctx.page.waitForSelector('dialog.recap-dialog .rf');
          for (let i = 0; i < 20 && !(await ctx.page.locator('.rf-share-style').count()); i += 1) {
            await ctx.page.evaluate(async () => (await import('/pages/recaps/flow.js')).flowGo(1));
          }
          await pressOn(ctx, '.rf-share-style[data-style="process"]');
        },
        focus: '.rf-share-style[data-style="process"]',
      },
      {
        name: 'a weekly recap\'s card, "Hide $ amounts": the same box',
        open: ({ page }) => entry(page, 'openRecap', 'weekly', '2024-W19'),
        steps: async (ctx) => {
          await ctx.page.waitForSelector('dialog.recap-dialog .rf');
          for (let i = 0; i < 20 && !(await ctx.page.locator('.rf-share-style').count()); i += 1) {
            await ctx.page.evaluate(async () => (await import('/pages/recaps/flow.js')).flowGo(1));
          }
          await pressOn(ctx, '.rf-share-hide input', 'Space');
        },
        focus: '.rf-share-hide input',
      },
      {
        name: 'onboarding, the breakeven question unanswered: the first option',
        open: async ({ page }) => page.evaluate(async () => (await import('/core/registry.js')).runHooks('onboardingRequested', { step: 'breakeven' })),
        steps: async () => {},
        focus: '#onboarding .ob-card[data-value="yes"]',
      },
      {
        name: 'Appearance, an accent swatch: the same swatch',
        open: ({ page }) => entry(page, 'showAppearance'),
        steps: (ctx) => pressOn(ctx, '.appearance-dialog [data-action="appearance-accent"]:not(.selected) >> nth=1'),
        focus: '.appearance-dialog [data-action="appearance-accent"].selected',
      },
      {
        name: 'Appearance, a P&L pair: the same pair',
        open: ({ page }) => entry(page, 'showAppearance'),
        steps: (ctx) => pressOn(ctx, '.appearance-dialog [data-action="appearance-pnl"]:not(.selected) >> nth=0'),
        focus: '.appearance-dialog [data-action="appearance-pnl"].selected',
      },
      {
        name: 'Appearance, "Remove your image": the background tile chosen now',
        open: async ({ page }) => {
          await entry(page, 'showAppearance');
          await page.setInputFiles('.appearance-dialog input[data-on-change="backdrop-upload"]', { name: 'mine.png', mimeType: 'image/png', buffer: PIXEL });
          await page.waitForSelector('.appearance-dialog [data-action="backdrop-remove"]');
        },
        steps: (ctx) => pressOn(ctx, '.appearance-dialog [data-action="backdrop-remove"]'),
        focus: '.appearance-dialog .backdrop-tile.selected',
      },
      {
        name: 'P&L check, the second tab: that tab',
        open: async ({ page }) => {
          await page.evaluate(async ([a, b, day]) => {
            const [{ snapshot }, { openPnlReview }] = await Promise.all([import('/core/state.js'), import('/dialogs/pnl-check.js')]);
            snapshot.full = { ...snapshot.full, reviewTrades: [{ rowIndex: a, date: day, pnl: null, flags: ['pnl-review-required'] }, { rowIndex: b, date: day, pnl: 12, flags: ['unknown-side'] }] };
            await openPnlReview();
          }, [rows[0], rows[1], daysAgo(1)]);
          await page.waitForSelector('#pnl-review-dialog [data-review-tab="counted"]');
        },
        steps: (ctx) => pressOn(ctx, '#pnl-review-dialog [data-review-tab="counted"]'),
        focus: '#pnl-review-dialog [data-review-tab="counted"]',
      },
      {
        name: 'Add trades, Continue from the chosen file: inside the review',
        open: async ({ page }) => {
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, csv('dates.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n03/04/2024,ES,Long,1,5000,5002,100\n'));
        },
        steps: (ctx) => pressOn(ctx, '#importer-dialog .importer-actions .accent-btn'),
        focus: '#importer-dialog *',
      },
      {
        name: 'Add trades, the date order: the order chosen',
        open: async ({ page }) => {
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, csv('dates.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n03/04/2024,ES,Long,1,5000,5002,100\n'));
          await reviewImport(page);
        },
        steps: (ctx) => pressOn(ctx, 'input[name="import-date-order"][value="dmy"]', 'Space'),
        focus: 'input[name="import-date-order"][value="dmy"]',
      },
      {
        name: 'Add trades, "Import into": the same list',
        open: async ({ page }) => {
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, csv('plain.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-01-02 09:30,ES,Long,1,5000,5002,100\n'));
          await reviewImport(page);
        },
        steps: (ctx) => pressOn(ctx, '.import-account select[data-on-change="import-account"]', 'ArrowDown'),
        focus: '.import-account select[data-on-change="import-account"]',
      },
      {
        name: 'Add trades, fees Add then Apply fees: inside the dialog',
        open: async ({ page }) => {
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, csv('fills.csv', 'Time,Symbol,Side,Qty,Price,Fill ID\n2024-07-02 09:30:00,NQ,Buy,1,17000,1\n2024-07-02 09:40:00,NQ,Sell,1,17010,2\n'));
          await reviewImport(page);
        },
        steps: async (ctx) => {
          await pressOn(ctx, '.import-question [data-action="import-rates-open"]');
          await ctx.page.fill('.import-rates input[data-root="NQ"]', '1.50');
          await pressOn(ctx, '.import-rates [data-action="import-rates-apply"]');
        },
        focus: '#importer-dialog *',
      },
      {
        name: 'Add trades, Back from the review: inside the dialog',
        open: async ({ page }) => {
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, csv('plain.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-01-02 09:30,ES,Long,1,5000,5002,100\n'));
          await reviewImport(page);
        },
        steps: (ctx) => pressOn(ctx, '#importer-dialog [data-action="import-review-back"]'),
        focus: '#importer-dialog *',
      },
      {
        name: 'Add trades, Undo import: inside the dialog',
        open: async ({ page }) => {
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, csv('undo.csv', 'Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-01-09 09:30,CL,Long,1,80,81,1000\n'));
          await reviewImport(page);
          await page.click('#import-commit');
          await page.waitForSelector('#import-undo:enabled');
        },
        steps: (ctx) => pressOn(ctx, '#import-undo'),
        focus: '#importer-dialog *',
      },
      {
        name: 'Trade times, Convert twice then Undo: the Convert button',
        open: async ({ page }) => {
          await entry(page, 'showAccountSettings', account);
          await page.selectOption('#account-times-zone', { index: 1 });
        },
        steps: async (ctx) => {
          await pressOn(ctx, '.account-times-convert');
          await pressOn(ctx, '.account-times-convert');
          await assertFocusOn(ctx, '.account-times-convert');
          await pressOn(ctx, '.account-times-undo');
        },
        focus: '.account-times-convert',
      },
      {
        name: 'Account rules, a changed rule saved: inside the settings',
        open: async ({ page }) => {
          await entry(page, 'openAccountRules', account);
          await page.waitForSelector('#account-rule-editor [data-rule-enabled]');
        },
        steps: async (ctx) => {
          await pressOn(ctx, '#account-rule-editor [data-rule-enabled] >> nth=0', 'Space');
          await pressOn(ctx, '#account-rule-editor .rule-save');
        },
        focus: '#account-settings-dialog *',
      },
      {
        name: 'Feedback, a send that fails: the Send button',
        open: async ({ page }) => {
          await page.route('**/ipc/send_feedback', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ error: 'The message could not be sent.' }) }));
          // Opened by its action, so the sidebar does not open under the pointer meanwhile.
          await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.qm-sidebar [data-action="feedback-open"]')).click());
          await page.waitForSelector('#feedback-email');
          await page.fill('#feedback-email', 'trader@example.com');
          await page.fill('#feedback-message', 'The calendar is great.');
        },
        steps: (ctx) => pressOn(ctx, '[data-feedback-send]'),
        focus: '[data-feedback-send]',
      },
    ];

    const ours = CASES.filter((c) => (/^(Add trades|Trade times|Account rules|Feedback)/.test(c.name) ? 'import' : 'screens') === group);
    for (const c of ours) {
      test(c.name, async () => {
        const ctx = await fresh();
        try {
          await c.open(ctx);
          await settle(ctx.page, ctx.commands);
          await c.steps(ctx);
          await assertFocusOn(ctx, c.focus);
          assert.deepEqual(ctx.errors, []);
        } finally {
          await ctx.page.close();
        }
      });
    }
  });
}
