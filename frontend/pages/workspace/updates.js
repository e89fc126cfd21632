// The application's version and updates: a silent check once the page has loaded and every 24 hours
// (each version offered once per run), the update dialog with its notes, a backup before updating and
// the installation with its progress, and the About section of My workspace.

import { defineActions } from '../../core/actions.js';
import { errorText, openDialog, setStatusLine } from '../../core/dialogs.js';
import { html, setHtml } from '../../core/html.js';
import { holdDisabled, holdWhile } from '../../core/focus.js';
import { invoke, listen, sendWhatPageOwes } from '../../core/transport.js';
import { backupDevicePrefs, backupFileName, showInFolderButton } from './backup.js';
import { updateProgress } from './texts.js';

const DAY_MS = 86_400_000;
/** What a build without an update server says when asked to check; the check at start stays silent. */
const NOT_CONFIGURED = 'This build has no update server. Updates come with a new download.';

/** @typedef {{ version: string, notes: string | null }} UpdateOffer */

export const updater = {
  /** the running version; empty until `app_version` answered, and for good when it failed */
  version: '',
  /** the version last offered in this run */
  shown: '',
  /** an installation started from the dialog is under way */
  installing: false,
  /** @type {UpdateOffer | null} the offer the dialog shows */
  offered: /** @type {UpdateOffer | null} */ (null),
  timer: 0,

  async start() {
    try {
      const version = await invoke('app_version');
      updater.version = typeof version === 'string' ? version : String(version ?? '');
    } catch (_) {
      return;
    }
    if (!updater.version) return;
    updater.silentCheck();
    updater.timer = window.setInterval(() => updater.silentCheck(), DAY_MS);
  },

  async silentCheck() {
    let reply;
    try {
      reply = await invoke('check_update');
    } catch (_) {
      return;
    }
    if (isOffer(reply) && reply.version !== updater.shown) updater.offer(reply);
  },

  /** @param {UpdateOffer} update */
  offer(update) {
    updater.shown = update.version;
    updater.offered = update;
    const notes = typeof update.notes === 'string' ? update.notes : null;
    const content = html`<div class="dialog-heading"><h2 id="update-title">Quillmark ${update.version} is available</h2></div><p>You have ${updater.version}.</p>${
      notes !== null ? html`<div class="update-notes">${notes}</div>` : ''}<div class="update-backup"><p>Your data should carry over safely to the new version. To be sure, export a backup first.</p><button type="button" class="btn" data-update-backup data-action="update-backup">Export a backup</button><p class="workspace-status" role="status" data-backup-status></p></div><progress class="update-progress" hidden></progress><p class="workspace-status" role="status" data-update-status></p><div class="reset-row"><button type="button" class="btn accent-btn" data-update-now data-action="update-now">Update now</button><button type="button" class="btn" data-update-later data-action="update-later">Later</button></div>`;
    const open = /** @type {HTMLDialogElement | null} */ (document.getElementById('update-dialog'));
    if (open && open.open) {
      setHtml(open, content);
      return;
    }
    // Opened as every dialog is, so its closing gives the focus back to the control that asked for it.
    const dialog = openDialog({ className: 'update-dialog appearance-dialog', labelledBy: 'update-title', closeOnBackdrop: false, content });
    dialog.id = 'update-dialog';
    // Escape is refused while installing.
    dialog.addEventListener('cancel', (event) => {
      if (updater.installing) event.preventDefault();
    });
  },

  /** @param {HTMLButtonElement} button @param {HTMLElement} line */
  async backup(button, line) {
    // Held, not disabled, while it has the focus: the focus stays on it through the export and a refusal.
    holdDisabled(button, true);
    setStatusLine(line, 'Exporting…');
    try {
      const reply = await invoke('export_backup', { fileName: backupFileName(), device: backupDevicePrefs() });
      const path = String(reply && reply.path);
      setStatusLine(line, `Saved the backup to ${path}. `);
      line.appendChild(showInFolderButton(path, (text) => setStatusLine(line, text)));
    } catch (error) {
      setStatusLine(line, errorText(error));
    } finally {
      holdDisabled(button, false);
    }
  },

  /** @param {HTMLDialogElement} dialog */
  async install(dialog) {
    const bar = /** @type {HTMLProgressElement} */ (dialog.querySelector('.update-progress'));
    const line = /** @type {HTMLElement} */ (dialog.querySelector('[data-update-status]'));
    const buttons = [...dialog.querySelectorAll('button')];
    updater.installing = true;
    for (const b of buttons) holdDisabled(b, true);
    bar.removeAttribute('value');
    bar.hidden = false;
    setStatusLine(line, 'Downloading…');
    const stop = listen('update-progress', (event) => {
      const step = updateProgress(event && event.payload);
      if (!step) return;
      bar.max = step.max;
      bar.value = step.value;
      setStatusLine(line, step.text);
    });
    try {
      // The update restarts the app: what the page still owes (a deletion inside its undo time) goes first.
      await sendWhatPageOwes();
      await invoke('install_update');
    } catch (error) {
      setStatusLine(line, errorText(error), true);
      bar.hidden = true;
      for (const b of buttons) holdDisabled(b, false);
      updater.installing = false;
    } finally {
      stop();
    }
  },

  settingsSectionHtml() {
    if (!updater.version) return html``;
    return html`<section class="workspace-section about-section" aria-labelledby="about-section-title"><h3 id="about-section-title">About</h3><p><b class="qm-word">quillmark</b> version ${updater.version}</p><div class="backup-row"><button type="button" class="btn" data-check-updates data-action="about-check">Check for updates</button></div><p class="workspace-status" role="status" data-about-status></p></section>`;
  },

  /** @param {Element} _dialog */
  bindSettings(_dialog) {
    // The About section's button works through the page's delegated actions.
  },
};

/** @param {unknown} reply @returns {reply is UpdateOffer} */
function isOffer(reply) {
  return Boolean(reply && typeof reply === 'object' && typeof (/** @type {any} */ (reply)).version === 'string');
}

/** @param {HTMLButtonElement} button */
async function aboutCheck(button) {
  const line = /** @type {HTMLElement} */ (button.closest('.about-section')?.querySelector('[data-about-status]'));
  setStatusLine(line, 'Checking…');
  try {
    const reply = await invoke('check_update');
    if (isOffer(reply)) {
      setStatusLine(line, '');
      updater.offer(reply);
    } else if (reply && typeof reply === 'object' && /** @type {any} */ (reply).configured === false) {
      setStatusLine(line, NOT_CONFIGURED);
    } else {
      setStatusLine(line, "You're up to date.");
    }
  } catch (_) {
    setStatusLine(line, "Couldn't reach the update server. Check your connection and try again.", true);
  }
}

defineActions({
  'update-later': (el) => {
    if (!updater.installing) /** @type {HTMLDialogElement} */ (el.closest('dialog')).close();
  },
  'update-now': (el) => updater.install(/** @type {HTMLDialogElement} */ (el.closest('dialog'))),
  'update-backup': (el) => updater.backup(/** @type {HTMLButtonElement} */ (el),
    /** @type {HTMLElement} */ (el.closest('.update-backup')?.querySelector('[data-backup-status]'))),
  // Held while it asks: the button keeps the focus, and the offer's dialog gives it back.
  'about-check': (el) => holdWhile(el, () => aboutCheck(/** @type {HTMLButtonElement} */ (el))),
});

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => updater.start(), { once: true });
else updater.start();
