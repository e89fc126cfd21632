// The keyboard walker over every page of the main navigation: each visible control pressed from the
// keyboard leaves the focus on the page (or inside the dialog it opened), never on the body. Two test
// files walk one group of pages each.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { showPage, startWalk, walkScreen } from './focus_walk.mjs';

// The pages in two groups, one per test file, so each file keeps within its time.
const GROUPS = {
  main: { frame: true, pages: ['overview', 'journal'] },
  more: { frame: false, pages: ['trades', 'strategies', 'mistakes', 'achievements', 'showcase'] },
};

/** Walks the pages of one group. @param {'main' | 'more'} group */
export function walkPages(group) {
  const { frame: withFrame, pages: PAGES } = GROUPS[group];

  let walk;
  before(async () => { walk = await startWalk(); });
  after(async () => { await walk?.close(); });

  test(`every press on the ${group} pages leaves the focus where the trader can go on`, async (t) => {
    const lost = [];
    if (withFrame) {
      const frame = await walkScreen(walk.page, walk.commands, 'sidebar and top bar', showPage('overview'), '.qm-sidebar, .qm-topbar');
      lost.push(...frame.lost);
      t.diagnostic(`sidebar and top bar: ${frame.pressed} presses; not pressed: ${frame.skipped.join('; ') || 'none'}`);
    }
    for (const tab of PAGES) {
      const found = await walkScreen(walk.page, walk.commands, tab, showPage(tab));
      lost.push(...found.lost);
      t.diagnostic(`${tab}: ${found.pressed} presses; not pressed: ${found.skipped.join('; ') || 'none'}`);
    }
    assert.deepEqual(lost, []);
    assert.deepEqual(walk.errors, []);
  });
}
