// The queue of celebrations: new unlocks (one card each, or one group card for three or more), level-ups
// (once per device) and finished goal periods, shown one at a time and never over a dialog in use.
// The queue knows nothing of the page: what it shows, what it asks and its clock come in through `env`.

/**
 * @typedef {{ kind: 'unlock', id: string } | { kind: 'group', ids: string[] } | { kind: 'level', level: number, xp?: any } | { kind: 'goals', data: any }} CelebrationItem
 */

/**
 * @typedef {object} CelebrationEnv
 * @property {(id: string) => boolean} known          the id names an achievement or a tier
 * @property {(ids: string[]) => void} markSeen        tells the native side (failures ignored there)
 * @property {(item: CelebrationItem, done: () => void) => void} show  puts an item on screen; `done` when it closed
 * @property {() => boolean} dialogOpen                a dialog other than the celebration's is open
 * @property {() => boolean} tourRunning
 * @property {(id: string) => boolean} shownInFinale   a recap finale's XP scene already listed this unlock
 * @property {() => number | null} storedLevel
 * @property {(level: number) => void} storeLevel
 * @property {(fn: () => void, ms: number) => unknown} setTimeout
 * @property {(handle: unknown) => void} clearTimeout
 */

export const DIALOG_RETRY_MS = 600;
export const TOUR_RETRY_MS = 800;
export const NEXT_DELAY_MS = 120;

/** @param {CelebrationEnv} env */
export function createCelebrations(env) {
  /** @type {CelebrationItem[]} */
  const queue = [];
  /** @type {Set<string>} */
  const celebrated = new Set();
  /** @type {CelebrationItem | null} */
  let onScreen = null;
  /** @type {unknown} */
  let waiting = null;

  function start() {
    if (onScreen || waiting !== null) return;
    next();
  }

  function schedule(/** @type {number} */ ms) {
    waiting = env.setTimeout(() => {
      waiting = null;
      next();
    }, ms);
  }

  /** Takes the next item, skipping what no longer needs showing. */
  function next() {
    while (queue.length) {
      const item = /** @type {CelebrationItem} */ (queue.shift());
      if (item.kind === 'level') {
        const stored = env.storedLevel();
        if (stored !== null && item.level <= stored) continue;
      }
      if (item.kind === 'unlock' && env.shownInFinale(item.id)) continue;
      /** @type {CelebrationItem} */
      let shown = item;
      if (item.kind === 'group') {
        const left = item.ids.filter((id) => !env.shownInFinale(id));
        if (!left.length) continue;
        if (left.length < 3) {
          queue.unshift(...left.slice(1).map((id) => /** @type {CelebrationItem} */ ({ kind: 'unlock', id })));
          shown = { kind: 'unlock', id: left[0] };
        } else {
          shown = { kind: 'group', ids: left };
        }
      }
      if (env.dialogOpen() || env.tourRunning()) {
        queue.unshift(item === shown ? item : shown);
        schedule(env.dialogOpen() ? DIALOG_RETRY_MS : TOUR_RETRY_MS);
        return;
      }
      onScreen = shown;
      if (shown.kind === 'level') markLevelSeen(shown.level);
      env.show(shown, () => {
        onScreen = null;
        schedule(NEXT_DELAY_MS);
      });
      return;
    }
  }

  /** Only ever raises the stored level. @param {number} level */
  function markLevelSeen(level) {
    const stored = env.storedLevel();
    if (stored === null || level > stored) env.storeLevel(level);
  }

  return {
    queue,
    /** @param {string[]} ids */
    celebrate(ids) {
      const fresh = [...new Set(ids)].filter((id) => typeof id === 'string' && !celebrated.has(id) && env.known(id));
      if (!fresh.length) return;
      for (const id of fresh) celebrated.add(id);
      env.markSeen(fresh);
      if (fresh.length >= 3) queue.push({ kind: 'group', ids: fresh });
      else for (const id of fresh) queue.push({ kind: 'unlock', id });
      start();
    },
    /** An XP summary shown by the header: the first level on a device is stored, a higher one queued once. @param {any} xp */
    noteLevel(xp) {
      const level = Number(xp && xp.level);
      if (!Number.isFinite(level) || level < 1) return;
      const stored = env.storedLevel();
      if (stored === null) {
        env.storeLevel(level);
        return;
      }
      if (level <= stored) return;
      if (queue.some((item) => item.kind === 'level' && item.level >= level) || (onScreen && onScreen.kind === 'level' && onScreen.level >= level)) return;
      queue.push({ kind: 'level', level, xp });
      start();
    },
    /** @param {any} data */
    goals(data) {
      queue.push({ kind: 'goals', data });
      start();
    },
    /** Empties the queue ("View"). */
    clear() {
      queue.length = 0;
      if (waiting !== null) env.clearTimeout(waiting);
      waiting = null;
    },
    markLevelSeen,
    get onScreen() {
      return onScreen;
    },
  };
}
