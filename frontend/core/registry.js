// The page's registry: its pages, its widget kinds, its named extension points and the entry points by
// which pages and dialogs open one another. A page or widget is one module that defines itself here and
// is imported once by main.js. Where the order of extension hooks matters it is written once, in
// HOOK_ORDER: a hook whose name is not listed there is refused, so the order that runs is always the
// order that reads here.

/**
 * @typedef {object} PageContext
 * @property {HTMLElement} main   the page body element (<main class="qm-main qm-page" data-page=…>)
 * @property {string} reason      why the page draws: 'open', 'refresh', 'prefs', 'resize' or the page's own
 */

/**
 * @typedef {object} PageDefinition
 * @property {string} title                  the name in the top bar's breadcrumb
 * @property {(ctx: PageContext) => void} draw  draws (or redraws) the page body
 * @property {() => void} [leave]            called when another page replaces it
 * @property {string} [mainClass]            extra classes of the page's <main>
 * @property {boolean} [workspace]           drawn in the workspace body (<main class="qm-main qm-workspace">)
 *                                           instead of a page body, as the Dashboard is
 */

/**
 * @typedef {object} WidgetDefinition
 * @property {string} title
 * @property {{ category: string, description?: string }} [catalog]  its entry in the widget library
 * @property {{ w?: number, h?: number }} [min]     minimum sizes
 * @property {Array<{ action: string, label: string, icon?: string }>} [headerActions]
 * @property {(ctx: any) => import('./html.js').SafeHtml} body
 * @property {(ctx: any) => import('./html.js').SafeHtml} [settings]
 * @property {string} [settingsLabel]  the name of its settings button ("{title} settings" when none)
 * @property {(element: HTMLElement, ctx: any) => void} [mounted]  after its markup is in the page (charts)
 * @property {(ctx: any) => import('./html.js').SafeHtml} [detail]  the body of its detail dialog, when it has one
 * @property {(element: HTMLElement, ctx: any) => void} [detailMounted]  after the detail body is in the dialog
 * @property {string} [explanation]  the sentence under the title of its detail dialog
 * @property {() => HTMLDialogElement | null} [openDetail]  opens a detail dialog of its own instead
 * @property {{ action: string }} [settingsDialog]  its settings are a dialog of its own, opened by this action
 *   (on the grid from a button in its settings panel, in the sidebar from its header gear)
 * @property {(ctx: any) => import('./html.js').SafeHtml} [header]  its own controls at the start of the header, outside Customize
 * @property {(ctx: any) => ({ title: string, label: string, className?: string } | null)} [frame]
 *           a card that shows more than the widget itself (a stack): its title, the name its controls'
 *           labels use, and a class
 * @property {(ctx: any) => unknown} [reads]  what its `mounted` reads beyond its markup, the replies and its
 *   own stored choices (a page-wide preference, say), as a value fit for JSON: a widget kept on the grid
 *   is mounted again when this changes although its markup did not
 * @property {boolean} [readsRows]  its `mounted` reads the per-trade members of the full reply or of the
 *   filtered view (the trade rows and lists that arrive after the rest): it is mounted again when they
 *   arrive or change although its markup did not
 */

/** @type {Map<string, PageDefinition>} */
const pages = new Map();
/** @type {Map<string, WidgetDefinition>} */
const widgets = new Map();

/**
 * @param {string} name  the tab key (overview, trades, journal …)
 * @param {PageDefinition} definition
 */
export function definePage(name, definition) {
  if (pages.has(name)) throw new Error(`Page ${name} is defined twice`);
  pages.set(name, definition);
}

/** @param {string} name */
export function pageDefinition(name) {
  return pages.get(name) || null;
}

/**
 * @param {string} kind
 * @param {WidgetDefinition} definition
 */
export function defineWidget(kind, definition) {
  if (widgets.has(kind)) throw new Error(`Widget ${kind} is defined twice`);
  widgets.set(kind, definition);
}

/** @param {string} kind */
export function widgetDefinition(kind) {
  return widgets.get(kind) || null;
}

export function widgetKinds() {
  return [...widgets.keys()];
}

/**
 * Extension points and the order their hooks run in. A feature that hooks in adds its name to the
 * list of its point, in the place the behaviour needs.
 *   afterRender:       after the page (any page) was drawn: (tab: string) => void
 *   pageDrawn:         a page without widgets drew itself, or a part of itself, outside the frame's
 *                      drawing (its data arrived, a choice on it changed): (tab: string) => void
 *   afterRenderRead:   after the afterRender hooks, what they need to read of the layout: each hook only
 *                      reads, and answers what it then writes (or nothing); every read runs before any
 *                      write, so the page is laid out once for all of them: (tab: string) => (() => void) | void
 *   snapshotRefreshed: after a refresh stored new replies: (full: object | null) => void | Promise<void>
 *   layoutChanged:     after the dashboard layout changed: (change: object) => void
 *   rowsSaving:        the dashboard's rows are about to be saved: (before: object) => void
 *   rowsLaidOut:       the dashboard grid's rows were placed on the page: (grid: HTMLElement, rows: string[][]) => void
 *   prefsSaved:        after the device preferences were written: (prefs: object) => void
 *   accountChanged:    after the selected account changed: (id: string) => void
 *   importCommitted:   after the Add trades dialog committed an import and the replies were read again:
 *                      (result: object) => void
 *   journalRequested:  the Add trades dialog closed asking to journal what it added: the trade's row
 *                      index after a manual entry, null after an import: (rowIndex: number | null) => void
 *   xpGained:          experience points were earned and shown (a goal ticked, the XP scene of a finale or an
 *                      unlock card): the level summaries before and after:
 *                      (before: object, after: object) => void
 *   tradeDetailDrawn:  a trade's detail dialog was drawn: (dialog: HTMLDialogElement, rowIndex: number, editing: boolean) => void
 *   onboardingRequested:     something asks for the first-start questions (the getting-started step
 *                            "Finish account setup", My workspace's Revisit setup): (options: object) => void
 *   gettingStartedRequested: something asks for the getting-started page (the end of onboarding, an
 *                            entry in My workspace): (options: object) => void
 *   attentionItems:    the "Needs attention" row is being built (outside Customize): its items, which a hook
 *                      may add to: (items: SafeHtml[]) => void
 *   cardRendered:      the journal card dialog was drawn: (dialog: HTMLDialogElement) => void
 */
export const HOOK_ORDER = /** @type {const} */ ({
  afterRender: ['journal-layouts', 'widget-heights', 'widget-settings', 'restore-focus', 'dashboard-heading', 'customize-leave-page', 'dashboard-view-load', 'widget-enter', 'total-count-up', 'layout-undo', 'goals-surfaces', 'showcase-start', 'achievements-fit', 'header-xp', 'getting-started-entry', 'onboarding-first-run'],
  pageDrawn: ['widget-enter'],
  afterRenderRead: ['recent-fit', 'calendar-fit', 'figure-fit', 'widget-settings', 'widget-enter'],
  snapshotRefreshed: ['goals-refresh', 'showcase-check', 'account-rules'],
  layoutChanged: ['journal-rows', 'key-stacks', 'widget-enter', 'getting-started-dashboard'],
  rowsSaving: ['key-stacks', 'widget-heights', 'getting-started-dashboard'],
  rowsLaidOut: ['widget-resize'],
  prefsSaved: ['layout-undo', 'widget-chart-look', 'score-popup-look'],
  accountChanged: ['trade-screenshots'],
  importCommitted: ['getting-started-import'],
  journalRequested: ['journal-open'],
  xpGained: ['header-xp'],
  tradeDetailDrawn: ['showcase-panel'],
  onboardingRequested: ['onboarding-open'],
  gettingStartedRequested: ['getting-started-open'],
  attentionItems: ['hints'],
  cardRendered: ['journal-card-hint'],
});

/** @typedef {keyof typeof HOOK_ORDER} HookPoint */

/** @type {Map<string, Map<string, Function>>} */
const hooks = new Map(Object.keys(HOOK_ORDER).map((point) => [point, new Map()]));

/**
 * Hooks a named function into an extension point.
 * @param {HookPoint} point
 * @param {string} name  must be listed for the point in HOOK_ORDER
 * @param {Function} fn
 */
export function addHook(point, name, fn) {
  const order = /** @type {readonly string[] | undefined} */ (HOOK_ORDER[point]);
  if (!order) throw new Error(`No extension point named ${point}`);
  if (!order.includes(name)) throw new Error(`Hook ${name} is not listed for ${point}`);
  const list = /** @type {Map<string, Function>} */ (hooks.get(point));
  if (list.has(name)) throw new Error(`Hook ${name} of ${point} is added twice`);
  list.set(name, fn);
}

/** @param {string} point */
function orderedHooks(point) {
  const order = /** @type {readonly string[] | undefined} */ (HOOK_ORDER[/** @type {HookPoint} */ (point)]);
  if (!order) throw new Error(`No extension point named ${point}`);
  const list = /** @type {Map<string, Function>} */ (hooks.get(point));
  return order.map((name) => list.get(name)).filter((fn) => fn !== undefined);
}

/**
 * Runs the hooks of a point in their listed order.
 * @param {HookPoint} point
 * @param {...unknown} args
 */
export function runHooks(point, ...args) {
  for (const fn of orderedHooks(point)) fn(...args);
}

/**
 * Runs the hooks of a point that read first: each in its order, then what each answered to write, in
 * the same order.
 * @param {HookPoint} point
 * @param {...unknown} args
 */
export function runReadsThenWrites(point, ...args) {
  const writes = orderedHooks(point).map((fn) => fn(...args));
  for (const write of writes) if (typeof write === 'function') write();
}

/**
 * Runs the hooks of a point one after another, waiting for each.
 * @param {HookPoint} point
 * @param {...unknown} args
 */
export async function runHooksInTurn(point, ...args) {
  for (const fn of orderedHooks(point)) await fn(...args);
}

/**
 * Entry points: what one page or dialog opens of another. The owner defines it by name and the others
 * open it by name, so no feature imports another feature's module to reach it. Every name and its call
 * are written here, so a misspelt name or a wrong argument fails the type check.
 * @typedef {object} Entries
 * @property {(date: string, row?: number) => void} openJournalSession  a day's journal session, at a trade
 * @property {(row: unknown) => void} openJournalCard          the journal card of a trade
 * @property {(rows: unknown[]) => void} openJournalList       the journal session over a chosen list of trades
 * @property {() => void} launchQuiz                           the journal session over what needs journalling
 * @property {(date: string, skippedDays?: Set<string>) => void} openNextJournalDay  the next day after a date that needs its journal
 * @property {(date: string) => void} openDayRecap             the daily recap of a date
 * @property {(period: string, key: string, options?: { keepDrafts?: boolean, edit?: boolean }) => Promise<void>} openRecap  a recap of a period
 * @property {(date: string) => void} openDayOverview          the overview dialog of a day
 * @property {(day: string | string[]) => void} openWeekOverview  the overview dialog of the week holding a day
 * @property {(id: unknown, options?: { edit?: boolean }) => Promise<void>} openTradeDetail  a trade's detail dialog
 * @property {(given: Iterable<unknown>) => void} deleteTrades  deletes trades, with the undo window
 * @property {(changes?: Record<string, unknown>) => void} openTradesPage  the Trades page with a view over the current one
 * @property {(id?: string) => void} openAchievementsPage      the Achievements page, at a medal
 * @property {(name: string) => void} openStrategyDetail       the detail of a strategy on the Strategies page
 * @property {(name?: string, step?: string, preset?: string) => void} openStrategyEditor  the strategy builder, on a strategy or for a new one
 * @property {(period?: string) => Promise<void>} openGoalsDialog  the Goals dialog on a period's tab
 * @property {(rowIndex: unknown) => Promise<void>} openTradeShare  the share dialog of a trade
 * @property {() => void} showWorkspaceSettings                My workspace
 * @property {() => void} openJournalFieldSettings             My workspace at the journal card fields
 * @property {() => void} openJournalFieldsDialog              "What you journal"
 * @property {(status?: string, kind?: any, options?: { error?: boolean, drop?: Set<string> }) => void} showTagManager  the tag manager
 * @property {() => void} showAppearance                       the Appearance dialog
 * @property {(tab?: string, options?: Record<string, unknown>) => HTMLDialogElement} openImporter  the Add trades dialog
 * @property {(notice?: string) => HTMLDialogElement} showAccounts  the accounts dialog
 * @property {(id: string) => HTMLDialogElement} showAccountSettings  the settings of one account
 * @property {(id: string) => Promise<void>} openAccountRules  an account's settings at its rules
 * @property {() => void} closeAccounts                        closes the accounts dialog
 * @property {(ids: string[], then?: (() => unknown) | null) => void} openAccountSetup  the set-up of the given accounts
 * @property {(kind: string) => unknown} openWidgetDetail      the detail dialog of a widget kind
 * @property {() => void} closeWidgetDetail                    closes the open widget detail
 * @property {(id: string) => HTMLDialogElement | null} openScorePopup  the pop-up of a score ("score", "j-discipline", "commitment")
 * @property {() => unknown} openAccountRulesDetail            the account rules detail
 */

/** @typedef {keyof Entries} EntryName */

/** @type {Map<string, Function>} */
const entries = new Map();

/**
 * The owner of an entry point defines it, once.
 * @template {EntryName} K
 * @param {K} name @param {Entries[K]} fn
 */
export function defineEntry(name, fn) {
  if (entries.has(name)) throw new Error(`Entry ${name} is defined twice`);
  entries.set(name, fn);
}

/**
 * Opens an entry point by name with its arguments; answers what its owner answers.
 * @template {EntryName} K
 * @param {K} name @param {Parameters<Entries[K]>} args
 * @returns {ReturnType<Entries[K]>}
 */
export function openEntry(name, ...args) {
  const fn = entries.get(name);
  if (!fn) throw new Error(`No entry named ${name}`);
  return fn(...args);
}
