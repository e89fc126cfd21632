// Themes: the preset palettes, the accent, profit-and-loss, font and scale choices, the colour
// arithmetic they need, and the steps that apply the device's choice to the document. The defaults and
// the mode colours are in styles/tokens.css; what is applied here is written as inline custom properties
// on the root element, which win over them.

import { prefs } from '../core/prefs.js';
import { nativeBackground, nativeZoom } from '../core/transport.js';

export const HEX6 = /^#[0-9a-f]{6}$/i;

/**
 * @typedef {object} ThemePreset
 * @property {string} name @property {'dark' | 'light'} mode @property {string} accent @property {string} ink
 * @property {string} bg @property {string} card @property {string} elevated @property {string} hover
 * @property {string} border @property {string} borderBright
 */

/** @type {Record<string, ThemePreset>} */
export const themePresets = {
  midnight: { name: 'Midnight', mode: 'dark', accent: '#9bc9ee', ink: '#101c2b', bg: '#030507', card: '#090d12', elevated: '#12171e', hover: '#111820', border: '#1b222c', borderBright: '#39434f' },
  obsidian: { name: 'Obsidian', mode: 'dark', accent: '#c5cbd4', ink: '#141619', bg: '#050505', card: '#101010', elevated: '#1a1a1a', hover: '#161616', border: '#232323', borderBright: '#454545' },
  emerald: { name: 'Emerald', mode: 'dark', accent: '#79d9b2', ink: '#06231a', bg: '#020706', card: '#09120f', elevated: '#111c18', hover: '#0f1915', border: '#19261f', borderBright: '#34483f' },
  amethyst: { name: 'Amethyst', mode: 'dark', accent: '#b9a0ec', ink: '#1d1230', bg: '#070509', card: '#100c15', elevated: '#1a1522', hover: '#16121d', border: '#241d2e', borderBright: '#463b56' },
  ember: { name: 'Ember', mode: 'dark', accent: '#f2a65a', ink: '#2a1405', bg: '#080504', card: '#120c09', elevated: '#1d1510', hover: '#18110d', border: '#2a1e17', borderBright: '#4f3b2e' },
  daylight: { name: 'Daylight', mode: 'light', accent: '#397caf', ink: '#ffffff', bg: '#f0f4f8', card: '#ffffff', elevated: '#e7edf5', hover: '#eef3f9', border: '#d5dfeb', borderBright: '#9eafc3' },
  lilac: { name: 'Lilac', mode: 'light', accent: '#6d55b8', ink: '#ffffff', bg: '#f4f2f8', card: '#ffffff', elevated: '#ebe7f3', hover: '#f1eef7', border: '#dcd5ea', borderBright: '#ada2c7' },
  coral: { name: 'Coral', mode: 'light', accent: '#c4553d', ink: '#ffffff', bg: '#f8f3f0', card: '#ffffff', elevated: '#f0e7e2', hover: '#f5eee9', border: '#e6d8d0', borderBright: '#c0a99c' },
  sage: { name: 'Sage', mode: 'light', accent: '#2d7d5a', ink: '#ffffff', bg: '#f1f5f2', card: '#ffffff', elevated: '#e5ede7', hover: '#edf3ee', border: '#d3e0d6', borderBright: '#9db4a3' },
  paper: { name: 'Paper', mode: 'light', accent: '#33363b', ink: '#ffffff', bg: '#f6f4ef', card: '#fffefb', elevated: '#ece9e1', hover: '#f2efe8', border: '#e0dcd2', borderBright: '#b3ad9f' },
};
/** Themes whose cards keep their own colour; the others tint them with their accent. */
const PLAIN_THEMES = ['midnight', 'daylight'];

/** @type {Record<string, { name: string, dark: string, light: string }>} */
export const accentChoices = {
  blue: { name: 'Blue', dark: '#9bc9ee', light: '#2f6fa3' },
  cyan: { name: 'Cyan', dark: '#5fd4e0', light: '#0f7c88' },
  green: { name: 'Green', dark: '#79d9b2', light: '#2d7d5a' },
  gold: { name: 'Gold', dark: '#e6c66e', light: '#8a6a12' },
  orange: { name: 'Orange', dark: '#f2a65a', light: '#b5591b' },
  red: { name: 'Red', dark: '#f87171', light: '#d32f2f' },
  crimson: { name: 'Crimson', dark: '#d9435b', light: '#9f1239' },
  rose: { name: 'Rose', dark: '#f08fb0', light: '#b33d68' },
  violet: { name: 'Violet', dark: '#b9a0ec', light: '#6d55b8' },
  silver: { name: 'Silver', dark: '#c5cbd4', light: '#4f5b6b' },
};

/** Profit and loss colour pairs: [dark, light] for each side. */
/** @type {Record<string, { name: string, pos: string[], neg: string[] }>} */
export const pnlPresets = {
  theme: { name: 'Theme default', pos: ['#76dab3', '#167b58'], neg: ['#ef8993', '#b8364b'] },
  classic: { name: 'Classic', pos: ['#4ade80', '#15803d'], neg: ['#f87171', '#b91c1c'] },
  colourblind: { name: 'Colourblind', pos: ['#6cb4ff', '#1d64c2'], neg: ['#f4a261', '#c2410c'] },
  soft: { name: 'Soft', pos: ['#9fd8c0', '#3f7f66'], neg: ['#e6a7b0', '#9c4a57'] },
  tealcoral: { name: 'Teal and coral', pos: ['#5fd4c8', '#0f766e'], neg: ['#ff8a7a', '#c24135'] },
  mono: { name: 'Mono', pos: ['#e8edf3', '#1f2937'], neg: ['#8b95a3', '#6b7280'] },
};

/** @type {Record<string, { name: string, stack: string, note: string }>} */
export const fontChoices = {
  outfit: { name: 'Outfit', stack: "'Outfit', system-ui, sans-serif", note: 'Rounded geometric. The default.' },
  plex: { name: 'IBM Plex Sans', stack: "'IBM Plex Sans', system-ui, sans-serif", note: 'Neutral and compact, for dense data.' },
  atkinson: { name: 'Atkinson Hyperlegible', stack: "'Atkinson Hyperlegible', system-ui, sans-serif", note: 'Distinct letterforms for easy reading.' },
  serif: { name: 'Source Serif 4', stack: "'Source Serif 4', Georgia, serif", note: 'A calm serif with lining figures.' },
  inter: { name: 'Inter', stack: "'Inter', system-ui, sans-serif", note: 'Familiar and clean, with even-width digits.' },
  mono: { name: 'JetBrains Mono', stack: "'JetBrains Mono', ui-monospace, monospace", note: 'Monospaced, so prices line up in columns.' },
};

/** @type {Array<[number, string]>} */
export const scaleChoices = [[0.9, 'Compact'], [1, 'Default'], [1.1, 'Large'], [1.25, 'Larger']];

const PNL_VARS = ['--green', '--red', '--green-soft', '--red-soft', '--green-border', '--red-border'];

// ---- colour arithmetic ----

/** @param {unknown} value @returns {value is string} */
export function validColor(value) {
  return typeof value === 'string' && HEX6.test(value);
}

/** @param {string} color */
export function hexChannels(color) {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
}

/** @param {number[]} channels */
export function channelsHex(channels) {
  return '#' + channels.map((c) => Math.max(0, Math.min(255, Math.round(c))).toString(16).padStart(2, '0')).join('');
}

/** `a` mixed into `b` with weight t. @param {string} a @param {string} b @param {number} t */
export function mixHex(a, b, t) {
  if (!validColor(a) || !validColor(b)) return b;
  const ca = hexChannels(a);
  const cb = hexChannels(b);
  return channelsHex(ca.map((c, i) => c * t + cb[i] * (1 - t)));
}

/** @param {string} color */
export function luminance(color) {
  if (!validColor(color)) return 0;
  const [r, g, b] = hexChannels(color).map((c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** @param {string} a @param {string} b */
export function contrastRatio(a, b) {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** The text colour that reads on a colour. @param {string} color */
export function inkOn(color) {
  return luminance(color) > 0.45 ? '#10161f' : '#ffffff';
}

/** @param {string} color @param {number} [factor] */
export function darkenHex(color, factor = 0.8) {
  if (!validColor(color)) return color;
  return channelsHex(hexChannels(color).map((c) => c * factor));
}

/** @param {string} color @returns {[number, number, number]} */
export function hexToHsl(color) {
  const [r, g, b] = hexChannels(color).map((c) => c / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h * 60, s, l];
}

/** @param {number} h @param {number} s @param {number} l */
export function hslToHex(h, s, l) {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
  return channelsHex([r, g, b].map((v) => (v + m) * 255));
}

/** @param {string} a @param {string} b */
export function colorDistance(a, b) {
  if (!validColor(a) || !validColor(b)) return Infinity;
  const ca = hexChannels(a);
  const cb = hexChannels(b);
  return Math.hypot(ca[0] - cb[0], ca[1] - cb[1], ca[2] - cb[2]);
}

// ---- the device's choice ----

export function currentTheme() {
  return themePresets[prefs.preset] || themePresets.midnight;
}

/** The accent in use: the custom colour, a chosen swatch in the theme's mode, or the theme's own. @param {ThemePreset} theme */
export function themeAccent(theme) {
  if (prefs.accent === 'custom' && validColor(prefs.accentCustom)) return { accent: prefs.accentCustom, ink: inkOn(prefs.accentCustom) };
  if (typeof prefs.accent === 'string' && Object.hasOwn(accentChoices, prefs.accent)) {
    const choice = accentChoices[prefs.accent];
    return theme.mode === 'light' ? { accent: choice.light, ink: '#ffffff' } : { accent: choice.dark, ink: '#10161f' };
  }
  return { accent: theme.accent, ink: theme.ink };
}

/** The profit and loss pair of a preset in a mode. @param {string} key @param {string} mode */
export function pnlPair(key, mode) {
  const i = mode === 'light' ? 1 : 0;
  if (key === 'custom' && prefs.pnlCustom) return { pos: prefs.pnlCustom.pos, neg: prefs.pnlCustom.neg };
  const preset = pnlPresets[key] || pnlPresets.theme;
  return { pos: preset.pos[i], neg: preset.neg[i] };
}

/** Repairs the appearance keys of the preferences: unknown choices fall back to the defaults. */
export function normalizeAppearancePrefs() {
  if (prefs.accent !== 'custom' && !(typeof prefs.accent === 'string' && Object.hasOwn(accentChoices, prefs.accent))) prefs.accent = null;
  if (prefs.accent === 'custom' && !validColor(prefs.accentCustom)) prefs.accent = null;
  if (prefs.pnlPreset !== 'custom' && !(typeof prefs.pnlPreset === 'string' && Object.hasOwn(pnlPresets, prefs.pnlPreset))) prefs.pnlPreset = 'theme';
  const pair = prefs.pnlCustom;
  if (prefs.pnlPreset === 'custom' && !(pair && validColor(pair.pos) && validColor(pair.neg))) prefs.pnlPreset = 'theme';
  delete prefs.pnlColors;
  if (!(typeof prefs.font === 'string' && Object.hasOwn(fontChoices, prefs.font))) prefs.font = 'outfit';
  if (!scaleChoices.some(([value]) => value === prefs.scale)) prefs.scale = 1;
}

/** The profit and loss colours: a chosen pair, darkened on a light glass backdrop. */
export function applyGlassColors() {
  const root = document.documentElement;
  const lightGlass = root.hasAttribute('data-glass') && currentTheme().mode === 'light';
  for (const name of PNL_VARS) root.style.removeProperty(name);
  const chosen = prefs.pnlPreset !== 'theme';
  if (chosen || lightGlass) {
    const pair = pnlPair(prefs.pnlPreset, currentTheme().mode);
    const sheet = getComputedStyle(root);
    for (const [name, side] of /** @type {const} */ ([['--green', 'pos'], ['--red', 'neg']])) {
      const base = chosen ? pair[side] : sheet.getPropertyValue(name).trim();
      const color = lightGlass ? darkenHex(base) : base;
      root.style.setProperty(name, color);
      if (chosen && validColor(color)) {
        root.style.setProperty(name + '-soft', color + '0c');
        root.style.setProperty(name + '-border', color + '30');
      }
    }
  }
  const solid = root.style.getPropertyValue('--solid-accent').trim();
  if (solid) root.style.setProperty('--accent', lightGlass ? darkenHex(solid) : solid);
}

/** Writes the chosen theme's palette onto the document and tells the window its background. */
export function applyTheme() {
  const theme = currentTheme();
  const root = document.documentElement;
  const { accent, ink } = themeAccent(theme);
  root.setAttribute('data-theme', theme.mode);
  const set = (/** @type {string} */ name, /** @type {string} */ value) => root.style.setProperty(name, value);
  set('--accent', accent);
  set('--accent-ink', ink);
  set('--bg', theme.bg);
  set('--border', theme.border);
  set('--border-bright', theme.borderBright);
  prefs.theme = theme.mode;
  const plain = PLAIN_THEMES.includes(prefs.preset) || !themePresets[prefs.preset];
  const weight = 1.3 * (theme.mode === 'light' ? 0.14 : 0.1);
  const card = plain ? theme.card : mixHex(theme.accent, theme.elevated, weight);
  const elevated = plain ? theme.elevated : card;
  const hover = plain ? theme.hover : mixHex(theme.accent, theme.hover, weight);
  set('--bg-card', card);
  set('--bg-elevated', elevated);
  set('--bg-card-hover', hover);
  set('--solid-bg', theme.bg);
  set('--solid-card', card);
  set('--solid-elevated', elevated);
  set('--solid-hover', hover);
  set('--solid-accent', accent);
  set('--solid-tint', plain ? card : theme.accent);
  applyGlassColors();
  nativeBackground(theme.bg);
  themeApplied();
}

/** What runs after each application of the theme (the backdrop, whose glow takes the theme's colours). */
let themeApplied = () => {};

/** @param {() => void} fn */
export function onThemeApplied(fn) {
  themeApplied = fn;
}

export function applyFont() {
  const font = fontChoices[prefs.font] || fontChoices.outfit;
  const root = document.documentElement;
  root.style.setProperty('--font', font.stack);
  root.setAttribute('data-font', fontChoices[prefs.font] ? prefs.font : 'outfit');
  const Chart = /** @type {any} */ (globalThis).Chart;
  if (Chart && Chart.defaults && Chart.defaults.font) Chart.defaults.font.family = font.stack;
}

/** @param {number} scale */
function cssZoom(scale) {
  document.documentElement.style.zoom = scale === 1 ? '' : String(scale);
}

/** The web view's zoom scales text, charts and breakpoints together; without it, CSS zoom. */
export function applyScale() {
  const scale = prefs.scale;
  const zoom = nativeZoom();
  if (!zoom) return cssZoom(scale);
  Promise.resolve()
    .then(() => zoom(scale))
    .then(() => { document.documentElement.style.zoom = ''; }, () => cssZoom(scale));
}
