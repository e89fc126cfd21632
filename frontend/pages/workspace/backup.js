// The backup and reset sections of My workspace: export all data to one file in Downloads, restore a
// backup by merging or replacing, and clear everything to start again. The page changes its storage
// and reloads only once the native side said the replace or reset succeeded.

import { defineActions } from '../../core/actions.js';
import { errorText, showError } from '../../core/dialogs.js';
import { holdDisabled } from '../../core/focus.js';
import { html } from '../../core/html.js';
import { render } from '../../core/state.js';
import { invoke, sendWhatPageOwes } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import {
  RESET_WORD, backupCountText, backupExistingText, backupMergedText, backupSummaryText, localDateKey, resetWordTyped,
} from './texts.js';

/** Whether an import or a reset is under way; My workspace then refuses to close. */
let running = false;
/** Counts stagings, so a reply that arrives after its dialog closed or a newer choice is known. */
let stagingTurn = 0;
/** The last discard of a staged backup, settled once answered: the next staging waits for it. */
let discarding = Promise.resolve();

/**
 * Drops the staged backup. A file chosen meanwhile is staged only after the drop has answered, so a
 * late drop never takes the newer staging with it. The backup section, while still shown, is marked
 * busy until then. @param {HTMLElement | null} section
 */
function discardStaging(section) {
  if (section) section.setAttribute('aria-busy', 'true');
  const dropped = discarding.then(() => invoke('discard_backup')).catch(() => {});
  discarding = dropped;
  dropped.then(() => {
    if (section && discarding === dropped) section.removeAttribute('aria-busy');
  });
}

export function restoreRunning() {
  return running;
}

/** The device preferences a backup carries: every local-storage item whose key begins "quillmark.". */
export function backupDevicePrefs() {
  /** @type {Record<string, string>} */
  const device = {};
  try {
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      if (key === null || !key.startsWith('quillmark.')) continue;
      const value = localStorage.getItem(key);
      if (value !== null) device[key] = value;
    }
  } catch (_) {
    // what was gathered before storage failed is kept
  }
  return device;
}

/** Reloads the page (a replaced or reset workspace starts afresh). */
export function workspaceReload() {
  window.location.reload();
}

/** "Quillmark backup 2025-03-14". */
export function backupFileName() {
  return `Quillmark backup ${localDateKey()}`;
}

const MODES = [
  ['keep', 'Merge, keep what’s in the app', html`Adds everything new. Items already in the app stay as they are.`],
  ['overwrite', 'Merge, overwrite with the backup', html`Adds everything new. Items already in the app are replaced by the backup’s version.`],
  ['replace', 'Replace all data', html`Removes everything in <b class="qm-word">Quillmark</b> on this computer and uses only the backup. A copy is kept as <code>quillmark.before-restore.sqlite3</code> until the next replace.`],
];

export function backupSectionHtml() {
  const modes = MODES.map(([value, title, text], i) => html`<label class="journal-field-toggle"><input type="radio" name="backup-mode" value="${value}"${i === 0 ? html` checked` : ''}><span><strong>${title}</strong><small>${text}</small></span></label>`);
  return html`<section class="workspace-section backup-section" aria-labelledby="backup-section-title"><h3 id="backup-section-title">Back up your data</h3><p>One file with all your trades and journal entries, screenshots, goals and scores, recaps and notes, strategies, accounts and settings. Import it here or on another computer.</p><div class="backup-row" data-backup-start><button type="button" class="btn" data-backup-export data-action="backup-export">Export all data</button><button type="button" class="btn" data-backup-import data-action="backup-import">Restore from backup…</button><input type="file" hidden accept=".zip,.json,application/zip,application/json" data-backup-file data-on-change="backup-file"></div><div class="backup-confirm" data-backup-confirm hidden><p data-backup-summary></p><p data-backup-existing></p><div class="backup-modes" role="radiogroup" aria-label="How to import">${
    modes}</div><div class="reset-row"><button type="button" class="btn accent-btn" data-backup-go data-action="backup-go">Import</button><button type="button" class="btn" data-backup-cancel data-action="backup-cancel">Cancel</button></div></div><p class="workspace-status" role="status" id="backup-status"></p></section>`;
}

export function resetSectionHtml() {
  return html`<section class="workspace-section reset-section" aria-labelledby="reset-section-title"><h3 id="reset-section-title">Reset <b class="qm-word">Quillmark</b></h3><p>Deletes your trades, journal, goals, recaps, strategies, accounts, settings and screenshots on this computer and starts again as a new user.</p><div class="reset-step" data-reset-start><button type="button" class="btn reset-btn" data-reset-open data-action="reset-open">Clear all data…</button></div><div class="reset-step reset-confirm" data-reset-confirm hidden><p><strong>This can’t be undone from the app.</strong> A copy of the old data is kept on this computer as <code>quillmark.before-reset.sqlite3</code> until the next reset. Type <strong>${RESET_WORD}</strong> to confirm.</p><div class="reset-row"><label class="sr-only" for="reset-word">Type ${RESET_WORD} to confirm</label><input id="reset-word" type="text" autocomplete="off" spellcheck="false" placeholder="${RESET_WORD}" data-on-input="reset-word" data-on-keydown="reset-word-key"><button type="button" class="btn reset-btn is-danger" data-reset-go data-action="reset-go" disabled>Delete everything and restart</button><button type="button" class="btn" data-reset-cancel data-action="reset-cancel">Cancel</button></div></div><p class="workspace-status" role="status" id="reset-status"></p></section>`;
}

/** @param {Element} _dialog */
export function bindBackupSection(_dialog) {
  // The backup section's buttons and file input work through the page's delegated actions.
}

/** @param {Element} _dialog */
export function bindResetSection(_dialog) {
  // The reset section's buttons and field work through the page's delegated actions.
}

/** @param {Element} el @returns {HTMLElement} */
function sectionOf(el) {
  return /** @type {HTMLElement} */ (el.closest('.backup-section, .reset-section'));
}

/** @param {HTMLElement} section @param {string} selector */
function part(section, selector) {
  return /** @type {HTMLElement} */ (section.querySelector(selector));
}

/** @param {HTMLElement} section @param {unknown} text */
function status(section, text) {
  const line = part(section, '.workspace-status');
  line.replaceChildren();
  line.textContent = text === null || text === undefined ? '' : String(text);
}

/**
 * Enables a button again once its call has answered. Held for the call while it had the focus (else
 * disabled); the focus is on it again unless the user has put it somewhere else meanwhile.
 * @param {HTMLButtonElement} button
 */
function enableAgain(button) {
  holdDisabled(button, false);
  const focus = document.activeElement;
  if (button.isConnected && (!focus || focus === document.body || focus === button)) button.focus();
}

/** The confirmation block on or off. @param {HTMLElement} section @param {boolean} on */
function showBackupConfirm(section, on) {
  part(section, '[data-backup-start]').hidden = on;
  part(section, '[data-backup-confirm]').hidden = !on;
  holdDisabled(part(section, '[data-backup-go]'), false);
  if (!on) /** @type {HTMLInputElement} */ (part(section, '[data-backup-file]')).value = '';
  const target = on ? section.querySelector('input[name="backup-mode"]:checked') : section.querySelector('[data-backup-import]');
  if (target instanceof HTMLElement) target.focus();
}

/** @param {HTMLButtonElement} button */
async function exportAll(button) {
  const section = sectionOf(button);
  holdDisabled(button, true);
  status(section, 'Exporting…');
  try {
    const reply = await invoke('export_backup', { fileName: backupFileName(), device: backupDevicePrefs() });
    const path = String(reply && reply.path);
    const counts = backupCountText(reply && reply.summary) || 'an empty workspace';
    const line = part(section, '.workspace-status');
    line.textContent = `Exported ${counts} to ${path} `;
    line.appendChild(showInFolderButton(path, (text) => status(section, text)));
  } catch (error) {
    status(section, errorText(error));
  } finally {
    enableAgain(button);
  }
}

/** @param {HTMLInputElement} input */
async function stageChosenFile(input) {
  const file = input.files && input.files[0];
  if (!file) return;
  const section = sectionOf(input);
  const dialog = input.closest('dialog');
  const turn = ++stagingTurn;
  status(section, 'Checking the backup…');
  let reply;
  try {
    await discarding;
    if (turn !== stagingTurn) return;
    // The File itself is the body: a backup of gigabytes is never read into the page.
    reply = await invoke('stage_backup', file);
  } catch (error) {
    if (turn !== stagingTurn || !dialog || !dialog.isConnected) return;
    input.value = '';
    return status(section, errorText(error));
  }
  // Another file was chosen or Cancel pressed meanwhile: that call replaced or dropped this staging.
  if (turn !== stagingTurn) return;
  // Its dialog closed while the file was checked: nobody can confirm the staging, so it is dropped.
  if (!dialog || !dialog.isConnected || !dialog.hasAttribute('open')) {
    discardStaging(null);
    return;
  }
  status(section, '');
  part(section, '[data-backup-summary]').textContent = backupSummaryText(file.name, reply);
  part(section, '[data-backup-existing]').textContent = backupExistingText(reply && reply.merge);
  showBackupConfirm(section, true);
}

/** After a replace or reset that failed: the page reads the data again rather than go on with old data. */
async function rereadAfterFailure() {
  try {
    await refreshSnapshot();
    render();
  } catch (error) {
    showError(error);
  }
}

/** @param {string} mode @param {HTMLButtonElement} button */
export async function importBackup(mode, button) {
  const section = sectionOf(button);
  holdDisabled(button, true);
  running = true;
  status(section, 'Importing your data…');
  let reply;
  try {
    // What the page still owes (a deletion inside its undo time) belongs to the data as it is now.
    await sendWhatPageOwes();
    reply = await invoke('apply_backup', { mode });
  } catch (error) {
    running = false;
    status(section, errorText(error));
    if (mode === 'replace') await rereadAfterFailure();
    enableAgain(button);
    return;
  }
  if (mode === 'replace') {
    const device = reply && reply.device;
    if (device && typeof device === 'object' && !Array.isArray(device)) {
      try {
        localStorage.clear();
        sessionStorage.clear();
        for (const [key, value] of Object.entries(device)) {
          if (key.startsWith('quillmark.') && typeof value === 'string') localStorage.setItem(key, value);
        }
      } catch (_) {
        // storage that refuses keeps what it has; the page still restarts on the restored data
      }
    }
    status(section, `Imported ${backupCountText(reply && reply.summary) || 'the backup'}. Restarting…`);
    workspaceReload();
    return;
  }
  running = false;
  showBackupConfirm(section, false);
  status(section, backupMergedText(reply && reply.merge, mode));
  try {
    await refreshSnapshot();
    render();
  } catch (_) {
    // the merge is stored; the page shows the new data on its next refresh
  }
}

/** @param {HTMLElement} section @param {boolean} on */
function showResetConfirm(section, on) {
  part(section, '[data-reset-start]').hidden = on;
  part(section, '[data-reset-confirm]').hidden = !on;
  const input = /** @type {HTMLInputElement} */ (part(section, '#reset-word'));
  input.value = '';
  holdDisabled(part(section, '[data-reset-go]'), true);
  status(section, '');
  (on ? input : part(section, '[data-reset-open]')).focus();
}

/** @param {HTMLButtonElement} button */
export async function resetWorkspace(button) {
  const section = sectionOf(button);
  holdDisabled(button, true);
  running = true;
  status(section, 'Clearing your data…');
  try {
    await sendWhatPageOwes();
    await invoke('reset_workspace');
  } catch (error) {
    running = false;
    status(section, errorText(error));
    await rereadAfterFailure();
    enableAgain(button);
    return;
  }
  try {
    localStorage.clear();
    sessionStorage.clear();
  } catch (_) {
    // storage that refuses keeps what it has
  }
  status(section, 'Done. Restarting…');
  workspaceReload();
}

defineActions({
  'backup-export': (el) => exportAll(/** @type {HTMLButtonElement} */ (el)),
  'backup-import': (el) => /** @type {HTMLInputElement} */ (part(sectionOf(el), '[data-backup-file]')).click(),
  'backup-file': (el) => stageChosenFile(/** @type {HTMLInputElement} */ (el)),
  'backup-cancel': (el) => {
    const section = sectionOf(el);
    stagingTurn += 1;
    discardStaging(section);
    status(section, '');
    showBackupConfirm(section, false);
  },
  'backup-go': (el) => {
    const checked = /** @type {HTMLInputElement | null} */ (sectionOf(el).querySelector('input[name="backup-mode"]:checked'));
    return importBackup(checked ? checked.value : 'keep', /** @type {HTMLButtonElement} */ (el));
  },
  'reset-open': (el) => showResetConfirm(sectionOf(el), true),
  'reset-cancel': (el) => showResetConfirm(sectionOf(el), false),
  'reset-word': (el) => {
    holdDisabled(part(sectionOf(el), '[data-reset-go]'), !resetWordTyped(/** @type {HTMLInputElement} */ (el).value));
  },
  'reset-word-key': (el, event) => {
    if (/** @type {KeyboardEvent} */ (event).key !== 'Enter') return;
    event.preventDefault();
    const go = /** @type {HTMLButtonElement} */ (part(sectionOf(el), '[data-reset-go]'));
    if (!go.disabled && go.getAttribute('aria-disabled') !== 'true') go.click();
  },
  'reset-go': (el) => resetWorkspace(/** @type {HTMLButtonElement} */ (el)),
});

/**
 * The "Show in folder" button after an exported backup's path; a refusal goes to `report`.
 * @param {string} path @param {(text: string) => void} report
 */
export function showInFolderButton(path, report) {
  const show = document.createElement('button');
  show.type = 'button';
  show.className = 'btn';
  show.setAttribute('data-backup-show', '');
  show.textContent = 'Show in folder';
  show.addEventListener('click', () => {
    invoke('show_in_folder', { path }).catch((error) => report(errorText(error)));
  });
  return show;
}
