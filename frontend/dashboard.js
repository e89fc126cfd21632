// The dashboard script's frame parts: the device preferences (load, migration, save), the theme
// palettes with their base apply step and dialog, the sidebar and top bar, the page-wide pointer and
// keyboard classes, and the Dashboard's own layer of the render chain.

// ---- widget catalog (ids the stored layouts may hold) ----

const widgetCatalog = {
  totalMini: 'Total P&L', weekly: 'This week', monthly: 'This month', daily: 'Today', calendar: 'Trading calendar',
  strategies: 'Strategies', recent: 'Recent trades', score: 'Trading score', risk: 'Risk & reward',
  consistency: 'Daily consistency', drawdown: 'Drawdown & recovery', insight: 'Review insight',
  accountRules: 'Account rules', goals: 'Personal goals', commitment: 'Commitment score',
  goalsProgress: 'Goals progress', scoresOverview: 'Scores overview', timeSession: 'Time & session',
  symbols: 'Symbols', streaks: 'Streaks', direction: 'Long vs short', tradeWinRate: 'Trade win %',
  avgRR: 'Avg R:R', dayWinRate: 'Day win %', avgWinLoss: 'Avg win/loss trade', profitFactor: 'Profit factor',
  'j-discipline': 'Discipline', 'j-mistakes': 'Cost of mistakes', 'j-mindset': 'Mindset & results',
  'j-confluence': 'Confluence checklist', 'j-coverage': 'Journal coverage',
};
const defaultWidgets = ['totalMini', 'daily', 'weekly', 'calendar', 'tradeWinRate', 'consistency', 'drawdown'];

// ---- device preferences ----

const PREFS_KEY = 'quillmark.dashboard.v1';

const MERGED_WIDGETS = {
  total: 'totalMini', cumulative: 'totalMini', 'j-trend': 'j-discipline', 'j-tilt': 'j-mindset',
  discipline: null, 'j-scores': null, 'j-days': null, 'j-notes': null,
};
const MERGED_MAP_KEYS = ['sizes', 'heights', 'heightPx', 'breaks', 'types'];

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function mergedId(id) {
  return Object.prototype.hasOwnProperty.call(MERGED_WIDGETS, id) ? MERGED_WIDGETS[id] : id;
}

// Maps retired ids to their successors, dropping removed ids and repeats (those in `seen` included).
function mapWidgetIds(ids, seen) {
  const out = [];
  for (const id of ids) {
    const mapped = mergedId(id);
    if (mapped === null || seen.has(mapped)) continue;
    seen.add(mapped);
    out.push(mapped);
  }
  return out;
}

function migrateMergedWidgets(layout, gridIds = new Set()) {
  if (!isPlainObject(layout)) return;
  if (Array.isArray(layout.widgets)) layout.widgets = mapWidgetIds(layout.widgets, new Set());
  if (Array.isArray(layout.rows)) {
    const seen = new Set();
    layout.rows = layout.rows.filter(Array.isArray).map((row) => mapWidgetIds(row, seen)).filter((row) => row.length);
  }
  if (Array.isArray(layout.sidebarWidgets)) {
    const own = new Set(Array.isArray(layout.widgets) ? layout.widgets : []);
    layout.sidebarWidgets = mapWidgetIds(layout.sidebarWidgets, new Set())
      .filter((id) => !gridIds.has(id) && !own.has(id));
  }
  for (const key of MERGED_MAP_KEYS) {
    const map = layout[key];
    if (!isPlainObject(map)) continue;
    for (const [retired, successor] of Object.entries(MERGED_WIDGETS)) {
      if (!Object.prototype.hasOwnProperty.call(map, retired)) continue;
      if (successor !== null && !Object.prototype.hasOwnProperty.call(map, successor)) map[successor] = map[retired];
      delete map[retired];
    }
  }
  if (Array.isArray(layout.savedLayouts)) {
    for (const saved of layout.savedLayouts) migrateMergedWidgets(saved, new Set());
  }
}

function readStoredPrefs() {
  try {
    const parsed = JSON.parse(localStorage.getItem(PREFS_KEY));
    return isPlainObject(parsed) ? parsed : {};
  } catch (_) {
    return {};
  }
}

function loadPrefs() {
  const stored = readStoredPrefs();
  const fresh = Object.keys(stored).length === 0;
  if (isPlainObject(stored.layouts)) {
    for (const layout of Object.values(stored.layouts)) migrateMergedWidgets(layout);
  }
  const gridIds = new Set();
  const addGrid = (ids) => { if (Array.isArray(ids)) for (const id of ids) { const m = mergedId(id); if (m) gridIds.add(m); } };
  addGrid(stored.widgets);
  if (isPlainObject(stored.layouts)) for (const layout of Object.values(stored.layouts)) if (isPlainObject(layout)) addGrid(layout.widgets);
  migrateMergedWidgets(stored, gridIds);

  const loaded = {
    theme: 'dark', accent: 'ice', layout: 'balanced', widgets: defaultWidgets.slice(), sizes: {}, types: {},
    heights: {}, breaks: {}, stacks: {}, preset: 'midnight', account: 'all', strategyMode: 'pnl', ...stored,
  };
  const catalogIds = Array.isArray(loaded.widgets)
    ? [...new Set(loaded.widgets.filter((id) => typeof id === 'string' && Object.hasOwn(widgetCatalog, id)))]
    : defaultWidgets.slice();
  loaded.widgets = catalogIds;
  // The frame's own keys, repaired when stored with the wrong type.
  for (const key of ['sizes', 'types', 'heights', 'breaks', 'stacks']) if (!isPlainObject(loaded[key])) loaded[key] = {};
  if (typeof loaded.account !== 'string' || loaded.account === '') loaded.account = 'all';
  if (loaded.version === undefined || loaded.version === null || loaded.version === '') {
    loaded.version = 2;
    loaded.preset = 'midnight';
    loaded.sizes.calendar = 'two-thirds';
  }
  if (loaded.preset === 'ocean') loaded.preset = 'midnight';
  if (loaded.preset === 'rose') loaded.preset = 'amethyst';
  if (typeof loaded.preset !== 'string' || !Object.hasOwn(themePresets, loaded.preset)) loaded.preset = 'midnight';
  return { loaded, fresh };
}

// Writes the preferences; a refused write keeps them in memory and says so once per attempt.
function savePrefs() {
  try {
    localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch (_) {
    desktop.showError('Your browser could not save dashboard preferences.');
  }
}

// ---- themes ----

const HEX6 = /^#[0-9a-f]{6}$/i;

const themePresets = {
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
const PLAIN_THEMES = ['midnight', 'daylight'];

function hexChannels(color) {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
}

function channelsHex(channels) {
  return '#' + channels.map((c) => Math.max(0, Math.min(255, Math.round(c))).toString(16).padStart(2, '0')).join('');
}

function mixHex(a, b, t) {
  if (!HEX6.test(String(a)) || !HEX6.test(String(b))) return b;
  const ca = hexChannels(a);
  const cb = hexChannels(b);
  return channelsHex(ca.map((c, i) => c * t + cb[i] * (1 - t)));
}

function currentTheme() {
  return themePresets[prefs.preset] || themePresets.midnight;
}

// The theme's own accent; the appearance script adds the chosen swatches and the custom colour.
function themeAccent(theme) {
  return { accent: theme.accent, ink: theme.ink };
}

function applyTheme() {
  const theme = currentTheme();
  const root = document.documentElement;
  const { accent, ink } = themeAccent(theme);
  root.setAttribute('data-theme', theme.mode);
  const set = (name, value) => root.style.setProperty(name, value);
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
}

function markPressed(selector, attribute, value) {
  document.querySelectorAll(selector).forEach((tile) => {
    const on = tile.getAttribute(attribute) === String(value);
    tile.classList.toggle('selected', on);
    tile.setAttribute('aria-pressed', on ? 'true' : 'false');
  });
}

function chooseTheme(key) {
  if (!Object.hasOwn(themePresets, key)) return;
  prefs.preset = key;
  applyTheme();
  savePrefs();
  renderDashboard();
  markPressed('.appearance-dialog [data-theme-key]', 'data-theme-key', key);
}

function themeTileHtml(key) {
  const theme = themePresets[key];
  const on = prefs.preset === key;
  return `<button type="button" class="theme-tile${on ? ' selected' : ''}" data-theme-key="${escapeAttr(key)}"` +
    ` aria-pressed="${on}" onclick="chooseTheme('${escapeJs(key)}')">` +
    `<span class="theme-preview" style="background:${theme.bg}"><span style="background:${theme.card};` +
    `border-color:${theme.border}"><i style="background:${theme.accent}"></i></span></span>` +
    `<span class="theme-name">${escapeHtml(theme.name)}</span><span class="theme-check" aria-hidden="true">✓</span></button>`;
}

function closeAppearance() {
  const dialog = document.querySelector('dialog.appearance-dialog.qm-appearance');
  if (dialog) dialog.close();
}

// The Appearance dialog, built anew each time; the appearance script adds its sections.
function showAppearance() {
  document.querySelectorAll('dialog.qm-appearance').forEach((old) => old.remove());
  const dialog = document.createElement('dialog');
  dialog.className = 'appearance-dialog qm-appearance';
  dialog.setAttribute('aria-labelledby', 'appearance-title');
  dialog.innerHTML =
    '<div class="appearance-head"><h2 id="appearance-title">Choose your atmosphere</h2>' +
    '<button type="button" class="icon-btn" aria-label="Close appearance" onclick="closeAppearance()">×</button></div>' +
    '<p class="appearance-lead">A complete palette for your workspace.</p>' +
    `<div class="theme-grid">${Object.keys(themePresets).map(themeTileHtml).join('')}</div>` +
    '<div class="appearance-sections"></div>' +
    '<div class="dialog-actions"><button type="button" class="btn accent-btn" onclick="closeAppearance()">Done</button></div>';
  dialog.addEventListener('click', (event) => { if (event.target === dialog) dialog.close(); });
  dialog.addEventListener('close', () => dialog.remove());
  document.body.appendChild(dialog);
  dialog.showModal();
  return dialog;
}

// ---- navigation ----

const NAV_GROUPS = [
  { label: null, tabs: [['overview', 'Dashboard'], ['journal', 'Journal'], ['trades', 'Trades']] },
  { label: 'Analyze', tabs: [['strategies', 'Strategies'], ['mistakes', 'Mistakes']] },
  { label: 'Progress', tabs: [['achievements', 'Achievements'], ['showcase', 'Showcase']] },
];

const ICON_PATHS = {
  overview: 'M3 3h7v7H3z M14 3h7v7h-7z M3 14h7v7H3z M14 14h7v7h-7z',
  journal: 'M5 3h14v18H5z M8 8h8 M8 12h8 M8 16h5',
  strategies: 'M4 18l6-6 4 3 6-11 M15 4h5v5',
  mistakes: 'M12 3l9.5 17h-19z M12 10v4 M12 17h.01',
  trades: 'M4 6h16v12H4z M4 10h16 M9 14h.01 M12 14h6',
  feedback: 'M4 5h16v11H9l-5 4z M8 9h8 M8 12h5',
  achievements: 'M8 4h8v5a4 4 0 0 1-8 0z M8 6H5a3 3 0 0 0 3 4 M16 6h3a3 3 0 0 1-3 4 M12 13v4 M8 20h8 M10 17h4',
  showcase: 'M4 4h16v16H4z M12 8l1.2 2.5 2.8.4-2 2 .5 2.8L12 14.4l-2.5 1.3.5-2.8-2-2 2.8-.4z',
};

function qmIcon(name) {
  const text = ICON_PATHS[name] || ICON_PATHS.overview;
  const paths = text.split(' M').map((part, i) => `<path d="${i ? 'M' + part : part}"/>`).join('');
  return '<svg class="qm-icon" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor"' +
    ` stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${paths}</svg>`;
}

let sidebarPointerInside = false;
const FOCUS_KEYS = new Set(['Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);

function unjournalledCount() {
  const full = state.full !== undefined ? state.full : state.data;
  const count = Number(full && full.journalStatus && full.journalStatus.unjournalled);
  return Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
}

function navTabHtml(key, label) {
  const current = state.tab === key;
  let badge = '';
  if (key === 'journal') {
    const n = unjournalledCount();
    if (n > 0) badge = `<span class="nav-badge" aria-label="${n} ${n === 1 ? 'trade' : 'trades'} to journal">${n}</span>`;
  }
  return `<button type="button" class="tab${current ? ' active' : ''}"${current ? ' aria-current="page"' : ''}` +
    ` onclick="switchTab('${escapeJs(key)}')">${qmIcon(key)}<span class="tab-label">${escapeHtml(label)}</span>${badge}</button>`;
}

function navHtml() {
  return NAV_GROUPS.map((group) => {
    const tabs = group.tabs.map(([key, label]) => navTabHtml(key, label)).join('');
    if (!group.label) return `<div class="nav-group">${tabs}</div>`;
    const id = 'nav-' + group.label.toLowerCase();
    return `<div class="nav-group" role="group" aria-labelledby="${escapeAttr(id)}">` +
      `<p class="nav-label" id="${escapeAttr(id)}">${escapeHtml(group.label)}</p>${tabs}</div>`;
  }).join('');
}

function accountButton() {
  const id = prefs.account || 'all';
  const name = id === 'all' ? 'All accounts' : accountDisplayName(id);
  return `<button type="button" class="account-switch btn" aria-label="${escapeAttr('Switch trading account: ' + name)}"` +
    ' onclick="showAccounts()"><svg class="qm-icon" viewBox="0 0 24 24" width="18" height="18" fill="none"' +
    ' stroke="currentColor" stroke-width="1.6" aria-hidden="true"><rect x="3" y="5" width="18" height="15" rx="3"/>' +
    `<path d="M7 5V3h10v2"/><path d="M3 10h18"/><path d="M15 14h3"/></svg><span class="account-name" title="${escapeAttr(name)}">${escapeHtml(name)}</span>` +
    '<span class="chevron"></span></button>';
}

function pageName(tab) {
  if (tab === 'overview') return 'Dashboard';
  const text = String(tab || '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

wrapGlobal('headerHtml', 'dashboard', () => function headerHtml() {
  const reply = state.data;
  const review = reply && Array.isArray(reply.reviewTrades) ? reply.reviewTrades.length : 0;
  return `<aside class="qm-sidebar${sidebarPointerInside ? ' is-open' : ''}">` +
    '<div class="qm-brand"><img src="logo-mark.png" class="qm-mark" alt="Quillmark">' +
    '<img src="logo-name.png" class="qm-brand-name" alt=""></div>' +
    `<nav aria-label="Main navigation">${navHtml()}</nav>` +
    '<button type="button" class="tab feedback-tab" title="Send feedback to Quillmark" onclick="sendFeedback()">' +
    `${qmIcon('feedback')}<span class="tab-label">Send feedback</span></button>` +
    '<div class="sidebar-bottom"><span class="account-icon">QM</span><div>My workspace<small>Local desktop</small></div></div>' +
    '</aside>' +
    '<header class="qm-topbar">' +
    `<div class="qm-breadcrumb">Workspace<span>/</span>${escapeHtml(pageName(state.tab))}</div>` +
    `<div class="qm-top-actions">${accountButton()}` +
    '<button type="button" class="btn" onclick="showAppearance()">◐ <span>Appearance</span></button>' +
    '<button type="button" class="btn accent-btn" onclick="openImporter()"><span class="qm-plus">＋</span> Import trades</button></div>' +
    '</header>' +
    (review > 0 ? `<button type="button" class="btn qm-review-btn" onclick="desktop.openReview()">${review} trades need review</button>` : '') +
    rightSidebar();
});

function closeSidebarPeek() {
  sidebarPointerInside = false;
  document.querySelectorAll('.qm-sidebar.is-open').forEach((sidebar) => sidebar.classList.remove('is-open'));
}

function insideSidebar(target) {
  return Boolean(target && target.closest && target.closest('.qm-sidebar'));
}

document.addEventListener('pointerover', (event) => {
  if (!insideSidebar(event.target)) return;
  sidebarPointerInside = true;
  event.target.closest('.qm-sidebar').classList.add('is-open');
}, true);
document.addEventListener('pointerout', (event) => {
  if (insideSidebar(event.target) && event.target.isConnected && !insideSidebar(event.relatedTarget)) closeSidebarPeek();
}, true);
// A pointer that left right after a re-render never leaves the new sidebar: the first movement
// outside it closes the peek.
document.addEventListener('pointermove', (event) => {
  if (sidebarPointerInside && !insideSidebar(event.target)) closeSidebarPeek();
}, { capture: true, passive: true });
document.addEventListener('keydown', (event) => {
  if (event.key === 'Tab') document.documentElement.classList.add('is-keyboard');
  if (FOCUS_KEYS.has(event.key)) document.documentElement.classList.remove('pointer-mode');
}, true);
document.addEventListener('pointerdown', () => {
  document.documentElement.classList.remove('is-keyboard');
  document.documentElement.classList.add('pointer-mode');
}, true);

// The feedback dialog belongs to the updates and feedback pages.
function sendFeedback() {
  showToast('This feature is not available yet');
}

// ---- the Dashboard page ----

// The page heading and the widget grid; the grid's widgets are drawn by the grid scripts.
function renderWorkspace() {
  return '<main class="qm-main qm-workspace"><div class="qm-page-head"><h1>Dashboard</h1></div>' +
    '<div class="qm-grid" id="widget-grid"></div></main>';
}

// Replaced whole by the dashboard widgets, which draw every widget chart.
function drawDashboardCharts() {}

function destroyCharts() {
  if (typeof Chart === 'undefined' || !Chart.instances) return;
  for (const chart of Object.values(Chart.instances)) chart.destroy();
}

wrapGlobal('renderDashboard', 'dashboard', (inner) => function renderDashboard(...args) {
  const result = inner.apply(this, args);
  if (!state.data) return result;
  destroyCharts();
  if (state.tab !== 'overview') return result;
  document.getElementById('app').innerHTML = headerHtml() + renderWorkspace();
  requestAnimationFrame(() => drawDashboardCharts());
  return result;
});

const { loaded: initialPrefs, fresh: freshPrefs } = loadPrefs();
const prefs = initialPrefs;
let editing = false;
let libraryOpen = false;
let dragged = null;
applyTheme();
pageTrace(freshPrefs ? 'preferences fresh' : 'preferences stored');
