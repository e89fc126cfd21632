// Back where the trader was, as a table: a screen, the presses on it, and where the focus must stand
// afterwards. A medal's detail gives the focus back to the medal's tile (also when another page opened
// it), a goal menu's choice to the goal's row, "Show more" to the first row it brought, and a page opened
// from the keyboard to a heading the eye can see. Each time the focus stands in the window with its ring
// showing, and a second Enter does only what the row says. Then the sidebar: a dialog its gear opened,
// closed with the mouse, leaves it narrow; closed from the keyboard, it holds it open for the focus ring.
// Two test files run its cases, one group each, so each keeps within its time.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke, invokeLeavingUnlocks, markUnlocksSeen } from './commands.mjs';
import { closeEverything, daysAgo, enterEffects, settle, showPage, startWalk } from './focus_walk.mjs';
import { addWidgets } from './focus_successors.mjs';
import { readUntil } from './support.mjs';

/** Runs in the page: the focused element, whether it is what the selector names, its box against the window, and its ring. */
function focusReading(selector) {
  const el = document.activeElement;
  if (!(el instanceof HTMLElement) || el === document.body) return { on: false, where: 'the page body' };
  const box = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  return {
    on: selector ? el.matches(selector) : true,
    where: `<${el.localName} class="${el.className}"> ${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 40)}`,
    heading: el.matches('h1, h2, h3, h4, [role="heading"]'),
    inView: box.width > 1 && box.height > 1 && box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth,
    ring: el.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0,
    box: [box.left, box.top, box.width, box.height].map(Math.round),
  };
}

/**
 * Waits until the focus stands on what the selector names (any visible heading when it is 'heading'),
 * and asserts that it is in the window with its ring showing.
 * @param {any} ctx @param {string} selector @param {string} name
 */
async function assertBack(ctx, selector, name) {
  const heading = selector === 'heading';
  const read = () => ctx.page.evaluate(focusReading, heading ? null : selector);
  const place = await readUntil(read, (p) => p.on && (!heading || p.heading), { timeout: 3000 });
  assert.ok(place.on && (!heading || place.heading), `${name}: the focus should be on ${selector}, not on ${place.where}`);
  assert.ok(place.inView, `${name}: ${place.where} stands outside the window (${place.box})`);
  assert.ok(place.ring, `${name}: ${place.where} shows no focus ring`);
}

/** Presses keys one after another where the focus stands, the page settling after each. */
async function keys(ctx, ...names) {
  for (const name of names) {
    await ctx.page.keyboard.press(name);
    await settle(ctx.page, ctx.commands);
  }
}

/**
 * Focuses a control as the keyboard reaches it (Shift+Tab away and Tab back, so the page knows the
 * keyboard is in use) and presses keys on it.
 */
async function fromKeyboard(ctx, selector, ...names) {
  await ctx.page.waitForSelector(selector);
  await ctx.page.focus(selector);
  await ctx.page.keyboard.press('Shift+Tab');
  await ctx.page.keyboard.press('Tab');
  const on = (s) => document.activeElement === document.querySelector(s);
  if (!(await ctx.page.evaluate(on, selector))) await ctx.page.focus(selector);
  await ctx.page.waitForFunction(on, selector, { timeout: 3000 });
  await keys(ctx, ...names);
}

/** Opens a page of the main navigation, as its tab does. @param {string} tab */
const onPage = (tab) => (ctx) => showPage(tab)(ctx.page);

/** The custom goal's row on the page (or in the open dialog). */
const GOAL = (where = '') => `${where} .goal-row.is-custom[data-period="daily"]`.trim();

/** Opens a goal row's menu from its check, moves to an item and chooses it. @param {string} item  Done, Failed or Clear */
function goalChoice(where, item) {
  return async (ctx) => {
    await fromKeyboard(ctx, `${GOAL(where)} .goal-check`, 'Shift+F10');
    await ctx.page.waitForSelector('.goal-menu');
    await ctx.page.evaluate((label) => {
      const chosen = [...document.querySelectorAll('.goal-menu-item')].find((b) => b.textContent === label);
      /** @type {HTMLElement} */ (chosen).focus();
    }, item);
    await keys(ctx, 'Enter');
    await ctx.page.waitForSelector('.goal-menu', { state: 'detached' });
  };
}

/** Opens the goals calendar's dialog of today, over the Dashboard. */
async function goalsDay(ctx) {
  await showPage('overview')(ctx.page);
  await ctx.page.waitForSelector('main .goal-row');
  await ctx.page.evaluate(async (day) => (await import('/pages/goals/progress.js')).openGoalsDay(day), daysAgo(0));
  await ctx.page.waitForSelector(`dialog[open] ${GOAL()}`);
  await settle(ctx.page, ctx.commands);
}

/** Opens the Showcase's card of the trade that earned a medal. */
async function showcaseCard(ctx) {
  await showPage('showcase')(ctx.page);
  await fromKeyboard(ctx, '.sc-tile:has(.sc-badge) .sc-tile-open', 'Enter');
  await ctx.page.waitForSelector('#showcase-dialog[open] .sc-earned');
  await settle(ctx.page, ctx.commands);
}

/** The Trades page in a layout, at its top. @param {'gallery' | 'list'} layout */
function tradesIn(layout) {
  return async (ctx) => {
    await showPage('trades')(ctx.page);
    await ctx.page.evaluate((l) => /** @type {HTMLElement} */ (document.querySelector(`[data-action="trades-layout"][data-layout="${l}"]`)).click(), layout);
    await ctx.page.waitForSelector(`.trades-${layout === 'list' ? 'table' : 'gallery'} [data-trade-row]`);
    await settle(ctx.page, ctx.commands);
  };
}

const ENTER_DOES_NOTHING = [];

// Each case: where it starts, the presses, where the focus must stand, and what a second Enter does there.
// The medals and goals cases first, then the lists (the rows of Trades, a detail that steps through them).
const PAGE_CASES = [
  {
    name: 'Achievements from the header badge: a heading that shows',
    open: onPage('overview'),
    press: (ctx) => fromKeyboard(ctx, '.header-xp', 'Enter'),
    focus: 'heading',
    second: ENTER_DOES_NOTHING,
  },
  {
    name: "Achievements from the sidebar's avatar: a heading that shows",
    open: onPage('overview'),
    press: (ctx) => fromKeyboard(ctx, '.qm-sidebar .sidebar-user-main', 'Enter'),
    focus: 'heading',
    second: ENTER_DOES_NOTHING,
  },
  {
    name: "a medal's detail opened from its tile, closed with Escape: the tile",
    open: onPage('achievements'),
    press: async (ctx) => {
      await fromKeyboard(ctx, '[data-ach-tile="comeback"]', 'Enter');
      await ctx.page.waitForSelector('#ach-dialog[open]');
      await keys(ctx, 'Escape');
    },
    focus: '[data-ach-tile="comeback"]',
    second: ['opens ach-dialog'],
  },
  {
    name: "a medal's detail opened from the Showcase badge, closed with Escape: the medal's tile",
    open: onPage('showcase'),
    press: async (ctx) => {
      await fromKeyboard(ctx, '.sc-tile .sc-badge', 'Enter');
      await ctx.page.waitForSelector('#ach-dialog[open]');
      await keys(ctx, 'Escape');
    },
    focus: '[data-ach-tile="comeback"]',
    second: ['opens ach-dialog'],
  },
  {
    name: "a medal's detail opened from the card's \"Earned here\", closed with its ×: the medal's tile",
    open: showcaseCard,
    press: async (ctx) => {
      await fromKeyboard(ctx, '#showcase-dialog .sc-earned button', 'Enter');
      await ctx.page.waitForSelector('#ach-dialog[open]');
      await fromKeyboard(ctx, '#ach-dialog .ach-close', 'Enter');
    },
    focus: '[data-ach-tile="comeback"]',
    second: ['opens ach-dialog'],
  },
  ...['Done', 'Failed', 'Clear'].map((item) => ({
    name: `"${item}" in a goal row's menu on the Dashboard: the goal's row`,
    open: onPage('overview'),
    press: goalChoice('main', item),
    focus: `main ${GOAL()}`,
    second: ENTER_DOES_NOTHING,
  })),
  {
    name: '"Done" in a goal row\'s menu on the Journal page: the goal\'s row',
    open: onPage('journal'),
    press: goalChoice('main', 'Done'),
    focus: `main ${GOAL()}`,
    second: ENTER_DOES_NOTHING,
  },
  {
    name: "Escape in a goal row's menu: the check it was opened from",
    open: onPage('overview'),
    press: async (ctx) => {
      await fromKeyboard(ctx, `main ${GOAL()} .goal-check`, 'Shift+F10');
      await ctx.page.waitForSelector('.goal-menu');
      await keys(ctx, 'Escape');
    },
    focus: `main ${GOAL()} .goal-check`,
    // The check marks the goal, as the trader asked by pressing it.
    second: ['sends set_goal_check'],
  },
  {
    name: '"Done" in a goal row\'s menu in the goals calendar\'s day: the goal\'s row there',
    open: goalsDay,
    press: goalChoice('dialog[open]', 'Done'),
    focus: `dialog[open] ${GOAL()}`,
    second: ENTER_DOES_NOTHING,
  },
];

const LIST_CASES = [
  {
    name: '"Show 48 more" in the Trades list: the first new row',
    open: tradesIn('list'),
    press: (ctx) => fromKeyboard(ctx, '.trades-more-rows', 'Enter'),
    focus: '.trades-table tr[data-trade-row]:nth-child(49 of tr[data-trade-row])',
    second: ENTER_DOES_NOTHING,
  },
  {
    name: '"Show 48 more" in the Trades gallery: the first new card',
    open: tradesIn('gallery'),
    press: (ctx) => fromKeyboard(ctx, '.trades-more-rows', 'Enter'),
    focus: '.trade-card:nth-child(49 of .trade-card)',
    // A card's own press opens its trade.
    second: ['opens trade-detail-dialog'],
  },
  {
    name: 'a trade\'s detail opened from its card, stepped to the next trade and closed: that trade\'s card',
    open: tradesIn('gallery'),
    press: async (ctx) => {
      await fromKeyboard(ctx, '.trade-card', 'Enter');
      await ctx.page.waitForSelector('#trade-detail-dialog[open]');
      await keys(ctx, 'ArrowRight', 'Escape');
    },
    focus: '.trade-card:nth-child(2 of .trade-card)',
    second: ['opens trade-detail-dialog'],
  },
  {
    name: 'a day\'s overview opened from its calendar cell, stepped to the day before and closed: that day\'s cell',
    open: onPage('overview'),
    press: async (ctx) => {
      const cell = 'main .cal-cell:not(.idle)[data-action="dw-cal-day"]';
      await ctx.page.waitForSelector(cell);
      const start = await ctx.page.evaluate((c) => [...document.querySelectorAll(c)].pop()?.getAttribute('data-day'), cell);
      await fromKeyboard(ctx, `main [data-action="dw-cal-day"][data-day="${start}"]`, 'Enter');
      await ctx.page.waitForSelector('dialog.day-overview[open]');
      await keys(ctx, 'ArrowLeft');
      const shown = await ctx.page.evaluate(async () => (await import('/dialogs/day-overview.js')).dayView.days[0]);
      assert.notEqual(shown, start, 'the overview stepped to another day');
      await keys(ctx, 'Escape');
      // The day stepped to, when the calendar shows its month; else the cell it was opened from.
      const there = await ctx.page.$(`main [data-action="dw-cal-day"][data-day="${shown}"]`);
      return `main [data-action="dw-cal-day"][data-day="${there ? shown : start}"]`;
    },
    second: ['opens day-overview'],
  },
];

/**
 * The cases of one group: 'pages' for the medals, the goals' rows and the pages opened from the
 * keyboard; 'lists' for the Trades rows, the details that step through items, and the sidebar.
 * @param {'pages' | 'lists'} group
 */
export function focusBack(group) {
  let walk;
  before(async () => {
    walk = await startWalk();
    const { server, account } = walk;
    // A daily goal of the trader's own, with its menu.
    await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'Pre-market plan', enabled: true, weight: 2, suggestion: null });
    // Two red days and a green one earn Comeback, whose trade goes in the Showcase with its badge; and
    // enough trades that the Trades page shows more than one page of them.
    for (const [days, exit] of [[12, 4990], [11, 4990], [10, 5010]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: daysAgo(days), time: '09:30', symbol: 'ES', entry: 5000, exit } });
    }
    for (let i = 0; i < 50; i += 1) {
      await invokeLeavingUnlocks(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: daysAgo(20 + (i % 25)), time: `1${i % 6}:${String(i % 60).padStart(2, '0')}`, symbol: 'MES', entry: 5000, exit: 5000 + (i % 7) - 3 } });
    }
    await markUnlocksSeen(server);
    await walk.page.evaluate(() => localStorage.setItem('quillmark.levelSeen', '1000'));
    await walk.page.reload();
    await walk.page.waitForSelector('.qm-sidebar');
    await settle(walk.page, walk.commands);
    // The personal goals on the Dashboard, with their rows.
    await addWidgets(walk, ['goals']);
  });
  after(async () => { await walk?.close(); });

  describe('the focus back where the trader was', () => {
    for (const c of group === 'pages' ? PAGE_CASES : LIST_CASES) {
      test(c.name, async () => {
        await closeEverything(walk.page);
        await c.open(walk);
        await settle(walk.page, walk.commands);
        // A celebration of a medal that the fixture earned comes by itself: not the trader's doing.
        await walk.page.evaluate(() => /** @type {HTMLDialogElement | null} */ (document.querySelector('#unlock-dialog[open]'))?.close());
        // A press that finds its place as it goes answers where the focus must stand.
        const named = await c.press(walk);
        await assertBack(walk, c.focus || named, c.name);
        assert.deepEqual(await enterEffects(walk.page, walk.commands), c.second, `${c.name}: the second Enter`);
        assert.deepEqual(walk.errors, []);
      });
    }
  });

  if (group === 'lists') describe('the sidebar after a dialog its gear opened', () => {
    /** The sidebar's width once it stands still. */
    const sidebarWidth = () => walk.page.evaluate(async () => {
      const sidebar = /** @type {HTMLElement} */ (document.querySelector('.qm-sidebar'));
      await Promise.all(sidebar.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => {})));
      return Math.round(sidebar.getBoundingClientRect().width);
    });

    const GEAR = '.qm-sidebar .user-gear';
    const DIALOG = 'dialog.workspace-dialog';
    const byMouse = async () => {
      await walk.page.hover('.qm-sidebar .sidebar-user-main');
      await walk.page.click(GEAR);
      await walk.page.waitForSelector(`${DIALOG}[open]`);
      // The pointer goes on to the dialog, off the sidebar, as the trader's does.
      await walk.page.mouse.move(700, 300);
    };
    const fromKeys = async () => {
      await fromKeyboard(walk, GEAR, 'Enter');
      await walk.page.waitForSelector(`${DIALOG}[open]`);
    };
    // Each row: how the dialog opens, how it closes, and the sidebar's width afterwards: narrow after the
    // mouse, open after the keyboard, so that the gear's focus ring shows.
    const ROWS = [
      ['opened and closed with the mouse (×)', byMouse, () => walk.page.click(`${DIALOG}[open] [data-action="workspace-close"]`), 72],
      ['opened with the mouse, closed with Escape', byMouse, () => walk.page.keyboard.press('Escape'), 72],
      ['opened and closed from the keyboard', fromKeys, () => walk.page.keyboard.press('Escape'), 236],
    ];
    for (const [name, open, close, width] of ROWS) {
      test(`${name}: the sidebar is ${width} px wide afterwards`, async () => {
        await showPage('overview')(walk.page);
        await settle(walk.page, walk.commands);
        await open();
        await close();
        await walk.page.waitForSelector(DIALOG, { state: 'detached' });
        if (width === 236) await assertBack(walk, GEAR, name);
        else await walk.page.waitForFunction((g) => document.activeElement === document.querySelector(g), GEAR);
        assert.equal(await readUntil(sidebarWidth, (w) => w === width, { timeout: 3000 }), width);
        assert.deepEqual(walk.errors, []);
      });
    }
  });
}
