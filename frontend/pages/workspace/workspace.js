// My workspace: the user's name, the shortcuts to the other settings dialogs, the trading-day start,
// the journal card's optional fields, and the backup, reset and About sections. Built anew on every
// opening, so it always shows the current settings. Also "What you journal", the journal card's
// questions with a switch per optional field.

import { defineActions } from '../../core/actions.js';
import { closeDialog, errorText, openDialog, setStatusLine } from '../../core/dialogs.js';
import { html, raw } from '../../core/html.js';
import { render, snapshot } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { JOURNAL_CARD_FIELDS, journalFieldLabel, journalFieldOn } from '../../journal-fields.js';
import { defineEntry, openEntry, runHooks } from '../../core/registry.js';
import { backupSectionHtml, bindBackupSection, bindResetSection, resetSectionHtml, restoreRunning } from './backup.js';
import { updater } from './updates.js';
import { initials, workspaceName } from '../../shared/workspace-name.js';
import { NAME_MAX, cleanName, tradingDaySavedText, tradingDayStart, tradingDayValue } from './texts.js';

/** @param {string} d */
function icon(d) {
  return html`<svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="${d}"/></svg>`;
}

/**
 * The shortcuts to the other settings, in order. Onboarding and the getting-started page are asked for
 * by name, as every other feature asks for them.
 * @type {ReadonlyArray<{ key: string, title: string, text: string, icon: string, open: () => unknown }>}
 */
export const WORKSPACE_LINKS = Object.freeze([
  { key: 'accounts', title: 'Trading accounts', text: 'Account names, starting balances and account rules',
    icon: 'M3 6h18v13H3z M3 10h18 M7 3h10v3 M15 15h3', open: () => openEntry('showAccounts') },
  { key: 'goals', title: 'Personal goals', text: 'Daily, weekly and monthly goals you mark done or failed',
    icon: 'M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M12 12h.01', open: () => openEntry('openGoalsDialog') },
  { key: 'tags', title: 'Mistake tags', text: 'Tags for mistakes on the journal card',
    icon: 'M3 12V4h8l10 10-8 8z M7.5 8h.01', open: () => openEntry('showTagManager', '', 'mistake') },
  { key: 'context-tags', title: 'Market condition tags', text: 'Trending, ranging, news day and your own tags',
    icon: 'M3 17l6-6 4 4 8-8 M15 7h6v6', open: () => openEntry('showTagManager', '', 'context') },
  { key: 'exit-tags', title: 'Exit reasons', text: 'Target hit, stop hit and your own reasons',
    icon: 'M14 4h6v16h-6 M3 12h12 M11 8l4 4-4 4', open: () => openEntry('showTagManager', '', 'exit') },
  { key: 'appearance', title: 'Appearance', text: 'Theme, accent colour and font',
    icon: 'M12 3a9 9 0 1 0 0 18c1.4 0 2-1 2-2s-1-1.5-1-2.5 1-1.5 2-1.5h2a4 4 0 0 0 4-4c0-4.4-4-8-9-8z M7.5 11.5h.01 M10.5 7.5h.01 M15.5 8.5h.01', open: () => openEntry('showAppearance') },
  { key: 'setup', title: 'Revisit setup', text: 'Your name, trading style and platform, with your answers filled in. Nothing is deleted',
    icon: 'M4 12a8 8 0 1 0 2.3-5.6 M4 4v4h4', open: () => runHooks('onboardingRequested', {}) },
  { key: 'getting-started', title: 'Getting started',
    text: 'Your first steps: import, the dashboard, a strategy, goals, mistakes, journalling and a recap',
    icon: 'M9 6h11 M9 12h11 M9 18h11 M4 6l1 1 2-2 M4 12l1 1 2-2 M4 18l1 1 2-2', open: () => runHooks('gettingStartedRequested', {}) },
]);

/** The product's word mark: its name in lower case, the last four letters in the accent. */
const WORD_MARK = raw('<b class="qm-word">quill<span>mark</span></b>');

function settings() {
  return (snapshot.full && snapshot.full.settings) || null;
}

function profileHtml() {
  const name = workspaceName();
  return html`<section class="workspace-card workspace-profile" aria-labelledby="workspace-name-title"><span class="workspace-avatar" aria-hidden="true">${initials(name)}</span><div class="workspace-profile-body"><h3 id="workspace-name-title">Your name</h3><p>Shown in the dashboard greeting and the sidebar.</p><div class="workspace-name-row"><input id="workspace-name" type="text" maxlength="${NAME_MAX}" placeholder="e.g. Alex" autocomplete="given-name" aria-labelledby="workspace-name-title" value="${name}" data-on-keydown="workspace-name-key"><button type="button" class="btn accent-btn" data-action="workspace-name-save">Save</button></div><p class="workspace-status" role="status" id="workspace-name-status"></p></div></section>`;
}

function linksHtml() {
  const cards = WORKSPACE_LINKS.map((link) => html`<button type="button" class="workspace-link" data-action="workspace-link" data-key="${link.key}"><span class="workspace-link-icon">${icon(link.icon)}</span><span class="workspace-link-text"><b>${link.title}</b><small>${link.text}</small></span><span class="workspace-link-arrow" aria-hidden="true">→</span></button>`);
  return html`<section class="workspace-section" aria-labelledby="workspace-links-title"><h3 id="workspace-links-title">Settings</h3><div class="workspace-links">${cards}</div></section>`;
}

function tradingDayHtml() {
  return html`<section class="workspace-section trading-day-section" aria-labelledby="trading-day-title"><h3 id="trading-day-title">Trading day</h3><p>Trades are grouped into days from this time. Futures sessions usually start at 17:00 or 18:00; midnight keeps calendar days.</p><label class="workspace-row" for="trading-day-start"><span>Trading day starts at<small>Times are in this computer's time zone.</small></span><input id="trading-day-start" type="time" value="${tradingDayStart(settings())}" data-on-change="workspace-trading-day"></label><p class="workspace-status" role="status" id="trading-day-status"></p></section>`;
}

function journalFieldsHtml() {
  const boxes = JOURNAL_CARD_FIELDS.map(([key, label, text]) => html`<label class="journal-field-toggle"><input type="checkbox" data-field="${key}" data-on-change="workspace-journal-field"${journalFieldOn(key, settings()) ? raw(' checked') : ''}><span><strong>${label}</strong><small>${text}</small></span></label>`);
  return html`<section class="workspace-section" id="journal-card-fields" aria-labelledby="journal-card-fields-title"><h3 id="journal-card-fields-title">Journal card fields</h3><p>Optional fields on the journal card. Strategy, “Did you follow your plan?”, how you felt and mistakes are always asked. Hiding a field keeps everything already saved in it.</p><div class="journal-field-grid">${boxes}</div><p class="workspace-status" role="status" id="journal-fields-status"></p></section>`;
}

/** Closes My workspace unless a restore or reset is running (the page may reload under it). */
function closeWorkspace() {
  if (restoreRunning()) return;
  closeDialog('dialog.workspace-dialog');
}

/** Opens My workspace; an earlier copy is removed first. */
export function showWorkspaceSettings() {
  document.querySelectorAll('dialog.workspace-dialog').forEach((old) => old.remove());
  const dialog = openDialog({
    className: 'workspace-dialog appearance-dialog',
    labelledBy: 'workspace-title',
    closeOnBackdrop: false,
    focus: '#workspace-name',
    content: html`<div class="appearance-head"><div><h2 id="workspace-title">My workspace</h2><p class="appearance-lead">Settings for this ${WORD_MARK} workspace. Everything is stored on this computer.</p></div><button type="button" class="icon-btn" aria-label="Close workspace settings" data-action="workspace-close">×</button></div>${
      profileHtml()}${linksHtml()}${tradingDayHtml()}${journalFieldsHtml()}${backupSectionHtml()}${resetSectionHtml()}${updater.settingsSectionHtml()}`,
  });
  dialog.id = 'workspace-dialog';
  // Escape, × and a click outside do nothing while a restore or reset runs.
  dialog.addEventListener('cancel', (event) => {
    if (restoreRunning()) event.preventDefault();
  });
  dialog.addEventListener('mousedown', (event) => {
    dialog.dataset.pressedOutside = String(event.target === dialog && outsideBox(dialog, event));
  });
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog && dialog.dataset.pressedOutside === 'true' && outsideBox(dialog, event)) closeWorkspace();
  });
  bindBackupSection(dialog);
  bindResetSection(dialog);
  updater.bindSettings(dialog);
  return dialog;
}

/** @param {HTMLElement} dialog @param {MouseEvent} event */
function outsideBox(dialog, event) {
  const box = dialog.getBoundingClientRect();
  return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
}

/** Opens My workspace scrolled to the journal card fields, with the focus on the first box. */
export function openJournalFieldSettings() {
  closeDialog('dialog.widget-detail-dialog');
  const dialog = showWorkspaceSettings();
  const section = dialog.querySelector('#journal-card-fields');
  if (section) section.scrollIntoView({ block: 'start' });
  /** @type {HTMLElement | null} */ (dialog.querySelector('#journal-card-fields input'))?.focus({ preventScroll: true });
}

/** Stores a user setting, then reads the snapshot again and draws the page. @param {string} key @param {unknown} value */
async function saveSetting(key, value) {
  await invoke('save_user_setting', { key, value });
  await refreshSnapshot();
  render();
}

async function saveName() {
  const input = /** @type {HTMLInputElement | null} */ (document.getElementById('workspace-name'));
  const status = document.getElementById('workspace-name-status');
  if (!input) return;
  const name = cleanName(input.value);
  if ([...name].length > NAME_MAX) return setStatusLine(status, 'Use up to 40 characters.', true);
  try {
    await saveSetting('displayName', name);
  } catch (error) {
    return setStatusLine(status, errorText(error), true);
  }
  setStatusLine(status, name ? `Saved. Welcome back, ${name}.` : 'Name removed.');
  const avatar = document.querySelector('.workspace-dialog .workspace-avatar');
  if (avatar) avatar.textContent = initials(name);
}

/** @param {HTMLInputElement} input */
async function saveTradingDay(input) {
  const status = document.getElementById('trading-day-status');
  const start = tradingDayValue(input.value);
  try {
    await saveSetting('tradingDayStart', start);
  } catch (error) {
    return setStatusLine(status, errorText(error), true);
  }
  setStatusLine(status, tradingDaySavedText(start));
}

/**
 * Stores every box of a dialog as the whole journal fields object; a refused save turns the changed
 * box back.
 * @param {HTMLInputElement} changed @param {Element | null} status
 */
async function saveJournalFields(changed, status) {
  const root = changed.closest('dialog');
  if (!root) return;
  /** @type {Record<string, boolean>} */
  const value = {};
  for (const box of root.querySelectorAll('input[data-field]')) {
    const input = /** @type {HTMLInputElement} */ (box);
    value[String(input.dataset.field)] = input.checked;
  }
  const key = String(changed.dataset.field);
  try {
    await saveSetting('journalCardFields', value);
  } catch (error) {
    changed.checked = !changed.checked;
    return setStatusLine(status, errorText(error), true);
  }
  setStatusLine(status, `${journalFieldLabel(key)} ${changed.checked ? 'shown on' : 'hidden from'} the journal card.`);
}

const ALWAYS_ASKED = ['Strategy', 'Did you follow your plan?', 'How did you feel?', 'Mistakes'];

/** The optional fields whose answers come from a tag list, with the link that edits that list. */
const FIELD_TAG_LISTS = /** @type {Record<string, readonly [string, string]>} */ ({
  exitReason: ['exit', 'Edit exit reasons'],
  context: ['context', 'Edit market conditions'],
});

/** @param {string} key */
function tagListLink(key) {
  const list = FIELD_TAG_LISTS[key];
  return list ? html`<button type="button" class="link-btn journal-tags-link" data-action="journal-fields-tags" data-kind="${list[0]}">${list[1]}</button>` : '';
}

/** "What you journal": the journal card's questions, with a switch per optional field. */
export function openJournalFieldsDialog() {
  const cards = JOURNAL_CARD_FIELDS.map(([key, label, text]) => html`<label class="journal-switch-card"><span><strong>${label}</strong><small>${text}</small>${tagListLink(key)}</span><input type="checkbox" role="switch" class="journal-switch" data-field="${key}" data-on-change="journal-fields-switch"${journalFieldOn(key, settings()) ? raw(' checked') : ''}></label>`);
  return openDialog({
    className: 'journal-fields-dialog appearance-dialog',
    labelledBy: 'journal-fields-title',
    content: html`<div class="appearance-head"><div><h2 id="journal-fields-title">What you journal</h2><p class="appearance-lead">The questions on the journal card for every trade.</p></div><button type="button" class="icon-btn" aria-label="Close" data-action="journal-fields-close">×</button></div><h3 class="journal-group-title">Always asked</h3><div class="journal-chips">${
      ALWAYS_ASKED.map((label) => html`<span class="journal-chip"><span aria-hidden="true">✓</span> ${label}</span>`)}</div><h3 class="journal-group-title">Optional</h3><p class="section-lead">Switch off what you don't use. What's already saved is kept.</p><div class="journal-switches">${
      cards}</div><div class="dialog-actions journal-fields-foot"><p class="workspace-status" role="status" id="journal-switch-status"></p><button type="button" class="btn accent-btn" data-action="journal-fields-close">Done</button></div>`,
  });
}

defineActions({
  'workspace-open': () => { showWorkspaceSettings(); },
  'workspace-close': () => closeWorkspace(),
  'workspace-name-save': () => saveName(),
  'workspace-name-key': (el, event) => {
    if (/** @type {KeyboardEvent} */ (event).key !== 'Enter') return;
    event.preventDefault();
    // Enter on the name as it is stored has nothing to save.
    if (cleanName(/** @type {HTMLInputElement} */ (el).value) === workspaceName()) return;
    return saveName();
  },
  'workspace-link': (el) => {
    const link = WORKSPACE_LINKS.find((l) => l.key === el.dataset.key);
    if (!link) return;
    closeDialog('dialog.workspace-dialog');
    link.open();
  },
  'workspace-trading-day': (el) => saveTradingDay(/** @type {HTMLInputElement} */ (el)),
  'workspace-journal-field': (el) => saveJournalFields(/** @type {HTMLInputElement} */ (el), document.getElementById('journal-fields-status')),
  'journal-fields-switch': (el) => saveJournalFields(/** @type {HTMLInputElement} */ (el), document.getElementById('journal-switch-status')),
  'journal-fields-close': () => closeDialog('dialog.journal-fields-dialog'),
  'journal-fields-tags': (el) => { openEntry('showTagManager', '', el.dataset.kind === 'context' ? 'context' : 'exit'); },
});

defineEntry('showWorkspaceSettings', showWorkspaceSettings);
defineEntry('openJournalFieldSettings', openJournalFieldSettings);
defineEntry('openJournalFieldsDialog', openJournalFieldsDialog);
