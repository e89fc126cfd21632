// Keyboard paths where the focus must hold, as a table at the narrow sidebar's width (1400×900): the
// screen, the keys pressed, and where the focus must stand then. A pressed control that stays keeps the
// focus while it is busy, at the end of its range and when the native side refuses its command; an
// opener shown only on hover takes the focus back; a press that changes the page leaves it on the new
// page's heading. Two test files run its cases, the ones of one group each, so each file keeps within
// its time.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { assertFocusOn, daysAgo, freshPage, pressOn, settle } from './focus_walk.mjs';
import { launchContext, readUntil, startServer } from './support.mjs';

const refuse = (text) => (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ error: text }) });
const json = (body) => (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/**
 * Runs the cases of one group: 'held' for the controls that stay (busy, at the end of their range,
 * refused), 'moved' for the focus that moves on (a hover-only opener, a page change, a guide, a form).
 * @param {'held' | 'moved'} group
 */
export function focusPathsHolding(group) {
  describe(`the focus holds where the trader pressed (1400×900, ${group})`, () => {
    let server;
    let browser;
    let context;
    let rows;
    let account;
    before(async () => {
      server = await startServer();
      account = await createAccount(server, 'Funded 50K');
      const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
      rows = [
        await add({ date: daysAgo(1), time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout' }),
        await add({ date: daysAgo(1), time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012 }),
        await add({ date: daysAgo(3), time: '11:00', symbol: 'CL', entry: 80, exit: 79.5 }),
        await add({ date: daysAgo(24), time: '09:45', symbol: 'ES', entry: 5000, exit: 5010 }),
      ];
      await invoke(server, 'add_to_showcase', { rowIndex: rows[0], kind: 'trade', settings: {}, note: null });
      ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
      await context.addInitScript(() => localStorage.setItem('quillmark.levelSeen', '1000'));
    });
    after(async () => {
      await browser?.close();
      await server?.stop();
    });

    /** A fresh page with its commands watched and the test's modules reachable. */
    const fresh = (setup) => freshPage(context, server, setup);

    /** Presses a key where the focus stands. */
    async function key(ctx, name) {
      await ctx.page.keyboard.press(name);
      await settle(ctx.page, ctx.commands);
    }

    /** Presses a control until it is held at the end of its range (at most `limit` times). */
    async function pressToEnd(ctx, selector, limit = 40) {
      for (let i = 0; i < limit; i += 1) {
        const held = await ctx.page.evaluate((s) => {
          const el = document.querySelector(s);
          return !el || el.matches(':disabled') || el.getAttribute('aria-disabled') === 'true';
        }, selector);
        if (held) return;
        await ctx.page.focus(selector);
        await key(ctx, 'Enter');
      }
      assert.fail(`${selector} never reached the end of its range`);
    }

    /** The gear of the narrow sidebar, reached from the keyboard (it shows only on hover or focus). */
    async function gear(ctx) {
      await ctx.page.focus('.qm-sidebar [data-action="dash-user-open"]');
      await key(ctx, 'Tab');
      await assertFocusOn(ctx, GEAR);
      await key(ctx, 'Enter');
      await ctx.page.waitForSelector('dialog.workspace-dialog[open]');
    }

    const GEAR = '.qm-sidebar [data-action="dash-user-settings"]';
    const PAGE_HEADING = '#app > main :is(h1, h2, [role="heading"])';

    const CASES = [
      // A control busy with its own press, or at the end of its range.
      {
        name: 'Share trade, Save PNG refused: Save PNG',
        setup: (page) => page.route('**/ipc/export_image', refuse('The file could not be written.')),
        steps: async (ctx) => {
          await entry(ctx.page, 'openTradeShare', rows[0]);
          await ctx.page.waitForSelector('dialog.trade-share-dialog .tsh-actions .tsh-save:enabled');
          await pressOn(ctx, 'dialog.trade-share-dialog .tsh-actions .tsh-save');
          await ctx.page.waitForSelector('dialog.trade-share-dialog .tsh-status.is-error');
        },
        focus: 'dialog.trade-share-dialog .tsh-actions .tsh-save:not([aria-disabled="true"])',
      },
      {
        name: 'Trade detail, the Showcase panel\'s Save PNG refused: that Save PNG',
        setup: (page) => page.route('**/ipc/export_image', refuse('The file could not be written.')),
        steps: async (ctx) => {
          await entry(ctx.page, 'openTradeDetail', rows[0]);
          await pressOn(ctx, 'dialog.trade-detail-dialog .td-showcase-save');
          await ctx.page.waitForSelector('dialog.trade-detail-dialog .trade-detail-status.is-error, dialog.trade-detail-dialog .is-error');
        },
        focus: 'dialog.trade-detail-dialog .td-showcase-save:not([aria-disabled="true"])',
      },
      {
        name: 'a Showcase card, Save PNG refused: Save PNG',
        setup: (page) => page.route('**/ipc/export_image', refuse('The file could not be written.')),
        steps: async (ctx) => {
          await pressOn(ctx, '.qm-sidebar [data-tab="showcase"]');
          await pressOn(ctx, 'main [data-action="sc-open"] >> nth=0');
          await ctx.page.waitForSelector('dialog.showcase-dialog .sc-save:enabled');
          await pressOn(ctx, 'dialog.showcase-dialog .sc-save');
          await ctx.page.waitForSelector('dialog.showcase-dialog .sc-dialog-status.is-error');
        },
        focus: 'dialog.showcase-dialog .sc-save:not([aria-disabled="true"])',
      },
      {
        name: 'the daily recap\'s finale, Add to Showcase: the same button, now "In your Showcase"',
        steps: async (ctx) => {
          await entry(ctx.page, 'openDayRecap', daysAgo(1));
          for (let i = 0; i < 30 && !(await ctx.page.locator('dialog.recap-dialog .rf-save').count()); i += 1) {
            await pressOn(ctx, 'dialog.recap-dialog :is([data-action="rf-skip-beats"], [data-action="rf-skip-question"], .rf-next:not([disabled])) >> nth=0');
          }
          await pressOn(ctx, 'dialog.recap-dialog .rf-save');
          await pressOn(ctx, 'dialog.recap-dialog .rf-share-showcase');
          await ctx.page.waitForFunction(() => document.querySelector('dialog.recap-dialog .rf-share-showcase')?.textContent.includes('In your Showcase'));
        },
        focus: 'dialog.recap-dialog .rf-share-showcase',
      },
      {
        name: 'the day overview, ‹ onto the first trading day: ‹, held',
        steps: async (ctx) => {
          await entry(ctx.page, 'openDayOverview', daysAgo(3));
          await pressOn(ctx, 'dialog.day-overview .do-step >> nth=0');
          await ctx.page.waitForSelector('dialog.day-overview .do-step[aria-disabled="true"]');
          await key(ctx, 'Enter');
        },
        focus: 'dialog.day-overview .do-step[aria-label^="Previous"][aria-disabled="true"]',
      },
      {
        name: 'the Goals progress widget, ‹ twice: ‹',
        steps: async (ctx) => {
          const label = () => ctx.page.locator('.rail-list .gp-label').textContent();
          const first = await label();
          await pressOn(ctx, '.rail-list .gp-prev');
          await ctx.page.keyboard.press('Enter');
          await readUntil(label, (text) => text !== first, { timeout: 5000 });
          await settle(ctx.page, ctx.commands);
        },
        focus: '.rail-list .gp-prev',
      },
      {
        name: 'the Journal\'s Today panel, ‹ to the first week with trades: ‹, held',
        steps: async (ctx) => {
          await pressOn(ctx, '.qm-sidebar [data-tab="journal"]');
          await ctx.page.waitForSelector('.today-panel .tp-week');
          await pressToEnd(ctx, '.tp-week [aria-label="Previous week"]');
          await key(ctx, 'Enter');
        },
        focus: '.tp-week [aria-label="Previous week"]',
      },
      // A refusal leaves the focus on the pressed control.
      {
        name: 'the P&L check, a Save refused: that Save',
        setup: (page) => page.route('**/ipc/review_trade', refuse('The trade could not be saved.')),
        steps: async (ctx) => {
          await ctx.page.evaluate(async ([a, day]) => {
            const [{ snapshot }, { openPnlReview }] = await Promise.all([import('/core/state.js'), import('/dialogs/pnl-check.js')]);
            snapshot.full = { ...snapshot.full, reviewTrades: [{ rowIndex: a, date: day, pnl: null, flags: ['pnl-review-required'] }] };
            await openPnlReview();
          }, [rows[2], daysAgo(3)]);
          await ctx.page.fill('#pnl-review-dialog [data-field="netPnl"]', '-50');
          await pressOn(ctx, '#pnl-review-dialog .review-save');
          await ctx.page.waitForSelector('#pnl-review-dialog .pnl-review-status.is-error');
        },
        focus: '#pnl-review-dialog .review-save:not([aria-disabled="true"])',
      },
      {
        name: 'Accounts, a new account refused: Create account',
        setup: (page) => page.route('**/ipc/create_account', refuse('The account could not be created.')),
        steps: async (ctx) => {
          await entry(ctx.page, 'showAccounts');
          await pressOn(ctx, '#accounts-dialog .account-add');
          await ctx.page.fill('#new-account-name', 'Swing');
          await pressOn(ctx, '#accounts-dialog .account-create');
          await ctx.page.waitForSelector('#accounts-dialog .account-new .account-status.is-error');
        },
        focus: '#accounts-dialog .account-create:not([aria-disabled="true"])',
      },
      {
        name: 'Accounts, a deletion refused: the Delete button',
        setup: (page) => page.route('**/ipc/delete_account', refuse('The account could not be deleted.')),
        steps: async (ctx) => {
          await entry(ctx.page, 'showAccounts');
          await pressOn(ctx, '#accounts-dialog .account-delete >> nth=0');
          await pressOn(ctx, '#delete-account-dialog .account-confirm-delete');
          await ctx.page.waitForSelector('#delete-account-dialog .account-status.is-error');
        },
        focus: '#delete-account-dialog .account-confirm-delete:not([aria-disabled="true"])',
      },
      {
        name: 'the update dialog, Export a backup refused: Export a backup',
        setup: async (page) => {
          await page.route('**/ipc/check_update', json({ version: '9.9.9', notes: null }));
          await page.route('**/ipc/export_backup', refuse('The backup could not be written.'));
        },
        steps: async (ctx) => {
          await ctx.page.waitForSelector('dialog.update-dialog[open]');
          await pressOn(ctx, 'dialog.update-dialog [data-update-backup]');
          await readUntil(() => ctx.page.locator('dialog.update-dialog [data-backup-status]').textContent(), (t) => t.includes('could not'), { timeout: 5000 });
        },
        focus: 'dialog.update-dialog [data-update-backup]:not([aria-disabled="true"])',
      },
      {
        name: 'the update dialog, Update now failed: Update now',
        setup: async (page) => {
          await page.route('**/ipc/check_update', json({ version: '9.9.9', notes: null }));
          await page.route('**/ipc/install_update', refuse('The download failed.'));
        },
        steps: async (ctx) => {
          await ctx.page.waitForSelector('dialog.update-dialog[open]');
          await pressOn(ctx, 'dialog.update-dialog [data-update-now]');
          await ctx.page.waitForSelector('dialog.update-dialog [data-update-status].is-error');
        },
        focus: 'dialog.update-dialog [data-update-now]:not([aria-disabled="true"])',
      },
      // An opener shown only on hover takes the focus back.
      {
        moved: true,
        name: 'the narrow sidebar, My workspace closed with Escape: the gear',
        steps: async (ctx) => {
          await gear(ctx);
          await key(ctx, 'Escape');
        },
        focus: GEAR,
      },
      {
        moved: true,
        name: 'the narrow sidebar, a dialog opened from a My workspace link closed: the gear',
        steps: async (ctx) => {
          await gear(ctx);
          await pressOn(ctx, 'dialog.workspace-dialog [data-action="workspace-link"][data-key="appearance"]');
          await key(ctx, 'Escape');
        },
        focus: GEAR,
      },
      {
        moved: true,
        name: 'the narrow sidebar, Revisit setup closed: the gear',
        steps: async (ctx) => {
          await gear(ctx);
          await pressOn(ctx, 'dialog.workspace-dialog [data-action="workspace-link"][data-key="setup"]');
          await pressOn(ctx, '#onboarding [data-action="ob-skip-setup"]');
        },
        focus: GEAR,
      },
      // A press that changes the page leaves the focus on the new page's heading.
      {
        moved: true,
        name: 'Getting started opened from My workspace: the page\'s heading',
        steps: async (ctx) => {
          await gear(ctx);
          await pressOn(ctx, 'dialog.workspace-dialog [data-action="workspace-link"][data-key="getting-started"]');
          await ctx.page.waitForFunction(() => document.documentElement.dataset.tab === 'getting-started' && !document.querySelector('dialog[open]'));
        },
        focus: PAGE_HEADING,
      },
      {
        moved: true,
        name: 'an achievement\'s Journal a trade, then the journal closed: the Journal page\'s heading',
        steps: async (ctx) => {
          await ctx.page.evaluate(async () => (await import('/core/registry.js')).openEntry('openAchievementsPage', 'journaler'));
          await ctx.page.waitForSelector('dialog[open] :is(button, a)');
          await pressOn(ctx, 'dialog[open] button:text-is("Journal a trade")');
          await ctx.page.waitForFunction(() => document.documentElement.dataset.tab === 'journal' && document.querySelector('dialog[open]'));
          await key(ctx, 'Escape');
          await ctx.page.waitForFunction(() => !document.querySelector('dialog[open]'));
        },
        focus: PAGE_HEADING,
      },
      {
        moved: true,
        name: 'the welcome guide, Done: the Getting started page\'s heading',
        steps: async (ctx) => {
          await ctx.page.evaluate(async () => {
            const [{ switchTab }, { runGuide }, { welcomeGuide }] = await Promise.all([
              import('/frame/frame.js'), import('/tour/engine.js'), import('/pages/getting-started/guides.js')]);
            switchTab('getting-started');
            runGuide(welcomeGuide('Ada'));
          });
          await pressOn(ctx, '#tour-layer .tour-next');
          await ctx.page.waitForFunction(() => !document.getElementById('tour-layer'));
        },
        focus: PAGE_HEADING,
      },
      // The guide's tooltip is inside for Customize.
      {
        moved: true,
        name: 'a guide over Customize, Next, Back and a click on its tooltip: Customize stays, the focus on the tooltip',
        steps: async (ctx) => {
          await pressOn(ctx, '.page-heading .heading-customize');
          await ctx.page.waitForSelector('.qm-workspace.is-customizing');
          await ctx.page.evaluate(async () => (await import('/tour/engine.js')).runGuide({ name: 'Dashboard', steps: [
            { intro: true, title: 'Your dashboard', text: 'Everything in one place.' },
            { target: '.qm-topbar .account-switch', title: 'Accounts', text: 'Switch between accounts.' },
            { target: '.edit-dock', title: 'Layouts', text: 'Pick a layout.' },
          ] }));
          await pressOn(ctx, '#tour-layer .tour-next');
          await ctx.page.waitForFunction(() => document.getElementById('tour-title')?.textContent === 'Accounts');
          await pressOn(ctx, '#tour-layer .tour-back');
          await ctx.page.waitForFunction(() => document.getElementById('tour-title')?.textContent === 'Your dashboard');
          await pressOn(ctx, '#tour-layer .tour-next');
          await ctx.page.waitForFunction(() => document.getElementById('tour-title')?.textContent === 'Accounts');
          // A click on the tooltip's text is a click inside too.
          await ctx.page.click('#tour-layer #tour-text');
          await pressOn(ctx, '#tour-layer .tour-next');
          await ctx.page.waitForFunction(() => document.getElementById('tour-title')?.textContent === 'Layouts');
          assert.equal(await ctx.page.locator('.qm-workspace.is-customizing').count(), 1, 'a press on the guide\'s tooltip ended Customize');
        },
        focus: '#tour-layer button',
      },
      {
        moved: true,
        name: 'the journal card, a new strategy saved: that strategy\'s chip, chosen',
        steps: async (ctx) => {
          await entry(ctx.page, 'openJournalCard', rows[2]);
          await pressOn(ctx, 'dialog[open] [data-action="jc-strategy-new"]');
          await ctx.page.fill('dialog[open] [data-jc-key="strategy-name"]', 'Opening drive');
          await pressOn(ctx, 'dialog[open] [data-action="jc-strategy-save"]');
          await ctx.page.waitForSelector('dialog[open] .jc-chip[data-name="Opening drive"]');
        },
        focus: 'dialog[open] .jc-chip[data-name="Opening drive"]',
      },
    ];

    for (const c of CASES.filter((one) => Boolean(one.moved) === (group === 'moved'))) {
      test(c.name, async () => {
        const ctx = await fresh(c.setup);
        try {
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
