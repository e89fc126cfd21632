// The Appearance settings beyond the theme: accent swatches and a custom accent, profit-and-loss
// colour pairs, the interface font and scale, and the colour picker with its contrast check.

const accentChoices = {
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

const pnlPresets = {
  theme: { name: 'Theme default', pos: ['#76dab3', '#167b58'], neg: ['#ef8993', '#b8364b'] },
  classic: { name: 'Classic', pos: ['#4ade80', '#15803d'], neg: ['#f87171', '#b91c1c'] },
  colourblind: { name: 'Colourblind', pos: ['#6cb4ff', '#1d64c2'], neg: ['#f4a261', '#c2410c'] },
  soft: { name: 'Soft', pos: ['#9fd8c0', '#3f7f66'], neg: ['#e6a7b0', '#9c4a57'] },
  tealcoral: { name: 'Teal and coral', pos: ['#5fd4c8', '#0f766e'], neg: ['#ff8a7a', '#c24135'] },
  mono: { name: 'Mono', pos: ['#e8edf3', '#1f2937'], neg: ['#8b95a3', '#6b7280'] },
};

const fontChoices = {
  outfit: { name: 'Outfit', stack: "'Outfit', system-ui, sans-serif", note: 'Rounded geometric. The default.' },
  plex: { name: 'IBM Plex Sans', stack: "'IBM Plex Sans', system-ui, sans-serif", note: 'Neutral and compact, for dense data.' },
  atkinson: { name: 'Atkinson Hyperlegible', stack: "'Atkinson Hyperlegible', system-ui, sans-serif", note: 'Distinct letterforms for easy reading.' },
  serif: { name: 'Source Serif 4', stack: "'Source Serif 4', Georgia, serif", note: 'A calm serif with lining figures.' },
  inter: { name: 'Inter', stack: "'Inter', system-ui, sans-serif", note: 'Familiar and clean, with even-width digits.' },
  mono: { name: 'JetBrains Mono', stack: "'JetBrains Mono', ui-monospace, monospace", note: 'Monospaced, so prices line up in columns.' },
};

const scaleChoices = [[0.9, 'Compact'], [1, 'Default'], [1.1, 'Large'], [1.25, 'Larger']];

const PNL_VARS = ['--green', '--red', '--green-soft', '--red-soft', '--green-border', '--red-border'];

let pickerTarget = null;

function validColor(value) {
  return typeof value === 'string' && HEX6.test(value);
}

function normalizeAppearancePrefs() {
  if (prefs.accent !== 'custom' && !(typeof prefs.accent === 'string' && Object.hasOwn(accentChoices, prefs.accent))) prefs.accent = null;
  if (prefs.accent === 'custom' && !validColor(prefs.accentCustom)) prefs.accent = null;
  if (prefs.pnlPreset !== 'custom' && !(typeof prefs.pnlPreset === 'string' && Object.hasOwn(pnlPresets, prefs.pnlPreset))) prefs.pnlPreset = 'theme';
  const pair = prefs.pnlCustom;
  if (prefs.pnlPreset === 'custom' && !(pair && validColor(pair.pos) && validColor(pair.neg))) prefs.pnlPreset = 'theme';
  delete prefs.pnlColors;
  if (!(typeof prefs.font === 'string' && Object.hasOwn(fontChoices, prefs.font))) prefs.font = 'outfit';
  if (!scaleChoices.some(([value]) => value === prefs.scale)) prefs.scale = 1;
}

// ---- colour arithmetic ----

function luminance(color) {
  if (!validColor(color)) return 0;
  const [r, g, b] = hexChannels(color).map((c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrastRatio(a, b) {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

function inkOn(color) {
  return luminance(color) > 0.45 ? '#10161f' : '#ffffff';
}

function darkenHex(color, factor = 0.8) {
  if (!validColor(color)) return color;
  return channelsHex(hexChannels(color).map((c) => c * factor));
}

function hexToHsl(color) {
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

function hslToHex(h, s, l) {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
  return channelsHex([r, g, b].map((v) => (v + m) * 255));
}

function colorDistance(a, b) {
  if (!validColor(a) || !validColor(b)) return Infinity;
  const ca = hexChannels(a);
  const cb = hexChannels(b);
  return Math.hypot(ca[0] - cb[0], ca[1] - cb[1], ca[2] - cb[2]);
}

// ---- accent and profit-and-loss colours ----

function modeIndex() {
  return currentTheme().mode === 'light' ? 1 : 0;
}

const baseThemeAccent = themeAccent;
themeAccent = function themeAccent(theme) {
  if (prefs.accent === 'custom' && validColor(prefs.accentCustom)) return { accent: prefs.accentCustom, ink: inkOn(prefs.accentCustom) };
  const choice = typeof prefs.accent === 'string' ? accentChoices[prefs.accent] : null;
  if (choice && Object.hasOwn(accentChoices, prefs.accent)) {
    return theme.mode === 'light' ? { accent: choice.light, ink: '#ffffff' } : { accent: choice.dark, ink: '#10161f' };
  }
  return baseThemeAccent.call(this, theme);
};

function pnlPair(key, mode) {
  const i = mode === 'light' ? 1 : 0;
  if (key === 'custom' && prefs.pnlCustom) return { pos: prefs.pnlCustom.pos, neg: prefs.pnlCustom.neg };
  const preset = pnlPresets[key] || pnlPresets.theme;
  return { pos: preset.pos[i], neg: preset.neg[i] };
}

function applyGlassColors() {
  const root = document.documentElement;
  const lightGlass = root.hasAttribute('data-glass') && currentTheme().mode === 'light';
  for (const name of PNL_VARS) root.style.removeProperty(name);
  const chosen = prefs.pnlPreset !== 'theme';
  if (chosen || lightGlass) {
    const pair = pnlPair(prefs.pnlPreset, currentTheme().mode);
    const sheet = getComputedStyle(root);
    for (const [name, side] of [['--green', 'pos'], ['--red', 'neg']]) {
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

const baseApplyTheme = applyTheme;
applyTheme = function applyTheme(...args) {
  const result = baseApplyTheme.apply(this, args);
  applyGlassColors();
  return result;
};

function applyFont() {
  const font = fontChoices[prefs.font] || fontChoices.outfit;
  const root = document.documentElement;
  root.style.setProperty('--font', font.stack);
  root.setAttribute('data-font', fontChoices[prefs.font] ? prefs.font : 'outfit');
  if (typeof Chart !== 'undefined' && Chart.defaults && Chart.defaults.font) Chart.defaults.font.family = font.stack;
}

function cssZoom(scale) {
  document.documentElement.style.zoom = scale === 1 ? '' : String(scale);
}

// The web view's zoom scales text, charts and breakpoints together; without it, CSS zoom.
function applyScale() {
  const scale = prefs.scale;
  const bridge = window.__QUILLMARK__;
  if (!bridge || typeof bridge.setZoom !== 'function') return cssZoom(scale);
  Promise.resolve()
    .then(() => bridge.setZoom(scale))
    .then(() => { document.documentElement.style.zoom = ''; }, () => cssZoom(scale));
}

// ---- choosing ----

function afterAppearanceChange(sections) {
  applyTheme();
  savePrefs();
  renderDashboard();
  for (const section of sections) redrawAppearanceSection(section);
}

function chooseAccent(key) {
  if (key === 'custom') return openColorPicker('accent');
  prefs.accent = Object.hasOwn(accentChoices, key) ? key : null;
  if (pickerTarget === 'accent') pickerTarget = null;
  afterAppearanceChange(['accent']);
}

function choosePnlPreset(key) {
  if (key === 'custom') return openColorPicker('pos');
  if (!Object.hasOwn(pnlPresets, key)) return;
  prefs.pnlPreset = key;
  if (pickerTarget === 'pos' || pickerTarget === 'neg') pickerTarget = null;
  afterAppearanceChange(['pnl']);
}

function chooseFont(key) {
  if (!Object.hasOwn(fontChoices, key)) return;
  prefs.font = key;
  applyFont();
  savePrefs();
  renderDashboard();
  markPressed('.appearance-dialog [data-font-key]', 'data-font-key', key);
}

function chooseScale(value) {
  const scale = Number(value);
  if (!scaleChoices.some(([v]) => v === scale)) return;
  prefs.scale = scale;
  applyScale();
  savePrefs();
  renderDashboard();
  markPressed('.appearance-dialog [data-scale]', 'data-scale', scale);
}

// ---- the colour picker ----

function pickedColor() {
  if (pickerTarget === 'accent') return prefs.accentCustom;
  if (pickerTarget === 'pos' || pickerTarget === 'neg') return prefs.pnlCustom && prefs.pnlCustom[pickerTarget];
  return null;
}

function openColorPicker(target) {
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
  const hue = document.getElementById('picker-hue');
  if (hue) hue.focus();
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
  picker.querySelector('.picker-preview').style.background = color;
  const hex = picker.querySelector('#picker-hex');
  if (hex && document.activeElement !== hex) hex.value = color;
  const hue = picker.querySelector('#picker-hue');
  if (hue && document.activeElement !== hue) hue.value = String(Math.round(hexToHsl(color)[0]) % 360);
  picker.querySelector('.picker-check').textContent = checkLineText();
}

function setPickedColor(value, save) {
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
    renderDashboard();
  }
}

function setPickedHue(value, save) {
  const color = pickedColor();
  if (!validColor(color)) return;
  const [, s, l] = hexToHsl(color);
  const hue = Math.round(Number(value)) % 360;
  if (!Number.isFinite(hue)) return;
  const next = hslToHex(hue < 0 ? hue + 360 : hue, Math.max(s, 0.45), Math.min(0.75, Math.max(0.3, l)));
  setPickedColor(next, save);
  const hex = document.getElementById('picker-hex');
  if (hex) hex.value = next;
}

function colorPickerHtml() {
  const color = pickedColor() || '#000000';
  const pair = pickerTarget === 'pos' || pickerTarget === 'neg';
  const tabs = pair
    ? '<div class="picker-tabs" role="group" aria-label="Colour to change">' +
      `<button type="button" class="${pickerTarget === 'pos' ? 'selected' : ''}" aria-pressed="${pickerTarget === 'pos'}" onclick="openColorPicker('pos')">Positive</button>` +
      `<button type="button" class="${pickerTarget === 'neg' ? 'selected' : ''}" aria-pressed="${pickerTarget === 'neg'}" onclick="openColorPicker('neg')">Negative</button></div>`
    : '';
  return `<div class="color-picker">${tabs}<div class="picker-row">` +
    `<span class="picker-preview" style="background:${escapeAttr(color)}"></span>` +
    `<input id="picker-hue" type="range" min="0" max="359" value="${Math.round(hexToHsl(color)[0]) % 360}" aria-label="Hue"` +
    ' oninput="setPickedHue(this.value, false)" onchange="setPickedHue(this.value, true)">' +
    `<input id="picker-hex" type="text" maxlength="7" spellcheck="false" value="${escapeAttr(color)}" aria-label="Hex colour"` +
    ' oninput="setPickedColor(this.value, false)" onchange="setPickedColor(this.value, true)">' +
    '<button type="button" class="btn" onclick="closeColorPicker()">Done</button></div>' +
    `<p class="picker-check" role="status">${escapeHtml(checkLineText())}</p></div>`;
}

// ---- dialog sections ----

function resetLink(onclick) {
  return `<button type="button" class="link-btn" onclick="${onclick}">Reset to theme default</button>`;
}

function accentSectionHtml() {
  const theme = currentTheme();
  const light = theme.mode === 'light';
  const swatch = (key, name, color, on) => `<button type="button" class="accent-swatch${on ? ' selected' : ''}"` +
    ` aria-pressed="${on}" aria-label="${escapeAttr(name + ' accent')}" title="${escapeAttr(name)}"` +
    ` style="--swatch:${escapeAttr(color)}" onclick="chooseAccent('${escapeJs(key)}')"></button>`;
  const swatches = [swatch('theme', 'Auto', theme.accent, !prefs.accent)]
    .concat(Object.entries(accentChoices).map(([key, c]) => swatch(key, c.name, light ? c.light : c.dark, prefs.accent === key)))
    .concat(swatch('custom', 'Custom', validColor(prefs.accentCustom) ? prefs.accentCustom : theme.accent, prefs.accent === 'custom'));
  const { accent, ink } = themeAccent(theme);
  const ring = 2 * Math.PI * 16;
  const preview = '<div class="accent-preview" aria-hidden="true">' +
    `<svg viewBox="0 0 40 40" width="44" height="44"><circle cx="20" cy="20" r="16" fill="none" stroke="var(--border)" stroke-width="4"/>` +
    `<circle cx="20" cy="20" r="16" fill="none" stroke="${accent}" stroke-width="4" stroke-linecap="round" stroke-dasharray="${(ring * 0.76).toFixed(1)} ${ring.toFixed(1)}" transform="rotate(-90 20 20)"/>` +
    '<text x="20" y="24" text-anchor="middle" font-size="11" fill="var(--text)">76</text></svg>' +
    `<svg viewBox="0 0 80 30" width="96" height="36"><polyline fill="none" stroke="${accent}" stroke-width="2" points="0,24 14,20 28,22 42,12 56,15 70,6 80,8"/></svg>` +
    `<span class="accent-preview-btn" style="background:${accent};color:${ink}">Journal now</span></div>`;
  return '<div class="section-head"><h3>Accent colour</h3>' + (prefs.accent ? resetLink("chooseAccent('theme')") : '') + '</div>' +
    '<p class="section-lead">Buttons, highlights, rings and charts. Auto uses the colour that comes with the theme.</p>' +
    `<div class="accent-swatches">${swatches.join('')}</div>${preview}` +
    (pickerTarget === 'accent' ? colorPickerHtml() : '');
}

function pnlCardHtml(key, name) {
  const pair = pnlPair(key, currentTheme().mode);
  const on = prefs.pnlPreset === key;
  const bars = [['pos', 18], ['neg', 10], ['pos', 24], ['pos', 14], ['neg', 20], ['pos', 28]]
    .map(([side, h]) => `<i style="height:${h}px;background:${escapeAttr(pair[side])}"></i>`).join('');
  const eye = key === 'colourblind'
    ? '<svg viewBox="0 0 24 24" width="13" height="13" fill="none" stroke="currentColor" stroke-width="1.8" aria-hidden="true">' +
      '<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/></svg>'
    : '';
  return `<button type="button" class="pnl-card${on ? ' selected' : ''}" aria-pressed="${on}" data-pnl-key="${escapeAttr(key)}"` +
    ` onclick="choosePnlPreset('${escapeJs(key)}')"><span class="pnl-figures"><b style="color:${escapeAttr(pair.pos)}">+$240</b>` +
    ` <b style="color:${escapeAttr(pair.neg)}">−$120</b></span><span class="pnl-bars">${bars}</span>` +
    `<span class="pnl-name">${eye}${escapeHtml(name)}</span></button>`;
}

function pnlSectionHtml() {
  const cards = Object.entries(pnlPresets).map(([key, p]) => pnlCardHtml(key, p.name));
  if (prefs.pnlPreset === 'custom') cards.push(pnlCardHtml('custom', 'Custom'));
  const picking = pickerTarget === 'pos' || pickerTarget === 'neg';
  return '<div class="section-head"><h3>Profit &amp; loss colours</h3>' +
    (prefs.pnlPreset !== 'theme' ? resetLink("choosePnlPreset('theme')") : '') + '</div>' +
    '<p class="section-lead">Gains and losses in figures, bars and charts.</p>' +
    `<div class="pnl-cards">${cards.join('')}</div>` +
    (picking ? colorPickerHtml() : '<button type="button" class="link-btn" onclick="choosePnlPreset(\'custom\')">Custom pair…</button>');
}

function scaleSectionHtml() {
  const buttons = scaleChoices.map(([value, name]) => {
    const on = prefs.scale === value;
    return `<button type="button" class="scale-tile${on ? ' selected' : ''}" data-scale="${value}" aria-pressed="${on}"` +
      ` onclick="chooseScale(${value})"><span class="scale-sample" style="font-size:${Math.round(15 * value)}px">Aa</span>` +
      `<span>${escapeHtml(name)}</span><small>${Math.round(value * 100)}%</small></button>`;
  }).join('');
  return '<div class="section-head"><h3>Interface scale</h3></div>' +
    `<p class="section-lead">Makes text, widgets and spacing larger or smaller.</p><div class="scale-tiles">${buttons}</div>`;
}

function fontSectionHtml() {
  const tiles = Object.entries(fontChoices).map(([key, font]) => {
    const on = prefs.font === key;
    return `<button type="button" class="font-tile${on ? ' selected' : ''}" data-font-key="${escapeAttr(key)}" aria-pressed="${on}"` +
      ` onclick="chooseFont('${escapeJs(key)}')"><span class="font-sample" style="font-family:${escapeAttr(font.stack)}">` +
      '$12,480.50 <em>+3.2%</em></span>' +
      `<span class="font-name">${escapeHtml(font.name)}<span class="theme-check" aria-hidden="true">✓</span></span>` +
      `<small>${escapeHtml(font.note)}</small></button>`;
  }).join('');
  return '<div class="section-head"><h3>Interface font</h3></div>' +
    '<p class="section-lead">Bundled with <b class="qm-word">Quillmark</b> and loaded from this device.</p>' +
    `<div class="font-tiles">${tiles}</div>`;
}

const APPEARANCE_SECTIONS = { accent: accentSectionHtml, pnl: pnlSectionHtml, scale: scaleSectionHtml, font: fontSectionHtml };

function redrawAppearanceSection(name) {
  const section = document.querySelector(`.appearance-dialog [data-section="${name}"]`);
  if (section && APPEARANCE_SECTIONS[name]) section.innerHTML = APPEARANCE_SECTIONS[name]();
}

const baseChooseTheme = chooseTheme;
chooseTheme = function chooseTheme(...args) {
  const result = baseChooseTheme.apply(this, args);
  redrawAppearanceSection('accent');
  redrawAppearanceSection('pnl');
  return result;
};

const baseShowAppearance = showAppearance;
showAppearance = function showAppearance(...args) {
  pickerTarget = null;
  const dialog = baseShowAppearance.apply(this, args);
  const holder = dialog && dialog.querySelector('.appearance-sections');
  if (holder) {
    // The background section (backdrop images) takes its place between the colours and the scale.
    holder.innerHTML = ['accent', 'pnl', 'scale', 'font']
      .map((name) => `<section class="appearance-section" data-section="${name}">${APPEARANCE_SECTIONS[name]()}</section>`)
      .join('');
  }
  return dialog;
};

wrapGlobal('renderDashboard', 'appearance', (inner) => function renderDashboard(...args) {
  const result = inner.apply(this, args);
  document.documentElement.setAttribute('data-tab', state.tab);
  return result;
});

normalizeAppearancePrefs();
applyFont();
applyScale();
applyTheme();
