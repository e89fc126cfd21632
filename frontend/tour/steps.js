// The guide engine's rules without the page: chapters in their stored shape, the counter and button
// texts, where the tooltip goes beside a box, how far the page scrolls to bring a box into view, and
// the glide's timing. Pure: every figure comes from the arguments.

export const TOUR_PAD = 6;
export const TOUR_TICK_MS = 250;
export const TOUR_RETRIES = 8;
export const TOUR_SKIP_AFTER_MS = 10000;
export const TOUR_FOLLOW_MS = 700;
export const TIP_WIDTH = 364;

/**
 * @typedef {object} TourStep
 * @property {string | (() => unknown)} [target]
 * @property {string} [title]
 * @property {string} [text]
 * @property {boolean} [intro]
 * @property {boolean} [note]
 * @property {boolean} [corner]
 * @property {(ctx: any) => unknown} [action]
 * @property {boolean} [tryIt]
 * @property {(ctx: any) => unknown} [ready]
 * @property {() => unknown} [start]
 * @property {() => unknown} [before]
 * @property {() => unknown} [waitFor]
 * @property {number} [pauseMs]
 */

/** @typedef {{ name: string, steps: TourStep[] }} TourChapter */

/**
 * One chapter or a list of them, as a list of chapters with a name and a list of step objects; anything
 * else in the list is left out.
 * @param {unknown} chapters
 * @returns {TourChapter[]}
 */
export function flattenChapters(chapters) {
  const list = Array.isArray(chapters) ? chapters : [chapters];
  return list.filter((c) => c && typeof c === 'object').map((c) => ({
    name: typeof c.name === 'string' ? c.name : '',
    steps: Array.isArray(c.steps) ? c.steps.filter((/** @type {unknown} */ s) => s && typeof s === 'object') : [],
  }));
}

/**
 * Calls one of a step's functions. A throw counts as a failure of the step, never of the guide.
 * @param {unknown} fn @param {...unknown} args
 * @returns {{ ok: boolean, value: unknown }}
 */
export function attempt(fn, ...args) {
  if (typeof fn !== 'function') return { ok: true, value: undefined };
  try {
    return { ok: true, value: fn(...args) };
  } catch (error) {
    console.error(error);
    return { ok: false, value: undefined };
  }
}

/** The tooltip's counter: the chapter's name, and the position when the chapter has more than one step. */
export function counterText(/** @type {string} */ name, /** @type {number} */ index, /** @type {number} */ count) {
  return count > 1 ? `${name} · ${index + 1}/${count}` : name;
}

/** @param {TourStep} step */
export function stepKind(step) {
  if (step.note) return 'note';
  if (step.intro) return 'intro';
  if (step.action) return 'action';
  if (step.tryIt) return 'try';
  return 'read';
}

/** The smallest box around every box given, or null for none. @param {Array<{ left: number, top: number, right: number, bottom: number }>} rects */
export function boundingBox(rects) {
  if (!rects.length) return null;
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const r of rects) {
    box.left = Math.min(box.left, r.left);
    box.top = Math.min(box.top, r.top);
    box.right = Math.max(box.right, r.right);
    box.bottom = Math.max(box.bottom, r.bottom);
  }
  return box;
}

/**
 * Where the tooltip goes for a box: below it when there is room, else above it, else beside it; its left
 * edge kept 16 px inside the window and inside the hosting dialog's box.
 * @param {{ left: number, top: number, right: number, bottom: number }} box
 * @param {{ width?: number, height?: number, tipWidth?: number, bounds?: { left: number, right: number } | null }} view
 * @returns {{ top: number | null, bottom: number | null, left: number }}
 */
export function tooltipPlacement(box, view) {
  const height = view.height || 800;
  const width = view.width || 1200;
  const tipWidth = view.tipWidth || TIP_WIDTH;
  let top = /** @type {number | null} */ (null);
  let bottom = /** @type {number | null} */ (null);
  let left = box.left;
  if (box.bottom + 230 < height) top = box.bottom + 14;
  else if (box.top > 230) bottom = height - box.top + 14;
  else {
    top = Math.min(Math.max(box.top, 16), height - 260);
    left = box.right + 394 <= width ? box.right + 14 : box.left - 394;
  }
  const min = view.bounds ? Math.max(16, view.bounds.left + 16) : 16;
  const max = (view.bounds ? Math.min(width, view.bounds.right) : width) - tipWidth - 16;
  left = Math.max(min, Math.min(left, max));
  return { top, bottom, left };
}

/**
 * How far a scroller moves to bring a box into view: nothing when it lies 16 px inside; a tall box that
 * starts in view well above the bottom stays; otherwise its top goes 16 px below the view's top (tall)
 * or it is centred. Clamped to what the scroller can move.
 * @param {{ top: number, bottom: number }} box
 * @param {{ top: number, bottom: number, scrollTop: number, maxScroll: number }} view
 */
export function scrollDistance(box, view) {
  const viewHeight = view.bottom - view.top;
  if (box.top >= view.top + 16 && box.bottom <= view.bottom - 16) return 0;
  const tall = box.bottom - box.top > viewHeight - 32;
  if (tall && box.top >= view.top && box.top < view.bottom - 120) return 0;
  const wanted = tall ? box.top - (view.top + 16) : (box.top + box.bottom) / 2 - (view.top + view.bottom) / 2;
  return Math.max(-view.scrollTop, Math.min(wanted, Math.max(0, view.maxScroll - view.scrollTop)));
}

/** Cubic ease in and out. @param {number} k progress 0..1 */
export function easeInOut(k) {
  return k < 0.5 ? 4 * k * k * k : 1 - (2 - 2 * k) ** 3 / 2;
}

/** How long a glide lasts: longer with more to scroll, and slower after a chapter's first step. */
export function glideMs(/** @type {number} */ distance, /** @type {boolean} */ slow) {
  const base = distance ? Math.min(900, Math.max(450, 350 + 0.35 * Math.abs(distance))) : 380;
  return base * (slow ? 1.7 : 1);
}
