// The trade share dialog: one trade's card as a live preview beside its options, copied to the
// clipboard or saved as a PNG in Downloads, with a Showcase panel that keeps the trade as a card (the
// card then flies to the sidebar's Showcase tab).

import { defineActions } from '../../core/actions.js';
import { errorText, focusDialogHeading, openDialog, setStatusLine } from '../../core/dialogs.js';
import { attrs, classes, html, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { defineEntry } from '../../core/registry.js';
import { COPY_TEXTS, copyCardImage, exportCardPng } from '../../recap-card.js';
import { fillThumbs, loadScreenshots, prepareScreenshot, saveScreenshotPayload, tradeShots } from '../../shared/screenshots.js';
import { addToShowcase, scTradeCardFor, viewInShowcase } from './card-dialog.js';
import { showDetailPanelSaved } from './detail-panel.js';
import { flyToShowcase } from './flight.js';
import { loadShowcase, showcase } from './page.js';
import {
  bindCardOptions, cardPanelHtml, drawTradeCard, swapCanvas, tradeByRow, tradeCardAssets, tradeCardData, tradeExecution, tradeShare,
} from './share-card.js';
import { shareOptions } from './share-model.js';
import { holdDisabled } from '../../core/focus.js';

const UNDRAWN = 'The preview cannot be drawn in this window.';

/** @returns {HTMLDialogElement | null} */
function shareDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('trade-share-dialog'));
}

/** The device's share options, read with their unit as at page start. */
function shareOptionsPref() {
  return shareOptions(prefs.tradeShare);
}

/** @param {string} text @param {boolean} [isError] */
function status(text, isError) {
  setStatusLine(shareDialog()?.querySelector('.tsh-status'), text, isError);
}

/** The screenshot the card shows: the dialog's choice, else the trade's first. @param {number} row */
function chosenShot(row) {
  const shots = tradeShots(row);
  return shots.find((s) => s && s.id === tradeShare.shotId) || shots[0] || null;
}

/**
 * Opens the share dialog for a trade's row index. Another trade than last time forgets the chosen
 * screenshot.
 * @param {unknown} rowIndex
 */
export async function openTradeShare(rowIndex) {
  const row = Number(rowIndex);
  if (!tradeByRow(row)) return;
  if (tradeShare.lastRow !== row) tradeShare.shotId = null;
  tradeShare.lastRow = row;
  tradeShare.row = row;
  try {
    await loadScreenshots(false);
  } catch (_) {
    // shown without screenshots
  }
  if (tradeShare.row !== row) return;
  let dialog = shareDialog();
  if (dialog && !dialog.open) dialog.remove();
  if (!dialog || !dialog.open) {
    dialog = openDialog({
      className: 'widget-detail-dialog trade-share-dialog',
      labelledBy: 'trade-share-title',
      replace: false,
      content: html``,
      onClose: () => {
        tradeShare.row = null;
        tradeShare.paint += 1;
      },
    });
    dialog.id = 'trade-share-dialog';
  }
  renderTradeShare();
  focusDialogHeading(dialog);
  if (!showcase.page) loadShowcase().then(() => { if (tradeShare.row === row) renderTradeShare(); });
  const trade = tradeByRow(row);
  tradeExecution(trade).then(() => {
    if (tradeShare.row === row) paintShare();
  });
}

/** @param {number} row @param {boolean} inShowcase */
function showcasePanelHtml(row, inShowcase) {
  return html`<fieldset class="${classes('tsh-showcase', inShowcase && 'is-saved')}"><legend>Showcase</legend><canvas class="tsh-thumb" width="84" height="84" aria-hidden="true"></canvas><div>${
    inShowcase
      ? html`<h3>✓ In your Showcase</h3><p>Your gallery of trades worth keeping. It updates with this trade.</p><div class="tsh-showcase-actions"><button type="button" class="btn tsh-panel-save" data-action="tsh-save">Save PNG</button><button type="button" class="btn" data-action="tsh-view" data-row="${row}">View in Showcase</button></div>`
      : html`<h3>Make it a trading card</h3><p>Keep this card in your Showcase: your gallery of best trades and lessons.</p><div class="tsh-showcase-actions"><button type="button" class="btn accent-btn" data-action="tsh-add" data-row="${row}">Add to Showcase</button></div>`
  }</div></fieldset>`;
}

/** @param {number} row @param {any} options */
function shotPickerHtml(row, options) {
  const shots = tradeShots(row);
  if (!options.shot || shots.length < 2) return '';
  const chosen = chosenShot(row);
  return html`<fieldset class="tsh-shots"><legend>Screenshot to show</legend><div class="tsh-shot-list">${shots.map((shot, i) => html`<label class="tsh-shot"><input type="radio" name="tsh-shot" value="${shot.id}" data-on-change="tsh-shot"${attrs({ checked: chosen && chosen.id === shot.id })}><img alt="" data-shot-id="${shot.id}" data-shot-size="thumb"><span>${shot.caption ? String(shot.caption) : `Screenshot ${i + 1}`}</span></label>`)}</div></fieldset>`;
}

/**
 * Draws the dialog; the preview already drawn is put back in place of the new empty one, so it never
 * flashes or jumps.
 * @param {string} [message] @param {boolean} [isError]
 */
export function renderTradeShare(message = '', isError = false) {
  const dialog = shareDialog();
  const row = tradeShare.row;
  const trade = row === null ? null : tradeByRow(row);
  if (!dialog || !trade || row === null) return;
  const options = shareOptionsPref();
  const data = tradeCardData(trade, options, { shot: chosenShot(row) });
  const title = [data.symbol, data.side].filter(Boolean).join(' ');
  const old = /** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.tsh-card'));
  const keep = old && old.dataset.row === String(row) && !old.hidden ? old : null;
  const inShowcase = Boolean(scTradeCardFor(row));
  setHtml(dialog, html`<div class="appearance-head tsh-head"><div><div class="importer-eyebrow">SHARE TRADE</div><h2 id="trade-share-title">${title}</h2></div><button type="button" class="icon-btn tsh-close" data-action="tsh-close" aria-label="Close share">×</button></div><div class="tsh-body"><div class="tsh-preview"><canvas class="tsh-card" width="1080" height="1080" data-row="${row}" role="img" aria-label="${`Share card: ${data.symbol} ${data.side}, ${data.date}, ${data.pnl}`}"></canvas><p class="sc-undrawn" hidden>${UNDRAWN}</p></div><div class="tsh-side"><div data-card-panel id="tsh-panel">${
    cardPanelHtml(trade, options, { shots: tradeShots(row) })}</div>${shotPickerHtml(row, options)}${showcasePanelHtml(row, inShowcase)}</div></div><div class="dialog-actions tsh-actions"><p class="account-status tsh-status" role="status" aria-live="polite"></p><button type="button" class="btn tsh-copy" data-action="tsh-copy">Copy image</button><button type="button" class="btn accent-btn tsh-save" data-action="tsh-save">Save PNG</button></div>`);
  status(message, isError);
  const panel = dialog.querySelector('#tsh-panel');
  if (panel) bindCardOptions(panel, saveShareOptions, (file) => addShareShot(row, file));
  const canvas = /** @type {HTMLCanvasElement} */ (dialog.querySelector('.tsh-card'));
  if (keep) {
    keep.setAttribute('aria-label', canvas.getAttribute('aria-label') || '');
    canvas.replaceWith(keep);
    copyThumb(dialog);
  }
  fillThumbs(dialog);
  paintShare();
}

/** @param {Record<string, any>} options */
function saveShareOptions(options) {
  prefs.tradeShare = shareOptions(options);
  delete prefs.tradeShare.shotId;
  savePrefs();
  renderTradeShare();
}

/** @param {number} row @param {File} file */
async function addShareShot(row, file) {
  status('Saving screenshot…');
  try {
    const prepared = await prepareScreenshot(file);
    const saved = await saveScreenshotPayload(row, prepared);
    await loadScreenshots(true);
    const shots = tradeShots(row);
    tradeShare.shotId = saved && saved.id ? String(saved.id) : shots.length ? String(shots[shots.length - 1].id) : null;
    prefs.tradeShare = { ...shareOptionsPref(), shot: true };
    savePrefs();
    if (tradeShare.row === row) renderTradeShare('Screenshot added.');
  } catch (error) {
    status(errorText(error), true);
  }
}

/** @param {HTMLDialogElement} dialog @param {boolean} drawn */
function setDrawn(dialog, drawn) {
  const canvas = /** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.tsh-card'));
  const note = /** @type {HTMLElement | null} */ (dialog.querySelector('.sc-undrawn'));
  if (canvas) canvas.hidden = !drawn;
  if (note) note.hidden = drawn;
  for (const b of dialog.querySelectorAll('.tsh-copy, .tsh-actions .tsh-save')) holdDisabled(b, !drawn);
}

/** Copies the drawn preview onto the Showcase panel's small card. @param {HTMLDialogElement} dialog */
function copyThumb(dialog) {
  const canvas = /** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.tsh-card'));
  const thumb = /** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.tsh-thumb'));
  if (!canvas || !thumb || !canvas.width || !canvas.height) return;
  const w = 168;
  thumb.width = w;
  thumb.height = Math.round((canvas.height * w) / canvas.width);
  thumb.getContext('2d')?.drawImage(canvas, 0, 0, thumb.width, thumb.height);
}

/** Paints the preview; only the newest paint finishes. */
async function paintShare() {
  tradeShare.paint += 1;
  const paint = tradeShare.paint;
  const row = tradeShare.row;
  const dialog = shareDialog();
  const trade = row === null ? null : tradeByRow(row);
  const canvas = /** @type {HTMLCanvasElement | null} */ (dialog && dialog.querySelector('.tsh-card'));
  if (!dialog || !trade || !canvas || row === null) return;
  const known = tradeShare.execution.get(row);
  const data = tradeCardData(trade, shareOptionsPref(), { shot: chosenShot(row), execution: typeof known === 'number' ? known : 0 });
  const ok = await swapCanvas(canvas, async (scratch) => {
    const assets = await tradeCardAssets(data);
    if (paint !== tradeShare.paint) return false;
    return drawTradeCard(scratch, data, assets);
  });
  if (paint !== tradeShare.paint || !canvas.isConnected) return;
  setDrawn(dialog, ok);
  if (ok) {
    canvas.dataset.painted = String(paint);
    copyThumb(dialog);
  }
}

/** @param {HTMLCanvasElement | null} canvas @param {HTMLButtonElement} button */
async function saveCard(canvas, button) {
  const row = tradeShare.row;
  const trade = row === null ? null : tradeByRow(row);
  if (!canvas || !trade) return;
  holdDisabled(button, true);
  try {
    const data = tradeCardData(trade, shareOptionsPref());
    const saved = await exportCardPng(canvas.toDataURL('image/png'), data.file);
    status(`${saved.where}: ${saved.name}`);
  } catch (error) {
    status(errorText(error), true);
  } finally {
    holdDisabled(button, false);
  }
}

defineActions({
  'trade-share-open': (el) => openTradeShare(el.dataset.row),
  'tsh-close': () => shareDialog()?.close(),
  'tsh-shot': (el) => {
    tradeShare.shotId = /** @type {HTMLInputElement} */ (el).value;
    renderTradeShare();
    /** @type {HTMLElement | null} */ (shareDialog()?.querySelector(`input[name="tsh-shot"][value="${CSS.escape(tradeShare.shotId)}"]`) || null)?.focus();
  },
  'tsh-copy': async () => {
    try {
      await copyCardImage(/** @type {HTMLCanvasElement | null} */ (shareDialog()?.querySelector('.tsh-card') || null));
      status(COPY_TEXTS.done);
    } catch (error) {
      status(errorText(error), true);
    }
  },
  'tsh-save': (el) => saveCard(/** @type {HTMLCanvasElement | null} */ (shareDialog()?.querySelector('.tsh-card') || null), /** @type {HTMLButtonElement} */ (el)),
  'tsh-add': async (el) => {
    const row = Number(el.dataset.row);
    const dialog = shareDialog();
    if (!dialog) return;
    /** @type {[string, boolean] | null} */
    let outcome = null;
    const options = { ...shareOptionsPref(), shotId: chosenShot(row)?.id ?? null };
    const added = await addToShowcase(row, options, (text, isError) => { outcome = [text, Boolean(isError)]; });
    if (tradeShare.row !== row) return;
    if (!added || !scTradeCardFor(row)) {
      if (outcome && outcome[1]) status(outcome[0], true);
      return;
    }
    flyToShowcase(/** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.tsh-thumb')));
    showDetailPanelSaved(row);
    renderTradeShare('Added to your Showcase.');
  },
  'tsh-view': (el) => viewInShowcase(Number(el.dataset.row)),
});

defineEntry('openTradeShare', openTradeShare);
