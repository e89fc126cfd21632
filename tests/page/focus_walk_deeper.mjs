// The keyboard walker one press deeper: the screens where a press leads on to another state (a list's
// rows and their removals, a dialog's later steps and finale, an undo offered, a draft brought back) are
// walked at depth 2, over a journal that holds two rows or more in each list and that the walk may destroy
// (it is rebuilt as seeded where a press took away what a later one needs). Each group is walked at the
// narrow sidebar's window size, at a wide one, and once with every writing command refused; one test file
// walks one group in one way, so each file keeps within its time.
import { after, before, test } from 'node:test';

import { closeEverything, daysAgo, showEntry, showPage, startWalk, walkScreens } from './focus_walk.mjs';

/**
 * Opens the strategy builder for a new strategy with a draft kept from an earlier opening: a name typed,
 * then the builder closed without saving, then opened again, from the page's heading.
 * @param {any} page
 */
async function builderWithDraft(page) {
  await page.evaluate(() => document.querySelectorAll('dialog.sb-dialog').forEach((d) => d.remove()));
  await closeEverything(page);
  await page.evaluate(async () => {
    const { openEntry } = await import('/core/registry.js');
    await openEntry('openStrategyEditor');
    const name = /** @type {HTMLInputElement | null} */ (document.querySelector('dialog.sb-dialog .sb-name'));
    if (name) {
      name.value = 'Opening range';
      name.dispatchEvent(new Event('input', { bubbles: true }));
    }
    /** @type {HTMLDialogElement} */ (document.querySelector('dialog.sb-dialog')).close();
  });
  await showEntry('openStrategyEditor')(page);
}

/**
 * Opens the strategy builder afresh: a builder left open by the last press is taken away without being
 * closed, so it keeps no draft of what that press changed, and the next opening starts as the first did.
 * @param {(page: any) => Promise<unknown>} open
 */
function builderAfresh(open) {
  return async (/** @type {any} */ page) => {
    await page.evaluate(() => document.querySelectorAll('dialog.sb-dialog').forEach((d) => d.remove()));
    return open(page);
  };
}

/** Opens this week's recap, from the page's heading. @param {any} page */
async function weeklyRecap(page) {
  await closeEverything(page);
  await page.evaluate(async () => {
    const { weekKeyOfDay } = await import('/pages/goals/model.js');
    const { openEntry } = await import('/core/registry.js');
    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    /** @type {HTMLElement | null} */ (document.querySelector('#app > main h1'))?.focus();
    await openEntry('openRecap', 'weekly', weekKeyOfDay(today));
  });
  await page.waitForSelector('dialog[open]');
}

/** The screens of each group, with how each opens. @type {Record<string, (walk: any) => Array<[string, (page: any) => Promise<unknown>, (string | null)?]>>} */
const GROUPS = {
  costs: ({ account }) => [
    ['Account settings', showEntry('showAccountSettings', [account])],
  ],
  rules: ({ account }) => [
    ['Account rules', showEntry('openAccountRules', [account], '#account-rule-editor .rule-save')],
  ],
  setup: ({ accounts }) => [
    ['Account set-up', showEntry('openAccountSetup', [accounts])],
  ],
  accounts: () => [
    ['Accounts', showEntry('showAccounts')],
  ],
  card: ({ rows }) => [
    ['Journal card', showEntry('openJournalCard', [rows[0]])],
  ],
  session: () => [
    ['Journal session', showEntry('openJournalSession', [daysAgo(1)])],
  ],
  recaps: () => [
    ['Daily recap', showEntry('openDayRecap', [daysAgo(0)])],
    ['Weekly recap', weeklyRecap],
  ],
  strategies: () => [
    ['Strategy builder', builderAfresh(showEntry('openStrategyEditor'))],
    ['Strategy builder on Breakout', builderAfresh(showEntry('openStrategyEditor', ['Breakout']))],
    ['Strategy builder with a kept draft', builderWithDraft],
  ],
  tags: () => [
    ['Tag manager', showEntry('showTagManager')],
  ],
  goals: () => [
    ['Goals', showEntry('openGoalsDialog')],
  ],
  journal: () => [
    ['journal', showPage('journal')],
  ],
  lists: () => [
    ['strategies', showPage('strategies')],
    ['mistakes', showPage('mistakes')],
  ],
};

/**
 * Walks the screens of one group at depth 2: at the narrow sidebar's size or a wide one, or narrow with
 * every writing command refused. With `part` [k, n], the walk presses the screens' own controls to find
 * the states one press deeper but walks only the k-th of every n of them (and judges the screens' own
 * presses only for k = 0), so a group too long for one file is walked by n files.
 * @param {keyof typeof GROUPS} group @param {'narrow' | 'wide' | 'refused'} way @param {[number, number]} [part]
 */
export function walkDeeper(group, way, part = [0, 1]) {
  let walk;
  before(async () => {
    walk = await startWalk({ size: way === 'wide' ? 'wide' : 'narrow', refused: way === 'refused', lists: true, destroy: true });
  });
  after(async () => { await walk?.close(); });

  const of = part[1] > 1 ? `, part ${part[0] + 1} of ${part[1]}` : '';
  test(`every press in the ${group} screens and in the states they lead to (${way}${of}) leaves the focus where the trader expects`, async (t) => {
    await walkScreens(t, walk, way, GROUPS[group](walk), { depth: 2, part });
  });
}
