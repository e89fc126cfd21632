// The medal of an achievement, drawn wherever a medal shows (the Achievements tab, the Showcase, the
// unlock card, the XP scene): the group's shape, filled in its metal or group colours once won, with an
// inner ring, a shine that sweeps across on unlock and on hover, and the achievement's own icon; while
// not won, an outline with the habit's progress traced along it. One stroked icon per catalogue id.

import { classes, html } from '../../core/html.js';
import { TIER_TAGS, achNextTier, achProgress, achWon } from './model.js';

const SHAPES = /** @type {Record<string, string>} */ ({
  start: 'M32 3a29 29 0 1 0 0.01 0Z',
  trades: 'M32 3L57.1 17.5L57.1 46.5L32 61L6.9 46.5L6.9 17.5Z',
  journal: 'M32 3L55 10.5V30C55 44.5 45.5 54.5 32 61C18.5 54.5 9 44.5 9 30V10.5Z',
  recaps: (() => {
    const points = [];
    for (let i = 0; i < 24; i += 1) {
      const r = i % 2 ? 26.5 : 30;
      const angle = (i * 15 - 90) * (Math.PI / 180);
      points.push(`${(32 + r * Math.cos(angle)).toFixed(2)} ${(32 + r * Math.sin(angle)).toFixed(2)}`);
    }
    return `M${points.join('L')}Z`;
  })(),
  collector: 'M32 2.5L61.5 32L32 61.5L2.5 32Z',
});
const METALS = /** @type {Record<string, [string, string]>} */ ({ bronze: ['#f0bf93', '#9b5a2c'], silver: ['#f4f6f9', '#8e98a4'], gold: ['#ffe49a', '#cf8c22'] });
const GROUP_COLORS = /** @type {Record<string, [string, string]>} */ ({
  start: ['#9fd0ff', '#3d7bc0'], trades: ['#9ff0c4', '#2e9763'], journal: ['#d3c2ff', '#7056cc'], recaps: ['#ffd29b', '#cc7426'], collector: ['#ffb3cf', '#c24d7a'],
});
const OUTLINE = /** @type {Record<string, string>} */ ({ bronze: '#cf8a52', silver: '#c6cdd6', gold: '#f0b44b' });
const SIZES = /** @type {Record<string, number>} */ ({ '': 56, small: 40, xs: 24, large: 96, path: 32 });

// One drawing per catalogue id on a 24 × 24 grid; circles are arcs closed on themselves.
const ICONS = /** @type {Record<string, string>} */ ({
  'first-import': 'M12 3v11M7.5 9.5L12 14l4.5-4.5M4 16v4h16v-4',
  'make-it-yours': 'M4 4h7v7H4zM13 4h7v4h-7zM13 10h7v10h-7zM4 13h7v7H4z',
  'first-strategy': 'M9 3.5h6v3H9zM7.5 5H5v16h14V5h-2.5M8.5 13.5l2.5 2.5 4.5-4.5',
  'goal-setter': 'M12 3a9 9 0 1 0 .01 0ZM12 7a5 5 0 1 0 .01 0ZM12 11a1 1 0 1 0 .01 0Z',
  'mistake-tags': 'M3.5 12.5V4h8.5l8.5 8.5-8 8zM8 8.5h.01',
  'first-entry': 'M4 20l4-1L19 8l-3-3L5 16zM14 7l3 3',
  'day-one': 'M12 8a4 4 0 1 0 .01 0ZM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4',
  'first-card': 'M6 3h12v18H6zM9 7h6M9 11h6M9 15h3.5',
  sniper: 'M12 4a8 8 0 1 0 .01 0ZM12 1.5v6M12 16.5v6M1.5 12h6M16.5 12h6',
  comeback: 'M3 7l5 8 4-5 3 3 6-8M16 5h5v5',
  'clean-execution': 'M12 3l2.2 6.3L20.5 11.5l-6.3 2.2L12 20l-2.2-6.3L3.5 11.5l6.3-2.2z',
  'stop-respecter': 'M8.3 3h7.4L21 8.3v7.4L15.7 21H8.3L3 15.7V8.3zM8 12h8',
  'strategy-builder': 'M4 14h7v6H4zM13 14h7v6h-7zM8.5 6h7v6h-7z',
  journaler: 'M5 5.5A2.5 2.5 0 0 1 7.5 3H19v15H7.5A2.5 2.5 0 0 0 5 20.5zM5 20.5A2.5 2.5 0 0 0 7.5 23H19v-5M9 7.5h6',
  'plan-follower': 'M10 6h10M10 12h10M10 18h10M3.5 6l1.5 1.5L7.5 5M3.5 12l1.5 1.5 2.5-2.5M3.5 18l1.5 1.5 2.5-2.5',
  streak: 'M12 3c3.5 3.5 6 6.5 6 10.5a6 6 0 0 1-12 0c0-2.5 1.5-4.5 3-6 .5 2 1.5 3 3 3.5C12 9 11.5 6 12 3z',
  'rule-keeper': 'M12 3l8 3v6c0 4.5-3.5 7.8-8 9-4.5-1.2-8-4.5-8-9V6zM8.5 12l2.5 2.5 4.5-4.5',
  'mistake-hunter': 'M10.5 4a6.5 6.5 0 1 0 .01 0ZM15.5 15.5L21 21M8 10.5h5',
  'screenshot-pro': 'M3 7.5h4l2-3h6l2 3h4V20H3zM12 10a3.5 3.5 0 1 0 .01 0Z',
  'picture-this': 'M3 5h18v14H3zM3 16l5-5 4 4 3-3 6 6M15.5 8.5h.01',
  'clean-week': 'M4 5h16v16H4zM4 10h16M8 3v4M16 3v4M9 15l2 2 4-4',
  'recap-ritual': 'M4.5 11a7.5 7.5 0 0 1 13.3-4.3L20 9M20 4v5h-5M19.5 13a7.5 7.5 0 0 1-13.3 4.3L4 15M4 20v-5h5',
  'goal-getter': 'M5 21V4M5 4h12l-2.5 4L17 12H5',
  'week-one': 'M4 5h16v16H4zM4 10h16M8 3v4M16 3v4M10.5 14l1.5-1v5.5',
  'month-one': 'M4 5h16v16H4zM4 10h16M8 3v4M16 3v4M8 14h.01M12 14h.01M16 14h.01M8 17.5h.01M12 17.5h.01',
  'all-done': 'M2.5 12.5l4.5 4.5L17 7M11 16l1 1L21.5 7.5',
  'plan-ahead': 'M12 3v18M5 6h11l3 3-3 3H5zM9 21h6',
  'monthly-closer': 'M3 4h18v4H3zM5 8v12h14V8M10 12h4',
  'green-month': 'M3 17l6-6 4 4 8-8M15 7h6v6',
  'disciplined-month': 'M12 4v16M8 20h8M5 7h14M5 7l-2.5 6a2.5 2.5 0 0 0 5 0zM19 7l-2.5 6a2.5 2.5 0 0 0 5 0z',
  'focus-kept': 'M2 12s3.6-6.5 10-6.5S22 12 22 12s-3.6 6.5-10 6.5S2 12 2 12zM12 9a3 3 0 1 0 .01 0Z',
  'level-up': 'M6 12l6-6 6 6M6 18.5l6-6 6 6',
  'red-but-ready': 'M12 3.5a2 2 0 1 0 .01 0ZM12 5.5V21M8 9.5h8M4.5 14a7.5 7.5 0 0 0 15 0',
  'lesson-learned': 'M2 9l10-5 10 5-10 5zM6 11v5c3 2 9 2 12 0v-5M22 9v5.5',
  collector: 'M4 4h16v16H4zM12 7.5l1.4 2.9 3.1.4-2.3 2.2.6 3.1-2.8-1.5-2.8 1.5.6-3.1-2.3-2.2 3.1-.4z',
});

/** The icon's drawing of an id: its own, its family's (a tier id), else the collector's. @param {string} id */
export function achIconPath(id) {
  const key = String(id || '');
  return ICONS[key] || ICONS[key.replace(/-(bronze|silver|gold)$/, '')] || ICONS.collector;
}

/** An id's icon as an SVG of its own. @param {string} id */
export function achIcon(id) {
  return html`<svg class="ach-icon" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="${achIconPath(id)}"/></svg>`;
}

/** A "#rrggbb" colour darkened to a share of its light. @param {string} hex @param {number} share */
function shade(hex, share) {
  const n = parseInt(hex.slice(1), 16);
  const part = (/** @type {number} */ shift) => Math.round(((n >> shift) & 255) * share).toString(16).padStart(2, '0');
  return `#${part(16)}${part(8)}${part(0)}`;
}

let medalCounter = 0;

/**
 * A medal: the group's shape, filled in its metal once won, outlined (with its progress traced) while not.
 * A habit carries the tag of its won metal, else of its next tier (at every size but small and xs).
 * @param {any} a  an achievement entry (or one standing for a tier)
 * @param {string} [size]  '', 'small', 'xs', 'large' or 'path' (on a detail's track)
 * @param {string | null} [metal]  draw it won in this tier's colours ('won' for a single medal), or null for not won
 * @param {{ tier?: string, shine?: boolean }} [options]  `tier`: the tier this medal stands for (its tag,
 *   and its progress while not won); `shine`: the shine sweeps across once as it shows
 */
export function achMedal(a, size = '', metal, options = {}) {
  medalCounter += 1;
  const n = medalCounter;
  const px = SIZES[size] ?? 56;
  const group = a && SHAPES[a.group] ? a.group : 'start';
  const shape = SHAPES[group];
  const tiered = Array.isArray(a && a.tiers) && a.tiers.length > 0;
  const won = metal !== undefined ? metal : achWon(a);
  const colors = won ? (tiered || METALS[won] ? METALS[won] || METALS.gold : GROUP_COLORS[group]) : null;
  const next = achNextTier(a);
  const standsFor = options.tier || won || (next && next.tier) || 'gold';
  const tag = tiered && size !== 'small' && size !== 'xs' ? TIER_TAGS[standsFor] || 'III' : '';
  const icon = achIconPath(a && a.id);
  const iconAt = 'translate(17.6 17.6) scale(1.2)';
  let body;
  if (colors) {
    body = html`<defs><linearGradient id="${`mg${n}`}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${colors[0]}"/><stop offset="1" stop-color="${colors[1]}"/></linearGradient><clipPath id="${`mc${n}`}"><path d="${shape}"/></clipPath></defs><path d="${shape}" fill="${`url(#mg${n})`}" stroke="${shade(colors[1], 0.8)}" stroke-width="1.5"/><path d="${shape}" fill="none" stroke="rgba(255,255,255,.45)" stroke-width="1.2" transform="translate(5.12 5.12) scale(.84)"/><path d="${icon}" transform="${iconAt}" fill="none" stroke="${shade(colors[1], 0.55)}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/><g clip-path="${`url(#mc${n})`}"><rect class="ach-shine" x="-30" y="-8" width="16" height="80" fill="rgba(255,255,255,.45)" transform="skewX(-20)"/></g>`;
  } else {
    // The progress toward the tier this medal stands for (the next one, unless it stands for another).
    const toward = options.tier ? (next && next.tier === options.tier ? next : null) : next;
    const current = achProgress(a).current;
    const share = tiered && toward && current > 0 ? Math.min(100, Math.round((current / (Number(toward.target) || 1)) * 100)) : 0;
    body = html`<path d="${shape}" fill="rgba(148,164,184,.08)" stroke="rgba(148,164,184,.45)" stroke-width="1.5"/>${
      share > 0 ? html`<path d="${shape}" fill="none" stroke="${OUTLINE[toward.tier] || OUTLINE.bronze}" stroke-width="2.5" pathLength="100" stroke-dasharray="${`${share} 100`}"/>` : ''}<path d="${icon}" transform="${iconAt}" fill="none" stroke="rgba(148,164,184,.6)" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>`;
  }
  return html`<span class="${classes('ach-medal', won && 'is-won', size && `ach-medal-${size}`, won && options.shine && 'is-shining')}" aria-hidden="true"><svg viewBox="0 0 64 64" width="${px}" height="${px}">${body}</svg>${tag ? html`<span class="${`ach-tier-tag ach-tag-${standsFor}`}">${tag}</span>` : ''}</span>`;
}
