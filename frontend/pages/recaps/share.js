// The recap share cards in the page: drawing a Results or Process card onto a canvas, the share section
// of the guided recap (the card, Results / Process and "Hide $ amounts" for a week or month, Download,
// Copy and, for a day, "Add to Showcase") and what its buttons do. The choice of style and hidden money
// is kept in `prefs.recapShare`. `read_recap_card` is read once per flow and kept on it.

import { defineActions } from '../../core/actions.js';
import { errorText, setStatusLine } from '../../core/dialogs.js';
import { attrs, classes, html } from '../../core/html.js';
import { holdDisabled, holdWhile } from '../../core/focus.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { moneyPrefix } from '../../core/format.js';
import { figureCurrency, money } from '../../core/state.js';
import { figureCurrencyNoteHtml } from '../../frame/notices.js';
import { invoke } from '../../core/transport.js';
import { COPY_TEXTS, canvasDrawsText, cardFont, cardImage, copyCardImage, exportCardPng } from '../../recap-card.js';
import { workspaceName } from '../../shared/workspace-name.js';
import { MINDSET_OPTIONS } from '../journal/model.js';
import { applyShowcasePage, showcaseCards } from '../showcase/store.js';
import { CARD_H, CARD_W, processCardWalk, resultsCardWalk } from './card-layout.js';
import {
  dayShareCardData, processCardData, recapCardOptions, resultsCardData, shareCardData, shareFileName,
} from './card-model.js';

/** @typedef {import('./card-model.js').ResultsCard} ResultsCard */
/** @typedef {import('./card-model.js').ProcessCard} ProcessCard */

const COMPACT = new Intl.NumberFormat('en', { notation: 'compact', maximumFractionDigits: 1 });

/** The page's P&L format, its short form, the name and the mindset labels. @returns {import('./card-model.js').CardEnv} */
export function cardEnv() {
  return {
    money: (n, o = {}) => money(n, { sign: o.sign, digits: o.digits, currency: figureCurrency(o.currency) }),
    short: (n, currency) => {
      const code = figureCurrency(currency);
      if (Math.abs(n) < 1000) return money(n, { sign: true, digits: Math.abs(n) >= 100 ? 0 : 2, currency: code });
      const sign = n < 0 ? '-' : '+';
      return sign + moneyPrefix(code) + COMPACT.format(Math.abs(n));
    },
    name: workspaceName(),
    mindset: (key) => (MINDSET_OPTIONS.find((m) => m.key === key) || { label: key }).label,
  };
}

/** The kept choice: style "results" or "process", hideMoney. */
export function recapSharePrefs() {
  const p = prefs.recapShare && typeof prefs.recapShare === 'object' ? prefs.recapShare : {};
  return { style: p.style === 'process' ? 'process' : 'results', hideMoney: p.hideMoney === true };
}

/** Whether this window's canvas can draw text and radial gradients (else the story has no card beat). */
export function shareCardDrawable() {
  if (typeof document === 'undefined') return false;
  return canvasDrawsText(document.createElement('canvas'));
}

/** The fonts the card uses and the logo pair (dark variants for a light style). @param {boolean} dark */
async function cardAssets(dark) {
  try {
    if (document.fonts && typeof document.fonts.load === 'function') await Promise.all([400, 500, 600, 700].map((w) => document.fonts.load(cardFont(w, 30))));
    if (document.fonts && document.fonts.ready) await document.fonts.ready;
  } catch (_) {
    // drawn in whatever font is there
  }
  const suffix = dark ? '-dark' : '';
  const [mark, name] = await Promise.all([logo(`logo-mark${suffix}.png`), logo(`logo-name${suffix}.png`)]);
  return { mark, name };
}

/** The logo images, loaded and decoded once for the page (a failed load is tried again). @type {Map<string, Promise<HTMLImageElement | null>>} */
const logos = new Map();

/** @param {string} src */
function logo(src) {
  let image = logos.get(src);
  if (!image) {
    image = cardImage(src).then((img) => {
      if (!img) logos.delete(src);
      return img;
    });
    logos.set(src, image);
  }
  return image;
}

/** @param {HTMLCanvasElement} canvas */
function prepare(canvas) {
  if (!canvasDrawsText(canvas)) return null;
  canvas.width = CARD_W;
  canvas.height = CARD_H;
  return /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
}

/**
 * @typedef {(ctx: CanvasRenderingContext2D, data: any, assets: import('./card-layout.js').CardAssets, draw: boolean) => Generator<void, unknown, void>} CardWalk
 */

/**
 * Draws a card's walk. With `current` the parts are drawn a task each on a canvas out of the page, then
 * copied onto the canvas in one step, so the card's gradients, glow and text never hold the page in one
 * long task while a beat plays; nothing is drawn once `current` turns false. False when the canvas
 * cannot draw or the screen moved on.
 * @param {HTMLCanvasElement} canvas @param {any} data @param {CardWalk} walkOf @param {() => boolean} [current]
 */
async function drawCard(canvas, data, walkOf, current) {
  const assets = await cardAssets(Boolean(data.logoDark));
  if (!current) {
    const ctx = prepare(canvas);
    if (!ctx) return false;
    ctx.save();
    for (const _ of walkOf(ctx, data, assets, true));
    ctx.restore();
    return true;
  }
  if (!current() || !canvasDrawsText(canvas)) return false;
  return inTurn(async () => {
    // Each step below starts a task of its own: the screen's drawing (with fonts and logos at hand the
    // card would start in its task), the parts canvas made ready (once for the page), each part, then
    // the copy. The card's canvas takes its pixels in the copy: made ready in a task before, a blank
    // canvas would be handed to the screen once more.
    await nextTask();
    if (!current()) return false;
    const parts = partsCanvas();
    const pctx = /** @type {CanvasRenderingContext2D} */ (parts.getContext('2d', { willReadFrequently: true }));
    // A canvas out of the page draws text with the browser's own defaults, not with what the card's
    // canvas takes from the page (its numerals, say): the parts canvas waits, hidden, beside it.
    canvas.after(parts);
    await nextTask();
    pctx.save();
    const walk = walkOf(pctx, data, assets, true);
    let drawn = true;
    for (let done = false; !done;) {
      if (!current()) {
        walk.return(undefined);
        drawn = false;
        break;
      }
      done = Boolean(walk.next().done);
      // Reading a pixel has the browser draw this part now, in this task, rather than every part at
      // once when the card is copied.
      pctx.getImageData(0, 0, 1, 1);
      await nextTask();
    }
    pctx.restore();
    parts.remove();
    if (!drawn || !current()) return false;
    const ctx = prepare(canvas);
    if (!ctx) return false;
    ctx.drawImage(parts, 0, 0);
    return true;
  });
}

function nextTask() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** @type {HTMLCanvasElement | null} */
let partsCard = null;
let partsTurn = Promise.resolve();

/** The canvas out of the page that cards are drawn on in parts; one card at a time uses it. */
function partsCanvas() {
  if (!partsCard) {
    partsCard = document.createElement('canvas');
    partsCard.hidden = true;
    partsCard.width = CARD_W;
    partsCard.height = CARD_H;
    // Its pixels are made ready on their own, before the first part is drawn.
    /** @type {CanvasRenderingContext2D} */ (partsCard.getContext('2d', { willReadFrequently: true })).getImageData(0, 0, 1, 1);
  }
  return partsCard;
}

/**
 * Runs the drawings in parts one after another.
 * @template T @param {() => Promise<T>} draw @returns {Promise<T>}
 */
function inTurn(draw) {
  const run = partsTurn.then(draw);
  partsTurn = run.then(() => {}, () => {});
  return run;
}

/**
 * Draws a Results card; false when the canvas cannot draw. With `current`, in parts (see drawCard).
 * @param {HTMLCanvasElement} canvas @param {ResultsCard} data @param {() => boolean} [current]
 */
export function drawShareCard(canvas, data, current) {
  return drawCard(canvas, data, resultsCardWalk, current);
}

/**
 * Draws a Process card; false when the canvas cannot draw. With `current`, in parts (see drawCard).
 * @param {HTMLCanvasElement} canvas @param {ProcessCard} data @param {() => boolean} [current]
 */
export function drawProcessCard(canvas, data, current) {
  return drawCard(canvas, data, processCardWalk, current);
}

/**
 * Draws a recap card from `read_recap_card` figures in a style ("results" or "process"), with the
 * Showcase's options when given; with `current`, in parts (see drawCard). `pills` replaces the Results
 * card's figures under its chart (the recap's own story figures).
 * @param {HTMLCanvasElement} canvas @param {any} card @param {string} style @param {{ hideMoney?: boolean, options?: any, current?: () => boolean, pills?: any[] }} [more]
 */
export function drawRecapCard(canvas, card, style, more = {}) {
  const env = cardEnv();
  if (style === 'process') return drawProcessCard(canvas, recapCardOptions(processCardData(card, env), more.options), more.current);
  const data = resultsCardData(card, { hideMoney: more.hideMoney }, env);
  if (more.pills) data.pills = more.pills;
  return drawShareCard(canvas, recapCardOptions(data, more.options), more.current);
}

/** The story's own card: the day card, or the week or month card. @param {any} flow */
export function storyCardData(flow) {
  return flow.period === 'daily' ? dayShareCardData(flow, cardEnv()) : shareCardData(flow, cardEnv());
}

/** Whether the Process card is the one shown. @param {any} flow */
function processShown(flow) {
  return flow.period !== 'daily' && recapSharePrefs().style === 'process';
}

/** The id of the day's card in the Showcase. @param {string} key */
function dayCardId(key) {
  return `daily-results-${key}`;
}

/**
 * The share section: the card with its style choice, Download, Copy and, for a day, "Add to Showcase".
 * @param {any} flow @param {{ beat?: boolean }} [options]
 */
export function shareCardHtml(flow, options = {}) {
  const data = storyCardData(flow);
  const choice = recapSharePrefs();
  const daily = flow.period === 'daily';
  const inShowcase = daily && (flow.shareAdded || showcaseCards().some((c) => c.id === dayCardId(flow.key)));
  const label = `${data.eyebrow.toLowerCase()} card: ${data.title}, ${data.pnl}`;
  const styles = daily ? '' : html`<div class="rf-share-styles" role="group" aria-label="Card">${[['results', 'Results'], ['process', 'Process']].map(([key, text]) => html`<button type="button" class="${classes('rf-share-style', choice.style === key && 'is-on')}" aria-pressed="${String(choice.style === key)}" data-action="rs-style" data-style="${key}">${text}</button>`)}</div><label class="rf-share-hide"><input type="checkbox" data-on-change="rs-hide"${attrs({ checked: choice.hideMoney })}> Hide $ amounts</label>`;
  const showcase = daily
    ? html`<button type="button" class="btn rf-share-showcase" data-action="rs-showcase"${attrs({ disabled: inShowcase })}>${inShowcase ? '✓ In your Showcase' : 'Add to Showcase'}</button>`
    : '';
  const hint = data.name ? '' : html`<p class="rf-share-hint">Add your name in My workspace to show it on the card.</p>`;
  return html`<section class="${classes('rf-share', options.beat && 'is-beat')}" data-share><div class="rf-share-card"><canvas class="rf-card-canvas" width="${CARD_W}" height="${CARD_H}" role="img" aria-label="${label}"></canvas></div><div class="rf-share-side">${styles}<div class="rf-share-actions"><span class="rf-share-save"><button type="button" class="btn accent-btn rf-share-download" data-action="rs-download">Download</button></span><button type="button" class="btn rf-share-copy" data-action="rs-copy">Copy</button>${showcase}</div>${hint}${figureCurrencyNoteHtml(flow.data && flow.data.story ? flow.data.story.currency : undefined)}<p class="rf-share-status" role="status" aria-live="polite"></p></div></section>`;
}

/**
 * Draws the chosen card into a share section: from the story for a day or for Results with amounts shown;
 * otherwise from `read_recap_card` (read once for the flow), falling back to the story's Results card when
 * that read fails. False, and the section removed, when the card cannot be drawn.
 * @param {Element} section @param {any} flow @param {() => boolean} [current]  false once the screen moved on
 */
export async function paintShareCard(section, flow, current = () => true) {
  const canvas = /** @type {HTMLCanvasElement | null} */ (section.querySelector('.rf-card-canvas'));
  if (!canvas) return false;
  const choice = recapSharePrefs();
  let ok = false;
  // What was drawn: the story's card, or the style chosen from the card figures.
  let drawn = 'story';
  try {
    if (flow.period === 'daily' || (choice.style === 'results' && !choice.hideMoney)) {
      ok = await drawShareCard(canvas, storyCardData(flow), current);
    } else {
      if (!flow.card) flow.card = invoke('read_recap_card', { period: flow.period, periodKey: flow.key });
      let card = null;
      try {
        card = await flow.card;
      } catch (_) {
        card = null;
      }
      if (!current()) return false;
      if (card) drawn = choice.style === 'process' ? 'process' : 'results-hidden';
      // Hidden amounts change the money, not the figures: the Discipline and clean rate stay the story's.
      ok = card
        ? await drawRecapCard(canvas, card, choice.style, { hideMoney: choice.hideMoney, current, pills: storyCardData(flow).pills })
        : await drawShareCard(canvas, storyCardData(flow), current);
    }
  } catch (_) {
    ok = false;
  }
  if (!current()) return ok;
  if (!ok) section.remove();
  else canvas.dataset.painted = drawn;
  return ok;
}

/** @type {() => any} */
let flowOf = () => null;
/** @type {() => void} */
let redraw = () => {};

/**
 * Tells the share section which flow it belongs to and how to draw the section again.
 * @param {() => any} getFlow @param {() => void} repaint
 */
export function setShareHost(getFlow, repaint) {
  flowOf = getFlow;
  redraw = repaint;
}

/** @param {Element} el @param {string} text @param {boolean} [isError] */
function status(el, text, isError) {
  setStatusLine(el.closest('.rf-share')?.querySelector('.rf-share-status') || null, text, isError);
}

/** @param {Element} el */
function canvasOf(el) {
  return /** @type {HTMLCanvasElement | null} */ (el.closest('.rf-share')?.querySelector('.rf-card-canvas') || null);
}

defineActions({
  'rs-style': (el) => {
    prefs.recapShare = { ...recapSharePrefs(), style: el.dataset.style === 'process' ? 'process' : 'results' };
    savePrefs();
    redraw();
  },
  'rs-hide': (el) => {
    prefs.recapShare = { ...recapSharePrefs(), hideMoney: /** @type {HTMLInputElement} */ (el).checked };
    savePrefs();
    redraw();
  },
  // Held while the file is written: a second press writes no second file.
  'rs-download': (el) => holdWhile(el, async () => {
    const flow = flowOf();
    const canvas = canvasOf(el);
    const button = /** @type {HTMLButtonElement} */ (el);
    if (!flow || !canvas) return;
    button.textContent = 'Saving…';
    try {
      const name = shareFileName(storyCardData(flow).file, processShown(flow));
      const saved = await exportCardPng(canvas.toDataURL('image/png'), name);
      const slot = el.closest('.rf-share-save');
      if (slot) {
        slot.replaceChildren();
        const where = document.createElement('span');
        where.className = 'rf-share-where';
        where.textContent = saved.where;
        const show = document.createElement('button');
        show.type = 'button';
        show.className = 'btn rf-share-folder';
        show.dataset.action = 'rs-folder';
        show.dataset.path = saved.path;
        show.textContent = 'Show in folder';
        slot.append(where, show);
      }
      status(canvas, saved.name);
    } catch (error) {
      button.textContent = 'Download';
      status(el, errorText(error), true);
    }
  }),
  'rs-folder': (el) => {
    invoke('show_in_folder', { path: el.dataset.path || '' }).catch((error) => status(el, errorText(error), true));
  },
  'rs-copy': async (el) => {
    const button = /** @type {HTMLButtonElement} */ (el);
    try {
      await copyCardImage(canvasOf(el));
      status(el, COPY_TEXTS.done);
      button.textContent = 'Copied';
      setTimeout(() => {
        button.textContent = 'Copy';
      }, 1800);
    } catch (error) {
      status(el, errorText(error), true);
    }
  },
  'rs-showcase': async (el) => {
    const flow = flowOf();
    const button = /** @type {HTMLButtonElement} */ (el);
    if (!flow || flow.period !== 'daily') return;
    // Held, not disabled, while it has the focus: the focus stays on it, busy and once added.
    holdDisabled(button, true);
    try {
      const page = await invoke('add_day_to_showcase', { date: flow.key });
      flow.shareAdded = true;
      applyShowcasePage(page);
      button.textContent = '✓ In your Showcase';
      status(el, 'Added to your Showcase.');
    } catch (error) {
      holdDisabled(button, false);
      status(el, errorText(error), true);
    }
  },
});
