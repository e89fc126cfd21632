// The page state and the reply snapshots. `snapshot.full` is the `dashboard` reply of the selected
// account as the native side sent it: every page reads it. `snapshot.view` is the same reply narrowed by
// the dashboard's filters, read by the Dashboard and Journal pages only (null while no filter applies or
// while it loads). Each name means one thing on every page.

import { NO_SYMBOL, fmtPnl, formatMoney, singleCurrency, viewCurrencies } from './format.js';
import { prefs } from './prefs.js';
import { rowsAssembly } from './rows-pieces.js';

export const state = {
  /** the page on show: overview, journal, trades, strategies … */
  tab: 'overview',
  /** the month the calendars show */
  currentDate: new Date(),
  equityMode: 'pnl',
  filterError: '',
  viewLoading: false,
  /** a selector the next render focuses, once */
  restoreFocus: /** @type {string | null} */ (null),
};

export const snapshot = {
  /** @type {any} */
  full: null,
  /** @type {any} */
  view: null,
};

/**
 * The rows of the trades whose deletion waits out its undo: hidden at once, so every list and count of
 * the page leaves them out until the deletion is sent (and the reply no longer has them) or undone.
 */
export const pendingDeletedRows = /** @type {Set<number>} */ (new Set());

/** A reply's trades that need a P&L check, less those whose deletion waits for its undo. @param {any} reply @returns {any[]} */
export function reviewTradesOf(reply) {
  const list = reply && Array.isArray(reply.reviewTrades) ? reply.reviewTrades : [];
  return pendingDeletedRows.size ? list.filter((/** @type {any} */ t) => !(t && pendingDeletedRows.has(Number(t.rowIndex)))) : list;
}

// A number that moves on whenever snapshot.full is stored other than by its per-trade members arriving:
// what reads only the rest of the reply need not be drawn again when the rows follow.
let summaryStored = 0;

/** The number of the summary held (see above). */
export function summaryStamp() {
  return summaryStored;
}

/**
 * Stores a new full reply; the filtered view made from the earlier one no longer holds.
 * @param {any} reply
 */
export function setFullSnapshot(reply) {
  summaryStored += 1;
  snapshot.full = reply;
  snapshot.view = null;
  // A reply in one piece holds its own rows: the rows and lists kept from parts are let go.
  forgetRows(rowsHeld);
  forgetRows(viewRowsHeld);
  settleRowsWaiters();
}

/** @param {RowsHeld} held */
function forgetRows(held) {
  held.byIndex = new Map();
  held.lists = new Map();
  held.version = null;
  held.account = '';
}

// The per-trade members arrive after the rest of the reply (see frame.js): the rows of `dailyTrades`,
// the sections made of per-trade figures, and the per-trade lists (the trade chart series, the drawdown
// series, the points of the cost of mistakes, the strategy curves). What is held are the objects of
// snapshot.full themselves, not a copy, so a later rows part that carries only what changed is patched in.
// The rows of the filtered view (snapshot.view) are held apart in the same way.
/**
 * @typedef {{
 *   byIndex: Map<number, any>,
 *   lists: Map<string, { path: (string | number)[], list: any[] }>,
 *   version: number | null,
 *   account: string,
 * }} RowsHeld  the rows by index; each per-trade list by its path, as JSON text; the data version of
 *   the rows held (null while none are); whose they are: the account, or for a view the account and
 *   its filter (see `viewKey`)
 */
/** @type {RowsHeld} */
const rowsHeld = { byIndex: new Map(), lists: new Map(), version: null, account: '' };
/** @type {RowsHeld} */
const viewRowsHeld = { byIndex: new Map(), lists: new Map(), version: null, account: '' };

/** Whose rows a view's are: its account and its filter. @param {string} accountId @param {any} filter */
function viewKey(accountId, filter) {
  return accountId + '\n' + JSON.stringify(filter ?? null);
}

/**
 * The data version of the rows held for an account, to ask only for what changed since; null when the
 * rows held are another account's, or none are.
 * @param {string} accountId
 * @returns {number | null}
 */
export function heldRowsVersion(accountId) {
  return rowsHeld.account === accountId ? rowsHeld.version : null;
}

/**
 * The data version of the full reply's rows the page holds (whatever the account): what a change the
 * page makes by row index was read at. Null while none are held.
 * @returns {number | null}
 */
export function fullRowsVersion() {
  return rowsHeld.version;
}

/**
 * The data version of the rows held for a filtered view, as `heldRowsVersion` for the full reply:
 * null unless the rows held are of that account under that same filter.
 * @param {string} accountId @param {any} filter
 * @returns {number | null}
 */
export function heldViewRowsVersion(accountId, filter) {
  return viewRowsHeld.account === viewKey(accountId, filter) ? viewRowsHeld.version : null;
}

/** No filtered view is on show: the rows held for one are let go. */
export function forgetViewRows() {
  forgetRows(viewRowsHeld);
}

/**
 * A copy of `container` with `value` at `path` from `from` on, each object or array on the way copied
 * rather than changed (an earlier snapshot may share them). A place whose parent is missing is left
 * unset: the summary and the rows may be of different versions, and the next load mends that.
 * @param {any} container @param {(string | number)[]} path @param {number} from @param {any} value
 * @param {boolean} [onlyIfEmpty] set only where the place is there and null
 * @returns {any}
 */
function withValueAt(container, path, from, value, onlyIfEmpty = false) {
  if (from === path.length) return value;
  if (!container || typeof container !== 'object') return container;
  const step = path[from];
  if (onlyIfEmpty && from === path.length - 1 && !(step in container && container[step] === null)) return container;
  const inner = withValueAt(container[step], path, from + 1, value, onlyIfEmpty);
  if (inner === container[step]) return container;
  const copy = Array.isArray(container) ? container.slice() : { ...container };
  copy[step] = inner;
  return copy;
}

/**
 * Stores the summary of a new full reply (the reply with its per-trade members still null). The
 * per-trade members held stay in place until the rows part arrives, so a refresh keeps drawing what it
 * had; a first load, or another account, has none yet.
 * @param {any} reply @param {string} accountId
 */
export function setSummarySnapshot(reply, accountId) {
  const held = snapshot.full;
  let stored = reply;
  if (held && reply && reply.dailyTrades == null && held.dailyTrades && rowsHeld.account === accountId) {
    stored = { ...reply, dailyTrades: held.dailyTrades };
    for (const { path, list } of rowsHeld.lists.values()) {
      // A list inside a section comes with its section.
      if (path.length > 1 && stored[path[0]] == null && held[path[0]] != null) stored[path[0]] = held[path[0]];
      stored = withValueAt(stored, path, 0, list, true);
    }
  }
  summaryStored += 1;
  snapshot.full = stored;
  snapshot.view = null;
}

/**
 * A held list brought to a patch: cut or grown to `length`, `entries[k]` placed at `at[k]`. The list
 * held is answered unchanged when nothing in it changed.
 * @param {any[]} held @param {{ length: number, at: number[], entries: any[] }} patch
 */
function patchedList(held, patch) {
  if (!patch.at.length && patch.length === held.length) return held;
  const list = held.slice(0, patch.length);
  list.length = patch.length;
  patch.at.forEach((index, k) => { list[index] = patch.entries[k]; });
  return list;
}

/**
 * A list sent as the same entries as another list of the part (placed before it), as a list of its own.
 * @param {Map<string, { list: any[] }>} lists @param {any} path
 */
function sameList(lists, path) {
  const first = lists.get(JSON.stringify(path));
  return first ? first.list.slice() : null;
}

/**
 * Patches the rows part into snapshot.full: `days` gives every day with its row indexes in order,
 * `rows` the rows sent (all of them when `since` is null); rows no day lists are let go. `sections`
 * replace their members whole, and each of `lists` goes to its path, whole, as a patch of the list
 * held there, or as the entries of a list before it (`same`, its path). A new snapshot object is
 * stored, so whatever was derived from the earlier one is derived again.
 * @param {any} part  {dataVersion, since, days, rows, sections, lists}
 * @param {string} accountId
 */
export function applyRowsPart(part, accountId) {
  if (!snapshot.full || !part) return;
  const intake = rowsIntake(accountId);
  if (!intake.add({ ...part, next: null })) return;
  intake.take(Infinity);
  intake.store();
}

// Rows a piece of the rows part puts under their days in one go; the rest wait for the next piece, or
// for the slices of `store`, so no task of the page works through a large journal's rows at once.
const ROWS_A_SLICE = 5000;

// The page's message to itself that ends a yield. A message to the window is used rather than one
// through a MessageChannel: in the window's web view the channel's message cost the page over a
// millisecond a yield, the window's own a fraction of that.
const YIELD_MESSAGE = 'quillmark:yield';
/** @type {(() => void)[]} */
const yielding = [];
let yieldHeard = false;

/**
 * Lets the page draw and answer input before the work goes on: the rest runs in a task of its own,
 * queued at once (a timer would wait several milliseconds once timers nest).
 * @returns {Promise<void>}
 */
export function yieldToPage() {
  return new Promise((resolve) => {
    if (typeof window === 'undefined') {
      // Outside a page (the module's own tests): a channel's message is the task.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
      return;
    }
    if (!yieldHeard) {
      yieldHeard = true;
      window.addEventListener('message', (event) => {
        if (event.source !== window || event.data !== YIELD_MESSAGE) return;
        event.stopImmediatePropagation();
        const next = yielding.shift();
        if (next) next();
      });
    }
    yielding.push(resolve);
    window.postMessage(YIELD_MESSAGE, '*');
  });
}

// Each filtered view with its rows filed in, by the view's summary it was made from.
/** @type {WeakMap<object, object>} */
const viewSummaries = new WeakMap();

/**
 * The summary a reply was made from before its rows were filed in (the reply itself when it holds
 * none): what reads only the rest of the view need not be drawn again when its rows follow.
 * @param {any} reply
 * @returns {any}
 */
export function summaryOf(reply) {
  return (reply && viewSummaries.get(reply)) || reply;
}

/**
 * Takes a rows part in as its pieces arrive (see frame.js): each piece's rows are put under their days
 * as they come, the part's lists gathered, and only once the last piece is in is the part stored in
 * snapshot.full (or, given `view`, in that filtered view), in one step over its days and lists. Until
 * then nothing on the page changes: the summary and the rows drawn stay of one version.
 * `add` takes each piece in the order sent and answers false when the pieces do not make up one part
 * (the load then fails). `fits` says whether the part can be patched onto what is
 * held (see rowsPartFits). `store` puts the part in place once the last piece is in, and answers false
 * when another load stored rows meanwhile, or the view is no longer the one on hand (the part must then
 * be asked again, or is of no more use).
 * A view's rows are held apart from the full reply's, for that account and filter only.
 * @param {string} accountId
 * @param {any} [view]  the summary of the filtered view to file the part into
 * @param {any} [filter]  the view's filter, as the `dashboard` command took it
 */
export function rowsIntake(accountId, view = null, filter = null) {
  const held = view ? viewRowsHeld : rowsHeld;
  const owner = view ? viewKey(accountId, filter) : accountId;
  const assembly = rowsAssembly();
  /** @type {any} */
  let first = null;
  let complete = false;
  // What the part is patched onto, as it was when its first piece came.
  let base = held.byIndex;
  let known = false;
  /** the rows sent @type {Map<number, any>} */
  const sent = new Map();
  /** @type {Record<string, any[]>} */
  const daily = {};
  /** the rows the part keeps: every row a day lists @type {Map<number, any>} */
  const kept = new Map();
  let dayAt = 0;
  let rowAt = 0;
  /** @type {any[] | null} */
  let dayRows = null;

  /**
   * Puts up to `budget` rows under their days, as far as the rows sent have come. A row held is taken
   * only once every piece is in, since a later piece may send it anew; a row neither sent nor held is
   * then put in as missing (as a whole part would).
   * @param {number} [budget]
   */
  const take = (budget = ROWS_A_SLICE) => {
    if (!first) return;
    const days = first.days || [];
    while (budget > 0 && dayAt < days.length) {
      const [day, indexes] = days[dayAt];
      if (!dayRows) {
        dayRows = [];
        daily[day] = dayRows;
      }
      while (rowAt < indexes.length && budget > 0) {
        const index = indexes[rowAt];
        if (!complete && !sent.has(index)) return;
        const row = sent.has(index) ? sent.get(index) : known ? base.get(index) : undefined;
        dayRows.push(row);
        kept.set(index, row);
        rowAt += 1;
        budget -= 1;
      }
      if (rowAt < indexes.length) return;
      dayAt += 1;
      rowAt = 0;
      dayRows = null;
    }
  };

  /** Whether every piece is in and every row under its day. */
  const taken = () => complete && (!first || dayAt >= (first.days || []).length);

  return {
    /** @param {any} piece @returns {boolean} */
    add(piece) {
      if (!assembly.add(piece)) return false;
      if (!first) {
        first = piece;
        base = held.byIndex;
        known = piece.since != null && held.account === owner && held.version === piece.since;
      }
      for (const row of piece.rows) sent.set(row.rowIndex, row);
      if (piece.next == null) complete = true;
      take(ROWS_A_SLICE);
      return true;
    },
    /** Whether the part can be patched onto what is held. */
    fits() {
      const part = assembly.part();
      return Boolean(part) && partFits(part, owner, held);
    },
    taken,
    take,
    /**
     * Stores the part once every row is under its day (see `taken`, and `take` to get there).
     * @returns {boolean}
     */
    store() {
      const reply = view ? snapshot.view : snapshot.full;
      const part = assembly.part();
      if (!reply || !part || !taken()) return false;
      if (view && reply !== view) return false;
      if (known && (base !== held.byIndex || !partFits(part, owner, held))) return false;
      /** @type {any} */
      let next = { ...reply, dailyTrades: daily };
      for (const [name, section] of Object.entries(part.sections || {})) next[name] = section;
      /** @type {RowsHeld['lists']} */
      const lists = new Map();
      for (const patch of part.lists || []) {
        const key = JSON.stringify(patch.path);
        const before = known ? held.lists.get(key) : undefined;
        const list = patch.same != null ? sameList(lists, patch.same)
          : patch.at == null ? patch.entries : before ? patchedList(before.list, patch) : null;
        if (!list) continue;
        next = withValueAt(next, patch.path, 0, list);
        lists.set(key, { path: patch.path, list });
      }
      held.byIndex = kept;
      held.lists = lists;
      held.version = part.dataVersion;
      held.account = owner;
      if (view) {
        viewSummaries.set(next, view);
        snapshot.view = next;
        return true;
      }
      snapshot.full = next;
      settleRowsWaiters();
      return true;
    },
  };
}

/** @type {((held: boolean) => void)[]} */
let rowsWaiters = [];

/** @param {boolean} [held] */
function settleRowsWaiters(held = true) {
  const waiting = rowsWaiters;
  rowsWaiters = [];
  waiting.forEach((resolve) => resolve(held));
}

/**
 * The load that was bringing the trade rows failed: what waits for them stops waiting (and says so);
 * a later load brings them.
 */
export function rowsLoadFailed() {
  if (rowsPending()) settleRowsWaiters(false);
}

/**
 * Whether the trade rows of the full reply are still to come: the summary is drawn first, and what
 * works through the rows (a journal session) has nothing to work on until they follow.
 */
export function rowsPending() {
  return !snapshot.full || snapshot.full.dailyTrades == null;
}

/**
 * Settles once the full reply holds its trade rows (at once when it already does): true then, false
 * when the load that was bringing them failed.
 * @returns {Promise<boolean>}
 */
export function whenRowsHeld() {
  if (!rowsPending()) return Promise.resolve(true);
  return new Promise((resolve) => { rowsWaiters.push(resolve); });
}

/**
 * Whether a rows part can be patched onto what is held: a part sent for a version the page does not
 * hold (a lost race), or patching a list the page does not hold, cannot, and the page asks for
 * everything again.
 * @param {any} part @param {string} accountId
 */
export function rowsPartFits(part, accountId) {
  return partFits(part, accountId, rowsHeld);
}

/** @param {any} part @param {string} owner @param {RowsHeld} held */
function partFits(part, owner, held) {
  if (!part) return false;
  if (part.since == null) return true;
  if (held.account !== owner || held.version !== part.since) return false;
  return (part.lists || []).every((/** @type {any} */ patch) => patch.at == null || held.lists.has(JSON.stringify(patch.path)));
}

/**
 * The reply a Dashboard or Journal widget reads: the filtered view when there is one, else the full reply.
 * @returns {any}
 */
export function workspaceSnapshot() {
  return snapshot.view || snapshot.full;
}

/**
 * A list of the full reply that may be missing while its section is still being built: missing is empty.
 * @param {string} key
 * @returns {any[]}
 */
export function fullList(key) {
  const source = snapshot.full;
  return source && Array.isArray(source[key]) ? source[key] : [];
}

/** The accounts the full reply knows. @returns {any[]} */
export function knownAccounts() {
  return fullList('accounts').filter((a) => a && a.id);
}

/** @param {string} id */
export function accountCurrency(id) {
  const account = knownAccounts().find((a) => a.id === id);
  return (account && account.currency) || 'USD';
}

/**
 * The account whose currency money is shown in: the selected account, else on the Trades page the
 * account its filter picked, else all.
 */
export function currencyAccount() {
  const selected = prefs.account || 'all';
  if (selected !== 'all') return selected;
  if (state.tab === 'trades') {
    const filterAccount = prefs.tradesView && prefs.tradesView.account;
    if (filterAccount && filterAccount !== 'all') return filterAccount;
  }
  return 'all';
}

/** The currencies of what is on show. @param {string} [account] */
export function shownCurrencies(account) {
  return viewCurrencies(knownAccounts(), account === undefined ? currencyAccount() : account);
}

/** The currency of what is on show, or null when its accounts mix currencies. @param {string} [account] */
export function displayCurrency(account) {
  return singleCurrency(shownCurrencies(account));
}

/**
 * Money in the currency of what is on show (or the one given).
 * @param {unknown} n
 * @param {{ currency?: string | null, digits?: number, sign?: boolean }} [options]
 */
export function money(n, options = {}) {
  return formatMoney(n, { ...options, currency: options.currency === undefined ? displayCurrency() : options.currency });
}

/** A P&L as the native side sends it (a number, or a text with thousands commas), signed, in the view's currency. @param {unknown} v */
export function viewPnl(v) {
  return fmtPnl(v, displayCurrency());
}

/**
 * The currency a trade's amounts show in: its account's, as every view of that account shows them (a
 * currency an imported file named is the account's to adopt, never converted).
 * @param {any} row
 */
export function tradeCurrency(row) {
  return accountCurrency(String((row && (row.accountId ?? row.account)) ?? ''));
}

/** The one currency of some trades, or null (no symbol) when they mix currencies; the view's without trades. @param {Iterable<any>} rows */
export function tradesCurrency(rows) {
  const codes = new Set();
  for (const row of rows) codes.add(tradeCurrency(row));
  if (!codes.size) return displayCurrency();
  return codes.size === 1 ? [...codes][0] : null;
}

/**
 * The currency of a figure a reply added up from trades of any account (recaps, stories, the Showcase),
 * from the reply's `currency` member: the trades' one code; null when they mix (no symbol); the empty
 * text (no trades) or no member at all: the view's.
 * @param {unknown} code
 */
export function figureCurrency(code) {
  if (typeof code === 'string' && code) return code;
  if (code === null) return NO_SYMBOL;
  return displayCurrency();
}

/** @type {(reason: string) => void} */
let renderer = () => {};

/**
 * Sets the function that draws the frame and the page on show (the frame module).
 * @param {(reason: string) => void} fn
 */
export function setRenderer(fn) {
  renderer = fn;
}

/**
 * Draws the page on show again.
 * @param {string} [reason]
 */
export function render(reason = 'refresh') {
  renderer(reason);
}

/**
 * The device's own name for an account, else its stored name, else a readable stand-in.
 * @param {string} id
 */
export function accountDisplayName(id) {
  const names = prefs.accountNames;
  const own = names && typeof names === 'object' && typeof names[id] === 'string' ? names[id].trim() : '';
  if (own) return own;
  const account = knownAccounts().find((a) => a.id === id);
  if (account && account.name) return String(account.name);
  if (id === 'all') return 'All accounts';
  if (id) return String(id);
  return 'Unassigned';
}
