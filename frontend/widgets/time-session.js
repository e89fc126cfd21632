// Time & session: net P&L and win rate by hour of entry (with the session bands, the weekday strip and
// the best and worst windows), by weekday and by session window, and the session windows' settings.
// The tab is a device preference; the windows are a setting saved with the user's data.

import { defineActions } from '../core/actions.js';
import { showError } from '../core/dialogs.js';
import { holdWhile } from '../core/focus.js';
import { fmtCount, fmtPnlRaw } from '../core/format.js';
import { amount, html, join, setHtml } from '../core/html.js';
import { figureHtml, fitFiguresIn, moneyForms } from '../shared/fit-figure.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { defineWidget } from '../core/registry.js';
import { displayCurrency, render, state, workspaceSnapshot } from '../core/state.js';
import { invoke } from '../core/transport.js';
import { refreshSnapshot } from '../frame/frame.js';
import { ownPanelFrameHtml, settingsState, widgetSettingsButton } from '../pages/dashboard/widget-settings.js';
import { NO_TRADES, analysisEmpty, fmtPct, pnlCls } from './analysis-common.js';
import './analysis-tip.js';
import {
  DEFAULT_SESSIONS, TS_MIN_TRADES, TS_TABS, dayTint, sessionWindowsToSave, timeSessionHighlights, timeSessionTab, tsBands, tsSum, windowLabel,
  bandNameRooms,
} from './time-session-model.js';

const NO_TIMED = 'No trades with a time of day.';
const DAY_NAMES = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

/** @param {unknown} v */
const pnlText = (v) => fmtPnlRaw(Number(v) || 0, displayCurrency());
/** @param {unknown} v */
const count = (v) => Number(v) || 0;

/** @param {any} g @param {string} title */
function tipOf(g, title) {
  return `${title}|${fmtCount(count(g.trades), 'trade')} · ${fmtPct(g.winRate)} win rate|${pnlText(g.pnl)}`;
}

/** The bars of a chart, one column per group. @param {Array<{ g: any, title: string }>} columns */
function tsBarsHtml(columns) {
  const values = columns.map((c) => (count(c.g.trades) ? Number(c.g.pnl) || 0 : 0));
  const max = Math.max(0, ...values);
  const min = Math.min(0, ...values);
  const span = max - min || 1;
  const zero = (max / span) * 100;
  const cols = columns.map((c, i) => {
    if (!count(c.g.trades)) return html`<div class="ts-col is-empty"></div>`;
    const v = values[i];
    const height = (Math.abs(v) / span) * 100;
    const cls = v < 0 ? 'neg' : v > 0 ? 'pos' : 'flat';
    const top = v < 0 ? zero : zero - height;
    return html`<div class="ts-col" data-tip="${tipOf(c.g, c.title)}"><span class="${'ts-bar ' + cls}" style="${`top:${top.toFixed(2)}%;height:${height.toFixed(2)}%`}"></span></div>`;
  });
  return html`<div class="ts-zero" style="${`top:${zero.toFixed(2)}%`}"></div><div class="ts-cols">${cols}</div>`;
}

/** @param {any[]} sessions */
function tsBandsHtml(sessions) {
  // A band may be narrower than its name: the name stands over its neighbours as far as the next name
  // (`bandNameRooms`), ending in "…" with its whole text as title only where even that is too little.
  // On a narrow plot the names take two lines in turn, so each has the room of two neighbours.
  const bands = tsBands(sessions);
  const rooms = bandNameRooms(bands);
  const staggered = bandNameRooms(bands, 2);
  return html`<div class="ts-bands" aria-hidden="true">${bands.map((b, i) => {
    const { end, room } = rooms[i];
    const width = Number(b.width) || 1;
    const share = (/** @type {number} */ r) => ((r / width) * 100).toFixed(2);
    const second = staggered[i].row === 1;
    return html`<span class="${'ts-band ' + b.tone + (end ? ' is-end' : '')}" style="${`left:${b.left}%;width:${b.width}%`}">${b.name ? html`<em class="${second ? 'is-second' : ''}" title="${b.name}" style="${`--room:${share(room)}%;--room-staggered:${share(staggered[i].room)}%`}">${b.name}</em>` : ''}</span>`;
  })}</div>`;
}

/** @param {any} ts @param {any} hi */
function hourChartHtml(ts, hi) {
  const hours = ts.hours.slice(0, 24);
  let label = 'Net P&L by hour of entry';
  if (hi && hi.best) label += `; best window ${hi.best.label}, ${pnlText(hi.best.pnl)}`;
  if (hi && hi.worst) label += `; worst window ${hi.worst.label}, ${pnlText(hi.worst.pnl)}`;
  const columns = hours.map((/** @type {any} */ g, /** @type {number} */ h) => ({ g, title: windowLabel(h, h + 1) }));
  return html`<div class="ts-chart ts-hours" role="img" aria-label="${label}">${tsBandsHtml(ts.sessions || [])}${tsBarsHtml(columns)}</div><div class="ts-axis" aria-hidden="true">${[0, 4, 8, 12, 16, 20].map((h) => html`<span style="${`left:${(h / 24) * 100}%`}">${String(h).padStart(2, '0')}</span>`)}</div>`;
}

/** The weekdays shown: Monday to Friday, the weekend only with trades. @param {any} ts */
function shownDays(ts) {
  const days = Array.isArray(ts.weekdays) ? ts.weekdays : [];
  return days.filter((/** @type {any} */ d, /** @type {number} */ i) => i < 5 || count(d.trades) > 0);
}

/** @param {any} ts */
function tsDaysHtml(ts) {
  const days = shownDays(ts);
  const top = Math.max(0, ...days.map((/** @type {any} */ d) => Math.abs(Number(d.pnl) || 0))) || 1;
  return html`<div class="ts-days">${days.map((/** @type {any} */ d) => {
    const pnl = Number(d.pnl) || 0;
    const name = String(d.day);
    const tint = count(d.trades) && pnl !== 0 ? `--tint:${dayTint(pnl, top)}%` : '';
    const label = count(d.trades) ? `${name}: ${fmtCount(count(d.trades), 'trade')}, ${fmtPct(d.winRate)} win rate, ${pnlText(pnl)}` : `${name}: no trades`;
    return html`<div class="${'ts-day ' + (tint ? (pnl > 0 ? 'pos' : 'neg') : '')}" style="${tint}" role="img" aria-label="${label}"${count(d.trades) ? html` data-tip="${tipOf(d, name)}"` : ''}><span>${name}</span></div>`;
  })}</div>`;
}

/** @param {any} ts @param {any} hi @param {number} timed */
function tsCalloutsHtml(ts, hi, timed) {
  const pending = `Needs ${TS_MIN_TRADES} trades with a time (${timed} so far)`;
  /** @param {string} title @param {string | null} value @param {unknown[]} parts @param {unknown} pnl @param {string} none */
  const tile = (title, value, parts, pnl, none) => (value === null
    ? html`<div class="ts-callout is-pending"><span class="ts-callout-label">${title}</span><strong>—</strong><small>${hi ? none : pending}</small></div>`
    : html`<div class="ts-callout"><span class="ts-callout-label">${title}</span><strong class="${pnlCls(pnl)}">${value}</strong><small>${join(parts.filter(Boolean), ' · ')}</small></div>`);
  const windowTile = (/** @type {string} */ title, /** @type {any} */ w, /** @type {string} */ none) => tile(title, w ? w.label : null,
    w ? [w.session, `${fmtPct(w.winRate)} win rate`, amount(pnlText(w.pnl))] : [], w && w.pnl, none);
  const s = hi && hi.session;
  return html`<div class="ts-callouts">${windowTile('Best window', hi && hi.best, 'No winning window yet')}${windowTile('Worst window', hi && hi.worst, 'Needs a second window')}${
    tile('Best session', s ? String(s.name) : null, s ? [fmtCount(count(s.trades), 'trade'), `${fmtPct(s.winRate)} win rate`, amount(pnlText(s.pnl))] : [], s && s.pnl, 'No trades inside a session')}</div>`;
}

/**
 * A column's trade count and win rate joined by " · ": where the column is too narrow for it, the count
 * without its word ("12 · 42%"), the whole line staying its title; left out where even that does not fit.
 * @param {any} g
 */
function countFigure(g) {
  const n = count(g.trades);
  const pct = fmtPct(g.winRate);
  return figureHtml('ts-count', [`${fmtCount(n, 'trade')} · ${pct}`, `${n} · ${pct}`], { drop: true });
}

/** @param {Array<{ g: any, title: string }>} rows @param {string} what */
function tsGroupChartHtml(rows, what) {
  if (!rows.length) return html`<p class="ts-empty">${NO_TIMED}</p>`;
  const label = `Net P&L by ${what}: ${rows.map((r) => `${r.title} ${count(r.g.trades) ? pnlText(r.g.pnl) : '—'}`).join(', ')}`;
  return html`<div class="ts-group"><div class="ts-chart" role="img" aria-label="${label}">${tsBarsHtml(rows)}</div><div class="ts-labels">${rows.map((r) => html`<div class="ts-label"><span class="ts-label-name">${r.title}</span><strong class="${pnlCls(count(r.g.trades) ? r.g.pnl : 0)}">${count(r.g.trades) ? figureHtml('ts-pnl', moneyForms(pnlText(r.g.pnl), Number(r.g.pnl) || 0)) : '—'}</strong>${countFigure(r.g)}</div>`)}</div></div>`;
}

/** @param {string} tab */
function tabsHtml(tab) {
  return html`<div class="ts-tabs" role="tablist" aria-label="Time &amp; session view">${TS_TABS.map(([key, label]) => html`<button type="button" role="tab" class="ts-tab" aria-selected="${String(key === tab)}" data-action="ts-tab" data-tab="${key}">${label}</button>`)}</div>`;
}

/** @param {any} ts */
function withoutTimeHtml(ts) {
  const n = count(ts.withoutTime);
  return n ? html`<p class="ts-without">${fmtCount(n, 'trade')} without time</p>` : '';
}

/** The body of Time & session. @param {{ inSidebar?: boolean, inDetail?: boolean }} [where] */
export function timeSessionHtml(where = {}) {
  const reply = workspaceSnapshot();
  const ts = reply && reply.timeSession;
  if (!ts || !count(reply.analytics && reply.analytics.totalTrades)) return analysisEmpty(NO_TRADES(reply));
  const tab = timeSessionTab(prefs.timeSessionTab);
  const tabs = where.inSidebar || where.inDetail ? tabsHtml(tab) : '';
  let inner;
  if (tab === 'weekday') {
    inner = tsGroupChartHtml(shownDays(ts).map((/** @type {any} */ d) => ({ g: d, title: String(d.day) })), 'weekday');
  } else if (tab === 'session') {
    const rows = (Array.isArray(ts.sessions) ? ts.sessions : []).map((/** @type {any} */ s) => ({ g: s, title: String(s.name) }));
    if (ts.outside && count(ts.outside.trades)) rows.push({ g: ts.outside, title: 'Outside' });
    inner = rows.some((r) => count(r.g.trades)) ? tsGroupChartHtml(rows, 'session') : html`<p class="ts-empty">${NO_TIMED}</p>`;
    inner = html`${inner}${withoutTimeHtml(ts)}`;
  } else {
    const hours = Array.isArray(ts.hours) ? ts.hours : [];
    const timed = tsSum(hours).trades;
    if (!timed) inner = html`<p class="ts-empty">${NO_TIMED}</p>${withoutTimeHtml(ts)}`;
    else {
      const hi = timeSessionHighlights(ts);
      const summary = hi && hi.best
        ? html`<p class="ts-summary">Best: ${hi.best.label} · ${fmtPct(hi.best.winRate)} · <span class="positive">${pnlText(hi.best.pnl)}</span></p>`
        : timed < TS_MIN_TRADES ? html`<p class="ts-summary">Best window after ${TS_MIN_TRADES} trades with a time (${timed} so far)</p>` : '';
      inner = html`<div class="ts-main"><div class="ts-plot">${hourChartHtml(ts, hi)}</div>${tsDaysHtml(ts)}${tsCalloutsHtml(ts, hi, timed)}</div>${summary}${withoutTimeHtml(ts)}`;
    }
  }
  return html`${tabs}<div class="${'ts ts-tab-' + tab}">${inner}</div>`;
}

/** The session windows' panel: one row per window, Save and Reset (which close the panel and give the focus to its gear). @param {any} ts */
function sessionSettingsHtml(ts) {
  const windows = Array.isArray(ts.windows) && ts.windows.length ? ts.windows : DEFAULT_SESSIONS;
  const rows = windows.map((/** @type {any} */ w, /** @type {number} */ i) => {
    const on = w.enabled !== false;
    const name = String(w.name ?? '');
    return html`<div class="${'ts-win' + (on ? '' : ' is-off')}"><input type="checkbox" aria-label="${'Show ' + name}" data-ts-enabled="${i}" data-on-change="ts-win-toggle"${on ? html` checked` : ''}><span class="ts-win-name" title="${name}">${name}</span><input type="text" class="ts-time" inputmode="numeric" maxlength="5" placeholder="HH:MM" aria-label="${name + ' start'}" data-ts-start="${i}" value="${String(w.start ?? '')}"><span aria-hidden="true">–</span><input type="text" class="ts-time" inputmode="numeric" maxlength="5" placeholder="HH:MM" aria-label="${name + ' end'}" data-ts-end="${i}" value="${String(w.end ?? '')}"></div>`;
  });
  return html`<p class="settings-title">Session windows</p><div class="ts-windows">${rows}</div><div class="ts-win-actions"><button type="button" class="btn accent-btn" data-action="ts-save" data-focus-successor="gear-timeSession">Save</button><button type="button" class="btn" data-action="ts-reset" data-focus-successor="gear-timeSession">Reset to defaults</button></div><p class="settings-note">Times as written in your trades. Untick a session to hide it; its trades count for the next session that covers them. Trades outside every session are listed as Outside. Saved with your data.</p>`;
}

/** The header's tabs and the session windows' gear, on the grid only. @param {any} ctx */
function timeSessionHeader(ctx) {
  const reply = workspaceSnapshot();
  const ts = reply && reply.timeSession;
  if (!ts) return html``;
  const tabs = ctx && ctx.inSidebar ? '' : tabsHtml(timeSessionTab(prefs.timeSessionTab));
  return html`${tabs}${widgetSettingsButton('timeSession', 'Session windows', html`${sessionSettingsHtml(ts)}${ownPanelFrameHtml('timeSession', ctx)}`)}`;
}

/** The open detail's content for Time & session, when it is open. */
function openDetailContent() {
  return document.querySelector('#widget-detail-dialog .expanded-widget-content.widget-timeSession');
}

/**
 * Shows another tab: the cards on the grid change in place; a card in the sidebar (or none) redraws the
 * page with the focus back on the tab.
 * @param {string} tab
 */
export function setTimeSessionTab(tab) {
  prefs.timeSessionTab = timeSessionTab(tab);
  savePrefs();
  const grid = [...document.querySelectorAll('.qm-workspace .dashboard-grid > [data-widget="timeSession"]')];
  const inRail = document.querySelector('.qm-workspace .rail-list > [data-widget="timeSession"]');
  const detail = openDetailContent();
  if (detail) {
    setHtml(detail, timeSessionHtml({ inDetail: true }));
    fitFiguresIn(detail);
  }
  if (!grid.length || inRail) {
    if (!detail) {
      state.restoreFocus = `[data-widget="timeSession"] .ts-tab[data-tab="${prefs.timeSessionTab}"]`;
      render('prefs');
    }
    return;
  }
  for (const card of grid) {
    card.querySelectorAll('.widget-top .ts-tab').forEach((b) => b.setAttribute('aria-selected', String(b.getAttribute('data-tab') === prefs.timeSessionTab)));
    const body = card.querySelector('.widget-body');
    if (body) {
      setHtml(body, timeSessionHtml());
      fitFiguresIn(body);
    }
  }
}

/**
 * Saves the session windows from the panel (or the built-in ones) and reads the reply again; times that
 * are not times of day are refused before any call, and a refusal keeps the panel as it is.
 * @param {ParentNode} panel @param {boolean} reset
 */
export async function saveSessionWindows(panel, reset) {
  const reply = workspaceSnapshot();
  const ts = reply && reply.timeSession;
  const current = ts && Array.isArray(ts.windows) && ts.windows.length ? ts.windows : null;
  const fields = (current || DEFAULT_SESSIONS).map((_, i) => {
    const start = panel.querySelector(`[data-ts-start="${i}"]`);
    const end = panel.querySelector(`[data-ts-end="${i}"]`);
    const box = panel.querySelector(`[data-ts-enabled="${i}"]`);
    return {
      start: start instanceof HTMLInputElement ? start.value.trim() : undefined,
      end: end instanceof HTMLInputElement ? end.value.trim() : undefined,
      enabled: box instanceof HTMLInputElement ? box.checked : undefined,
    };
  });
  const result = sessionWindowsToSave(current, fields, reset);
  if ('error' in result) {
    showError(result.error);
    return false;
  }
  try {
    await invoke('save_user_setting', { key: 'sessionWindows', value: result.windows });
    settingsState.open = null;
    await refreshSnapshot();
  } catch (error) {
    showError(error);
    return false;
  }
  render('refresh');
  return true;
}

defineWidget('timeSession', {
  title: 'Time & session',
  catalog: { category: 'Performance' },
  header: timeSessionHeader,
  body: (ctx) => timeSessionHtml({ inSidebar: Boolean(ctx && ctx.inSidebar) }),
  detail: () => timeSessionHtml({ inDetail: true }),
  explanation: 'Net P&L and win rate by hour of entry, weekday and trading session, as written in your trades, with your best and worst one- to two-hour windows and best session once at least 5 trades have a time. Hours and sessions need a time of day; trades without one are counted apart. Adjust the session windows in the widget settings.',
});

defineActions({
  'ts-tab': (element) => setTimeSessionTab(element.dataset.tab || 'hour'),
  'ts-win-toggle': (element) => {
    const row = element.closest('.ts-win');
    if (row) row.classList.toggle('is-off', !(/** @type {HTMLInputElement} */ (element).checked));
  },
  // Save and Reset each store the windows: while one runs, a press on either does nothing.
  'ts-save': (element) => holdWhile(element, () => saveSessionWindows(element.closest('.widget-settings-panel') || document, false), 'ts-save'),
  'ts-reset': (element) => holdWhile(element, () => saveSessionWindows(element.closest('.widget-settings-panel') || document, true), 'ts-save'),
});
