// The journal reminder of the "Needs attention" row: trades to journal and recent days without a daily
// recap, until the user dismisses it for the account; it returns as soon as its key changes.

import { defineActions } from '../core/actions.js';
import { fmtCount, formatDate } from '../core/format.js';
import { html } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { render, snapshot, state } from '../core/state.js';
import { openEntry } from '../core/registry.js';
import { journalNoticeKey } from '../pages/journal/model.js';
import { dayNoteStatus } from '../pages/journal/recap-status.js';

/** The reminder item, or null when there is nothing to say, it is dismissed, or the Journal tab shows. */
export function journalNoticeHtml() {
  const js = snapshot.full && snapshot.full.journalStatus;
  if (!js || state.tab === 'journal') return null;
  const waiting = Number(js.unjournalled) || 0;
  const status = dayNoteStatus();
  const days = status.recentMissing.length;
  if (!waiting && !days) return null;
  const account = prefs.account || 'all';
  const dismissed = prefs.journalNoticeDismissed && typeof prefs.journalNoticeDismissed === 'object' ? prefs.journalNoticeDismissed[account] : null;
  if (dismissed === journalNoticeKey(js)) return null;
  const parts = [];
  if (waiting) parts.push(html`<b>${fmtCount(waiting, 'trade')}</b>`);
  if (days) parts.push(html`<b>${fmtCount(days, 'daily recap')}</b>`);
  const title = parts.length === 2 ? html`${parts[0]} and ${parts[1]} to journal` : html`${parts[0]} to journal`;
  const line = waiting
    ? `${fmtCount(Number(js.days) || 0, 'trading day')}, since ${formatDate(js.oldest, 'long')}`
    : `Recent trading days without a recap (last ${status.windowDays} days)`;
  return html`<div class="attention-item is-journal"><span class="attention-dot" aria-hidden="true"></span><p>${title}<small>${line}</small></p><button type="button" class="btn accent-btn" data-action="jn-journal">Journal now</button><button type="button" class="btn journal-fields-edit" title="Choose what you journal for every trade" data-action="jn-fields">Edit</button><button type="button" class="icon-btn jn-dismiss" aria-label="Dismiss until there is more to journal" title="Dismiss" data-action="jn-dismiss">×</button></div>`;
}

/**
 * Names where the focus goes once an item of the "Needs attention" row is dismissed from its "×": the
 * row as a whole while other items stay in it, else the page's heading; never the next control, whose
 * Enter would open something. @param {HTMLElement} button
 */
export function nameDismissSuccessor(button) {
  const row = button.closest('.attention-row');
  const others = row ? row.querySelectorAll('.attention-item').length > 1 : false;
  button.setAttribute('data-focus-successor', others ? 'attention' : 'page-heading');
}

defineActions({
  'jn-journal': () => openEntry('launchQuiz'),
  'jn-fields': () => openEntry('openJournalFieldsDialog'),
  'jn-dismiss': (el) => {
    const js = snapshot.full && snapshot.full.journalStatus;
    if (!js) return;
    nameDismissSuccessor(el);
    const map = prefs.journalNoticeDismissed && typeof prefs.journalNoticeDismissed === 'object' ? prefs.journalNoticeDismissed : {};
    map[prefs.account || 'all'] = journalNoticeKey(js);
    prefs.journalNoticeDismissed = map;
    savePrefs();
    render('refresh');
  },
});
