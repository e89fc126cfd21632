// The Journal tab: a widget grid like the dashboard's with a layout of its own, built around two locked
// blocks that cannot be moved or removed: To journal (what is left, with "Journal now") and the Today
// panel. The grid machinery is the dashboard's (rows, Customize, drag and drop, the activity sidebar);
// the layout keys follow the tab shown, so it works on the Journal layout here.

import { html } from '../../core/html.js';
import { prefs } from '../../core/prefs.js';
import { drawRegions } from '../../core/regions.js';
import { addHook, definePage } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { isPresetKey } from '../dashboard/catalog.js';
import { filterPanelHtml, gridHidden } from '../dashboard/filters.js';
import { attentionHtml, headingHtml } from '../dashboard/heading.js';
import { currentRows } from '../dashboard/layouts.js';
import { applyRowsToDOM, customizeParts, gridElement } from '../dashboard/page.js';
import { applyRailHidden, rightSidebarHtml } from '../dashboard/sidebar.js';
import { editState, mountWidgets, widgetHtml } from '../dashboard/widget-frame.js';
import { installJournalLayouts, isLockedWidget, settleJournalRows } from './layouts.js';
import { journalToDoHtml, todayPanelHtml } from './widgets.js';
import { notesTimelineHtml } from '../recaps/notes.js';

/** A locked block: full width, frameless, no title bar or controls; it takes drops above or below it. @param {string} id */
export function lockedWidgetHtml(id) {
  const body = id === 'j-today' ? todayPanelHtml() : journalToDoHtml();
  return html`<section class="${'qm-widget locked-widget widget-' + id}" data-widget="${id}" data-locked="true" style="--widget-span:12" data-on-dragover="dash-native-over" data-on-drop="dash-native-drop">${
    editState.editing ? html`<span class="locked-badge">Fixed</span>` : ''}${body}</section>`;
}

function journalGridHtml() {
  const panel = filterPanelHtml();
  if (panel && gridHidden(editState.editing)) return panel;
  const rows = currentRows();
  const layoutClass = isPresetKey(prefs.layout) ? `layout-${prefs.layout}` : 'layout-none';
  const body = rows.flat().map((id) => (isLockedWidget(id) ? lockedWidgetHtml(id) : widgetHtml(id)));
  return html`${panel || ''}<div class="${'dashboard-grid journal-grid ' + layoutClass}" data-on-dragover="dash-native-over" data-on-drop="dash-native-drop">${body}</div>`;
}

let mountedGrid = /** @type {Element | null} */ (null);
let mountedRail = /** @type {Element | null} */ (null);

definePage('journal', {
  title: 'Journal',
  workspace: true,
  mainClass: 'dash-page journal-page',
  draw({ main }) {
    installJournalLayouts();
    main.dataset.page = 'journal';
    applyRailHidden();
    main.classList.toggle('is-customizing', editState.editing);
    drawRegions(main, [
      ['library', customizeParts.libraryHtml()],
      ['heading', headingHtml()],
      ['attention', attentionHtml()],
      ['dock', customizeParts.dockHtml()],
      ['grid', journalGridHtml()],
      ['rail', rightSidebarHtml()],
      ['notes', notesTimelineHtml()],
    ]);
    const grid = gridElement();
    if (grid && grid !== mountedGrid) {
      mountedGrid = grid;
      applyRowsToDOM(currentRows(), false);
      mountWidgets(grid);
    } else if (grid) applyRowsToDOM(currentRows(), false);
    const rail = main.querySelector('.rail-list');
    if (rail && rail !== mountedRail) {
      mountedRail = rail;
      mountWidgets(rail);
    }
    customizeParts.afterDraw(main);
  },
  leave() {
    mountedGrid = null;
    mountedRail = null;
  },
});

// The layouts are installed once the preferences are read (the first draw of any page), and every
// layout change on the Journal tab keeps the locked pair together and unoffered widgets in the sidebar.
addHook('afterRender', 'journal-layouts', () => installJournalLayouts());
addHook('layoutChanged', 'journal-rows', () => {
  if (state.tab === 'journal' && settleJournalRows()) render('layout');
});
