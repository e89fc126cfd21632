// Figures that count, all on one animation frame loop, one count per element (a new value count
// replaces the one an element had; an element that leaves the page stops counting). Two kinds:
// - the entrance's text counts: the number in a figure's final text eases up from zero
//   (cubic-bezier(.3,.7,.2,1)), the text around it (a minus sign, a currency symbol) stays, and the
//   figure keeps the width of its final text so nothing beside it moves;
// - value counts: a figure counts from one value to another, written by the caller's format.

/** The easing cubic-bezier(.3,.7,.2,1) at time t: x(u) = t found by 20 halvings, y(u) returned. @param {number} t */
export function revealEase(t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const bez = (/** @type {number} */ u, /** @type {number} */ p1, /** @type {number} */ p2) => 3 * (1 - u) * (1 - u) * u * p1 + 3 * (1 - u) * u * u * p2 + u * u * u;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 20; i += 1) {
    const mid = (lo + hi) / 2;
    if (bez(mid, 0.3, 0.2) < t) lo = mid;
    else hi = mid;
  }
  return bez((lo + hi) / 2, 0.7, 1);
}

const NUMBER = /\d{1,3}(?:,\d{3})+(?:\.\d+)?|\d+(?:\.\d+)?/;

/**
 * The text of a figure at a share of its count: the first number scaled, US grouping, as many decimals
 * as the final number; null when the text holds no number.
 * @param {string} finalText @param {number} share
 */
export function countText(finalText, share) {
  const match = NUMBER.exec(finalText);
  if (!match) return null;
  const decimals = (match[0].split('.')[1] || '').length;
  const value = Number(match[0].replace(/,/g, '')) * share;
  const shown = value.toLocaleString('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
  return finalText.slice(0, match.index) + shown + finalText.slice(match.index + match[0].length);
}

/**
 * @typedef {{ kind: 'text', finalText: string, start: number, duration: number, until: () => boolean }} TextCount
 * @typedef {{ kind: 'value', from: number, to: number, duration: number, start: number | null,
 *   format: (value: number, done: boolean) => string, onDone?: () => void }} ValueCount
 * @typedef {object} CountOptions
 * @property {number} [from]       the value the count starts at (0)
 * @property {number} [duration]   milliseconds (900)
 * @property {(value: number, done: boolean) => string} [format]  the text of a value; `done` on the last frame
 * @property {() => void} [onDone]
 */

import { fitFiguresIn } from '../../shared/fit-figure.js';

/** @type {Map<HTMLElement, TextCount | ValueCount>} */
const running = new Map();
let frame = 0;
/** @type {WeakMap<HTMLElement, string>} */
const finals = new WeakMap();

/** The ease-out curve of value counts. @param {number} t */
export function easeOutCubic(t) {
  return 1 - (1 - t) ** 3;
}

/**
 * A counting figure is marked, so the shared figure fitting leaves its text to the count; once the count
 * ends, a fitted figure takes the form its box has room for again.
 * @param {HTMLElement} e @param {boolean} counting
 */
function markCounting(e, counting) {
  if (counting) {
    e.dataset.counting = '';
    return;
  }
  delete e.dataset.counting;
  if (e.isConnected && e.parentElement && e.matches('.fit-figure[data-forms]')) fitFiguresIn(e.parentElement);
}

/** A text count's figure shows its final text at its natural width. @param {HTMLElement} e @param {TextCount} count */
function finishText(e, count) {
  e.textContent = count.finalText;
  e.style.removeProperty('width');
  e.style.removeProperty('display');
  e.style.removeProperty('white-space');
  markCounting(e, false);
}

/** @param {number} now */
function tick(now) {
  frame = 0;
  for (const [element, count] of running) {
    if (count.kind === 'text') {
      const t = (now - count.start) / count.duration;
      if (!element.isConnected || t >= 1 || !count.until()) {
        finishText(element, count);
        running.delete(element);
        continue;
      }
      const text = countText(count.finalText, revealEase(Math.max(0, t)));
      if (text !== null && element.textContent !== text) element.textContent = text;
      continue;
    }
    if (!element.isConnected) {
      running.delete(element);
      continue;
    }
    if (count.start === null) count.start = now;
    const t = count.duration > 0 ? Math.min(1, Math.max(0, (now - count.start) / count.duration)) : 1;
    const done = t >= 1;
    element.textContent = count.format(done ? count.to : count.from + (count.to - count.from) * easeOutCubic(t), done);
    if (done) {
      running.delete(element);
      markCounting(element, false);
      if (count.onDone) count.onDone();
    }
  }
  if (running.size && !frame) frame = requestAnimationFrame(tick);
}

function schedule() {
  if (!frame) frame = requestAnimationFrame(tick);
}

/** Fixes a figure's width to that of its final text, measured unscaled and without line breaks. @param {HTMLElement} e */
export function fixFigureWidth(e) {
  fixFigureWidths([e]);
}

/**
 * Fixes several figures' widths, each to that of its text: every style read, then every style write,
 * then every width read, so the page is laid out once for all of them.
 * @param {HTMLElement[]} figures
 */
export function fixFigureWidths(figures) {
  const inline = figures.map((e) => getComputedStyle(e).display === 'inline');
  figures.forEach((e, i) => {
    e.style.whiteSpace = 'nowrap';
    if (inline[i]) e.style.display = 'inline-block';
    e.style.removeProperty('width');
  });
  const widths = figures.map((e) => e.offsetWidth);
  figures.forEach((e, i) => { e.style.width = `${widths[i]}px`; });
}

/**
 * Counts a figure's text up from zero, starting at `start` (a performance.now() time) for `duration` ms,
 * while `until()` holds. A figure already counting keeps its count; a figure counted before keeps the
 * final text it had then.
 * @param {HTMLElement} element @param {{ start: number, duration: number, until?: () => boolean }} options
 * @returns {boolean} false when the figure holds no number
 */
export function countUp(element, { start, duration, until = () => true }) {
  if (running.has(element)) return true;
  const finalText = finals.get(element) ?? element.textContent ?? '';
  if (countText(finalText, 1) === null) return false;
  finals.set(element, finalText);
  if (!element.style.width) fixFigureWidth(element);
  running.set(element, { kind: 'text', finalText, start, duration, until });
  markCounting(element, true);
  const first = countText(finalText, 0);
  if (first !== null && performance.now() < start + duration) element.textContent = countText(finalText, revealEase(Math.max(0, (performance.now() - start) / duration))) || first;
  schedule();
  return true;
}

/**
 * Counts a figure from one value to another, replacing any count it had.
 * @param {HTMLElement} element @param {number} to @param {CountOptions} [options]
 */
export function countTo(element, to, options = {}) {
  const { from = 0, duration = 900, format = (v) => String(Math.round(v)), onDone } = options;
  const before = running.get(element);
  if (before && before.kind === 'text') finishText(element, before);
  running.set(element, { kind: 'value', from, to, duration, start: null, format, onDone });
  markCounting(element, true);
  element.textContent = format(from, false);
  schedule();
}

/** The text a figure ends on: the final text of its count when it counts up, else its text. @param {HTMLElement} element */
export function finalTextOf(element) {
  return finals.get(element) ?? element.textContent ?? '';
}

/** Stops an element's count where it is. @param {HTMLElement} element */
export function cancelCount(element) {
  running.delete(element);
  delete element.dataset.counting;
}

/** Whether an element is counting. @param {HTMLElement} element */
export function isCounting(element) {
  return running.has(element);
}

/** Measures the counting figures' widths again (after the web fonts load, the fallback font being narrower). */
export function refitCountingFigures() {
  for (const [element, count] of running) {
    if (count.kind !== 'text') continue;
    element.textContent = count.finalText;
    fixFigureWidth(element);
  }
}
