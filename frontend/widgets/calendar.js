// The Trading calendar: one month as a grid of week rows, each day cell with its net P&L and the chosen
// extra figure, coloured by the day's outcome, and a week cell with the week's P&L and trade count. A day
// with trades, or a past day without, opens the day overview; a week with trades opens the week overview.

import { defineActions } from '../core/actions.js';
import { DOWS, MONTHS, MoneySum, formatDate, moneyPrefix, outcomeTone, pnlTone } from '../core/format.js';
import { classes, html } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { addHook, defineWidget, openEntry } from '../core/registry.js';
import { displayCurrency, render, snapshot, state, workspaceSnapshot } from '../core/state.js';
import { showError } from '../core/dialogs.js';
import { invoke } from '../core/transport.js';
import { changeMonth } from '../frame/frame.js';
import { CALENDAR_PALETTES, CALENDAR_TONES, calendarColors, calendarPalette, calendarTone, isCalendarColor } from './calendar-colors.js';
import { redrawWidget } from './redraw-widget.js';
import { MIN_FIGURE_PX, cellFit, commonForm, formsOf, innerWidth, textWidth } from '../shared/fit-figure.js';
import { CAL_FIGURES, calendarAmountForms, calendarAmountShrink, calendarFigureForms, calendarMoney, dayCellKind, dayStrength, monthHasWeekendTrades, monthPeak, monthRows, normalizeCalendarFigure, tradeCountForms } from './calendar-grid.js';

/** True only when the stored weekend setting is exactly true (the text "true" counts as off). */
export function weekendsOn() {
  const reply = snapshot.full || workspaceSnapshot();
  return Boolean(reply && reply.settings && reply.settings.dailyGoalsWeekends === true);
}

/** Whether the month shows its Saturday and Sunday columns. @param {number} year @param {number} month */
export function calendarShowsWeekends(year, month) {
  const reply = workspaceSnapshot();
  return weekendsOn() || monthHasWeekendTrades(year, month, reply && reply.calendarTrades);
}

/** Today's "YYYY-MM-DD" in local time. */
export function localDayKey(date = new Date()) {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
}

/** @param {any} info */
function dayAccessibleName(key, pnlText, info) {
  let name = `${formatDate(key, 'longNoYear')}: ${pnlText}`;
  if (info && typeof info === 'object') {
    name += `, ${Number(info.trades) || 0} trades, ${Number(info.wins) || 0} wins, ${Number(info.losses) || 0} losses`;
    if ((Number(info.breakeven) || 0) > 0) name += `, ${Number(info.breakeven)} breakeven`;
    if (info.outcome === 'breakeven') name += ', flat day';
  }
  return `${name}. Open the day.`;
}

/**
 * An amount of a cell in its forms, longest first (`calendarAmountForms`): it is drawn in full, and
 * `readCalendarFit` writes the longest form its cell has room for. The full amount stays in the tooltip and
 * in the cell's accessible name.
 * @param {string} className @param {number} value @param {string} prefix
 */
function amountHtml(className, value, prefix) {
  const forms = calendarAmountForms(value, prefix);
  return html`<span class="${className}" title="${forms[0]}" data-forms="${JSON.stringify(forms)}" data-shrink="${calendarAmountShrink(value)}"><span class="cal-amount">${forms[0]}</span></span>`;
}

/**
 * A day's extra figure or a week's count in its forms, longest first: drawn in full, and `readCalendarFit`
 * writes the longest its cell has room for. The full text stays in the tooltip.
 * @param {string} className @param {string[]} forms
 */
function countHtml(className, forms) {
  return forms.length ? html`<span class="${className}" title="${forms[0]}" data-forms="${JSON.stringify(forms)}">${forms[0]}</span>` : '';
}

/** How far from the cell's border a count that reaches into the cell's padding stays. */
const FIGURE_INSET_PX = 2;

/** The calendars drawn without their counts to fit their card's height, with the height they need back. @type {WeakMap<Element, number>} */
const tightGrids = new WeakMap();



/**
 * Whether a calendar leaves its counts out to fit its card's height: only in Customize mode, where the
 * card's controls take room and the row does not grow for its content. Left out while the month
 * overflows its scroll box; back once the box has the height it lacked.
 * @param {HTMLElement} grid
 */
function readTight(grid) {
  const scroller = grid.closest('.calendar-scroll');
  if (!(scroller instanceof HTMLElement) || !grid.closest('.qm-widget.is-editing')) return false;
  const need = tightGrids.get(grid);
  if (need !== undefined) return scroller.clientHeight < need;
  const over = scroller.scrollHeight - scroller.clientHeight;
  if (over <= 0.5) return false;
  tightGrids.set(grid, scroller.clientHeight + over);
  return true;
}

/**
 * Reads, with the drawing's other reads, the room each cell of the calendars in `root` has (unrounded),
 * and answers the writes that fit them (`cellFit`): each amount in the longest form that fits whole,
 * never drawn below the least figure size (a small amount that whole units would misstate is drawn
 * smaller before its cents go); the extra figure or week count in the longest of its forms that fits
 * whole, one form for all the days and one for all the weeks, left out only where none fits, and first
 * of all where the month does not fit its card's height.
 * @param {ParentNode} [root]
 */
function readCalendarFit(root = document) {
  /** @type {Array<() => void>} */
  const writes = [];
  const grids = root instanceof HTMLElement && root.matches('.cal-grid') ? [root] : [...root.querySelectorAll('.cal-grid')];
  for (const grid of /** @type {HTMLElement[]} */ (grids)) {
    const tight = readTight(grid);
    if (!tight) tightGrids.delete(grid);
    if (grid.classList.contains('is-tight') !== tight) writes.push(() => grid.classList.toggle('is-tight', tight));
    /** @type {Array<{ cell: HTMLElement, amount: HTMLElement | null, figure: HTMLElement | null, forms: string[], figureForms: string[], figureWidths: number[], room: number, fit: ReturnType<typeof cellFit> }>} */
    const cells = [];
    for (const cell of /** @type {NodeListOf<HTMLElement>} */ (grid.querySelectorAll(':scope > :is(.cal-cell, .cal-week-cell)'))) {
      const amount = /** @type {HTMLElement | null} */ (cell.querySelector(':scope > :is(.cal-pnl, .cal-week-pnl)[data-forms]'));
      const figure = /** @type {HTMLElement | null} */ (cell.querySelector(':scope > :is(.cal-figure, .cal-week-count)'));
      if (!amount && !figure) continue;
      const style = getComputedStyle(cell);
      const room = innerWidth(cell, style);
      if (room <= 0) continue;
      const forms = formsOf(amount);
      const font = amount ? getComputedStyle(amount) : null;
      const widths = font ? forms.map((text) => textWidth(text, font)) : [];
      const figureForms = formsOf(figure);
      const figureFont = figure ? getComputedStyle(figure) : null;
      const figureWidths = figureFont ? figureForms.map((text) => textWidth(text, figureFont)) : [];
      const fontPx = font ? parseFloat(font.fontSize) : MIN_FIGURE_PX;
      const shrink = amount ? Number(amount.dataset.shrink) || 0 : 0;
      // Where no form of a count fits inside the cell, it may reach into the cell's padding, short of its border.
      const figureRoom = cell.clientWidth - 2 * FIGURE_INSET_PX;
      cells.push({ cell, amount, figure, forms, figureForms, figureWidths, room, fit: cellFit({ widths, figureWidths: figure ? figureWidths : null, room, figureRoom, fontPx, tall: !tight, shrink }) });
    }
    // The days' figures share one form, and the weeks' counts theirs.
    for (const week of [false, true]) {
      const like = cells.filter((c) => c.figure && c.cell.classList.contains('cal-week-cell') === week);
      commonForm(like.map((c) => ({ widths: c.figureWidths, room: c.fit.figureRoom, form: c.fit.figure }))).forEach((form, i) => { like[i].fit.figure = form; });
    }
    for (const { cell, amount, figure, forms, figureForms, fit } of cells) {
      // An amount whose shortest form does not fit at the least size is drawn at that size, centred over
      // the cell's side padding (and its borders, if need be) rather than cut; the count keeps to the
      // cell's inside.
      const snug = !fit.fits;
      writes.push(() => {
        if (cell.classList.contains('is-snug') !== snug) cell.classList.toggle('is-snug', snug);
        const shown = amount && /** @type {HTMLElement | null} */ (amount.firstElementChild);
        if (shown && forms.length) {
          if (shown.textContent !== forms[fit.form]) shown.textContent = forms[fit.form];
          // Rounded up, so that a figure held at the least size is not written a hair under it.
          const scale = fit.scale < 1 ? (Math.ceil(fit.scale * 1000) / 1000).toFixed(3) : '';
          if (amount.style.getPropertyValue('--fit') !== scale) amount.style.setProperty('--fit', scale);
        }
        if (figure) {
          const text = fit.figure >= 0 ? figureForms[fit.figure] : '';
          if (text && figure.textContent !== text) figure.textContent = text;
          if (figure.hidden !== !text) figure.hidden = !text;
        }
      });
    }
  }
  return writes.length ? () => writes.forEach((write) => write()) : undefined;
}

/** The calendars watched for their size, with the size each was fitted at. @type {WeakMap<Element, string>} */
const fittedSizes = new WeakMap();
/** @type {ResizeObserver | null} */
let calendarWatcher = null;

/**
 * Fits a calendar's cells again whenever the box it scrolls in changes size, whatever changed it (the
 * window, the widget library, the sidebar, a row's widths or height): its width sets the amounts' forms,
 * its height whether the counts have room in Customize mode.
 * @param {ParentNode} root
 */
function watchCalendars(root) {
  if (typeof ResizeObserver !== 'function') return;
  if (!calendarWatcher) {
    calendarWatcher = new ResizeObserver((entries) => {
      /** @type {Array<() => void>} */
      const writes = [];
      for (const entry of entries) {
        const size = `${entry.contentRect.width}x${entry.contentRect.height}`;
        if (fittedSizes.get(entry.target) === size) continue;
        fittedSizes.set(entry.target, size);
        const write = readCalendarFit(entry.target);
        if (write) writes.push(write);
      }
      writes.forEach((write) => write());
    });
  }
  for (const box of root.querySelectorAll('.calendar-scroll')) {
    if (!fittedSizes.has(box)) {
      fittedSizes.set(box, '');
      calendarWatcher.observe(box);
    }
  }
}

addHook('afterRenderRead', 'calendar-fit', () => {
  watchCalendars(document);
  return readCalendarFit();
});

/**
 * One day cell.
 * @param {{ day: number, key: string }} cell @param {any} reply @param {string} prefix @param {string} figure @param {string} todayKey
 * @param {number} peak  the month's largest absolute day P&L, for the colour strength
 */
function dayCellHtml(cell, reply, prefix, figure, todayKey, peak) {
  const trades = reply.calendarTrades || {};
  const days = reply.calendarDays || {};
  const pnl = Object.hasOwn(trades, cell.key) ? Number(trades[cell.key]) : null;
  const kind = dayCellKind(cell.key, pnl !== null, todayKey);
  if (kind === 'idle') return html`<div class="cal-cell idle"><span class="cal-day">${cell.day}</span></div>`;
  if (kind === 'open') {
    return html`<div class="cal-cell idle is-open-day" role="button" tabindex="0" aria-label="${formatDate(cell.key, 'longNoYear') + ': no trades. Open the day.'}" data-action="dw-cal-day" data-on-keydown="dw-cal-day-key" data-day="${cell.key}"><span class="cal-day">${cell.day}</span></div>`;
  }
  const info = Object.hasOwn(days, cell.key) ? days[cell.key] : null;
  const outcome = info && info.outcome;
  const text = calendarMoney(Number(pnl), prefix);
  const extra = info ? calendarFigureForms(info, figure) : [];
  const cls = classes('cal-cell', outcome === 'win' && 'profit-day', outcome === 'loss' && 'loss-day', outcome === 'breakeven' && 'flat-day');
  const strength = outcome === 'win' || outcome === 'loss' ? html` style="${'--day-strength:' + dayStrength(Number(pnl), peak, prefs.calendarScale === true)}"` : '';
  return html`<div class="${cls}"${strength} role="button" tabindex="0" aria-label="${dayAccessibleName(cell.key, text, info)}" data-action="dw-cal-day" data-on-keydown="dw-cal-day-key" data-day="${cell.key}"><span class="cal-day">${cell.day}</span>${amountHtml(classes('cal-pnl', outcomeTone(outcome)), Number(pnl), prefix)}${countHtml('cal-figure', extra)}</div>`;
}

/**
 * The week cell of a row.
 * @param {{ week: number, weekKey: string }} row @param {string[]} tradingDays @param {any} reply @param {string} prefix
 */
function weekCellHtml(row, tradingDays, reply, prefix) {
  const entry = (reply.calendarWeeks || {})[row.weekKey];
  const pnl = entry && Number.isFinite(Number(entry.pnl)) ? Number(entry.pnl) : 0;
  const count = entry && Number.isFinite(Number(entry.tradeCount)) ? Number(entry.tradeCount) : 0;
  const text = pnl === 0 ? '--' : calendarMoney(pnl, prefix);
  const tone = pnl === 0 ? 'muted' : pnlTone(pnl) || 'muted';
  const inner = html`<span class="cal-week-label">W${row.week}</span>${pnl === 0 ? html`<span class="${'cal-week-pnl ' + tone}">${text}</span>` : amountHtml('cal-week-pnl ' + tone, pnl, prefix)}${count > 0 ? countHtml('cal-week-count', tradeCountForms(count)) : ''}`;
  if (!tradingDays.length) return html`<div class="cal-week-cell">${inner}</div>`;
  return html`<div class="cal-week-cell clickable" role="button" tabindex="0" aria-label="${`Week ${row.week}: ${text}, ${count} trades`}" data-week-days="${tradingDays.join(',')}" data-action="dw-cal-week" data-on-keydown="dw-cal-week-key">${inner}</div>`;
}

/**
 * The month's grid cells after the weekday headers.
 * @param {number} year @param {number} month @param {any} reply @param {{ weekends: boolean, figure: string, todayKey: string, prefix: string }} options
 */
export function genCal(year, month, reply, options) {
  const trades = (reply && reply.calendarTrades) || {};
  const empty = html`<div class="cal-cell empty"></div>`;
  const peak = monthPeak(year, month, trades);
  return monthRows(year, month, options.weekends).map((row) => {
    const tradingDays = row.days.filter((d) => Object.hasOwn(trades, d.key)).map((d) => d.key);
    const cells = row.days.filter((d) => d.shown).map((d) => dayCellHtml(d, reply || {}, options.prefix, options.figure, options.todayKey, peak));
    return html`${Array(row.leading).fill(empty)}${cells}${Array(row.trailing).fill(empty)}${weekCellHtml(row, tradingDays, reply || {}, options.prefix)}`;
  });
}

/** The month's net P&L beside its title; a month without trades shows its total of 0. @param {any} reply @param {number} year @param {number} month @param {string} prefix */
function monthTotalHtml(reply, year, month, prefix) {
  const start = `${year}-${String(month + 1).padStart(2, '0')}-`;
  // The native month total where the reply has one (the same day sums, added exactly), else the days'.
  const bars = reply && reply.charts && reply.charts.monthlyBars;
  const native = bars && typeof bars === 'object' ? bars[start.slice(0, 7)] : undefined;
  const sum = new MoneySum();
  for (const [day, pnl] of Object.entries((reply && reply.calendarTrades) || {})) {
    if (day.startsWith(start) && Number.isFinite(Number(pnl))) sum.add(Number(pnl));
  }
  const total = typeof native === 'number' && Number.isFinite(native) ? native : sum.value();
  return html`<span class="${classes('cal-month-pnl', pnlTone(total))}" aria-label="${'Monthly P&L ' + calendarMoney(total, prefix)}">${calendarMoney(total, prefix)}</span>`;
}

export function calendarHtml() {
  const reply = workspaceSnapshot() || {};
  const at = state.currentDate instanceof Date ? state.currentDate : new Date();
  const year = at.getFullYear();
  const month = at.getMonth();
  const weekends = calendarShowsWeekends(year, month);
  const prefix = moneyPrefix(displayCurrency());
  const figure = normalizeCalendarFigure(prefs.calendarFigure);
  const headers = DOWS.filter((_, i) => weekends || i < 5).map((d) => html`<div class="cal-dow">${d}</div>`);
  const cells = genCal(year, month, reply, { weekends, figure, todayKey: localDayKey(), prefix });
  return html`<div class="calendar-scroll"><div class="cal-nav"><button type="button" class="cal-nav-btn" aria-label="Previous month" data-action="dw-cal-month" data-delta="-1">‹</button><span class="cal-month">${MONTHS[month]} ${year}${monthTotalHtml(reply, year, month, prefix)}</span><button type="button" class="cal-nav-btn" aria-label="Next month" data-action="dw-cal-month" data-delta="1">›</button></div><div class="${classes('cal-grid', !weekends && 'no-weekends')}">${headers}<div class="cal-dow cal-dow-week">Week</div>${cells}</div></div>`;
}

/** The display settings: which extra figure day cells show. */
export function calendarSettingsHtml() {
  const current = normalizeCalendarFigure(prefs.calendarFigure);
  const radios = Object.entries(CAL_FIGURES).map(([key, label]) => html`<label class="cal-figure-choice"><input type="radio" name="cal-figure" value="${key}" data-on-change="dw-cal-figure"${key === current ? html` checked` : ''}> ${label}</label>`);
  const tone = calendarTone(prefs.calendarTone);
  const palette = calendarPalette(prefs.calendarPalette);
  const colors = calendarColors(prefs.calendarColors);
  const choice = (/** @type {string} */ name, /** @type {string} */ key, /** @type {string} */ chosen, /** @type {string} */ label) => html`<label class="cal-figure-choice"><input type="radio" name="${name}" value="${key}" data-on-change="dw-cal-pref" data-pref="${name}"${key === chosen ? html` checked` : ''}> ${label}</label>`;
  const picker = (/** @type {'pos' | 'neg'} */ which, /** @type {string} */ label) => html`<label class="cal-figure-choice cal-color"><input type="color" value="${colors[which]}" aria-label="${label + ' colour'}" data-on-change="dw-cal-color" data-which="${which}"> ${label}</label>`;
  const colours = html`<div class="${'cal-settings-group' + (tone === 'off' ? ' is-off' : '')}"><p class="cal-settings-title">Colours</p>${tone === 'off' ? '' : html`${CALENDAR_PALETTES.map(([key, label]) => choice('calendarPalette', key, palette, label))}${palette === 'custom' ? html`${picker('pos', 'Profit days')}${picker('neg', 'Loss days')}` : ''}<label class="cal-figure-choice"><input type="checkbox" class="cal-scale" data-on-change="dw-cal-scale"${prefs.calendarScale === true ? html` checked` : ''}> Stronger colour on bigger days</label>`}</div>`;
  return html`<div class="cal-settings" role="group" aria-labelledby="cal-settings-title"><p id="cal-settings-title" class="cal-settings-title">Day cells also show</p>${radios}<p class="cal-settings-note">Daily P&amp;L is always shown. Saved on this device.</p><div class="cal-settings-group"><p class="cal-settings-title">Day colour</p>${CALENDAR_TONES.map(([key, label]) => choice('calendarTone', key, tone, label))}</div>${colours}<div class="cal-settings-group"><p class="cal-settings-title">Days</p><label class="cal-figure-choice"><input type="checkbox" class="cal-weekends" data-on-change="dw-cal-weekends"${weekendsOn() ? html` checked` : ''}> Show weekends</label><p class="cal-settings-note">Also for This week and daily goals (Edit goals). A month or week with weekend trades still shows its weekends.</p></div></div>`;
}

/** The calendar in its day colours: the tone, the palette and the custom pair on one wrapper. */
function tintedCalendarHtml() {
  const tone = calendarTone(prefs.calendarTone);
  const palette = calendarPalette(prefs.calendarPalette);
  const colors = calendarColors(prefs.calendarColors);
  const style = palette === 'custom' ? `--cal-pos:${colors.pos};--cal-neg:${colors.neg}` : '';
  return html`<div class="${classes('cal-tint', 'tone-' + tone, 'palette-' + palette, prefs.calendarScale === true && 'is-scaled')}" style="${style}">${calendarHtml()}</div>`;
}

/**
 * Stores one calendar display preference and draws again, the settings panel staying open with the
 * focus on the changed control.
 * @param {string} key @param {unknown} value @param {string} focus
 */
export function setCalendarPref(key, value, focus) {
  prefs[key] = value;
  savePrefs();
  redrawWidget('calendar', { focus, panelPart: ['.cal-settings', calendarSettingsHtml] });
}

/** Stores the extra figure of day cells; any other value is ignored. @param {string} value */
export function setCalendarFigure(value) {
  if (!Object.hasOwn(CAL_FIGURES, value)) return;
  prefs.calendarFigure = value;
  savePrefs();
  state.restoreFocus = `input[name="cal-figure"][value="${value}"]`;
  render('filters');
}

/**
 * Stores whether weekends show (one setting for the calendar, the week chart and the daily goals). A
 * refused save changes nothing: the error is shown and the drawing keeps the stored choice.
 * @param {boolean} on @param {HTMLInputElement} [box] the tick box that asked, set back on a refusal
 */
export async function setWeekends(on, box) {
  try {
    await invoke('save_user_setting', { key: 'dailyGoalsWeekends', value: on === true });
  } catch (error) {
    if (box) box.checked = weekendsOn();
    showError(error);
    return;
  }
  for (const reply of new Set([snapshot.full, snapshot.view])) {
    if (reply && typeof reply === 'object') reply.settings = { ...(reply.settings || {}), dailyGoalsWeekends: on === true };
  }
  state.restoreFocus = '.cal-weekends';
  render('filters');
}

/** @param {Event} event */
const activates = (event) => event instanceof KeyboardEvent && (event.key === 'Enter' || event.key === ' ');

defineWidget('calendar', {
  title: 'Trading calendar',
  catalog: { category: 'P&L', description: 'The month day by day, with each week\'s total.' },
  body: () => tintedCalendarHtml(),
  settings: () => calendarSettingsHtml(),
  // A calendar drawn on its own (a month step, a setting) is fitted and watched as it comes.
  mounted: (element) => watchCalendars(element),
});

defineActions({
  'dw-cal-month': (element) => {
    state.restoreFocus = `.cal-nav-btn[data-delta="${element.dataset.delta}"]`;
    changeMonth(Number(element.dataset.delta));
  },
  'dw-cal-day': (element) => openEntry('openDayOverview', String(element.dataset.day)),
  'dw-cal-day-key': (element, event) => {
    if (!activates(event)) return undefined;
    event.preventDefault();
    return openEntry('openDayOverview', String(element.dataset.day));
  },
  'dw-cal-week': (element) => openEntry('openWeekOverview', String(element.dataset.weekDays || '').split(',').filter(Boolean)),
  'dw-cal-week-key': (element, event) => {
    if (!activates(event)) return undefined;
    event.preventDefault();
    return openEntry('openWeekOverview', String(element.dataset.weekDays || '').split(',').filter(Boolean));
  },
  'dw-cal-weekends': (element) => setWeekends(/** @type {HTMLInputElement} */ (element).checked, /** @type {HTMLInputElement} */ (element)),
  'dw-cal-figure': (element) => setCalendarFigure(/** @type {HTMLInputElement} */ (element).value),
  'dw-cal-pref': (element) => {
    const key = element.dataset.pref === 'calendarPalette' ? 'calendarPalette' : 'calendarTone';
    const value = key === 'calendarPalette' ? calendarPalette(/** @type {HTMLInputElement} */ (element).value) : calendarTone(/** @type {HTMLInputElement} */ (element).value);
    setCalendarPref(key, value, `input[name="${key}"][value="${value}"]`);
  },
  'dw-cal-scale': (element) => setCalendarPref('calendarScale', /** @type {HTMLInputElement} */ (element).checked, '.cal-scale'),
  'dw-cal-color': (element) => {
    const which = element.dataset.which === 'neg' ? 'neg' : 'pos';
    const value = /** @type {HTMLInputElement} */ (element).value;
    if (!isCalendarColor(value)) return;
    setCalendarPref('calendarColors', { ...calendarColors(prefs.calendarColors), [which]: value }, `input[type="color"][data-which="${which}"]`);
  },
});
