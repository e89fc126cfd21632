// The Add trades dialog's state and what every step of it shares: the state while it is open, the busy
// state and the status line, drawing the dialog from its state, the accounts trades can go to, and the
// previews that move the file from one step to the next. The shell (importer.js) and each step import it;
// the steps never import each other.

import { html, raw, setHtml } from '../../core/html.js';
import { keepFocus } from '../../core/focus.js';
import { prefs } from '../../core/prefs.js';
import { accountDisplayName, knownAccounts } from '../../core/state.js';
import { invoke } from '../../core/transport.js';

/** The product's name as the dialog's texts show it. */
export const QM_WORD = raw('<b class="qm-word">Quillmark</b>');

/**
 * The dialog's state while it is open: the tab and step, the file and its table, the mapping, the
 * preview and the answers given in the review, the commit's result, and the status line.
 * @type {Record<string, any>}
 */
export const imp = { tab: 'csv', step: 1 };
/** Whether files can be read (the desktop app, or the loopback transport that stands in for it). */
export function importDesktop() {
  const bridge = /** @type {any} */ (window).__QUILLMARK__;
  return Boolean(bridge && typeof bridge.invoke === 'function');
}

/** The accounts trades can go to. @returns {any[]} */
export function importAccounts() {
  return knownAccounts();
}

/** The account chosen for the import ('' for the default account). */
export function importAccount() {
  const chosen = imp.account !== undefined ? imp.account : (prefs.account && prefs.account !== 'all' ? prefs.account : '');
  return chosen && importAccounts().some((a) => String(a.id) === String(chosen)) ? String(chosen) : '';
}

/** Options of the accounts, the given one selected. @param {string} current */
export function accountOptionsHtml(current) {
  return importAccounts().map((a) => html`<option value="${a.id}"${String(a.id) === String(current) ? html` selected` : ''}>${accountDisplayName(String(a.id))}</option>`);
}

export function importDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('importer-dialog'));
}

/** @param {unknown} error */
export function failureText(error) {
  return error && typeof error === 'object' && 'message' in error && error.message ? String(error.message) : String(error);
}

/**
 * The status line under the steps: what happens, or what went wrong.
 * @param {string} text @param {boolean} [isError]
 */
export function setImportStatus(text, isError) {
  imp.status = text || '';
  imp.statusError = Boolean(isError);
  const line = document.getElementById('importer-status');
  if (!line) return;
  /** @type {HTMLElement} */ (line.querySelector('.importer-status-text')).textContent = imp.status;
  line.classList.toggle('is-error', imp.statusError);
}

/** @param {boolean} on @param {string} [mark] */
export function importBusy(on, mark) {
  imp.busy = on;
  imp.busyMark = on ? (mark || 'busy') : '';
  const dialog = importDialog();
  if (dialog) dialog.classList.toggle('is-busy', on);
}

/** Closes the dialog, unless it is busy. */
export function closeImporter() {
  const dialog = importDialog();
  if (dialog && dialog.open && !imp.busy) dialog.close();
}

/** @type {() => unknown} */
let panelHtml = () => '';

/** Sets what the panel under the tabs shows (the shell draws it for the tab and step). @param {() => unknown} draw */
export function useImportPanel(draw) {
  panelHtml = draw;
}

/** Draws the dialog again from its state. */
export function drawImporter() {
  const dialog = importDialog();
  if (!dialog) return;
  const title = imp.tab === 'csv' ? 'Import from your broker' : 'Enter a trade manually';
  const tabs = [['csv', 'Import file'], ['manual', 'Enter manually']].map(([key, label]) =>
    html`<button type="button" role="tab" class="importer-tab${imp.tab === key ? ' active' : ''}" aria-selected="${String(imp.tab === key)}" tabindex="${
      imp.tab === key ? 0 : -1}" data-action="import-tab" data-on-keydown="import-tab-key" data-tab="${key}">${label}</button>`);
  const panel = panelHtml();
  dialog.classList.toggle('is-busy', Boolean(imp.busy));
  keepFocus(dialog, () => setHtml(dialog, html`<div class="appearance-head importer-head"><div><div class="importer-eyebrow">ADD TRADES</div><h2 id="importer-title" data-focus-key="import-step">${
    title}</h2></div><button type="button" class="icon-btn" aria-label="Close" data-action="import-close">×</button></div><div class="importer-tabs" role="tablist">${
    tabs}</div><div class="importer-panel" role="tabpanel">${panel}</div><p id="importer-status" class="importer-status${
    imp.statusError ? ' is-error' : ''}" role="status" aria-live="polite">${
    imp.busyMark ? html`<span class="importer-spinner" aria-hidden="true"></span>` : ''}<span class="importer-status-text">${imp.status || ''}</span></p>`));
}

// ---- the previews ----

/**
 * The field keys of trade or fill files, from import_fields (or, before it answered, from the
 * recognised columns).
 * @param {boolean} fill
 * @returns {string[]}
 */
export function importFieldKeys(fill) {
  const list = fill ? imp.fillFields : imp.fields;
  if (Array.isArray(list) && list.length) return list.map((f) => f.key);
  return Object.keys(imp.autoMap || {}).filter((k) => k !== 'mode' && k !== 'manual' && k !== 'format' && k !== 'dateOrder');
}

/**
 * The first preview of the file's table: its columns, what was recognised, the saved mapping, and
 * whether the Map columns step is needed.
 * @param {Record<string, unknown> | null} mapping
 */
export async function startImportPreview(mapping) {
  const reply = await invoke('import_preview', {
    csvText: imp.csvText, mapping, accountId: importAccount() || null, timezone: imp.timezone || null,
  });
  const saved = reply.savedMapping && typeof reply.savedMapping === 'object' ? reply.savedMapping : null;
  imp.headers = Array.isArray(reply.headers) ? reply.headers : [];
  imp.autoMap = { ...(reply.autoMap || {}), ...(saved || {}) };
  imp.rows = reply.rowCount;
  imp.needsMapping = !reply.mappingComplete && !saved;
  imp.preview = reply;
  if (reply.format) {
    imp.mapping = { format: (reply.detected && reply.detected.id) || reply.format };
  } else {
    const fill = imp.autoMap.mode === 'fills';
    /** @type {Record<string, unknown>} */
    const next = {};
    for (const key of importFieldKeys(fill)) {
      const v = imp.autoMap[key];
      next[key] = v === null || v === undefined || v === -1 ? null : v;
    }
    if (fill) next.mode = 'fills';
    if (imp.autoMap.manual === true) next.manual = true;
    if (imp.autoMap.dateOrder) next.dateOrder = imp.autoMap.dateOrder;
    imp.mapping = next;
  }
  if (reply.format) {
    const name = (reply.detected && reply.detected.name) || reply.format;
    setImportStatus(`Detected: ${name}. It is read by its own rules, so there are no columns to match.`);
  } else if (imp.needsMapping) {
    setImportStatus('Some columns need matching in the next step.');
  } else {
    setImportStatus('All required columns were recognised.');
  }
  return reply;
}

/** Continue from the file: to the mapping where columns need matching, else to the review. */
export async function importNext() {
  if (!imp.csvText || imp.busy) return;
  if (imp.needsMapping) {
    imp.step = 2;
    setImportStatus(imp.status);
    drawImporter();
    return;
  }
  await loadImportPreview();
}

/** Previews the file with the current mapping and answers, and shows the Review step. */
export async function loadImportPreview() {
  imp.step = 3;
  importBusy(true);
  setImportStatus('Preparing preview…');
  drawImporter();
  try {
    const reply = await invoke('import_preview', {
      csvText: imp.csvText, mapping: imp.mapping, accountId: importAccount() || null, timezone: imp.timezone || null,
      commissions: imp.rates, skipCommissions: imp.skipCommissions,
    });
    imp.preview = reply;
    imp.rows = reply.rowCount;
    imp.skipDuplicates = true;
    imp.skipPossible = false;
    importBusy(false);
    if ((!reply.trades || !reply.trades.length) && !reply.fillLevel) {
      setImportStatus('No trades could be read with this mapping. Go back and check the required columns.', true);
    } else {
      setImportStatus('');
    }
    drawImporter();
  } catch (error) {
    importBusy(false);
    imp.step = imp.needsMapping ? 2 : 1;
    setImportStatus(failureText(error), true);
    drawImporter();
  }
}

/** The sheet picker of a workbook with several sheets. */
export function importSheetHtml() {
  return html`<label class="import-account import-sheet"><span>Sheet</span><select data-on-change="import-sheet">${
    imp.sheets.map((/** @type {string} */ name) => html`<option value="${name}"${name === imp.sheet ? html` selected` : ''}>${name}</option>`)}</select></label>`;
}
