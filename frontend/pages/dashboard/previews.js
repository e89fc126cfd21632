// Widget library previews: resting the pointer on a library item, or reaching it with the keyboard,
// shows a card with the widget's name, a sketch of it and one line about what it shows. The sketches use
// fixed sample shapes and figures, never the user's data, so they read the same on an empty journal.

import { html } from '../../core/html.js';
import { widgetTitle } from './catalog.js';
import { dragSession } from './drag.js';
import { reducedMotion } from '../../core/motion.js';

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

const ACCENT = 'var(--accent)';
const GREEN = 'var(--green)';
const RED = 'var(--red)';
const FLAT = 'var(--text-tertiary)';
const TRACK = 'var(--border-bright)';
const MUTED = 'var(--text-secondary)';
const INK = 'var(--text)';

// ---- sketch primitives, in view-box units (220 × 110) ----

/** @param {number[][]} pts @param {string} [color] */
const line = (pts, color = ACCENT) => html`<polyline points="${pts.map((p) => p.join(',')).join(' ')}" fill="none" stroke="${color}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>`;
/** @param {number[][]} pts @param {number} base @param {string} [color] */
const area = (pts, base, color = ACCENT) => html`<polygon points="${[[pts[0][0], base], ...pts, [pts[pts.length - 1][0], base]].map((p) => p.join(',')).join(' ')}" fill="${color}" opacity=".18"/>${line(pts, color)}`;
/** @param {number} y @param {number} [x1] @param {number} [x2] */
const rule = (y, x1 = 10, x2 = 210) => html`<line x1="${x1}" y1="${y}" x2="${x2}" y2="${y}" stroke="${TRACK}" stroke-width="1"/>`;
/** Bars around a zero line at `zero`, values upward positive. @param {number[]} values @param {number} zero @param {number} x0 @param {number} step @param {number} w */
const bars = (values, zero, x0, step, w) => html`${rule(zero)}${values.map((v, i) => html`<rect x="${x0 + i * step}" y="${v >= 0 ? zero - v : zero}" width="${w}" height="${Math.abs(v)}" rx="1.5" fill="${v >= 0 ? GREEN : RED}"/>`)}`;
/** @param {number} x @param {number} y @param {number} w @param {number} share @param {string} color @param {number} [h] */
const meter = (x, y, w, share, color, h = 7) => html`<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${h / 2}" fill="${TRACK}"/><rect x="${x}" y="${y}" width="${Math.max(h, w * share)}" height="${h}" rx="${h / 2}" fill="${color}"/>`;
/** @param {number} cx @param {number} cy @param {number} r @param {number} share @param {string} color @param {string} [label] */
function ring(cx, cy, r, share, color, label = '') {
  const c = 2 * Math.PI * r;
  const size = r > 24 ? 16 : 12;
  return html`<circle cx="${cx}" cy="${cy}" r="${r}" fill="none" stroke="${TRACK}" stroke-width="6"/><circle cx="${cx}" cy="${cy}" r="${r}" fill="none" stroke="${color}" stroke-width="6" stroke-dasharray="${`${(c * share).toFixed(1)} ${c.toFixed(1)}`}" transform="${`rotate(-90 ${cx} ${cy})`}"/>${label ? text(cx, cy + size / 3, label, { size, anchor: 'middle', weight: 700 }) : ''}`;
}
/**
 * @param {number} x @param {number} y @param {string} value
 * @param {{ size?: number, anchor?: 'start' | 'middle' | 'end', color?: string, weight?: number, strike?: boolean }} [o]
 */
const text = (x, y, value, o = {}) => html`<text x="${x}" y="${y}" font-size="${o.size || 10}" text-anchor="${o.anchor || 'start'}" fill="${o.color || INK}" font-weight="${o.weight || 400}"${o.strike ? html` text-decoration="line-through"` : ''}>${value}</text>`;
/** @param {number} x @param {number} y @param {boolean} done */
const check = (x, y, done) => html`<rect x="${x}" y="${y}" width="11" height="11" rx="3" fill="${done ? GREEN : 'none'}" stroke="${done ? GREEN : TRACK}"/>${done ? html`<path d="${`M${x + 2.5} ${y + 5.5}l2.5 2.5 4-5`}" fill="none" stroke="var(--bg-card)" stroke-width="1.6" stroke-linecap="round"/>` : ''}`;
/** @param {number} x @param {number} y @param {number[]} counts */
const chips = (x, y, counts) => html`${[GREEN, FLAT, RED].map((color, i) => html`<rect x="${x + i * 30}" y="${y}" width="26" height="15" rx="4" fill="${color}" opacity=".2"/>${text(x + i * 30 + 13, y + 11, String(counts[i]), { size: 9, anchor: 'middle', color })}`)}`;
/** @param {number} cx @param {number} cy @param {number} r @param {number} win @param {number} even */
function halfGauge(cx, cy, r, win, even) {
  const arc = (/** @type {number} */ from, /** @type {number} */ to, /** @type {string} */ color) => {
    const a0 = Math.PI * (1 - from);
    const a1 = Math.PI * (1 - to);
    const p = (/** @type {number} */ a) => `${(cx + r * Math.cos(a)).toFixed(1)} ${(cy - r * Math.sin(a)).toFixed(1)}`;
    return html`<path d="${`M${p(a0)} A${r} ${r} 0 0 1 ${p(a1)}`}" fill="none" stroke="${color}" stroke-width="8" stroke-linecap="butt"/>`;
  };
  return html`${arc(0, 1, RED)}${arc(0, win, GREEN)}${even ? arc(win, win + even, FLAT) : ''}`;
}
/** @param {number} x @param {number} y @param {number} w @param {number[]} values @param {string[]} colors */
function splitBar(x, y, w, values, colors) {
  const total = values.reduce((a, b) => a + b, 0);
  let at = x;
  return html`${values.map((v, i) => {
    const width = (w * v) / total;
    const part = html`<rect x="${at.toFixed(1)}" y="${y}" width="${Math.max(0, width - 2).toFixed(1)}" height="8" rx="4" fill="${colors[i]}"/>`;
    at += width;
    return part;
  })}`;
}
const upLine = [[120, 80], [140, 72], [155, 76], [170, 58], [185, 62], [205, 40]];

/** @type {Readonly<Record<string, [string, () => SafeHtml]>>} */
export const WIDGET_PREVIEWS = Object.freeze({
  totalMini: ['Net P&L as a single figure with a small line, for tight spaces.',
    () => html`${text(14, 58, '$12,480', { size: 26, weight: 700, color: GREEN })}${text(14, 78, 'Net P&L', { color: MUTED })}${line(upLine, GREEN)}`],
  weekly: ['P&L for each trading day of the current week.',
    () => html`${bars([30, -18, 22, 38, -12], 60, 30, 36, 22)}${['M', 'T', 'W', 'T', 'F'].map((d, i) => text(41 + i * 36, 100, d, { anchor: 'middle', color: MUTED }))}`],
  monthly: ['Daily P&L across the current month.',
    () => bars([12, 20, -8, 16, 24, 10, -14, 18, 26, 8, 14, -6, 22, 30, 12, -10, 16, 20, 28, 14], 70, 14, 10, 6)],
  daily: ["Today's P&L, stepping up or down with each closed trade.",
    () => html`${rule(80)}${area([[10, 80], [50, 80], [50, 62], [90, 62], [90, 70], [130, 70], [130, 44], [170, 44], [170, 30], [210, 30]], 80, GREEN)}`],
  calendar: ['A month grid with each day\'s P&L: green, red, or grey for a flat day. Select a day to open its recap.',
    () => html`${Array.from({ length: 35 }, (_, i) => {
      const kind = [0, 1, 0, 2, 3, 1, 0, 3, 0, 1, 2, 0, 3, 0, 1][i % 15];
      const fill = [GREEN, RED, FLAT, 'none'][kind];
      const opacity = kind === 2 ? 0.45 : 0.6;
      return html`<rect x="${14 + (i % 7) * 28}" y="${8 + Math.floor(i / 7) * 20}" width="24" height="16" rx="3" fill="${fill}" opacity="${kind === 3 ? 1 : opacity}" stroke="${kind === 3 ? TRACK : 'none'}"/>`;
    })}`],
  strategies: ['Net P&L per strategy, best first.',
    () => html`${[['Breakout', 0.9, GREEN], ['Pullback', 0.6, GREEN], ['Reversal', 0.3, RED]].map(([n, s, c], i) => html`${text(12, 26 + i * 30, /** @type {string} */ (n), { color: MUTED })}${meter(70, 19 + i * 30, 136, /** @type {number} */ (s), /** @type {string} */ (c))}`)}`],
  recent: ['Your latest trading days with their trades and P&L.',
    () => html`${[['Sep 26', 'NQ', '+$420', GREEN], ['Sep 25', 'ES', '−$135', RED], ['Sep 24', 'NQ', '+$260', GREEN], ['Sep 23', 'CL', '+$85', GREEN]].map(([d, s, p, c], i) => html`${text(12, 22 + i * 25, d, { color: MUTED })}${text(70, 22 + i * 25, s)}${text(208, 22 + i * 25, p, { anchor: 'end', color: c, weight: 600 })}${i < 3 ? rule(30 + i * 25) : ''}`)}`],
  score: ['One score out of 100 from win rate, profit factor, win/loss size, green days and discipline.',
    () => {
      const pent = (/** @type {number} */ r, /** @type {number[]} */ k = [1, 1, 1, 1, 1]) => k.map((f, i) => {
        const a = -Math.PI / 2 + (i * 2 * Math.PI) / 5;
        return `${(160 + r * f * Math.cos(a)).toFixed(1)},${(56 + r * f * Math.sin(a)).toFixed(1)}`;
      }).join(' ');
      return html`${text(14, 58, '72', { size: 30, weight: 700 })}${text(52, 58, '/100', { color: MUTED })}${text(14, 78, 'Trading score', { color: MUTED })}<polygon points="${pent(42)}" fill="none" stroke="${TRACK}"/><polygon points="${pent(24)}" fill="none" stroke="${TRACK}"/><polygon points="${pent(42, [0.8, 0.6, 0.9, 0.5, 0.75])}" fill="${ACCENT}" opacity=".35" stroke="${ACCENT}"/>`;
    }],
  risk: ['Average win compared with average loss.',
    () => html`${text(14, 40, '2.10', { size: 24, weight: 700 })}${text(66, 40, ': 1', { size: 14, color: MUTED })}<rect x="14" y="56" width="128" height="10" rx="5" fill="${GREEN}"/><rect x="146" y="56" width="60" height="10" rx="5" fill="${RED}"/>${text(14, 88, 'Avg win +$310', { color: GREEN })}${text(206, 88, 'Avg loss −$148', { anchor: 'end', color: RED })}`],
  consistency: ['Green days against green plus red (flat days left out), with a day-by-day heatmap.',
    () => html`${text(12, 30, '68%', { size: 22, weight: 700 })}${text(12, 46, '15 of 22 days green · 2 flat days', { size: 9, color: MUTED })}${text(208, 22, '3-day streak', { size: 9, anchor: 'end', color: MUTED })}${Array.from({ length: 26 }, (_, i) => {
      const c = [GREEN, GREEN, RED, GREEN, FLAT, GREEN, RED, GREEN, GREEN, GREEN, RED, GREEN, FLAT][i % 13];
      return html`<rect x="${12 + (i % 13) * 15.5}" y="${60 + Math.floor(i / 13) * 18}" width="12" height="14" rx="2" fill="${c}" opacity="${c === FLAT ? 0.45 : 0.6}"/>`;
    })}`],
  drawdown: ['How far equity fell from its high, and when it recovered.',
    () => html`${rule(20)}${area([[10, 20], [50, 28], [80, 60], [110, 84], [140, 66], [170, 38], [210, 20]], 20, RED)}`],
  insight: ['One observation about your past trades, chosen by fixed rules.',
    () => html`<circle cx="26" cy="28" r="10" fill="none" stroke="${ACCENT}" stroke-width="2"/><path d="M22 42h8" stroke="${ACCENT}" stroke-width="2" stroke-linecap="round"/>${text(46, 26, 'Your Tuesdays', { size: 12, weight: 700 })}${text(46, 42, 'are your best day', { size: 12, weight: 700 })}${[0, 1, 2].map((i) => html`<rect x="14" y="${60 + i * 14}" width="${[190, 170, 120][i]}" height="7" rx="3.5" fill="${TRACK}"/>`)}`],
  accountRules: ["Progress on each account's rules, such as profit target and loss limits.",
    () => html`${[['Profit target', '$3,100 / $5,000', 0.62, ACCENT], ['Daily loss limit', '$300 / $1,000', 0.3, GREEN], ['Max drawdown', '$900 / $2,000', 0.45, GREEN]].map(([n, a, s, c], i) => html`${text(12, 18 + i * 32, /** @type {string} */ (n))}${text(208, 18 + i * 32, /** @type {string} */ (a), { anchor: 'end', color: MUTED, size: 9 })}${meter(12, 24 + i * 32, 196, /** @type {number} */ (s), /** @type {string} */ (c))}`)}`],
  goals: ['Your own goals for today, this week and this month, with streaks.',
    () => html`${text(208, 16, '6-day streak', { size: 9, anchor: 'end', color: MUTED })}${[['Journal every trade', true], ['Stop after 2 losses', true], ['Max 3 trades', false], ['Review the week', false]].map(([n, done], i) => html`${check(14, 24 + i * 20, Boolean(done))}${text(32, 33 + i * 20, /** @type {string} */ (n), { color: done ? MUTED : INK, strike: Boolean(done) })}`)}`],
  commitment: ['How much of your goals you completed over the last 30 days.',
    () => html`${ring(60, 55, 32, 0.86, GREEN, '86')}${text(110, 52, 'Commitment', { size: 13, weight: 600 })}${text(110, 68, 'Last 30 days', { color: MUTED })}`],
  goalsProgress: ['Daily goals done each day this month.',
    () => html`${ring(44, 55, 30, 0.7, ACCENT, '70%')}${Array.from({ length: 15 }, (_, i) => {
      const kind = [0, 0, 1, 0, 2, 0, 3, 0, 0, 1, 0, 2, 0, 0, 3][i];
      return html`<rect x="${96 + (i % 5) * 23}" y="${24 + Math.floor(i / 5) * 23}" width="18" height="18" rx="4" fill="${[GREEN, ACCENT, RED, 'none'][kind]}" opacity="${kind === 1 ? 0.5 : kind === 3 ? 1 : 0.6}" stroke="${kind === 3 ? TRACK : 'none'}"/>`;
    })}`],
  'j-discipline': ['Share of journalled trades where you followed your plan; tall cards add the score over time.',
    () => html`${ring(44, 55, 30, 0.82, ACCENT, '82')}${[['Followed plan', 0.72, GREEN], ['Partly', 0.2, ACCENT], ['Not followed', 0.08, RED]].map(([n, s, c], i) => html`${text(92, 26 + i * 26, /** @type {string} */ (n), { size: 9, color: MUTED })}${meter(92, 30 + i * 26, 116, /** @type {number} */ (s), /** @type {string} */ (c))}`)}`],
  'j-mistakes': ['What each mistake tag cost you, most costly first.',
    () => html`${[['Moved stop', '−$1,240', 0.9], ['FOMO entry', '−$760', 0.55], ['Oversized', '−$410', 0.3]].map(([n, a, s], i) => html`${text(12, 22 + i * 30, /** @type {string} */ (n))}${text(208, 22 + i * 30, /** @type {string} */ (a), { anchor: 'end', color: RED })}${meter(12, 28 + i * 30, 196, /** @type {number} */ (s), RED)}`)}`],
  'j-mindset': ['Results grouped by the mindset you recorded on each trade.',
    () => html`${bars([34, 24, -16, -28], 52, 22, 50, 36)}${['Calm', 'Focused', 'Rushed', 'Tilted'].map((n, i) => text(40 + i * 50, 100, n, { anchor: 'middle', color: MUTED, size: 9 }))}`],
  'j-confluence': ['Trades with every confluence ticked compared with trades with fewer.',
    () => html`${text(12, 28, 'All ticked', { color: MUTED })}${text(208, 28, '58% win', { anchor: 'end', color: GREEN, weight: 600 })}${meter(12, 36, 196, 0.58, GREEN)}${text(12, 72, 'Fewer', { color: MUTED })}${text(208, 72, '41% win', { anchor: 'end', color: MUTED, weight: 600 })}${meter(12, 80, 196, 0.41, ACCENT)}`],
  'j-coverage': ['How many trades in this view have a journal entry.',
    () => html`${text(12, 42, '84%', { size: 26, weight: 700 })}${text(12, 62, '42 of 50 trades journalled', { color: MUTED })}${meter(12, 76, 196, 0.84, ACCENT)}`],
  tradeWinRate: ['Wins against wins plus losses; breakeven trades are counted in grey and left out. Drop it on another key stat to stack them in one card.',
    () => html`${text(12, 36, '62.1%', { size: 22, weight: 700 })}${chips(12, 52, [90, 6, 55])}${halfGauge(164, 74, 36, 0.6, 0.04)}`],
  avgRR: ['Reward against risk as 1 : R, from your stops and targets or your average win and loss. Drop it on another key stat to stack them in one card.',
    () => html`${text(12, 38, '1', { size: 22, weight: 700, color: RED })}${text(30, 38, ':', { size: 22, color: MUTED })}${text(44, 38, '2.97', { size: 22, weight: 700, color: GREEN })}${splitBar(12, 56, 196, [1, 2.97], [RED, GREEN])}${text(12, 86, 'Avg win / avg loss', { color: MUTED })}`],
  dayWinRate: ['Green days against green plus red days; flat days are counted in grey and left out. Drop it on another key stat to stack them in one card.',
    () => html`${text(12, 36, '92.3%', { size: 22, weight: 700 })}${chips(12, 52, [36, 2, 3])}${halfGauge(164, 74, 36, 0.88, 0.05)}`],
  avgWinLoss: ['Your average winning trade against your average losing trade. Drop it on another key stat to stack them in one card.',
    () => html`${text(12, 38, '2.97', { size: 22, weight: 700 })}${splitBar(12, 54, 196, [2970, 1000], [GREEN, RED])}${text(12, 84, '$2.0K', { color: GREEN, weight: 600 })}${text(208, 84, '-$660', { anchor: 'end', color: RED, weight: 600 })}`],
  profitFactor: ['Gross profit divided by gross loss; the ring shows profit\'s share of the two. Drop it on another key stat to stack them in one card.',
    () => html`${text(12, 50, '4.86', { size: 24, weight: 700 })}${text(12, 68, 'Gross profit / gross loss', { size: 9, color: MUTED })}<circle cx="172" cy="55" r="28" fill="none" stroke="${RED}" stroke-width="6"/>${ring(172, 55, 28, 0.83, GREEN)}`],
  scoresOverview: ['Your Trading, Discipline and Commitment scores side by side, with their trend.',
    () => html`${[['Trading', 0.76, '76'], ['Discipline', 0.71, '71'], ['Commitment', 0.86, '86']].map(([n, s, l], i) => html`${ring(40 + i * 70, 46, 24, /** @type {number} */ (s), ACCENT, /** @type {string} */ (l))}${text(40 + i * 70, 94, /** @type {string} */ (n), { anchor: 'middle', color: MUTED, size: 9 })}`)}`],
  timeSession: ['P&L and win rate by hour, weekday and trading session.',
    () => html`${bars([14, 22, -10, 30, 18, -16, 26], 56, 24, 26, 16)}${['Asia', 'London', 'New York'].map((n, i) => text(40 + i * 70, 100, n, { anchor: 'middle', color: MUTED, size: 9 }))}`],
  symbols: ['P&L, trades, win rate and profit factor for each instrument.',
    () => html`${[['NQ', 0.9, GREEN], ['ES', 0.55, GREEN], ['CL', 0.25, RED]].map(([n, s, c], i) => html`${text(12, 28 + i * 30, /** @type {string} */ (n), { weight: 600 })}<rect x="44" y="${20 + i * 30}" width="${(164 * /** @type {number} */ (s)).toFixed(1)}" height="10" rx="2" fill="${c}"/>`)}`],
  streaks: ['Current and longest win and loss streaks, and results after losses in a row.',
    () => html`${text(12, 30, '4 wins', { size: 18, weight: 700, color: GREEN })}${text(12, 44, 'Current streak', { size: 9, color: MUTED })}${['w', 'w', 'l', 'w', 'b', 'w', 'w', 'l', 'w', 'w'].map((k, i) => html`<circle cx="${18 + i * 14}" cy="60" r="5" fill="${k === 'w' ? GREEN : k === 'l' ? RED : FLAT}"/>`)}${text(150, 28, 'Longest win 7', { size: 9 })}${text(150, 42, 'Longest loss 3', { size: 9, color: RED })}${text(12, 90, '7 wins · 2 losses · 1 breakeven', { size: 9, color: MUTED })}`],
  direction: ['Long against short: trades, win rate, P&L and profit factor.',
    () => html`${meter(12, 30, 196, 0.64, ACCENT, 10)}${text(12, 70, 'Long', { color: MUTED })}${text(12, 88, '+$4,580', { color: GREEN, weight: 600, size: 12 })}${text(208, 70, 'Short', { anchor: 'end', color: MUTED })}${text(208, 88, '+$7,350', { anchor: 'end', color: GREEN, weight: 600, size: 12 })}`],
});

// ---- the hover card ----

const DELAY_MS = 350;
const GAP = 8;
const MARGIN = 12;
/** @type {ReturnType<typeof setTimeout> | null} */
let pending = null;
/** @type {HTMLElement | null} */
let describedItem = null;

function card() {
  let element = document.getElementById('widget-preview');
  if (!element) {
    element = document.createElement('div');
    element.id = 'widget-preview';
    element.setAttribute('role', 'tooltip');
    element.hidden = true;
    document.body.appendChild(element);
  }
  return element;
}

function cardShown() {
  const element = document.getElementById('widget-preview');
  return Boolean(element && !element.hidden);
}

/** @param {Element} item */
function itemId(item) {
  return item.getAttribute('data-library-item') || '';
}

export function hidePreview() {
  if (pending) clearTimeout(pending);
  pending = null;
  if (describedItem) describedItem.removeAttribute('aria-describedby');
  describedItem = null;
  const element = document.getElementById('widget-preview');
  if (element) element.hidden = true;
}

/** Shows the card for a library item, or hides it when the item has no preview or a drag runs. @param {HTMLElement} item */
export function showPreview(item) {
  const id = itemId(item);
  const preview = Object.prototype.hasOwnProperty.call(WIDGET_PREVIEWS, id) ? WIDGET_PREVIEWS[id] : null;
  if (!preview || !item.isConnected || dragSession) {
    hidePreview();
    return;
  }
  const element = card();
  element.innerHTML = html`<div class="preview-title">${widgetTitle(id)}</div><svg class="preview-sketch" viewBox="0 0 220 110" aria-hidden="true" focusable="false">${preview[1]()}</svg><p class="preview-text">${preview[0]}</p>`.text;
  if (describedItem && describedItem !== item) describedItem.removeAttribute('aria-describedby');
  const target = item.querySelector('button') || item;
  target.setAttribute('aria-describedby', 'widget-preview');
  describedItem = /** @type {HTMLElement} */ (target);
  element.hidden = false;
  element.classList.toggle('no-motion', reducedMotion());
  const box = item.getBoundingClientRect();
  const w = element.offsetWidth;
  const h = element.offsetHeight;
  let top = box.top - h - GAP >= MARGIN ? box.top - h - GAP : Math.min(box.bottom + GAP, window.innerHeight - h - MARGIN);
  top = Math.max(MARGIN, top);
  const left = Math.max(MARGIN, Math.min(box.left, window.innerWidth - w - MARGIN));
  element.style.top = `${top}px`;
  element.style.left = `${left}px`;
}

/** Asks for the card: after 350 ms, or at once when a card already shows. @param {HTMLElement} item */
function requestPreview(item) {
  if (pending) clearTimeout(pending);
  pending = null;
  if (cardShown()) {
    showPreview(item);
    return;
  }
  pending = setTimeout(() => {
    pending = null;
    showPreview(item);
  }, DELAY_MS);
}

/** @param {EventTarget | null} target */
function libraryItemOf(target) {
  return target instanceof Element ? /** @type {HTMLElement | null} */ (target.closest('.widget-library li[data-library-item]')) : null;
}

document.addEventListener('pointerover', (event) => {
  // A pointer passing over with its button down is a press on its way elsewhere, not a look at the item.
  if (event.pointerType === 'touch' || event.buttons) return;
  const item = libraryItemOf(event.target);
  if (!item) return;
  const shownFor = describedItem && describedItem.closest('li[data-library-item]');
  if (shownFor === item && cardShown()) return;
  requestPreview(item);
});
document.addEventListener('pointerout', (event) => {
  const item = libraryItemOf(event.target);
  const to = event.relatedTarget;
  // Onto another item the card switches at once (its pointerover follows); anywhere else it hides.
  if (item && !(to instanceof Node && item.contains(to)) && !libraryItemOf(to)) hidePreview();
});
document.addEventListener('focusin', (event) => {
  const item = libraryItemOf(event.target);
  if (item && event.target instanceof Element && event.target.matches(':focus-visible')) requestPreview(item);
});
document.addEventListener('focusout', (event) => {
  if (libraryItemOf(event.target)) hidePreview();
});
document.addEventListener('pointerdown', hidePreview, true);
document.addEventListener('scroll', () => { if (cardShown() || pending) hidePreview(); }, true);
window.addEventListener('resize', hidePreview);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && cardShown()) hidePreview();
});
