// The P&L check: the trades the native side could not fully resolve, one editable row each, saved row
// by row through review_trade, which checks and recalculates.

const REVIEW_ISSUES = {
  'pnl-review-required': ['P&L missing', ['side', 'entry', 'exit', 'qty', 'multiplier', 'netPnl']],
  'invalid-broker-net': ['Broker P&L unreadable', ['netPnl']],
  'unknown-side': ['Side missing', ['side']],
  'missing-symbol': ['Symbol missing', ['symbol']],
  'invalid-date': ['Date unreadable', ['entryTime']],
};
const REVIEW_NUMBER_LABELS = { entry: 'Entry price', exit: 'Exit price', qty: 'Quantity', multiplier: 'Multiplier', netPnl: 'Net P&L' };
const REVIEW_HINTS = {
  excluded: 'These trades are left out of your totals. Fill in side, entry, exit, quantity and multiplier to calculate the P&L, or enter the Net P&L your broker reported. A Net P&L of 0 counts as breakeven.',
  counted: 'These trades already count in your totals but are missing details. Their P&L does not change unless you edit the Net P&L.',
};

const pnlReview = { trades: new Map(), tab: 'excluded', saving: new Set() };

function reviewEntries() {
  const source = state.full && Array.isArray(state.full.reviewTrades) ? state.full : state.data;
  return source && Array.isArray(source.reviewTrades) ? source.reviewTrades.filter((e) => e && e.rowIndex !== undefined) : [];
}

function reviewGroups() {
  const entries = reviewEntries().slice().sort((a, b) => (String(a.date) < String(b.date) ? 1 : String(a.date) > String(b.date) ? -1 : 0));
  return {
    excluded: entries.filter((e) => e.pnl === null || e.pnl === undefined),
    counted: entries.filter((e) => e.pnl !== null && e.pnl !== undefined),
  };
}

async function loadReviewTrades() {
  const trades = await desktop.invoke('read_trades', {});
  pnlReview.trades = new Map((Array.isArray(trades) ? trades : []).map((t) => [Number(t.rowIndex), t]));
}

async function openPnlReview() {
  try {
    await loadReviewTrades();
  } catch (error) {
    desktop.showError(error);
    return;
  }
  let dialog = document.getElementById('pnl-review-dialog');
  if (!dialog) {
    dialog = document.createElement('dialog');
    dialog.id = 'pnl-review-dialog';
    dialog.className = 'appearance-dialog pnl-review-dialog';
    dialog.setAttribute('aria-labelledby', 'pnl-review-title');
    dialog.addEventListener('click', (event) => {
      if (event.target === dialog || event.target.closest('.pnl-review-close')) dialog.close();
      const tab = event.target.closest('[data-review-tab]');
      if (tab) {
        pnlReview.tab = tab.dataset.reviewTab;
        drawPnlReview();
      }
      const save = event.target.closest('.review-save');
      if (save) saveReviewRow(save.closest('tr'));
    });
    dialog.addEventListener('input', (event) => { const row = event.target.closest('tr[data-review-row]'); if (row) updateReviewRow(row); });
    dialog.addEventListener('change', (event) => { const row = event.target.closest('tr[data-review-row]'); if (row) updateReviewRow(row); });
    dialog.addEventListener('keydown', (event) => {
      const row = event.target.closest('tr[data-review-row]');
      if (event.key === 'Enter' && row && event.target.matches('input')) {
        event.preventDefault();
        if (!row.querySelector('.review-save').disabled) saveReviewRow(row);
      }
    });
    document.body.appendChild(dialog);
  }
  drawPnlReview();
  if (!dialog.open) dialog.showModal();
  (dialog.querySelector('tr[data-review-row] input, tr[data-review-row] select') || dialog.querySelector('.pnl-review-close')).focus();
}

function reviewField(row, key) {
  const t = pnlReview.trades.get(Number(row.rowIndex)) || {};
  const value = key === 'entryTime' ? t.entryTime || t.date : t[key];
  return value === null || value === undefined ? '' : String(value);
}

function reviewRowHtml(entry) {
  const id = Number(entry.rowIndex);
  const t = pnlReview.trades.get(id) || {};
  const flags = Array.isArray(entry.flags) ? entry.flags.map(String) : [];
  const field = (key, placeholder) => {
    const value = reviewField(entry, key);
    return `<input type="text" data-field="${key}" data-shown="${escapeAttr(value.trim())}" value="${escapeAttr(value)}" placeholder="${escapeAttr(placeholder)}"` +
      ` aria-label="${escapeAttr(placeholder)}"${key === 'symbol' || key === 'entryTime' ? '' : ' inputmode="decimal"'}>`;
  };
  const when = String(t.entryTime || t.date || entry.date || '');
  const day = /^\d{4}-\d{2}-\d{2}/.test(when) ? when.slice(0, 10) : when.slice(0, 16);
  const account = String(t.account ?? '');
  const side = reviewField(entry, 'side');
  const where = day + ((prefs.account || 'all') === 'all' ? ` · ${accountDisplayName(account)}` : '');
  return `<tr data-review-row="${id}"><td class="review-trade">${field('symbol', 'Symbol')}` +
    (flags.includes('invalid-date') ? field('entryTime', 'YYYY-MM-DD HH:MM')
      : `<small title="${escapeAttr(where)}">${escapeHtml(where)}</small>`) +
    `<span class="review-chips">${flags.map((f) => `<span class="trade-badge">${escapeHtml(REVIEW_ISSUES[f] ? REVIEW_ISSUES[f][0] : f)}</span>`).join('')}</span></td>` +
    `<td><select data-field="side" data-shown="${escapeAttr(side.trim())}" aria-label="Side">${[['', '—'], ['Long', 'Long'], ['Short', 'Short']].map(([v, l]) => `<option value="${v}"${v === side ? ' selected' : ''}>${l}</option>`).join('')}</select></td>` +
    ['entry', 'exit', 'qty', 'multiplier'].map((k) => `<td>${field(k, REVIEW_NUMBER_LABELS[k])}</td>`).join('') +
    `<td>${field('netPnl', 'Net P&L')}<small class="review-note"></small></td>` +
    '<td><button type="button" class="btn review-save" disabled>Save</button></td></tr>';
}

function drawPnlReview(status) {
  const dialog = document.getElementById('pnl-review-dialog');
  if (!dialog) return;
  const groups = reviewGroups();
  if (!groups[pnlReview.tab].length) pnlReview.tab = groups.excluded.length ? 'excluded' : 'counted';
  const total = groups.excluded.length + groups.counted.length;
  const both = groups.excluded.length > 0 && groups.counted.length > 0;
  const tab = pnlReview.tab;
  dialog.innerHTML = '<div class="appearance-head"><div><div class="importer-eyebrow">P&amp;L check</div>' +
    `<h2 id="pnl-review-title">${escapeHtml(total ? `${fmtCount(total, 'trade')} to check` : 'All trades checked')}</h2></div>` +
    '<button type="button" class="icon-btn pnl-review-close" aria-label="Close P&amp;L check">×</button></div>' +
    (total ? (both ? '<div class="importer-tabs" role="tablist">' +
      [['excluded', 'Not in totals'], ['counted', 'Missing details']].map(([k, l]) => `<button type="button" role="tab" class="importer-tab${k === tab ? ' active' : ''}" aria-selected="${k === tab}" data-review-tab="${k}">${l} <span class="review-count">${groups[k].length}</span></button>`).join('') + '</div>' : '') +
      `<p class="account-note">${REVIEW_HINTS[tab]}</p><div class="import-table-wrap"><table class="import-table review-table"><thead><tr><th>Trade</th><th>Side</th><th>Entry</th><th>Exit</th><th>Qty</th><th>Multiplier</th><th>Net P&amp;L</th><th>Save</th></tr></thead>` +
      `<tbody>${groups[tab].map(reviewRowHtml).join('')}</tbody></table></div>`
      : '<p>Every trade has a usable P&amp;L and the details it needs.</p><div class="dialog-actions"><button type="button" class="btn pnl-review-close">Close</button></div>') +
    `<p class="account-status pnl-review-status" role="status" aria-live="polite">${escapeHtml(status || '')}</p>`;
  dialog.querySelectorAll('tr[data-review-row]').forEach(updateReviewRow);
}

function reviewValue(row, key) {
  return row.querySelector(`[data-field="${key}"]`)?.value ?? '';
}

function updateReviewRow(row) {
  const id = Number(row.dataset.reviewRow);
  const entry = reviewEntries().find((e) => Number(e.rowIndex) === id) || { flags: [] };
  const fields = [...row.querySelectorAll('[data-field]')];
  const changed = fields.some((f) => f.value.trim() !== f.dataset.shown);
  const saving = pnlReview.saving.has(id);
  const save = row.querySelector('.review-save');
  save.disabled = !changed || saving;
  row.classList.toggle('is-changed', changed);
  const preview = typeof previewTradePnl === 'function'
    ? previewTradePnl(reviewValue(row, 'side'), reviewValue(row, 'entry'), reviewValue(row, 'exit'), reviewValue(row, 'qty'), reviewValue(row, 'multiplier')) : null;
  const net = reviewValue(row, 'netPnl').trim();
  const resolves = net !== '' || preview !== null;
  const pointed = new Set();
  for (const flag of entry.flags || []) {
    const issue = REVIEW_ISSUES[flag];
    if (!issue || (flag === 'pnl-review-required' && resolves)) continue;
    issue[1].forEach((k) => pointed.add(k));
  }
  for (const f of fields) f.classList.toggle('is-missing', pointed.has(f.dataset.field) && f.value.trim() === '');
  const netField = row.querySelector('[data-field="netPnl"]');
  netField.placeholder = preview === null ? 'Net P&L' : fmtPnlRaw(preview);
  const note = row.querySelector('.review-note');
  note.className = 'review-note';
  if (net !== '') note.textContent = '';
  else if (preview !== null) {
    note.textContent = 'Calculated';
    const tone = pnlTone(preview);
    if (tone) note.classList.add(tone);
  } else note.textContent = 'Needs all fields';
}

async function saveReviewRow(row) {
  const dialog = document.getElementById('pnl-review-dialog');
  const status = dialog.querySelector('.pnl-review-status');
  const id = Number(row.dataset.reviewRow);
  const data = {};
  for (const field of row.querySelectorAll('[data-field]')) {
    const key = field.dataset.field;
    const text = field.value.trim();
    if (text === field.dataset.shown) continue;
    if (REVIEW_NUMBER_LABELS[key]) {
      const n = parseTypedNumber(text);
      if (n !== null && !Number.isFinite(n)) {
        setStatusLine(status, `Enter a number for ${REVIEW_NUMBER_LABELS[key]}.`, true);
        field.focus();
        return;
      }
      data[key] = n;
    } else {
      data[key] = text;
    }
  }
  if (!Object.keys(data).length) return;
  const groupsBefore = reviewGroups();
  const tabsBefore = groupsBefore.excluded.length > 0 && groupsBefore.counted.length > 0;
  const save = row.querySelector('.review-save');
  pnlReview.saving.add(id);
  save.disabled = true;
  save.textContent = 'Saving…';
  try {
    await desktop.invoke('review_trade', { rowIndex: id, data });
    await loadReviewTrades();
    await refreshSnapshot();
    renderDashboard();
  } catch (error) {
    pnlReview.saving.delete(id);
    save.textContent = 'Save';
    updateReviewRow(row);
    setStatusLine(status, errorText(error), true);
    return;
  }
  pnlReview.saving.delete(id);
  const symbol = data.symbol || (pnlReview.trades.get(id) || {}).symbol || 'trade';
  const still = reviewEntries().some((e) => Number(e.rowIndex) === id);
  const text = `Saved ${symbol}.` + (still ? ' It still needs a check.' : '');
  const groups = reviewGroups();
  const tabsNow = groups.excluded.length > 0 && groups.counted.length > 0;
  if (!groups[pnlReview.tab].length || tabsBefore !== tabsNow) {
    drawPnlReview(text);
    (dialog.querySelector('tr[data-review-row] input') || dialog.querySelector('.pnl-review-close')).focus();
    return;
  }
  const entry = groups[pnlReview.tab].find((e) => Number(e.rowIndex) === id);
  if (entry) {
    row.outerHTML = reviewRowHtml(entry);
    const fresh = dialog.querySelector(`tr[data-review-row="${id}"]`);
    updateReviewRow(fresh);
    fresh.querySelector('input').focus();
  } else {
    const next = row.nextElementSibling || row.previousElementSibling;
    row.remove();
    (next ? next.querySelector('input') : dialog.querySelector('.pnl-review-close')).focus();
  }
  const total = groups.excluded.length + groups.counted.length;
  dialog.querySelector('#pnl-review-title').textContent = total ? `${fmtCount(total, 'trade')} to check` : 'All trades checked';
  dialog.querySelectorAll('[data-review-tab]').forEach((tab) => { tab.querySelector('.review-count').textContent = String(groups[tab.dataset.reviewTab].length); });
  setStatusLine(status, text);
}
