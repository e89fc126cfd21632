// Busy command controls take no second press, as a table: a screen, the control whose command saves and
// moves on, and what shows that the screen moved on. Each control is pressed twice quickly, from the
// keyboard (Enter, and Enter again while its command is on its way) and with the pointer (a double
// click), while a route holds the command until the test lets it go. The command must be sent once and
// the screen must move on once. Four test files run the cases, one group each, so each keeps within its
// time.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { chooseImportFile, reviewImport } from './import_steps.mjs';
import { daysAgo, freshPage, settle } from './focus_walk.mjs';
import { launchContext, readUntil, startServer } from './support.mjs';

const csv = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/**
 * Holds every request of a command until `release` is called: `sent` counts the requests the page sent,
 * held or not, and `arrived` waits for the first.
 */
export async function holdCommand(page, name) {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  const held = { sent: 0, release };
  await page.route(`**/ipc/${name}`, async (route) => {
    held.sent += 1;
    await gate;
    await route.fallback();
  });
  held.arrived = () => readUntil(() => held.sent, (n) => n >= 1, { timeout: 10000 });
  return held;
}

/** The two quick presses: Enter twice (the second while the command is held), and a double click. */
export const PRESSES = {
  'Enter twice': async (page, control, held) => {
    await page.focus(control);
    await page.keyboard.press('Enter');
    await held.arrived();
    await page.keyboard.press('Enter');
  },
  'a double click': async (page, control, held) => {
    await page.dblclick(control);
    await held.arrived();
  },
};

/** The accounts named in a file, new for each run of a case. */
let runs = 0;

/**
 * The cases of one group: 'import' for the import dialog and the account set-up after it, 'accounts' for
 * the account dialogs, 'journal' for the journal's dialogs, 'plans' for strategies and goals.
 * @param {'import' | 'accounts' | 'journal' | 'plans'} group
 */
export function busyPresses(group) {
  describe(`a busy command control takes no second press (1400×900, ${group})`, () => {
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
        await add({ date: daysAgo(1), time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 }),
        await add({ date: daysAgo(1), time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012 }),
        await add({ date: daysAgo(1), time: '11:00', symbol: 'CL', entry: 80, exit: 79.5 }),
      ];
      ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
      await context.addInitScript(() => localStorage.setItem('quillmark.levelSeen', '1000'));
    });
    after(async () => {
      await browser?.close();
      await server?.stop();
    });

    /** Reads a page value: the eyebrow of a dialog, a status line, a module's state. */
    const text = (ctx, selector) => ctx.page.locator(selector).first().textContent();

    const CASES = [
      {
        group: 'import',
        name: 'account set-up after an import of three new accounts, "Save & next account"',
        command: 'save_account_settings',
        open: async (ctx) => {
          runs += 1;
          const names = ['Alpha', 'Beta', 'Gamma'].map((n) => `${n} ${runs}`);
          await ctx.page.evaluate(() => openImporter('csv'));
          await chooseImportFile(ctx.page, csv('three.csv', `Date,Symbol,Side,Qty,Entry,Exit,P&L,Account\n${
            names.map((n, i) => `2024-01-0${i + 2} 09:30,ES,Long,1,5000,5002,100,${n}\n`).join('')}`));
          await reviewImport(ctx.page);
          await ctx.page.click('#import-commit');
          await ctx.page.waitForSelector('.import-done');
          await ctx.page.click('.import-done button:has-text("Done")');
          await ctx.page.waitForSelector('#account-setup-dialog[open] .setup-save');
          assert.equal(await text(ctx, '#account-setup-dialog .importer-eyebrow'), 'SET UP ACCOUNT · 1 OF 3');
          await ctx.page.fill('#setup-balance', '152345.50');
        },
        control: '#account-setup-dialog .setup-save',
        // The next account's form, once: not the third.
        moved: async (ctx) => {
          await ctx.page.waitForFunction(() => document.querySelector('#account-setup-dialog .importer-eyebrow')?.textContent === 'SET UP ACCOUNT · 2 OF 3');
          await settle(ctx.page, ctx.commands);
          assert.equal(await text(ctx, '#account-setup-dialog .importer-eyebrow'), 'SET UP ACCOUNT · 2 OF 3');
          assert.equal(await ctx.page.inputValue('#setup-balance'), '', 'the second account\'s form is its own');
        },
      },
      {
        group: 'accounts',
        name: 'account settings, "Save balance"',
        command: 'save_account_settings',
        open: async (ctx) => {
          await entry(ctx.page, 'showAccountSettings', account);
          await ctx.page.waitForSelector('#account-settings-dialog[open] .account-balance-save');
          await ctx.page.fill('#account-balance-input', String(125000 + (runs += 1)));
        },
        control: '#account-settings-dialog .account-balance-save',
        moved: async (ctx) => {
          await ctx.page.waitForFunction(() => /Starting balance saved/.test(document.querySelector('#account-settings-status')?.textContent || ''));
        },
      },
      {
        group: 'accounts',
        name: 'account rules, Save',
        command: 'save_account_rule',
        open: async (ctx) => {
          await entry(ctx.page, 'openAccountRules', account);
          await ctx.page.waitForSelector('#account-rule-editor .rule-save');
          const card = '#account-rule-editor .rule-card[data-rule-kind="maxTradesPerDay"]';
          if (!(await ctx.page.isChecked(`${card} [data-rule-enabled]`))) await ctx.page.check(`${card} [data-rule-enabled]`);
          await ctx.page.fill(`${card} [data-field="limit"]`, String(3 + runs++));
          await ctx.page.waitForSelector('#account-rule-editor .rule-save:enabled:not([aria-disabled="true"])');
        },
        control: '#account-rule-editor .rule-save',
        moved: async (ctx) => {
          await ctx.page.waitForFunction(() => document.querySelector('#account-rule-editor .rule-status')?.textContent === 'Changes saved.');
        },
      },
      {
        group: 'import',
        name: 'the import dialog\'s review, Import',
        command: 'import_commit',
        open: async (ctx) => {
          runs += 1;
          await ctx.page.evaluate(() => openImporter('csv'));
          await chooseImportFile(ctx.page, csv('one.csv', `Date,Symbol,Side,Qty,Entry,Exit,P&L\n2024-02-0${1 + (runs % 8)} 09:${10 + runs},ES,Long,1,5000,5002,100\n`));
          await reviewImport(ctx.page);
        },
        control: '#import-commit',
        moved: async (ctx) => {
          await ctx.page.waitForSelector('#importer-dialog .import-done');
          assert.equal(await ctx.page.locator('#importer-dialog .import-done h3').textContent(), '1 trade imported');
        },
      },
      {
        group: 'journal',
        name: 'the journal card, Save',
        command: 'save_trade_journal',
        open: async (ctx) => {
          await entry(ctx.page, 'openJournalCard', rows[0]);
          await ctx.page.waitForSelector('dialog[open] .jc-save');
          await ctx.page.click('dialog[open] .jc-plan .jc-chip[data-value="yes"]');
          ctx.index = await ctx.page.evaluate(async () => (await import('/pages/journal/session-state.js')).jc.index);
        },
        control: 'dialog[open] .jc-save',
        moved: async (ctx) => {
          await settle(ctx.page, ctx.commands);
          const index = await ctx.page.evaluate(async () => (await import('/pages/journal/session-state.js')).jc.index);
          assert.ok(index - ctx.index <= 1, `the card moved on ${index - ctx.index} trades`);
        },
      },
      {
        group: 'plans',
        name: 'the strategy builder, Add strategy',
        command: 'save_strategy',
        open: async (ctx) => {
          runs += 1;
          await entry(ctx.page, 'openStrategyEditor');
          await ctx.page.waitForSelector('dialog .sb-name');
          await ctx.page.fill('dialog .sb-name', `Opening drive ${runs}`);
          await ctx.page.click('dialog .sb-foot [data-sb="next"]');
          await ctx.page.fill('dialog .sb-condition-input', 'Range broken on volume');
          await ctx.page.press('dialog .sb-condition-input', 'Enter');
          await ctx.page.waitForSelector('dialog .sb-condition[data-index="0"]');
        },
        control: 'dialog .sb-foot [data-sb="save"]',
        moved: async (ctx) => {
          await ctx.page.waitForSelector('dialog .sb-finale');
        },
      },
      {
        group: 'plans',
        name: 'the goals dialog, a suggestion',
        command: 'save_personal_goal',
        open: async (ctx) => {
          await entry(ctx.page, 'openGoalsDialog');
          await ctx.page.waitForSelector('dialog.goals-dialog [data-action="gd-suggest"]');
          ctx.goals = await ctx.page.locator('dialog.goals-dialog .gd-row').count();
        },
        control: 'dialog.goals-dialog [data-action="gd-suggest"] >> nth=0',
        moved: async (ctx) => {
          await ctx.page.waitForFunction((n) => document.querySelectorAll('dialog.goals-dialog .gd-row').length === n + 1, ctx.goals);
        },
      },
      {
        group: 'journal',
        name: 'the tag manager, Add',
        command: 'create_journal_tag',
        open: async (ctx) => {
          runs += 1;
          await entry(ctx.page, 'showTagManager', '', 'mistake');
          await ctx.page.waitForSelector('dialog[open] .tm-new-input');
          await ctx.page.fill('dialog[open] .tm-new-input', `Chased entry ${runs}`);
        },
        control: 'dialog[open] [data-action="tm-add"]',
        moved: async (ctx) => {
          await ctx.page.waitForFunction(() => document.querySelector('dialog[open] .tm-status')?.textContent === 'Tag added.');
        },
      },
      {
        group: 'journal',
        name: 'the trade detail\'s edit, Save',
        command: 'edit_trade',
        open: async (ctx) => {
          runs += 1;
          await entry(ctx.page, 'openTradeDetail', rows[1]);
          await ctx.page.click('#trade-detail-dialog .trade-edit');
          await ctx.page.waitForSelector('#trade-detail-dialog .trade-edit-form');
          await ctx.page.fill('#trade-edit-symbol', `NQ${runs}`);
        },
        control: '#trade-detail-dialog .trade-edit-save',
        moved: async (ctx) => {
          await ctx.page.waitForFunction(() => !document.querySelector('#trade-detail-dialog .trade-edit-form'));
        },
      },
    ];

    for (const c of CASES.filter((one) => one.group === group)) {
      for (const [how, press] of Object.entries(PRESSES)) {
        test(`${c.name}: ${how}`, async () => {
          const ctx = await freshPage(context, server);
          try {
            await c.open(ctx);
            await settle(ctx.page, ctx.commands);
            const held = await holdCommand(ctx.page, c.command);
            await press(ctx.page, c.control, held);
            // While the command is held, the pressed control takes no press and says so.
            if (await ctx.page.locator(c.control).count()) {
              assert.ok(await ctx.page.locator(c.control).first().evaluate((el) => el.matches(':disabled') || el.getAttribute('aria-disabled') === 'true'),
                'the control is held while its command runs');
            }
            held.release();
            await c.moved(ctx);
            await settle(ctx.page, ctx.commands);
            assert.equal(held.sent, 1, `${c.command} was sent ${held.sent} times`);
            assert.deepEqual(ctx.errors, []);
          } finally {
            await ctx.page.close();
          }
        });
      }
    }
  });
}
