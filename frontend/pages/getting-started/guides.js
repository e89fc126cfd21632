// The guides that the Getting started steps run: one chapter each, pointing at the live pages, plus the
// step after a guided import and the welcome card. A step whose element our pages do not show is
// skipped by the guide engine.

import { prefs } from '../../core/prefs.js';
import { snapshot, state } from '../../core/state.js';
import { imp } from '../../dialogs/import/state.js';
import { firstTrade, findButton, navTab } from '../../tour/engine.js';
import { setCustomizing } from '../dashboard/customize.js';
import { editState } from '../dashboard/widget-frame.js';
import { goalsEditor } from '../goals/dialog.js';
import { goalsState } from '../goals/state.js';
import { journalIndex } from '../journal/model.js';
import { jc } from '../journal/session-state.js';
import { listedTrades, tradesView } from '../trades/model.js';
import { tradeDayKey } from '../../core/format.js';
import { openEntry } from '../../core/registry.js';
import { firstName, plainObject } from './model.js';

/** @typedef {import('../../tour/steps.js').TourStep} TourStep */
/** @typedef {import('../../tour/steps.js').TourChapter} TourChapter */

/** @param {string} selector */
const openDialogWith = (selector) => Boolean(document.querySelector(`dialog[open]${selector}`));

/** The first of the elements matching a selector that is shown. @param {string} selector */
function firstShown(selector) {
  return [...document.querySelectorAll(selector)].find((el) => {
    const r = el.getBoundingClientRect();
    return r.width > 1 && r.height > 1;
  }) || null;
}

/** The recorded dashboard parts of the `gettingStarted` setting. @param {string} part */
function recorded(part) {
  const setting = plainObject(snapshot.full && snapshot.full.settings && snapshot.full.settings.gettingStarted);
  return plainObject(setting.dashboard)[part] === true;
}

/**
 * A guide's first step: the page's entry in the sidebar, until that page is shown; Customize mode is
 * left first when it is on and another page is to be shown.
 * @param {string} key @param {string} title @param {string} text
 * @returns {TourStep}
 */
function pageStep(key, title, text) {
  return {
    target: navTab(key), title, text, pauseMs: 0,
    before: () => {
      if (editState.editing && state.tab !== key) setCustomizing(false);
    },
    action: () => state.tab === key,
  };
}

/** The first frame eye of the grid that lies wholly in view below the top bar and the pinned dock. */
function eyeInView() {
  const eyes = [...document.querySelectorAll('.dashboard-grid .frame-toggle')];
  if (!eyes.length) return null;
  let top = 0;
  for (const bar of document.querySelectorAll('.qm-topbar')) top = Math.max(top, bar.getBoundingClientRect().bottom);
  const dock = document.querySelector('.edit-dock-pinned');
  if (dock instanceof HTMLElement && !dock.hidden) top = Math.max(top, dock.getBoundingClientRect().bottom);
  const bottom = (window.innerHeight || 800) - 8;
  return eyes.find((eye) => {
    const r = eye.getBoundingClientRect();
    return r.top >= top + 8 && r.bottom <= bottom && r.width > 0;
  }) || eyes[0];
}

function framelessKey() {
  const map = plainObject(prefs.frameless);
  return JSON.stringify(Object.keys(map).filter((id) => map[id]).sort());
}

/** @returns {TourChapter} */
function dashboardGuide() {
  return { name: 'Dashboard', steps: [
    pageStep('overview', 'Dashboard', 'Click Dashboard in the sidebar.'),
    { intro: true, title: 'Your dashboard', text: 'Everything about your trading in one place. Move, resize and swap widgets until it fits how you trade.' },
    { target: '.qm-topbar .account-switch', title: 'Accounts', text: 'Create an account, switch between accounts, or view all of them together.' },
    { target: '.page-heading .filter-bar', title: 'Filters', text: 'Narrow everything on the page by time range, strategy and confluences.' },
    { target: '.activity-rail', title: 'Right sidebar', text: "Widgets here are shown on every page. It's optional: hide it with the icon at its top." },
    { target: findButton('.qm-topbar button', 'Appearance'), title: 'Appearance', text: 'Pick your colours, background, fonts and sizes.' },
    { target: '.qm-sidebar .sidebar-user, .qm-sidebar .sidebar-bottom', title: 'Settings', text: 'Bottom left: your level and achievements, and the gear for settings: back up and restore, export your data.' },
    { target: '.qm-sidebar .feedback-tab', title: 'Feedback', text: 'Found a bug or missing a feature? Tell us here; it shapes the next update.' },
    { target: '.page-heading .heading-customize', title: 'Customize', text: 'Click Customize to start arranging your dashboard.',
      before: () => {
        const main = document.querySelector('.qm-workspace, .qm-main');
        if (main && !editState.editing) main.scrollTop = 0;
        if (!editState.editing) window.scrollTo(0, 0);
      },
      action: () => editState.editing },
    { target: () => firstShown('.edit-dock-pinned:not([hidden]) .layout-choices, .edit-dock .layout-choices'), title: 'Switch layouts', text: 'Pick a different layout. Each one is a starting point you can change.', action: () => recorded('layout') },
    { target: () => firstShown('.dashboard-grid .widget-remove'), title: 'Remove a widget', text: "Remove a widget you don't need with its ×.", action: () => recorded('remove') },
    { target: '.widget-library', title: 'Add a widget', text: 'Drag a widget from the library onto the dashboard, or click it to add it.',
      waitFor: () => editState.editing && !document.querySelector('.widget-library'), action: () => recorded('add') },
    { target: () => [document.querySelector('.dashboard-grid > .width-handle'), document.querySelector('.dashboard-grid > .height-handle')], title: 'Resize a widget',
      text: 'Drag the bar between two widgets to change their widths, or the bar under a widget to change its height.', action: () => recorded('resize') },
    { target: eyeInView, title: 'Hide a card frame', text: 'Click the eye on a widget to hide its card frame, for a cleaner look. Click it again to bring the frame back.',
      start: framelessKey, action: (/** @type {string} */ before) => framelessKey() !== before },
    { target: () => firstShown('.edit-dock-pinned:not([hidden]) [data-action="dash-layouts-dialog"], .edit-dock [data-action="dash-layouts-dialog"]'), title: 'Save your layout',
      text: 'Like this arrangement? Save it as a layout of your own to come back to it any time.' },
    { target: () => firstShown('.edit-dock-pinned:not([hidden]) [data-action="dash-done"], .edit-dock [data-action="dash-done"]'), title: 'Done', text: 'Click Done editing. Your dashboard is saved.', action: () => !editState.editing },
  ] };
}

/** @returns {TourChapter} */
function tradesGuide() {
  // Selecting needs a trade on the list: on a first run the chapter goes without that step, so its
  // counter counts the steps the user is shown.
  const select = listedTrades(tradesView()).length > 0
    ? [{ target: firstTrade, title: 'Select trades', text: 'Tick trades to select them, then journal, edit or delete them, or add a screenshot.' }]
    : [];
  return { name: 'Trades', steps: [
    pageStep('trades', 'Trades', 'Click Trades in the sidebar.'),
    { intro: true, title: 'Your trades', text: "Every trade you take, with its journal status and screenshots. Let's bring yours in." },
    ...select,
    { target: '.qm-topbar [data-action="import-open"]', title: 'Add trades', text: 'Click Add trades to bring in the trades from your platform.', action: () => openDialogWith('.importer-dialog') },
    { target: 'dialog.importer-dialog[open] .import-drop', title: 'Your export file',
      text: "Drop your platform's export file here, or click to choose it: CSV, Excel or an MT5 report. Duplicates are skipped, and Undo on the import screen removes a whole import again.",
      start: () => imp.fileName || '',
      action: (/** @type {string} */ before) => {
        if ((imp.fileName || '') !== before) {
          guideFlags.importGuided = true;
          return true;
        }
        return !openDialogWith('.importer-dialog');
      } },
  ] };
}

/** @returns {TourChapter} */
function afterImportGuide() {
  return { name: 'Trades', steps: [
    { target: findButton('dialog.importer-dialog[open] button', 'Done'), title: 'Trades imported', text: 'Click Done. Journalling your trades is a step of its own, coming up.',
      action: () => !openDialogWith('.importer-dialog') },
  ] };
}

/** @returns {TourChapter} */
function strategiesGuide() {
  // The compare switch exists once a strategy does: on a first run "Compare" follows the strategy the
  // guide has the user make, otherwise it comes second. The chapter holds it once, so its counter counts
  // the steps the user is shown.
  const compare = { target: '[data-action="sp-compare-toggle"]', title: 'Compare', text: 'Compare strategies and confluences side by side.' };
  const firstRun = strategyCount() === 0;
  const steps = [
    pageStep('strategies', 'Strategies', 'Click Strategies in the sidebar: how each strategy performs, and which confluences make it work.'),
    { target: () => firstShown('[data-action="sp-new"]'), title: 'New strategy', text: 'Click New strategy to add a setup you trade. Tag it on your trades to follow its results.', action: () => openDialogWith('.sb-dialog') },
    { target: 'dialog.sb-dialog[open] .sb-name', title: 'Name it', text: 'Name the setup, for example “Opening range breakout”, then press Enter or click Next.',
      action: () => Boolean(document.querySelector('dialog.sb-dialog[open] .sb-condition-input')) || !openDialogWith('.sb-dialog') },
    { target: () => [document.querySelector('dialog.sb-dialog[open] .sb-add'), document.querySelector('dialog.sb-dialog[open] .sb-suggestions')], title: 'Its confluences', tryIt: true,
      text: "Add the conditions you check before you take it, or pick a suggestion. You'll tick them on every journal card. Click Next once they're in." },
    { target: 'dialog.sb-dialog[open] [data-sb="save"]', title: 'Add it', text: 'Click Add strategy. The Strategies page then shows which setups pay off.',
      action: () => Boolean(document.querySelector('dialog.sb-dialog[open] .sb-finale')) || !openDialogWith('.sb-dialog') },
  ];
  if (!firstRun) {
    steps.splice(1, 0, compare);
    return { name: 'Strategies', steps };
  }
  steps.push({ ...compare, target: () => (openDialogWith('.sb-dialog') ? null : document.querySelector('[data-action="sp-compare-toggle"]')),
    // Held while the builder shows its finale and while the page has still to draw the new strategy.
    waitFor: () => state.tab === 'strategies' && (openDialogWith('.sb-dialog')
      || Boolean(document.querySelector('.sp-loading') || (document.querySelector('.sp-first-run') && strategyCount() > 0))) });
  return { name: 'Strategies', steps };
}

function strategyCount() {
  const list = snapshot.full && snapshot.full.strategies;
  return Array.isArray(list) ? list.length : 0;
}

function dailyGoalsOpen() {
  if (!openDialogWith('.goals-dialog')) openEntry('openGoalsDialog', 'daily');
}

function customDailyGoal() {
  const goals = goalsState.status && Array.isArray(goalsState.status.goals) ? goalsState.status.goals : [];
  return goals.some((/** @type {any} */ g) => g && (g.kind === 'custom' || g.custom === true) && g.enabled && g.period === 'daily');
}

/** @returns {TourChapter} */
function goalsGuide() {
  return { name: 'Goals', steps: [
    pageStep('journal', 'Journal', 'Click Journal in the sidebar: where you journal each trade, tick off your habits and look back on your day, week and month.'),
    { target: () => firstShown('[data-widget="j-today"], .tp-col'), title: 'Habits and goals', text: 'Tick off today\'s habits and goals here.' },
    { target: () => firstShown('.tp-edit, [data-action="goals-open-dialog"]'), title: 'Edit goals', text: 'Click here to add or change your habits and goals.', action: () => openDialogWith('.goals-dialog') },
    { target: 'dialog.goals-dialog[open] .gd-tabs', title: 'Daily, weekly and monthly', before: dailyGoalsOpen, text: 'Switch between these tabs to set goals for the day, the week or the month.' },
    { target: 'dialog.goals-dialog[open] .gd-suggestions', title: 'Suggestions', tryIt: true, text: 'Every period comes with ready-made goals. Click + to add one.' },
    { target: () => document.querySelector('dialog.goals-dialog[open] .gd-add-row input') || document.querySelector('dialog.goals-dialog[open] .gd-add'),
      before: () => {
        dailyGoalsOpen();
        if (goalsEditor.tab !== 'daily') openEntry('openGoalsDialog', 'daily');
      },
      title: 'Add a daily goal', text: 'On the Daily tab, add a goal of your own, for example “No trades in the first 5 minutes”, and press Enter.', action: customDailyGoal },
    { target: 'dialog.goals-dialog[open] .gd-head .dialog-close', title: 'All set', text: 'Close Edit goals with the × or by clicking outside it.', action: () => !openDialogWith('.goals-dialog') },
  ] };
}

function trackedKey() {
  return JSON.stringify(snapshot.full && snapshot.full.settings ? snapshot.full.settings.trackedMistakes : null);
}

/** @returns {TourChapter} */
function mistakesGuide() {
  return { name: 'Mistakes', steps: [
    pageStep('mistakes', 'Mistakes', 'Click Mistakes in the sidebar.'),
    { target: '.mp-track', title: 'Tag your mistakes', tryIt: true, start: trackedKey, ready: (/** @type {string} */ before) => trackedKey() !== before,
      text: "We've ticked three to start. Tick the mistakes you make most often, untick the rest, or add your own. You'll tag these on each trade's journal card. Click Next when you're done." },
    { target: () => firstShown('.mp-by, .mc-widget'), title: 'What they cost', text: 'Once you tag mistakes when journalling, this shows what each one costs you.' },
  ] };
}

const journalCardOpen = () => Boolean(document.querySelector('dialog[open] .jc-window'));

/** The latest trading day that still has a trade to journal, else the latest trading day, else empty. */
function latestJournalDay() {
  const { waiting, days } = journalIndex(snapshot.full);
  const keys = waiting.length ? waiting.map((row) => tradeDayKey(row)) : [...days.keys()];
  return keys.filter(Boolean).sort().pop() || '';
}

/** @returns {TourChapter} */
function journalGuide() {
  let sessionOpened = false;
  return { name: 'Journal', steps: [
    pageStep('journal', 'Journal', 'Click Journal in the sidebar.'),
    { target: () => firstShown('[data-widget="j-todo"]'), title: 'Trades to journal', text: 'Trades waiting for a journal entry: one quick card per trade, with the strategy, how you felt and any mistakes.' },
    { target: () => firstShown('.journal-fields-edit'), title: 'What you journal', text: 'Click Edit to choose what the journal card asks for every trade.', action: () => openDialogWith('.journal-fields-dialog') },
    { target: 'dialog.journal-fields-dialog[open]', title: 'Your journal card', tryIt: false,
      text: 'Strategy, your plan, how you felt and mistakes are always asked. Turn the rest on or off, or add exit reasons and market conditions of your own. Click Done when it fits.',
      action: () => !openDialogWith('.journal-fields-dialog'), corner: true },
    { target: () => firstShown('[data-action="jn-journal"], [data-action="jw-journal"]'), title: 'Journal now', text: 'Click Journal now to start.', action: journalCardOpen },
    { target: 'dialog[open] .jc-window', corner: true, title: 'Journal this trade',
      // Reached without the card open (the step before was skipped): the guide opens the day itself,
      // once, and asks for that day's recap.
      before: () => {
        if (sessionOpened || journalCardOpen()) return;
        const day = latestJournalDay();
        if (!day) return;
        sessionOpened = true;
        jc.recapDay = day;
        openEntry('openJournalSession', day);
      },
      text: 'A few quick answers per trade: did you follow your plan, how was your execution, and any mistakes. Then Save to go on to the next trade. Journal every trade of the day to finish this step.',
      action: () => !journalCardOpen() || Boolean(document.querySelector('dialog[open] .jc-window.stage-summary, dialog[open] .jc-window.stage-done')) },
    { target: 'dialog[open] .jc-window [data-done]', title: 'Day journalled', text: 'Click Done. The daily recap is the next step.',
      waitFor: () => journalCardOpen() && !document.querySelector('dialog[open] .jc-window [data-done]'), action: () => !journalCardOpen() },
  ] };
}

const detailOpen = () => openDialogWith('.trade-detail-dialog');
const viewInShowcase = () => document.querySelector('dialog.trade-detail-dialog[open] [data-open-showcase]');

/** @returns {TourChapter} */
function cardGuide() {
  return { name: 'Trading card', steps: [
    pageStep('trades', 'Trades', 'Click Trades in the sidebar.'),
    { target: () => {
      const row = firstTrade();
      if (!row) return null;
      return row.matches('[data-action="trades-open"]') ? row : row.querySelector('[data-action="trades-open"]') || row;
    }, title: 'Pick a trade', text: 'Click a trade worth keeping to open it.', waitFor: () => state.tab === 'trades' && !firstTrade(), action: detailOpen },
    { target: 'dialog.trade-detail-dialog[open] .td-showcase', title: 'Your trading card', text: "Here's the trade as a card. Click Add to Showcase to keep it.",
      action: () => !detailOpen() || Boolean(viewInShowcase()) },
    { target: viewInShowcase, title: 'In your Showcase',
      text: 'Click View in Showcase: there you choose what the card shows and its style, and save it as a PNG.', action: () => state.tab === 'showcase' || !detailOpen() },
  ] };
}

const recapOpen = () => Boolean(document.querySelector('dialog.recap-dialog[open], dialog[open] .rf'));

/** @returns {TourChapter} */
function recapGuide() {
  return { name: 'Recaps', steps: [
    pageStep('journal', 'Journal', 'Click Journal in the sidebar.'),
    { target: () => firstShown('.tp-recaps, .rcp-list'), title: 'Recaps', text: 'Walk through your day, week and month: what worked and what to change.' },
    { target: () => firstShown('.rcp-write'), title: 'Write recap', text: 'Click Write recap to close the day.', action: recapOpen },
    { note: true, title: 'Close the day', text: 'First your day replays, then a few short questions: what went well, what to improve and a focus for tomorrow. Every question can be skipped.',
      start: () => recapOpenedOnce(), action: () => !recapOpen() },
  ] };
}

/** Opens the daily recap when none is open, so the note has something to wait for. */
function recapOpenedOnce() {
  if (recapOpen()) return true;
  // Pressed as the trader would press it, so the recap gives the focus back to its card when it closes.
  const write = /** @type {HTMLElement | null} */ (firstShown('.rcp-write'));
  write?.focus({ preventScroll: true });
  write?.click();
  return recapOpen();
}

/** Flags the guides set for the page: a file chosen during the import guide. */
export const guideFlags = { importGuided: false };

/** The guide of a step, or null. @param {string} id */
export function guideFor(id) {
  switch (id) {
    case 'make-it-yours': return dashboardGuide();
    case 'first-import': return tradesGuide();
    case 'after-import': return afterImportGuide();
    case 'first-strategy': return strategiesGuide();
    case 'goal-setter': return goalsGuide();
    case 'mistake-tags': return mistakesGuide();
    case 'first-entry': return journalGuide();
    case 'first-card': return cardGuide();
    case 'day-one': return recapGuide();
    default: return null;
  }
}

/** The one-card welcome, greeting the user by the first word of the stored name. @param {unknown} displayName */
export function welcomeGuide(displayName) {
  const first = firstName(displayName);
  return { name: 'Welcome', steps: [{
    intro: true,
    title: first ? `Welcome to Quillmark, ${first}!` : 'Welcome to Quillmark!',
    text: "We recommend starting with these steps. By the end, your journal is set up and you'll know your way around. Click any step to start with it.",
  }] };
}
