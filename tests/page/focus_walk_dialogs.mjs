// The keyboard walker over every dialog, in two groups of dialogs, each walked at the narrow sidebar's
// window size, at a wide one, and once more with every writing command refused, so each refusal road is
// walked too. One test file walks one group in one way, so each file keeps within its time.
import { after, before, test } from 'node:test';

import { daysAgo, showByModule, showEntry, showFrom, startWalk, walkScreens } from './focus_walk.mjs';

/** The dialogs of each group, with how each opens. @type {Record<string, (walk: any, refused: boolean) => Array<[string, (page: any) => Promise<unknown>]>>} */
const GROUPS = {
  settings: ({ rows }) => [
    ['Appearance', showEntry('showAppearance')],
    ['Share a trade', showEntry('openTradeShare', [rows[0]])],
  ],
  accounts: ({ account }) => [
    ['Accounts', showEntry('showAccounts')],
    ['Account settings', showEntry('showAccountSettings', [account])],
    ['Account set-up', showEntry('openAccountSetup', [[account]])],
    ['Account rules detail', showEntry('openAccountRulesDetail')],
    ['Add trades', showEntry('openImporter')],
  ],
  days: ({ rows }) => [
    ['Trade detail', showEntry('openTradeDetail', [rows[0]])],
    ['Day overview', showEntry('openDayOverview', [daysAgo(1)])],
    ['Week overview', showEntry('openWeekOverview', [daysAgo(1)])],
    ['Goals', showEntry('openGoalsDialog')],
  ],
  tags: (_, refused) => [
    ['What you journal', showEntry('openJournalFieldsDialog')],
    ['Tag manager', showEntry('showTagManager')],
    ['Strategy builder', showEntry('openStrategyEditor')],
    ['Daily recap', showEntry('openDayRecap', [daysAgo(1)])],
    ['Score', showEntry('openScorePopup', ['score'])],
    ['Send feedback', showFrom('.qm-sidebar [data-action="feedback-open"]')],
    ['My workspace', showEntry('showWorkspaceSettings')],
    ['P&L check', showByModule('/dialogs/pnl-check.js', 'openPnlReview')],
    // "Update now" installs for real: walked only where its command is refused.
    ...(refused ? [['Update', showByModule('/pages/workspace/updates.js', 'updater', 'offer', [{ version: '99.0.0', notes: 'Faster imports.' }])]] : []),
  ],
  journal: ({ rows, account }) => [
    ['Journal session', showEntry('openJournalSession', [daysAgo(1)])],
    ['Journal card', showEntry('openJournalCard', [rows[0]])],
    ['Account rules', showEntry('openAccountRules', [account], '#account-rule-editor .rule-save')],
  ],
};

/**
 * Walks the dialogs of one group: at the narrow sidebar's size or a wide one, or narrow with every
 * writing command refused.
 * @param {'settings' | 'accounts' | 'days' | 'tags' | 'journal'} group @param {'narrow' | 'wide' | 'refused'} way
 */
export function walkDialogs(group, way) {
  let walk;
  before(async () => { walk = await startWalk({ size: way === 'wide' ? 'wide' : 'narrow', refused: way === 'refused' }); });
  after(async () => { await walk?.close(); });

  test(`every press in the ${group} dialogs (${way}) leaves the focus where the trader expects`, async (t) => {
    await walkScreens(t, walk, way, GROUPS[group](walk, way === 'refused'));
  });
}
