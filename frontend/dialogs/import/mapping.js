// The first preview of a file and the Map columns step: which column holds each field, recognised
// columns marked, the choice kept when the user goes back.

import { defineActions } from '../../core/actions.js';
import { html } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import {
  drawImporter, failureText, imp, importBusy, importFieldKeys, importNext, importSheetHtml, loadImportPreview, QM_WORD,
  setImportStatus, startImportPreview,
} from './state.js';

/** @param {string} sheet */
async function switchImportSheet(sheet) {
  if (imp.busy) return;
  importBusy(true);
  setImportStatus('Reading sheet…');
  try {
    const reply = await invoke('import_read_file', { name: imp.fileName, data: imp.fileData, sheet });
    if (reply && reply.refused) throw new Error(reply.refused.message);
    imp.csvText = reply.csvText || '';
    imp.sheet = reply.sheet || sheet;
    imp.mapping = null;
    imp.preview = null;
    imp.step = 1;
    await startImportPreview(null);
    importBusy(false);
    await importNext();
  } catch (error) {
    importBusy(false);
    setImportStatus(failureText(error), true);
    drawImporter();
  }
}

export function mappingHtml() {
  const fill = imp.mapping && imp.mapping.mode === 'fills';
  const list = (fill ? imp.fillFields : imp.fields) || importFieldKeys(fill).map((key) => ({ key, label: key, required: false }));
  const rows = list.map((/** @type {{ key: string, label: string, required?: boolean }} */ field) => {
    const current = imp.mapping ? imp.mapping[field.key] : null;
    const auto = imp.autoMap && imp.autoMap[field.key] !== null && imp.autoMap[field.key] !== undefined && imp.autoMap[field.key] !== -1;
    return html`<label class="import-map-row"><span>${field.label}${
      field.required ? html` <span aria-hidden="true">*</span><span class="sr-only">(required)</span>` : ''}${
      auto ? html` <small class="import-auto">auto-detected</small>` : ''}</span><select data-field="${field.key}"><option value="">Not in file</option>${
      imp.headers.map((/** @type {string} */ h, /** @type {number} */ i) => html`<option value="${i}"${current === i ? html` selected` : ''}>${h}</option>`)}</select></label>`;
  });
  return html`${imp.sheets && imp.sheets.length > 1 ? importSheetHtml() : ''}${
    fill ? html`<p class="import-note">This file lists individual fills; ${QM_WORD} will build trades from them.</p>` : ''}<p class="import-help">Match your file's columns to ${
    QM_WORD} fields. Required fields are marked. Leave the rest as “Not in file”.</p><div class="import-map">${rows}</div><div class="importer-actions"><button type="button" class="btn" data-action="import-map-back" data-focus-successor="import-step">Back</button><button type="button" class="btn accent-btn" data-action="import-map-review" data-focus-successor="import-step">Review trades</button></div>`;
}

function readMapping() {
  const old = imp.mapping || {};
  /** @type {Record<string, unknown>} */
  const next = {};
  if (old.dateOrder) next.dateOrder = old.dateOrder;
  if (old.mode) next.mode = old.mode;
  next.manual = true;
  document.querySelectorAll('#importer-dialog .import-map select[data-field]').forEach((el) => {
    const select = /** @type {HTMLSelectElement} */ (el);
    next[select.dataset.field || ''] = select.value === '' ? null : Number(select.value);
  });
  imp.mapping = next;
}

defineActions({
  'import-sheet': (el) => switchImportSheet(/** @type {HTMLSelectElement} */ (el).value),
  'import-map-back': () => {
    readMapping();
    imp.step = 1;
    setImportStatus('');
    drawImporter();
  },
  'import-map-review': () => {
    readMapping();
    return loadImportPreview();
  },
});
