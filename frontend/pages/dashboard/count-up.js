// Figures that count up from zero to their final text, all on one animation frame loop: the number in
// the text eases in (cubic-bezier(.3,.7,.2,1)), the text around it (a minus sign, a currency symbol)
// stays as in the final text, and the figure keeps the width of its final text so nothing beside it
// moves while it counts.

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

/** @typedef {{ element: HTMLElement, finalText: string, start: number, duration: number, until: () => boolean }} Count */

/** @type {Count[]} */
const running = [];
let frame = 0;
/** @type {WeakMap<HTMLElement, string>} */
const finals = new WeakMap();

/** @param {Count} count */
function finish(count) {
  const e = count.element;
  e.textContent = count.finalText;
  e.style.removeProperty('width');
  e.style.removeProperty('display');
  e.style.removeProperty('white-space');
}

function tick() {
  frame = 0;
  const now = performance.now();
  for (let i = running.length - 1; i >= 0; i -= 1) {
    const count = running[i];
    const t = (now - count.start) / count.duration;
    if (!count.element.isConnected || t >= 1 || !count.until()) {
      finish(count);
      running.splice(i, 1);
      continue;
    }
    const text = countText(count.finalText, revealEase(Math.max(0, t)));
    if (text !== null && count.element.textContent !== text) count.element.textContent = text;
  }
  if (running.length) frame = requestAnimationFrame(tick);
}

/** Fixes a figure's width to that of its final text, measured unscaled and without line breaks. @param {HTMLElement} e */
export function fixFigureWidth(e) {
  e.style.whiteSpace = 'nowrap';
  if (getComputedStyle(e).display === 'inline') e.style.display = 'inline-block';
  e.style.removeProperty('width');
  e.style.width = `${e.offsetWidth}px`;
}

/**
 * Counts a figure up from zero, starting at `start` (a performance.now() time) for `duration` ms, while
 * `until()` holds. A figure counted before keeps the final text it had then.
 * @param {HTMLElement} element @param {{ start: number, duration: number, until?: () => boolean }} options
 * @returns {boolean} false when the figure holds no number
 */
export function countUp(element, { start, duration, until = () => true }) {
  if (running.some((c) => c.element === element)) return true;
  const finalText = finals.get(element) ?? element.textContent ?? '';
  if (countText(finalText, 1) === null) return false;
  finals.set(element, finalText);
  if (!element.style.width) fixFigureWidth(element);
  running.push({ element, finalText, start, duration, until });
  const first = countText(finalText, 0);
  if (first !== null && performance.now() < start + duration) element.textContent = countText(finalText, revealEase(Math.max(0, (performance.now() - start) / duration))) || first;
  if (!frame) frame = requestAnimationFrame(tick);
  return true;
}

/** Measures the counting figures' widths again (after the web fonts load, the fallback font being narrower). */
export function refitCountingFigures() {
  for (const count of running) {
    count.element.textContent = count.finalText;
    fixFigureWidth(count.element);
  }
}
