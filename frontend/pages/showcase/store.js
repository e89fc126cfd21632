// The Showcase's payload and its state for the page's life: the cards and achievements the native side
// keeps, taken from any showcase command, and who listens to a new payload. The Showcase page draws it;
// the recap share and the Achievements page read and update it too.

/** The Showcase's state for the page's life. */
export const showcase = {
  /** the last payload @type {any} */ page: null,
  /** the running read @type {Promise<void> | null} */ loading: null,
  error: '',
  /** recap reads for drawing, by kind and reference @type {Map<string, any>} */ recaps: new Map(),
  /** drawn tile images by card id, settings and note @type {Map<string, HTMLCanvasElement>} */ tiles: new Map(),
  /** @type {string | null} */ detail: null,
  paint: 0,
  tilePaint: 0,
  /** ids celebrated in this page's life @type {Set<string>} */ celebrated: new Set(),
  /** @type {any[]} */ queue: [],
  /** @type {any} */ toast: null,
  wait: 0,
  started: false,
};

/** @type {(ids: string[]) => void} */
let celebrate = () => {};

/**
 * Where new unlocks of a payload go (the celebration queue).
 * @param {(ids: string[]) => void} fn
 */
export function onNewUnlocks(fn) {
  celebrate = fn;
}

/** @type {Array<(page: any) => void>} */
const payloadListeners = [];

/**
 * Listens to every payload the page takes (the Achievements page shows its XP and medals from it).
 * @param {(page: any) => void} fn
 */
export function onShowcasePage(fn) {
  payloadListeners.push(fn);
}

/** The cards of the payload. @returns {any[]} */
export function showcaseCards() {
  const page = showcase.page;
  return page && Array.isArray(page.cards) ? page.cards.filter((/** @type {any} */ c) => c && c.id) : [];
}

/** The achievement entries of the payload. @returns {any[]} */
export function showcaseAchievements() {
  const page = showcase.page;
  return page && Array.isArray(page.achievements) ? page.achievements : [];
}

/**
 * Takes a payload from any showcase command: stores it, lets go of the drawn tiles and recap reads,
 * and hands new unlocks to the celebrations.
 * @param {any} page
 */
export function applyShowcasePage(page) {
  if (!page || typeof page !== 'object') return;
  showcase.page = page;
  showcase.recaps.clear();
  showcase.tiles.clear();
  for (const fn of payloadListeners) fn(page);
  const fresh = Array.isArray(page.new) ? page.new.filter((/** @type {unknown} */ id) => typeof id === 'string') : [];
  if (fresh.length) celebrate(fresh);
}
