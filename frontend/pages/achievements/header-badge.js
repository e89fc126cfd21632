// The level badge at the head of the top bar's actions: a ring filled to the share of the level done
// around the level number, "Level N" and the XP into the level. It opens the Achievements tab. Every
// level summary the page learns goes through `setHeaderXp`; XP earned while the page looks on (a goal
// ticked) plays on the badge through `animateHeaderXp`.

import { defineActions } from '../../core/actions.js';
import { html, setHtml } from '../../core/html.js';
import { addHook, openEntry } from '../../core/registry.js';
import { headerXp, setHeaderXp as keepHeaderXp } from '../dashboard/heading.js';
import { reducedMotion } from '../../core/motion.js';

const GAIN_MS = 2200;
const LEVEL_FILL_MS = 700;
const BADGE = '.qm-top-actions .header-xp';

/** @type {(xp: any) => void} */
let levelShown = () => {};

/** Where every level the badge shows goes (the celebration queue's level-ups). @param {(xp: any) => void} fn */
export function onHeaderLevel(fn) {
  levelShown = fn;
}

const hasLevel = (/** @type {any} */ xp) => Boolean(xp) && typeof xp === 'object' && Number.isFinite(Number(xp.level));

/** The figures the badge shows for a level summary. @param {any} xp */
export function badgeFacts(xp) {
  const level = Number(xp.level);
  const into = Number(xp.into) || 0;
  const span = (Number(xp.nextAt) || 0) - (Number(xp.levelStart) || 0);
  const toNext = Number(xp.toNext) || 0;
  const ring = Math.round(Math.max(0, Math.min(1, Number(xp.progress) || 0)) * 100);
  return {
    level,
    ring,
    label: `Level ${level}: ${into} of ${span} XP to Level ${level + 1}. Open achievements`,
    title: `${into} / ${span} XP · ${toNext} to Level ${level + 1}`,
    line: `Level ${level}`,
    into: `${into} / ${span} XP`,
  };
}

/** @param {any} xp */
function badgeHtml(xp) {
  const f = badgeFacts(xp);
  return html`<button type="button" class="header-xp" data-action="header-xp-open" aria-label="${f.label}" title="${f.title}"><span class="header-xp-ring" style="${`--xp-ring:${f.ring}`}"><b class="header-xp-num">${String(f.level)}</b></span><span class="header-xp-text"><span class="header-xp-level">${f.line}</span><small class="header-xp-into">${f.into}</small></span></button>`;
}

/** @returns {HTMLElement | null} */
const badgeOnScreen = () => document.querySelector(BADGE);

/** Puts the badge for a level in place of the old one, or first in the top bar's actions. @param {any} xp */
function drawBadge(xp) {
  const bar = document.querySelector('.qm-top-actions');
  if (!bar) return null;
  const holder = document.createElement('div');
  setHtml(holder, badgeHtml(xp));
  const badge = /** @type {HTMLElement} */ (holder.firstElementChild);
  const old = badgeOnScreen();
  if (old) old.replaceWith(badge);
  else bar.prepend(badge);
  return badge;
}

const sameLevel = (/** @type {any} */ a, /** @type {any} */ b) => Boolean(a) && Number(a.level) === Number(b.level) && Number(a.total) === Number(b.total);

/**
 * Shows a level in the header badge (and the sidebar's user block); anything without a level is ignored.
 * The level a gain is playing toward (a read that follows the XP scene brings it again) leaves the play
 * to finish.
 * @param {any} xp
 */
export function setHeaderXp(xp) {
  if (!hasLevel(xp)) return;
  if (badgeOnScreen()?.classList.contains('is-gaining') && sameLevel(headerXp, xp)) {
    keepHeaderXp(xp);
    levelShown(xp);
    return;
  }
  stopGain();
  keepHeaderXp(xp);
  levelShown(xp);
  drawBadge(xp);
}

/** Updates a badge on screen to a level in place, so the ring's fill can move. @param {HTMLElement} badge @param {any} xp */
function fillBadge(badge, xp) {
  const f = badgeFacts(xp);
  badge.setAttribute('aria-label', f.label);
  badge.title = f.title;
  const ring = /** @type {HTMLElement | null} */ (badge.querySelector('.header-xp-ring'));
  if (ring) ring.style.setProperty('--xp-ring', String(f.ring));
  const num = badge.querySelector('.header-xp-num');
  if (num) num.textContent = String(f.level);
  const line = badge.querySelector('.header-xp-level');
  if (line) line.textContent = f.line;
  const into = badge.querySelector('.header-xp-into');
  if (into) into.textContent = f.into;
}

/** The timers of the gain playing on the badge. @type {number[]} */
let gainTimers = [];

function stopGain() {
  for (const t of gainTimers) clearTimeout(t);
  gainTimers = [];
}

const frames = (/** @type {number} */ n, /** @type {() => void} */ fn) => {
  if (n <= 0) fn();
  else requestAnimationFrame(() => frames(n - 1, fn));
};

/**
 * Plays XP earned on the badge: from the level before to the level after, with "+N XP" under it; on a
 * level up the ring fills to the end, empties and the new number pops. Without a badge, a level before,
 * XP gained or motion, the badge simply shows the level after.
 * @param {any} before @param {any} after
 */
export function animateHeaderXp(before, after) {
  if (!hasLevel(after)) return;
  levelShown(after);
  const gained = Number(after.total) - Number(before && before.total);
  if (!badgeOnScreen() || !hasLevel(before) || !(gained > 0) || reducedMotion()) {
    setHeaderXp(after);
    return;
  }
  stopGain();
  const badge = drawBadge(before);
  if (!badge) return;
  keepHeaderXp(after);
  badge.classList.add('is-gaining');
  const tag = document.createElement('span');
  tag.className = 'header-xp-gain';
  tag.setAttribute('aria-hidden', 'true');
  tag.textContent = `+${gained} XP`;
  badge.append(tag);
  const ring = /** @type {HTMLElement} */ (badge.querySelector('.header-xp-ring'));
  const levelUp = Number(after.level) > Number(before.level);
  frames(2, () => {
    if (!levelUp) {
      fillBadge(badge, after);
      return;
    }
    ring.style.setProperty('--xp-ring', '100');
    gainTimers.push(window.setTimeout(() => {
      ring.classList.add('is-jumping');
      ring.style.setProperty('--xp-ring', '0');
      void ring.offsetWidth;
      ring.classList.remove('is-jumping');
      badge.classList.add('is-levelling');
      fillBadge(badge, after);
    }, LEVEL_FILL_MS));
  });
  gainTimers.push(window.setTimeout(() => {
    badge.classList.remove('is-gaining', 'is-levelling');
    tag.remove();
  }, GAIN_MS));
}

// A new draw of the frame brings a new top bar: the badge goes back in once a level is known.
addHook('afterRender', 'header-xp', () => {
  if (headerXp && !badgeOnScreen()) drawBadge(headerXp);
});

// A goal ticked: its XP plays on the badge.
addHook('xpGained', 'header-xp', (/** @type {any} */ before, /** @type {any} */ after) => animateHeaderXp(before, after));

defineActions({
  'header-xp-open': () => openEntry('openAchievementsPage'),
});
