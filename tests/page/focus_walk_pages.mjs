// The keyboard walker over every page of the main navigation, the sidebar and the top bar, at the narrow
// sidebar's window size and at a wide one: each visible control pressed from the keyboard leaves the
// focus on the page (or inside the dialog it opened), never on the body, and a second Enter where the
// focus went does nothing the trader did not ask for. One test file walks one group at one size.
import { after, before, test } from 'node:test';

import { showPage, startWalk, walkScreens } from './focus_walk.mjs';

// The pages in groups, so each file keeps within its time; one walks the sidebar and top bar too.
const GROUPS = {
  sidebar: { frame: true, pages: ['mistakes'] },
  journal: { frame: false, pages: ['journal'] },
  dashboard: { frame: false, pages: ['overview'] },
  lists: { frame: false, pages: ['trades', 'strategies'] },
  rest: { frame: false, pages: ['achievements', 'showcase'] },
};

/** Walks the pages of one group at one size. @param {'sidebar' | 'journal' | 'dashboard' | 'lists' | 'rest'} group @param {'narrow' | 'wide'} size */
export function walkPages(group, size) {
  const { frame, pages } = GROUPS[group];

  let walk;
  before(async () => { walk = await startWalk({ size }); });
  after(async () => { await walk?.close(); });

  test(`every press on the ${group} pages (${size}) leaves the focus where the trader expects`, async (t) => {
    /** @type {Array<[string, (page: any) => Promise<unknown>, (string | null)?]>} */
    const screens = pages.map((tab) => [tab, showPage(tab)]);
    if (frame) screens.unshift(['sidebar and top bar', showPage('overview'), '.qm-sidebar, .qm-topbar']);
    await walkScreens(t, walk, size, screens);
  });
}
