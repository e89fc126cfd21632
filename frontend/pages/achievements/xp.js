// The XP scene shown after XP was earned: "+N XP", what earned it, the level bar filling (across a level
// when one was reached) and the medals unlocked with it. Each piece of XP shows once: `sync_xp` answers
// only the events not shown yet and marks them shown.

import { classes, html, setHtml } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { runHooks } from '../../core/registry.js';
import { reducedMotion } from '../../core/motion.js';
import { scAchievement } from '../showcase/model.js';
import { showcaseAchievements } from '../showcase/page.js';
import { setDayXpDisplay } from '../journal/day.js';
import { achMedal } from './page.js';
import { achFamily, xpGained, xpLines } from './model.js';

export const XP_JOURNAL_KINDS = Object.freeze(['trade', 'day', 'achievement', 'bonus']);
export const XP_RECAP_KINDS = Object.freeze(['recap', 'achievement', 'bonus']);
export const XP_UNLOCK_KINDS = Object.freeze(['achievement', 'bonus']);

/** @type {(ids: string[]) => void} */
let markShown = () => {};
/** @type {(level: number) => void} */
let markLevel = () => {};

/**
 * What the scene tells the celebration queue: the medals it showed, the level it celebrated.
 * @param {(ids: string[]) => void} shown @param {(level: number) => void} level
 */
export function onXpScene(shown, level) {
  markShown = shown;
  markLevel = level;
}

/** @param {any} xp */
function span(xp) {
  return (Number(xp && xp.nextAt) || 0) - (Number(xp && xp.levelStart) || 0);
}

const BURST = Array.from({ length: 10 }, (_, i) => i);
const UP_ARROW = html`<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><path d="M8 13V3M3.5 7.5L8 3l4.5 4.5" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>`;

/**
 * The scene's markup for a `sync_xp` reply; empty when the fresh XP sums to 0. A finale (`handOver`)
 * lists its medals itself, so the celebration queue is told not to show them again; the unlock card
 * does not hand them over, as every unlock there has its own card. `still` draws the final state
 * (a gain shown again after a redraw).
 * @param {any} reply @param {{ handOver?: boolean, still?: boolean }} [options]
 */
export function xpGainHtml(reply, options = {}) {
  const fresh = reply && Array.isArray(reply.fresh) ? reply.fresh : [];
  const gained = xpGained(fresh);
  if (!gained) return html``;
  const medals = fresh.filter((/** @type {any} */ e) => e && e.kind === 'achievement');
  if (options.handOver) markShown(medals.map((/** @type {any} */ e) => String(e.reference || '')));
  const after = reply.xp || {};
  const before = reply.before || {};
  const level = Number(after.level) || 1;
  const levelUp = Number(after.level) > Number(before.level);
  const from = Math.round((Number(before.progress) || 0) * 100);
  const to = Math.round((Number(after.progress) || 0) * 100);
  if (levelUp) markLevel(level);
  const medalHtml = medals.map((/** @type {any} */ e) => {
    const ref = String(e.reference || '');
    const entry = scAchievement(showcaseAchievements(), ref);
    const tier = (/-(bronze|silver|gold)$/.exec(ref) || [])[1];
    // A medal the catalogue does not know is drawn won, in the first group, with its family's icon.
    const drawn = entry ? { ...entry, unlocked: entry.unlocked || 'now' } : { id: achFamily(ref), group: 'start', tiers: [], unlocked: 'now' };
    return html`<li>${achMedal(drawn, 'xs', tier || (entry && entry.tiers && entry.tiers.length ? 'gold' : 'won'))}<span>${String(e.label || '')}</span></li>`;
  });
  const lines = xpLines(fresh).map((l, i) => html`<li style="${`--i:${i}`}"><span>${l.label}</span><b>${`+${l.xp}`}</b></li>`);
  const scene = classes('xp-scene', options.still && 'is-still');
  return html`<section class="${scene}" aria-label="${`XP earned: ${gained}`}" data-from="${from}" data-to="${to}" data-gained="${gained}" data-level-up="${String(levelUp)}"${
    options.still ? html` data-played="true"` : ''}><p class="xp-gain"><b class="xp-count">${`+${gained}`}</b> XP</p><p class="xp-level">${`Level ${level}`}</p><ul class="xp-lines">${lines}</ul><span class="xp-bar" role="progressbar" aria-label="${`XP toward Level ${level + 1}`}" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${to}"><span style="${`width:${to}%`}"></span></span><p class="xp-line">${`${Number(after.into) || 0} / ${span(after)} XP · ${Number(after.toNext) || 0} to Level ${level + 1}`}</p>${
    levelUp ? html`<p class="xp-levelup"><span class="xp-levelup-disc">${UP_ARROW}</span><span>Level up! You reached <b>${`Level ${level}`}</b></span><span class="xp-burst" aria-hidden="true">${BURST.map((i) => html`<i style="${`--i:${i}`}"></i>`)}</span></p>` : ''}${
    medals.length ? html`<h4 class="xp-unlocked">Unlocked</h4><ul class="xp-medals">${medalHtml}</ul>` : ''}</section>`;
}

/** Plays the scene in an element once; with reduced motion it takes its final state at once. @param {Element} root */
export function playXp(root) {
  const scene = /** @type {HTMLElement | null} */ (root.matches('.xp-scene') ? root : root.querySelector('.xp-scene'));
  if (!scene || scene.dataset.played) return;
  scene.dataset.played = 'true';
  scene.classList.add('is-playing');
  const bar = /** @type {HTMLElement | null} */ (scene.querySelector('.xp-bar > span'));
  const count = /** @type {HTMLElement | null} */ (scene.querySelector('.xp-count'));
  const gained = Number(scene.dataset.gained) || 0;
  const from = Number(scene.dataset.from) || 0;
  const to = Number(scene.dataset.to) || 0;
  const levelUp = scene.dataset.levelUp === 'true';
  if (reducedMotion() || !bar || !count) {
    scene.classList.add('is-still');
    return;
  }
  const jump = (/** @type {number} */ pct) => {
    bar.style.transition = 'none';
    bar.style.width = `${pct}%`;
    void bar.offsetWidth;
    bar.style.transition = '';
  };
  jump(from);
  const start = performance.now();
  const tick = (/** @type {number} */ now) => {
    const t = Math.min(1, (now - start) / 900);
    count.textContent = `+${Math.round(gained * (1 - (1 - t) ** 3))}`;
    if (t < 1) requestAnimationFrame(tick);
  };
  count.textContent = '+0';
  requestAnimationFrame(tick);
  setTimeout(() => { bar.style.width = `${levelUp ? 100 : to}%`; }, 350);
  if (levelUp) {
    setTimeout(() => {
      scene.classList.add('is-levelled');
      jump(0);
      requestAnimationFrame(() => { bar.style.width = `${to}%`; });
    }, 1500);
  }
}

/**
 * Tells the page's level displays (the header badge) what a `sync_xp` reply brought: the gain plays on
 * the badge, or it simply shows the level after. A scene shows XP that is already counted, so the badge
 * must not wait for the next read of the showcase to catch up. Called once the scene is drawn, so a
 * level up it celebrates is not queued for a card of its own.
 * @param {any} reply
 */
export function announceXpReply(reply) {
  if (reply && reply.xp) runHooks('xpGained', reply.before, reply.xp);
}

/**
 * A finale's XP: asks `sync_xp` for the kinds, fills the slot with the scene (its medals handed over to
 * the celebration queue) and plays it; null on failure. A slot that left the page meanwhile gets
 * nothing, but the reply is still answered.
 * @param {Element} slot @param {readonly string[]} [kinds]
 */
export async function fillXpSlot(slot, kinds) {
  let reply;
  try {
    reply = await invoke('sync_xp', kinds ? { kinds: [...kinds] } : {});
  } catch (_) {
    return null;
  }
  if (!slot.isConnected) {
    announceXpReply(reply);
    return reply;
  }
  showXpIn(slot, reply);
  return reply;
}

/**
 * Shows a finale's `sync_xp` reply in its slot, medals handed over: played the first time (and told to
 * the header badge), drawn in its final state when the finale is drawn again.
 * @param {Element} slot @param {any} reply @param {boolean} [still]
 */
export function showXpIn(slot, reply, still = false) {
  setHtml(slot, xpGainHtml(reply, { handOver: true, still }));
  if (still) return;
  playXp(slot);
  announceXpReply(reply);
}

// The journal's day-complete moment shows the XP of journalling: trades, full days, and the medals and
// bonus that come with them.
setDayXpDisplay({
  fill: (slot) => fillXpSlot(slot, XP_JOURNAL_KINDS),
  still: (slot, reply) => showXpIn(slot, reply, true),
});
