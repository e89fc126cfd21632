// One Showcase card in a dialog: the card drawn large beside its options (the trade card's panel, or
// the recap-style panel), pinning, the Lesson note, removing the card and its screenshot (both asked
// first), pasting a screenshot onto the card's trade, copying and saving the image; and adding a trade
// to the Showcase, with the Lesson-or-card choice for a losing trade.

import { defineActions } from '../../core/actions.js';
import { errorText, focusDialogHeading, openDialog, setStatusLine } from '../../core/dialogs.js';
import { formatDate } from '../../core/format.js';
import { attrs, classes, html, setHtml } from '../../core/html.js';
import { figureCurrency, money, render, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { openEntry } from '../../core/registry.js';
import { holdDisabled, keepFocus } from '../../core/focus.js';
import { switchTab } from '../../frame/frame.js';
import { COPY_TEXTS, copyCardImage, exportCardPng } from '../../recap-card.js';
import { loadScreenshots, prepareScreenshot, saveScreenshotPayload, tradeShotState, tradeShots } from '../../shared/screenshots.js';
import {
  SC_KIND_LABEL, isLosingTrade, isTradeCard, scAchievement, scFileName, scRecapOptions, scResultText, scTitle, scTradeOptions,
} from './model.js';
import { achMedal } from '../achievements/medal.js';
import { applyShowcasePage, drawShowcaseCard, renderShowcasePage, showcase, showcaseAchievements, showcaseCards } from './page.js';
import { bindCardOptions, cardPanelHtml, styleSwatchesHtml, swapCanvas, tradeByRow } from './share-card.js';

const NOTE_LIMIT = 500;
const DIALOG = '#showcase-dialog';

/** What the open dialog asks before doing: 'remove' or 'shot' while the second click is awaited. */
let asking = '';

/** @returns {HTMLDialogElement | null} */
function cardDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('showcase-dialog'));
}

/** @param {string} id */
function cardById(id) {
  return showcaseCards().find((c) => c.id === id) || null;
}

/** @param {number} n @param {unknown} currency  the card's figures' */
function moneyText(n, currency) {
  return money(n, { sign: true, currency: figureCurrency(currency) });
}

/** @param {any} card */
function resultText(card) {
  return card.style === 'process' ? 'process card' : scResultText(card, moneyText);
}

/** The trade of a trade card when the page's list has it. @param {any} card */
function cardTrade(card) {
  return isTradeCard(card) ? tradeByRow(Number(card.reference)) : null;
}

/** The screenshot a trade card shows, if any. @param {any} card @param {any} trade */
function shownShot(card, trade) {
  const options = scTradeOptions(card.settings);
  if (!options.shot || !trade) return null;
  const shots = tradeShots(trade.rowIndex);
  return shots.find((s) => s && s.id === options.shotId) || shots[0] || null;
}

/**
 * "View in Showcase": the Showcase page with the trade's card open. The dialogs open over the page being
 * left (the trade detail, a share dialog over it, the day it was opened from) close first, the topmost
 * first, so none of them is left behind under the card.
 * @param {number} row
 */
export function viewInShowcase(row) {
  const card = scTradeCardFor(row);
  for (const dialog of [...document.querySelectorAll('dialog[open]')].reverse()) {
    if (dialog instanceof HTMLDialogElement && dialog.open) dialog.close();
  }
  switchTab('showcase');
  if (card) openShowcaseCard(card.id);
}

/**
 * Opens a card in the dialog.
 * @param {string} id
 */
export function openShowcaseCard(id) {
  const card = cardById(id);
  if (!card) return;
  showcase.detail = id;
  asking = '';
  let dialog = cardDialog();
  if (dialog && !dialog.open) dialog.remove();
  if (!dialog || !dialog.open) {
    dialog = openDialog({
      className: 'widget-detail-dialog showcase-dialog',
      labelledBy: 'showcase-dialog-title',
      replace: false,
      content: html``,
      onClose: () => {
        showcase.detail = null;
        showcase.paint += 1;
        document.removeEventListener('paste', onCardPaste);
      },
    });
    dialog.id = 'showcase-dialog';
  }
  renderShowcaseCard();
  document.removeEventListener('paste', onCardPaste);
  document.addEventListener('paste', onCardPaste);
  focusDialogHeading(dialog);
  if (isTradeCard(card)) {
    loadScreenshots(false).then(() => {
      if (showcase.detail === id) renderShowcaseCard();
    }).catch(() => {});
  }
}

/** @param {any} card */
function earnedHtml(card) {
  const badges = Array.isArray(card.badges) ? card.badges : [];
  const entries = badges.map((/** @type {string} */ id) => scAchievement(showcaseAchievements(), id)).filter(Boolean);
  if (!entries.length) return '';
  return html`<section class="sc-earned"><h3>Earned here</h3><ul>${entries.map((/** @type {any} */ a) => html`<li><button type="button" class="ach-recent-row" data-action="ach-view" data-id="${a.id}">${achMedal(a, 'small', a.tier || 'won')}<span><b>${a.title}</b><small>${a.unlocked ? formatDate(String(a.unlocked), 'long') : ''}</small></span></button></li>`)}</ul></section>`;
}

/** @param {string} key @param {string} label @param {boolean} on @param {string} [hint] @param {string} [action] */
function recapSwitch(key, label, on, hint, action = 'card-option') {
  return html`<label class="sc-switch"><input type="checkbox" role="switch" data-card-option="${key}" data-on-change="${action}"${attrs({ checked: on })}><span class="sc-switch-pill" aria-hidden="true"></span><span class="sc-switch-text">${label}${hint ? html`<small>${hint}</small>` : ''}</span></label>`;
}

/** The panel of recap cards and of trade cards whose trade is gone. @param {any} card */
function recapPanelHtml(card) {
  const o = scRecapOptions(card.settings);
  const process = card.style === 'process';
  const results = !process && (card.kind === 'weekly' || card.kind === 'monthly');
  const label = card.recap && card.recap.label ? String(card.recap.label) : scTitle(card);
  return html`<div class="sc-options" data-card-options="${JSON.stringify(o)}"><fieldset class="sc-show"><legend>Show on card</legend>${
    results ? recapSwitch('hideMoney', 'Dollar amounts', o.hideMoney !== true, '', 'sc-money') : ''}${
    process ? '' : recapSwitch('best', 'Best trade', o.best !== false)}${
    process ? '' : recapSwitch('pills', 'Journal figures', o.pills !== false, 'Discipline and clean trades')}${
    recapSwitch('name', 'Your name', o.name !== false, 'From My workspace')}<p class="sc-fixed"><span>Card</span><b>${`${process ? 'Process' : 'Results'} · ${label}`}</b></p></fieldset>${styleSwatchesHtml(o)}</div>`;
}

/** @param {any} card @param {any} trade */
function tradeSideHtml(card, trade) {
  const options = scTradeOptions(card.settings);
  const shots = tradeShots(trade.rowIndex);
  const shot = shownShot(card, trade);
  const shotRow = shot
    ? html`<button type="button" class="${classes('btn sc-shot-delete', asking === 'shot' && 'danger-btn')}" data-action="sc-shot-delete">${asking === 'shot' ? 'Delete it from the trade?' : 'Delete screenshot'}</button>`
    : html`<p class="sc-hint">Paste a screenshot with Ctrl+V to add it.</p>`;
  const lesson = card.kind === 'lesson'
    ? html`<form class="sc-note" data-on-submit="sc-note-save"><label for="sc-note-text">Lesson</label><textarea id="sc-note-text" rows="3" maxlength="${NOTE_LIMIT}">${card.note || ''}</textarea><button type="submit" class="btn">Save note</button></form>`
    : '';
  return html`<div data-card-panel id="sc-card-panel">${cardPanelHtml(trade, options, { shots })}</div>${shotRow}${lesson}`;
}

/**
 * Draws the open card's dialog with a status line; a drawn canvas is kept in place so the card never flashes.
 * @param {string} [status] @param {boolean} [isError]
 */
export function renderShowcaseCard(status = '', isError = false) {
  const dialog = cardDialog();
  const card = showcase.detail ? cardById(showcase.detail) : null;
  if (!dialog || !card) return;
  const trade = cardTrade(card);
  const kind = SC_KIND_LABEL[card.kind] || 'Card';
  const title = scTitle(card);
  const old = /** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.sc-dialog-canvas'));
  const keep = old && old.dataset.cardId === card.id && !old.hidden ? old : null;
  const opener = isTradeCard(card) ? 'Open trade' : `Open ${card.kind} recap`;
  // A redraw (the screenshots coming in, a change saved) keeps the focus on the control that had it.
  keepFocus(dialog, () => setHtml(dialog, html`<div class="appearance-head sc-dialog-head"><div><div class="importer-eyebrow">${kind.toUpperCase()}</div><h2 id="showcase-dialog-title">${title}</h2></div><button type="button" class="icon-btn sc-dialog-close" data-action="sc-dialog-close" aria-label="Close card">×</button></div><div class="sc-dialog-body"><div class="sc-dialog-card"><canvas class="sc-dialog-canvas" data-card-id="${card.id}" aria-label="${`${kind} card: ${title}, ${resultText(card)}`}" role="img" hidden></canvas><p class="sc-undrawn" hidden>The card cannot be drawn in this window.</p></div><div class="sc-dialog-side">${
    trade ? tradeSideHtml(card, trade) : html`<div data-card-panel id="sc-card-panel">${recapPanelHtml(card)}</div>`}${earnedHtml(card)}</div></div><div class="dialog-actions sc-dialog-actions"><button type="button" class="${classes('btn sc-pin-btn', card.pinned && 'is-on')}" data-action="sc-pin" aria-pressed="${String(Boolean(card.pinned))}">${
    card.pinned ? '📌 Pinned' : 'Pin'}</button>${!isTradeCard(card) || trade ? html`<button type="button" class="btn sc-open-source" data-action="${isTradeCard(card) ? 'sc-open-trade' : 'sc-open-recap'}">${opener}</button>` : ''}<button type="button" class="${classes('btn sc-remove', asking === 'remove' && 'danger-btn')}" data-action="sc-remove">${
    asking === 'remove' ? 'Remove card?' : 'Remove'}</button><p class="account-status sc-dialog-status" role="status" aria-live="polite"></p><span class="spacer"></span><button type="button" class="btn sc-copy" data-action="sc-copy" disabled>Copy</button><button type="button" class="btn accent-btn sc-save" data-action="sc-save" disabled>Save PNG</button></div>`));
  setStatusLine(dialog.querySelector('.sc-dialog-status'), status, isError);
  const panel = dialog.querySelector('#sc-card-panel');
  if (panel) {
    bindCardOptions(panel, (settings) => showcaseCommand('update_showcase_card', { id: card.id, settings }, 'Card updated.'),
      trade ? (file) => addShotToCard(card.id, trade.rowIndex, file) : undefined);
  }
  const canvas = /** @type {HTMLCanvasElement} */ (dialog.querySelector('.sc-dialog-canvas'));
  if (keep) {
    canvas.replaceWith(keep);
    keep.setAttribute('aria-label', canvas.getAttribute('aria-label') || '');
    setDrawn(dialog, true);
  }
  paintCard(card);
}

/** @param {HTMLDialogElement} dialog @param {boolean} drawn */
function setDrawn(dialog, drawn) {
  const canvas = /** @type {HTMLCanvasElement | null} */ (dialog.querySelector('.sc-dialog-canvas'));
  const note = /** @type {HTMLElement | null} */ (dialog.querySelector('.sc-undrawn'));
  if (canvas) canvas.hidden = !drawn;
  if (note) note.hidden = drawn;
  for (const button of dialog.querySelectorAll('.sc-copy, .sc-save')) holdDisabled(button, !drawn);
}

/** Paints the open card, only the newest request finishing. @param {any} card */
async function paintCard(card) {
  showcase.paint += 1;
  const paint = showcase.paint;
  const dialog = cardDialog();
  const canvas = /** @type {HTMLCanvasElement | null} */ (dialog && dialog.querySelector('.sc-dialog-canvas'));
  if (!dialog || !canvas) return;
  const ok = await swapCanvas(canvas, (scratch) => (paint === showcase.paint ? drawShowcaseCard(scratch, card) : false));
  if (paint !== showcase.paint || !canvas.isConnected) return;
  setDrawn(dialog, ok);
}

/**
 * Sends a card command; its payload replaces the page's. The dialog shows the message (or closes, for
 * a removal) and the page is drawn again; a failure shows its text in the status line only.
 * @param {string} command @param {Record<string, unknown>} args @param {string} message @param {boolean} [closes]
 */
export async function showcaseCommand(command, args, message, closes = false) {
  try {
    const page = await invoke(command, args);
    applyShowcasePage(page);
  } catch (error) {
    setStatusLine(cardDialog()?.querySelector('.sc-dialog-status'), errorText(error), true);
    return false;
  }
  asking = '';
  if (closes) cardDialog()?.close();
  else renderShowcaseCard(message);
  if (state.tab === 'showcase') renderShowcasePage();
  return true;
}

/** @param {string} text @param {boolean} [isError] */
function status(text, isError) {
  setStatusLine(cardDialog()?.querySelector('.sc-dialog-status'), text, isError);
}

/**
 * Saves an image as a new screenshot of the card's trade and shows it on the card.
 * @param {string} id @param {number} rowIndex @param {File} file
 */
async function addShotToCard(id, rowIndex, file) {
  status('Saving screenshot…');
  try {
    const prepared = await prepareScreenshot(file);
    const saved = await saveScreenshotPayload(rowIndex, prepared);
    await loadScreenshots(true);
    const shots = tradeShots(rowIndex);
    const shotId = saved && saved.id ? String(saved.id) : shots.length ? String(shots[shots.length - 1].id) : null;
    const card = cardById(id);
    if (!card) return;
    await showcaseCommand('update_showcase_card', { id, settings: { ...scTradeOptions(card.settings), shot: true, shotId } }, 'Screenshot added to the card.');
  } catch (error) {
    status(errorText(error), true);
  }
}

/** A pasted image goes onto the open trade card's trade (not while typing in a field). @param {ClipboardEvent} event */
function onCardPaste(event) {
  const dialog = cardDialog();
  const card = showcase.detail ? cardById(showcase.detail) : null;
  if (!dialog || !dialog.open || !card) return;
  const trade = cardTrade(card);
  if (!trade) return;
  const target = /** @type {HTMLElement | null} */ (event.target);
  if (target && (target.matches?.('input, textarea, select') || target.isContentEditable)) return;
  const file = [...(event.clipboardData ? event.clipboardData.files : [])].find((f) => f.type.startsWith('image/'));
  if (!file) return;
  event.preventDefault();
  addShotToCard(card.id, trade.rowIndex, file);
}

defineActions({
  'sc-open': (el) => openShowcaseCard(el.dataset.card || ''),
  'sc-dialog-close': () => cardDialog()?.close(),
  'sc-pin': () => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    if (!card) return;
    const pinned = !card.pinned;
    return showcaseCommand('update_showcase_card', { id: card.id, pinned }, pinned ? 'Pinned to the top of your Showcase.' : 'Unpinned.');
  },
  'sc-remove': () => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    if (!card) return;
    if (asking !== 'remove') {
      asking = 'remove';
      renderShowcaseCard(card.auto ? 'Removed cards are not added again.' : 'You can add the trade again later.');
      /** @type {HTMLElement | null} */ (cardDialog()?.querySelector('.sc-remove') || null)?.focus();
      return;
    }
    return showcaseCommand('remove_showcase_card', { id: card.id }, '', true);
  },
  'sc-shot-delete': async () => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    const trade = card ? cardTrade(card) : null;
    const shot = card && trade ? shownShot(card, trade) : null;
    if (!card || !shot) return;
    if (asking !== 'shot') {
      asking = 'shot';
      renderShowcaseCard('The screenshot is deleted from the trade as well.');
      /** @type {HTMLElement | null} */ (cardDialog()?.querySelector('.sc-shot-delete') || null)?.focus();
      return;
    }
    try {
      await invoke('delete_trade_screenshot', { id: shot.id });
      tradeShotState.images.delete(`${shot.id}|thumb`);
      tradeShotState.images.delete(`${shot.id}|full`);
      await loadScreenshots(true);
    } catch (error) {
      status(errorText(error), true);
      return;
    }
    const settings = { ...scTradeOptions(card.settings) };
    delete settings.shotId;
    await showcaseCommand('update_showcase_card', { id: card.id, settings }, 'Screenshot deleted.');
  },
  'sc-note-save': (el, event) => {
    event.preventDefault();
    const card = showcase.detail ? cardById(showcase.detail) : null;
    const text = /** @type {HTMLTextAreaElement | null} */ (el.querySelector('textarea'));
    if (!card || !text) return;
    return showcaseCommand('update_showcase_card', { id: card.id, note: text.value }, 'Note saved.');
  },
  'sc-money': (el) => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    if (!card) return;
    const shown = /** @type {HTMLInputElement} */ (el).checked;
    const settings = { ...scRecapOptions(card.settings), hideMoney: !shown };
    return showcaseCommand('update_showcase_card', { id: card.id, settings }, shown ? 'Dollar amounts shown.' : 'Dollar amounts hidden.')
      .then(() => /** @type {HTMLElement | null} */ (cardDialog()?.querySelector('[data-on-change="sc-money"]') || null)?.focus());
  },
  'sc-open-trade': () => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    cardDialog()?.close();
    if (card && isTradeCard(card)) openEntry('openTradeDetail', Number(card.reference));
  },
  'sc-open-recap': () => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    cardDialog()?.close();
    if (card && !isTradeCard(card)) openEntry('openRecap', card.kind, String(card.reference || ''));
  },
  'sc-copy': async () => {
    const canvas = /** @type {HTMLCanvasElement | null} */ (cardDialog()?.querySelector('.sc-dialog-canvas') || null);
    try {
      await copyCardImage(canvas);
      status(COPY_TEXTS.done);
    } catch (error) {
      status(errorText(error), true);
    }
  },
  'sc-save': async (el) => {
    const card = showcase.detail ? cardById(showcase.detail) : null;
    const canvas = /** @type {HTMLCanvasElement | null} */ (cardDialog()?.querySelector('.sc-dialog-canvas') || null);
    if (!card || !canvas) return;
    const button = /** @type {HTMLButtonElement} */ (el);
    holdDisabled(button, true);
    try {
      const saved = await exportCardPng(canvas.toDataURL('image/png'), scFileName(card));
      status(`${saved.where}: ${saved.name}`);
    } catch (error) {
      status(errorText(error), true);
    } finally {
      holdDisabled(button, false);
    }
  },
});

// ---- adding a trade ----

/** @typedef {(text: string, isError?: boolean) => void} AddReport */

/**
 * Adds a trade to the Showcase. A trade not in the page's list is ignored; a losing trade asks for
 * Lesson or Trade card first.
 * @param {number} rowIndex @param {Record<string, any>} options @param {AddReport} report
 * @returns {Promise<boolean>} whether a card was added
 */
export async function addToShowcase(rowIndex, options, report) {
  const trade = tradeByRow(rowIndex);
  if (!trade) return false;
  if (isLosingTrade(trade)) return openAddDialog(trade, options, report);
  try {
    applyShowcasePage(await invoke('add_to_showcase', { rowIndex: Number(rowIndex), kind: 'trade', settings: options, note: null }));
  } catch (error) {
    report(errorText(error), true);
    return false;
  }
  report('Added to your Showcase.');
  if (state.tab === 'showcase') render('refresh');
  return true;
}

/** The card of a trade, if the Showcase holds one (a Lesson first). @param {number} rowIndex */
export function scTradeCardFor(rowIndex) {
  const cards = showcaseCards().filter((c) => isTradeCard(c) && Number(c.reference) === Number(rowIndex));
  return cards.find((c) => c.kind === 'lesson') || cards[0] || null;
}

/**
 * The Lesson-or-card dialog; answers whether a card was added.
 * @param {any} trade @param {Record<string, any>} options @param {AddReport} report
 * @returns {Promise<boolean>}
 */
function openAddDialog(trade, options, report) {
  const rowIndex = Number(trade.rowIndex);
  const existing = showcaseCards().filter((c) => isTradeCard(c) && Number(c.reference) === rowIndex);
  const lessonCard = existing.find((c) => c.kind === 'lesson');
  const lessonFirst = !existing.some((c) => c.kind !== 'lesson');
  const symbol = String(trade.symbol || '').trim() || 'trade';
  return new Promise((resolve) => {
    let added = false;
    const dialog = openDialog({
      className: 'appearance-dialog showcase-add-dialog',
      labelledBy: 'showcase-add-title',
      replace: false,
      content: html`<form class="sc-add-form" data-on-submit="sc-add-submit" data-on-change="sc-add-kind"><div class="appearance-head"><h2 id="showcase-add-title">${`Add ${symbol} to your Showcase`}</h2><button type="button" class="icon-btn" data-action="sc-add-close" aria-label="Close">×</button></div><fieldset class="sc-add-kinds"><legend>Card</legend><label class="sc-add-kind"><input type="radio" name="sc-add-kind" value="lesson"${attrs({ checked: lessonFirst })}><span><b>Lesson</b><small>A losing trade with what it taught you</small></span></label><label class="sc-add-kind"><input type="radio" name="sc-add-kind" value="trade"${attrs({ checked: !lessonFirst })}><span><b>Trade card</b><small>The trade as shared, no note</small></span></label></fieldset><label class="sc-add-note"${attrs({ hidden: !lessonFirst })}>What did this trade teach you?<textarea rows="3" maxlength="${NOTE_LIMIT}" placeholder="e.g. Wait for the retest before adding size">${lessonCard ? lessonCard.note || '' : ''}</textarea></label><p class="account-status sc-add-status" role="status" aria-live="polite"></p><div class="dialog-actions"><button type="button" class="btn" data-action="sc-add-close">Cancel</button><button type="submit" class="btn accent-btn">Add to Showcase</button></div></form>`,
      focus: lessonFirst ? 'textarea' : 'input[value="trade"]',
      onClose: () => resolve(added),
    });
    dialog.dataset.rowIndex = String(rowIndex);
    addRequests.set(dialog, {
      options,
      done: (/** @type {string} */ kind) => {
        added = true;
        report(kind === 'lesson' ? 'Saved to your Showcase as a Lesson.' : 'Added to your Showcase.');
        dialog.close();
        if (state.tab === 'showcase') render('refresh');
      },
    });
  });
}

/** @type {WeakMap<Element, { options: Record<string, any>, done: (kind: string) => void }>} */
const addRequests = new WeakMap();

defineActions({
  'sc-add-close': (el) => /** @type {HTMLDialogElement | null} */ (el.closest('dialog'))?.close(),
  'sc-add-kind': (el) => {
    const form = /** @type {HTMLFormElement} */ (el);
    const lesson = /** @type {HTMLInputElement | null} */ (form.querySelector('input[value="lesson"]'));
    const note = /** @type {HTMLElement | null} */ (form.querySelector('.sc-add-note'));
    if (note && lesson) note.hidden = !lesson.checked;
  },
  'sc-add-submit': async (el, event) => {
    event.preventDefault();
    const dialog = el.closest('dialog');
    const request = dialog ? addRequests.get(dialog) : undefined;
    if (!dialog || !request) return;
    const form = /** @type {HTMLFormElement} */ (el);
    const kind = /** @type {HTMLInputElement | null} */ (form.querySelector('input[name="sc-add-kind"]:checked'))?.value === 'lesson' ? 'lesson' : 'trade';
    const note = kind === 'lesson' ? /** @type {HTMLTextAreaElement} */ (form.querySelector('textarea')).value : null;
    try {
      applyShowcasePage(await invoke('add_to_showcase', { rowIndex: Number(/** @type {HTMLElement} */ (dialog).dataset.rowIndex), kind, settings: request.options, note }));
    } catch (error) {
      setStatusLine(form.querySelector('.sc-add-status'), errorText(error), true);
      return;
    }
    request.done(kind);
  },
});
