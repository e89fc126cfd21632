// The Getting started page: how many first steps are done, Next up (or All set) and the list of steps,
// each of which starts its guide; its entry in the sidebar above the feedback entry, which flashes when
// a step is done elsewhere; its link in My workspace; and the four dashboard actions recorded for the
// step "Make the dashboard yours".

import { defineActions } from '../../core/actions.js';
import { classes, html, raw, setHtml } from '../../core/html.js';
import { keepFocus } from '../../core/focus.js';
import { prefs } from '../../core/prefs.js';
import { addHook, definePage, openEntry, runHooks } from '../../core/registry.js';
import { snapshot, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { switchTab } from '../../frame/frame.js';
import { prefersReducedMotion, runGuide, tourState } from '../../tour/engine.js';
import { ach, achMedal, useGettingStarted } from '../achievements/page.js';
import { setDailyRecapDay } from '../recaps/editor.js';
import { loadShowcase, onShowcasePage, showcase, showcaseAchievements } from '../showcase/page.js';
import { guideFlags, guideFor, welcomeGuide } from './guides.js';
import {
  GS_BONUS_XP, dashboardComplete, gsSteps, gsSummary, nextUp, plainObject, progressLine, recapDayWithTrades, skipFrom,
  tradingDays, widgetChanges, withDashboardPart,
} from './model.js';

export const GS_TAB = 'getting-started';
/** What a step that starts from a trade says while there is none, by the step's id. */
const NO_TRADES_TEXTS = /** @type {Record<string, string>} */ ({
  'first-entry': 'Import your trades first: journalling and recaps start from them.',
  'day-one': 'Import your trades first: journalling and recaps start from them.',
  'first-card': 'Import your trades first: a trading card is made from one of them.',
});
const WELCOME_DELAY_MS = 900;
const WELCOME_TRIES = 30;

export const gs = {
  /** the step picked in the checklist, Next up while it is open */
  pick: /** @type {string | null} */ (null),
  /** the ids of the steps seen done at the last drawing; null before the first */
  seen: /** @type {Set<string> | null} */ (null),
  /** the entrance is still to play */
  enter: false,
  /** the page markup drawn last */
  html: '',
  status: '',
  /** steps newly done at this drawing, whose ticks pop */
  fresh: /** @type {Set<string>} */ (new Set()),
  /** the Next up card slides in afresh */
  slide: false,
  /** the recap guide is running */
  recapGuide: false,
  welcomeTimer: 0,
  flashTimer: 0,
  /** the start steps already celebrated by a flash (and those done when first seen) */
  flashed: /** @type {Set<string> | null} */ (null),
};

// ---- what the page reads ----

export function settings() {
  return plainObject(snapshot.full && snapshot.full.settings);
}

export function onboardingProfile() {
  return plainObject(settings().onboarding);
}

/** The achievements known: from the showcase reply, else from the achievements page's reply. */
function knownAchievements() {
  if (showcase.page) return showcaseAchievements();
  return ach.data && Array.isArray(ach.data.achievements) ? ach.data.achievements : null;
}

/** The steps shown with their done values; none while no achievements are known. */
export function currentSteps() {
  return gsSteps(knownAchievements(), onboardingProfile());
}

/** The trading days with trades, ascending. */
export function daysWithTrades() {
  return tradingDays(snapshot.full && snapshot.full.dailyTrades);
}

/** Stores the `gettingStarted` setting: the snapshot's copy first, so a failed write still counts until the next read. @param {Record<string, any>} value */
function storeGettingStarted(value) {
  if (snapshot.full) snapshot.full.settings = { ...settings(), gettingStarted: value };
  return invoke('save_user_setting', { key: 'gettingStarted', value });
}

// ---- the page ----

const CHECK_ICON = raw('<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>');
const GIFT_ICON = raw('<svg class="gs-gift" viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="8" width="18" height="5" rx="1"/><path d="M5 13v8h14v-8 M12 8v13 M12 8c-1.5-3-5-4-5-1.5S10 8 12 8zm0 0c1.5-3 5-4 5-1.5S14 8 12 8z"/></svg>');
const SETUP_ICON = raw('<svg class="gs-setup-icon" viewBox="0 0 24 24" width="40" height="40" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="3.2"/><path d="M12 2.5v3 M12 18.5v3 M2.5 12h3 M18.5 12h3 M5.3 5.3l2.1 2.1 M16.6 16.6l2.1 2.1 M5.3 18.7l2.1-2.1 M16.6 7.4l2.1-2.1"/></svg>');

/** A ring filled to a share, with a text in it. @param {number} percent @param {string} text @param {string} label @param {string} className */
function ringHtml(percent, text, label, className) {
  const r = 26;
  const length = 2 * Math.PI * r;
  return html`<span class="${classes('gs-ring', className)}" role="img" aria-label="${label}"><svg viewBox="0 0 64 64" aria-hidden="true"><circle class="gs-ring-track" cx="32" cy="32" r="${r}"/><circle class="gs-ring-fill" cx="32" cy="32" r="${r}" style="${`--gs-len:${length.toFixed(1)};--gs-off:${(length * (1 - percent / 100)).toFixed(1)}`}"/></svg><b>${text}</b></span>`;
}

/** @param {string} id */
function stepIcon(id) {
  if (id === 'account-setup') return SETUP_ICON;
  const entry = (knownAchievements() || []).find((a) => a && a.id === id);
  return entry ? achMedal(entry, 'small') : html``;
}

/** @param {import('./model.js').GsStep[]} steps */
function progressHtml(steps) {
  const s = gsSummary(steps);
  return html`<section class="gs-card gs-progress">${ringHtml(s.percent, `${s.done}/${s.total}`, `${s.done} of ${s.total} steps done`, 'gs-ring-big')}<div><h2>Getting started</h2><p>${progressLine(steps)}</p></div></section>`;
}

/** @param {import('./model.js').GsStep} step */
function nextHtml(step) {
  return html`<section class="${classes('gs-card', 'gs-next', gs.slide && 'is-fresh')}" aria-labelledby="gs-next-title"><p class="gs-eyebrow">Next up</p><div class="gs-next-head"><span class="gs-next-icon">${stepIcon(step.id)}</span><div><h3 id="gs-next-title" data-focus-key="gs-next-title">${step.title}</h3><p class="gs-short">${step.short}</p></div></div><p class="gs-long">${step.text}</p><div class="gs-next-actions"><button type="button" class="btn" data-action="gs-skip" data-id="${step.id}" data-focus-key="gs-skip" data-focus-successor="gs-next-title">Skip</button>${step.xp ? html`<span class="gs-xp">+20 XP</span>` : ''}<button type="button" class="btn accent-btn" data-action="gs-start" data-id="${step.id}">Start</button></div></section>`;
}

function allSetHtml() {
  const sparks = Array.from({ length: 10 }, (_, i) => html`<i style="${`--i:${i}`}"></i>`);
  return html`<section class="gs-card gs-allset"><span class="gs-burst" aria-hidden="true">${sparks}</span><h3>All set</h3><p>Getting started is complete: <b>+50 XP</b> bonus.</p><button type="button" class="btn accent-btn" data-action="gs-achievements">See your achievements</button></section>`;
}

/** @param {import('./model.js').GsStep[]} steps @param {import('./model.js').GsStep | null} next */
function listHtml(steps, next) {
  const rows = steps.map((step, i) => {
    const current = next && next.id === step.id;
    const rowClass = classes('gs-row', step.done && 'is-done', current && 'is-current', gs.fresh.has(step.id) && 'is-new');
    return html`<li style="${`--i:${i}`}"><button type="button" class="${rowClass}" data-action="gs-pick" data-id="${step.id}"${step.done ? raw(' disabled') : ''}${current ? raw(' aria-current="step"') : ''}><span class="gs-dot">${step.done ? CHECK_ICON : ''}</span><span class="gs-label">${step.label}</span><span class="gs-sr">${step.done ? ', done' : ', not done yet'}</span>${step.xp ? html`<span class="gs-plus">+20</span>` : ''}${gs.fresh.has(step.id) && step.xp ? html`<span class="gs-rise" aria-hidden="true">+20 XP</span>` : ''}</button></li>`;
  });
  const won = steps.every((s) => s.done);
  return html`<section class="gs-card gs-list" aria-labelledby="gs-list-title"><h2 id="gs-list-title">Your steps</h2><ol>${rows}</ol></section><p class="${classes('gs-bonus', won && 'is-won')}">${GIFT_ICON}<span>Finish all ${String(steps.length)}: <b>+${String(GS_BONUS_XP)} XP</b> bonus</span></p>`;
}

/** The page's markup; `enter` adds the entrance. @param {boolean} enter */
function pageMarkup(enter) {
  const steps = currentSteps();
  if (!steps.length) {
    const error = !knownAchievements() && showcase.error;
    return String(html`<p class="${classes('gs-loading', error && 'is-error')}" role="status">${error || 'Loading your first steps…'}</p>`);
  }
  const next = nextUp(steps, gs.pick);
  return String(html`<div class="${classes('gs-page', enter && 'is-entering')}"><div class="gs-left">${progressHtml(steps)}${next ? nextHtml(next) : allSetHtml()}<p class="gs-status" role="status">${gs.status}</p></div><div class="gs-right">${listHtml(steps, next)}</div></div>`);
}

/** @param {HTMLElement} main */
function drawPage(main) {
  const steps = currentSteps();
  if (steps.length) {
    const done = new Set(steps.filter((s) => s.done).map((s) => s.id));
    gs.fresh = gs.seen && !prefersReducedMotion() ? new Set([...done].filter((id) => !(/** @type {Set<string>} */ (gs.seen)).has(id))) : new Set();
    gs.slide = gs.slide || gs.fresh.size > 0;
    gs.seen = done;
  }
  // The last drawn is remembered without the entrance: a redraw of the same page once the entrance
  // started leaves it running.
  const markup = pageMarkup(false);
  const entering = gs.enter && steps.length > 0;
  if (markup === gs.html && main.isConnected && main.firstElementChild && !entering) return;
  gs.html = markup;
  // The control pressed keeps the focus (Skip stays Skip for the next step), found again by the keeper.
  keepFocus(main, () => setHtml(main, raw(entering && !prefersReducedMotion() ? pageMarkup(true) : markup)));
  gs.slide = false;
  if (entering) {
    gs.enter = false;
    maybeWelcome(steps);
  }
}

definePage(GS_TAB, {
  title: 'Getting started',
  mainClass: 'gs-main',
  draw: ({ main, reason }) => {
    if (reason === 'open') gs.html = '';
    drawPage(main);
  },
  leave: () => {
    gs.status = '';
  },
});

/** Redraws the page when it is on show. */
function redrawPage() {
  if (state.tab === GS_TAB) {
    const main = document.querySelector(`main[data-page="${GS_TAB}"]`);
    if (main instanceof HTMLElement) drawPage(main);
  }
  updateEntry();
}

/** Shows the page, then reads the showcase again so a step just done or a setup just skipped shows. */
export function openGettingStarted() {
  gs.enter = state.tab !== GS_TAB;
  switchTab(GS_TAB);
  loadShowcase().then(() => {
    if (state.tab === GS_TAB) redrawPage();
  });
}

/** Starts a step: its guide on the next turn, or onboarding for account setup. @param {string} id */
export function gsStart(id) {
  if (id === 'account-setup') {
    runHooks('onboardingRequested', { revisit: false });
    return;
  }
  if (Object.hasOwn(NO_TRADES_TEXTS, id) && !daysWithTrades().length) {
    gs.status = NO_TRADES_TEXTS[id];
    redrawPage();
    return;
  }
  const guide = guideFor(id);
  if (!guide) return;
  gs.status = '';
  setTimeout(() => {
    if (id === 'day-one') gs.recapGuide = true;
    runGuide(guide, () => {
      gs.recapGuide = false;
      loadShowcase().then(() => redrawPage());
    });
  }, 0);
}

// The Achievements tab shows these steps, starts their guides from a medal's detail and opens this page.
useGettingStarted({ steps: (list) => gsSteps(list, onboardingProfile()), start: gsStart, open: openGettingStarted });

// While the recap guide runs, a daily recap opens on a day with trades.
setDailyRecapDay((day) => (gs.recapGuide ? recapDayWithTrades(day, daysWithTrades()) : day));

// ---- the welcome guide ----

/** @param {import('./model.js').GsStep[]} steps */
function maybeWelcome(steps) {
  if (steps.some((s) => s.done) || plainObject(settings().gettingStarted).welcomed) return;
  clearTimeout(gs.welcomeTimer);
  let tries = 0;
  const attemptWelcome = () => {
    gs.welcomeTimer = 0;
    if (state.tab !== GS_TAB || plainObject(settings().gettingStarted).welcomed) return;
    if (tourState.active || document.querySelector('dialog[open]')) {
      if (tries < WELCOME_TRIES) {
        tries += 1;
        gs.welcomeTimer = window.setTimeout(attemptWelcome, prefersReducedMotion() ? 0 : WELCOME_DELAY_MS);
      }
      return;
    }
    storeGettingStarted({ ...plainObject(settings().gettingStarted), welcomed: new Date().toISOString() }).catch(() => {});
    runGuide(welcomeGuide(settings().displayName));
  };
  gs.welcomeTimer = window.setTimeout(attemptWelcome, prefersReducedMotion() ? 0 : WELCOME_DELAY_MS);
}

// ---- the sidebar entry ----

function entryShows() {
  const steps = currentSteps();
  return steps.length > 0 && (state.tab === GS_TAB || steps.some((s) => !s.done));
}

function entryMarkup() {
  const steps = currentSteps();
  const s = gsSummary(steps);
  const next = nextUp(steps, gs.pick);
  const label = `Getting started: ${s.done} of ${s.total} steps done${next ? `. Next: ${next.label}` : ''}`;
  const markup = String(html`${ringHtml(s.percent, `${s.done}/${s.total}`, '', 'gs-ring-small')}<span class="gs-tab-body tab-label"><span class="gs-tab-head"><b>Getting started</b><small>${`${s.done} of ${s.total}`}</small></span><span class="gs-tab-bar"><span style="${`width:${s.percent}%`}"></span></span>${next ? html`<span class="gs-tab-next">Continue: ${next.label} →</span>` : ''}</span><span class="gs-pill" aria-hidden="true">${CHECK_ICON} Step done</span>`);
  return { markup, label };
}

/** Brings the sidebar entry up to date in place, inserts it before the feedback entry, or removes it. */
function updateEntry() {
  const sidebar = document.querySelector('.qm-sidebar');
  if (!sidebar) return;
  let entry = /** @type {HTMLElement | null} */ (sidebar.querySelector('.gs-tab'));
  if (!entryShows()) {
    if (entry) entry.remove();
    return;
  }
  const { markup, label } = entryMarkup();
  if (!entry) {
    const feedback = sidebar.querySelector('.feedback-tab');
    entry = document.createElement('button');
    entry.setAttribute('type', 'button');
    entry.className = 'tab gs-tab';
    entry.dataset.action = 'gs-open';
    if (feedback) feedback.before(entry);
    else sidebar.append(entry);
  }
  entry.classList.toggle('active', state.tab === GS_TAB);
  if (state.tab === GS_TAB) entry.setAttribute('aria-current', 'page');
  else entry.removeAttribute('aria-current');
  entry.setAttribute('aria-label', label);
  // The pill of a running flash is kept: only the parts that change are written.
  if (entry.dataset.drawn !== markup) {
    entry.dataset.drawn = markup;
    const pill = entry.querySelector('.gs-pill');
    setHtml(entry, raw(markup));
    if (pill && entry.classList.contains('is-flashing')) entry.querySelector('.gs-pill')?.replaceWith(pill);
  }
}

/** The entry glows, its ring pulses and a pill says "Step done". */
function flashEntry() {
  if (state.tab === GS_TAB) return;
  const entry = document.querySelector('.qm-sidebar .gs-tab');
  if (!entry) return;
  entry.classList.remove('is-flashing');
  void (/** @type {HTMLElement} */ (entry)).offsetWidth;
  entry.classList.add('is-flashing');
  clearTimeout(gs.flashTimer);
  gs.flashTimer = window.setTimeout(() => {
    document.querySelector('.qm-sidebar .gs-tab')?.classList.remove('is-flashing');
  }, 2200);
}

addHook('afterRender', 'getting-started-entry', () => {
  updateEntry();
});

onShowcasePage((page) => {
  const achievements = Array.isArray(page && page.achievements) ? page.achievements : [];
  const done = achievements.filter((a) => a && a.group === 'start' && a.unlocked).map((a) => String(a.id));
  const known = gs.flashed;
  gs.flashed = new Set([...(known || []), ...done]);
  redrawPage();
  if (known && done.some((id) => !known.has(id))) {
    setTimeout(flashEntry, 300);
  }
});

// ---- the dashboard step ----

/** Records one of the four dashboard actions once. @param {string} part */
export function gsMarkDashboard(part) {
  const value = withDashboardPart(settings().gettingStarted, part);
  if (!value) return;
  storeGettingStarted(value).then(() => {
    if (dashboardComplete(value)) loadShowcase();
  }, () => {});
}

/** @type {string[] | null} */
let widgetsBefore = null;
addHook('rowsSaving', 'getting-started-dashboard', (/** @type {{ rows: string[][], side: string[] }} */ before) => {
  widgetsBefore = [...(before.rows || []).flat(), ...(before.side || [])];
});
addHook('layoutChanged', 'getting-started-dashboard', (/** @type {{ kind: string }} */ change) => {
  if (change.kind === 'preset' || change.kind === 'applied') gsMarkDashboard('layout');
  else if (change.kind === 'rows' && widgetsBefore) {
    const now = currentWidgets();
    const { add, remove } = widgetChanges(widgetsBefore, now);
    if (add) gsMarkDashboard('add');
    if (remove) gsMarkDashboard('remove');
  }
  widgetsBefore = null;
});
document.addEventListener('widget-resized', () => gsMarkDashboard('resize'));
// A resize by the keyboard commits at once, without the release event of a drag.
const RESIZE_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
document.addEventListener('keydown', (event) => {
  const target = event.target;
  if (RESIZE_KEYS.has(event.key) && target instanceof Element && target.matches('.width-handle, .height-handle, .sidebar-height-handle')) gsMarkDashboard('resize');
});

/** The dashboard's widgets now: the grid's and the sidebar's. */
function currentWidgets() {
  const p = prefs;
  const grid = Array.isArray(p.widgets) ? p.widgets : [];
  const side = Array.isArray(p.sidebarWidgets) ? p.sidebarWidgets : [];
  return [...grid, ...side].filter((id) => typeof id === 'string');
}

// ---- ways in ----

addHook('gettingStartedRequested', 'getting-started-open', () => {
  openGettingStarted();
});

addHook('importCommitted', 'getting-started-import', () => {
  gsAfterImport();
});

/** After a committed import that the import guide led to: one step pointing at the dialog's Done. */
export function gsAfterImport() {
  if (!guideFlags.importGuided) return;
  guideFlags.importGuided = false;
  setTimeout(() => {
    runGuide(guideFor('after-import') || [], () => { loadShowcase().then(() => redrawPage()); });
  }, 0);
}

defineActions({
  'gs-open': () => openGettingStarted(),
  'gs-pick': (el) => {
    const id = el.dataset.id || '';
    if (gs.pick === id) return;
    gs.pick = id;
    gs.slide = true;
    redrawPage();
  },
  'gs-skip': (el) => {
    const next = skipFrom(currentSteps(), el.dataset.id || '');
    if (!next) return;
    gs.pick = next.id;
    gs.slide = true;
    redrawPage();
  },
  'gs-start': (el) => gsStart(el.dataset.id || ''),
  'gs-achievements': () => openEntry('openAchievementsPage'),
});
