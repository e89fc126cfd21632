// The Review step: what the file will add (counts, the first rows), what was detected, and the
// questions that change the commit: date order, commissions, time zone, account and duplicates.

import { defineActions } from '../../core/actions.js';
import { holdWhile } from '../../core/focus.js';
import { dateLocale, fmtCount, formatMoney, pnlTone, readTypedNumber } from '../../core/format.js';
import { html } from '../../core/html.js';
import { accountDisplayName } from '../../core/state.js';
import { IMPORT_ZONES } from '../accounts/records.js';
import {
  accountOptionsHtml, drawImporter, failureText, imp, importAccount, importAccounts, importFieldKeys, importSheetHtml,
  loadImportPreview, QM_WORD, setImportStatus, startImportPreview,
} from './state.js';

/** Commission rates per contract stay below this, as the import and the account settings store them. */
const COMMISSION_RATE_LIMIT = 10000;

/**
 * What the commit would add with the current answers; `waiting` while a date question is unanswered.
 * @returns {{ trades: any[], dupes: number, possible: number, count: number, open: number, waiting: boolean }}
 */
export function previewCounts() {
  const p = imp.preview || {};
  const trades = Array.isArray(p.trades) ? p.trades : [];
  const dupes = trades.filter((/** @type {any} */ t) => t._isDupe).length;
  const possible = trades.filter((/** @type {any} */ t) => t._possibleDupe).length;
  let count = trades.length;
  if (dupes && imp.skipDuplicates) count -= dupes;
  if (possible && imp.skipPossible) count -= possible;
  const open = Array.isArray(p.openPositions) ? p.openPositions.length : 0;
  const waiting = Boolean(p.dateQuestion) && !(imp.mapping && imp.mapping.dateOrder) && !p.dateOrder;
  return { trades, dupes, possible, count, open, waiting };
}

/** @param {number} month @param {number} day */
function longDayMonth(month, day) {
  const date = new Date(2000, month - 1, day, 12);
  if (!month || !day || date.getMonth() !== month - 1) return `${month}/${day}`;
  return new Intl.DateTimeFormat(dateLocale(), { month: 'long', day: 'numeric' }).format(date);
}

/** @param {any} p */
function dateQuestionHtml(p) {
  const parts = String(p.dateQuestion).split(/[/-]/);
  const a = Number(parts[0]);
  const b = Number(parts[1]);
  const order = (imp.mapping && imp.mapping.dateOrder) || p.dateOrder || '';
  const choice = (/** @type {string} */ value, /** @type {string} */ label) => html`<label class="import-choice"><input type="radio" name="import-date-order" value="${
    value}"${order === value ? html` checked` : ''} data-on-change="import-date-order"> ${label}</label>`;
  return html`<fieldset class="import-question"><legend>Is ${p.dateQuestion} ${longDayMonth(a, b)} or ${longDayMonth(b, a)}?</legend><p class="import-note">Every date in this file could be read two ways, so ${
    QM_WORD} asks once and remembers the answer.</p>${choice('mdy', `${longDayMonth(a, b)} (month first)`)}${choice('dmy', `${longDayMonth(b, a)} (day first)`)}${
    order ? '' : html`<p class="import-note">Choose one to continue. ${QM_WORD} remembers it for files like this.</p>`}</fieldset>`;
}

/** Rows named by number in a sentence: "row 3", "rows 3 and 7", "rows 3, 7, 9, 11, 12 and 4 more". */
const NAMED_ROWS = 5;

/** @param {ReadonlyArray<unknown>} rows */
function rowsText(rows) {
  const shown = rows.slice(0, NAMED_ROWS).map(String);
  if (rows.length === 1) return `row ${shown[0]}`;
  if (rows.length > NAMED_ROWS) return `rows ${shown.join(', ')} and ${rows.length - NAMED_ROWS} more`;
  return `rows ${shown.slice(0, -1).join(', ')} and ${shown[shown.length - 1]}`;
}

/**
 * The commission question: a file that states no commissions says so; one whose fees did not read in
 * some rows names those rows.
 * @param {any} prompt
 */
function commissionQuestionText(prompt) {
  const unread = Array.isArray(prompt.unreadFeeRows) ? prompt.unreadFeeRows : [];
  if (!unread.length) return 'Your file has no commissions. Add a fee per contract?';
  return `The fees in ${rowsText(unread)} could not be read. Add a fee per contract?`;
}

/**
 * The rows the warnings name ("Row 3: …", "Trade 2: …"), each counted once however many warnings it
 * has; a warning about the whole file names no row.
 * @param {ReadonlyArray<unknown>} warnings
 */
function warnedRowCount(warnings) {
  const rows = new Set();
  for (const warning of warnings) {
    const label = /^((?:Row|Trade) \d+):/.exec(String(warning));
    if (label) rows.add(label[1]);
  }
  return rows.size;
}

/** @param {any} p */
function commissionHtml(p) {
  if (p.beforeCommissions) {
    return html`<p class="import-note">P&amp;L shown before commissions. Add your rates in account settings to include them.</p>`;
  }
  const prompt = p.commissionPrompt;
  if (!prompt || !Array.isArray(prompt.roots) || !prompt.roots.length) return '';
  if (!imp.ratesOpen && !imp.rates) {
    return html`<div class="import-question"><p>${commissionQuestionText(prompt)}</p><div class="importer-actions"><button type="button" class="btn" data-action="import-rates-skip" data-focus-successor="import-step">Skip</button><button type="button" class="btn accent-btn" data-action="import-rates-open" data-focus-successor="import-rate-first">Add</button></div></div>`;
  }
  // The first field takes the focus from the Add that opened the rates.
  const field = (/** @type {string} */ root, /** @type {unknown} */ value, /** @type {string} */ label, first = false) => html`<label class="import-rate"><span>${
    label}</span><span class="import-rate-input">$<input type="text" inputmode="decimal" placeholder="1.50" data-root="${root}"${
    first ? html` data-focus-key="import-rate-first"` : ''} value="${
    value === null || value === undefined ? '' : value}" aria-label="${label}: fee per contract, round trip"><small>per contract</small></span></label>`;
  const known = (/** @type {string} */ root, /** @type {unknown} */ fallback) =>
    (imp.rates && imp.rates.perRoot && imp.rates.perRoot[root] !== undefined ? imp.rates.perRoot[root] : fallback);
  const rows = prompt.roots.map((/** @type {[string, unknown]} */ [root, rate], /** @type {number} */ i) => field(root, known(root, rate), root, i === 0));
  const fallback = imp.rates ? imp.rates.default : prompt.default;
  rows.push(field('', fallback, 'Default (other contracts)'));
  return html`<div class="import-question import-rates"><p class="import-note">Round trip, per contract. Added to every trade in this file and saved to this account for future imports. Leave a field empty to use the default.</p>${
    rows}<div class="importer-actions"><button type="button" class="btn" data-action="import-rates-skip" data-focus-successor="import-step">Skip</button><button type="button" class="btn accent-btn" data-action="import-rates-apply" data-focus-successor="import-step">Apply fees</button></div></div>`;
}

function applyImportRates() {
  /** @type {{ default: number | null, perRoot: Record<string, number> }} */
  const rates = { default: null, perRoot: {} };
  for (const el of document.querySelectorAll('#importer-dialog .import-rates input[data-root]')) {
    const input = /** @type {HTMLInputElement} */ (el);
    const value = readTypedNumber(input);
    if (value === null) continue;
    if (!Number.isFinite(value) || value < 0 || value >= COMMISSION_RATE_LIMIT) {
      setImportStatus(value >= COMMISSION_RATE_LIMIT ? 'Enter a commission below 10,000, for example 1.50.'
        : 'Enter a commission of 0 or more, for example 1.50.', true);
      input.focus();
      return undefined;
    }
    if (input.dataset.root) rates.perRoot[input.dataset.root] = value;
    else rates.default = value;
  }
  imp.rates = rates;
  imp.skipCommissions = false;
  return loadImportPreview();
}

/** @param {unknown} value @param {boolean} [money] */
function importCell(value, money) {
  if (value === null || value === undefined || value === '') return html`<td></td>`;
  if (money) {
    const n = Number(value);
    return html`<td class="num ${pnlTone(n)}">${Number.isFinite(n) ? formatMoney(n, { sign: true, currency: null }) : value}</td>`;
  }
  return html`<td>${value}</td>`;
}

export function reviewHtml() {
  const p = imp.preview;
  if (!p) return html`<p class="import-note">Preparing preview…</p>`;
  const c = previewCounts();
  const out = [];
  if (imp.sheets && imp.sheets.length > 1) out.push(importSheetHtml());
  const box = (/** @type {unknown} */ n, /** @type {string} */ label) => html`<div class="import-box"><b>${n}</b><span>${label}</span></div>`;
  out.push(html`<div class="import-boxes">${box(c.trades.length, 'trades ready')}${box(p.skipped || 0, 'rows skipped')}${box(c.dupes, 'duplicates')}${
    p.possibleDuplicateCount ? box(p.possibleDuplicateCount, 'possible duplicates') : ''}</div>`);
  if (p.detected && p.format) {
    out.push(html`<p class="import-format">Detected: <b>${p.detected.name || p.format}</b>${
      p.detected.beta ? html` <small class="import-beta">beta</small>` : ''} <button type="button" class="link-btn" data-action="import-map-manually">Map columns manually</button></p>`);
  } else if (p.detected) {
    out.push(html`<p class="import-format">Detected: ${p.detected.name || ''}</p>`);
  } else if (p.suggestion) {
    out.push(html`<p class="import-format">Looks like ${p.suggestion.name}. <button type="button" class="link-btn" data-action="import-read-as">Read as ${p.suggestion.name}</button></p>`);
  }
  if (p.timezoneQuestion) {
    const chosen = imp.timezone || p.timezoneQuestion.default;
    out.push(html`<label class="import-account"><span>${p.timezoneQuestion.broker} doesn't say which time zone its times are in</span><select data-on-change="import-zone">${
      IMPORT_ZONES.map(([v, l]) => html`<option value="${v}"${v === chosen ? html` selected` : ''}>${l}</option>`)}</select></label>`);
  }
  if (p.totalMatches === true) {
    out.push(html`<p class="import-note">The trades add up to the file's own total (${formatMoney(p.brokerTotal, { currency: null })}).</p>`);
  }
  const reasons = p.summary && Array.isArray(p.summary.skipped) ? p.summary.skipped : [];
  for (const r of reasons) {
    const count = r && typeof r === 'object' ? (r.count ?? r.rows ?? 0) : 0;
    const reason = r && typeof r === 'object' ? (r.reason ?? '') : r;
    out.push(html`<p class="import-note">${fmtCount(count, 'row')} skipped: ${reason}</p>`);
  }
  if (p.dateQuestion) out.push(dateQuestionHtml(p));
  out.push(commissionHtml(p));
  for (const note of p.notes || []) out.push(html`<p class="import-note">${note}</p>`);
  if (Array.isArray(p.warnings) && p.warnings.length) {
    const rows = warnedRowCount(p.warnings);
    out.push(html`<details class="import-warnings"><summary>${rows ? `${fmtCount(rows, 'row')} skipped or to review` : 'To review'}</summary><ul>${
      p.warnings.slice(0, 20).map((/** @type {unknown} */ w) => html`<li>${w}</li>`)}</ul></details>`);
  }
  if (c.dupes) {
    out.push(html`<fieldset class="import-question"><legend>${fmtCount(c.dupes, 'trade')} already exist or repeat in this file</legend><label class="import-choice"><input type="radio" name="import-dupes"${
      imp.skipDuplicates ? html` checked` : ''} data-on-change="import-dupes" data-skip="true"> Skip duplicates (recommended)</label><label class="import-choice"><input type="radio" name="import-dupes"${
      imp.skipDuplicates ? '' : html` checked`} data-on-change="import-dupes" data-skip="false"> Import them anyway</label></fieldset>`);
  }
  if (c.possible) {
    out.push(html`<fieldset class="import-question"><legend>${fmtCount(c.possible, 'trade')} close to trades you already have</legend><p class="import-note">Same symbol, side and size, entered within a minute at almost the same price. They may be the same trades from another export.</p><label class="import-choice"><input type="checkbox" id="import-skip-possible"${
      imp.skipPossible ? html` checked` : ''} data-on-change="import-possible"> Skip possible duplicates</label></fieldset>`);
  }
  const rows = c.trades.slice(0, 8).map((t) => {
    const mark = t._isDupe ? 'duplicate' : (t._possibleDupe ? 'possible duplicate' : '');
    return html`<tr${mark ? html` class="is-dupe"` : ''}><td>${t.date ?? ''}${mark ? html` <small>${mark}</small>` : ''}</td>${importCell(t.symbol)}${
      importCell(t.side)}${importCell(t.qty)}${importCell(t.entry)}${importCell(t.exit)}${importCell(t.grossPnl, true)}${importCell(t.netPnl, true)}</tr>`;
  });
  if (rows.length) {
    out.push(html`<div class="import-table-wrap"><table class="import-table"><thead><tr><th>Date</th><th>Symbol</th><th>Side</th><th>Qty</th><th>Entry</th><th>Exit</th><th>Gross P&amp;L</th><th>Net P&amp;L</th></tr></thead><tbody>${rows}</tbody></table></div>`);
    if (c.trades.length > 8) out.push(html`<p class="import-note">and ${c.trades.length - 8} more</p>`);
  }
  const named = Array.isArray(p.fileAccounts) ? p.fileAccounts : [];
  // When every row names its account, the choice of an account to import into moves nothing: in its
  // place the dialog says where the trades go, each account with its share.
  const allNamed = c.trades.length > 0 && c.trades.every((t) => String((t && t.account) ?? '') !== '');
  if (allNamed) {
    /** @type {Map<string, number>} */
    const shares = new Map();
    for (const t of c.trades) shares.set(String(t.account), (shares.get(String(t.account)) || 0) + 1);
    const fresh = new Set(named.filter((a) => a.isNew).map((a) => String(a.id)));
    const list = [...shares].map(([id, n]) => `${accountDisplayName(id)} (${fresh.has(id) ? 'new, ' : ''}${fmtCount(n, 'trade')})`);
    out.push(html`<p class="import-note import-file-accounts">Trades go to the accounts the file names: ${list.join(', ')}.</p>`);
  } else if (named.length) {
    // Rows that name their own accounts go there, whatever is chosen below: say where, and what is new.
    const list = named.map((a) => `${accountDisplayName(String(a.id))} (${a.isNew ? 'new, ' : ''}${fmtCount(a.trades, 'trade')})`);
    out.push(html`<p class="import-note import-file-accounts">The file names its accounts. Trades go to: ${list.join(', ')}.</p>`);
  }
  if (!allNamed && importAccounts().length >= 2) {
    const current = importAccount();
    out.push(html`<label class="import-account"><span>Import into</span><select data-on-change="import-account"><option value=""${
      current ? '' : html` selected`}>Default account</option>${accountOptionsHtml(current)}</select></label>`);
  }
  const label = c.count !== 0 || c.open === 0 ? `Import ${fmtCount(c.count, 'trade')}` : `Save ${fmtCount(c.open, 'open position')}`;
  const enabled = (c.count !== 0 || c.open !== 0) && !c.waiting && !imp.busy;
  out.push(html`<div class="importer-actions"><button type="button" class="btn" data-action="import-review-back" data-focus-successor="import-step">Back</button><button type="button" class="btn accent-btn" id="import-commit" data-action="import-commit"${
    enabled ? '' : html` disabled`}>${label}</button></div>`);
  return out;
}

function importMapManually() {
  const fill = imp.autoMap && imp.autoMap.mode === 'fills';
  /** @type {Record<string, unknown>} */
  const next = { manual: true };
  for (const key of importFieldKeys(fill)) next[key] = null;
  if (fill) next.mode = 'fills';
  imp.needsMapping = true;
  startImportPreview(next).then(() => {
    imp.needsMapping = true;
    imp.step = 2;
    drawImporter();
  }).catch((error) => setImportStatus(failureText(error), true));
}

defineActions({
  'import-review-back': () => {
    if (imp.busy) return;
    imp.step = imp.needsMapping ? 2 : 1;
    setImportStatus('');
    drawImporter();
  },
  'import-map-manually': () => importMapManually(),
  'import-read-as': () => {
    const s = imp.preview && imp.preview.suggestion;
    if (!s) return undefined;
    imp.mapping = { format: s.id };
    imp.needsMapping = false;
    return loadImportPreview();
  },
  'import-date-order': (el) => {
    imp.mapping = { ...(imp.mapping || {}), dateOrder: /** @type {HTMLInputElement} */ (el).value };
    return loadImportPreview();
  },
  'import-rates-open': () => {
    imp.ratesOpen = true;
    drawImporter();
  },
  // Skip and Apply fees each preview the file again: while one runs, a press on either does nothing.
  'import-rates-skip': (el) => holdWhile(el, () => {
    imp.rates = null;
    imp.ratesOpen = false;
    imp.skipCommissions = true;
    return loadImportPreview();
  }, 'import-rates'),
  'import-rates-apply': (el) => holdWhile(el, applyImportRates, 'import-rates'),
  'import-zone': (el) => {
    imp.timezone = /** @type {HTMLSelectElement} */ (el).value;
    return loadImportPreview();
  },
  'import-account': (el) => {
    imp.account = /** @type {HTMLSelectElement} */ (el).value;
    return loadImportPreview();
  },
  'import-dupes': (el) => {
    imp.skipDuplicates = el.dataset.skip === 'true';
    drawImporter();
  },
  'import-possible': (el) => {
    imp.skipPossible = /** @type {HTMLInputElement} */ (el).checked;
    drawImporter();
  },
});
