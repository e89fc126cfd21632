// The key stat cards (trade win %, avg R:R, day win %, avg win/loss, profit factor): one figure over a
// split bar with labels under its ends, read from the view's statistics. A card can hold other key
// stats (a stack): it then shows each member in turn and, while customizing, a "Separate" button on
// each. Stacks live in `prefs.stacks` and are cleaned whenever the layout changes.

import { defineActions } from '../core/actions.js';
import { moneyPrefix } from '../core/format.js';
import { html } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { addHook, defineWidget } from '../core/registry.js';
import { displayCurrency, render, workspaceSnapshot } from '../core/state.js';
import { widgetTitle } from '../pages/dashboard/catalog.js';
import { rowHasRoom } from '../pages/dashboard/grid.js';
import { contentMin, fitMin } from '../pages/dashboard/measure.js';
import { currentRows, saveRows, sidebarWidgets } from '../pages/dashboard/layouts.js';
import { editState } from '../pages/dashboard/widget-frame.js';
import {
  STAT_WIDGETS, canStack, cleanStacks, stackGroup, stackHostOf, stackKind, statCard, stacksWithAdded, stacksWithSeparated, rowsAfterSeparate,
} from './key-stats-model.js';

/** @type {Readonly<Record<string, string>>} */
const EXPLANATIONS = Object.freeze({
  tradeWinRate: 'Wins divided by wins plus losses: breakeven trades (within your breakeven amount, or marked by hand) are left out. The bar and its labels count winning, breakeven (grey) and losing trades.',
  avgRR: 'Reward against risk from your actual results, as 1 : R: your average winning trade in R against your average losing trade, using the stop recorded on each trade. Without winning and losing trades that have a stop, your average win against your average loss.',
  dayWinRate: 'Green days divided by green plus red days: flat days (net P&L within your breakeven amount) are left out. The bar and its labels count green, flat (grey) and red days.',
  avgWinLoss: 'Your average winning trade divided by your average losing trade, with both averages under the bar.',
  profitFactor: 'Gross profit divided by gross loss. Above 1 means the winners paid for the losers; the bar sets gross profit against gross loss.',
});

/** The ids on the grid and in the sidebar. */
function placedIds() {
  return [...currentRows().flat(), ...sidebarWidgets()];
}

/** The stacks of the layout as they hold now. @returns {Record<string, string[]>} */
export function stacks() {
  return cleanStacks(prefs.stacks, placedIds());
}

/** Cleans the stored stacks; true when that changed them. */
function storeCleanStacks() {
  const clean = stacks();
  const changed = JSON.stringify(clean) !== JSON.stringify(prefs.stacks);
  prefs.stacks = clean;
  return changed;
}

/** @param {string} id */
export function isStacked(id) {
  return stackHostOf(stacks(), id) !== null;
}

/** @param {[number, string][]} parts */
function statSplit(parts) {
  const shown = parts.filter(([value]) => value > 0);
  return html`<div class="stat-split" aria-hidden="true">${shown.map(([value, cls]) => html`<span class="${cls}" style="${'flex:' + value + ' 1 0'}"></span>`)}</div>`;
}

/**
 * A label under the bar whose amount never parts from its sign or currency: "Gross loss −$424" may wrap
 * before the amount, never inside it.
 * @param {string} text
 */
function endText(text) {
  const m = /[+−-]?(?:[$€£¥]|[A-Z]{2,3} )?\d[\d.,]*[KMBR%]?/.exec(text);
  if (!m) return html`${text}`;
  return html`${text.slice(0, m.index)}<span class="stat-amount">${m[0]}</span>${text.slice(m.index + m[0].length)}`;
}

/** One key stat's figure, bar and labels, or its empty state. @param {string} id @param {any} reply */
export function statCardHtml(id, reply) {
  const card = statCard(id, reply, moneyPrefix(displayCurrency()));
  if (card.empty !== null) return html`<div class="stat"><span class="stat-value is-muted">—</span><p class="stat-sub"${card.loading ? html` role="status"` : ''}>${card.empty}</p></div>`;
  const { left, right } = card;
  return html`<div class="stat"><span class="stat-value">${card.figure}</span>${statSplit(card.parts)}<div class="stat-ends"><span class="${left.tone || ''}">${endText(left.text)}</span>${card.middle ? html`<span class="even">${card.middle}</span>` : ''}<span class="${'stat-end-right ' + (right.tone || '')}">${endText(right.text)}</span></div></div>`;
}

/** @param {string} id */
export function separateButton(id) {
  const name = widgetTitle(id);
  return html`<button type="button" class="stat-separate" title="Separate into its own card" aria-label="${`Separate ${name} from this card`}" data-action="stat-separate" data-stat="${id}" data-focus-successor="${'widget-' + id}">Separate</button>`;
}

/** A stacked card's body: each member under its name. @param {string[]} group @param {any} reply */
function stackHtml(group, reply) {
  const editing = editState.editing;
  return html`<div class="stat-stack">${group.map((m) => html`<div class="stat-stack-item" data-stat="${m}"><div class="stat-stack-head"><span>${widgetTitle(m)}</span>${editing ? separateButton(m) : ''}</div>${statCardHtml(m, reply)}</div>`)}</div>`;
}

/** @param {string} id */
function statBody(id) {
  const reply = workspaceSnapshot();
  const group = stackGroup(stacks(), id);
  return group.length > 1 ? stackHtml(group, reply) : statCardHtml(id, reply);
}

/**
 * The frame of a card that holds a stack: its kind as the title, the members named in its control labels.
 * @param {string} id
 */
export function stackFraming(id) {
  const group = stackGroup(stacks(), id);
  if (group.length < 2) return null;
  const kind = stackKind(id) === STAT_WIDGETS ? 'Key stats' : 'P&L';
  return { title: kind, label: `${kind} (${group.map(widgetTitle).join(', ')})`, className: 'is-stat-stack' };
}

/** Forgets the measured sizes of the widgets in a card, so they are measured again. @param {string[]} ids */
function forgetStackMins(ids) {
  for (const id of ids) {
    delete contentMin[id];
    delete fitMin[id];
  }
}

/**
 * Records a widget (with anything stacked under it) in a host's card; the caller saves the rows it
 * leaves. Returns the ids that moved into the card, or null when the host does not take it.
 * @param {string} host @param {string} id
 */
export function stackInto(host, id) {
  if (!canStack(host, id)) return null;
  const current = stacks();
  forgetStackMins([...stackGroup(current, host), ...stackGroup(current, id)]);
  prefs.stacks = stacksWithAdded(current, host, id);
  return new Set(stackGroup(current, id));
}

/**
 * Puts a widget (with anything stacked under it) into a host's card: it leaves the rows and the sidebar.
 * @param {string} host @param {string} id
 */
export function addToStack(host, id) {
  const moving = stackInto(host, id);
  if (!moving) return false;
  prefs.sidebarWidgets = sidebarWidgets().filter((x) => !moving.has(x));
  saveRows(currentRows().map((row) => row.filter((x) => !moving.has(x))));
  return true;
}

/**
 * Takes a member out of its card: the rest of the card stays under its first member, which takes the
 * card's place and its stored size, and the member goes right after it.
 * @param {string} id
 */
export function separateStat(id) {
  const current = stacks();
  const result = stacksWithSeparated(current, id);
  if (!result) return false;
  const { host, keep } = result;
  forgetStackMins(stackGroup(current, host));
  prefs.stacks = result.stacks;
  const side = sidebarWidgets().slice();
  if (keep !== host) {
    for (const key of ['sizes', 'heights', 'heightPx']) {
      const map = prefs[key];
      if (!map || typeof map !== 'object') continue;
      if (Object.prototype.hasOwnProperty.call(map, host)) map[keep] = map[host];
      else delete map[keep];
    }
  }
  const at = side.indexOf(host);
  if (at >= 0) {
    side.splice(at, 1, keep, id);
    prefs.sidebarWidgets = side;
    saveRows(currentRows(), side);
  } else {
    saveRows(rowsAfterSeparate(currentRows(), host, keep, id, rowHasRoom));
  }
  render('layout');
  return true;
}

/**
 * The card a dragged widget would stack into with the pointer at (x, y): the card aimed at when it takes
 * the widget and the pointer is well inside its box (the edge bands keep their row meaning); a card that
 * is already the target holds on until the pointer nears its edge.
 * @param {string} dragged @param {string | null} current  the present target
 * @param {string | null} host  the card aimed at @param {{ left: number, right: number, top: number, bottom: number, width: number, height: number } | null} b  its box
 * @param {number} x @param {number} y
 */
export function stackTargetAt(dragged, current, host, b, x, y) {
  if (!host || !b || !canStack(host, dragged)) return null;
  const inside = (/** @type {number} */ mx, /** @type {number} */ my) => x > b.left + mx && x < b.right - mx && y > b.top + my && y < b.bottom - my;
  const hold = Math.min(14, b.height * 0.08);
  if (current === host && inside(hold, hold)) return host;
  return inside(Math.min(48, b.width * 0.18), Math.min(32, b.height * 0.15)) ? host : null;
}

/** The drag hint over a card that takes the dragged widget. @param {string} host */
export function stackHint(host) {
  const group = stackGroup(stacks(), host);
  const what = group.length > 1 ? (stackKind(host) === STAT_WIDGETS ? 'these key stats' : 'these P&L figures') : widgetTitle(host);
  return `Release to stack with ${what} in one card`;
}

for (const id of STAT_WIDGETS) {
  defineWidget(id, {
    title: widgetTitle(id),
    catalog: { category: 'Key stats' },
    body: () => statBody(id),
    frame: () => stackFraming(id),
    detail: () => statBody(id),
    explanation: EXPLANATIONS[id],
  });
}

// Saving rows drops the stacks whose host left the page; other layout changes (the sidebar, presets,
// saved layouts) are cleaned after the fact.
addHook('rowsSaving', 'key-stacks', () => { storeCleanStacks(); });
addHook('layoutChanged', 'key-stacks', () => { if (storeCleanStacks()) savePrefs(); });

defineActions({
  'stat-separate': (element, event) => {
    event.stopPropagation();
    separateStat(element.dataset.stat || '');
  },
});
