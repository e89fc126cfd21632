// The first preview of a file and the Map columns step: which column holds each field, recognised
// columns marked, the choice kept when the user goes back.

import { defineActions } from '../../core/actions.js';
import { html } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { QM_WORD, drawImporter, failureText, imp, importAccount, importBusy, setImportStatus } from './importer.js';
import { loadImportPreview } from './review.js';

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

/** The sheet picker of a workbook with several sheets. */
export function importSheetHtml() {
  return html`<label class="import-account import-sheet"><span>Sheet</span><select data-on-change="import-sheet">${
    imp.sheets.map((/** @type {string} */ name) => html`<option value="${name}"${name === imp.sheet ? html` selected` : ''}>${name}</option>`)}</select></label>`;
}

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
    QM_WORD} fields. Required fields are marked. Leave the rest as “Not in file”.</p><div class="import-map">${rows}</div><div class="importer-actions"><button type="button" class="btn" data-action="import-map-back">Back</button><button type="button" class="btn accent-btn" data-action="import-map-review">Review trades</button></div>`;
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
