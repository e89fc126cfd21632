// The Achievements tab: the level with its XP bar and stats, the daily XP strip, the latest unlocks,
// Getting started until its steps are done, Next up, and the catalogue's medals in five groups with a
// filter; a medal opens its detail (tiers, what earned it, XP). Every figure comes from `read_achievements`.

import { defineActions } from '../../core/actions.js';
import { destroyChartsIn } from '../../core/charts.js';
import { errorText, openDialog } from '../../core/dialogs.js';
import { focusControl } from '../../core/focus.js';
import { fmtCount, formatDate } from '../../core/format.js';
import { attrs, classes, html, raw, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook, defineEntry, definePage, openEntry, runHooks, widgetDefinition } from '../../core/registry.js';
import { snapshot, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { switchTab } from '../../frame/frame.js';
import { reducedMotion } from '../../core/motion.js';
import { weekKeyOfDay } from '../goals/model.js';
import { localDayKey } from '../journal/model.js';
import { setHeaderXp } from './header-badge.js';
import { achMedal } from './medal.js';
import { SC_GROUPS, progressShare, scDone, scMedalCount, scNextUp, scTierName } from '../showcase/model.js';
import { onShowcasePage } from '../showcase/page.js';
import {
  ACH_FILTERS, achFamily, achNextTier, achPasses, achProgress, achProgressText, achTileLabel, achUnlocks, activityStrip,
  activitySummary, fitWeeks, goldCount, habitTrackFill,
} from './model.js';

export const ach = {
  /** @type {any} */ data: null,
  /** @type {Promise<void> | null} */ loading: null,
  error: '',
  /** @type {string | null} */ selected: null,
  startCelebrating: false,
  activityWeeks: 26,
  /** the medals unlocked since the last read, whose shine sweeps once on the next drawing */
  shine: /** @type {Set<string>} */ (new Set()),
};

const PAGE = 'main[data-page="achievements"]';

/** @type {(ids: string[]) => void} */
let celebrate = () => {};
/** @type {(xp: any) => void} */
let showXp = (xp) => { if (xp && Number.isFinite(Number(xp.level))) setHeaderXp(xp); };

/** Where new unlocks go, and where the header shows the level. @param {(ids: string[]) => void} unlocks @param {(xp: any) => void} [xp] */
export function onAchievements(unlocks, xp) {
  celebrate = unlocks;
  if (xp) showXp = xp;
}

const fmtDate = (/** @type {string} */ d) => formatDate(d, 'long');

function entries() {
  return ach.data && Array.isArray(ach.data.achievements) ? ach.data.achievements : [];
}

/** Reads the reply; a second call waits for the running read. */
export function loadAchievements() {
  if (ach.loading) return ach.loading;
  ach.loading = (async () => {
    try {
      const reply = await invoke('read_achievements');
      ach.data = reply;
      ach.error = '';
      if (reply && reply.xp) showXp(reply.xp);
      const fresh = reply && Array.isArray(reply.new) ? reply.new : [];
      for (const id of fresh) ach.shine.add(achFamily(String(id)));
      if (fresh.length) celebrate(fresh);
    } catch (error) {
      ach.error = errorText(error);
    } finally {
      ach.loading = null;
    }
    if (state.tab === 'achievements') renderAchievementsPage();
  })();
  return ach.loading;
}

// A Showcase payload carries the same entries: the tab shows them without another read.
onShowcasePage((page) => {
  if (page && page.xp) showXp(page.xp);
  if (!ach.data || !page || !Array.isArray(page.achievements)) return;
  ach.data = { ...ach.data, achievements: page.achievements, xp: page.xp || ach.data.xp, streak: page.streak ?? ach.data.streak };
});

/** Opens the tab, at a medal when given, and reads the data again. @param {string} [id] */
export function openAchievementsPage(id) {
  ach.selected = id ? achFamily(id) : null;
  ach.error = '';
  switchTab('achievements');
  // Without a medal to show, the tab opens at its top.
  if (!id) window.scrollTo(0, 0);
  loadAchievements();
}

// The medal drawing lives with the icons in its own module; other pages take it from here too.
export { achIcon, achMedal } from './medal.js';

// ---- the page ----

/** @param {number} share */
function barHtml(share, label = '') {
  const pct = Math.round(Math.max(0, Math.min(1, share)) * 100);
  return html`<span class="ach-bar" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${pct}"${attrs({ 'aria-label': label || null })}><span style="${`width:${pct}%`}"></span></span>`;
}

function headerCardHtml() {
  const data = ach.data || {};
  const xp = data.xp || {};
  const level = Number(xp.level) || 1;
  const progress = Math.max(0, Math.min(1, Number(xp.progress) || 0));
  const span = (Number(xp.nextAt) || 0) - (Number(xp.levelStart) || 0);
  const count = scMedalCount(entries());
  const streak = Number(data.streak) || 0;
  const week = Number(data.activity && data.activity.week) || 0;
  const ring = 2 * Math.PI * 32;
  const unlocks = achUnlocks(entries()).slice(0, 3);
  return html`<section class="ach-head-card"><h2 class="sr-only">Achievements</h2><div class="ach-level-col"><div class="ach-level"><svg class="ach-ring" viewBox="0 0 76 76" width="76" height="76" aria-hidden="true"><circle cx="38" cy="38" r="32" class="ach-ring-back"/><circle cx="38" cy="38" r="32" class="ach-ring-fill" stroke-dasharray="${`${(ring * progress).toFixed(1)} ${ring.toFixed(1)}`}" transform="rotate(-90 38 38)"/><text x="38" y="44" text-anchor="middle">${String(level)}</text></svg><div class="ach-level-text"><h3>Level progress <span class="ach-rank">${xp.rank || ''}</span></h3><span class="ach-xpbar" role="progressbar" aria-label="${`Level ${level}: XP toward Level ${level + 1}`}" aria-valuemin="0" aria-valuemax="${span}" aria-valuenow="${Number(xp.into) || 0}"><span style="${`width:${Math.round(progress * 100)}%`}"></span></span><p class="ach-xpline">${`${Number(xp.into) || 0} / ${span} XP · ${Number(xp.toNext) || 0} to Level ${level + 1}`}</p></div></div><dl class="ach-stats"><div><dt>Medals</dt><dd>${`${count.unlocked}/${count.total}`}</dd></div><div><dt>XP this week</dt><dd>${String(week)}</dd></div><div><dt>Journal streak</dt><dd>${`${streak} ${streak === 1 ? 'day' : 'days'}`}</dd></div><div><dt>Gold medals</dt><dd>${String(goldCount(entries()))}</dd></div></dl><div class="ach-activity" data-region="activity">${activityHtml()}</div></div><div class="ach-recent"><h3>Recent unlocks</h3>${
    unlocks.length ? html`<ul>${unlocks.map((u) => html`<li><button type="button" class="ach-recent-row" data-action="ach-open" data-id="${u.id}">${achMedal(u.entry, 'small', u.tier || (u.entry.tiers && u.entry.tiers.length ? 'gold' : 'won'))}<span><b>${u.tier ? `${u.entry.title} ${scTierName(u.tier)}` : u.entry.title}</b><small>${`+${u.xp} XP · ${fmtDate(u.date)}`}</small></span></button></li>`)}</ul>`
      : html`<p class="ach-muted">Your first medal is close: see Getting started.</p>`}</div></section>`;
}

function activityHtml() {
  const days = ach.data && ach.data.activity && Array.isArray(ach.data.activity.days) ? ach.data.activity.days : [];
  const strip = activityStrip(days, ach.activityWeeks);
  if (!strip) return html``;
  const cells = strip.cells.map((c, i) => html`<span class="${`ach-cell ach-shade-${c.shade}`}" title="${`${c.date}: ${c.xp} XP`}"${i === 0 ? raw(` style="grid-row:${strip.first + 1}"`) : ''}></span>`);
  return html`<h3>XP activity</h3><div class="ach-strip"><div class="ach-months" style="${`grid-template-columns:repeat(${strip.columns},13px)`}">${strip.months.map((m) => html`<span style="${`grid-column:${m.column + 1}`}">${m.label}</span>`)}</div><div class="ach-rows" aria-hidden="true"><span>Mon</span><span></span><span>Wed</span><span></span><span>Fri</span><span></span><span></span></div><div class="ach-cells" role="img" aria-label="${`XP per day, last ${strip.columns} weeks`}">${cells}</div></div><p class="ach-legend">Less <span class="ach-cell ach-shade-0"></span><span class="ach-cell ach-shade-1"></span><span class="ach-cell ach-shade-2"></span><span class="ach-cell ach-shade-3"></span><span class="ach-cell ach-shade-4"></span> More</p><p class="ach-muted">${activitySummary(days)}</p>`;
}

function startEntries() {
  return entries().filter((a) => a.group === 'start');
}

/**
 * What the Getting started page lends this tab: its steps for a list of entries (each with id, title,
 * label and done), starting a step's guide, and showing the page.
 * @typedef {{ steps: (list: any[]) => Array<{ id: string, title: string, label: string, done: unknown }>, start: (id: string) => void, open: () => void }} GettingStartedPage
 */
/** @type {GettingStartedPage | null} */
let gettingStarted = null;

/** @param {GettingStartedPage} page */
export function useGettingStarted(page) {
  gettingStarted = page;
}

/** The steps of Getting started: the page's, or without it the "start" medals, done once unlocked. */
function startSteps() {
  const steps = gettingStarted ? gettingStarted.steps(entries()) : [];
  return steps.length ? steps : startEntries().map((a) => ({ id: String(a.id), title: String(a.title || ''), label: '', done: a.unlocked }));
}

function openGettingStarted() {
  if (gettingStarted) gettingStarted.open();
  else runHooks('gettingStartedRequested', {});
}

function gettingStartedHtml() {
  const steps = startSteps();
  const done = steps.filter((step) => step.done).length;
  if (startEntries().every((a) => a.unlocked)) {
    return html`<section class="ach-start is-complete"><span class="ach-burst" aria-hidden="true">${Array.from({ length: 10 }, (_, i) => html`<i style="${`--i:${i}`}"></i>`)}</span><h2>Getting started complete</h2><p>${`All ${steps.length} first steps done. `}<b>+50 XP</b> bonus</p></section>`;
  }
  const next = steps.find((step) => !step.done);
  return html`<section class="ach-start"><h2>Getting started</h2>${barHtml(steps.length ? done / steps.length : 0, `${done} of ${steps.length} steps done`)}<p>${`${done} of ${steps.length} done · 20 XP each, +50 for all`}</p>${next ? html`<p class="ach-start-next">Next: <b>${next.title}</b></p>` : ''}<button type="button" class="btn accent-btn" data-action="ach-getting-started">Open Getting started</button></section>`;
}

/** Whether the Getting started section shows (open, or its completion moment). */
function startShows() {
  const steps = startEntries();
  if (!steps.length) return false;
  const open = steps.some((a) => !a.unlocked);
  if (open) return true;
  const stored = prefs.achievements && prefs.achievements.startDone;
  if (ach.startCelebrating) return true;
  if (stored) return false;
  ach.startCelebrating = true;
  prefs.achievements = { ...(prefs.achievements || {}), startDone: true };
  savePrefs();
  setTimeout(() => {
    ach.startCelebrating = false;
    if (state.tab === 'achievements') renderAchievementsPage();
  }, reducedMotion() ? 2500 : 4500);
  return true;
}

function nextUpHtml() {
  const list = scNextUp(entries().filter((a) => a.group !== 'start'));
  if (!list.length) return '';
  return html`<section class="ach-next"><h2>Next up</h2><div class="ach-next-grid">${list.map((a) => {
    const { current, target } = achProgress(a);
    const next = achNextTier(a);
    return html`<button type="button" class="ach-next-card" data-action="ach-open" data-id="${a.id}">${achMedal(a, 'small', null)}<span><b>${a.title}${next ? html` <span class="ach-chip">${scTierName(next.tier)}</span>` : ''}</b><small>${`${current} / ${target}`}</small>${barHtml(progressShare(a.progress))}<small>${a.hint || ''}</small></span></button>`;
  })}</div></section>`;
}

/** @param {any} a */
function trackHtml(a) {
  const tiers = Array.isArray(a.tiers) ? a.tiers : [];
  const { current } = achProgress(a);
  if (!tiers.length) return html`<span class="ach-track">${barHtml(a.unlocked ? 1 : progressShare(a.progress))}</span>`;
  const bars = tiers.map((/** @type {any} */ t) => {
    const target = Number(t.target) || 1;
    const share = t.unlocked ? 1 : achNextTier(a) === t ? Math.max(0, Math.min(1, current / target)) : 0;
    return html`<span class="${`ach-track-bar ach-metal-${t.tier}`}"><span style="${`width:${Math.round(share * 100)}%`}"></span></span>`;
  });
  return html`<span class="ach-track ach-track-tiers">${bars}</span>`;
}

/** @param {any} a */
function tileHtml(a) {
  return html`<button type="button" class="${classes('ach-tile', (a.tier || a.unlocked) && 'is-won', scDone(a) && 'is-done')}" data-action="ach-open" data-id="${a.id}" data-ach-tile="${a.id}" aria-label="${achTileLabel(a, fmtDate)}">${achMedal(a, '', undefined, { shine: ach.shine.has(a.id) })}<b class="ach-tile-title">${a.title}</b>${trackHtml(a)}<small>${achProgressText(a, fmtDate)}</small></button>`;
}

/** @param {boolean} hideStart */
function groupsHtml(hideStart) {
  const filter = achFilter();
  const sections = SC_GROUPS.filter(([key]) => !(hideStart && key === 'start')).map(([key, label]) => {
    const all = entries().filter((a) => a.group === key);
    const shown = all.filter((a) => achPasses(a, filter));
    if (!shown.length) return null;
    const count = scMedalCount(all);
    return html`<section class="ach-group"><h2>${label} <small>${`${count.unlocked} / ${count.total}`}</small></h2><div class="ach-grid">${shown.map(tileHtml)}</div></section>`;
  }).filter(Boolean);
  return sections.length ? html`${sections}` : html`<p class="ach-muted">Nothing here yet with this filter.</p>`;
}

function achFilter() {
  const f = prefs.achievements && prefs.achievements.filter;
  return ACH_FILTERS.some(([k]) => k === f) ? f : 'all';
}

function toolbarHtml() {
  const filter = achFilter();
  const count = scMedalCount(entries());
  return html`<div class="ach-toolbar"><div role="group" aria-label="Show">${ACH_FILTERS.map(([key, label]) => html`<button type="button" class="${classes('sc-filter', filter === key && 'is-on')}" data-action="ach-filter" data-filter="${key}" aria-pressed="${String(filter === key)}">${label}</button>`)}</div><span class="ach-muted">${`${count.unlocked} of ${count.total} medals`}</span></div>`;
}

/** Draws the tab. */
export function renderAchievementsPage() {
  if (state.tab !== 'achievements') return;
  const main = /** @type {HTMLElement | null} */ (document.querySelector(PAGE));
  if (!main) return;
  destroyChartsIn(main);
  if (!ach.data && !ach.loading && !ach.error) loadAchievements();
  if (!ach.data) {
    setHtml(main, html`<p class="${classes('ach-status', ach.error && 'is-error')}" role="status">${ach.error || 'Loading your achievements…'}</p>`);
    runHooks('pageDrawn', 'achievements');
    return;
  }
  const start = startShows();
  setHtml(main, html`${headerCardHtml()}${start ? gettingStartedHtml() : ''}${nextUpHtml()}${toolbarHtml()}${groupsHtml(start)}`);
  ach.shine.clear();
  fitActivity(main);
  runHooks('pageDrawn', 'achievements');
  if (ach.selected && !document.querySelector('#ach-dialog[open]')) {
    const id = ach.selected;
    // The medal's tile (else a row or card of it) takes the focus before its detail opens over it, so
    // that the detail, opened from another page too, gives the focus back to it as it closes.
    const tile = main.querySelector(`[data-ach-tile="${CSS.escape(id)}"]`)
      || [...main.querySelectorAll('[data-action="ach-open"]')].find((el) => achFamily(/** @type {HTMLElement} */ (el).dataset.id || '') === id);
    if (tile) {
      tile.scrollIntoView({ block: 'center' });
      focusControl(tile);
    }
    openAchDetail(id);
  }
}

/** @param {HTMLElement} main */
function fitActivity(main) {
  const box = /** @type {HTMLElement | null} */ (main.querySelector('.ach-activity'));
  if (!box) return;
  const weeks = fitWeeks(box.clientWidth);
  if (weeks === ach.activityWeeks) return;
  ach.activityWeeks = weeks;
  setHtml(box, activityHtml());
}

let resizeTimer = 0;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = window.setTimeout(() => {
    const main = /** @type {HTMLElement | null} */ (document.querySelector(PAGE));
    if (main && state.tab === 'achievements') fitActivity(main);
  }, 150);
});

definePage('achievements', {
  title: 'Achievements',
  mainClass: 'ach-page',
  draw() {
    renderAchievementsPage();
  },
});

// ---- the detail ----

/** The last day with trades in the loaded dashboard data, else today. */
function latestDay() {
  const daily = (snapshot.full && snapshot.full.dailyTrades) || (snapshot.view && snapshot.view.dailyTrades);
  const days = daily && typeof daily === 'object' ? Object.keys(daily).filter((d) => /^\d{4}-\d{2}-\d{2}$/.test(d)).sort() : [];
  return days.length ? days[days.length - 1] : localDayKey();
}

// The account rules widget's detail where the page has one, else the accounts, whose settings hold the rules.
function openAccountRules() {
  const widget = widgetDefinition('accountRules');
  if (widget && (widget.detail || widget.openDetail)) openEntry('openWidgetDetail', 'accountRules');
  else openEntry('showAccounts');
}

const journalATrade = () => { switchTab('journal'); openEntry('launchQuiz'); };
const toTrades = () => openEntry('openTradesPage', {});

/** The detail's action by catalogue id: its label and what it does. */
const ACTIONS = /** @type {Record<string, [string, () => void]>} */ ({
  sniper: ['Journal a trade', journalATrade],
  'clean-execution': ['Journal a trade', journalATrade],
  'stop-respecter': ['Journal a trade', journalATrade],
  journaler: ['Journal a trade', journalATrade],
  'plan-follower': ['Journal a trade', journalATrade],
  streak: ['Journal a trade', journalATrade],
  'clean-week': ['Journal a trade', journalATrade],
  'strategy-builder': ['Open Strategies', () => switchTab('strategies')],
  'rule-keeper': ['Open account rules', openAccountRules],
  'mistake-hunter': ['Open Mistakes', () => switchTab('mistakes')],
  'screenshot-pro': ['Add a screenshot', toTrades],
  'picture-this': ['Add a screenshot', toTrades],
  'recap-ritual': ['Write a weekly recap', () => openEntry('openRecap', 'weekly', weekKeyOfDay(latestDay()))],
  'week-one': ['Write a weekly recap', () => openEntry('openRecap', 'weekly', weekKeyOfDay(latestDay()))],
  'monthly-closer': ['Write a monthly recap', () => openEntry('openRecap', 'monthly', latestDay().slice(0, 7))],
  'month-one': ['Write a monthly recap', () => openEntry('openRecap', 'monthly', latestDay().slice(0, 7))],
  'focus-kept': ['Write a daily recap', () => openEntry('openRecap', 'daily', latestDay())],
  'plan-ahead': ['Write a daily recap', () => openEntry('openRecap', 'daily', latestDay())],
  'goal-getter': ['Open weekly goals', () => openEntry('openGoalsDialog', 'weekly')],
  'all-done': ["Open today's goals", () => switchTab('journal')],
  'first-card': ['Add a trade to your Showcase', toTrades],
  'lesson-learned': ['Save a lesson', toTrades],
  collector: ['Open your Showcase', () => switchTab('showcase')],
});

/**
 * What the detail's button does for an entry: a Getting started step starts its guide (looked at first),
 * else the row of the table; none for results such as a green month.
 * @param {any} a @returns {[string, () => void] | null}
 */
function detailAction(a) {
  const step = gettingStarted ? gettingStarted.steps(entries()).find((s) => s.id === a.id) : null;
  if (step && gettingStarted) {
    const page = gettingStarted;
    return [step.label || 'Start', () => page.start(step.id)];
  }
  return ACTIONS[a.id] || null;
}

/** A source under "Related": a link to the trade or the recap that earned the medal. @param {any} s */
function sourceHtml(s) {
  const kind = s.kind === 'trade' ? 'Trade' : s.kind === 'weekly' ? 'Weekly recap' : 'Monthly recap';
  const period = s.kind === 'trade' ? null : s.kind === 'weekly' ? 'weekly' : 'monthly';
  const text = `${kind}: ${s.label ?? s.reference ?? ''}`;
  const link = period
    ? html`<button type="button" class="link-btn" data-action="ach-source" data-period="${period}" data-key="${String(s.reference ?? '')}">${text}</button>`
    : html`<button type="button" class="link-btn" data-action="ach-source" data-row="${String(s.reference ?? '')}">${text}</button>`;
  return html`<li>${link}${s.tier ? html` <span class="ach-chip">${scTierName(s.tier)}</span>` : ''}</li>`;
}

/** @param {string} id */
export function openAchDetail(id) {
  const family = achFamily(id);
  const a = entries().find((e) => e.id === family);
  if (!a) return;
  ach.selected = family;
  document.getElementById('ach-dialog')?.remove();
  const tiers = Array.isArray(a.tiers) ? a.tiers : [];
  const { current, target } = achProgress(a);
  const next = achNextTier(a);
  let body;
  if (tiers.length) {
    const last = tiers[tiers.length - 1];
    const gold = Number(last && last.target) || target;
    // Each stop shows its own tier's medal and tag, lit once that tier is unlocked.
    const stops = tiers.map((/** @type {any} */ t) => html`<span class="${classes('ach-stop', t.unlocked && 'is-lit')}">${achMedal(a, 'path', t.unlocked ? t.tier : null, { tier: t.tier })}<small>${String(t.target)}</small><small>${`+${Number(t.xp) || 0} XP`}</small></span>`);
    body = html`<p class="ach-desc">${(next ? next.hint : last && last.hint) || a.hint || ''}</p><div class="ach-habit-track"><div class="ach-stops">${stops}</div>${barHtml(habitTrackFill(a), `${current} of ${gold}`)}</div><p class="ach-status-line">${
      next ? `${current} / ${next.target} to ${scTierName(next.tier)} · ${Math.max(0, Number(next.target) - current)} to go` : 'All tiers unlocked'}</p>`;
  } else if (a.unlocked) {
    body = html`<p class="ach-desc">${a.hint || ''}</p><p class="ach-status-line">${`Unlocked on ${fmtDate(String(a.unlocked))}`}</p>`;
  } else {
    body = html`<p class="ach-desc">${a.hint || ''}</p>${barHtml(progressShare(a.progress))}<p class="ach-status-line">${`${current} / ${target} · ${Math.max(0, target - current)} to go`}</p>`;
  }
  const action = !scDone(a) ? detailAction(a) : null;
  const sources = Array.isArray(a.sources) ? a.sources : [];
  const related = sources.length ? html`<section class="ach-related"><h3>Related</h3><ul>${sources.map(sourceHtml)}</ul></section>` : '';
  const unlockedTiers = tiers.filter((/** @type {any} */ t) => t.unlocked).map((/** @type {any} */ t) => `${scTierName(t.tier)} ${fmtDate(String(t.unlocked))}`).join(' · ');
  const most = tiers.length ? tiers.reduce((/** @type {number} */ s, /** @type {any} */ t) => s + (Number(t.xp) || 0), 0) : Number(a.reward) || 0;
  const dialog = openDialog({
    className: 'appearance-dialog ach-dialog',
    labelledBy: 'ach-dialog-title',
    replace: false,
    content: html`<button type="button" class="icon-btn ach-close" data-action="ach-close" aria-label="Close">×</button>${achMedal(a, 'large', !a.tier && next ? next.tier : undefined)}<h2 id="ach-dialog-title">${a.title}</h2>${body}${
      action ? html`<button type="button" class="btn accent-btn" data-action="ach-do" data-id="${a.id}">${action[0]}</button>` : ''}${related}<footer class="ach-foot">${unlockedTiers ? html`<span>${unlockedTiers}</span>` : ''}<span>${`XP from this medal: ${Number(a.xp) || 0} / ${most}`}</span></footer>`,
    // The focus goes back to the tile, row or card that opened the detail (found again when the page
    // was drawn anew under it).
    onClose: () => {
      ach.selected = null;
    },
  });
  dialog.id = 'ach-dialog';
}

defineActions({
  'ach-open': (el) => openAchDetail(el.dataset.id || ''),
  'ach-close': () => /** @type {HTMLDialogElement | null} */ (document.getElementById('ach-dialog'))?.close(),
  'ach-filter': (el) => {
    prefs.achievements = { ...(prefs.achievements || {}), filter: el.dataset.filter || 'all' };
    savePrefs();
    renderAchievementsPage();
    /** @type {HTMLElement | null} */ (document.querySelector(`${PAGE} [data-filter="${CSS.escape(el.dataset.filter || 'all')}"]`))?.focus();
  },
  'ach-do': (el) => {
    const a = entries().find((e) => e.id === el.dataset.id);
    const action = a ? detailAction(a) : null;
    /** @type {HTMLDialogElement | null} */ (document.getElementById('ach-dialog'))?.close();
    if (action) action[1]();
  },
  'ach-source': (el) => {
    /** @type {HTMLDialogElement | null} */ (document.getElementById('ach-dialog'))?.close();
    if (el.dataset.period) openEntry('openRecap', el.dataset.period, el.dataset.key || '');
    else openEntry('openTradeDetail', Number(el.dataset.row));
  },
  'ach-getting-started': () => openGettingStarted(),
  // A medal shown elsewhere (a Showcase badge, a medal a card earned) opens this tab at it, closing its dialog.
  'ach-view': (el) => {
    el.closest('dialog')?.close();
    openAchievementsPage(el.dataset.id || undefined);
  },
});

// The strip is fitted again after every render of the tab.
addHook('afterRender', 'achievements-fit', (tab) => {
  if (tab !== 'achievements') return;
  const main = /** @type {HTMLElement | null} */ (document.querySelector(PAGE));
  if (main && ach.data) fitActivity(main);
});

defineEntry('openAchievementsPage', openAchievementsPage);
