// The Add trades dialog: a broker export in four steps (Upload, Map columns, Review, Done) or one trade
// entered by hand. Every file goes through import_read_file, which decodes UTF-8, UTF-16 and byte-order
// marks; the page only reads the bytes, in slices, so a large file never holds the page up.

const IMPORT_FILE_TYPES = /\.(csv|txt|xlsx|xlsm|xls|xlsb|ods|html|htm|pdf)$/i;
const IMPORT_ACCEPT = '.csv,.txt,.xlsx,.xlsm,.xls,.xlsb,.ods,.html,.htm,.pdf';
const IMPORT_LIMIT = 52428800;
// Slices are a multiple of three bytes, so their base64 texts join into the base64 of the whole file;
// at 384 KiB, encoding one stays a short task even on a busy machine, and the page paints in between.
const IMPORT_SLICE = 384 * 1024;

const IMPORT_ZONES = [
  ['local', "This computer's time"],
  ['mt-server', 'MetaTrader server time (UTC+2/+3)'],
  ['UTC', 'UTC'],
  ['America/New_York', 'New York'],
  ['America/Chicago', 'Chicago'],
  ['Europe/London', 'London'],
  ['Europe/Berlin', 'Frankfurt / Berlin'],
  ['Asia/Tokyo', 'Tokyo'],
  ['Australia/Sydney', 'Sydney'],
];

const IMPORT_PLATFORMS = [
  ['tradovate', 'Tradovate', 'In Tradovate, open Reports › Performance, pick the dates and download the CSV. {Q} recognises this report and reads it as is.'],
  ['metatrader', 'MetaTrader 4/5', 'In the terminal, open Account History, right-click and save the report, then export it as CSV. You map its columns once.'],
  ['tradingview', 'TradingView', 'In the Trading Panel, open History and export it as CSV. {Q} recognises it and builds trades from the filled orders.'],
  ['ninjatrader', 'NinjaTrader', 'In Account Performance, generate the Executions report, right-click and export it to CSV. {Q} recognises it. A Trades report also works; you map its columns once.'],
  ['other', 'Other', 'Export your trade history as a CSV or Excel file. You map its columns once; {Q} remembers the mapping.'],
];

const IMPORT_STEPS = ['Upload', 'Map columns', 'Review', 'Done'];
const QM_WORD = '<b class="qm-word">Quillmark</b>';

const imp = { tab: 'csv', step: 1 };
let lastImportTab = 'csv';

function importDesktop() {
  const bridge = window.__QUILLMARK__;
  return Boolean(bridge && typeof bridge.invoke === 'function');
}

function withWordMark(text) {
  return escapeHtml(text).replace(/\{Q\}/g, QM_WORD);
}

function importAccounts() {
  const source = state.full || state.data;
  return source && Array.isArray(source.accounts) ? source.accounts.filter((a) => a && a.id) : [];
}

function importAccount() {
  const chosen = imp.account !== undefined ? imp.account : (prefs.account && prefs.account !== 'all' ? prefs.account : '');
  return chosen && importAccounts().some((a) => String(a.id) === String(chosen)) ? String(chosen) : '';
}

function importDialog() {
  return document.getElementById('importer-dialog');
}

function setImportStatus(text, isError) {
  imp.status = text || '';
  imp.statusError = Boolean(isError);
  const line = document.getElementById('importer-status');
  if (!line) return;
  line.querySelector('.importer-status-text').textContent = imp.status;
  line.classList.toggle('is-error', imp.statusError);
}

function importBusy(on, mark) {
  imp.busy = on;
  imp.busyMark = on ? (mark || 'busy') : '';
  const dialog = importDialog();
  if (dialog) dialog.classList.toggle('is-busy', on);
}

function openImporter(tab, options) {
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
  if (!dialog) {
    dialog = document.createElement('dialog');
    dialog.id = 'importer-dialog';
    dialog.className = 'appearance-dialog importer-dialog';
    dialog.setAttribute('aria-labelledby', 'importer-title');
    dialog.addEventListener('click', (event) => { if (event.target === dialog && !imp.busy) dialog.close(); });
    dialog.addEventListener('cancel', (event) => { if (imp.busy) event.preventDefault(); });
    dialog.addEventListener('close', () => {
      const created = imp.newAccounts.slice();
      const then = imp.afterClose;
      imp.afterClose = null;
      imp.newAccounts = [];
      if (typeof afterImporterClosed === 'function') afterImporterClosed(created, then);
      else if (then) then();
    });
    document.body.appendChild(dialog);
  }
  drawImporter();
  if (!dialog.open) dialog.showModal();
  const selected = dialog.querySelector('.importer-tab[aria-selected="true"]');
  if (selected) selected.focus();
  if (!web && !imp.fields) {
    desktop.invoke('import_fields').then((reply) => {
      imp.fields = reply.fields || [];
      imp.fillFields = reply.fillFields || [];
      if (imp.step === 2) drawImporter();
    }).catch((error) => setImportStatus(error.message || String(error), true));
  }
  return dialog;
}

function closeImporter() {
  const dialog = importDialog();
  if (dialog && dialog.open && !imp.busy) dialog.close();
}

function switchImportTab(tab) {
  if (imp.busy || (tab !== 'csv' && tab !== 'manual')) return;
  imp.tab = tab;
  lastImportTab = tab;
  setImportStatus('');
  drawImporter();
  const selected = document.querySelector('#importer-dialog .importer-tab[aria-selected="true"]');
  if (selected) selected.focus();
}

function importTabKey(event) {
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    event.preventDefault();
    switchImportTab(imp.tab === 'csv' ? 'manual' : 'csv');
  }
}

function drawImporter() {
  const dialog = importDialog();
  if (!dialog) return;
  const title = imp.tab === 'csv' ? 'Import from your broker' : 'Enter a trade manually';
  const tabs = [['csv', 'Import file'], ['manual', 'Enter manually']].map(([key, label]) =>
    `<button type="button" role="tab" class="importer-tab${imp.tab === key ? ' active' : ''}" aria-selected="${imp.tab === key}"` +
    ` tabindex="${imp.tab === key ? 0 : -1}" onclick="switchImportTab('${key}')" onkeydown="importTabKey(event)">${label}</button>`).join('');
  let panel;
  if (imp.tab === 'manual') panel = manualHtml();
  else if (imp.step === 2) panel = stepsHtml() + mappingHtml();
  else if (imp.step === 3) panel = stepsHtml() + reviewHtml();
  else if (imp.step === 4) panel = stepsHtml() + doneHtml();
  else panel = stepsHtml() + uploadHtml();
  dialog.classList.toggle('is-busy', Boolean(imp.busy));
  dialog.innerHTML = '<div class="appearance-head importer-head"><div><div class="importer-eyebrow">ADD TRADES</div>' +
    `<h2 id="importer-title">${title}</h2></div>` +
    '<button type="button" class="icon-btn" aria-label="Close" onclick="closeImporter()">×</button></div>' +
    `<div class="importer-tabs" role="tablist">${tabs}</div>` +
    `<div class="importer-panel" role="tabpanel">${panel}</div>` +
    `<p id="importer-status" class="importer-status${imp.statusError ? ' is-error' : ''}" role="status" aria-live="polite">` +
    `${imp.busyMark ? '<span class="importer-spinner" aria-hidden="true"></span>' : ''}<span class="importer-status-text"></span></p>`;
  const line = dialog.querySelector('.importer-status-text');
  line.textContent = imp.status || '';
  bindImportDrop(dialog.querySelector('.import-drop'));
}

function stepsHtml() {
  const items = IMPORT_STEPS.map((label, i) => {
    const n = i + 1;
    const mark = n < imp.step ? '✓' : String(n);
    const cls = n === imp.step ? 'current' : (n < imp.step ? 'done' : 'todo');
    return `<li class="importer-step ${cls}"${n === imp.step ? ' aria-current="step"' : ''}><span class="importer-step-mark">${mark}</span>${label}</li>`;
  });
  return `<ol class="importer-steps">${items.join('')}</ol>`;
}

// ---- Step 1: the file ----

function importRefusalHtml() {
  const refusal = imp.refusal;
  if (!refusal) return '';
  const known = IMPORT_PLATFORMS.find(([key]) => key === refusal.platform);
  let details;
  if (known) {
    details = `<details open><summary>How to export from ${escapeHtml(known[1])}</summary><p>${withWordMark(known[2])}</p></details>`;
  } else {
    details = '<details><summary>How to export from your platform</summary>' +
      IMPORT_PLATFORMS.map(([, label, help]) => `<p><b>${escapeHtml(label)}:</b> ${withWordMark(help)}</p>`).join('') + '</details>';
  }
  return `<div class="import-refused" role="alert"><b>${escapeHtml(refusal.message)}</b>${details}</div>`;
}

function uploadHtml() {
  if (!importDesktop()) {
    return '<div class="import-drop is-disabled"><b>Importing an export file runs in the ' + QM_WORD + ' desktop app.</b>' +
      '<small>This sample preview can\'t read files. You can still add a trade manually.</small>' +
      '<button type="button" class="btn" onclick="switchImportTab(\'manual\')">Enter a trade manually</button></div>';
  }
  const small = imp.rows !== null && imp.rows !== undefined && imp.csvText
    ? `${fmtCount(imp.rows, 'row')} found`
    : 'CSV, Excel (.xlsx, .xls) or a MetaTrader 5 report. MT4/MT5, IBKR, Tradovate, TradeStation, NinjaTrader, Binance and most broker exports. Up to 50 MB.';
  const name = imp.fileName || 'Drop your export file here or choose one';
  return importRefusalHtml() + (imp.sheets && imp.sheets.length > 1 && imp.csvText ? importSheetHtml() : '') +
    '<label class="import-drop" tabindex="0" for="import-file" onkeydown="importDropKey(event)">' +
    '<svg class="import-drop-icon" viewBox="0 0 24 24" aria-hidden="true"><path d="M12 16V4m0 0-5 5m5-5 5 5M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3"/></svg>' +
    `<b class="import-file-name" title="${escapeAttr(imp.fileName || '')}">${escapeHtml(name)}</b><small>${escapeHtml(small)}</small>` +
    (imp.reading ? `<span class="import-progress" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${imp.reading.percent}"><span style="width:${imp.reading.percent}%"></span></span>` : '') +
    `</label><input type="file" id="import-file" hidden accept="${IMPORT_ACCEPT}" onchange="importFileChosen(this)">` +
    '<div class="importer-actions"><button type="button" class="btn" onclick="closeImporter()">Cancel</button>' +
    `<button type="button" class="btn accent-btn" onclick="importNext()"${imp.csvText && !imp.busy ? '' : ' disabled'}>Continue</button></div>`;
}

function importDropKey(event) {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    const input = document.getElementById('import-file');
    if (input) input.click();
  }
}

function bindImportDrop(zone) {
  if (!zone || zone.classList.contains('is-disabled')) return;
  zone.addEventListener('dragover', (event) => { event.preventDefault(); zone.classList.add('is-over'); });
  zone.addEventListener('dragleave', () => zone.classList.remove('is-over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    zone.classList.remove('is-over');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (files && files.length) readImportFile(files[0]);
  });
}

function importFileChosen(input) {
  const file = input.files && input.files[0];
  input.value = '';
  if (file) readImportFile(file);
}

// Standard base64 of the bytes, 32 KiB at a time so no conversion call gets too many arguments.
function importBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

function nextTask() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Reads the file in slices, encoding each and letting the page paint in between.
async function encodeImportFile(file, token) {
  const parts = [];
  for (let offset = 0; offset < file.size; offset += IMPORT_SLICE) {
    const bytes = new Uint8Array(await file.slice(offset, offset + IMPORT_SLICE).arrayBuffer());
    if (token !== imp.readToken) return null;
    parts.push(importBase64(bytes));
    const percent = Math.min(100, Math.round(((offset + bytes.length) / file.size) * 100));
    imp.reading = { percent };
    const bar = document.querySelector('#importer-dialog .import-progress');
    if (bar) {
      bar.setAttribute('aria-valuenow', String(percent));
      bar.firstElementChild.style.width = percent + '%';
    }
    setImportStatus(`Reading file… ${percent}%`);
    await nextTask();
  }
  return parts.join('');
}

async function readImportFile(file) {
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
    const reply = await desktop.invoke('import_read_file', { name: file.name, data, sheet: null });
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
    setImportStatus(error.message || String(error), true);
    drawImporter();
  }
}

function importSheetHtml() {
  const options = imp.sheets.map((name) => `<option value="${escapeAttr(name)}"${name === imp.sheet ? ' selected' : ''}>${escapeHtml(name)}</option>`);
  return `<label class="import-account import-sheet"><span>Sheet</span><select onchange="switchImportSheet(this.value)">${options.join('')}</select></label>`;
}

async function switchImportSheet(sheet) {
  if (imp.busy) return;
  importBusy(true);
  setImportStatus('Reading sheet…');
  try {
    const reply = await desktop.invoke('import_read_file', { name: imp.fileName, data: imp.fileData, sheet });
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
    setImportStatus(error.message || String(error), true);
    drawImporter();
  }
}

// ---- The first preview and the mapping ----

function importFieldKeys(fill) {
  const list = fill ? imp.fillFields : imp.fields;
  if (Array.isArray(list) && list.length) return list.map((f) => f.key);
  return Object.keys(imp.autoMap || {}).filter((k) => k !== 'mode' && k !== 'manual' && k !== 'format' && k !== 'dateOrder');
}

async function startImportPreview(mapping) {
  const reply = await desktop.invoke('import_preview', {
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

async function importNext() {
  if (!imp.csvText || imp.busy) return;
  if (imp.needsMapping) {
    imp.step = 2;
    setImportStatus(imp.status);
    drawImporter();
    return;
  }
  await loadImportPreview();
}

function mappingHtml() {
  const fill = imp.mapping && imp.mapping.mode === 'fills';
  const list = (fill ? imp.fillFields : imp.fields) || importFieldKeys(fill).map((key) => ({ key, label: key, required: false }));
  const headerOptions = imp.headers.map((h, i) => [i, h]);
  const rows = list.map((field) => {
    const current = imp.mapping ? imp.mapping[field.key] : null;
    const auto = imp.autoMap && imp.autoMap[field.key] !== null && imp.autoMap[field.key] !== undefined && imp.autoMap[field.key] !== -1;
    const options = ['<option value="">Not in file</option>'].concat(headerOptions.map(([i, h]) =>
      `<option value="${i}"${current === i ? ' selected' : ''}>${escapeHtml(h)}</option>`));
    return `<label class="import-map-row"><span>${escapeHtml(field.label)}` +
      (field.required ? ' <span aria-hidden="true">*</span><span class="sr-only">(required)</span>' : '') +
      (auto ? ' <small class="import-auto">auto-detected</small>' : '') + '</span>' +
      `<select data-field="${escapeAttr(field.key)}">${options.join('')}</select></label>`;
  });
  return (imp.sheets && imp.sheets.length > 1 ? importSheetHtml() : '') +
    (fill ? `<p class="import-note">This file lists individual fills; ${QM_WORD} will build trades from them.</p>` : '') +
    `<p class="import-help">Match your file's columns to ${QM_WORD} fields. Required fields are marked. Leave the rest as “Not in file”.</p>` +
    `<div class="import-map">${rows.join('')}</div>` +
    '<div class="importer-actions"><button type="button" class="btn" onclick="importMappingBack()">Back</button>' +
    '<button type="button" class="btn accent-btn" onclick="importMappingReview()">Review trades</button></div>';
}

function readMapping() {
  const old = imp.mapping || {};
  const next = {};
  if (old.dateOrder) next.dateOrder = old.dateOrder;
  if (old.mode) next.mode = old.mode;
  next.manual = true;
  document.querySelectorAll('#importer-dialog .import-map select[data-field]').forEach((select) => {
    next[select.dataset.field] = select.value === '' ? null : Number(select.value);
  });
  imp.mapping = next;
}

function importMappingBack() {
  readMapping();
  imp.step = 1;
  setImportStatus('');
  drawImporter();
}

function importMappingReview() {
  readMapping();
  loadImportPreview();
}

// ---- Step 3: review ----

async function loadImportPreview() {
  imp.step = 3;
  importBusy(true);
  setImportStatus('Preparing preview…');
  drawImporter();
  try {
    const reply = await desktop.invoke('import_preview', {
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
    setImportStatus(error.message || String(error), true);
    drawImporter();
  }
}

function previewCounts() {
  const p = imp.preview || {};
  const trades = Array.isArray(p.trades) ? p.trades : [];
  const dupes = trades.filter((t) => t._isDupe).length;
  const possible = trades.filter((t) => t._possibleDupe).length;
  let count = trades.length;
  if (dupes && imp.skipDuplicates) count -= dupes;
  if (possible && imp.skipPossible) count -= possible;
  const open = Array.isArray(p.openPositions) ? p.openPositions.length : 0;
  const waiting = Boolean(p.dateQuestion) && !(imp.mapping && imp.mapping.dateOrder) && !p.dateOrder;
  return { trades, dupes, possible, count, open, waiting };
}

function longDayMonth(month, day) {
  const date = new Date(2000, month - 1, day, 12);
  if (!month || !day || date.getMonth() !== month - 1) return `${month}/${day}`;
  return new Intl.DateTimeFormat(dateLocale(), { month: 'long', day: 'numeric' }).format(date);
}

function dateQuestionHtml(p) {
  const parts = String(p.dateQuestion).split(/[/-]/);
  const a = Number(parts[0]);
  const b = Number(parts[1]);
  const order = (imp.mapping && imp.mapping.dateOrder) || p.dateOrder || '';
  const choice = (value, label) => `<label class="import-choice"><input type="radio" name="import-date-order" value="${value}"` +
    `${order === value ? ' checked' : ''} onchange="chooseImportDateOrder('${value}')"> ${escapeHtml(label)}</label>`;
  return '<fieldset class="import-question"><legend>' +
    `Is ${escapeHtml(p.dateQuestion)} ${escapeHtml(longDayMonth(a, b))} or ${escapeHtml(longDayMonth(b, a))}?</legend>` +
    `<p class="import-note">Every date in this file could be read two ways, so ${QM_WORD} asks once and remembers the answer.</p>` +
    choice('mdy', `${longDayMonth(a, b)} (month first)`) + choice('dmy', `${longDayMonth(b, a)} (day first)`) +
    (order ? '' : `<p class="import-note">Choose one to continue. ${QM_WORD} remembers it for files like this.</p>`) + '</fieldset>';
}

function chooseImportDateOrder(value) {
  imp.mapping = { ...(imp.mapping || {}), dateOrder: value };
  loadImportPreview();
}

function commissionHtml(p) {
  if (p.beforeCommissions) {
    return '<p class="import-note">P&amp;L shown before commissions. Add your rates in account settings to include them.</p>';
  }
  const prompt = p.commissionPrompt;
  if (!prompt || !Array.isArray(prompt.roots) || !prompt.roots.length) return '';
  if (!imp.ratesOpen && !imp.rates) {
    return '<div class="import-question"><p>Your file has no commissions. Add a fee per contract?</p><div class="importer-actions">' +
      '<button type="button" class="btn" onclick="skipImportRates()">Skip</button>' +
      '<button type="button" class="btn accent-btn" onclick="openImportRates()">Add</button></div></div>';
  }
  const field = (root, value, label) => `<label class="import-rate"><span>${escapeHtml(label)}</span><span class="import-rate-input">$` +
    `<input type="number" min="0" step="0.01" placeholder="1.50" data-root="${escapeAttr(root)}"` +
    ` value="${value === null || value === undefined ? '' : escapeAttr(value)}" aria-label="${escapeAttr(label)}: fee per contract, round trip">` +
    '<small>per contract</small></span></label>';
  const known = (root, fallback) => (imp.rates && imp.rates.perRoot && imp.rates.perRoot[root] !== undefined ? imp.rates.perRoot[root] : fallback);
  const rows = prompt.roots.map(([root, rate]) => field(root, known(root, rate), root));
  const fallback = imp.rates ? imp.rates.default : prompt.default;
  rows.push(field('', fallback, 'Default (other contracts)'));
  return '<div class="import-question import-rates"><p class="import-note">Round trip, per contract. Added to every trade in this file' +
    ' and saved to this account for future imports. Leave a field empty to use the default.</p>' + rows.join('') +
    '<div class="importer-actions"><button type="button" class="btn" onclick="skipImportRates()">Skip</button>' +
    '<button type="button" class="btn accent-btn" onclick="applyImportRates()">Apply fees</button></div></div>';
}

function openImportRates() {
  imp.ratesOpen = true;
  drawImporter();
}

function skipImportRates() {
  imp.rates = null;
  imp.ratesOpen = false;
  imp.skipCommissions = true;
  loadImportPreview();
}

function applyImportRates() {
  const rates = { default: null, perRoot: {} };
  for (const input of document.querySelectorAll('#importer-dialog .import-rates input[data-root]')) {
    const value = readTypedNumber(input);
    if (value === null) continue;
    if (!Number.isFinite(value) || value < 0) {
      setImportStatus('Enter a commission of 0 or more, for example 1.50.', true);
      input.focus();
      return;
    }
    if (input.dataset.root) rates.perRoot[input.dataset.root] = value;
    else rates.default = value;
  }
  imp.rates = rates;
  imp.skipCommissions = false;
  loadImportPreview();
}

function chooseImportZone(value) {
  imp.timezone = value;
  loadImportPreview();
}

function chooseImportAccount(value) {
  imp.account = value;
  loadImportPreview();
}

function chooseImportDuplicates(skip) {
  imp.skipDuplicates = skip;
  drawImporter();
}

function chooseImportPossible(skip) {
  imp.skipPossible = skip;
  drawImporter();
}

function importCell(value, money) {
  if (value === null || value === undefined || value === '') return '<td></td>';
  if (money) {
    const n = Number(value);
    return `<td class="num ${pnlTone(n)}">${escapeHtml(Number.isFinite(n) ? formatMoney(n, { sign: true, currency: null }) : value)}</td>`;
  }
  return `<td>${escapeHtml(value)}</td>`;
}

function reviewHtml() {
  const p = imp.preview;
  if (!p) return '<p class="import-note">Preparing preview…</p>';
  const c = previewCounts();
  const out = [];
  if (imp.sheets && imp.sheets.length > 1) out.push(importSheetHtml());
  const box = (n, label) => `<div class="import-box"><b>${n}</b><span>${label}</span></div>`;
  out.push('<div class="import-boxes">' + box(c.trades.length, 'trades ready') + box(p.skipped || 0, 'rows skipped') +
    box(c.dupes, 'duplicates') + (p.possibleDuplicateCount ? box(p.possibleDuplicateCount, 'possible duplicates') : '') + '</div>');
  if (p.detected && p.format) {
    out.push(`<p class="import-format">Detected: <b>${escapeHtml(p.detected.name || p.format)}</b>` +
      (p.detected.beta ? ' <small class="import-beta">beta</small>' : '') +
      ' <button type="button" class="link-btn" onclick="importMapManually()">Map columns manually</button></p>');
  } else if (p.detected) {
    out.push(`<p class="import-format">Detected: ${escapeHtml(p.detected.name || '')}</p>`);
  } else if (p.suggestion) {
    out.push(`<p class="import-format">Looks like ${escapeHtml(p.suggestion.name)}. ` +
      `<button type="button" class="link-btn" onclick="importReadAs()">Read as ${escapeHtml(p.suggestion.name)}</button></p>`);
  }
  if (p.timezoneQuestion) {
    const chosen = imp.timezone || p.timezoneQuestion.default;
    out.push(`<label class="import-account"><span>${escapeHtml(p.timezoneQuestion.broker)} doesn't say which time zone its times are in</span>` +
      '<select onchange="chooseImportZone(this.value)">' + IMPORT_ZONES.map(([v, l]) =>
        `<option value="${escapeAttr(v)}"${v === chosen ? ' selected' : ''}>${escapeHtml(l)}</option>`).join('') + '</select></label>');
  }
  if (p.totalMatches === true) {
    out.push(`<p class="import-note">The trades add up to the file's own total (${escapeHtml(formatMoney(p.brokerTotal, { currency: null }))}).</p>`);
  }
  const reasons = p.summary && Array.isArray(p.summary.skipped) ? p.summary.skipped : [];
  for (const r of reasons) {
    const count = r && typeof r === 'object' ? (r.count ?? r.rows ?? 0) : 0;
    const reason = r && typeof r === 'object' ? (r.reason ?? '') : r;
    out.push(`<p class="import-note">${escapeHtml(fmtCount(count, 'row'))} skipped: ${escapeHtml(reason)}</p>`);
  }
  if (p.dateQuestion) out.push(dateQuestionHtml(p));
  out.push(commissionHtml(p));
  for (const note of p.notes || []) out.push(`<p class="import-note">${escapeHtml(note)}</p>`);
  if (Array.isArray(p.warnings) && p.warnings.length) {
    out.push(`<details class="import-warnings"><summary>${escapeHtml(fmtCount(p.warnings.length, 'row'))} skipped or to review</summary><ul>` +
      p.warnings.slice(0, 20).map((w) => `<li>${escapeHtml(w)}</li>`).join('') + '</ul></details>');
  }
  if (c.dupes) {
    out.push(`<fieldset class="import-question"><legend>${escapeHtml(fmtCount(c.dupes, 'trade'))} already exist or repeat in this file</legend>` +
      `<label class="import-choice"><input type="radio" name="import-dupes"${imp.skipDuplicates ? ' checked' : ''} onchange="chooseImportDuplicates(true)"> Skip duplicates (recommended)</label>` +
      `<label class="import-choice"><input type="radio" name="import-dupes"${imp.skipDuplicates ? '' : ' checked'} onchange="chooseImportDuplicates(false)"> Import them anyway</label></fieldset>`);
  }
  if (c.possible) {
    out.push(`<fieldset class="import-question"><legend>${escapeHtml(fmtCount(c.possible, 'trade'))} close to trades you already have</legend>` +
      '<p class="import-note">Same symbol, side and size, entered within a minute at almost the same price. They may be the same trades from another export.</p>' +
      `<label class="import-choice"><input type="checkbox" id="import-skip-possible"${imp.skipPossible ? ' checked' : ''} onchange="chooseImportPossible(this.checked)"> Skip possible duplicates</label></fieldset>`);
  }
  const rows = c.trades.slice(0, 8).map((t) => {
    const mark = t._isDupe ? 'duplicate' : (t._possibleDupe ? 'possible duplicate' : '');
    return `<tr${mark ? ' class="is-dupe"' : ''}><td>${escapeHtml(t.date ?? '')}${mark ? ` <small>${mark}</small>` : ''}</td>` +
      importCell(t.symbol) + importCell(t.side) + importCell(t.qty) + importCell(t.entry) + importCell(t.exit) +
      importCell(t.grossPnl, true) + importCell(t.netPnl, true) + '</tr>';
  });
  if (rows.length) {
    out.push('<div class="import-table-wrap"><table class="import-table"><thead><tr><th>Date</th><th>Symbol</th><th>Side</th><th>Qty</th>' +
      `<th>Entry</th><th>Exit</th><th>Gross P&amp;L</th><th>Net P&amp;L</th></tr></thead><tbody>${rows.join('')}</tbody></table></div>`);
    if (c.trades.length > 8) out.push(`<p class="import-note">and ${c.trades.length - 8} more</p>`);
  }
  const named = Array.isArray(p.fileAccounts) ? p.fileAccounts : [];
  if (named.length) {
    // Rows that name their own accounts go there, whatever is chosen below: say where, and what is new.
    const list = named.map((a) => `${escapeHtml(accountDisplayName(String(a.id)))} (${a.isNew ? 'new, ' : ''}${escapeHtml(fmtCount(a.trades, 'trade'))})`);
    out.push(`<p class="import-note import-file-accounts">The file names its accounts. Trades go to: ${list.join(', ')}.</p>`);
  }
  const accounts = importAccounts();
  if (accounts.length >= 2) {
    const current = importAccount();
    out.push('<label class="import-account"><span>Import into</span><select onchange="chooseImportAccount(this.value)">' +
      `<option value=""${current ? '' : ' selected'}>Default account</option>` + accounts.map((a) =>
        `<option value="${escapeAttr(a.id)}"${String(a.id) === current ? ' selected' : ''}>${escapeHtml(accountDisplayName(String(a.id)))}</option>`).join('') +
      '</select></label>');
  }
  const label = c.count !== 0 || c.open === 0 ? `Import ${fmtCount(c.count, 'trade')}` : `Save ${fmtCount(c.open, 'open position')}`;
  const enabled = (c.count !== 0 || c.open !== 0) && !c.waiting && !imp.busy;
  out.push('<div class="importer-actions"><button type="button" class="btn" onclick="importReviewBack()">Back</button>' +
    `<button type="button" class="btn accent-btn" id="import-commit" onclick="commitImport()"${enabled ? '' : ' disabled'}>${escapeHtml(label)}</button></div>`);
  return out.join('');
}

function importReviewBack() {
  if (imp.busy) return;
  imp.step = imp.needsMapping ? 2 : 1;
  setImportStatus('');
  drawImporter();
}

function importMapManually() {
  const fill = imp.autoMap && imp.autoMap.mode === 'fills';
  const next = { manual: true };
  for (const key of importFieldKeys(fill)) next[key] = null;
  if (fill) next.mode = 'fills';
  imp.needsMapping = true;
  startImportPreview(next).then(() => {
    imp.needsMapping = true;
    imp.step = 2;
    drawImporter();
  }).catch((error) => setImportStatus(error.message || String(error), true));
}

function importReadAs() {
  const s = imp.preview && imp.preview.suggestion;
  if (!s) return;
  imp.mapping = { format: s.id };
  imp.needsMapping = false;
  loadImportPreview();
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
  const button = document.getElementById('import-commit');
  if (button) button.disabled = true;
  const before = new Set(importAccounts().map((a) => String(a.id)));
  const previousTrades = tradeTotal();
  try {
    const result = await desktop.invoke('import_commit', {
      previewId: p.previewId, skipDuplicates: c.dupes > 0 && imp.skipDuplicates, skipPossible: imp.skipPossible,
      accountId: importAccount() || null, timezone: imp.timezone || null, commissions: imp.rates, skipCommissions: imp.skipCommissions,
    });
    if (result && result.undone === true) throw new Error('This import was undone. Choose the file again.');
    imp.result = result;
    imp.step = 4;
    importBusy(false);
    setImportStatus('');
    if (previousTrades === 0) {
      desktop.invoke('save_user_setting', { key: 'firstImport', value: new Date().toISOString() }).catch(() => {});
    }
    try {
      await refreshSnapshot();
    } catch (error) {
      setImportStatus(error.message || String(error), true);
    }
    for (const a of importAccounts()) {
      const id = String(a.id);
      if (!before.has(id) && !imp.newAccounts.includes(id)) imp.newAccounts.push(id);
    }
    state.screenshotsStale = true;
    renderDashboard();
    drawImporter();
    const panel = document.querySelector('#importer-dialog .import-done');
    if (panel) panel.classList.add('is-new');
    const focus = document.getElementById('import-journal') || document.querySelector('#importer-dialog .import-done button');
    if (focus) focus.focus();
    if (typeof gsAfterImport === 'function') gsAfterImport(result);
  } catch (error) {
    importBusy(false);
    setImportStatus(error.message || String(error), true);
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
  return `<div class="import-done"><h3>${escapeHtml(fmtCount(count, 'trade'))} imported</h3><p>${escapeHtml(line)}</p>` +
    notes.map((n) => `<p class="import-note">${escapeHtml(n)}</p>`).join('') +
    '<div class="importer-actions">' +
    `<button type="button" class="btn" id="import-undo" onclick="undoImport()"${undone || imp.busy ? ' disabled' : ''}>${undone ? 'Import undone' : 'Undo import'}</button>` +
    '<button type="button" class="btn" onclick="closeImporter()">Done</button>' +
    (undone ? '' : '<button type="button" class="btn accent-btn" id="import-journal" onclick="journalImported()">Journal these trades</button>') +
    '</div></div>';
}

async function undoImport() {
  const r = imp.result;
  if (!r || r.undone || imp.busy) return;
  importBusy(true);
  try {
    const reply = await desktop.invoke('undo_import_batch', { batchId: r.batchId });
    try {
      await refreshSnapshot();
    } catch (_) {
      // The dashboard answers its own failure when drawn.
    }
    r.undone = true;
    importBusy(false);
    renderDashboard();
    setImportStatus(`Import undone: ${fmtCount(reply.deleted, 'trade')} removed.`);
    drawImporter();
  } catch (error) {
    importBusy(false);
    setImportStatus(error.message || String(error), true);
    drawImporter();
  }
}

function journalImported() {
  imp.afterClose = () => { if (typeof launchQuiz === 'function') launchQuiz(); };
  closeImporter();
}

// ---- Manual entry ----

const MANUAL_NUMBERS = [
  ['qty', 'Quantity', 'Enter a quantity of 0 or more.', 0],
  ['entry', 'Entry price', 'Enter an entry price of 0 or more.', 0],
  ['exit', 'Exit price', 'Enter an exit price of 0 or more.', 0],
  ['multiplier', 'Multiplier', 'Enter a multiplier of 0 or more.', 0],
  ['fees', 'Fees', 'Enter fees as a number, for example 4.50.', null],
  ['netPnl', 'Net P&L', 'Enter the net P&L as a number, for example -125.50.', null],
];

function todayKey() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

function manualHtml() {
  const keep = imp.manualKeep || {};
  const saved = imp.manualSaved;
  const accounts = importAccounts();
  const account = keep.account !== undefined ? keep.account : (prefs.account && prefs.account !== 'all' ? prefs.account : '');
  const strategies = (state.strategies || (state.full && state.full.strategies) || []).filter((s) => s && s.name);
  const field = (id, label, input, hint) => `<label class="manual-field" for="manual-${id}"><span>${label}</span>${input}` +
    (hint ? `<small>${hint}</small>` : '') + '</label>';
  const num = (id, min, extra) => `<input id="manual-${id}" type="number" step="any"${min === 0 ? ' min="0"' : ''}${extra || ''}>`;
  const banner = saved ? `<div class="manual-saved" role="status">Saved ${escapeHtml(saved.symbol)} ${escapeHtml(saved.side)}, ` +
    `${escapeHtml(formatMoney(saved.netPnl, { sign: true }))}<div class="importer-actions">` +
    '<button type="button" class="btn accent-btn" id="manual-journal" onclick="journalManualTrade()">Journal this trade</button>' +
    '<button type="button" class="btn" onclick="closeImporter()">Done</button></div></div>' : '';
  return banner + '<form class="manual-form" novalidate onsubmit="event.preventDefault(); saveManualTrade()">' +
    field('date', 'Date *', `<input id="manual-date" type="date" value="${escapeAttr(keep.date || todayKey())}">`) +
    field('time', 'Entry time', '<input id="manual-time" type="time">', 'Local time. Optional.') +
    field('account', 'Account', `<select id="manual-account"><option value="">Default account</option>${accounts.map((a) =>
      `<option value="${escapeAttr(a.id)}"${String(a.id) === String(account) ? ' selected' : ''}>${escapeHtml(accountDisplayName(String(a.id)))}</option>`).join('')}</select>`) +
    field('symbol', 'Symbol *', '<input id="manual-symbol" type="text" maxlength="32" placeholder="e.g. NQ" autocomplete="off">') +
    field('side', 'Side *', `<select id="manual-side"><option${keep.side === 'Short' ? '' : ' selected'}>Long</option><option${keep.side === 'Short' ? ' selected' : ''}>Short</option></select>`) +
    field('qty', 'Quantity', num('qty', 0)) + field('entry', 'Entry price', num('entry', 0)) + field('exit', 'Exit price', num('exit', 0)) +
    field('multiplier', 'Multiplier', num('multiplier', 0, ` value="${escapeAttr(keep.multiplier ?? 1)}"`), 'Value of one point per contract, e.g. 20 for NQ, 1 for stocks.') +
    field('fees', 'Fees', num('fees', null, ' placeholder="0"')) +
    field('netPnl', 'Net P&amp;L', num('netPnl', null), 'Leave blank to calculate from prices, quantity, multiplier and fees.') +
    field('setup', 'Strategy', `<select id="manual-setup"><option value="">None</option>${strategies.map((s) =>
      `<option value="${escapeAttr(s.name)}"${s.name === keep.setup ? ' selected' : ''}>${escapeHtml(s.name)}</option>`).join('')}</select>`) +
    field('notes', 'Notes', '<textarea id="manual-notes" maxlength="2000" rows="3"></textarea>') +
    '<div class="importer-actions"><button type="button" class="btn" onclick="closeImporter()">Cancel</button>' +
    `<button type="submit" class="btn accent-btn"${imp.busy ? ' disabled' : ''}>Add trade</button></div></form>`;
}

async function saveManualTrade() {
  if (imp.busy) return;
  const value = (id) => (document.getElementById('manual-' + id) || {}).value || '';
  const trade = {
    date: value('date').trim(), time: value('time').trim(), account: value('account'), symbol: value('symbol').trim(),
    side: value('side') || 'Long',
  };
  if (!trade.symbol) {
    setImportStatus('Enter a symbol.', true);
    document.getElementById('manual-symbol').focus();
    return;
  }
  if (!trade.date) {
    setImportStatus('Enter the trade date.', true);
    document.getElementById('manual-date').focus();
    return;
  }
  for (const [key, , message, min] of MANUAL_NUMBERS) {
    const input = document.getElementById('manual-' + key);
    const n = readTypedNumber(input);
    if (Number.isNaN(n) || (n !== null && min === 0 && n < 0)) {
      setImportStatus(message, true);
      input.focus();
      return;
    }
    trade[key] = n;
  }
  trade.setup = value('setup');
  trade.notes = value('notes').trim();
  importBusy(true);
  setImportStatus('Saving…');
  try {
    const reply = await desktop.invoke('add_manual_trade', { trade });
    importBusy(false);
    const saved = reply && typeof reply === 'object' && reply.trade ? reply.trade : reply;
    imp.manualSaved = {
      symbol: trade.symbol.toUpperCase(), side: trade.side,
      netPnl: saved && saved.netPnl !== undefined && saved.netPnl !== null ? saved.netPnl : (trade.netPnl ?? 0),
      rowIndex: saved && saved.rowIndex !== undefined ? saved.rowIndex : (reply && reply.rowIndex),
    };
    imp.manualKeep = { date: trade.date, account: trade.account, setup: trade.setup, multiplier: trade.multiplier ?? 1, side: trade.side };
    setImportStatus('');
    try {
      await refreshSnapshot();
    } catch (_) {
      // The dashboard answers its own failure when drawn.
    }
    renderDashboard();
    drawImporter();
    const focus = document.getElementById('manual-journal');
    if (focus) focus.focus();
  } catch (error) {
    importBusy(false);
    setImportStatus(error.message || String(error), true);
    drawImporter();
  }
}

function journalManualTrade() {
  const saved = imp.manualSaved;
  imp.afterClose = () => { if (saved && typeof openJournalCard === 'function') openJournalCard(saved.rowIndex); };
  closeImporter();
}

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
