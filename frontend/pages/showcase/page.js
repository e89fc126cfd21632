// The Showcase tab: the gallery of share cards the native side keeps (recaps, trades that unlocked an
// achievement, trades and days the user added). The page filters, sorts and groups the cards, draws
// each tile's card (one at a time, in page order, only near the window's view), and reads the payload
// again a moment after every data refresh so new unlocks reach the celebrations.

import { defineActions } from '../../core/actions.js';
import { destroyChartsIn } from '../../core/charts.js';
import { errorText } from '../../core/dialogs.js';
import { fmtCount, formatDate } from '../../core/format.js';
import { appendHtml, attrs, classes, html, raw, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook, definePage, openEntry, runHooks } from '../../core/registry.js';
import { figureCurrency, money, snapshot, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { switchTab } from '../../frame/frame.js';
import { loadScreenshots, tradeShots } from '../../shared/screenshots.js';
import {
  SC_FILTERS, SC_KIND_LABEL, SC_SORTS, TIER_COLORS, isTradeCard, scAchievement, scFilterCounts, scMonthGroups, scRecapOptions, scResultText,
  scSorted, scStrategies, scTitle, scTone, scTradeOptions, scVisible, showcasePrefs,
} from './model.js';
import {
  askTradeExecutions, drawTradeCard, swapCanvas, tradeByRow, tradeCardAssets, tradeCardData, tradeExecution, tradeShare,
} from './share-card.js';
import { canvasDrawsText } from '../../recap-card.js';
import { dayShareCardData, recapCardOptions } from '../recaps/card-model.js';
import { cardEnv, drawRecapCard, drawShareCard } from '../recaps/share.js';
import { applyShowcasePage, showcase, showcaseAchievements, showcaseCards } from './store.js';

export { applyShowcasePage, onNewUnlocks, onShowcasePage, showcase, showcaseAchievements, showcaseCards } from './store.js';

const PAGE = 'main[data-page="showcase"]';

let checkTimer = 0;

/** Reads the payload; a second call waits for the running read. */
export function loadShowcase() {
  // This read is also the check for new unlocks that may be waiting to be sent: a second read would
  // only let go of the tiles and recap reads this one is drawn with.
  clearTimeout(checkTimer);
  if (showcase.loading) return showcase.loading;
  showcase.loading = (async () => {
    try {
      applyShowcasePage(await invoke('read_showcase'));
      showcase.error = '';
    } catch (error) {
      showcase.error = errorText(error);
    } finally {
      showcase.loading = null;
    }
    if (state.tab === 'showcase') renderShowcasePage();
  })();
  return showcase.loading;
}

/**
 * A read for new unlocks, 400 ms after the last request. A read already running was sent before the
 * change that asked for this check, so the check waits for it and then reads again.
 */
export function checkAchievements() {
  clearTimeout(checkTimer);
  checkTimer = window.setTimeout(() => {
    if (showcase.loading) showcase.loading.then(checkAchievements);
    else loadShowcase();
  }, 400);
}

addHook('afterRender', 'showcase-start', () => {
  if (showcase.started || !snapshot.full) return;
  showcase.started = true;
  checkAchievements();
});
addHook('snapshotRefreshed', 'showcase-check', () => {
  checkAchievements();
});

/** Shows the Showcase and reads its payload. */
export function openShowcase() {
  switchTab('showcase');
  loadShowcase();
}

// ---- markup ----

const PIN_ICON = raw('<svg class="sc-pin" viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M9 3h6l-1 6 4 4H6l4-4z"/><path d="M12 13v8"/></svg>');
const COLLECTION_ICON = raw('<svg class="sc-empty-icon" viewBox="0 0 48 48" width="56" height="56" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="8" y="12" width="26" height="30" rx="4"/><path d="M14 8h24a4 4 0 0 1 4 4v26"/><path d="M21 21l1.8 3.7 4 .6-2.9 2.8.7 4-3.6-1.9-3.6 1.9.7-4-2.9-2.8 4-.6z"/></svg>');

/** @param {number} n @param {unknown} currency  the card's figures' */
function moneyText(n, currency) {
  return money(n, { sign: true, currency: figureCurrency(currency) });
}

/** @param {any} card */
function resultText(card) {
  return card.style === 'process' ? 'process card' : scResultText(card, moneyText);
}

/** The date line of a tile. @param {any} card */
function tileDate(card) {
  if (isTradeCard(card)) {
    const t = card.trade || {};
    return [t.date ? formatDate(String(t.date), 'long') : '', t.time ? String(t.time) : ''].filter(Boolean).join(' · ');
  }
  const r = card.recap || {};
  return fmtCount(Number(r.trades) || 0, 'trade');
}

/** @param {any} card */
function kindLabel(card) {
  const label = SC_KIND_LABEL[card.kind] || 'Card';
  if (card.kind === 'daily' || card.kind === 'weekly' || card.kind === 'monthly') return `${label} · ${card.style === 'process' ? 'Process' : 'Results'}`;
  return label;
}

/** The Process tile's figures. @param {any} card */
function processFigures(card) {
  const p = card.process || {};
  const execution = Number(p.execution);
  const streak = Number(p.journalStreak) || 0;
  let discipline = html`—`;
  const change = Number(p.disciplineChange);
  if (p.disciplineChange !== null && p.disciplineChange !== undefined && Number.isFinite(change) && change !== 0) {
    discipline = html`<span class="${change > 0 ? 'positive' : 'negative'}">${`${change > 0 ? '+' : '\u2212'}${Math.abs(change)} vs before`}</span>`;
  } else if (p.discipline !== null && p.discipline !== undefined && Number.isFinite(Number(p.discipline))) {
    discipline = html`${`${Number(p.discipline)}%`}`;
  }
  return html`<dl class="sc-process"><div><dt>Journal streak</dt><dd>${fmtCount(streak, 'day')}</dd></div><div><dt>Avg Execution</dt><dd>${
    p.execution !== null && p.execution !== undefined && Number.isFinite(execution) ? `${execution} / 5` : '—'}</dd></div><div><dt>Discipline</dt><dd>${discipline}</dd></div></dl>`;
}

/** @param {any} card @param {string} id */
function badgeHtml(card, id) {
  const a = scAchievement(showcaseAchievements(), id);
  if (!a) return '';
  const color = TIER_COLORS[a.tier] || TIER_COLORS.gold;
  return html`<button type="button" class="sc-badge" style="${`color:${color}`}" title="View on the Achievements page" data-action="ach-view" data-id="${id}">${`★ ${a.title}`}</button>`;
}

/** A tile: the card drawn once it is, its text version until then. @param {any} card */
export function scTileHtml(card) {
  const tone = scTone(card);
  const title = scTitle(card);
  const label = kindLabel(card);
  const aria = `${SC_KIND_LABEL[card.kind] || 'Card'}: ${title}, ${resultText(card)}${card.pinned ? ', pinned' : ''}`;
  const badges = Array.isArray(card.badges) ? card.badges : [];
  return html`<article class="${classes('sc-tile', `sc-tone-${tone}`, `sc-kind-${card.kind}`, card.style && `sc-style-${card.style}`, card.pinned && 'is-pinned', badges.length && 'has-badges')}" data-card-id="${card.id}"><button type="button" class="sc-tile-open" data-action="sc-open" data-card="${card.id}" aria-label="${aria}"><span class="sc-tile-kind">${label}${card.pinned ? PIN_ICON : ''}</span><span class="sc-tile-text"><b class="sc-tile-title">${title}</b><span class="sc-tile-date">${tileDate(card)}</span>${
    card.style === 'process' ? processFigures(card) : html`<span class="${classes('sc-tile-result', tone === 'green' && 'positive', tone === 'red' && 'negative')}">${resultText(card)}</span>`}${
    card.kind === 'lesson' && card.note ? html`<span class="sc-tile-note">${card.note}</span>` : ''}</span></button>${
    badges.length ? html`<div class="sc-badges">${badges.map((/** @type {string} */ id) => badgeHtml(card, id))}</div>` : ''}</article>`;
}

/** Tiles the page is drawn with at once; the months after them fill in as they come near the view. */
const FIRST_TILES = 40;

/** The tiles of the months not filled in yet, by their place in the page. @type {import('../../core/html.js').SafeHtml[]} */
const pendingMonths = [];

/**
 * The height a month is given until it is first laid out (months far from the view are skipped, see the
 * style sheet): its rows of drawn cards at the grid's column count, and its headings.
 * @param {any[][]} grids
 */
function monthSize(grids) {
  const width = window.innerWidth || 1200;
  const columns = width <= 480 ? 1 : width <= 800 ? 2 : width <= 1100 ? 3 : 4;
  const tile = Math.max(160, (Math.min(width, 1600) - 160 - 12 * (columns - 1)) / columns);
  const rows = grids.reduce((n, list) => n + Math.ceil(list.length / columns), 0);
  return `--sc-month-h:${Math.round(40 + grids.length * 32 + rows * (tile * 1.25 + 60))}px`;
}

/** @param {any[]} cards */
function gridHtml(cards) {
  return html`<div class="sc-grid">${cards.map(scTileHtml)}</div>`;
}

function emptyHtml() {
  return html`<section class="sc-empty">${COLLECTION_ICON}<h2>Your Showcase is empty</h2><p>The Showcase keeps the cards worth sharing, not every trade:</p><ul><li><b>Recaps</b> arrive by themselves: close a weekly or monthly recap and its Results and Process cards appear here.</li><li><b>Trades</b> you choose: open a trade, press <i>Share card</i>, then <i>Add to Showcase</i>. A losing trade can be saved as a <i>Lesson</i> with a note.</li><li><b>Achievements</b> add their trade for you, with the badge on the card.</li></ul><button type="button" class="btn accent-btn" data-action="sc-go-trades">Go to Trades</button></section>`;
}

/** @param {any[]} cards @param {{ filter: string, strategy: string, sort: string }} view */
function toolbarHtml(cards, view) {
  const counts = scFilterCounts(cards);
  const strategies = scStrategies(cards);
  return html`<div class="sc-toolbar"><div class="sc-filters" role="group" aria-label="Show">${SC_FILTERS.map(([key, label]) => html`<button type="button" class="${classes('sc-filter', view.filter === key && 'is-on')}" data-action="sc-filter" data-filter="${key}" aria-pressed="${String(view.filter === key)}">${label} <span class="sc-count">${counts[key]}</span></button>`)}</div><label class="sc-select">Strategy<select data-on-change="sc-strategy"><option value="all">All strategies</option>${
    strategies.map((s) => html`<option value="${s}"${attrs({ selected: view.strategy === s })}>${s}</option>`)}</select></label><label class="sc-select">Sort<select data-on-change="sc-sort">${
    SC_SORTS.map(([key, label]) => html`<option value="${key}"${attrs({ selected: view.sort === key })}>${label}</option>`)}</select></label></div>`;
}

/** @param {any[]} cards @param {{ filter: string, strategy: string, sort: string }} view */
function bodyHtml(cards, view) {
  if (!cards.length) return emptyHtml();
  const visible = scVisible(cards, view);
  if (!visible.length) return html`<p class="sc-none">No cards match these filters. <button type="button" class="link-btn" data-action="sc-show-all">Show all cards</button></p>`;
  const pinned = scSorted(visible.filter((c) => c.pinned), view.sort);
  const months = scMonthGroups(visible.filter((c) => !c.pinned), view.sort);
  pendingMonths.length = 0;
  let shown = pinned.length;
  const monthHtml = months.map((m) => {
    const size = monthSize(m.sections.map(([, list]) => list));
    const inner = html`${m.sections.map(([title, list]) => html`<h3 class="sc-section">${title}</h3>${gridHtml(list)}`)}`;
    const count = m.sections.reduce((n, [, list]) => n + list.length, 0);
    // A month past the first screens is a heading with the month's height until it comes near the view.
    if (shown >= FIRST_TILES) {
      pendingMonths.push(inner);
      return html`<section class="sc-month is-pending" data-pending="${pendingMonths.length - 1}" style="${size}"><h2>${m.heading}</h2></section>`;
    }
    shown += count;
    return html`<section class="sc-month" style="${size}"><h2>${m.heading}</h2>${inner}</section>`;
  });
  return html`${pinned.length ? html`<section class="sc-month sc-pinned" style="${monthSize([pinned])}"><h2>${PIN_ICON}Pinned</h2>${gridHtml(pinned)}</section>` : ''}${monthHtml}`;
}

function currentView() {
  const view = showcasePrefs(prefs.showcase);
  return view;
}

/** Draws the page while the Showcase tab is shown. */
export function renderShowcasePage() {
  if (state.tab !== 'showcase') return;
  const main = /** @type {HTMLElement | null} */ (document.querySelector(PAGE));
  if (!main) return;
  destroyChartsIn(main);
  if (!showcase.page && !showcase.loading && !showcase.error) loadShowcase();
  const head = html`<header class="sc-head"><h1>Showcase</h1><p>Your best trades, lessons and recaps, ready to share.</p></header>`;
  if (!showcase.page) {
    setHtml(main, html`${head}<p class="${classes('sc-loading', showcase.error && 'is-error')}" role="status">${showcase.error || 'Loading your Showcase…'}</p>`);
    runHooks('pageDrawn', 'showcase');
    return;
  }
  const cards = showcaseCards();
  const view = currentView();
  setHtml(main, html`${head}${cards.length ? toolbarHtml(cards, view) : ''}<div class="sc-body">${bodyHtml(cards, view)}</div>`);
  paintShowcaseTiles(main);
  runHooks('pageDrawn', 'showcase');
}

definePage('showcase', {
  title: 'Showcase',
  mainClass: 'sc-page',
  draw() {
    renderShowcasePage();
  },
  leave() {
    stopTilePaint();
  },
});

// ---- drawing the cards ----

/** @param {any} card */
export function tileKey(card) {
  return `${card.id}|${JSON.stringify(card.settings ?? null)}|${card.note ?? ''}`;
}

/** Whether a card is a recap's (a day, a week or a month). @param {any} card */
function isRecapCard(card) {
  return card.kind === 'daily' || card.kind === 'weekly' || card.kind === 'monthly';
}

/**
 * Whether the page has what a card is drawn from: a trade card's trade in the page's list; a recap card
 * is read when it is drawn.
 * @param {any} card
 */
export function cardDrawable(card) {
  return isTradeCard(card) ? Boolean(tradeByRow(Number(card.reference))) : isRecapCard(card);
}

/**
 * A recap read for drawing, kept until the next payload; a failed read is forgotten so the next drawing
 * asks again.
 * @param {string} key @param {() => Promise<any>} read
 */
function recapRead(key, read) {
  const known = showcase.recaps.get(key);
  if (known) return known;
  const pending = read().then((value) => {
    if (showcase.recaps.get(key) === pending) showcase.recaps.set(`${key}:value`, value);
    return value;
  }, (error) => {
    if (showcase.recaps.get(key) === pending) showcase.recaps.delete(key);
    throw error;
  });
  showcase.recaps.set(key, pending);
  return pending;
}

/**
 * Draws a recap card: a day from its story (`read_recap`; no story, no card), a week or a month from
 * `read_recap_card` in the card's style, each with the card's options.
 * @param {HTMLCanvasElement} canvas @param {any} card
 */
async function drawRecapShowcaseCard(canvas, card) {
  const reference = String(card.reference || '');
  const options = scRecapOptions(card.settings);
  if (card.kind === 'daily') {
    const reply = await recapRead(`daily:${reference}`, () => invoke('read_recap', { period: 'daily', periodKey: reference }));
    if (!reply || !reply.story) return false;
    return drawShareCard(canvas, recapCardOptions(dayShareCardData({ period: 'daily', key: reference, data: reply }, cardEnv()), options));
  }
  const figures = await recapRead(`${card.kind}:${reference}`, () => invoke('read_recap_card', { period: card.kind, periodKey: reference }));
  if (!figures) return false;
  return drawRecapCard(canvas, figures, card.style === 'process' ? 'process' : 'results', { hideMoney: options.hideMoney === true, options });
}

/**
 * Draws a card at full size onto a canvas; false when it cannot be drawn (the trade is not in the
 * page's list, a recap read failed or has no story, a canvas without text).
 * @param {HTMLCanvasElement} canvas @param {any} card
 */
export async function drawShowcaseCard(canvas, card) {
  // Nothing is read for a window that cannot draw the card anyway.
  if (!canvasDrawsText(canvas)) return false;
  if (isRecapCard(card)) return drawRecapShowcaseCard(canvas, card);
  if (!isTradeCard(card)) return false;
  const trade = tradeByRow(Number(card.reference));
  if (!trade) return false;
  try {
    await loadScreenshots(false);
  } catch (_) {
    // drawn without screenshots
  }
  const options = scTradeOptions(card.settings);
  const shots = tradeShots(trade.rowIndex);
  const shot = options.shot ? shots.find((s) => s && s.id === options.shotId) || shots[0] || null : null;
  const execution = await tradeExecution(trade);
  const data = tradeCardData(trade, options, { execution, shot, lesson: card.kind === 'lesson' ? String(card.note || '') : '' });
  const assets = await tradeCardAssets(data);
  return drawTradeCard(canvas, data, assets);
}

/** @type {IntersectionObserver | null} */
let tileObserver = null;
/** @type {IntersectionObserver | null} */
let monthObserver = null;
/** tiles in or near the view @type {Set<Element>} */
const nearTiles = new Set();
/** tiles waiting to be drawn, in page order @type {Element[]} */
let waitingTiles = [];
/** @type {(() => void) | null} */
let wakePaint = null;

function stopTilePaint() {
  showcase.tilePaint += 1;
  if (tileObserver) tileObserver.disconnect();
  if (monthObserver) monthObserver.disconnect();
  tileObserver = null;
  monthObserver = null;
  nearTiles.clear();
  waitingTiles = [];
  if (wakePaint) wakePaint();
}

/**
 * Shows a drawn tile image in a tile in place of the text version. The image itself goes into the tile
 * (a tile is drawn again from a new page of markup, so the image moves there, never copied): a cached
 * card costs the page no drawing, and its pixels are held once.
 * @param {Element} tile @param {HTMLCanvasElement} image
 */
function showTileImage(tile, image) {
  const text = tile.querySelector('.sc-tile-text');
  if (!text) return;
  image.className = 'sc-tile-canvas';
  tile.querySelector('.sc-tile-canvas')?.remove();
  text.before(image);
  tile.classList.add('is-drawn');
}

/**
 * Puts tiles in line for drawing: a card drawn before shows at once, the others wait until they come
 * near the view.
 * @param {Iterable<Element>} tiles
 */
function queueTiles(tiles) {
  const byId = new Map(showcaseCards().map((c) => [c.id, c]));
  for (const tile of tiles) {
    const card = byId.get(/** @type {HTMLElement} */ (tile).dataset.cardId || '');
    if (!card) continue;
    const cached = showcase.tiles.get(tileKey(card));
    if (cached) showTileImage(tile, cached);
    else if (cardDrawable(card)) {
      waitingTiles.push(tile);
      if (tileObserver) tileObserver.observe(tile);
      else nearTiles.add(tile);
    }
  }
  if (wakePaint) wakePaint();
}

/** Fills in a month's tiles once it comes near the view. @param {Element} section */
function fillMonth(section) {
  const at = Number(/** @type {HTMLElement} */ (section).dataset.pending);
  const inner = pendingMonths[at];
  if (!inner || !section.isConnected) return;
  if (monthObserver) monthObserver.unobserve(section);
  section.removeAttribute('data-pending');
  section.classList.remove('is-pending');
  appendHtml(section, inner);
  queueTiles(section.querySelectorAll('.sc-tile'));
}

/**
 * Draws the tiles one at a time in page order, only those in or near the view; a newer render stops
 * an older run. Months past the first screens get their tiles as they come near. Images are kept at
 * the tile's displayed size until the next payload.
 * @param {HTMLElement} main
 */
export function paintShowcaseTiles(main) {
  stopTilePaint();
  const run = showcase.tilePaint;
  const pending = [...main.querySelectorAll('.sc-month[data-pending]')];
  if (typeof IntersectionObserver === 'function') {
    tileObserver = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) nearTiles.add(entry.target);
        else nearTiles.delete(entry.target);
      }
      if (wakePaint) wakePaint();
    }, { rootMargin: '300px 0px' });
    if (pending.length) {
      monthObserver = new IntersectionObserver((entries) => {
        for (const entry of entries) if (entry.isIntersecting) fillMonth(entry.target);
      }, { rootMargin: '1200px 0px' });
      for (const section of pending) monthObserver.observe(section);
    }
  } else {
    for (const section of pending) fillMonth(section);
  }
  queueTiles(main.querySelectorAll('.sc-tile'));
  paintRun(run);
}

/**
 * Asks for what the tiles waiting near the view are drawn from, one read per kind: the Execution levels
 * of their trades (`journal_cards`) and the figures of their weeks and months (`read_recap_cards`). The
 * tiles are then drawn one by one from those replies, rather than each waiting for a read of its own.
 */
function askNearTileData() {
  const byId = new Map(showcaseCards().map((c) => [c.id, c]));
  const trades = [];
  /** @type {Array<{ key: string, period: string, periodKey: string }>} */
  const recaps = [];
  for (const tile of waitingTiles) {
    if (!nearTiles.has(tile)) continue;
    const card = byId.get(/** @type {HTMLElement} */ (tile).dataset.cardId || '');
    if (!card) continue;
    if (isTradeCard(card)) {
      const trade = tradeByRow(Number(card.reference));
      if (trade && !tradeShare.execution.has(Number(trade.rowIndex))) trades.push(trade);
    } else if (card.kind === 'weekly' || card.kind === 'monthly') {
      const key = `${card.kind}:${String(card.reference || '')}`;
      if (!showcase.recaps.has(key) && !recaps.some((r) => r.key === key)) recaps.push({ key, period: card.kind, periodKey: String(card.reference || '') });
    }
  }
  if (trades.length) askTradeExecutions(trades.slice(0, TILES_AT_ONCE));
  const asked = recaps.slice(0, TILES_AT_ONCE);
  if (!asked.length) return;
  const reply = invoke('read_recap_cards', { cards: asked.map(({ period, periodKey }) => ({ period, periodKey })) });
  asked.forEach(({ key }, i) => recapRead(key, () => reply.then((/** @type {any} */ cards) => {
    const figures = Array.isArray(cards) ? cards[i] : null;
    if (!figures) throw new Error('The card cannot be read.');
    return figures;
  })));
}

/** The most tiles one read asks for (the native side answers up to 100 cards and 200 trades). */
const TILES_AT_ONCE = 100;

/** @param {number} run */
async function paintRun(run) {
  while (run === showcase.tilePaint) {
    const at = waitingTiles.findIndex((tile) => nearTiles.has(tile));
    if (at < 0) {
      /** @type {() => void} */
      let wake = () => {};
      await new Promise((resolve) => {
        wake = () => resolve(undefined);
        wakePaint = wake;
      });
      // A newer run may have set its own waker meanwhile (stopping this run wakes it): that one stays.
      if (wakePaint === wake) wakePaint = null;
      continue;
    }
    askNearTileData();
    const tile = waitingTiles.splice(at, 1)[0];
    if (!tile.isConnected) continue;
    const card = showcaseCards().find((c) => c.id === /** @type {HTMLElement} */ (tile).dataset.cardId);
    if (!card) continue;
    const key = tileKey(card);
    const shown = /** @type {HTMLElement | null} */ (tile.querySelector('.sc-tile-open'));
    const width = Math.max(160, Math.round((shown ? shown.clientWidth : 280) * (window.devicePixelRatio || 1)));
    const image = document.createElement('canvas');
    const ok = await swapCanvas(image, (canvas) => drawShowcaseCard(canvas, card), width);
    if (run !== showcase.tilePaint) return;
    if (tileObserver) tileObserver.unobserve(tile);
    nearTiles.delete(tile);
    if (!ok) continue;
    showcase.tiles.set(key, image);
    showTileImage(tile, image);
    // Let the page breathe between cards.
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

// ---- actions ----

/** @param {Partial<{ filter: string, strategy: string, sort: string }>} change @param {string} focus */
function changeView(change, focus) {
  prefs.showcase = { ...currentView(), ...change };
  savePrefs();
  renderShowcasePage();
  const again = document.querySelector(`${PAGE} ${focus}`);
  if (again instanceof HTMLElement) again.focus({ preventScroll: true });
}

defineActions({
  'sc-filter': (el) => changeView({ filter: el.dataset.filter || 'all' }, `[data-filter="${CSS.escape(el.dataset.filter || 'all')}"]`),
  'sc-strategy': (el) => changeView({ strategy: /** @type {HTMLSelectElement} */ (el).value }, '[data-on-change="sc-strategy"]'),
  'sc-sort': (el) => changeView({ sort: /** @type {HTMLSelectElement} */ (el).value }, '[data-on-change="sc-sort"]'),
  'sc-show-all': () => changeView({ filter: 'all', strategy: 'all' }, '.sc-filter[data-filter="all"]'),
  'sc-go-trades': () => openEntry('openTradesPage', {}),
});
