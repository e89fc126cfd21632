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
 * @property {(fn: () => void) => void} defer         runs `fn` once the code now running has finished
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
  /** A level noted by the code now running, queued once that code has handed over its unlocks too. */
  /** @type {{ level: number, xp: any } | null} */
  let pendingLevel = null;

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

  /** Queues the level noted last, unless it was celebrated or an item for it (or a higher one) waits meanwhile. */
  function queueLevel() {
    const noted = pendingLevel;
    pendingLevel = null;
    if (!noted) return;
    const { level, xp } = noted;
    const stored = env.storedLevel();
    if (stored !== null && level <= stored) return;
    if (queue.some((item) => item.kind === 'level' && item.level >= level) || (onScreen && onScreen.kind === 'level' && onScreen.level >= level)) return;
    queue.push({ kind: 'level', level, xp });
    start();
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
    /**
     * An XP summary shown by the header: the first level on a device is stored, a higher one queued once.
     * A read hands over its level and its new unlocks one after the other, in either order; the level
     * joins the queue after those unlocks, whose cards may celebrate it in their XP scene.
     * @param {any} xp
     */
    noteLevel(xp) {
      const level = Number(xp && xp.level);
      if (!Number.isFinite(level) || level < 1) return;
      const stored = env.storedLevel();
      if (stored === null) {
        env.storeLevel(level);
        return;
      }
      if (level <= stored || (pendingLevel && pendingLevel.level >= level)) return;
      if (!pendingLevel) env.defer(queueLevel);
      pendingLevel = { level, xp };
    },
    /** @param {any} data */
    goals(data) {
      queue.push({ kind: 'goals', data });
      start();
    },
    /** Empties the queue ("View"). */
    clear() {
      queue.length = 0;
      pendingLevel = null;
      if (waiting !== null) env.clearTimeout(waiting);
      waiting = null;
    },
    markLevelSeen,
    get onScreen() {
      return onScreen;
    },
  };
}
