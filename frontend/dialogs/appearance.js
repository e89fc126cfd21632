// The Appearance dialog: the theme, the accent with its colour picker and contrast check, the profit
// and loss colours, the interface scale and font. Each choice is applied, saved and drawn at once.

import { defineActions } from '../core/actions.js';
import { closeDialog, openDialog } from '../core/dialogs.js';
import { classes, html, raw, setHtml } from '../core/html.js';
import { keepFocus } from '../core/focus.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { backgroundSectionHtml } from './backdrops.js';
import { render } from '../core/state.js';
import { defineEntry } from '../core/registry.js';
import {
  accentChoices, applyFont, applyScale, applyTheme, colorDistance, contrastRatio, currentTheme, fontChoices, hexToHsl,
  hslToHex, pnlPair, pnlPresets, scaleChoices, themeAccent, themePresets, validColor,
} from '../frame/themes.js';

/** The colour the open picker changes: 'accent', 'pos', 'neg' or null. @type {string | null} */
let pickerTarget = null;

/** @param {string} selector @param {string} attribute @param {unknown} value */
function markPressed(selector, attribute, value) {
  document.querySelectorAll(selector).forEach((tile) => {
    const on = tile.getAttribute(attribute) === String(value);
    tile.classList.toggle('selected', on);
    tile.setAttribute('aria-pressed', on ? 'true' : 'false');
  });
}

// ---- choosing ----

/** @param {string[]} sections */
function afterAppearanceChange(sections) {
  applyTheme();
  savePrefs();
  render('prefs');
  for (const section of sections) redrawAppearanceSection(section);
}

/** @param {string} key */
export function chooseTheme(key) {
  if (!Object.hasOwn(themePresets, key)) return;
  prefs.preset = key;
  applyTheme();
  savePrefs();
  render('prefs');
  markPressed('.appearance-dialog [data-theme-key]', 'data-theme-key', key);
  redrawAppearanceSection('accent');
  redrawAppearanceSection('pnl');
}

/** @param {string} key  a swatch, 'theme' for the theme's own, or 'custom' */
export function chooseAccent(key) {
  if (key === 'custom') return openColorPicker('accent');
  prefs.accent = Object.hasOwn(accentChoices, key) ? key : null;
  if (pickerTarget === 'accent') pickerTarget = null;
  afterAppearanceChange(['accent']);
}

/** @param {string} key */
export function choosePnlPreset(key) {
  if (key === 'custom') return openColorPicker('pos');
  if (!Object.hasOwn(pnlPresets, key)) return;
  prefs.pnlPreset = key;
  if (pickerTarget === 'pos' || pickerTarget === 'neg') pickerTarget = null;
  afterAppearanceChange(['pnl']);
}

/** @param {string} key */
export function chooseFont(key) {
  if (!Object.hasOwn(fontChoices, key)) return;
  prefs.font = key;
  applyFont();
  savePrefs();
  render('prefs');
  markPressed('.appearance-dialog [data-font-key]', 'data-font-key', key);
}

/** @param {unknown} value */
export function chooseScale(value) {
  const scale = Number(value);
  if (!scaleChoices.some(([v]) => v === scale)) return;
  prefs.scale = scale;
  applyScale();
  savePrefs();
  render('prefs');
  markPressed('.appearance-dialog [data-scale]', 'data-scale', scale);
}

// ---- the colour picker ----

function pickedColor() {
  if (pickerTarget === 'accent') return prefs.accentCustom;
  if (pickerTarget === 'pos' || pickerTarget === 'neg') return prefs.pnlCustom && prefs.pnlCustom[pickerTarget];
  return null;
}

/** @param {string} target  'accent', 'pos' or 'neg' */
export function openColorPicker(target) {
  if (target === 'accent') {
    if (prefs.accent !== 'custom') {
      prefs.accentCustom = themeAccent(currentTheme()).accent;
      prefs.accent = 'custom';
    }
  } else if (target === 'pos' || target === 'neg') {
    if (prefs.pnlPreset !== 'custom') {
      const mode = currentTheme().mode;
      prefs.pnlCustom = pnlPair(prefs.pnlPreset === 'theme' ? 'colourblind' : prefs.pnlPreset, mode);
      prefs.pnlPreset = 'custom';
    }
  } else {
    return;
  }
  pickerTarget = target;
  afterAppearanceChange(['accent', 'pnl']);
  document.getElementById('picker-hue')?.focus();
}

function closeColorPicker() {
  const was = pickerTarget;
  pickerTarget = null;
  redrawAppearanceSection(was === 'accent' ? 'accent' : 'pnl');
}

function checkLineText() {
  const color = pickedColor();
  const ratio = contrastRatio(color, currentTheme().bg);
  const r = ratio.toFixed(1);
  let line;
  if (ratio >= 4.5) line = `✓ Readable on your theme (${r}:1)`;
  else if (ratio >= 3) line = `Readable for large figures only (${r}:1)`;
  else line = `⚠ Low contrast on your theme (${r}:1): hard to read`;
  if (pickerTarget !== 'accent' && prefs.pnlCustom && colorDistance(prefs.pnlCustom.pos, prefs.pnlCustom.neg) < 90) {
    line += ' ⚠ Positive and negative look too alike';
  }
  return line;
}

// Updates the open picker in place, so the slider or field being used keeps its focus.
function refreshPicker() {
  const color = pickedColor();
  const picker = document.querySelector('.appearance-dialog .color-picker');
  if (!picker || !validColor(color)) return;
  const preview = /** @type {HTMLElement | null} */ (picker.querySelector('.picker-preview'));
  if (preview) preview.style.background = color;
  const hex = /** @type {HTMLInputElement | null} */ (picker.querySelector('#picker-hex'));
  if (hex && document.activeElement !== hex) hex.value = color;
  const hue = /** @type {HTMLInputElement | null} */ (picker.querySelector('#picker-hue'));
  if (hue && document.activeElement !== hue) hue.value = String(Math.round(hexToHsl(color)[0]) % 360);
  const check = picker.querySelector('.picker-check');
  if (check) check.textContent = checkLineText();
}

/** @param {unknown} value  a hex colour, with or without its # @param {boolean} save */
export function setPickedColor(value, save) {
  let text = String(value === null || value === undefined ? '' : value).trim();
  if (!text.startsWith('#')) text = '#' + text;
  if (!validColor(text) || !pickerTarget) return;
  const color = text.toLowerCase();
  if (pickerTarget === 'accent') prefs.accentCustom = color;
  else prefs.pnlCustom = { ...prefs.pnlCustom, [pickerTarget]: color };
  applyTheme();
  refreshPicker();
  if (save) {
    savePrefs();
    render('prefs');
  }
}

/** @param {unknown} value @param {boolean} save */
function setPickedHue(value, save) {
  const color = pickedColor();
  if (!validColor(color)) return;
  const [, s, l] = hexToHsl(color);
  const hue = Math.round(Number(value)) % 360;
  if (!Number.isFinite(hue)) return;
  const next = hslToHex(hue < 0 ? hue + 360 : hue, Math.max(s, 0.45), Math.min(0.75, Math.max(0.3, l)));
  setPickedColor(next, save);
  const hex = /** @type {HTMLInputElement | null} */ (document.getElementById('picker-hex'));
  if (hex) hex.value = next;
}

function colorPickerHtml() {
  const color = pickedColor() || '#000000';
  const pair = pickerTarget === 'pos' || pickerTarget === 'neg';
  const tab = (/** @type {string} */ target, /** @type {string} */ label) => html`<button type="button" class="${
    pickerTarget === target ? 'selected' : ''}" aria-pressed="${pickerTarget === target}" data-action="appearance-picker" data-target="${target}">${label}</button>`;
  const tabs = pair ? html`<div class="picker-tabs" role="group" aria-label="Colour to change">${tab('pos', 'Positive')}${tab('neg', 'Negative')}</div>` : '';
  return html`<div class="color-picker">${tabs}<div class="picker-row"><span class="picker-preview" style="background:${color}"></span><input id="picker-hue" type="range" min="0" max="359" value="${
    Math.round(hexToHsl(color)[0]) % 360}" aria-label="Hue" data-on-input="appearance-hue" data-on-change="appearance-hue"><input id="picker-hex" type="text" maxlength="7" spellcheck="false" value="${
    color}" aria-label="Hex colour" data-on-input="appearance-hex" data-on-change="appearance-hex"><button type="button" class="btn" data-action="appearance-picker-done">Done</button></div><p class="picker-check" role="status">${checkLineText()}</p></div>`;
}

// ---- the dialog's sections ----

/** @param {string} action @param {string} key */
function resetLink(action, key) {
  return html`<button type="button" class="link-btn" data-action="${action}" data-key="${key}">Reset to theme default</button>`;
}

function accentSectionHtml() {
  const theme = currentTheme();
  const light = theme.mode === 'light';
  const swatch = (/** @type {string} */ key, /** @type {string} */ name, /** @type {string} */ color, /** @type {boolean} */ on) => html`<button type="button" class="${
    classes('accent-swatch', on && 'selected')}" aria-pressed="${on}" aria-label="${name + ' accent'}" title="${name}" style="--swatch:${color}" data-action="appearance-accent" data-key="${key}"></button>`;
  const swatches = [swatch('theme', 'Auto', theme.accent, !prefs.accent)]
    .concat(Object.entries(accentChoices).map(([key, c]) => swatch(key, c.name, light ? c.light : c.dark, prefs.accent === key)))
    .concat(swatch('custom', 'Custom', validColor(prefs.accentCustom) ? prefs.accentCustom : theme.accent, prefs.accent === 'custom'));
  const { accent, ink } = themeAccent(theme);
  const ring = 2 * Math.PI * 16;
  const preview = html`<div class="accent-preview" aria-hidden="true"><svg viewBox="0 0 40 40" width="44" height="44"><circle cx="20" cy="20" r="16" fill="none" stroke="var(--border)" stroke-width="4"/><circle cx="20" cy="20" r="16" fill="none" stroke="${
    accent}" stroke-width="4" stroke-linecap="round" stroke-dasharray="${(ring * 0.76).toFixed(1)} ${ring.toFixed(1)}" transform="rotate(-90 20 20)"/><text x="20" y="24" text-anchor="middle" font-size="11" fill="var(--text)">76</text></svg><svg viewBox="0 0 80 30" width="96" height="36"><polyline fill="none" stroke="${
    accent}" stroke-width="2" points="0,24 14,20 28,22 42,12 56,15 70,6 80,8"/></svg><span class="accent-preview-btn" style="background:${accent};color:${ink}">Journal now</span></div>`;
  return html`<div class="section-head"><h3>Accent colour</h3>${prefs.accent ? resetLink('appearance-accent', 'theme') : ''}</div><p class="section-lead">Buttons, highlights, rings and charts. Auto uses the colour that comes with the theme.</p><div class="accent-swatches">${
    swatches}</div>${preview}${pickerTarget === 'accent' ? colorPickerHtml() : ''}`;
}

const EYE_ICON = raw('<svg viewBox="0 0 24 24" width="13" height="13" fill="none" stroke="currentColor" stroke-width="1.8" aria-hidden="true">' +
  '<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/></svg>');

/** @param {string} key @param {string} name */
function pnlCardHtml(key, name) {
  const pair = pnlPair(key, currentTheme().mode);
  const on = prefs.pnlPreset === key;
  const bars = /** @type {Array<['pos' | 'neg', number]>} */ ([['pos', 18], ['neg', 10], ['pos', 24], ['pos', 14], ['neg', 20], ['pos', 28]])
    .map(([side, h]) => html`<i style="height:${h}px;background:${pair[side]}"></i>`);
  return html`<button type="button" class="${classes('pnl-card', on && 'selected')}" aria-pressed="${on}" data-pnl-key="${key}" data-action="appearance-pnl" data-key="${
    key}"><span class="pnl-figures"><b style="color:${pair.pos}">+$240</b> <b style="color:${pair.neg}">−$120</b></span><span class="pnl-bars">${bars}</span><span class="pnl-name">${
    key === 'colourblind' ? EYE_ICON : ''}${name}</span></button>`;
}

function pnlSectionHtml() {
  const cards = Object.entries(pnlPresets).map(([key, p]) => pnlCardHtml(key, p.name));
  if (prefs.pnlPreset === 'custom') cards.push(pnlCardHtml('custom', 'Custom'));
  const picking = pickerTarget === 'pos' || pickerTarget === 'neg';
  return html`<div class="section-head"><h3>Profit &amp; loss colours</h3>${prefs.pnlPreset !== 'theme' ? resetLink('appearance-pnl', 'theme') : ''}</div><p class="section-lead">Gains and losses in figures, bars and charts.</p><div class="pnl-cards">${
    cards}</div>${picking ? colorPickerHtml() : html`<button type="button" class="link-btn" data-action="appearance-pnl" data-key="custom">Custom pair…</button>`}`;
}

function scaleSectionHtml() {
  const buttons = scaleChoices.map(([value, name]) => {
    const on = prefs.scale === value;
    return html`<button type="button" class="${classes('scale-tile', on && 'selected')}" data-scale="${value}" aria-pressed="${on}" data-action="appearance-scale"><span class="scale-sample" style="font-size:${
      Math.round(15 * value)}px">Aa</span><span>${name}</span><small>${Math.round(value * 100)}%</small></button>`;
  });
  return html`<div class="section-head"><h3>Interface scale</h3></div><p class="section-lead">Makes text, widgets and spacing larger or smaller.</p><div class="scale-tiles">${buttons}</div>`;
}

function fontSectionHtml() {
  const tiles = Object.entries(fontChoices).map(([key, font]) => {
    const on = prefs.font === key;
    return html`<button type="button" class="${classes('font-tile', on && 'selected')}" data-font-key="${key}" aria-pressed="${on}" data-action="appearance-font"><span class="font-sample" style="font-family:${
      font.stack}">$12,480.50 <em>+3.2%</em></span><span class="font-name">${font.name}<span class="theme-check" aria-hidden="true">✓</span></span><small>${font.note}</small></button>`;
  });
  return html`<div class="section-head"><h3>Interface font</h3></div><p class="section-lead">Bundled with <b class="qm-word">Quillmark</b> and loaded from this device.</p><div class="font-tiles">${tiles}</div>`;
}

/** @type {Record<string, () => import('../core/html.js').SafeHtml>} */
const APPEARANCE_SECTIONS = { accent: accentSectionHtml, pnl: pnlSectionHtml, background: backgroundSectionHtml, scale: scaleSectionHtml, font: fontSectionHtml };
// The background section (backdrop images) takes its place between the colours and the scale.
const SECTION_ORDER = ['accent', 'pnl', 'background', 'scale', 'font'];

/** @param {string} name */
function redrawAppearanceSection(name) {
  const section = document.querySelector(`.appearance-dialog [data-section="${name}"]`);
  if (section && APPEARANCE_SECTIONS[name]) keepFocus(section, () => setHtml(section, APPEARANCE_SECTIONS[name]()));
}

/** @param {string} key */
function themeTileHtml(key) {
  const theme = themePresets[key];
  const on = prefs.preset === key;
  return html`<button type="button" class="${classes('theme-tile', on && 'selected')}" data-theme-key="${key}" aria-pressed="${on}" data-action="appearance-theme"><span class="theme-preview" style="background:${
    theme.bg}"><span style="background:${theme.card};border-color:${theme.border}"><i style="background:${theme.accent}"></i></span></span><span class="theme-name">${
    theme.name}</span><span class="theme-check" aria-hidden="true">✓</span></button>`;
}

export function closeAppearance() {
  closeDialog('dialog.appearance-dialog.qm-appearance');
}

/** The Appearance dialog, built anew each time. */
export function showAppearance() {
  pickerTarget = null;
  const sections = SECTION_ORDER.map((name) => html`<section class="appearance-section" data-section="${name}">${APPEARANCE_SECTIONS[name]()}</section>`);
  return openDialog({
    className: 'appearance-dialog qm-appearance',
    labelledBy: 'appearance-title',
    content: html`<div class="appearance-head"><h2 id="appearance-title">Choose your atmosphere</h2><button type="button" class="icon-btn" aria-label="Close appearance" data-action="appearance-close">×</button></div><p class="appearance-lead">A complete palette for your workspace.</p><div class="theme-grid">${
      Object.keys(themePresets).map(themeTileHtml)}</div><div class="appearance-sections">${sections}</div><div class="dialog-actions"><button type="button" class="btn accent-btn" data-action="appearance-close">Done</button></div>`,
  });
}

defineActions({
  'appearance-close': () => closeAppearance(),
  'appearance-theme': (el) => chooseTheme(el.dataset.themeKey || ''),
  'appearance-accent': (el) => chooseAccent(el.dataset.key || ''),
  'appearance-pnl': (el) => choosePnlPreset(el.dataset.key || ''),
  'appearance-font': (el) => chooseFont(el.dataset.fontKey || ''),
  'appearance-scale': (el) => chooseScale(el.dataset.scale),
  'appearance-picker': (el) => openColorPicker(el.dataset.target || ''),
  'appearance-picker-done': () => closeColorPicker(),
  'appearance-hue': (el, event) => setPickedHue(/** @type {HTMLInputElement} */ (el).value, event.type === 'change'),
  'appearance-hex': (el, event) => setPickedColor(/** @type {HTMLInputElement} */ (el).value, event.type === 'change'),
});

defineEntry('showAppearance', showAppearance);
