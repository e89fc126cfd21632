// The XP scene shown after XP was earned: "+N XP", what earned it, the level bar filling (across a level
// when one was reached) and the medals unlocked with it. Each piece of XP shows once: `sync_xp` answers
// only the events not shown yet and marks them shown.

import { html, setHtml } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { reducedMotion } from '../dashboard/motion.js';
import { scAchievement } from '../showcase/model.js';
import { showcaseAchievements } from '../showcase/page.js';
import { achMedal } from './page.js';
import { xpGained, xpLines } from './model.js';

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

/**
 * The scene's markup for a `sync_xp` reply; empty when the fresh XP sums to 0.
 * @param {any} reply
 */
export function xpGainHtml(reply) {
  const fresh = reply && Array.isArray(reply.fresh) ? reply.fresh : [];
  const gained = xpGained(fresh);
  if (!gained) return html``;
  const medals = fresh.filter((/** @type {any} */ e) => e && e.kind === 'achievement');
  markShown(medals.map((/** @type {any} */ e) => String(e.reference || '')));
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
    const drawn = entry ? { ...entry, unlocked: entry.unlocked || 'now' } : { id: ref, group: 'start', tiers: [], unlocked: 'now' };
    return html`<li>${achMedal(drawn, 'xs', tier || (entry && entry.tiers && entry.tiers.length ? 'gold' : 'won'))}<span>${String(e.label || '')}</span></li>`;
  });
  return html`<section class="xp-scene" aria-label="${`XP earned: ${gained}`}" data-from="${from}" data-to="${to}" data-gained="${gained}" data-level-up="${String(levelUp)}"><p class="xp-gain"><b class="xp-count">${`+${gained}`}</b> XP</p><p class="xp-level">${`Level ${level}`}</p><ul class="xp-lines">${xpLines(fresh).map((l) => html`<li><span>${l.label}</span><b>${`+${l.xp}`}</b></li>`)}</ul><span class="xp-bar" role="progressbar" aria-label="${`XP toward Level ${level + 1}`}" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${to}"><span style="${`width:${to}%`}"></span></span><p class="xp-line">${`${Number(after.into) || 0} / ${span(after)} XP · ${Number(after.toNext) || 0} to Level ${level + 1}`}</p>${
    levelUp ? html`<p class="xp-levelup">Level up! You reached <b>${`Level ${level}`}</b></p>` : ''}${medals.length ? html`<h4 class="xp-unlocked">Unlocked</h4><ul class="xp-medals">${medalHtml}</ul>` : ''}</section>`;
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
 * Asks `sync_xp` for the kinds, fills the slot with the scene and plays it; null on failure. A slot
 * that left the page meanwhile gets nothing, but the reply is still answered.
 * @param {Element} slot @param {readonly string[]} [kinds]
 */
export async function fillXpSlot(slot, kinds) {
  let reply;
  try {
    reply = await invoke('sync_xp', kinds ? { kinds: [...kinds] } : {});
  } catch (_) {
    return null;
  }
  if (!slot.isConnected) return reply;
  setHtml(slot, xpGainHtml(reply));
  playXp(slot);
  return reply;
}
