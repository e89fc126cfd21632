// The Trades page.

wrapGlobal('renderDashboard', 'trades', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'trades') return inner.apply(this, args);
  if (!state.data) return undefined;
  if (typeof drawTradesPage === 'function') drawTradesPage();
  else renderPageFrame('trades');
  return undefined;
});


// ---- The trade detail dialog and the trade's screenshots ----

const SHOT_LIMIT = 12;
const SHOT_MAX_BYTES = 15 * 1024 * 1024;
const SHOT_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const SHOT_PREVIEW_WIDTH = 480;

const tradeShotState = { account: null, loaded: false, loading: null, byRow: new Map(), images: new Map() };
let openTradeId = null;
let tradeDetailOptions = {};

// The row of a trade in the account-wide snapshot, else in the view being drawn.
function findTrade(id) {
  const wanted = Number(id);
  for (const source of [state.full, state.data]) {
    const daily = source && source.dailyTrades && typeof source.dailyTrades === 'object' ? source.dailyTrades : null;
    if (!daily) continue;
    for (const list of Object.values(daily)) {
      if (!Array.isArray(list)) continue;
      const row = list.find((r) => r && Number(r.rowIndex) === wanted);
      if (row) return row;
    }
  }
  return null;
}

function tradeShots(id) {
  return tradeShotState.byRow.get(Number(id)) || [];
}

async function loadScreenshots(force) {
  const account = prefs.account || 'all';
  if (!force && tradeShotState.loaded && tradeShotState.account === account) return;
  if (tradeShotState.loading && tradeShotState.account === account && !force) return tradeShotState.loading;
  tradeShotState.account = account;
  tradeShotState.loading = (async () => {
    try {
      const reply = await desktop.invoke('list_trade_screenshots', { accountId: account });
      const byRow = new Map();
      for (const shot of Array.isArray(reply) ? reply : []) {
        if (!shot || shot.rowIndex === undefined) continue;
        const id = Number(shot.rowIndex);
        if (!byRow.has(id)) byRow.set(id, []);
        byRow.get(id).push(shot);
      }
      tradeShotState.byRow = byRow;
      tradeShotState.loaded = true;
      if (typeof tradesPage !== 'undefined') {
        tradesPage.shots = byRow;
        tradesPage.shotsVersion = (tradesPage.shotsVersion || 0) + 1;
      }
    } finally {
      tradeShotState.loading = null;
    }
  })();
  return tradeShotState.loading;
}

// Switching the account marks the screenshot list unloaded.
const selectAccountBeforeTrades = selectAccount;
selectAccount = async function selectAccount(...args) {
  tradeShotState.loaded = false;
  return selectAccountBeforeTrades.apply(this, args);
};

function screenshotUrl(id, thumb) {
  const key = `${id}|${thumb ? 'thumb' : 'full'}`;
  if (!tradeShotState.images.has(key)) {
    const pending = desktop.invoke('read_trade_screenshot', { id, thumb: Boolean(thumb) }).then((reply) => {
      const url = typeof reply === 'string' ? reply : reply && (reply.dataUrl || reply.image || reply.url);
      if (typeof url !== 'string' || !url.startsWith('data:image/')) throw new Error('Image unavailable');
      return url;
    });
    pending.catch(() => tradeShotState.images.delete(key));
    tradeShotState.images.set(key, pending);
  }
  return tradeShotState.images.get(key);
}

// Gives every image marked with a screenshot id inside `root` its source from the cache.
function fillThumbs(root) {
  for (const img of (root || document).querySelectorAll('img[data-shot-id]:not([src])')) {
    screenshotUrl(img.dataset.shotId, img.dataset.shotSize !== 'full').then((url) => { img.src = url; }).catch(() => {
      const note = document.createElement('span');
      note.className = 'shot-missing';
      note.textContent = 'Image unavailable';
      img.replaceWith(note);
    });
  }
}

function shotStatus(text) {
  const line = document.querySelector('#trade-detail-dialog .trade-detail-status');
  if (line) line.textContent = text || '';
}

function tradeDetailDialog() {
  let dialog = document.getElementById('trade-detail-dialog');
  if (!dialog) {
    dialog = document.createElement('dialog');
    dialog.id = 'trade-detail-dialog';
    dialog.className = 'appearance-dialog trade-detail-dialog';
    dialog.setAttribute('aria-labelledby', 'trade-detail-title');
    dialog.addEventListener('click', (event) => { if (event.target === dialog) dialog.close(); });
    dialog.addEventListener('close', () => {
      openTradeId = null;
      tradeDetailOptions = {};
      if (typeof tradesPage !== 'undefined') tradesPage.editQueue = null;
      document.removeEventListener('paste', onTradePaste);
      if (state.tab === 'trades') renderDashboard();
    });
    document.body.appendChild(dialog);
  }
  return dialog;
}

async function openTradeDetail(id, options = {}) {
  const row = findTrade(id);
  if (!row) return;
  openTradeId = Number(id);
  tradeDetailOptions = { ...options };
  try {
    await loadScreenshots(false);
  } catch (error) {
    desktop.showError(error);
  }
  if (openTradeId !== Number(id)) return;
  const dialog = tradeDetailDialog();
  renderTradeDetail();
  if (!dialog.open) dialog.showModal();
  document.removeEventListener('paste', onTradePaste);
  document.addEventListener('paste', onTradePaste);
  (dialog.querySelector(tradeDetailOptions.edit ? '.trade-edit-form input' : '.trade-detail-close'))?.focus();
}

function tradeFact(label, value) {
  return `<div class="trade-fact"><span>${escapeHtml(label)}</span><b>${value}</b></div>`;
}

function tradeFactsHtml(row) {
  const dec = Number(row.priceDecimals);
  const price = (v) => {
    const n = v === null || v === undefined || v === '' ? null : Number(v);
    if (n === null || !Number.isFinite(n)) return '—';
    return escapeHtml(typeof fmtPrice === 'function' ? fmtPrice(n, dec) : n.toFixed(Math.min(5, Math.max(2, Number.isInteger(dec) ? dec : 2))));
  };
  const qty = row.size ?? row.qty;
  const pending = typeof needsJournal === 'function' ? needsJournal(row) : row.journalled === false || (row.journalled == null && !row.emotionalState);
  return '<div class="trade-facts">' +
    tradeFact('Entry', price(row.entryPrice ?? row.entry)) + tradeFact('Exit', price(row.exitPrice ?? row.exit)) +
    tradeFact('Quantity', qty === null || qty === undefined || qty === '' ? '—' : escapeHtml(String(qty))) +
    tradeFact('Strategy', escapeHtml(String(row.setup || '').trim() || 'Untagged')) +
    tradeFact('Emotional state', escapeHtml(row.emotionalState || '—')) +
    tradeFact('Journal', pending ? '<span class="trade-badge pending">Not journalled</span>' : 'Journalled') + '</div>';
}

function tradeShotsHtml(id) {
  const shots = tradeShots(id);
  const full = shots.length >= SHOT_LIMIT;
  const items = shots.map((shot, i) => {
    const n = i + 1;
    const caption = String(shot.caption || '');
    return `<li class="trade-shot"><button type="button" class="trade-shot-view" data-shot-index="${i}" aria-label="${escapeAttr(`View screenshot ${n}` + (caption ? `: ${caption}` : ''))}">` +
      `<img alt="" data-shot-id="${escapeAttr(shot.id)}" data-shot-size="thumb"></button>` +
      `<input type="text" class="trade-shot-caption" data-shot-id="${escapeAttr(shot.id)}" maxlength="200" placeholder="Add a caption" aria-label="${escapeAttr(`Caption of screenshot ${n}`)}" value="${escapeAttr(caption)}">` +
      `<button type="button" class="link-btn trade-shot-delete" data-shot-id="${escapeAttr(shot.id)}" aria-label="${escapeAttr(`Delete screenshot ${n}`)}">Delete</button></li>`;
  }).join('');
  return `<section class="trade-shots"><h3>Screenshots <small>${shots.length}${full ? ' (limit reached)' : ''}</small></h3>` +
    (items ? `<ul class="trade-shot-grid">${items}</ul>` : '') +
    (full ? '' : '<div class="trade-drop" tabindex="0" role="button" aria-label="Add a screenshot"><p><b>Paste a screenshot</b> (Ctrl+V or ⌘V), drop an image here, or ' +
      '<span class="link-btn trade-choose">choose a file</span></p><small>PNG, JPEG or WebP, up to 15 MB. To capture your chart, use Win+Shift+S on Windows or ⌘⇧4 with Control on a Mac; ' +
      'the screenshot is copied and can be pasted here.</small><input type="file" class="trade-file" accept="image/png,image/jpeg,image/webp" multiple hidden></div>') +
    '</section>';
}

// Draws the open trade; other features wrap this to add their own parts.
function renderTradeDetail(status) {
  const dialog = document.getElementById('trade-detail-dialog');
  const row = openTradeId === null ? null : findTrade(openTradeId);
  if (!dialog || !row) return;
  const account = String(row.accountId ?? row.account ?? '');
  const date = String(row.date || '');
  const pnl = row.pnl === null || row.pnl === undefined ? null : Number(row.pnl);
  const pnlText = pnl === null || !Number.isFinite(pnl) ? '<span class="trade-pnl needs-review">Needs review</span>'
    : `<span class="trade-pnl ${outcomeTone(row.outcome)}">${escapeHtml(fmtPnlRaw(pnl))}</span>${breakevenBadge(row.outcome)}`;
  const nav = typeof tradeDetailNavHtml === 'function' ? tradeDetailNavHtml(openTradeId) : '';
  const editing = Boolean(tradeDetailOptions.edit) && typeof tradeEditFormHtml === 'function';
  const pending = typeof needsJournal === 'function' ? needsJournal(row) : row.journalled === false || (row.journalled == null && !row.emotionalState);
  dialog.innerHTML = '<div class="appearance-head trade-detail-head"><div>' +
    `<div class="importer-eyebrow trade-detail-where" title="${escapeAttr(accountDisplayName(account))}">${escapeHtml(`${accountDisplayName(account)} · ${tradeDayKey(row)} ${date.slice(11, 16)}`)}</div>` +
    `<h2 id="trade-detail-title"><span class="trade-symbol">${escapeHtml(row.symbol || 'Unknown')}</span> <span class="trade-side">${escapeHtml(row.side || '')}</span> ${pnlText}</h2></div>` +
    `${nav}<button type="button" class="icon-btn trade-detail-close" aria-label="Close trade">×</button></div>` +
    (editing ? tradeEditFormHtml(row) : tradeFactsHtml(row)) + tradeShotsHtml(openTradeId) +
    `<p class="account-status trade-detail-status" role="status" aria-live="polite">${escapeHtml(status || '')}</p>` +
    '<div class="dialog-actions trade-detail-actions">' +
    (!editing && typeof tradeEditFormHtml === 'function' ? '<button type="button" class="btn danger-btn trade-delete">Delete trade</button><span class="spacer"></span><button type="button" class="btn trade-edit">Edit trade</button>' : '') +
    '<button type="button" class="btn trade-recap">Daily recap</button>' +
    (pending ? '<button type="button" class="btn accent-btn trade-journal">Journal this trade</button>' : '') + '</div>';
  if (editing && typeof updateTradeEditHint === 'function') updateTradeEditHint(dialog);
  fillThumbs(dialog);
}

function readDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

function decodeImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('This image could not be opened.'));
    img.src = url;
  });
}

// Checks one image file and makes its JPEG preview: the data to store, or the sentence that refuses it.
async function prepareScreenshot(file) {
  if (!SHOT_TYPES.includes(file.type)) throw new Error('Use a PNG, JPEG or WebP image.');
  if (file.size > SHOT_MAX_BYTES) throw new Error('Screenshots can be up to 15 MB.');
  const image = await readDataUrl(file);
  const img = await decodeImage(image);
  const width = img.naturalWidth;
  const height = img.naturalHeight;
  if (!width || !height) throw new Error('This image is empty.');
  const scale = Math.min(1, SHOT_PREVIEW_WIDTH / width);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
  const thumb = canvas.toDataURL('image/jpeg', 0.82);
  if (!thumb.startsWith('data:image/jpeg')) throw new Error('A preview could not be created for this image.');
  return { image, thumb, width, height };
}

async function addScreenshots(files) {
  const id = openTradeId;
  if (id === null || !files.length) return;
  const failures = [];
  let saved = 0;
  for (const file of files) {
    if (tradeShots(id).length + saved >= SHOT_LIMIT) {
      failures.push('A trade can have up to 12 screenshots.');
      break;
    }
    try {
      const prepared = await prepareScreenshot(file);
      shotStatus(`Saving ${file.name || 'screenshot'}…`);
      await desktop.invoke('add_trade_screenshot', { rowIndex: id, ...prepared, caption: '' });
      saved += 1;
    } catch (error) {
      failures.push(errorText(error));
    }
  }
  try {
    await loadScreenshots(true);
  } catch (error) {
    failures.push(errorText(error));
  }
  if (openTradeId !== id) return;
  renderTradeDetail(failures.length ? failures.join(' ') : saved === 1 ? 'Screenshot saved.' : `${saved} screenshots saved.`);
}

function onTradePaste(event) {
  if (openTradeId === null) return;
  const target = event.target;
  if (target && (target.matches?.('input, textarea, select') || target.isContentEditable)) return;
  const files = [...(event.clipboardData ? event.clipboardData.files : [])].filter((f) => f.type.startsWith('image/'));
  event.preventDefault();
  if (!files.length) {
    shotStatus('The clipboard has no image. Copy a screenshot first, then paste.');
    return;
  }
  addScreenshots(files);
}

function openShotViewer(index) {
  const shots = tradeShots(openTradeId);
  if (!shots.length) return;
  document.getElementById('shot-viewer')?.remove();
  const viewer = document.createElement('dialog');
  viewer.id = 'shot-viewer';
  viewer.className = 'appearance-dialog shot-viewer';
  viewer.setAttribute('aria-label', 'Screenshot viewer');
  let at = index;
  const draw = () => {
    const shot = shots[at];
    viewer.innerHTML = `<div class="appearance-head"><p class="shot-viewer-where">${escapeHtml(`${at + 1} of ${shots.length}` + (shot.caption ? ` · ${shot.caption}` : ''))}</p>` +
      '<div><button type="button" class="icon-btn shot-prev" aria-label="Previous screenshot">‹</button>' +
      '<button type="button" class="icon-btn shot-next" aria-label="Next screenshot">›</button>' +
      '<button type="button" class="icon-btn shot-close" aria-label="Close viewer">×</button></div></div>' +
      `<img alt="" data-shot-id="${escapeAttr(shot.id)}" data-shot-size="full">`;
    fillThumbs(viewer);
  };
  const step = (d) => {
    at = (at + d + shots.length) % shots.length;
    draw();
  };
  viewer.addEventListener('click', (event) => {
    if (event.target === viewer || event.target.closest('.shot-close')) viewer.close();
    else if (event.target.closest('.shot-prev')) step(-1);
    else if (event.target.closest('.shot-next')) step(1);
  });
  viewer.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowLeft') step(-1);
    if (event.key === 'ArrowRight') step(1);
  });
  viewer.addEventListener('close', () => viewer.remove());
  document.body.appendChild(viewer);
  draw();
  viewer.showModal();
}

document.addEventListener('click', async (event) => {
  const dialog = event.target.closest && event.target.closest('#trade-detail-dialog');
  if (!dialog) return;
  const t = event.target;
  if (t.closest('.trade-detail-close')) return dialog.close();
  if (t.closest('.trade-choose') || (t.closest('.trade-drop') && !t.closest('input'))) {
    dialog.querySelector('.trade-file')?.click();
    return undefined;
  }
  const view = t.closest('.trade-shot-view');
  if (view) return openShotViewer(Number(view.dataset.shotIndex));
  const del = t.closest('.trade-shot-delete');
  if (del) {
    const shotId = del.dataset.shotId;
    try {
      await desktop.invoke('delete_trade_screenshot', { id: shotId });
      tradeShotState.images.delete(`${shotId}|thumb`);
      tradeShotState.images.delete(`${shotId}|full`);
      await loadScreenshots(true);
      renderTradeDetail('Screenshot deleted.');
    } catch (error) {
      shotStatus(errorText(error));
    }
    return undefined;
  }
  if (t.closest('.trade-recap')) {
    const row = findTrade(openTradeId);
    dialog.close();
    if (row && typeof openDayRecap === 'function') openDayRecap(tradeDayKey(row));
    return undefined;
  }
  if (t.closest('.trade-journal')) {
    const id = openTradeId;
    dialog.close();
    if (typeof openJournalCard === 'function') openJournalCard(id);
    else showToast('This feature is not available yet');
  }
  return undefined;
});

document.addEventListener('change', async (event) => {
  const t = event.target;
  if (!t.closest || !t.closest('#trade-detail-dialog')) return;
  if (t.matches('.trade-file')) {
    const files = [...t.files];
    t.value = '';
    addScreenshots(files);
  } else if (t.matches('.trade-shot-caption')) {
    try {
      await desktop.invoke('update_trade_screenshot', { id: t.dataset.shotId, caption: t.value });
      await loadScreenshots(true);
      shotStatus('Caption saved.');
    } catch (error) {
      shotStatus(errorText(error));
    }
  }
});

document.addEventListener('keydown', (event) => {
  const zone = event.target.closest && event.target.closest('#trade-detail-dialog .trade-drop');
  if (zone && (event.key === 'Enter' || event.key === ' ')) {
    event.preventDefault();
    zone.querySelector('.trade-file')?.click();
  }
});
for (const type of ['dragenter', 'dragover']) {
  document.addEventListener(type, (event) => {
    const zone = event.target.closest && event.target.closest('#trade-detail-dialog .trade-drop');
    if (!zone) return;
    event.preventDefault();
    event.stopPropagation();
    zone.classList.add('is-over');
  }, true);
}
document.addEventListener('dragleave', (event) => {
  const zone = event.target.closest && event.target.closest('#trade-detail-dialog .trade-drop');
  if (zone && !zone.contains(event.relatedTarget)) zone.classList.remove('is-over');
}, true);
document.addEventListener('drop', (event) => {
  const zone = event.target.closest && event.target.closest('#trade-detail-dialog .trade-drop');
  if (!zone) return;
  event.preventDefault();
  event.stopPropagation();
  zone.classList.remove('is-over');
  addScreenshots([...(event.dataTransfer ? event.dataTransfer.files : [])]);
}, true);
