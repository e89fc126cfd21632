// The celebrations on screen: the unlock dialog over the dimmed window (one medal, or several for a
// group), the level-up card, the goals card of a finished day, week or month, and their closing rules
// (9 s unless the pointer rests on it, Escape, the background, "×" and "Nice!"; "View" empties the
// queue and opens the Achievements tab).

import { defineActions } from '../../core/actions.js';
import { markFocus, restoreFocus } from '../../core/focus.js';
import { classes, html, setHtml } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { openEntry } from '../../core/registry.js';
import { reducedMotion } from '../../core/motion.js';
import { holdGuidesWhile, tourState } from '../../tour/engine.js';
import { DIALOG_RETRY_MS, TOUR_RETRY_MS, createCelebrations } from './celebration-queue.js';
import { scAchievement, scNextTier, scTierName } from './model.js';
import { onNewUnlocks, showcaseAchievements } from './page.js';
import { XP_UNLOCK_KINDS, announceXpReply, onXpScene, playXp, xpGainHtml } from '../achievements/xp.js';
import { onHeaderLevel } from '../achievements/header-badge.js';
import { onAchievements } from '../achievements/page.js';
import { achMedal } from '../achievements/medal.js';
import { PERIOD_UNIT, goalsFinish } from '../goals/model.js';
import { CHECK, TROPHY, gcGoalHtml, setGoalsCardQueue } from '../goals/celebration.js';
import { FLAME } from '../goals/rows.js';

export const LEVEL_SEEN_KEY = 'quillmark.levelSeen';
const AUTO_CLOSE_MS = 9000;

/** @type {Set<string>} */
const finaleShown = new Set();

/** Unlocks that a finale's XP scene (recap or journal day) already listed are not celebrated again. @param {string[]} ids */
export function scMarkShownInFinale(ids) {
  for (const id of ids) finaleShown.add(id);
}

function storedLevel() {
  try {
    const n = Number(localStorage.getItem(LEVEL_SEEN_KEY));
    return localStorage.getItem(LEVEL_SEEN_KEY) !== null && Number.isFinite(n) && n > 0 ? n : null;
  } catch (_) {
    return null;
  }
}

/** A dialog other than the celebration's is open. */
const otherDialogOpen = () => [...document.querySelectorAll('dialog[open]')].some((d) => d.id !== 'unlock-dialog');
// A guide runs from its start to its end, also while a step waits for its element with the guide's layer
// hidden or gone: the engine's own state says so, not what the layer shows.
const tourRunning = () => tourState.active;
// And a guide started while a card shows waits for the card in turn: its tooltip never lands in the card.
holdGuidesWhile(() => Boolean(document.querySelector('#unlock-dialog[open]')));

export const celebrations = createCelebrations({
  known: (id) => Boolean(scAchievement(showcaseAchievements(), id)),
  markSeen: (ids) => { invoke('mark_achievements_seen', { ids }).catch(() => {}); },
  show: showItem,
  dialogOpen: otherDialogOpen,
  tourRunning,
  shownInFinale: (id) => finaleShown.has(id),
  storedLevel,
  storeLevel: (level) => {
    try {
      localStorage.setItem(LEVEL_SEEN_KEY, String(level));
    } catch (_) {
      // a device that refuses storage celebrates again next time
    }
  },
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(/** @type {number} */ (handle)),
  defer: (fn) => queueMicrotask(fn),
});

export const celebrateAchievements = (/** @type {string[]} */ ids) => celebrations.celebrate(ids);
export const noteLevel = (/** @type {any} */ xp) => celebrations.noteLevel(xp);
onNewUnlocks(celebrateAchievements);
onAchievements(celebrateAchievements);
// Only a finale (journal or recap) asks the scene to hand its medals over: the XP an unlock card shows
// may list medals still waiting in the queue, and those keep their own cards.
onXpScene(scMarkShownInFinale, (level) => celebrations.markLevelSeen(level));

/** The XP scene of an unlock card, which hands no medals over. @param {any} reply */
function unlockXpHtml(reply) {
  return xpGainHtml(reply);
}
onHeaderLevel(noteLevel);
setGoalsCardQueue((item) => celebrations.goals(item));

const BURST = Array.from({ length: 12 }, (_, i) => i);

/** The unlocked medal, won in its tier's metal (a tier) or its group's colours, its shine sweeping once. @param {any} a @param {boolean} small */
function medalHtml(a, small) {
  const metal = a.tier || (Array.isArray(a.tiers) && a.tiers.length ? 'gold' : 'won');
  return html`<span class="${classes('unlock-medal', small && 'is-small')}" aria-hidden="true">${achMedal(a, 'large', metal, { shine: true })}</span>`;
}

/**
 * The level-up card: the level in a ring, how far the next level is, and a bar of the XP into this one.
 * @param {number} level @param {any} xp  the level summary that brought it
 */
function levelHtml(level, xp) {
  const facts = xp && Number(xp.level) === level ? xp : {};
  const pct = Math.round(Math.max(0, Math.min(1, Number(facts.progress) || 0)) * 100);
  const into = Number(facts.into) || 0;
  const span = (Number(facts.nextAt) || 0) - (Number(facts.levelStart) || 0);
  return html`<div class="unlock-ring">${String(level)}</div><p class="unlock-eyebrow">Level up</p><h2 id="unlock-title">${`Level ${level}`}</h2><p class="unlock-line">${`You reached a new level. ${Number(facts.toNext) || 0} XP to Level ${level + 1}.`}</p><span class="xp-bar unlock-level-bar" role="progressbar" aria-label="${`XP toward Level ${level + 1}`}" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${pct}"><span style="${`width:${pct}%`}"></span></span><p class="unlock-level-xp">${`${into} / ${span} XP`}</p>`;
}

/**
 * The goals card of a finished period: perfect (every goal done) or complete (every goal answered).
 * @param {{ period: 'daily' | 'weekly' | 'monthly', view: any, streak: number }} data
 */
function goalsHtml(data) {
  const view = data.view || {};
  const perfect = goalsFinish(view) === 'perfect';
  const unit = PERIOD_UNIT[data.period] || 'day';
  const goals = (Array.isArray(view.goals) ? view.goals : []).filter((/** @type {any} */ g) => g && g.state !== 'notApplicable');
  const n = goals.length;
  const done = goals.filter((/** @type {any} */ g) => g.state === 'done').length;
  const counted = `${n} ${data.period} goal${n === 1 ? '' : 's'}`;
  const points = Number(view.points) || 0;
  const streak = Number(data.streak) || 0;
  return html`<div class="${classes('unlock-ring', 'unlock-goals-ring', perfect ? 'is-perfect' : 'is-complete')}" aria-hidden="true">${perfect ? TROPHY : CHECK}</div><p class="unlock-eyebrow">${perfect ? 'Every goal done' : 'Every goal answered'}</p><h2 id="unlock-title">${
    perfect ? `Perfect ${unit}` : `${unit.charAt(0).toUpperCase()}${unit.slice(1)} complete!`}</h2><p class="unlock-line">${perfect ? `All ${counted} done` : `${done} of ${counted} done`}${
    points > 0 ? html` · <b class="positive">${`+${points} pts`}</b>` : ''}</p><ul class="gc-goals unlock-goals">${goals.map(gcGoalHtml)}</ul>${
    perfect && streak > 1 ? html`<p class="unlock-streak">${FLAME}${`${streak}-${unit} streak`}</p>` : ''}`;
}

/** The unlock card's markup for an item. @param {import('./celebration-queue.js').CelebrationItem} item */
function itemHtml(item) {
  const list = showcaseAchievements();
  if (item.kind === 'group') {
    const entries = item.ids.map((id) => scAchievement(list, id)).filter(Boolean);
    return html`<div class="unlock-medals">${entries.map((a) => medalHtml(a, true))}</div><p class="unlock-eyebrow">New achievements</p><h2 id="unlock-title">${`${entries.length} achievements unlocked`}</h2><p class="unlock-line">${entries.map((a) => a.title).join(', ')}</p>`;
  }
  if (item.kind === 'level') return levelHtml(item.level, item.xp);
  if (item.kind === 'goals') return goalsHtml(item.data);
  if (item.kind !== 'unlock') return html``;
  const a = scAchievement(list, item.id);
  if (!a) return html``;
  let line = a.hint || '';
  if (a.tier) {
    const parent = list.find((p) => p && item.id.startsWith(`${p.id}-`));
    const next = parent ? scNextTier(parent) : null;
    line = next ? `Next: ${scTierName(next.tier)} · ${Number(parent.progress && parent.progress.current) || 0} / ${Number(next.target) || 0}` : 'Every tier won';
  }
  return html`<div class="unlock-medals">${medalHtml(a, false)}<span class="unlock-burst" aria-hidden="true">${BURST.map((i) => html`<i style="${`--i:${i}`}"></i>`)}</span></div><p class="unlock-eyebrow">${a.tier ? `${scTierName(a.tier)} medal` : 'Achievement unlocked'}</p><h2 id="unlock-title">${a.title}</h2><p class="unlock-line">${line}</p>`;
}

/** @type {(() => void) | null} */
let closeShown = null;

/**
 * Shows one item; `done` runs once it has closed.
 * @param {import('./celebration-queue.js').CelebrationItem} item @param {() => void} done
 */
function showItem(item, done) {
  if (item.kind === 'unlock' || item.kind === 'group') {
    invoke('sync_xp', { kinds: [...XP_UNLOCK_KINDS] }).then((reply) => openWhenFree(item, done, reply), () => openWhenFree(item, done, null));
  } else if (item.kind === 'goals' && !goalsFinish(item.data && item.data.view)) {
    done();
  } else {
    openItem(item, done, null);
  }
}

/**
 * Opens a card whose XP reply has come: a dialog opened or a tour started during that round trip keeps
 * the card back until it is done, as the queue does before it.
 * @param {import('./celebration-queue.js').CelebrationItem} item @param {() => void} done @param {any} xp  the sync_xp reply, or null
 */
function openWhenFree(item, done, xp) {
  if (otherDialogOpen()) window.setTimeout(() => openWhenFree(item, done, xp), DIALOG_RETRY_MS);
  else if (tourRunning()) window.setTimeout(() => openWhenFree(item, done, xp), TOUR_RETRY_MS);
  else openItem(item, done, xp);
}

/**
 * @param {import('./celebration-queue.js').CelebrationItem} item @param {() => void} done @param {any} xp  the sync_xp reply, or null
 */
function openItem(item, done, xp) {
  document.getElementById('unlock-dialog')?.remove();
  const dialog = document.createElement('dialog');
  dialog.id = 'unlock-dialog';
  dialog.className = 'unlock-dialog';
  dialog.setAttribute('aria-labelledby', 'unlock-title');
  // The goals card has only "Nice!".
  const goals = item.kind === 'goals';
  setHtml(dialog, html`<div class="${classes('unlock-box', goals && 'is-goals')}">${goals ? '' : html`<button type="button" class="icon-btn unlock-dismiss" data-action="unlock-close" aria-label="Dismiss">×</button>`}${itemHtml(item)}<div class="unlock-xp">${xp ? unlockXpHtml(xp) : ''}</div><div class="unlock-actions">${
    goals ? '' : html`<button type="button" class="btn" data-action="unlock-view">View</button>`}<button type="button" class="btn accent-btn unlock-nice" data-action="unlock-close">Nice!</button></div></div>`);
  // The control the trader was on (drawn again meanwhile, perhaps) gets the focus back once the card is gone.
  const opener = markFocus();
  document.body.appendChild(dialog);
  if (xp) announceXpReply(xp);
  let timer = 0;
  let finished = false;
  const arm = () => {
    clearTimeout(timer);
    timer = window.setTimeout(close, AUTO_CLOSE_MS);
  };
  let gone = false;
  // The dialog leaves the page in its close event (a task after closing), then the queue goes on.
  const leave = () => {
    if (gone) return;
    gone = true;
    // Only where the focus has no other place yet: a card closed by another part of the page (which
    // placed the focus itself meanwhile) does not take it back after its closing has played.
    const active = document.activeElement;
    const unplaced = !active || active === document.body || dialog.contains(active);
    dialog.remove();
    if (!document.querySelector('dialog[open]') && unplaced) restoreFocus(opener);
    done();
  };
  function close() {
    if (finished) return;
    finished = true;
    clearTimeout(timer);
    closeShown = null;
    const end = () => {
      if (dialog.open) dialog.close();
      else leave();
    };
    if (reducedMotion()) end();
    else {
      dialog.classList.add('is-closing');
      setTimeout(end, 150);
    }
  }
  closeShown = close;
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    close();
  });
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) close();
  });
  // Closed any other way (another part of the page closing its dialogs), the queue still goes on.
  dialog.addEventListener('close', () => {
    if (finished) leave();
    else close();
  });
  // The dialog fills the window: the pointer resting on the card itself (not the dimmed rest) holds it.
  const box = /** @type {HTMLElement} */ (dialog.querySelector('.unlock-box'));
  box.addEventListener('pointerenter', () => clearTimeout(timer));
  box.addEventListener('pointerleave', arm);
  dialog.showModal();
  /** @type {HTMLElement | null} */ (dialog.querySelector('.unlock-nice'))?.focus();
  const slot = dialog.querySelector('.unlock-xp');
  if (slot) setTimeout(() => playXp(slot), reducedMotion() ? 0 : 500);
  arm();
}

defineActions({
  'unlock-close': () => { if (closeShown) closeShown(); },
  // "View" opens the Achievements tab at the medal, or at its top for a group.
  'unlock-view': () => {
    const item = celebrations.onScreen;
    celebrations.clear();
    if (closeShown) closeShown();
    openEntry('openAchievementsPage', item && item.kind === 'unlock' ? item.id : undefined);
  },
});
