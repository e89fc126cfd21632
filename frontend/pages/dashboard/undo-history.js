// The layout's undo history, without the page: snapshots of the preferences that make up a layout, and
// a list of steps, one per user action. Saves made while one action runs (a move that saves the rows and
// then keeps the named heights, a drop that adds and settles heights) join one step, so one Undo takes
// back what the user did, not a half of it.

/** The preferences of a layout, in the order a snapshot holds them. */
export const UNDO_KEYS = Object.freeze(['widgets', 'rows', 'sizes', 'heights', 'heightPx', 'breaks', 'types', 'stacks',
  'chartHidden', 'frameless', 'layout', 'activeSavedLayout', 'sidebarWidgets']);

/** A value with every map's keys in a fixed order, so a key deleted and put back compares the same. @param {unknown} value @returns {unknown} */
function ordered(value) {
  if (Array.isArray(value)) return value.map(ordered);
  if (value === null || typeof value !== 'object') return value === undefined ? null : value;
  const out = /** @type {Record<string, unknown>} */ ({});
  for (const key of Object.keys(value).sort()) out[key] = ordered(/** @type {any} */ (value)[key]);
  return out;
}

/** The layout as text: the undo keys in their order, each the preference's value or null. @param {Record<string, any>} prefs */
export function layoutSnapshot(prefs) {
  return JSON.stringify(Object.fromEntries(UNDO_KEYS.map((key) => [key, ordered(prefs[key])])));
}

/** Writes every key of a snapshot back into the preferences. @param {Record<string, any>} prefs @param {string} snapshot */
export function restoreSnapshot(prefs, snapshot) {
  const values = JSON.parse(snapshot);
  for (const key of UNDO_KEYS) prefs[key] = values[key] === undefined ? null : values[key];
}

/**
 * One page's history: `last` is the layout now, `steps` the layouts before each action, oldest first.
 * A save records against the layout before the action's first save; the action ends when `settle` runs
 * (the page calls it once the task that saved is over), and an action that came back to where it began
 * leaves no step.
 */
export class UndoHistory {
  /** @param {string} ctx @param {string} snapshot */
  constructor(ctx, snapshot) {
    this.ctx = ctx;
    this.last = snapshot;
    /** @type {string[]} */
    this.steps = [];
    /** @type {string | null} the layout before the action under way */
    this.open = null;
  }

  /** A save made the layout `snapshot`; returns true when this began a new action. @param {string} snapshot */
  record(snapshot) {
    if (this.open !== null) {
      this.last = snapshot;
      return false;
    }
    if (snapshot === this.last) return false;
    this.open = this.last;
    this.steps.push(this.last);
    this.last = snapshot;
    return true;
  }

  /** The action under way is over. */
  settle() {
    if (this.open !== null && this.last === this.open) this.steps.pop();
    this.open = null;
  }

  canUndo() {
    return this.steps.length > 0;
  }

  /** Takes the newest step off the list: the layout to write back, or null when there is none. */
  takeStep() {
    this.settle();
    return this.steps.pop() ?? null;
  }
}
