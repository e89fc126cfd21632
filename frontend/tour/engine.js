// The guide engine: runs guides made of chapters of steps on the user's own pages. Each step points at
// live elements with a spotlight over a dimmed page and a tooltip, waits for the user where it asks for
// something, and never leaves the page changed or unusable: the page is blocked and kept from scrolling
// only while a tooltip shows, a step whose function throws is skipped, Escape ends the guide at any
// moment, and ending always takes every trace of the guide away.

import { classes, html, raw, setHtml } from '../core/html.js';
import { focusNearest, focusPageHeading, holdDisabled } from '../core/focus.js';
import { state } from '../core/state.js';
import { reducedMotion } from '../core/motion.js';
import { focusControl } from '../core/focus.js';
import {
  TIP_WIDTH, TOUR_FOLLOW_MS, TOUR_PAD, TOUR_RETRIES, TOUR_SKIP_AFTER_MS, TOUR_TICK_MS,
  attempt, boundingBox, counterText, easeInOut, flattenChapters, glideMs, scrollDistance, stepKind, tooltipPlacement,
} from './steps.js';

/** Whether the user's system asks for reduced motion. */
export const prefersReducedMotion = reducedMotion;

const BLOCKED_EVENTS = ['pointerdown', 'mousedown', 'click', 'dblclick', 'contextmenu', 'pointerup', 'mouseup', 'touchstart'];

const TOUR_SPACE_KEY = raw('<svg class="tour-key" viewBox="0 0 30 16" width="30" height="16" aria-hidden="true" focusable="false">'
  + '<rect x="0.75" y="0.75" width="28.5" height="14.5" rx="4" fill="currentColor" fill-opacity="0.16" stroke="currentColor" stroke-opacity="0.45" stroke-width="1.5"/>'
  + '<path d="M9 7v3h12V7" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>');

/**
 * @typedef {import('./steps.js').TourStep} TourStep
 * @typedef {import('./steps.js').TourChapter} TourChapter
 */

export const tourState = {
  layer: /** @type {HTMLElement | null} */ (null),
  watch: /** @type {MutationObserver | null} */ (null),
  glide: 0,
  active: false,
  guide: /** @type {{ chapters: TourChapter[], onEnd: (() => void) | null } | null} */ (null),
  pauseMs: 0,
  doneAt: 0,
  chapter: 0,
  index: -1,
  dir: 1,
  timer: 0,
  stepAt: 0,
  ctx: /** @type {unknown} */ (undefined),
  skipAfterMs: TOUR_SKIP_AFTER_MS,
  waits: 0,
  /** a retry is pending: the tick leaves the step alone meanwhile */
  waiting: false,
  noteShown: '',
  placedTab: '',
  placedHost: /** @type {Element | null} */ (null),
  follow: 0,
  /** steps whose own functions threw during this guide: they count as missing */
  broken: /** @type {WeakSet<TourStep>} */ (new WeakSet()),
  /** a number for each guide run, so a late callback of an ended guide does nothing */
  run: 0,
  /** the guide has started but waits to show its first step until nothing holds it back */
  held: false,
};

/** What holds a starting guide back (a celebration card on screen), as registered by its owner. */
let holdsGuides = () => false;

/**
 * Registers what a guide waits for before its first step shows: a guide started while it holds runs
 * (so what waits for guides keeps waiting) but draws nothing and leaves keys and pointer to the page
 * until it no longer holds.
 * @param {() => boolean} fn
 */
export function holdGuidesWhile(fn) {
  holdsGuides = fn;
}

const guidesHeld = () => attempt(holdsGuides).value === true;

// ---- selector helpers for guide authors ----

/** The first element matching a selector whose text contains the text. @param {string} selector @param {string} text */
export function findButton(selector, text) {
  return () => [...document.querySelectorAll(selector)].find((el) => (el.textContent || '').includes(text)) || null;
}

/** The sidebar navigation entry of a page. @param {string} key */
export function navTab(key) {
  return () => [...document.querySelectorAll('.qm-sidebar nav .tab')].find((el) => el instanceof HTMLElement && el.dataset.tab === key) || null;
}

/** The first trade on the trades page: the row around the first trade's selection box, or that box. */
export function firstTrade() {
  // The select-all box of the list's bar also carries data-select; it is no trade.
  const box = document.querySelector('[data-trade-row] [data-select], [data-select]:not([data-select="all"])');
  if (!box) return null;
  return box.closest('article, tr, .trade-row, [data-trade-row]') || box;
}

// ---- the step's elements ----

function hasLayout() {
  return document.documentElement.getBoundingClientRect().width > 0;
}

/** @param {unknown} value @param {Element[]} into */
function collect(value, into) {
  if (!value) return;
  if (value instanceof Element) into.push(value);
  else if (typeof value === 'object' && typeof (/** @type {any} */ (value))[Symbol.iterator] === 'function') {
    for (const item of /** @type {Iterable<unknown>} */ (value)) if (item instanceof Element) into.push(item);
  }
}

/** The step's target elements that are on the page and shown. @param {TourStep} step */
export function targetElements(step) {
  if (!step || !step.target || tourState.broken.has(step)) return [];
  /** @type {Element[]} */
  const found = [];
  if (typeof step.target === 'string') {
    try {
      collect(document.querySelectorAll(step.target), found);
    } catch (_) {
      return [];
    }
  } else {
    const result = attempt(step.target);
    if (!result.ok) {
      tourState.broken.add(step);
      return [];
    }
    collect(result.value, found);
  }
  const layout = hasLayout();
  return found.filter((el) => {
    if (!el.isConnected || el.closest('[hidden], [aria-hidden="true"]')) return false;
    if (tourState.layer && tourState.layer.contains(el)) return false;
    if (!layout) return true;
    // Hidden by any means (display, visibility, a hidden ancestor), the element gives the spotlight nothing to show.
    if (!el.checkVisibility({ visibilityProperty: true })) return false;
    const r = el.getBoundingClientRect();
    return r.width > 1 && r.height > 1;
  });
}

/** @param {TourStep} step */
function canShow(step) {
  if (tourState.broken.has(step)) return false;
  return Boolean(step.intro || step.note || targetElements(step).length);
}

/** Whether the step's action holds; a throw breaks the step. @param {TourStep} step */
function actionHolds(step) {
  if (!step.action) return false;
  const result = attempt(step.action, tourState.ctx);
  if (!result.ok) tourState.broken.add(step);
  return Boolean(result.value);
}

/** @param {TourStep} step */
function readyHolds(step) {
  if (!step.ready) return true;
  const result = attempt(step.ready, tourState.ctx);
  if (!result.ok) tourState.broken.add(step);
  return Boolean(result.value);
}

function currentChapter() {
  const guide = tourState.guide;
  return guide ? guide.chapters[tourState.chapter] || null : null;
}

function currentStep() {
  const chapter = currentChapter();
  return chapter && tourState.index >= 0 ? chapter.steps[tourState.index] || null : null;
}

// ---- the host ----

/** The last open dialog other than the layer, else the document body. */
function tourHost() {
  const open = [...document.querySelectorAll('dialog[open]')].filter((d) => d !== tourState.layer);
  return open.length ? open[open.length - 1] : document.body;
}

/** @param {Element | null} host */
function tourMarkHost(host) {
  for (const d of document.querySelectorAll('.tour-host')) if (d !== host) d.classList.remove('tour-host');
  if (host && host.tagName === 'DIALOG') host.classList.add('tour-host');
}

// ---- starting and ending ----

/**
 * Runs a guide: one chapter or a list of chapters; `onEnd` is called once when the guide ends, finished
 * or ended by the user. A running guide is ended first.
 * @param {TourChapter | TourChapter[]} chapters
 * @param {() => void} [onEnd]
 */
export function runGuide(chapters, onEnd) {
  endTour();
  tourState.guide = { chapters: flattenChapters(chapters), onEnd: typeof onEnd === 'function' ? onEnd : null };
  tourState.active = true;
  tourState.run += 1;
  tourState.chapter = 0;
  tourState.index = -1;
  tourState.dir = 1;
  tourState.waits = 0;
  tourState.waiting = false;
  tourState.broken = new WeakSet();
  document.addEventListener('keydown', onKey, true);
  for (const type of BLOCKED_EVENTS) document.addEventListener(type, blockPointer, true);
  tourState.timer = window.setInterval(tick, TOUR_TICK_MS);
  tourState.watch = new MutationObserver(() => {
    const layer = tourState.layer;
    if (!tourState.active || !layer || layer.isConnected) return;
    // A dialog that redraws its content took the layer along: put it straight back, without a glide.
    const host = tourHost();
    host.appendChild(layer);
    tourMarkHost(host);
    placeTour(false);
  });
  tourState.watch.observe(document.body, { childList: true, subtree: true });
  tourState.held = guidesHeld();
  if (!tourState.held) openChapter(0);
  return true;
}

/** Ends the running guide; nothing when none runs. Every trace goes, even when a step misbehaves. */
export function endTour() {
  if (!tourState.active) return;
  const onEnd = tourState.guide ? tourState.guide.onEnd : null;
  tourState.active = false;
  tourMarkHost(null);
  clearInterval(tourState.timer);
  stopGlide();
  cancelAnimationFrame(tourState.follow);
  tourState.follow = 0;
  document.removeEventListener('keydown', onKey, true);
  for (const type of BLOCKED_EVENTS) document.removeEventListener(type, blockPointer, true);
  document.documentElement.classList.remove('tour-no-scroll');
  if (tourState.watch) tourState.watch.disconnect();
  tourState.watch = null;
  const hadFocus = Boolean(tourState.layer && tourState.layer.contains(document.activeElement));
  if (tourState.layer) tourState.layer.remove();
  Object.assign(tourState, {
    layer: null, guide: null, chapter: 0, index: 0, timer: 0, ctx: undefined, waiting: false, doneAt: 0,
    noteShown: '', placedTab: '', placedHost: null, held: false,
  });
  if (onEnd) attempt(onEnd);
  // The guide's own Done or End guide had the focus: it goes to the dialog on top, else the page's heading.
  if (hadFocus && (!document.activeElement || document.activeElement === document.body)) {
    const open = document.querySelectorAll('dialog[open]');
    if (open.length) focusNearest(open[open.length - 1]);
    else focusPageHeading();
  }
}

/** @param {number} i */
function openChapter(i) {
  const guide = tourState.guide;
  if (!guide || i >= guide.chapters.length) {
    endTour();
    return;
  }
  tourState.chapter = i;
  tourState.index = -1;
  tourState.waits = 0;
  tourGo(1);
}

/**
 * Moves to the next showable step in a direction; forward past the chapter's end opens the next chapter.
 * @param {1 | -1} dir
 */
function tourGo(dir) {
  if (!tourState.active) return;
  const chapter = currentChapter();
  if (!chapter) return;
  tourState.waiting = false;
  for (let i = tourState.index + dir; i >= 0 && i < chapter.steps.length; i += dir) {
    const step = chapter.steps[i];
    if (dir > 0 && step.before && !tourState.broken.has(step) && !attempt(step.before).ok) tourState.broken.add(step);
    const showable = canShow(step);
    if (!showable && dir > 0 && !tourState.broken.has(step)) {
      const waitFor = attempt(step.waitFor);
      if (!waitFor.ok) tourState.broken.add(step);
      if (waitFor.value === true || (step.before && tourState.waits < TOUR_RETRIES && !tourState.broken.has(step))) {
        tourState.waits += 1;
        tourState.index = i - 1;
        tourState.waiting = true;
        if (waitFor.value === true) hideLayer();
        else updateRootClass();
        const run = tourState.run;
        const at = tourState.index;
        setTimeout(() => {
          if (tourState.active && tourState.run === run && tourState.index === at && tourState.waiting) tourGo(1);
        }, TOUR_TICK_MS);
        return;
      }
    }
    tourState.waits = 0;
    if (showable && !(step.action && dir < 0)) {
      tourState.index = i;
      tourState.dir = dir;
      tourState.stepAt = Date.now();
      tourState.doneAt = 0;
      const started = attempt(step.start);
      if (!started.ok) {
        tourState.broken.add(step);
        continue;
      }
      tourState.ctx = started.value;
      if (actionHolds(step) || tourState.broken.has(step)) {
        tourGo(1);
        return;
      }
      drawStep();
      return;
    }
  }
  if (dir > 0) openChapter(tourState.chapter + 1);
}

// ---- the tick ----

function tick() {
  if (!tourState.active) return;
  if (tourState.held) {
    if (guidesHeld()) return;
    tourState.held = false;
    openChapter(0);
    return;
  }
  if (tourState.waiting) return;
  const step = currentStep();
  if (!step) return;
  if (tourState.broken.has(step)) {
    tourGo(1);
    return;
  }
  if (tourState.doneAt || actionHolds(step)) {
    const pause = Number(step.pauseMs ?? tourState.pauseMs) || 0;
    if (!pause) {
      tourGo(1);
      return;
    }
    if (!tourState.doneAt) {
      tourState.doneAt = Date.now();
      const layer = tourState.layer;
      if (layer) {
        layer.classList.add('is-step-done');
        const title = layer.querySelector('#tour-title');
        if (title && !title.querySelector('.tour-done')) setHtml(title, html`<span class="tour-done" aria-hidden="true">✓</span>${title.textContent}`);
      }
    } else if (Date.now() - tourState.doneAt >= pause) tourGo(1);
    return;
  }
  if (tourState.broken.has(step) || (step.target && !targetElements(step).length)) {
    tourGo(1);
    return;
  }
  if (tourState.layer && tourState.layer.parentElement !== tourHost()) {
    drawStep();
    return;
  }
  placeTour(false);
  updateReady(step);
  if (step.action && Date.now() - tourState.stepAt >= tourState.skipAfterMs) {
    const skip = tourState.layer && tourState.layer.querySelector('[data-tour="skip-step"]');
    if (skip instanceof HTMLElement) skip.hidden = false;
  }
}

// ---- drawing ----

function makeLayer() {
  const layer = document.createElement('div');
  layer.id = 'tour-layer';
  layer.className = classes('tour-layer', reducedMotion() && 'reduce-motion');
  setHtml(layer, html`<div class="tour-spot" aria-hidden="true" hidden></div><div class="tour-tip" role="dialog" aria-modal="true" aria-labelledby="tour-title" aria-describedby="tour-text"></div>`);
  layer.addEventListener('click', onTipClick);
  return layer;
}

/** @param {MouseEvent} event */
function onTipClick(event) {
  const button = event.target instanceof Element ? event.target.closest('[data-tour]') : null;
  if (!(button instanceof HTMLElement) || !tourState.active) return;
  event.preventDefault();
  const what = button.dataset.tour;
  if (what === 'next' || what === 'skip-step') {
    const step = currentStep();
    if (what === 'next' && step && !readyHolds(step)) return;
    tourGo(1);
  } else if (what === 'back') tourGo(-1);
  else if (what === 'chapter') openChapter(tourState.chapter + 1);
  else if (what === 'end') endTour();
}

function hideLayer() {
  if (tourState.layer) tourState.layer.hidden = true;
  updateRootClass();
}

function showLayer() {
  if (tourState.layer) tourState.layer.hidden = false;
  updateRootClass();
}

/** Whether the current step blocks the page: a shown tooltip that is neither a note nor asks the user to act. */
function blocking() {
  const step = currentStep();
  if (!tourState.active || tourState.waiting || !step || !tourState.layer || tourState.layer.hidden || !tourState.layer.isConnected) return false;
  const kind = stepKind(step);
  return kind === 'read' || kind === 'intro';
}

// The page stops scrolling only while a tooltip shows that is not a note: the guide scrolls, not the user.
function updateRootClass() {
  const step = currentStep();
  const shown = Boolean(tourState.active && !tourState.waiting && step && tourState.layer && !tourState.layer.hidden && !step.note);
  document.documentElement.classList.toggle('tour-no-scroll', shown);
}

/** Whether an earlier step of the chapter can be gone back to. */
function hasBack() {
  const chapter = currentChapter();
  if (!chapter) return false;
  for (let i = tourState.index - 1; i >= 0; i -= 1) {
    const step = chapter.steps[i];
    if (!step.action && canShow(step)) return true;
  }
  return false;
}

function tipMarkup(/** @type {TourStep} */ step) {
  const guide = /** @type {{ chapters: TourChapter[] }} */ (tourState.guide);
  const chapter = /** @type {TourChapter} */ (currentChapter());
  const kind = stepKind(step);
  const counter = html`<p class="tour-count">${counterText(chapter.name, tourState.index, chapter.steps.length)}</p>`;
  const body = html`<h2 id="tour-title">${step.title || ''}</h2><p id="tour-text">${step.text || ''}</p>`;
  if (kind === 'note') return html`${counter}${body}`;
  const last = tourState.chapter === guide.chapters.length - 1 && tourState.index === chapter.steps.length - 1;
  let nav;
  if (kind === 'action') nav = html`<button type="button" class="tour-link" data-tour="skip-step" hidden>Skip this step</button>`;
  else {
    const back = hasBack() ? html`<button type="button" class="btn tour-back" data-tour="back">Back</button>` : '';
    const key = kind === 'try' ? '' : TOUR_SPACE_KEY;
    nav = html`${back}<button type="button" class="btn accent-btn tour-next" data-tour="next"${kind === 'try' ? '' : raw(' title="Or press Space"')}>${last ? 'Done' : 'Next'}${key}</button>`;
  }
  const chapterSkip = guide.chapters.length > 1 ? html`<button type="button" class="tour-link" data-tour="chapter">Skip chapter</button>` : '';
  return html`${counter}${body}<div class="tour-actions"><button type="button" class="tour-link" data-tour="end">End guide</button>${chapterSkip}<span class="tour-nav">${nav}</span></div>`;
}

function drawStep() {
  const step = currentStep();
  if (!tourState.active || !step) return;
  if (!tourState.layer) tourState.layer = makeLayer();
  const layer = tourState.layer;
  const host = tourHost();
  if (layer.parentElement !== host) host.appendChild(layer);
  tourMarkHost(host);
  const kind = stepKind(step);
  layer.classList.remove('is-step-done');
  layer.classList.toggle('is-centred', kind === 'intro');
  layer.classList.toggle('is-note', kind === 'note');
  layer.classList.toggle('is-corner', Boolean(step.corner));
  layer.classList.toggle('is-interactive', kind === 'action' || kind === 'try');
  const tip = /** @type {HTMLElement} */ (layer.querySelector('.tour-tip'));
  if (kind === 'note') {
    tip.setAttribute('role', 'status');
    tip.removeAttribute('aria-modal');
  } else {
    tip.setAttribute('role', 'dialog');
    tip.setAttribute('aria-modal', 'true');
  }
  const hadFocus = tip.contains(document.activeElement);
  setHtml(tip, tipMarkup(step));
  const noteKey = `${tourState.run}:${tourState.chapter}:${tourState.index}`;
  if (kind === 'note' && tourState.noteShown !== noteKey) {
    tourState.noteShown = noteKey;
    if (!reducedMotion() && typeof tip.animate === 'function') {
      tip.animate([{ opacity: 0, transform: 'translateY(-6px)' }, { opacity: 1, transform: 'none' }], { duration: 300, easing: 'ease-out' });
    }
  }
  const moving = movingAnimations(targetElements(step));
  if (moving.length) {
    hideLayer();
    const run = tourState.run;
    const at = tourState.index;
    Promise.allSettled(moving).then(() => {
      if (!tourState.active || tourState.run !== run || tourState.index !== at || tourState.layer !== layer || tourState.waiting) return;
      showLayer();
      placeTour(true);
    });
  } else {
    showLayer();
    placeTour(true);
  }
  followSidebar(step);
  updateReady(step);
  if (kind !== 'action' && kind !== 'try' && kind !== 'note') {
    const next = tip.querySelector('[data-tour="next"]');
    if (next instanceof HTMLElement) next.focus({ preventScroll: true });
  } else if (hadFocus && !tip.contains(document.activeElement)) {
    // The button pressed went with the step it stood in: the new step's title takes the focus, never
    // "End guide", whose next press would end the guide.
    const again = tip.querySelector(kind === 'try' ? '[data-tour="next"]' : '#tour-title');
    focusControl(again, { preventScroll: true });
  }
}

/** What still moves the step's elements: running finite animations around them and a view transition. @param {Element[]} els */
function movingAnimations(els) {
  /** @type {Promise<unknown>[]} */
  const waits = [];
  if (els.length && typeof document.getAnimations === 'function') {
    for (const animation of document.getAnimations()) {
      const effect = /** @type {KeyframeEffect | null} */ (animation.effect);
      const target = effect && effect.target;
      if (!target || animation.playState !== 'running' || target.matches('.qm-sidebar')) continue;
      const timing = effect.getComputedTiming();
      if (!Number.isFinite(Number(timing.endTime))) continue;
      if (els.some((el) => target.contains(el))) waits.push(animation.finished);
    }
  }
  const transition = /** @type {any} */ (document).activeViewTransition;
  if (transition && transition.finished) waits.push(transition.finished);
  return waits;
}

/** @param {TourStep} step */
function updateReady(step) {
  if (!step.ready || !tourState.layer) return;
  const next = tourState.layer.querySelector('[data-tour="next"]');
  if (!(next instanceof HTMLButtonElement)) return;
  const ready = readyHolds(step);
  holdDisabled(next, !ready);
  if (ready) next.removeAttribute('title');
  else next.title = 'Do this first, then click Next';
}

// ---- placing ----

/** The layer's origin: its own box when it has one (a transformed dialog makes fixed boxes relative to it). */
function layerOrigin() {
  const layer = tourState.layer;
  const r = layer ? layer.getBoundingClientRect() : null;
  if (r && r.width > 0) return { left: r.left, top: r.top, bottom: r.bottom };
  return { left: 0, top: 0, bottom: window.innerHeight || 800 };
}

/** @param {Element[]} els */
function measure(els) {
  return boundingBox(els.map((el) => el.getBoundingClientRect()));
}

/** @param {{ left: number, top: number, right: number, bottom: number }} box @param {boolean} jump */
function setSpot(box, jump) {
  const spot = /** @type {HTMLElement | null} */ (tourState.layer && tourState.layer.querySelector('.tour-spot'));
  if (!spot) return;
  const origin = layerOrigin();
  if (jump) spot.style.transition = 'none';
  spot.hidden = false;
  spot.style.left = `${box.left - TOUR_PAD - origin.left}px`;
  spot.style.top = `${box.top - TOUR_PAD - origin.top}px`;
  spot.style.width = `${box.right - box.left + 2 * TOUR_PAD}px`;
  spot.style.height = `${box.bottom - box.top + 2 * TOUR_PAD}px`;
  if (jump) {
    void spot.offsetWidth;
    spot.style.transition = '';
  }
}

/** @param {{ left: number, top: number, right: number, bottom: number }} box */
function placeTip(box) {
  const layer = tourState.layer;
  const tip = /** @type {HTMLElement | null} */ (layer && layer.querySelector('.tour-tip'));
  if (!layer || !tip) return;
  tip.hidden = false;
  const step = currentStep();
  if (step && (step.corner || step.note || step.intro)) {
    tip.style.top = tip.style.bottom = tip.style.left = '';
    if (!step.intro) keepCloseInView(tip);
    return;
  }
  const host = layer.parentElement;
  const bounds = host && host.tagName === 'DIALOG' ? host.getBoundingClientRect() : null;
  const origin = layerOrigin();
  const place = tooltipPlacement(box, { width: window.innerWidth, height: window.innerHeight, tipWidth: tip.offsetWidth || TIP_WIDTH, bounds });
  tip.style.left = `${place.left - origin.left}px`;
  tip.style.top = place.top === null ? '' : `${place.top - origin.top}px`;
  tip.style.bottom = place.bottom === null ? '' : `${place.bottom - ((window.innerHeight || 800) - origin.bottom)}px`;
}

/** The close buttons a card in the top right corner of a dialog must leave in view. */
const CLOSE_BUTTONS = 'button[aria-label^="Close"], .dialog-close, [data-close]';

/**
 * Moves a card pinned to the top right corner below the close button of the dialog it sits in when it
 * would cover it, so the dialog can always be closed while a guide runs.
 * @param {HTMLElement} tip
 */
function keepCloseInView(tip) {
  const layer = tourState.layer;
  const host = layer && layer.parentElement;
  if (!layer || !host || host.tagName !== 'DIALOG') return;
  const card = tip.getBoundingClientRect();
  let below = 0;
  for (const button of host.querySelectorAll(CLOSE_BUTTONS)) {
    if (layer.contains(button)) continue;
    const r = button.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) continue;
    if (r.left < card.right && r.right > card.left && r.top < card.bottom && r.bottom > card.top) below = Math.max(below, r.bottom);
  }
  if (below) tip.style.top = `${below + 8 - layerOrigin().top}px`;
}

/** Places the spotlight and tooltip on the step's elements, gliding onto a new step. @param {boolean} glide */
export function placeTour(glide) {
  const layer = tourState.layer;
  const step = currentStep();
  if (!layer || !step || !tourState.active) return;
  const els = targetElements(step);
  const spot = /** @type {HTMLElement} */ (layer.querySelector('.tour-spot'));
  const tip = /** @type {HTMLElement} */ (layer.querySelector('.tour-tip'));
  if (!els.length) {
    stopGlide();
    spot.hidden = true;
    tip.style.top = tip.style.bottom = tip.style.left = '';
    tip.hidden = !(step.intro || step.note);
    if (step.note) keepCloseInView(tip);
    return;
  }
  if (glide) {
    glideTo(step, els);
    return;
  }
  if (tourState.glide) return;
  const box = /** @type {NonNullable<ReturnType<typeof measure>>} */ (measure(els));
  setSpot(box, spot.hidden === true || tourState.placedHost !== layer.parentElement);
  placeTip(box);
  tourState.placedTab = state.tab;
  tourState.placedHost = layer.parentElement;
}

function stopGlide() {
  if (tourState.glide) cancelAnimationFrame(tourState.glide);
  tourState.glide = 0;
  if (tourState.layer) tourState.layer.classList.remove('is-gliding', 'is-scrolling');
}

/** The nearest scrolling ancestor below the body, else the page. @param {Element} el */
export function tourScroller(el) {
  for (let node = el.parentElement; node && node !== document.body && node !== document.documentElement; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && node.scrollHeight > node.clientHeight + 1) return node;
  }
  return /** @type {Element} */ (document.scrollingElement || document.documentElement);
}

/** Whether an element sits in a sticky or fixed box below its scroller. @param {Element} el @param {Element} scroller */
function pinned(el, scroller) {
  for (let node = /** @type {Element | null} */ (el); node && node !== scroller; node = node.parentElement) {
    const position = getComputedStyle(node).position;
    if (position === 'sticky' || position === 'fixed') return true;
  }
  return false;
}

/** @param {Element[]} els */
function scrollPlan(els) {
  const free = els.filter((el) => !pinned(el, tourScroller(el)));
  if (!free.length) return { scroller: null, distance: 0 };
  const scroller = tourScroller(free[0]);
  const page = scroller === document.scrollingElement || scroller === document.documentElement;
  const r = page ? { top: 0, bottom: window.innerHeight || 800 } : scroller.getBoundingClientRect();
  const box = /** @type {NonNullable<ReturnType<typeof measure>>} */ (measure(free));
  const distance = scrollDistance(box, { top: r.top, bottom: r.bottom, scrollTop: scroller.scrollTop, maxScroll: scroller.scrollHeight - scroller.clientHeight });
  return { scroller, distance: Math.round(distance) };
}

/** @param {TourStep} step @param {Element[]} els */
function glideTo(step, els) {
  const layer = /** @type {HTMLElement} */ (tourState.layer);
  const spot = /** @type {HTMLElement} */ (layer.querySelector('.tour-spot'));
  const tip = /** @type {HTMLElement} */ (layer.querySelector('.tour-tip'));
  stopGlide();
  const host = layer.parentElement;
  const from = !spot.hidden && tourState.placedTab === state.tab && tourState.placedHost === host ? {
    left: spot.offsetLeft + TOUR_PAD + layerOrigin().left,
    top: spot.offsetTop + TOUR_PAD + layerOrigin().top,
    right: spot.offsetLeft + spot.offsetWidth - TOUR_PAD + layerOrigin().left,
    bottom: spot.offsetTop + spot.offsetHeight - TOUR_PAD + layerOrigin().top,
  } : null;
  const slow = tourState.index > 0;
  const { scroller, distance } = scrollPlan(els);
  const still = reducedMotion();
  tourState.placedTab = state.tab;
  tourState.placedHost = host;
  if (still || typeof requestAnimationFrame !== 'function' || (!distance && !from)) {
    if (scroller && distance) scroller.scrollTop += distance;
    const box = /** @type {NonNullable<ReturnType<typeof measure>>} */ (measure(els));
    setSpot(box, true);
    placeTip(box);
    if (!still && typeof spot.animate === 'function') {
      const timing = { duration: slow ? 520 : 240, easing: 'ease-out' };
      spot.animate([{ opacity: 0 }, { opacity: 1 }], timing);
      tip.animate([{ opacity: 0 }, { opacity: 1 }], timing);
    }
    return;
  }
  const duration = glideMs(distance, slow);
  const startTop = scroller ? scroller.scrollTop : 0;
  const started = performance.now();
  const run = tourState.run;
  const at = tourState.index;
  layer.classList.add('is-gliding');
  if (distance) layer.classList.add('is-scrolling');
  else placeTip(/** @type {NonNullable<ReturnType<typeof measure>>} */ (measure(els)));
  const origin = from || /** @type {NonNullable<ReturnType<typeof measure>>} */ (measure(els));
  /** @param {number} now */
  const frame = (now) => {
    if (!tourState.active || tourState.run !== run || tourState.index !== at || tourState.layer !== layer) return;
    const k = Math.min(1, (now - started) / duration);
    const e = easeInOut(k);
    if (scroller && distance) scroller.scrollTop = startTop + distance * e;
    const current = measure(targetElements(step));
    if (!current) {
      stopGlide();
      return;
    }
    setSpot({
      left: origin.left + (current.left - origin.left) * e,
      top: origin.top + (current.top - origin.top) * e,
      right: origin.right + (current.right - origin.right) * e,
      bottom: origin.bottom + (current.bottom - origin.bottom) * e,
    }, false);
    if (k < 1) {
      tourState.glide = requestAnimationFrame(frame);
      return;
    }
    tourState.glide = 0;
    layer.classList.remove('is-gliding', 'is-scrolling');
    placeTip(current);
  };
  tourState.glide = requestAnimationFrame(frame);
}

/** For 700 ms the spotlight follows an element in the sidebar, which may still be widening. @param {TourStep} step */
function followSidebar(step) {
  cancelAnimationFrame(tourState.follow);
  tourState.follow = 0;
  if (typeof requestAnimationFrame !== 'function') return;
  const els = targetElements(step);
  if (!els.some((el) => el.closest('.qm-sidebar'))) return;
  const until = performance.now() + TOUR_FOLLOW_MS;
  const run = tourState.run;
  const at = tourState.index;
  let last = '';
  /** @param {number} now */
  const frame = (now) => {
    const layer = tourState.layer;
    if (!tourState.active || tourState.run !== run || tourState.index !== at || !layer || now > until) {
      tourState.follow = 0;
      return;
    }
    const spot = /** @type {HTMLElement} */ (layer.querySelector('.tour-spot'));
    if (!tourState.glide && !spot.hidden) {
      const box = measure(targetElements(step));
      const key = box ? `${box.left},${box.top},${box.right},${box.bottom}` : '';
      if (box && key !== last) {
        last = key;
        setSpot(box, true);
        placeTip(box);
      }
    }
    tourState.follow = requestAnimationFrame(frame);
  };
  tourState.follow = requestAnimationFrame(frame);
}

// ---- keys and pointer ----

/** @param {KeyboardEvent} event */
function onKey(event) {
  if (!tourState.active || tourState.held) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopImmediatePropagation();
    endTour();
    return;
  }
  const step = currentStep();
  if (!step || tourState.waiting || !tourState.layer || tourState.layer.hidden) return;
  if (event.key === ' ' && !step.action && !step.note && readyHolds(step)) {
    const focus = document.activeElement;
    if (focus instanceof HTMLElement && (focus.matches('button, input, textarea, select') || focus.isContentEditable)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    tourGo(1);
    return;
  }
  if (event.key === 'Tab' && !step.action && !step.tryIt && !step.note) {
    event.preventDefault();
    const buttons = [...tourState.layer.querySelectorAll('button')].filter((b) => !b.hidden && !b.disabled);
    if (!buttons.length) return;
    const i = buttons.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
    const next = i < 0 ? 0 : (i + (event.shiftKey ? -1 : 1) + buttons.length) % buttons.length;
    buttons[next].focus();
  }
}

/** @param {Event} event */
function blockPointer(event) {
  if (!blocking()) return;
  const tip = tourState.layer && tourState.layer.querySelector('.tour-tip');
  if (tip && event.target instanceof Node && tip.contains(event.target)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}
