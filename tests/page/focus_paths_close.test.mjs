// Keyboard paths that close a dialog, as a table: the screen, the keys pressed, and the control that must
// hold the focus once the dialog has gone (the one that opened it, or what stands in its place; never
// the page body).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { assertFocusOn, daysAgo, freshPage, pressOn, settle } from './focus_walk.mjs';
import { launchContext, startServer } from './support.mjs';

const json = (body) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });

describe('the focus once a dialog has closed', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Funded 50K');
    for (const [symbol, exit] of [['ES', 5004], ['NQ', 4990]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: daysAgo(1), time: '09:30', symbol, entry: 5000, exit } });
    }
    await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'Pre-market plan', enabled: true, weight: 2, suggestion: null });
    // A window wide enough for the sidebar to show the workspace gear.
    ({ browser, context } = await launchContext({ width: 1680, height: 900 }));
    await context.addInitScript(() => localStorage.setItem('quillmark.levelSeen', '1000'));
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  /** A fresh page with its commands watched. */
  const fresh = (setup) => freshPage(context, server, setup, { reach: false });


  /** Presses a key where the focus stands. */
  async function key(ctx, name) {
    await ctx.page.keyboard.press(name);
    await settle(ctx.page, ctx.commands);
  }


  const tab = (ctx, name) => pressOn(ctx, `.qm-sidebar [data-tab="${name}"]`);
  const GEAR = '.qm-sidebar [data-action="dash-user-settings"]';  // shown in a window wide enough
  const DOCK_SAVE = '.edit-dock [data-action="dash-layouts-dialog"]';

  const CASES = [
    {
      name: 'Save layout, a save and then Escape: the dock\'s Save layout',
      steps: async (ctx) => {
        await pressOn(ctx, '[data-action="dash-customize"]');
        await pressOn(ctx, DOCK_SAVE);
        await pressOn(ctx, 'dialog.layouts-dialog [data-action="dash-layout-save"]');
        await key(ctx, 'Escape');
      },
      focus: DOCK_SAVE,
    },
    {
      name: 'Save layout, Apply: the dock\'s Save layout',
      steps: async (ctx) => {
        await pressOn(ctx, '[data-action="dash-customize"]');
        await pressOn(ctx, DOCK_SAVE);
        await pressOn(ctx, 'dialog.layouts-dialog [data-action="dash-layout-save"]');
        await pressOn(ctx, 'dialog.layouts-dialog [data-action="dash-layout-apply"]');
      },
      focus: DOCK_SAVE,
    },
    {
      name: 'a dialog opened from a My workspace link, then Escape: the gear that opened My workspace',
      steps: async (ctx) => {
        await pressOn(ctx, GEAR);
        await pressOn(ctx, 'dialog.workspace-dialog [data-action="workspace-link"][data-key="appearance"]');
        await key(ctx, 'Escape');
      },
      focus: GEAR,
    },
    {
      name: 'the update dialog over My workspace, Later: Check for updates',
      setup: (page) => page.route('**/ipc/check_update', (route) => route.fulfill(json({ version: '9.9.9', notes: null }))),
      steps: async (ctx) => {
        // The check at start offers the version once; Later puts that offer away first.
        await ctx.page.waitForSelector('dialog.update-dialog[open]');
        await pressOn(ctx, 'dialog.update-dialog [data-action="update-later"]');
        await pressOn(ctx, GEAR);
        await pressOn(ctx, 'dialog.workspace-dialog [data-action="about-check"]');
        await ctx.page.waitForSelector('dialog.update-dialog[open]');
        await pressOn(ctx, 'dialog.update-dialog [data-action="update-later"]');
      },
      focus: 'dialog.workspace-dialog [data-action="about-check"]',
    },
    {
      name: 'a revisit of the setup questions, Close: the gear that opened My workspace',
      steps: async (ctx) => {
        await pressOn(ctx, GEAR);
        await pressOn(ctx, 'dialog.workspace-dialog [data-action="workspace-link"][data-key="setup"]');
        await pressOn(ctx, '#onboarding [data-action="ob-skip-setup"]');
      },
      focus: GEAR,
    },
    {
      name: 'Share trade… from the Trades "⋯" menu, then Escape: the "⋯" button',
      steps: async (ctx) => {
        await tab(ctx, 'trades');
        await pressOn(ctx, 'main[data-page="trades"] [data-action="trade-menu-open"] >> nth=0');
        await pressOn(ctx, '#trade-menu [data-item="share"]');
        await ctx.page.waitForSelector('dialog[open]');
        await key(ctx, 'Escape');
      },
      focus: 'main[data-page="trades"] [data-action="trade-menu-open"]',
    },
    {
      name: 'the Goals progress day dialog, a goal marked and then Escape: the day that opened it',
      steps: async (ctx) => {
        await pressOn(ctx, '.rail-list [data-action="gp-day"].is-today');
        await pressOn(ctx, 'dialog.goals-day-dialog [data-action="goal-check"]');
        await key(ctx, 'Escape');
      },
      focus: '.rail-list [data-action="gp-day"].is-today',
    },
    {
      name: 'Goals from the Personal goals panel, then Escape: the widget\'s gear',
      steps: async (ctx) => {
        await addWidget(ctx, 'goals');
        await pressOn(ctx, '.widget-gear[data-widget-id="goals"]');
        await pressOn(ctx, '[data-action="dash-settings-dialog"][data-widget-id="goals"]');
        await ctx.page.waitForSelector('dialog.goals-dialog[open]');
        await key(ctx, 'Escape');
      },
      focus: '.widget-gear[data-widget-id="goals"]',
    },
    {
      name: 'Goals from a widget\'s settings panel, then Escape: the widget\'s gear',
      steps: async (ctx) => {
        await addWidget(ctx, 'commitment');
        await pressOn(ctx, '.widget-gear[data-widget-id="commitment"]');
        await pressOn(ctx, '[data-action="dash-settings-dialog"][data-widget-id="commitment"]');
        await ctx.page.waitForSelector('dialog.goals-dialog[open]');
        await key(ctx, 'Escape');
      },
      focus: '.widget-gear[data-widget-id="commitment"]',
    },
  ];

  /** Puts a widget on the dashboard's grid, as the library does. */
  async function addWidget(ctx, id) {
    await ctx.page.evaluate(async (w) => {
      const [{ prefs, savePrefs }, { render }] = await Promise.all([import('/core/prefs.js'), import('/core/state.js')]);
      if (!prefs.widgets.includes(w)) prefs.widgets = [w, ...prefs.widgets];
      savePrefs();
      render('layout');
    }, id);
    await ctx.page.waitForSelector(`.dashboard-grid > [data-widget="${id}"]`);
    await settle(ctx.page, ctx.commands);
  }

  for (const c of CASES) {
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
