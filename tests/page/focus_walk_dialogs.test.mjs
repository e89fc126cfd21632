// The keyboard walker over the dialogs: each visible control of a dialog pressed from the keyboard
// leaves the focus inside the topmost open dialog, or on the page once every dialog has closed, never on
// the body.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { daysAgo, showEntry, startWalk, walkScreen } from './focus_walk.mjs';

let walk;
before(async () => { walk = await startWalk(); });
after(async () => { await walk?.close(); });

test('every press in every dialog leaves the focus inside the dialog or on the page', async (t) => {
  const { rows, account } = walk;
  const screens = [
    ['Appearance', showEntry('showAppearance')],
    ['Add trades', showEntry('openImporter')],
    ['Accounts', showEntry('showAccounts')],
    ['Account settings', showEntry('showAccountSettings', [account])],
    ['Trade detail', showEntry('openTradeDetail', [rows[0]])],
    ['Day overview', showEntry('openDayOverview', [daysAgo(1)])],
    ['Week overview', showEntry('openWeekOverview', [daysAgo(1)])],
    ['Goals', showEntry('openGoalsDialog')],
    ['My workspace', showEntry('showWorkspaceSettings')],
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
