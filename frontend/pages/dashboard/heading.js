// The top bar's greeting, the sidebar's user block, and the Dashboard's heading with its Customize
// button and the "Needs attention" row. The greeting and the user block take the places of the
// frame's breadcrumb and bottom block after each draw.

import { defineActions } from '../../core/actions.js';
import { formatDate } from '../../core/format.js';
import { html, setHtml } from '../../core/html.js';
import { addHook, openEntry, runHooks } from '../../core/registry.js';
import { reviewTradesOf, snapshot, state } from '../../core/state.js';
import { switchTab } from '../../frame/frame.js';
import { filterControlsHtml, filterStatusHtml } from './filters.js';
import { currencyNoticeHtml } from '../../frame/notices.js';
import { editState } from './widget-frame.js';
import { headingFramesHtml } from './widget-settings.js';
import { journalNoticeHtml } from '../../shared/journal-notice.js';
import { initials, workspaceName } from '../../shared/workspace-name.js';
import { firstRunOf } from '../onboarding/model.js';

/** The level summary of the achievements page, once known. @type {{ level: number, rank: string, progress: number } | null} */
export let headerXp = null;

/** @param {{ level: number, rank: string, progress: number } | null} summary */
export function setHeaderXp(summary) {
  headerXp = summary;
  refreshSidebarUser();
}

let greeted = false;

/**
 * Whether this page load began as a first start, fixed by its first reply: a trader who has just set up
 * is welcomed, and welcomed back from the next start on.
 * @type {boolean | null}
 */
let newcomer = null;

/** "Welcome back, {name}", or "Welcome, {name}" in the start that began as a first start. */
export function greetingText() {
  if (newcomer === null && snapshot.full) newcomer = firstRunOf(snapshot.full);
  const name = workspaceName();
  const word = newcomer ? 'Welcome' : 'Welcome back';
  return name ? `${word}, ${name}` : word;
}

/** @param {boolean} isHeading */
export function topGreetingHtml(isHeading) {
  const text = greetingText();
  const shine = greeted ? '' : ' shine';
  const line = isHeading ? html`<h1 class="${'greeting-title' + shine}" data-focus-key="page-heading">${text}</h1>` : html`<div class="${'greeting-title' + shine}">${text}</div>`;
  return html`<div class="top-greeting">${line}<div class="greeting-date">${formatDate(new Date(), 'full')}</div></div>`;
}

/** @param {string} place  what shows before the level is known */
export function sidebarUserHtml(place) {
  const name = workspaceName();
  const shown = name || 'My workspace';
  const xp = headerXp;
  const progress = xp ? Math.round(Math.max(0, Math.min(1, Number(xp.progress) || 0)) * 100) : 0;
  const label = xp ? `${shown}, Level ${xp.level}, ${xp.rank}. Open achievements` : `${shown}. Open achievements`;
  const line = xp ? `Level ${xp.level} · ${xp.rank}` : place;
  return html`<div class="sidebar-user"><button type="button" class="sidebar-user-main" aria-label="${label}" data-action="dash-user-open"><span class="user-ring" style="${'--ring:' + progress}"><span class="user-avatar">${initials(name)}</span></span><span class="user-text"><span class="user-name">${shown}</span><small class="user-level">${line}</small></span></button><button type="button" class="user-gear" title="My workspace settings" aria-label="My workspace settings" data-action="dash-user-settings" data-focus-reveal>⚙</button></div>`;
}

const USER_PLACE = 'Local desktop';

/** Redraws the user block in place (after the level summary changed). */
export function refreshSidebarUser() {
  const block = document.querySelector('.qm-sidebar .sidebar-user');
  const user = sidebarUserHtml(USER_PLACE);
  if (block) replaceUnlessSame(block, user.text, () => user);
}

/** @param {number} n @param {string} one @param {string} many */
const plural = (n, one, many) => (n === 1 ? one : many);

/** The review notice's words for n trades without a P&L and m missing details; null when there are none. @param {number} n @param {number} m */
export function reviewNoticeText(n, m) {
  if (n > 0) {
    const rest = m > 0 ? `, and ${m} more ${plural(m, 'is', 'are')} missing details` : '';
    return { bold: `${n} ${plural(n, 'trade', 'trades')}`, text: ` ${plural(n, 'needs', 'need')} a P&L check before counting in totals${rest}` };
  }
  if (m > 0) return { bold: `${m} ${plural(m, 'trade', 'trades')}`, text: ` ${plural(m, 'is', 'are')} missing details such as side or symbol` };
  return null;
}

export function reviewNoticeHtml() {
  const list = reviewTradesOf(snapshot.full);
  const n = list.filter((t) => t && (t.pnl === null || t.pnl === undefined)).length;
  const words = reviewNoticeText(n, list.length - n);
  if (!words) return null;
  return html`<div class="attention-item is-warning"><span class="attention-dot" aria-hidden="true"></span><p><strong>${words.bold}</strong>${words.text}</p><button type="button" class="btn" data-action="dash-review">Review</button></div>`;
}

/** The "Needs attention" row: only with items and outside Customize mode. */
export function attentionHtml() {
  if (editState.editing) return html``;
  const items = [reviewNoticeHtml(), journalNoticeHtml()].filter(Boolean);
  runHooks('attentionItems', items);
  if (!items.length) return html``;
  return html`<section class="attention-row" aria-label="Needs attention" data-focus-key="attention">${items}</section>`;
}

/** The heading of the Dashboard and the Journal page: the filters' status and the currency notice on the left, the filter menus and Customize on the right. */
export function headingHtml() {
  const editing = editState.editing;
  const button = editing
    ? html`<button type="button" class="btn accent-btn heading-customize" data-action="dash-customize" data-focus-key="dash-customize">✓ Done editing</button>`
    : html`<button type="button" class="btn heading-customize" data-action="dash-customize" data-focus-key="dash-customize">⊞ Customize</button>`;
  const page = state.tab === 'journal' ? 'Journal' : 'Dashboard';
  return html`<div class="${editing ? 'page-heading is-hidden' : 'page-heading'}"><div class="heading-left">${filterStatusHtml()}${currencyNoticeHtml()}</div><div class="heading-controls" role="group" aria-label="${page + ' filters and layout'}">${headingFramesHtml()}${filterControlsHtml()}${button}</div></div>`;
}

/** The markup each greeting and user block was drawn from, so an unchanged one is left in place. */
const drawnFrom = /** @type {WeakMap<Element, string>} */ (new WeakMap());

/**
 * Puts markup in the place of an element of the frame, unless it was drawn from the same markup.
 * @param {Element} element @param {string} key  what the markup shows @param {() => import('../../core/html.js').SafeHtml} markup
 */
function replaceUnlessSame(element, key, markup) {
  if (drawnFrom.get(element) === key) return;
  const holder = document.createElement('div');
  setHtml(holder, markup());
  const fresh = holder.firstElementChild;
  if (!fresh) return;
  drawnFrom.set(fresh, key);
  element.replaceWith(fresh);
}

// The greeting and the user block take the places of the frame's breadcrumb and bottom block, and are
// drawn again only when what they show changed; the review button of the frame goes, the attention
// row carries it.
addHook('afterRender', 'dashboard-heading', (/** @type {string} */ tab) => {
  const isHeading = tab === 'overview';
  const greeting = document.querySelector('.qm-topbar .qm-breadcrumb, .qm-topbar .top-greeting');
  if (greeting) {
    replaceUnlessSame(greeting, `${isHeading}|${greetingText()}|${formatDate(new Date(), 'full')}`, () => topGreetingHtml(isHeading));
    greeted = true;
  }
  const bottom = document.querySelector('.qm-sidebar .sidebar-bottom, .qm-sidebar .sidebar-user');
  if (bottom) {
    const user = sidebarUserHtml(USER_PLACE);
    replaceUnlessSame(bottom, user.text, () => user);
  }
  document.querySelector('.qm-review-btn')?.remove();
  const add = document.querySelector('.qm-top-actions .accent-btn[data-action="import-open"]');
  if (add && add.textContent && add.textContent.includes('Import trades')) setHtml(add, html`<span class="qm-plus">＋</span> Add trades`);
});

defineActions({
  'dash-review': () => {
    const desktop = /** @type {any} */ (window).desktop;
    if (desktop && typeof desktop.openReview === 'function') desktop.openReview();
  },
  'dash-user-open': () => switchTab('achievements'),
  'dash-user-settings': () => { openEntry('showWorkspaceSettings'); },
});

