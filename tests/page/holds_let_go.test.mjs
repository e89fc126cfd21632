// A hold always lets go when its control is enabled again, as a table: a screen, the steps that disable
// a control (held where it has the focus) and enable it again, and the control that must then be free
// (no aria-disabled, no data-focus-held, not disabled) and act on Enter.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { daysAgo, freshPage, pressOn, settle } from './focus_walk.mjs';
import { launchContext, readUntil, startServer } from './support.mjs';

/** Runs a page function that opens something through an entry point. */
const entry = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const { openEntry } = await import('/core/registry.js');
  await openEntry(n, ...a);
}, [name, args]);

/** How a control stands: disabled, held, or free. */
const standing = (page, selector) => page.locator(selector).first().evaluate((el) => ({
  disabled: el.matches(':disabled'), ariaDisabled: el.getAttribute('aria-disabled'), held: el.hasAttribute('data-focus-held'),
}));
const FREE = { disabled: false, ariaDisabled: null, held: false };

const guideTitle = (page, title) => page.waitForFunction((t) => document.getElementById('tour-title')?.textContent.replace(/^✓/, '') === t, title);

describe('a hold lets go when its control is enabled (1400×900)', () => {
  let server;
  let browser;
  let context;
  let account;
  before(async () => {
    server = await startServer();
    account = await createAccount(server, 'Funded 50K');
    for (const [time, exit] of [['09:30', 4996], ['10:15', 4990], ['11:00', 5010]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: daysAgo(1), time, symbol: 'ES', entry: 5000, exit } });
    }
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done' } });
    await invoke(server, 'save_user_setting', { key: 'gettingStarted', value: { welcomed: '2026-01-15T10:00:00.000Z' } });
    ({ browser, context } = await launchContext({ width: 1400, height: 900 }));
    await context.addInitScript(() => localStorage.setItem('quillmark.levelSeen', '1000'));
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  const CASES = [
    {
      name: 'the Mistakes guide: a mistake ticked after Back frees Next',
      steps: async (ctx) => {
        await ctx.page.evaluate(async () => (await import('/pages/getting-started/page.js')).gsStart('mistake-tags'));
        await guideTitle(ctx.page, 'Mistakes');
        await ctx.page.click('.qm-sidebar [data-tab="mistakes"]');
        await guideTitle(ctx.page, 'Tag your mistakes');
        await ctx.page.locator('.mp-toggle').nth(0).click();
        await pressOn(ctx, '.tour-next:not([disabled])');
        await guideTitle(ctx.page, 'What they cost');
        await pressOn(ctx, '.tour-back');
        await guideTitle(ctx.page, 'Tag your mistakes');
        await ctx.page.locator('.mp-toggle').nth(1).click();
        await settle(ctx.page, ctx.commands);
      },
      control: '.tour-next',
      acted: (ctx) => guideTitle(ctx.page, 'What they cost'),
    },
    {
      name: 'account rules: Save, held once saved, is freed by the next change',
      steps: async (ctx) => {
        await entry(ctx.page, 'openAccountRules', account);
        await ctx.page.waitForSelector('#account-rule-editor .rule-save');
        const card = '#account-rule-editor .rule-card[data-rule-kind="maxTradesPerDay"]';
        await ctx.page.check(`${card} [data-rule-enabled]`);
        await ctx.page.fill(`${card} [data-field="limit"]`, '4');
        await pressOn(ctx, '#account-rule-editor .rule-save');
        await ctx.page.waitForFunction(() => document.querySelector('#account-rule-editor .rule-status')?.textContent === 'Changes saved.');
        assert.equal((await standing(ctx.page, '#account-rule-editor .rule-save')).ariaDisabled, 'true', 'Save is held once nothing is left to save');
        await ctx.page.fill(`${card} [data-field="limit"]`, '5');
        ctx.rules = 0;
        ctx.page.on('request', (r) => { if (r.url().endsWith('/ipc/save_account_rule')) ctx.rules += 1; });
      },
      control: '#account-rule-editor .rule-save',
      acted: async (ctx) => {
        await ctx.page.waitForFunction(() => document.querySelector('#account-rule-editor .rule-status')?.textContent === 'Changes saved.');
        assert.equal(ctx.rules, 1);
      },
    },
    {
      name: 'Customize: Undo, held once nothing is left to undo, is freed by the next change',
      steps: async (ctx) => {
        await pressOn(ctx, '.heading-customize');
        await ctx.page.waitForSelector('.qm-workspace.is-customizing .edit-dock');
        ctx.widgets = await ctx.page.locator('.dashboard-grid > [data-widget]').count();
        await ctx.page.locator('.dashboard-grid .widget-remove').first().click();
        await settle(ctx.page, ctx.commands);
        await pressOn(ctx, '.qm-workspace .layout-undo:visible');
        assert.equal((await standing(ctx.page, '.qm-workspace .layout-undo:visible')).ariaDisabled, 'true', 'Undo is held with nothing left to undo');
        await ctx.page.locator('.dashboard-grid .widget-remove').first().click();
        await settle(ctx.page, ctx.commands);
        assert.equal(await ctx.page.locator('.dashboard-grid > [data-widget]').count(), ctx.widgets - 1);
      },
      control: '.qm-workspace .layout-undo:visible',
      acted: (ctx) => ctx.page.waitForFunction((n) => document.querySelectorAll('.dashboard-grid > [data-widget]').length === n, ctx.widgets),
    },
    {
      name: 'account set-up: a rule ticked off and on frees its fields',
      steps: async (ctx) => {
        await entry(ctx.page, 'openAccountSetup', [account]);
        await ctx.page.waitForSelector('#account-setup-dialog[open] .setup-save');
        const box = '#account-setup-dialog .rule-card[data-rule-kind="lossStreak"] [data-rule-enabled]';
        if (!(await ctx.page.isChecked(box))) await ctx.page.check(box);
        await ctx.page.uncheck(box);
        assert.equal((await standing(ctx.page, '#account-setup-dialog .rule-card[data-rule-kind="lossStreak"] [data-field="limit"]')).disabled, true);
        await ctx.page.check(box);
      },
      control: '#account-setup-dialog .rule-card[data-rule-kind="lossStreak"] [data-field="limit"]',
      acted: async (ctx) => {
        await ctx.page.fill('#account-setup-dialog .rule-card[data-rule-kind="lossStreak"] [data-field="limit"]', '3');
      },
      key: null,
    },
    {
      name: 'any control held with the focus, enabled by a script that writes disabled = false',
      steps: async (ctx) => {
        await ctx.page.evaluate(async () => {
          const { holdDisabled } = await import('/core/focus.js');
          const main = document.querySelector('#app > main');
          const button = document.createElement('button');
          button.type = 'button';
          button.id = 'held-probe';
          button.textContent = 'Probe';
          button.addEventListener('click', () => { button.dataset.pressed = String(Number(button.dataset.pressed || 0) + 1); });
          main.prepend(button);
          button.focus();
          holdDisabled(button, true);
          button.click();
          if (button.getAttribute('aria-disabled') !== 'true' || button.dataset.pressed) throw new Error('the probe was not held');
          button.disabled = true;
          button.disabled = false;
        });
      },
      control: '#held-probe',
      acted: (ctx) => ctx.page.waitForFunction(() => document.getElementById('held-probe')?.dataset.pressed === '1'),
    },
  ];

  for (const c of CASES) {
    test(c.name, async () => {
      const ctx = await freshPage(context, server);
      try {
        await c.steps(ctx);
        // The guide reads its step's readiness as it follows the page: the state is waited for.
        const now = await readUntil(() => standing(ctx.page, c.control), (st) => !st.disabled && !st.ariaDisabled && !st.held, { timeout: 5000 });
        assert.deepEqual(now, FREE, 'the control is free once enabled');
        if (c.key !== null) await pressOn(ctx, c.control, 'Enter');
        await c.acted(ctx);
        assert.deepEqual(ctx.errors, []);
      } finally {
        await ctx.page.close();
      }
    });
  }
});
