// The keyboard walker over the rest of the dialogs (the journal fields and tags, the strategy builder,
// sharing, the recap, the journal, the scores, the account set-up and rules, and feedback): each visible control pressed from the keyboard
// leaves the focus inside the topmost open dialog, or on the page once every dialog has closed.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { daysAgo, showEntry, showFrom, startWalk, walkScreen } from './focus_walk.mjs';

let walk;
before(async () => { walk = await startWalk(); });
after(async () => { await walk?.close(); });

test('every press in every dialog leaves the focus inside the dialog or on the page', async (t) => {
  const { rows, account } = walk;
  const screens = [
    ['What you journal', showEntry('openJournalFieldsDialog')],
    ['Tag manager', showEntry('showTagManager')],
    ['Strategy builder', showEntry('openStrategyEditor')],
    ['Share a trade', showEntry('openTradeShare', [rows[0]])],
    ['Daily recap', showEntry('openDayRecap', [daysAgo(1)])],
    ['Journal session', showEntry('openJournalSession', [daysAgo(1)])],
    ['Journal card', showEntry('openJournalCard', [rows[0]])],
    ['Score', showEntry('openScorePopup', ['score'])],
    ['Account rules detail', showEntry('openAccountRulesDetail')],
    ['Account set-up', showEntry('openAccountSetup', [[account]])],
    ['Account rules', showEntry('openAccountRules', [account], '#account-rule-editor .rule-save')],
    ['Send feedback', showFrom('.qm-sidebar [data-action="feedback-open"]')],
  ];
  const lost = [];
  for (const [name, open] of screens) {
    const found = await walkScreen(walk.page, walk.commands, name, open);
    lost.push(...found.lost);
    t.diagnostic(`${name}: ${found.pressed} presses; not pressed: ${found.skipped.join('; ') || 'none'}`);
  }
  assert.deepEqual(lost, []);
  assert.deepEqual(walk.errors, []);
});
