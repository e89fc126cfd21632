// The Journal tab: a widget grid like the dashboard's with a layout of its own, built around two locked
// blocks that cannot be moved or removed: To journal (what is left, with "Journal now") and the Today
// panel. The grid machinery is the dashboard's (rows, Customize, drag and drop, the activity sidebar);
// the layout keys follow the tab shown, so it works on the Journal layout here, and so is the drawing:
// the dashboard's keyed widget items, with the locked blocks among them.

import { html } from '../../core/html.js';
import { addHook, definePage } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { drawWorkspace } from '../dashboard/page.js';
import { editState, widgetItem } from '../dashboard/widget-frame.js';
import { installJournalLayouts, isLockedWidget, settleJournalRows } from './layouts.js';
import { journalToDoHtml, todayPanelHtml } from './widgets.js';
import { notesTimelineHtml } from '../recaps/notes.js';

/** A locked block: full width, frameless, no title bar or controls; it takes drops above or below it. @param {string} id */
export function lockedWidgetHtml(id) {
  const body = id === 'j-today' ? todayPanelHtml() : journalToDoHtml();
  return html`<section class="${'qm-widget locked-widget widget-' + id}" data-widget="${id}" data-locked="true" style="--widget-span:12" data-on-dragover="dash-native-over" data-on-drop="dash-native-drop">${
    editState.editing ? html`<span class="locked-badge">Fixed</span>` : ''}${body}</section>`;
}

/** A locked block as a keyed item of the grid: the whole block is its frame. @param {string} id */
function lockedWidgetItem(id) {
  return { key: id, frame: lockedWidgetHtml(id), content: html`` };
}

definePage('journal', {
  title: 'Journal',
  workspace: true,
  mainClass: 'dash-page journal-page',
  draw({ main, reason }) {
    installJournalLayouts();
    main.dataset.page = 'journal';
    drawWorkspace(main, {
      gridClass: 'dashboard-grid journal-grid',
      itemOf: (id) => (isLockedWidget(id) ? lockedWidgetItem(id) : widgetItem(id)),
      // The locked pair is account-wide: it stays under a filter that matches nothing.
      keepUnderPanel: isLockedWidget,
      after: [['notes', notesTimelineHtml()]],
    }, reason);
  },
});

// The layouts are installed once the preferences are read (the first draw of any page), and every
// layout change on the Journal tab keeps the locked pair together and unoffered widgets in the sidebar.
addHook('afterRender', 'journal-layouts', () => installJournalLayouts());
addHook('layoutChanged', 'journal-rows', () => {
  if (state.tab === 'journal' && settleJournalRows()) render('layout');
});
