// The Add trades dialog: a broker export in four steps (Upload, Map columns, Review, Done) or one trade
// entered by hand. Every file goes through import_read_file, which decodes UTF-8, UTF-16 and byte-order
// marks; the page only reads the bytes, in slices, so a large file never holds the page up. This module
// owns the dialog, its tabs, the file step, the commit and its undo; state.js holds its state and draws
// it; mapping.js, review.js and manual.js draw and handle their own steps.

import { defineActions } from '../../core/actions.js';
import { openDialog } from '../../core/dialogs.js';
import { focusScreen, holdWhile } from '../../core/focus.js';
import { fmtCount } from '../../core/format.js';
import { html } from '../../core/html.js';
import { defineEntry, runHooks } from '../../core/registry.js';
import { accountDisplayName, render } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { afterImporterClosed } from '../account-setup.js';
import {
  closeImporter, drawImporter, failureText, imp, importAccount, importAccounts, importBusy, importDesktop, importDialog, importNext,
  importSheetHtml, QM_WORD, setImportStatus, startImportPreview, useImportPanel,
} from './state.js';
import { manualHtml } from './manual.js';
import { mappingHtml } from './mapping.js';
import { previewCounts, reviewHtml } from './review.js';

// The dialog's state as the shell offers it too (the page tests read it here).
export { imp };

const IMPORT_FILE_TYPES = /\.(csv|txt|xlsx|xlsm|xls|xlsb|ods|html|htm|pdf)$/i;
const IMPORT_ACCEPT = '.csv,.txt,.xlsx,.xlsm,.xls,.xlsb,.ods,.html,.htm,.pdf';
const IMPORT_LIMIT = 52428800;
// Slices are a multiple of three bytes, so their base64 texts join into the base64 of the whole file;
// at 384 KiB, encoding one stays a short task even on a busy machine, and the page paints in between.
const IMPORT_SLICE = 384 * 1024;

const IMPORT_PLATFORMS = [
  ['tradovate', 'Tradovate', 'In Tradovate, open Reports › Performance, pick the dates and download the CSV. {Q} recognises this report and reads it as is.'],
  ['metatrader', 'MetaTrader 4/5', 'In the terminal, open Account History, right-click and save the report, then export it as CSV. You map its columns once.'],
  ['tradingview', 'TradingView', 'In the Trading Panel, open History and export it as CSV. {Q} recognises it and builds trades from the filled orders.'],
  ['ninjatrader', 'NinjaTrader', 'In Account Performance, generate the Executions report, right-click and export it to CSV. {Q} recognises it. A Trades report also works; you map its columns once.'],
  ['other', 'Other', 'Export your trade history as a CSV or Excel file. You map its columns once; {Q} remembers the mapping.'],
];

const IMPORT_STEPS = ['Upload', 'Map columns', 'Review', 'Done'];

let lastImportTab = 'csv';

/** A help text with the product's name in its word mark. @param {string} text */
function withWordMark(text) {
  return text.split('{Q}').map((part, i) => (i ? [QM_WORD, part] : part));
}

/** @param {HTMLDialogElement} dialog @param {MouseEvent} event */
function outsideBox(dialog, event) {
  const box = dialog.getBoundingClientRect();
  return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
}

/**
 * Opens the dialog on the file tab ('csv') or the manual entry ('manual'); without a kind, on the tab
 * used last (manual entry where files cannot be read).
 * @param {string} [tab]
 * @param {Record<string, unknown>} [options]
 * @returns {HTMLDialogElement}
 */
export function openImporter(tab, options) {
  const web = !importDesktop();
  Object.assign(imp, {
    tab: tab === 'csv' || tab === 'manual' ? tab : (web ? 'manual' : lastImportTab),
    step: 1, csvText: '', fileName: '', rows: null, headers: [], autoMap: null, mapping: null, needsMapping: false,
    preview: null, skipDuplicates: true, skipPossible: false, account: undefined, timezone: undefined,
    rates: null, ratesOpen: false, skipCommissions: false, result: null, busy: false, busyMark: '',
    newAccounts: [], afterClose: null, manualSaved: null, status: '', statusError: false, reading: null,
    options: options || {},
  });
  let dialog = importDialog();
  if (!dialog || !dialog.open) {
    dialog = openDialog({
      className: 'importer-dialog appearance-dialog',
      labelledBy: 'importer-title',
      closeOnBackdrop: false,
      content: html``,
      onClose: () => {
        const created = imp.newAccounts.slice();
        const then = imp.afterClose;
        imp.afterClose = null;
        imp.newAccounts = [];
        afterImporterClosed(created, then);
      },
    });
    dialog.id = 'importer-dialog';
    const shown = dialog;
    // A press outside the box closes the dialog, unless it is busy; Escape likewise.
    shown.addEventListener('mousedown', (event) => {
      shown.dataset.pressedOutside = String(event.target === shown && outsideBox(shown, event));
    });
    shown.addEventListener('click', (event) => {
      if (event.target === shown && shown.dataset.pressedOutside === 'true' && outsideBox(shown, event) && !imp.busy) shown.close();
    });
    shown.addEventListener('cancel', (event) => { if (imp.busy) event.preventDefault(); });
  }
  drawImporter();
  /** @type {HTMLElement | null} */ (dialog.querySelector('.importer-tab[aria-selected="true"]'))?.focus();
  if (!web && !imp.fields) {
    invoke('import_fields').then((reply) => {
      imp.fields = reply.fields || [];
      imp.fillFields = reply.fillFields || [];
      if (imp.step === 2) drawImporter();
    }).catch((error) => setImportStatus(failureText(error), true));
  }
  return dialog;
}

/** @param {string} tab */
function switchImportTab(tab) {
  if (imp.busy || (tab !== 'csv' && tab !== 'manual')) return;
  imp.tab = tab;
  lastImportTab = tab;
  setImportStatus('');
  drawImporter();
  /** @type {HTMLElement | null} */ (document.querySelector('#importer-dialog .importer-tab[aria-selected="true"]'))?.focus();
}

// The panel under the tabs: the manual entry, or the current step of a file under the row of steps.
useImportPanel(() => {
  if (imp.tab === 'manual') return manualHtml();
  if (imp.step === 2) return [stepsHtml(), mappingHtml()];
  if (imp.step === 3) return [stepsHtml(), reviewHtml()];
  if (imp.step === 4) return [stepsHtml(), doneHtml()];
  return [stepsHtml(), uploadHtml()];
});

function stepsHtml() {
  const items = IMPORT_STEPS.map((label, i) => {
    const n = i + 1;
    const mark = n < imp.step ? '✓' : String(n);
    const cls = n === imp.step ? 'current' : (n < imp.step ? 'done' : 'todo');
    return html`<li class="importer-step ${cls}"${n === imp.step ? html` aria-current="step"` : ''}><span class="importer-step-mark">${mark}</span>${label}</li>`;
  });
  return html`<ol class="importer-steps">${items}</ol>`;
}

// ---- Step 1: the file ----

function importRefusalHtml() {
  const refusal = imp.refusal;
  if (!refusal) return '';
  const known = IMPORT_PLATFORMS.find(([key]) => key === refusal.platform);
  const details = known
    ? html`<details open><summary>How to export from ${known[1]}</summary><p>${withWordMark(known[2])}</p></details>`
    : html`<details><summary>How to export from your platform</summary>${
      IMPORT_PLATFORMS.map(([, label, help]) => html`<p><b>${label}:</b> ${withWordMark(help)}</p>`)}</details>`;
  return html`<div class="import-refused" role="alert"><b>${refusal.message}</b>${details}</div>`;
}

function uploadHtml() {
  if (!importDesktop()) {
    return html`<div class="import-drop is-disabled"><b>Importing an export file runs in the ${QM_WORD} desktop app.</b><small>This sample preview can't read files. You can still add a trade manually.</small><button type="button" class="btn" data-action="import-tab" data-tab="manual">Enter a trade manually</button></div>`;
  }
  const small = imp.rows !== null && imp.rows !== undefined && imp.csvText
    ? `${fmtCount(imp.rows, 'row')} found`
    : 'CSV, Excel (.xlsx, .xls) or a MetaTrader 5 report. MT4/MT5, IBKR, Tradovate, TradeStation, NinjaTrader, Binance and most broker exports. Up to 50 MB.';
  const name = imp.fileName || 'Drop your export file here or choose one';
  const ready = imp.csvText && !imp.busy;
  return html`${importRefusalHtml()}${imp.sheets && imp.sheets.length > 1 && imp.csvText ? importSheetHtml() : ''}<label class="import-drop" tabindex="0" for="import-file" data-on-keydown="import-drop-key" data-on-dragover="import-drop-over" data-on-dragleave="import-drop-leave" data-on-drop="import-drop"><svg class="import-drop-icon" viewBox="0 0 24 24" aria-hidden="true"><path d="M12 16V4m0 0-5 5m5-5 5 5M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3"/></svg><b class="import-file-name" title="${
    imp.fileName || ''}">${name}</b><small>${small}</small>${imp.reading
    ? html`<span class="import-progress" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${imp.reading.percent}"><span style="width:${imp.reading.percent}%"></span></span>`
    : ''}</label><input type="file" id="import-file" hidden accept="${IMPORT_ACCEPT}" data-on-change="import-file-chosen"><div class="importer-actions"><button type="button" class="btn" data-action="import-close">Cancel</button><button type="button" class="btn accent-btn" data-action="import-next" data-focus-successor="import-step"${
    ready ? '' : html` disabled`}>Continue</button></div>`;
}

/** Moves the reading bar without drawing the dialog again. */
function showReadingBar() {
  const bar = document.querySelector('#importer-dialog .import-progress');
  if (!bar || !imp.reading) return;
  bar.setAttribute('aria-valuenow', String(imp.reading.percent));
  /** @type {HTMLElement} */ (bar.firstElementChild).style.width = imp.reading.percent + '%';
}

/**
 * Standard base64 of the bytes, 32 KiB at a time so no conversion call gets too many arguments.
 * @param {Uint8Array} bytes
 */
function importBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, /** @type {any} */ (bytes.subarray(i, i + 0x8000)));
  }
  return btoa(text);
}

function nextTask() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Reads the file in slices, encoding each and letting the page paint in between; null when another
 * file was chosen meanwhile.
 * @param {Blob} file @param {number} token
 */
async function encodeImportFile(file, token) {
  const parts = [];
  for (let offset = 0; offset < file.size; offset += IMPORT_SLICE) {
    const bytes = new Uint8Array(await file.slice(offset, offset + IMPORT_SLICE).arrayBuffer());
    if (token !== imp.readToken) return null;
    parts.push(importBase64(bytes));
    const percent = Math.min(100, Math.round(((offset + bytes.length) / file.size) * 100));
    imp.reading = { percent };
    showReadingBar();
    setImportStatus(`Reading file… ${percent}%`);
    await nextTask();
  }
  return parts.join('');
}

/**
 * Reads a chosen or dropped file and prepares its first preview. Files of other types and files over
 * the limit are refused before anything is read.
 * @param {File} file
 */
export async function readImportFile(file) {
  if (!file || imp.busy) return;
  if (!IMPORT_FILE_TYPES.test(file.name || '')) {
    setImportStatus("This file type can't be imported. Export as CSV, HTML or XLSX.", true);
    drawImporter();
    return;
  }
  if (file.size > IMPORT_LIMIT) {
    setImportStatus('The file is larger than the 50 MB import limit.', true);
    drawImporter();
    return;
  }
  imp.tab = 'csv';
  imp.step = 1;
  const token = (imp.readToken || 0) + 1;
  imp.readToken = token;
  Object.assign(imp, {
    fileName: file.name, refusal: null, sheets: [], sheet: null, fileData: '', csvText: '', rows: null,
    mapping: null, preview: null, rates: null, ratesOpen: false, skipCommissions: false, reading: { percent: 0 },
  });
  importBusy(true, 'reading');
  setImportStatus('Reading file…');
  drawImporter();
  try {
    const data = await encodeImportFile(file, token);
    if (data === null) return;
    imp.fileData = data;
    setImportStatus('Reading file…');
    const reply = await invoke('import_read_file', { name: file.name, data, sheet: null });
    if (token !== imp.readToken) return;
    imp.reading = null;
    if (reply && reply.refused) {
      imp.refusal = reply.refused;
      importBusy(false);
      setImportStatus('');
      drawImporter();
      return;
    }
    imp.csvText = reply.csvText || '';
    imp.sheets = Array.isArray(reply.sheets) ? reply.sheets : [];
    imp.sheet = reply.sheet === undefined ? null : reply.sheet;
    setImportStatus('Preparing preview…');
    drawImporter();
    await startImportPreview(null);
    if (token !== imp.readToken) return;
    importBusy(false);
    drawImporter();
  } catch (error) {
    if (token !== imp.readToken) return;
    imp.csvText = '';
    imp.reading = null;
    importBusy(false);
    setImportStatus(failureText(error), true);
    drawImporter();
  }
}

// ---- Commit, done and undo ----

function tradeTotal() {
  return importAccounts().reduce((sum, a) => sum + (Number(a.tradeCount) || 0), 0);
}

async function commitImport() {
  const p = imp.preview;
  const c = previewCounts();
  if (!p || imp.busy || c.waiting || (c.count === 0 && c.open === 0)) return;
  importBusy(true);
  setImportStatus('Importing…');
  const before = new Set(importAccounts().map((a) => String(a.id)));
  const previousTrades = tradeTotal();
  try {
    const result = await invoke('import_commit', {
      previewId: p.previewId, skipDuplicates: c.dupes > 0 && imp.skipDuplicates, skipPossible: imp.skipPossible,
      accountId: importAccount() || null, timezone: imp.timezone || null, commissions: imp.rates, skipCommissions: imp.skipCommissions,
    });
    if (result && result.undone === true) throw new Error('This import was undone. Choose the file again.');
    imp.result = result;
    imp.step = 4;
    importBusy(false);
    setImportStatus('');
    if (previousTrades === 0) {
      invoke('save_user_setting', { key: 'firstImport', value: new Date().toISOString() }).catch(() => {});
    }
    try {
      await refreshSnapshot();
    } catch (error) {
      setImportStatus(failureText(error), true);
    }
    for (const a of importAccounts()) {
      const id = String(a.id);
      if (!before.has(id) && !imp.newAccounts.includes(id)) imp.newAccounts.push(id);
    }
    render();
    drawImporter();
    document.querySelector('#importer-dialog .import-done')?.classList.add('is-new');
    // The import's outcome opens on its heading: "Journal these trades", Done or Undo would act on the
    // Enter that imported, pressed once more.
    focusScreen(document.querySelector('#importer-dialog .import-done'));
    runHooks('importCommitted', result);
  } catch (error) {
    importBusy(false);
    setImportStatus(failureText(error), true);
    drawImporter();
  }
}

function doneHtml() {
  const r = imp.result || {};
  const count = Number(r.count) || 0;
  let line = '';
  if (r.skippedDuplicates) line += `${fmtCount(r.skippedDuplicates, 'duplicate')} skipped. `;
  if (r.skippedPossibleDuplicates) line += `${fmtCount(r.skippedPossibleDuplicates, 'possible duplicate')} skipped. `;
  line += 'Saved to your local Quillmark data.';
  const notes = [];
  for (const [id, currency] of Object.entries(r.currencySet || {})) {
    notes.push(`${accountDisplayName(id)} now shows amounts in ${currency}, the currency in this file.`);
  }
  for (const [id, pair] of Object.entries(r.currencyMismatch || {})) {
    const file = pair && pair.file;
    notes.push(`This file is in ${file}, but ${accountDisplayName(id)} uses ${pair && pair.account}. Amounts are not converted; ` +
      `change the account's currency in its settings if ${file} is right.`);
  }
  const undone = Boolean(r.undone);
  return html`<div class="import-done"><h3>${fmtCount(count, 'trade')} imported</h3><p>${line}</p>${
    notes.map((n) => html`<p class="import-note">${n}</p>`)}<div class="importer-actions"><button type="button" class="btn" id="import-undo" data-action="import-undo"${
    undone || imp.busy ? html` disabled` : ''}>${undone ? 'Import undone' : 'Undo import'}</button><button type="button" class="btn" data-action="import-close">Done</button>${
    undone ? '' : html`<button type="button" class="btn accent-btn" id="import-journal" data-action="import-journal">Journal these trades</button>`}</div></div>`;
}

async function undoImport() {
  const r = imp.result;
  if (!r || r.undone || imp.busy) return;
  importBusy(true);
  try {
    const reply = await invoke('undo_import_batch', { batchId: r.batchId });
    try {
      await refreshSnapshot();
    } catch (_) {
      // The dashboard answers its own failure when drawn.
    }
    r.undone = true;
    importBusy(false);
    render();
    setImportStatus(`Import undone: ${fmtCount(reply.deleted, 'trade')} removed.`);
    drawImporter();
  } catch (error) {
    importBusy(false);
    setImportStatus(failureText(error), true);
    drawImporter();
  }
}

defineActions({
  'import-open': (el) => openImporter(el.dataset.kind),
  'import-close': () => closeImporter(),
  'import-tab': (el) => switchImportTab(el.dataset.tab || ''),
  'import-tab-key': (el, event) => {
    const key = /** @type {KeyboardEvent} */ (event).key;
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      event.preventDefault();
      switchImportTab(imp.tab === 'csv' ? 'manual' : 'csv');
    }
  },
  'import-drop-key': (el, event) => {
    const key = /** @type {KeyboardEvent} */ (event).key;
    if (key === 'Enter' || key === ' ') {
      event.preventDefault();
      document.getElementById('import-file')?.click();
    }
  },
  'import-drop-over': (el, event) => {
    event.preventDefault();
    el.classList.add('is-over');
  },
  'import-drop-leave': (el) => el.classList.remove('is-over'),
  'import-drop': (el, event) => {
    event.preventDefault();
    event.stopPropagation();
    el.classList.remove('is-over');
    const files = /** @type {DragEvent} */ (event).dataTransfer?.files;
    if (files && files.length) readImportFile(files[0]);
  },
  'import-file-chosen': (el) => {
    const input = /** @type {HTMLInputElement} */ (el);
    const file = input.files && input.files[0];
    input.value = '';
    if (file) readImportFile(file);
  },
  'import-next': () => importNext(),
  // Held while the command runs: a second press imports or undoes nothing more.
  'import-commit': (el) => holdWhile(el, commitImport),
  'import-undo': (el) => holdWhile(el, undoImport),
  'import-journal': () => {
    imp.afterClose = () => runHooks('journalRequested', null);
    closeImporter();
  },
});

// ---- Files dropped on the window ----

// The page never navigates to a dropped file: a drop anywhere opens the import dialog on it, and while
// the dialog is open the whole window counts as its drop zone.
window.addEventListener('dragover', (event) => {
  if (event.dataTransfer && [...(event.dataTransfer.types || [])].includes('Files')) event.preventDefault();
});
window.addEventListener('drop', (event) => {
  event.preventDefault();
  const files = event.dataTransfer && event.dataTransfer.files;
  if (!files || !files.length || !importDesktop() || imp.busy) return;
  const dialog = importDialog();
  if (!dialog || !dialog.open) openImporter('csv');
  else if (imp.tab !== 'csv') switchImportTab('csv');
  readImportFile(files[0]);
});

defineEntry('openImporter', openImporter);
