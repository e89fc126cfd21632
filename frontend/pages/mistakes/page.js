// The Mistakes tab: the Cost of mistakes widget large, then every mistake tag with its figures for the
// period ("By mistake") beside the choice of which mistakes the journal card offers, with a field to add
// one's own. The figures follow the dashboard filters (the filtered reply when one is loaded); the tag
// list, its all-time uses and the settings come from the account-wide reply. It writes only the setting
// `trackedMistakes` and new custom mistake tags.

import { defineActions } from '../../core/actions.js';
import { holdWhile, markFocus, restoreFocus } from '../../core/focus.js';
import { destroyChartsIn } from '../../core/charts.js';
import { errorText } from '../../core/dialogs.js';
import { charCount } from '../../core/format.js';
import { attrs, classes, html, setHtml } from '../../core/html.js';
import { definePage, openEntry, runHooks } from '../../core/registry.js';
import { money, render, snapshot, state, workspaceSnapshot } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { currencyNoticeHtml } from '../../frame/notices.js';
import { mistakeCostHtml, mountMistakeCost } from '../../widgets/mistake-cost.js';
import { periodName } from '../../widgets/mistake-model.js';
import { checkAchievements } from '../showcase/page.js';
import {
  cleanLabel, isTracked, mistakeTags, mistakeTrend, mistakesPageData, repeatedLabel, toggledIds, trackedAfterAdd, trackedValue,
} from './model.js';
import { whenTagsChange } from '../journal/tag-manager.js';

const PAGE = 'main[data-page="mistakes"]';
export const LABEL_LIMIT = 32;

/** The reply whose figures are drawn: the dashboard filter's when loaded, else the account-wide one. */
function drawnReply() {
  return workspaceSnapshot();
}

function savedTracked() {
  const settings = snapshot.full && snapshot.full.settings;
  return settings && typeof settings === 'object' ? settings.trackedMistakes : undefined;
}

/** @param {any} row @param {boolean} compare @param {string} previous */
function rowHtml(row, compare, previous) {
  const { tag, now } = row;
  const cost = now ? Number(now.cost) || 0 : 0;
  const net = now ? Number(now.net) || 0 : 0;
  const trend = mistakeTrend(row, compare);
  const uses = Number(tag.uses) || 0;
  return html`<tr><th scope="row"><b>${tag.label}</b>${tag.custom !== true ? html` <span class="mp-chip">Built-in</span>` : ''}</th><td>${now ? Number(now.trades) || 0 : 0}</td><td class="${cost ? 'negative' : ''}">${
    cost ? money(-cost, { sign: true }) : '—'}</td><td class="${now && net ? (net < 0 ? 'negative' : 'positive') : ''}">${now && net ? money(net, { sign: true }) : '—'}</td><td class="${
    trend ? trend.tone : ''}"${attrs({ title: trend && trend.text !== 'Same' ? `${trend.before} ${previous}` : null })}>${trend ? trend.text : '—'}</td><td>${uses}</td><td>${
    uses > 0 ? html`<button type="button" class="link-btn" data-action="mp-view-trades" data-tag="${tag.id}">View trades</button>` : ''}</td></tr>`;
}

/** @param {any[]} tags @param {any} block */
function byMistakeHtml(tags, block) {
  const data = mistakesPageData(tags, block);
  const current = periodName(block);
  const previous = block && block.period && typeof block.period.previous === 'string' ? block.period.previous : '';
  const rows = [...data.used, ...data.other];
  const table = rows.length ? html`<table class="mp-table"><thead><tr><th scope="col">Mistake</th><th scope="col">Trades</th><th scope="col">Cost</th><th scope="col">Net</th><th scope="col">${
    data.compare && previous ? `vs ${previous}` : 'Trend'}</th><th scope="col">All time</th><th scope="col"><span class="sr-only">Actions</span></th></tr></thead><tbody>${
    rows.map((r) => rowHtml(r, data.compare, previous))}</tbody></table>` : '';
  return html`<section class="mp-card mp-by"><div class="mp-card-head"><h2>By mistake</h2><button type="button" class="btn" data-action="mp-tag-manager">Rename, merge or archive</button></div>${
    data.used.length ? '' : html`<p class="mp-empty">${`No mistakes tagged ${current}.`}</p>`}${table}${
    data.archived.length ? html`<p class="mp-archived">${'Archived: ' + data.archived.join(', ')}</p>` : ''}</section>`;
}

/** @param {any[]} tags @param {string} status */
function trackHtml(tags, status) {
  const saved = savedTracked();
  const toggles = tags.filter((t) => t.archived !== true).map((t) => {
    const on = isTracked(t, saved, tags);
    return html`<button type="button" class="${classes('mp-toggle', on && 'is-on')}" data-action="mp-toggle"${attrs({ 'data-tag': t.id, 'aria-pressed': String(on) })}>${
      on ? html`<span aria-hidden="true">✓ </span>` : ''}${t.label}</button>`;
  });
  return html`<section class="mp-card mp-track"><h2>Track on the journal card</h2><p class="mp-sub">The mistakes you can tag on each trade. You'll tag these when journalling, and <b class="qm-word">Quillmark</b> tracks what they cost you.</p><div class="mp-toggles">${
    toggles}</div><form class="mp-add" data-on-submit="mp-add"><input type="text" class="mp-add-input" placeholder="Add your own, e.g. Moved my stop" aria-label="New mistake"><button type="submit" class="btn">Add</button></form><p class="mp-status" role="status" aria-live="polite">${status}</p></section>`;
}

/**
 * Draws the page while its tab is open: the status line holds the message given, and the focus goes to
 * the element the selector names.
 * @param {string} [status] @param {string} [focus]
 */
export function renderMistakesPage(status = '', focus) {
  if (state.tab !== 'mistakes' || !snapshot.full) return;
  const main = /** @type {HTMLElement | null} */ (document.querySelector(PAGE));
  if (!main) return;
  const reply = drawnReply();
  const block = reply && reply.mistakeCost && typeof reply.mistakeCost === 'object' ? reply.mistakeCost : {};
  const tags = mistakeTags(snapshot.full);
  destroyChartsIn(main);
  setHtml(main, html`<div class="qm-page-head mp-head"><div><h1>Mistakes</h1><p>${`What your tagged mistakes cost, ${periodName(block)}. The period follows the dashboard filters.`}</p>${currencyNoticeHtml()}</div></div><section class="mp-widget qm-widget widget-j-mistakes" aria-label="Cost of mistakes"><div class="widget-top"><h2>Cost of mistakes</h2><div class="widget-controls"><button type="button" class="widget-action" data-action="mc-settings" aria-label="Cost of mistakes settings" title="Cost of mistakes settings">⚙</button></div></div><div class="widget-body">${
    mistakeCostHtml(reply, { variant: 'page' })}</div></section><div class="mp-columns">${byMistakeHtml(tags, block)}${trackHtml(tags, status)}</div>`);
  document.documentElement.setAttribute('data-tab', 'mistakes');
  const body = /** @type {HTMLElement | null} */ (main.querySelector('.mp-widget .widget-body'));
  requestAnimationFrame(() => {
    if (state.tab === 'mistakes' && body && body.isConnected) mountMistakeCost(body, reply);
  });
  if (focus) /** @type {HTMLElement | null} */ (main.querySelector(focus))?.focus({ preventScroll: true });
  runHooks('pageDrawn', 'mistakes');
}

/** Says something in the status line without drawing the page again (the typed text stays). @param {string} text */
function say(text) {
  const line = document.querySelector(`${PAGE} .mp-status`);
  if (line) line.textContent = text;
}

/**
 * Saves the tracked list: the given ids of active tags, or the empty list when that is every active tag;
 * the replies' settings follow at once, so the journal card does too, and the unlocks are checked.
 * @param {string[]} ids
 */
export async function saveTrackedMistakes(ids) {
  const value = trackedValue(mistakeTags(snapshot.full), ids);
  await invoke('save_user_setting', { key: 'trackedMistakes', value });
  for (const reply of [snapshot.full, snapshot.view]) {
    if (reply && typeof reply === 'object') reply.settings = { ...(reply.settings || {}), trackedMistakes: value };
  }
  // The first saved list earns an unlock; nothing else refreshes after this save to find it.
  checkAchievements();
}

/**
 * Whether the toggles on screen show the tags and tracking the lists hold now: a toggle drawn before the
 * lists changed (a tag archived, merged or added elsewhere) would save a list the page did not show.
 * @param {any[]} tags
 */
function togglesCurrent(tags) {
  const saved = savedTracked();
  const drawn = [...document.querySelectorAll(`${PAGE} [data-action="mp-toggle"]`)]
    .map((b) => `${/** @type {HTMLElement} */ (b).dataset.tag}:${b.getAttribute('aria-pressed')}`);
  const held = tags.filter((t) => t.archived !== true).map((t) => `${t.id}:${isTracked(t, saved, tags)}`);
  return drawn.join('\n') === held.join('\n');
}

/** @param {HTMLElement} el */
async function toggleTracked(el) {
  const id = el.dataset.tag || '';
  const tags = mistakeTags(snapshot.full);
  const tag = tags.find((t) => t.id === id);
  const focus = `[data-action="mp-toggle"][data-tag="${CSS.escape(id)}"]`;
  if (!tag || !togglesCurrent(tags)) {
    renderMistakesPage('The list changed. Nothing was saved; choose again.', tag && tag.archived !== true ? focus : undefined);
    return;
  }
  const next = toggledIds(tags, savedTracked(), id);
  if (!next) {
    say('Keep at least one mistake to track.');
    return;
  }
  try {
    await saveTrackedMistakes(next);
  } catch (error) {
    say(errorText(error));
    return;
  }
  renderMistakesPage(`${next.includes(id) ? 'Tracking' : 'No longer tracking'} “${tag.label}”.`, focus);
}

/** @param {HTMLElement} form @param {Event} event */
async function addMistake(form, event) {
  event.preventDefault();
  const input = /** @type {HTMLInputElement | null} */ (form.querySelector('.mp-add-input'));
  if (!input) return;
  const label = cleanLabel(input.value);
  if (!label) {
    input.focus();
    return;
  }
  const before = mistakeTags(snapshot.full);
  // A refusal keeps the typed label in the field, with the focus, and says why. The label is judged as
  // it will be stored, its spaces trimmed and collapsed, so a pasted label is never cut short unseen.
  const length = charCount(label);
  const refusal = repeatedLabel(before, label)
    ? `“${label}” is already on the list.`
    : length > LABEL_LIMIT ? `Tag names need 1 to ${LABEL_LIMIT} characters; this one has ${length}.` : '';
  if (refusal) {
    say(refusal);
    input.focus();
    return;
  }
  const saved = savedTracked();
  let created;
  try {
    created = await invoke('create_journal_tag', { label, kind: 'mistake' });
  } catch (error) {
    say(errorText(error));
    input.focus();
    return;
  }
  try {
    await refreshSnapshot();
    const list = trackedAfterAdd(before, saved, String(created && created.id));
    if (list) await saveTrackedMistakes(list);
  } catch (error) {
    renderMistakesPage(errorText(error), '.mp-add-input');
    return;
  }
  renderMistakesPage(`Added “${label}”, tracked on the journal card.`, '.mp-add-input');
}

defineActions({
  'mp-toggle': (el) => toggleTracked(el),
  // A mistake is added once: while it is being added, a second press adds nothing.
  'mp-add': (el, event) => {
    event.preventDefault();
    return holdWhile(el.querySelector('button[type="submit"]'), () => addMistake(el, event), 'mp-add');
  },
  'mp-view-trades': (el) => openEntry('openTradesPage', { tag: el.dataset.tag || '' }),
  'mp-tag-manager': () => openEntry('showTagManager', '', 'mistake'),
});

// A rename, merge or archive in the tag manager changes the rows and the toggles behind it.
whenTagsChange(() => {
  if (state.tab === 'mistakes') render('refresh');
});

definePage('mistakes', {
  title: 'Mistakes',
  mainClass: 'mp-page',
  draw() {
    // A redraw from elsewhere (the trades' rows arriving, a refresh after a save) keeps what the
    // trader was on: the focused toggle or the field, the text typed in it, and the status line.
    const main = document.querySelector(PAGE);
    const mark = main && main.contains(document.activeElement) ? markFocus() : null;
    const typed = main ? /** @type {HTMLInputElement | null} */ (main.querySelector('.mp-add-input'))?.value || '' : '';
    renderMistakesPage(main?.querySelector('.mp-status')?.textContent || '');
    const input = /** @type {HTMLInputElement | null} */ (document.querySelector(`${PAGE} .mp-add-input`));
    if (input && typed) input.value = typed;
    restoreFocus(mark);
  },
});
