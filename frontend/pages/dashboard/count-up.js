// Figures that count up to their value: every running count is written from one shared animation-frame
// loop, so many figures counting at once cost one callback per frame. A new count on an element replaces
// the one it had; an element that leaves the page stops counting.

/**
 * @typedef {object} CountOptions
 * @property {number} [from]       the value the count starts at (0)
 * @property {number} [duration]   milliseconds (900)
 * @property {(value: number, done: boolean) => string} [format]  the text of a value; `done` on the last frame
 * @property {() => void} [onDone]
 */

/** @type {Map<Element, { from: number, to: number, duration: number, start: number | null, format: (value: number, done: boolean) => string, onDone?: () => void }>} */
const running = new Map();
let frame = 0;

/** The ease-out curve of every count. @param {number} t */
export function easeOutCubic(t) {
  return 1 - (1 - t) ** 3;
}

/** @param {number} now */
function tick(now) {
  frame = 0;
  for (const [element, count] of running) {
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
      if (count.onDone) count.onDone();
    }
  }
  if (running.size && !frame) frame = requestAnimationFrame(tick);
}

/**
 * Counts an element's text from a value to another.
 * @param {Element} element @param {number} to @param {CountOptions} [options]
 */
export function countUp(element, to, options = {}) {
  const { from = 0, duration = 900, format = (v) => String(Math.round(v)), onDone } = options;
  running.set(element, { from, to, duration, start: null, format, onDone });
  element.textContent = format(from, false);
  if (!frame) frame = requestAnimationFrame(tick);
}

/** Stops an element's count where it is. @param {Element} element */
export function cancelCount(element) {
  running.delete(element);
}

/** Whether an element is counting. @param {Element} element */
export function isCounting(element) {
  return running.has(element);
}
