// The trade detail's Showcase panel, after the trade's facts: a small tilted copy of the trade's share
// card (drawn at full size and shown small, so its "Save PNG" saves the whole image), and either "Add to
// Showcase" or, once the trade has a card, "Save PNG" and "View in Showcase".

import { defineActions } from '../../core/actions.js';
import { errorText, setStatusLine } from '../../core/dialogs.js';
import { classes, html, setHtml } from '../../core/html.js';
import { prefs } from '../../core/prefs.js';
import { addHook } from '../../core/registry.js';
import { exportCardPng } from '../../recap-card.js';
import { tradeShots } from '../../shared/screenshots.js';
import { addToShowcase, scTradeCardFor, viewInShowcase } from './card-dialog.js';
import { flyToShowcase } from './flight.js';
import { loadShowcase, showcase } from './page.js';
import { drawTradeCard, swapCanvas, tradeByRow, tradeCardAssets, tradeCardData, tradeShare } from './share-card.js';
import { shareOptions } from './share-model.js';
import { holdDisabled } from '../../core/focus.js';

/** The card drawn for the panel, kept across redraws of the detail while the trade and options stay. */
const drawn = { key: '', /** @type {HTMLCanvasElement | null} */ canvas: null, paint: 0 };

/** The options the panel's card is drawn with: the device's share options and the trade's first screenshot. @param {number} row */
function panelOptions(row) {
  const shot = tradeShots(row)[0] || null;
  return { options: { ...shareOptions(prefs.tradeShare), shotId: shot ? shot.id : null }, shot };
}

/** @param {number} row @param {boolean} inShowcase */
export function detailPanelHtml(row, inShowcase) {
  return html`<fieldset class="${classes('td-showcase', inShowcase && 'is-saved')}" data-row="${row}"><legend>Showcase</legend><canvas class="td-card" width="1080" height="1080" aria-hidden="true"></canvas><div>${
    inShowcase
      ? html`<h3>✓ In your Showcase</h3><p>Your gallery of trades worth keeping. It updates with this trade.</p><div class="td-showcase-actions"><button type="button" class="btn td-showcase-save" data-action="td-showcase-save" data-row="${row}">Save PNG</button><button type="button" class="btn" data-action="td-showcase-view" data-row="${row}" data-open-showcase>View in Showcase</button></div>`
      : html`<h3>Make it a trading card</h3><p>Keep this card in your Showcase: your gallery of best trades and lessons.</p><div class="td-showcase-actions"><button type="button" class="btn accent-btn" data-action="td-showcase-add" data-row="${row}">Add to Showcase</button></div>`
  }</div></fieldset>`;
}

/** Draws the panel's card at full size; a redraw with the same trade and options puts the drawn one back. @param {HTMLCanvasElement} canvas @param {number} row */
async function paintPanelCard(canvas, row) {
  const trade = tradeByRow(row);
  if (!trade) return;
  const { options, shot } = panelOptions(row);
  const known = tradeShare.execution.get(row);
  const data = tradeCardData(trade, options, { shot, execution: typeof known === 'number' ? known : 0 });
  const key = JSON.stringify([row, data]);
  if (drawn.key === key && drawn.canvas && drawn.canvas !== canvas) {
    canvas.replaceWith(drawn.canvas);
    return;
  }
  drawn.paint += 1;
  const paint = drawn.paint;
  const ok = await swapCanvas(canvas, async (scratch) => {
    const assets = await tradeCardAssets(data);
    return paint === drawn.paint && drawTradeCard(scratch, data, assets);
  });
  if (paint !== drawn.paint) return;
  canvas.hidden = !ok;
  if (ok) Object.assign(drawn, { key, canvas });
}

/** @param {HTMLDialogElement} dialog @param {number} row */
function placePanel(dialog, row) {
  dialog.querySelector('.td-showcase')?.remove();
  const holder = document.createElement('div');
  setHtml(holder, detailPanelHtml(row, Boolean(scTradeCardFor(row))));
  const panel = /** @type {HTMLElement} */ (holder.firstElementChild);
  const before = dialog.querySelector('.trade-shots') || dialog.querySelector('.trade-detail-status');
  if (before) before.before(panel);
  else dialog.append(panel);
  paintPanelCard(/** @type {HTMLCanvasElement} */ (panel.querySelector('.td-card')), row);
}

// Each draw of a trade's detail (outside editing) gets the panel; the Showcase's payload is read first
// when the page has none yet, so the panel knows whether the trade is in it.
addHook('tradeDetailDrawn', 'showcase-panel', (/** @type {HTMLDialogElement} */ dialog, /** @type {number} */ row, /** @type {boolean} */ editing) => {
  if (editing || !tradeByRow(row)) return;
  placePanel(dialog, row);
  if (!showcase.page) {
    loadShowcase().then(() => {
      if (dialog.open && dialog.querySelector('.td-showcase') && scTradeCardFor(row)) placePanel(dialog, row);
    });
  }
});

/**
 * Shows the panel of an open trade detail as saved, with the way to the Showcase, once the trade is in
 * it (added from the panel, or from the share dialog opened over the detail). Its drawn card stays where
 * it is: a canvas moved to another parent is not painted again by the window's web view.
 * @param {number} row
 */
export function showDetailPanelSaved(row) {
  for (const panel of document.querySelectorAll(`dialog[open] .td-showcase[data-row="${row}"]:not(.is-saved)`)) {
    const holder = document.createElement('div');
    setHtml(holder, detailPanelHtml(row, true));
    const saved = holder.querySelector('.td-showcase > div');
    if (!panel.lastElementChild || !saved) continue;
    panel.lastElementChild.replaceWith(saved);
    panel.classList.add('is-saved', 'is-added');
  }
}

/** @param {Element} el @param {string} text @param {boolean} [isError] */
function detailStatus(el, text, isError) {
  setStatusLine(el.closest('dialog')?.querySelector('.trade-detail-status'), text, isError);
}

defineActions({
  'td-showcase-add': async (el) => {
    const row = Number(el.dataset.row);
    const dialog = el.closest('dialog');
    const { options } = panelOptions(row);
    /** @type {[string, boolean] | null} */
    let outcome = null;
    const added = await addToShowcase(row, options, (text, isError) => { outcome = [text, Boolean(isError)]; });
    if (!dialog || !dialog.open) return;
    if (!added || !scTradeCardFor(row)) {
      if (outcome && outcome[1]) detailStatus(el, outcome[0], true);
      return;
    }
    flyToShowcase(/** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.td-showcase .td-card')));
    showDetailPanelSaved(row);
    dialog.querySelector('.trade-detail-actions .trade-share')?.remove();
    setStatusLine(dialog.querySelector('.trade-detail-status'), 'Added to your Showcase.');
  },
  'td-showcase-save': async (el) => {
    const row = Number(el.dataset.row);
    const button = /** @type {HTMLButtonElement} */ (el);
    const canvas = /** @type {HTMLCanvasElement | null} */ (el.closest('.td-showcase')?.querySelector('.td-card') || null);
    const trade = tradeByRow(row);
    if (!canvas || canvas.hidden || !trade) return;
    holdDisabled(button, true);
    try {
      const saved = await exportCardPng(canvas.toDataURL('image/png'), tradeCardData(trade, panelOptions(row).options).file);
      detailStatus(el, `${saved.where}: ${saved.name}`);
    } catch (error) {
      detailStatus(el, errorText(error), true);
    } finally {
      holdDisabled(button, false);
    }
  },
  'td-showcase-view': (el) => viewInShowcase(Number(el.dataset.row)),
});
