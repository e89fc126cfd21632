// The trade share card in the page: its images, drawing it onto a canvas (off screen first, then copied
// in one step), the trade's Execution level, and the options panel that the share dialog and the
// Showcase's card dialog both show.

import { attrs, classes, html } from '../../core/html.js';
import { defineActions } from '../../core/actions.js';
import { markFocus, restoreFocus } from '../../core/focus.js';
import { tradeDayKey, currencySymbol } from '../../core/format.js';
import { prefs } from '../../core/prefs.js';
import { accountCurrency, snapshot } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { canvasDrawsText, cardFont, cardImage } from '../../recap-card.js';
import { findTrade } from '../../shared/trade-row.js';
import { screenshotUrl } from '../../shared/screenshots.js';
import { contextLabel, tagLabel } from '../journal/tags.js';
import { journalFieldOn, needsJournal } from '../journal/model.js';
import { jc } from '../journal/session-state.js';
import { journalSettings } from '../journal/tags.js';
import { CARD_WIDTH, layoutTradeCard } from './card-layout.js';
import {
  RESULT_COLORS, TRADE_CARD_STYLES, cardStyleKey, shareOptions, sizeColumnName, tradeCardData as cardContent, tradeRMultiple,
} from './share-model.js';

/** The share state: the dialog's open row and chosen screenshot, Execution levels by row, the paint counter. */
export const tradeShare = {
  /** @type {number | null} */ row: null,
  /** @type {string | null} */ shotId: null,
  /** @type {Number | null} */ lastRow: null,
  /** @type {Map<number, number | Promise<number>>} */ execution: new Map(),
  paint: 0,
};

/** The account-wide reply's rows by row index, made once per reply. @type {WeakMap<object, Map<number, any>>} */
const rowsByReply = new WeakMap();

/**
 * A trade of the page's list by its row index, or null. One index per reply keeps a page of many
 * cards from scanning every row for each card.
 * @param {unknown} rowIndex
 */
export function tradeByRow(rowIndex) {
  const full = snapshot.full;
  const daily = full && full.dailyTrades && typeof full.dailyTrades === 'object' ? full.dailyTrades : null;
  if (!daily) return findTrade(rowIndex);
  let index = rowsByReply.get(full);
  if (!index || index.size === 0) {
    index = new Map();
    for (const list of Object.values(daily)) {
      if (!Array.isArray(list)) continue;
      for (const row of list) if (row) index.set(Number(row.rowIndex), row);
    }
    rowsByReply.set(full, index);
  }
  return index.get(Number(rowIndex)) || null;
}

/** What the card needs from the page. @type {import('./share-model.js').ShareEnv} */
const PAGE_ENV = {
  accountCurrency,
  mistakeLabel: tagLabel,
  contextLabel,
  needsJournal,
};

/**
 * The content of a trade's card with the page's labels and currencies.
 * @param {any} trade @param {any} options @param {import('./share-model.js').ShareExtra} [extra]
 */
export function tradeCardData(trade, options, extra = {}) {
  return cardContent(trade, options, extra, PAGE_ENV);
}

/**
 * Waits for the page's fonts, then loads the style's logo pair and the chosen screenshot (a failed
 * image counts as missing).
 * @param {import('./share-model.js').TradeCardData} data
 * @returns {Promise<import('./card-layout.js').CardAssets>}
 */
export async function tradeCardAssets(data) {
  try {
    // The card draws weights the page itself may not have used yet: they are loaded first.
    if (document.fonts && typeof document.fonts.load === 'function') await Promise.all([400, 500, 600, 700].map((w) => document.fonts.load(cardFont(w, 30))));
    if (document.fonts && document.fonts.ready) await document.fonts.ready;
  } catch (_) {
    // drawn in whatever font is there
  }
  const suffix = data.logoDark ? '-dark' : '';
  const shotId = data.shot && data.shot.id ? String(data.shot.id) : '';
  const shotUrl = shotId ? screenshotUrl(shotId, false).catch(() => null) : Promise.resolve(null);
  const [mark, name, shot] = await Promise.all([cardImage(`logo-mark${suffix}.png`), cardImage(`logo-name${suffix}.png`), shotUrl.then(cardImage)]);
  return { mark, name, shot };
}

/**
 * Sizes a canvas and draws the card on it; false when the canvas cannot draw text.
 * @param {HTMLCanvasElement} canvas @param {import('./share-model.js').TradeCardData} data @param {import('./card-layout.js').CardAssets} assets
 */
export function drawTradeCard(canvas, data, assets) {
  if (!canvasDrawsText(canvas)) return false;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  ctx.save();
  const height = Math.ceil(layoutTradeCard(ctx, data, assets, false));
  ctx.restore();
  canvas.width = CARD_WIDTH;
  canvas.height = height;
  ctx.save();
  layoutTradeCard(ctx, data, assets, true, height);
  ctx.restore();
  return true;
}

/**
 * Draws on an off-screen canvas, then copies the result onto the given canvas in one step, so the
 * shown card never flashes half drawn. Answers false when the drawing failed (the canvas is untouched).
 * `width` draws the copy smaller (tiles keep only the pixels they show).
 * @param {HTMLCanvasElement} target @param {(canvas: HTMLCanvasElement) => boolean | Promise<boolean>} drawFn @param {number} [width]
 */
export async function swapCanvas(target, drawFn, width) {
  const scratch = document.createElement('canvas');
  let ok = false;
  try {
    ok = await drawFn(scratch);
  } catch (_) {
    ok = false;
  }
  if (!ok || !scratch.width || !scratch.height) return false;
  const w = width && width < scratch.width ? Math.max(1, Math.round(width)) : scratch.width;
  const h = Math.max(1, Math.round((scratch.height * w) / scratch.width));
  target.width = w;
  target.height = h;
  const ctx = target.getContext('2d');
  if (!ctx) return false;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(scratch, 0, 0, w, h);
  scratch.width = 0;
  scratch.height = 0;
  return true;
}

/** The level 1 to 5 of a trade's entry in its day's journal session, else 0. @param {any} entry */
function executionLevel(entry) {
  const level = Number(entry && entry.grade && entry.grade.level);
  return Number.isFinite(level) && level > 0 ? Math.min(5, Math.round(level)) : 0;
}

/** Whether the journal counts the trade's mindset in its grade. */
function mindsetCounts() {
  try {
    return journalFieldOn('mindset', journalSettings());
  } catch (_) {
    return true;
  }
}

/**
 * Execution levels of several trades, kept per trade once read: 0 while a trade needs journalling, else
 * the grade of the trade's entry in its day's journal session. The journal page's cached sessions answer
 * first; the other trades are asked together in one `journal_cards` read. A failed read is not kept, so
 * the next drawing asks again.
 * @param {any[]} trades
 */
export function askTradeExecutions(trades) {
  /** @type {number[]} */
  const asked = [];
  for (const trade of trades) {
    if (!trade || needsJournal(trade)) continue;
    const row = Number(trade.rowIndex);
    if (tradeShare.execution.has(row) || asked.includes(row)) continue;
    const session = jc.sessions.get(tradeDayKey(trade));
    if (session) {
      const entry = Array.isArray(session.trades) ? session.trades.find((/** @type {any} */ t) => t && Number(t.rowIndex) === row) : null;
      tradeShare.execution.set(row, executionLevel(entry));
    } else asked.push(row);
  }
  if (!asked.length) return;
  const reply = invoke('journal_cards', { accountId: prefs.account || 'all', rowIndices: asked, mindsetOn: mindsetCounts() });
  asked.forEach((row, i) => {
    const pending = reply.then((/** @type {any} */ cards) => executionLevel(Array.isArray(cards) ? cards[i] : null));
    tradeShare.execution.set(row, pending);
    pending.then((level) => {
      if (tradeShare.execution.get(row) === pending) tradeShare.execution.set(row, level);
    }, () => {
      if (tradeShare.execution.get(row) === pending) tradeShare.execution.delete(row);
    });
  });
}

/**
 * A trade's Execution level 1 to 5 (0 while it needs journalling or when it cannot be read).
 * @param {any} trade @returns {Promise<number>}
 */
export async function tradeExecution(trade) {
  if (!trade || needsJournal(trade)) return 0;
  askTradeExecutions([trade]);
  try {
    return await (tradeShare.execution.get(Number(trade.rowIndex)) ?? 0);
  } catch (_) {
    return 0;
  }
}

// ---- the options panel ----

const SIZE_CHOICES = [['size', 'Size'], ['contracts', 'Contracts'], ['lots', 'Lots']];

/** The money choice's label: "$ USD", or the code alone where it is its own symbol. @param {string} currency */
function moneyLabel(currency) {
  const symbol = currencySymbol(currency);
  return !symbol || symbol === currency ? currency : `${symbol} ${currency}`;
}

/**
 * @param {string} key @param {string} label @param {boolean} on @param {{ disabled?: boolean, hint?: string, extra?: any }} [more]
 */
function switchHtml(key, label, on, more = {}) {
  return html`<label class="${classes('sc-switch', more.disabled && 'is-disabled')}"><input type="checkbox" role="switch" data-card-option="${key}" data-on-change="card-option"${attrs({ checked: on, disabled: more.disabled })}><span class="sc-switch-pill" aria-hidden="true"></span><span class="sc-switch-text">${label}${more.hint ? html`<small>${more.hint}</small>` : ''}</span>${more.extra || ''}</label>`;
}

/** The style swatches. @param {any} options */
export function styleSwatchesHtml(options) {
  const current = cardStyleKey(options);
  return html`<fieldset class="sc-styles"><legend>Card style</legend><div class="sc-swatches">${Object.entries(TRADE_CARD_STYLES).map(([key, style]) => html`<button type="button" class="${classes('sc-swatch', key === current && 'is-on')}" data-action="card-style" data-style="${key}" aria-pressed="${String(key === current)}" aria-label="${style.name}" title="${style.name}" style="${`background:linear-gradient(135deg,${style.colors.bg},${style.colors.bgEnd})`}"></button>`)}</div></fieldset>`;
}

/**
 * The options panel for a trade and an options object, with an optional screenshot picker.
 * @param {any} trade @param {any} given @param {{ shots?: any[] }} [more]
 */
export function cardPanelHtml(trade, given, more = {}) {
  const o = shareOptions(given);
  const shots = Array.isArray(more.shots) ? more.shots : [];
  const currency = String(trade.currency || '') || accountCurrency(String(trade.accountId ?? trade.account ?? '')) || 'USD';
  const hasR = tradeRMultiple(trade) !== null;
  const planned = trade.plannedRR !== null && trade.plannedRR !== undefined && Number.isFinite(Number(trade.plannedRR));
  const unjournalled = needsJournal(trade);
  const autoName = sizeColumnName(trade, 'auto');
  const sizeSelect = o.details
    ? html`<label class="sc-size">Size shown as<select data-card-option="sizeLabel" data-on-change="card-option"><option value="auto"${attrs({ selected: o.sizeLabel === 'auto' })}>${`Auto (${autoName})`}</option>${SIZE_CHOICES.map(([v, l]) => html`<option value="${v}"${attrs({ selected: o.sizeLabel === v })}>${l}</option>`)}</select></label>`
    : '';
  const plannedHint = !o.details ? 'Part of Trade details' : !planned ? 'Needs a stop and a target on the trade' : '';
  const shotSwitch = shots.length
    ? switchHtml('shot', 'Screenshot', o.shot)
    : html`<div class="sc-switch sc-add-shot"><span class="sc-switch-text">Screenshot</span><button type="button" class="link-btn" data-action="card-add-shot">Add</button><input type="file" class="sc-shot-file" accept="image/png,image/jpeg,image/webp" data-on-change="card-shot-file" hidden></div>`;
  const units = [['money', moneyLabel(currency)], ['r', 'R'], ['pct', '% move']];
  return html`<div class="sc-options" data-card-options="${JSON.stringify(o)}"><fieldset class="sc-show"><legend>Show on card</legend>${switchHtml('details', 'Trade details', o.details)}${sizeSelect}${
    switchHtml('plannedRR', 'Planned R:R', o.details && planned && o.plannedRR, { disabled: Boolean(plannedHint), hint: plannedHint })}${
    switchHtml('journal', 'Journal notes', !unjournalled && o.journal, { disabled: unjournalled, hint: unjournalled ? 'Journal the trade first' : '' })}${shotSwitch}</fieldset><fieldset class="sc-units"><legend>Show result as</legend><div class="sc-segments">${
    units.map(([key, label]) => {
      const disabled = key === 'r' && !hasR;
      return html`<button type="button" class="${classes('sc-segment', o.unit === key && 'is-on')}" data-action="card-unit" data-unit="${key}" aria-pressed="${String(o.unit === key)}"${attrs({ disabled, title: disabled ? 'Needs a stop on the trade' : null })}>${label}</button>`;
    })}</div>${!hasR ? html`<small class="sc-hint">Needs a stop on the trade</small>` : ''}</fieldset><fieldset class="sc-colors"><legend>Result colour</legend><div class="sc-segments">${
    RESULT_COLORS.map(([key, label]) => html`<button type="button" class="${classes('sc-segment', o.resultColor === key && 'is-on')}" data-action="card-color" data-color="${key}" aria-pressed="${String(o.resultColor === key)}">${label}</button>`)}</div></fieldset>${styleSwatchesHtml(o)}</div>`;
}

/**
 * @typedef {object} CardBinding
 * @property {(options: Record<string, any>) => unknown} save
 * @property {(file: File) => unknown} [addShot]
 */

/** The panels wired to their save functions. @type {WeakMap<Element, CardBinding>} */
const bindings = new WeakMap();

/**
 * Wires an options panel: each change makes a new options object for `save`; "Add" hands the picked
 * file to `addShot`. Focus returns to the control that was used.
 * @param {Element} panel @param {(options: Record<string, any>) => unknown} save @param {(file: File) => unknown} [addShot]
 */
export function bindCardOptions(panel, save, addShot) {
  bindings.set(panel, { save, addShot });
}

/** @param {HTMLElement} el */
function panelOf(el) {
  const root = el.closest('[data-card-panel]');
  const options = el.closest('.sc-options');
  const binding = root ? bindings.get(root) : undefined;
  if (!root || !options || !binding) return null;
  /** @type {Record<string, any>} */
  let current = {};
  try {
    current = JSON.parse(/** @type {HTMLElement} */ (options).dataset.cardOptions || '{}');
  } catch (_) {
    current = {};
  }
  return { root, binding, current };
}

/**
 * Sends a changed options object and asks the next render to focus the same control.
 * @param {HTMLElement} el @param {Record<string, any>} change
 */
function changeOptions(el, change) {
  const found = panelOf(el);
  if (!found) return;
  const next = { ...found.current, ...change };
  const mark = markFocus(el);
  Promise.resolve(found.binding.save(next)).finally(() => restoreFocus(mark));
}

defineActions({
  'card-option': (el) => {
    const input = /** @type {HTMLInputElement | HTMLSelectElement} */ (el);
    const key = input.dataset.cardOption || '';
    if (input instanceof HTMLSelectElement) changeOptions(el, { [key]: input.value });
    else changeOptions(el, { [key]: /** @type {HTMLInputElement} */ (input).checked });
  },
  'card-unit': (el) => {
    const unit = el.dataset.unit || 'money';
    changeOptions(el, { unit, hideMoney: unit !== 'money' });
  },
  'card-color': (el) => changeOptions(el, { resultColor: el.dataset.color || 'tone' }),
  'card-style': (el) => changeOptions(el, { cardStyle: el.dataset.style || 'midnight' }),
  'card-add-shot': (el) => {
    /** @type {HTMLInputElement | null} */ (el.parentElement?.querySelector('.sc-shot-file') || null)?.click();
  },
  'card-shot-file': (el) => {
    const input = /** @type {HTMLInputElement} */ (el);
    const file = input.files && input.files[0];
    input.value = '';
    const found = panelOf(el);
    if (file && found && found.binding.addShot) found.binding.addShot(file);
  },
});
