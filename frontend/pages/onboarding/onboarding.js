// The first-start questions: a full-window dialog that asks one question per screen, saves each answer
// as the user continues (user settings, the account commands, the device preferences), and ends on a
// short summary before the getting-started page. The same dialog serves Revisit setup from My
// workspace, with the answers filled in, updating the same account and deleting nothing.

import { defineActions } from '../../core/actions.js';
import { errorText, rememberOpener } from '../../core/dialogs.js';
import { holdWhile } from '../../core/focus.js';
import { readTypedNumber } from '../../core/format.js';
import { classes, html, raw, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook, openEntry, runHooks } from '../../core/registry.js';
import { accountDisplayName, knownAccounts, render, snapshot, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot, switchTab } from '../../frame/frame.js';
import { useOnboardingRules } from '../../dialogs/account-setup.js';
import { COMMON_CURRENCIES, IMPORT_ZONES, accountEntry, otherZonesHtml, zoneLabel } from '../../dialogs/accounts/records.js';
import { RULE_EDITOR_TYPES, accountRuleRowHtml, collectAccountRuleDrafts, currentAccountRules, defaultAccountRule, setRuleCardEnabled } from '../../dialogs/accounts/rules-editor.js';
import { LAYOUT_PRESETS } from '../dashboard/catalog.js';
import { beginEnter } from '../dashboard/entrance.js';
import { applyOnboardingLayout } from '../dashboard/layouts.js';
import { reducedMotion } from '../../core/motion.js';
import {
  ACCOUNT_TYPES, LAYOUT_CHOICES, MARKETS, MESSAGES, NAME_LIMIT, ONBOARDING_RULE_KINDS, ONBOARDING_SECTIONS, PROP_SIZES,
  QUESTION_SCREENS, SCREEN_SECTION, accountNameOrDefault, accountWords, answerProblem, breakevenRange, cleanMarkets, cleanText,
  firstRunOf, firstStep, firstWord, marketDayStart, profileOf, propRules, rulesByKind, rulesProblem, sameMembers, savedLayoutAnswer,
  savedRuleKinds, summaryLines, tradesInReply,
} from './model.js';

/**
 * @typedef {object} Draft
 * @property {string} name
 * @property {string[]} markets
 * @property {string} accountName
 * @property {string} accountType
 * @property {number | null} balance
 * @property {string} currency
 * @property {string} zone
 * @property {string} trackBreakeven
 * @property {number | null} breakeven
 * @property {string} layout
 * @property {string} [balanceText]    the balance field's text as typed, shown again when it reads as no number
 * @property {string} [breakevenText]  the same for the breakeven range
 */

/** The state of the dialog. */
export const ob = {
  open: false,
  step: 'begin',
  /** @type {Draft} */
  draft: emptyDraft(),
  checked: false,
  revisit: false,
  status: '',
  statusError: false,
  loadingMs: 3000,
  /** @type {ReturnType<typeof setTimeout> | null} */
  autoTimer: null,
  /** a save is running: Continue, Enter and the auto-advance wait for it */
  saving: false,
  /** moves on with every opening and closing; a save that ends in another one moves no screen */
  generation: 0,
  /** stored data changed while open: the replies are read again when the dialog closes */
  dirty: false,
  /** the welcome's entrance plays once per page load */
  entered: false,
  /** a new layout answer still to be laid out on the dashboard */
  layoutDue: '',
};

/** @returns {Draft} */
function emptyDraft() {
  return { name: '', markets: [], accountName: '', accountType: '', balance: null, currency: 'USD', zone: 'local', trackBreakeven: '', breakeven: null, layout: '' };
}

const WORD = raw('<span class="qm-word">quill<span>mark</span></span>');

// ---- settings and the profile ----

/** The settings of the reply the page holds (an object put in place when missing). */
function settings() {
  const full = snapshot.full;
  if (!full) return {};
  if (!full.settings || typeof full.settings !== 'object') full.settings = {};
  return full.settings;
}

/** The onboarding profile the page holds. */
export function onboardingProfile() {
  return profileOf(snapshot.full && snapshot.full.settings);
}

/** The profile's rules by kind, for account set-up's prefill. */
export function onboardingRules() {
  return rulesByKind(onboardingProfile());
}

/** The number of trades in every account, trades without one included. */
export function workspaceTradeCount() {
  return tradesInReply(snapshot.full);
}

/**
 * Stores a user setting, then keeps it in the settings the page holds.
 * @param {string} key @param {unknown} value
 */
export async function saveSetting(key, value) {
  await invoke('save_user_setting', { key, value });
  settings()[key] = value;
}

/** The profile writes, one after another. @type {Promise<unknown>} */
let profileWrites = Promise.resolve();

/**
 * Merges members into the profile and stores it whole. Writes run one after another, each merging into
 * the profile as the one before it left it, so a save still running when Skip setup writes its status
 * cannot store the profile without it.
 * @param {Record<string, unknown>} changes
 */
export function saveOnboardingProfile(changes) {
  const write = profileWrites.then(() => saveSetting('onboarding', { ...onboardingProfile(), ...changes }));
  profileWrites = write.catch(() => {});
  return write;
}

/** The id of the account onboarding made, while it exists. */
export function onboardingAccountId() {
  const id = onboardingProfile().accountId;
  return typeof id === 'string' && id && knownAccounts().some((a) => a.id === id) ? id : '';
}

/** Whether this is a first start: a reply, no trades anywhere, no onboarding status. */
export function isFirstRun() {
  return firstRunOf(snapshot.full);
}

/** Changes a member of the account entry the page holds, so the next screen reads the new value. @param {string} id @param {Record<string, unknown>} changes */
function patchAccount(id, changes) {
  const full = snapshot.full;
  if (!full || !Array.isArray(full.accounts)) return;
  full.accounts = full.accounts.map((/** @type {any} */ a) => (a && a.id === id ? { ...a, ...changes } : a));
}

// ---- the answers on screen ----

function fillDraft() {
  ob.draft = storedDraft();
}

/** The answers as stored: the settings, the profile and the onboarding account. @returns {Draft} */
function storedDraft() {
  const s = snapshot.full && snapshot.full.settings;
  const profile = onboardingProfile();
  const id = onboardingAccountId();
  const entry = id ? accountEntry(id) : null;
  const stored = (/** @type {string} */ key) => (typeof profile[key] === 'string' ? profile[key] : '');
  const balance = entry && typeof entry.startingBalance === 'number' ? entry.startingBalance
    : typeof profile.balance === 'number' && Number.isFinite(profile.balance) ? profile.balance : null;
  return {
    name: s && typeof s.displayName === 'string' ? s.displayName : '',
    markets: cleanMarkets(profile.markets),
    accountName: entry ? accountDisplayName(id) : stored('accountName'),
    accountType: profile.accountType === 'prop' || profile.accountType === 'personal' ? profile.accountType : '',
    balance,
    currency: entry && entry.currency ? String(entry.currency) : /^[A-Z]{3}$/.test(stored('currency')) ? stored('currency') : 'USD',
    zone: entry && typeof entry.fileTimezone === 'string' && entry.fileTimezone ? entry.fileTimezone : stored('zone') || 'local',
    trackBreakeven: typeof profile.breakeven === 'number' ? (profile.breakeven > 0 ? 'yes' : profile.breakeven === 0 ? 'no' : '') : '',
    breakeven: typeof profile.breakeven === 'number' && profile.breakeven > 0 ? profile.breakeven : null,
    layout: savedLayoutAnswer(profile),
  };
}

/** @type {Record<string, Array<keyof Draft>>} the answers each question sets */
const SCREEN_ANSWERS = {
  name: ['name'], markets: ['markets'], accountName: ['accountName'], accountType: ['accountType'],
  balance: ['balance', 'balanceText', 'currency'], timezone: ['zone'], rules: [], breakeven: ['trackBreakeven', 'breakeven', 'breakevenText'],
  layout: ['layout'],
};

/**
 * Puts a question's answers back as they are stored, so what was picked or typed on a skipped screen is
 * neither applied at the end nor named by the summary and the later titles.
 * @param {string} step
 */
function keepStoredAnswers(step) {
  const stored = storedDraft();
  /** @type {Record<string, unknown>} */
  const draft = ob.draft;
  for (const key of SCREEN_ANSWERS[step] || []) draft[key] = stored[key];
}

/** Reads the fields of the screen on show into the answers. */
function readScreen() {
  const dialog = onboardingDialog();
  if (!dialog) return;
  const field = (/** @type {string} */ id) => /** @type {HTMLInputElement | null} */ (dialog.querySelector('#' + id));
  const d = ob.draft;
  if (ob.step === 'name' && field('ob-name')) d.name = /** @type {HTMLInputElement} */ (field('ob-name')).value;
  if (ob.step === 'accountName' && field('ob-account-name')) d.accountName = /** @type {HTMLInputElement} */ (field('ob-account-name')).value;
  if (ob.step === 'balance') {
    const balance = field('ob-balance');
    if (balance) {
      d.balance = readTypedNumber(balance);
      d.balanceText = balance.value;
    }
    const currency = field('ob-currency');
    if (currency) d.currency = currency.value;
  }
  if (ob.step === 'timezone' && field('ob-zone')) d.zone = /** @type {HTMLInputElement} */ (field('ob-zone')).value || 'local';
  const range = ob.step === 'breakeven' ? field('ob-range') : null;
  if (range) {
    d.breakeven = readTypedNumber(range);
    d.breakevenText = range.value;
  }
}

// ---- drawing ----

/**
 * An amount field's text: the number read, else what was typed (a refused or unreadable text comes back
 * as it was after Back). @param {number | null} value @param {string | undefined} typed
 */
function typedValue(value, typed) {
  return value !== null && Number.isFinite(value) ? String(value) : typed || '';
}

function onboardingDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('onboarding'));
}

function ensureDialog() {
  let dialog = onboardingDialog();
  if (dialog) return dialog;
  dialog = document.createElement('dialog');
  dialog.id = 'onboarding';
  dialog.className = 'onboarding-dialog';
  dialog.setAttribute('aria-labelledby', 'ob-title');
  // Escape does not leave the questions: Skip setup and Close do.
  dialog.addEventListener('cancel', (event) => event.preventDefault());
  // The close event comes a task after the closing: one for a dialog already opened again is stale.
  dialog.addEventListener('close', () => {
    if (dialog.open) return;
    ob.open = false;
    document.documentElement.classList.remove('is-onboarding');
  });
  dialog.addEventListener('change', (event) => {
    const target = /** @type {HTMLElement} */ (event.target);
    if (target.matches('[data-rule-enabled]')) {
      const card = target.closest('.rule-card');
      if (card instanceof HTMLElement) setRuleCardEnabled(card, /** @type {HTMLInputElement} */ (target).checked);
    }
  });
  document.body.appendChild(dialog);
  return dialog;
}

const ACCOUNT = () => accountWords(ob.draft.accountName);
const FIRST = () => firstWord(ob.draft.name);
const isProp = () => ob.draft.accountType === 'prop';

/** @param {boolean} on @param {string} action @param {string} value @param {unknown} label @param {string} note @param {unknown} [icon] */
function choiceCard(on, action, value, label, note, icon = '') {
  return html`<button type="button" class="${classes('ob-card', on && 'is-on')}" aria-pressed="${String(on)}" data-action="${action}" data-value="${value}">${icon}<b>${label}</b><small>${note}</small></button>`;
}

/** @type {Record<string, string>} */
const MARKET_ICONS = {
  futures: 'M8 4v16 M16 4v16 M6 8h4v6H6z M14 10h4v5h-4z',
  forex: 'M4 8h14l-3-3 M20 16H6l3 3',
  stocks: 'M3 17l6-6 4 4 8-8 M15 7h6v6',
  crypto: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M10 7v10 M10 7h3a2 2 0 0 1 0 4h-3 M10 11h3.5a2 2 0 0 1 0 4H10',
};

/** @param {string} key */
function marketIcon(key) {
  return html`<svg class="ob-icon" viewBox="0 0 24 24" width="28" height="28" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="${MARKET_ICONS[key]}"/></svg>`;
}

function markSvg(big = false) {
  return html`<svg class="${classes('ob-mark', big && 'is-big')}" viewBox="0 0 36 36" aria-hidden="true"><rect class="ob-bar ob-bar-1" x="5" y="14" width="7" height="16" rx="2"/><rect class="ob-bar ob-bar-2" x="14.5" y="9" width="7" height="21" rx="2"/><rect class="ob-bar ob-bar-3" x="24" y="4" width="7" height="26" rx="2"/></svg>`;
}

/** The title, lead and controls of a screen. */
function screenParts() {
  const d = ob.draft;
  const first = FIRST();
  switch (ob.step) {
    case 'begin':
      return {
        title: html`Welcome to ${WORD}`,
        lead: 'New here, or moving from another computer?',
        body: html`<div class="ob-actions-grid">${choiceCard(false, 'ob-new', 'new', html`I'm new to ${WORD}`, 'Set up your journal in a few quick questions')}<button type="button" class="ob-card" data-action="ob-restore"><b>Restore a backup</b><small>Bring your trades, journal, goals and settings from a ${WORD} backup file</small></button></div>`,
      };
    case 'name':
      return {
        title: ob.revisit ? (first ? `Let's revisit your setup, ${first}` : "Let's revisit your setup") : 'First, what should we call you?',
        lead: ob.revisit ? 'Your current answers are filled in. Change what you like; nothing is deleted.' : 'Shown in your greeting. Optional.',
        body: html`<input id="ob-name" class="ob-big-field" type="text" maxlength="${NAME_LIMIT}" placeholder="Your name" autocomplete="given-name" aria-labelledby="ob-title" value="${d.name}" data-on-keydown="ob-enter">`,
      };
    case 'markets':
      return {
        title: first ? `What do you trade, ${first}?` : 'What do you trade?',
        lead: "Pick any. We'll set up the rest to match.",
        body: html`<div class="ob-markets">${MARKETS.map(([key, label, note]) => choiceCard(d.markets.includes(key), 'ob-market', key, label, note, marketIcon(key)))}</div>`,
      };
    case 'accountName':
      return {
        title: 'Name your first account',
        lead: 'For example “Apex 50K” or “Personal”. You can add more accounts later.',
        body: html`<input id="ob-account-name" class="ob-big-field" type="text" placeholder="Apex 50K" aria-labelledby="ob-title" value="${d.accountName}" data-on-keydown="ob-enter">`,
      };
    case 'accountType':
      return {
        title: `What kind of account is ${ACCOUNT()}?`,
        lead: 'A prop firm account starts with typical limits for its size.',
        body: html`<div class="ob-choices">${ACCOUNT_TYPES.map(([key, label, note]) => choiceCard(d.accountType === key, 'ob-type', key, label, note))}</div>`,
      };
    case 'balance': {
      const currencies = COMMON_CURRENCIES.includes(d.currency) ? COMMON_CURRENCIES : [...COMMON_CURRENCIES, d.currency];
      const chips = isProp() ? html`<div class="ob-chips" role="group" aria-label="Account size">${PROP_SIZES.map((size) => html`<button type="button" class="${classes('ob-chip', d.balance === size && 'is-on')}" aria-pressed="${String(d.balance === size)}" data-action="ob-size" data-value="${size}">${size / 1000}K</button>`)}</div>` : '';
      return {
        title: isProp() ? `How big is ${ACCOUNT()}?` : `What did ${ACCOUNT()} start with?`,
        lead: isProp() ? "Pick the account size, or enter it. It's the starting balance for drawdown and percentage rules." : 'The starting balance, for your equity curve, drawdown and percentage rules.',
        body: html`${chips}<div class="ob-fields"><label for="ob-balance">Starting balance<input id="ob-balance" type="text" inputmode="decimal" placeholder="e.g. 50000" value="${typedValue(d.balance, d.balanceText)}" data-on-keydown="ob-enter" data-on-input="ob-balance-typed"></label><label for="ob-currency">Currency<select id="ob-currency">${currencies.map((code) => html`<option value="${code}"${code === d.currency ? raw(' selected') : ''}>${code}</option>`)}</select></label></div>`,
      };
    }
    case 'rules': {
      const offered = offeredRules();
      return {
        title: `Which rules does ${ACCOUNT()} have?`,
        lead: isProp() ? "Typical limits for this account size are filled in. Check them against your firm's rules, and tick the ones you want watched." : html`Tick the limits you want ${WORD} to watch.`,
        body: html`<div class="ob-rules" data-on-change="account-rule-card-change" data-on-input="account-rule-card-input">${ONBOARDING_RULE_KINDS.map((kind) => accountRuleRowHtml(kind, offered[kind] || null, d.balance, d.currency))}</div>`,
      };
    }
    case 'timezone': {
      const id = onboardingAccountId();
      const entry = id ? accountEntry(id) : null;
      const zone = entry && typeof entry.fileTimezone === 'string' ? entry.fileTimezone : 'local';
      let body;
      if (entry && zone && zone !== 'local') {
        body = html`<p class="ob-zone-line">Exports are read as ${zoneLabel(zone)}. Change it in account settings under Trade times.</p>`;
      } else {
        const known = new Set(IMPORT_ZONES.map(([v]) => v));
        const listed = known.has(d.zone) || d.zone === 'local' ? '' : html`<option value="${d.zone}" selected>${zoneLabel(d.zone)}</option>`;
        body = html`<select id="ob-zone" class="ob-big-select" aria-labelledby="ob-title">${IMPORT_ZONES.map(([v, l]) => html`<option value="${v}"${v === d.zone ? raw(' selected') : ''}>${l}</option>`)}${listed}${otherZonesHtml(known)}</select>`;
      }
      return {
        title: `Which time zone are ${ACCOUNT()}'s exports in?`,
        lead: "Times in your export files are converted from this zone to this computer's time. If your platform shows your own local time, keep This computer's time.",
        body,
      };
    }
    case 'breakeven':
      return {
        title: 'Do you want to track breakeven trades?',
        lead: "A trade that closes within a small range around $0 counts as breakeven, not as a win or a loss, so tiny scratches don't move your win rate.",
        body: html`<div class="ob-choices">${choiceCard(d.trackBreakeven === 'yes', 'ob-breakeven', 'yes', 'Yes', 'Count trades near $0 as breakeven')}${choiceCard(d.trackBreakeven === 'no', 'ob-breakeven', 'no', 'No', 'Every trade is a win or a loss')}</div><label class="ob-range" for="ob-range"${d.trackBreakeven === 'yes' ? '' : raw(' hidden')}>Range around $0 (±$)<input id="ob-range" type="text" inputmode="decimal" placeholder="e.g. 15" value="${typedValue(d.breakeven, d.breakevenText)}" data-on-keydown="ob-enter"></label>`,
      };
    case 'layout':
      return {
        title: first ? `Which dashboard do you want to start with, ${first}?` : 'Which dashboard do you want to start with?',
        lead: 'You can switch layouts or change any widget later with Customize.',
        body: html`<div class="ob-layouts">${LAYOUT_CHOICES.map(([key, note]) => choiceCard(d.layout === key, 'ob-layout', key, LAYOUT_PRESETS[key] ? LAYOUT_PRESETS[key].name : key, note))}</div>`,
      };
    default:
      return { title: '', lead: '', body: html`` };
  }
}

/** The rules the rules screen offers ticked, by kind. */
function offeredRules() {
  const profile = onboardingProfile();
  if (Array.isArray(profile.rules)) return rulesByKind(profile);
  if (isProp()) return Object.fromEntries(propRules(ob.draft.balance, defaultAccountRule).map((rule) => [rule.kind, rule]));
  return {};
}

function progressHtml() {
  if (ob.revisit || ob.step === 'begin') return '';
  const at = QUESTION_SCREENS.indexOf(ob.step);
  const label = `Setup progress: step ${at + 1} of ${QUESTION_SCREENS.length}, ${ONBOARDING_SECTIONS[SCREEN_SECTION[ob.step]]}`;
  return html`<div class="ob-progress" role="img" aria-label="${label}">${QUESTION_SCREENS.map((_, i) => html`<span class="${classes('ob-dot', i < at && 'is-done', i === at && 'is-current')}"></span>`)}</div>`;
}

function footerHtml() {
  if (ob.step === 'begin') return '';
  const at = QUESTION_SCREENS.indexOf(ob.step);
  const last = at === QUESTION_SCREENS.length - 1;
  return html`<footer class="ob-footer">${at > 0 ? html`<button type="button" class="btn ob-back" data-action="ob-back">Back</button>` : ''}<span class="ob-gap"></span><button type="button" class="btn ob-skip" data-action="ob-skip">Skip</button><button type="button" class="btn accent-btn ob-next" data-action="ob-next"${ob.saving ? raw(' disabled') : ''}>${last && ob.revisit ? 'Save' : 'Continue'}</button></footer>`;
}

/** The logo, and Skip setup (Close in revisit mode) while the questions are on; the summary has no button. */
function headerHtml() {
  const button = ob.step === 'summary' ? '' : html`<button type="button" class="btn ob-skip-setup" data-action="ob-skip-setup">${ob.revisit ? 'Close' : 'Skip setup'}</button>`;
  return html`<header class="ob-header"><div class="ob-logo"><img src="logo-mark.png" class="qm-mark" alt="Quillmark"><img src="logo-name.png" class="qm-brand-name" alt=""></div>${button}</header>`;
}

/** Draws the screen on show. @param {boolean} [moved] the screen changed (the question springs in) */
function draw(moved = false) {
  const dialog = ensureDialog();
  let parts;
  try {
    parts = screenParts();
  } catch (error) {
    // A screen that cannot be drawn still leaves the way out in the header.
    parts = { title: 'Something went wrong', lead: errorText(error), body: html`` };
  }
  const section = ob.step === 'begin' ? '' : ONBOARDING_SECTIONS[SCREEN_SECTION[ob.step]] || '';
  const entrance = ob.step === 'begin' && !ob.revisit && !ob.entered && !reducedMotion();
  if (ob.step === 'begin') ob.entered = true;
  setHtml(dialog, html`${headerHtml()}<div class="${classes('ob-body', moved && !reducedMotion() && 'ob-spring', entrance && 'ob-entrance', ob.step === 'begin' && 'is-welcome')}" data-screen="${ob.step}">${
    ob.step === 'begin' ? html`<div class="ob-welcome-mark">${markSvg(true)}<img src="logo-name.png" class="qm-brand-name ob-word-logo" alt=""></div>` : ''}${
    section ? html`<p class="ob-eyebrow">${section}</p>` : ''}<h1 id="ob-title">${parts.title}</h1><p class="ob-lead">${parts.lead}</p><div class="ob-controls">${parts.body}</div><p class="${classes('ob-status', ob.statusError && 'is-error')}" role="status">${ob.status}</p></div>${
    progressHtml()}${footerHtml()}`);
  if (entrance) {
    dialog.querySelectorAll('.ob-body h1, .ob-body .ob-lead, .ob-body .ob-card').forEach((el, i) => {
      /** @type {HTMLElement} */ (el).style.setProperty('--ob-rise', `${1150 + i * 80}ms`);
    });
  }
}

function focusScreen() {
  const dialog = onboardingDialog();
  if (!dialog) return;
  const body = dialog.querySelector('.ob-controls');
  // A field hidden until its question is answered (the breakeven range) is not the screen's first field.
  const shown = (/** @type {string} */ selector) => [...(body ? body.querySelectorAll(selector) : [])]
    .find((el) => el.checkVisibility({ visibilityProperty: true })) || null;
  const pick = shown('input:not([type="checkbox"]):not([type="file"]):not([disabled]), select')
    || shown('.ob-card.is-on, .ob-chip.is-on')
    || shown('.ob-card, .ob-chip, button, [data-rule-enabled]');
  const target = /** @type {HTMLElement | null} */ (pick || dialog.querySelector('.ob-next'));
  if (target) target.focus({ preventScroll: true });
}

/** Shows a screen. @param {string} step @param {boolean} [moved] */
function showScreen(step, moved = true) {
  cancelAuto();
  ob.step = step;
  draw(moved);
  focusScreen();
}

function cancelAuto() {
  if (ob.autoTimer) clearTimeout(ob.autoTimer);
  ob.autoTimer = null;
}

/** @param {string} text @param {boolean} [isError] */
function setStatus(text, isError = true) {
  ob.status = text;
  ob.statusError = isError;
  const line = onboardingDialog()?.querySelector('.ob-status');
  if (line) {
    line.textContent = text;
    line.classList.toggle('is-error', isError);
  }
}

// ---- opening and closing ----

/**
 * Opens the questions. `step` opens that screen and `status` shows a line on it; revisit mode is on when
 * no step is given and the profile has a status (`revisit` false asks for the first-run mode).
 * @param {{ step?: string, status?: string, revisit?: boolean }} [opts]
 */
export function startOnboarding(opts = {}) {
  const options = opts && typeof opts === 'object' ? opts : {};
  const profile = onboardingProfile();
  const step = typeof options.step === 'string' && QUESTION_SCREENS.includes(options.step) ? options.step : '';
  ob.revisit = typeof options.revisit === 'boolean' ? options.revisit && !step : !step && Boolean(profile.status);
  if (state.tab !== 'overview') switchTab('overview');
  fillDraft();
  ob.status = typeof options.status === 'string' ? options.status : '';
  ob.statusError = false;
  ob.saving = false;
  ob.dirty = false;
  ob.generation += 1;
  const resume = firstStep(profile);
  ob.step = step || (ob.revisit ? 'name' : profile.status && resume === 'begin' ? 'name' : resume);
  cancelAuto();
  const dialog = ensureDialog();
  ob.open = true;
  document.documentElement.classList.add('is-onboarding');
  draw(false);
  if (!dialog.open) {
    // Closing gives the focus back to what opened the questions (a gear shown only on hover included).
    rememberOpener(dialog);
    dialog.showModal();
  }
  focusScreen();
}

/** Makes the first-start test once per page load, and opens the questions when it holds. */
export function maybeStartOnboarding() {
  if (ob.checked || !snapshot.full) return;
  ob.checked = true;
  if (isFirstRun()) startOnboarding({});
}

/** Closes the dialog: the dashboard plays its entrance and draws again (reading the replies again when stored data changed). */
export function closeOnboarding() {
  applyDueLayout(false);
  cancelAuto();
  ob.generation += 1;
  ob.saving = false;
  const dialog = onboardingDialog();
  if (dialog && dialog.open) dialog.close();
  ob.open = false;
  document.documentElement.classList.remove('is-onboarding');
  beginEnter();
  if (ob.dirty) {
    ob.dirty = false;
    refreshSnapshot().then(() => render(), () => render());
  } else {
    render();
  }
}

// ---- saving ----

/** Saves the account of the answers: made once, then renamed, its balance and currency kept up. */
async function saveOnboardingAccount() {
  const d = ob.draft;
  const name = accountNameOrDefault(d.accountName);
  let id = onboardingAccountId();
  if (!id) {
    // An account of this name without trades is the one an earlier, interrupted save made.
    const lower = name.toLocaleLowerCase();
    const same = knownAccounts().find((a) => !(Number(a.tradeCount) || 0) && String(a.name || '').trim().toLocaleLowerCase() === lower);
    if (same) {
      id = String(same.id);
      await saveOnboardingProfile({ accountId: id });
    }
  }
  if (!id) {
    const reply = await invoke('create_account', { name, startingBalance: d.balance === null || !Number.isFinite(d.balance) ? null : d.balance });
    id = String(reply && reply.accountId);
    ob.dirty = true;
    // The id is kept first, so a failed read or a restart never makes the account twice.
    await saveOnboardingProfile({ accountId: id });
    try {
      await refreshSnapshot();
    } catch (_) {
      // read again when the dialog closes
    }
    if (!knownAccounts().some((a) => a.id === id)) {
      const full = snapshot.full;
      if (full) full.accounts = [...(Array.isArray(full.accounts) ? full.accounts : []), { id, name, startingBalance: d.balance, currency: 'USD', tradeCount: 0, fileTimezone: 'local' }];
    }
  } else {
    if (name !== accountDisplayName(id)) {
      prefs.accountNames = prefs.accountNames && typeof prefs.accountNames === 'object' ? prefs.accountNames : {};
      prefs.accountNames[id] = name;
    }
    const entry = accountEntry(id);
    const held = entry && typeof entry.startingBalance === 'number' ? entry.startingBalance : null;
    if (d.balance !== null && Number.isFinite(d.balance) && d.balance !== held) {
      await invoke('save_account_settings', { accountId: id, startingBalance: d.balance });
      patchAccount(id, { startingBalance: d.balance });
      ob.dirty = true;
    }
  }
  const entry = accountEntry(id);
  if (d.currency && d.currency !== (entry && entry.currency ? String(entry.currency) : 'USD')) {
    await invoke('save_account_currency', { accountId: id, currency: d.currency });
    patchAccount(id, { currency: d.currency });
    ob.dirty = true;
  }
  if (prefs.account !== id) ob.dirty = true;
  prefs.account = id;
  savePrefs();
  return id;
}

/** @param {string} step */
function nextQuestion(step) {
  const at = QUESTION_SCREENS.indexOf(step);
  return at >= 0 && at < QUESTION_SCREENS.length - 1 ? QUESTION_SCREENS[at + 1] : '';
}

/** The resume screen recorded with a save (nothing in revisit mode). @param {string} step */
function resumeChange(step) {
  if (ob.revisit) return {};
  return { step: nextQuestion(step) || 'import' };
}

/** @param {any} a @param {any} b */
function sameRule(a, b) {
  if (!a || !b) return false;
  const norm = (/** @type {any} */ r) => JSON.stringify([r.kind, Number(r.limit), r.unit || 'amount', r.severity || 'hard', r.mode || '', Number(r.buffer ?? 0),
    (Array.isArray(r.windows) ? r.windows : []).map((/** @type {any} */ w) => [w.start, w.end])]);
  return norm(a) === norm(b);
}

/** Saves the answer of a screen; a refusal throws its message. @param {string} step */
async function saveOnboardingAnswer(step) {
  const d = ob.draft;
  const profile = onboardingProfile();
  const problem = answerProblem(step, d);
  if (problem) throw new Error(problem);
  switch (step) {
    case 'name': {
      const name = cleanText(d.name);
      const stored = typeof settings().displayName === 'string' ? settings().displayName : '';
      if (name !== stored && !(name === '' && settings().displayName === undefined)) await saveSetting('displayName', name);
      d.name = name;
      if (!ob.revisit) await saveOnboardingProfile(resumeChange(step));
      return;
    }
    case 'markets': {
      const weekends = d.markets.includes('crypto');
      if (weekends !== (settings().dailyGoalsWeekends === true)) await saveSetting('dailyGoalsWeekends', weekends);
      await saveOnboardingProfile({ markets: d.markets.slice(), ...resumeChange(step) });
      return;
    }
    case 'accountName':
      await saveOnboardingProfile({ accountName: cleanText(d.accountName), ...resumeChange(step) });
      return;
    case 'accountType': {
      /** @type {Record<string, unknown>} */
      const changes = { accountType: d.accountType, ...resumeChange(step) };
      if (d.accountType !== profile.accountType) {
        changes.rules = null;
        changes.savedRuleKinds = savedRuleKinds(profile);
        if (!savedLayoutAnswer(profile)) d.layout = d.accountType === 'prop' ? 'rules' : 'balanced';
      }
      await saveOnboardingProfile(changes);
      return;
    }
    case 'balance': {
      const id = await saveOnboardingAccount();
      const start = typeof profile.dayStart === 'string' && sameMembers(profile.dayStartMarkets, d.markets) ? profile.dayStart : marketDayStart(d.markets);
      await invoke('save_account_rule_settings', { accountId: id, tradingDayStart: start, stage: isProp() ? 'challenge' : 'personal' });
      /** @type {Record<string, unknown>} */
      const changes = { balance: d.balance, currency: d.currency, dayStart: start, dayStartMarkets: d.markets.slice(), ...resumeChange(step) };
      if (d.balance !== profile.balance) {
        changes.rules = null;
        changes.savedRuleKinds = savedRuleKinds(onboardingProfile());
      }
      await saveOnboardingProfile(changes);
      return;
    }
    case 'rules': {
      const host = onboardingDialog()?.querySelector('.ob-rules');
      const ticked = host ? collectAccountRuleDrafts(host) : [];
      const refusal = rulesProblem(ticked, RULE_EDITOR_TYPES);
      if (refusal) throw new Error(refusal);
      const id = await saveOnboardingAccount();
      // Only what differs from the account's rules is sent, and only kinds it holds are removed.
      const held = currentAccountRules(await invoke('read_account_rules', { accountId: id }));
      for (const rule of ticked) {
        if (!sameRule(held[rule.kind], rule)) await invoke('save_account_rule', { accountId: id, kind: rule.kind, rule, applyAllHistory: false });
      }
      const tickedKinds = new Set(ticked.map((r) => r.kind));
      for (const kind of savedRuleKinds(onboardingProfile())) {
        if (!tickedKinds.has(kind) && held[kind]) await invoke('save_account_rule', { accountId: id, kind, rule: null, applyAllHistory: false });
      }
      ob.dirty = true;
      await saveOnboardingProfile({ rules: ticked, savedRuleKinds: [...tickedKinds], ...resumeChange(step) });
      return;
    }
    case 'timezone': {
      const id = await saveOnboardingAccount();
      const zone = d.zone || 'local';
      const entry = accountEntry(id);
      const current = entry && typeof entry.fileTimezone === 'string' && entry.fileTimezone ? entry.fileTimezone : 'local';
      if (zone !== 'local' && current === 'local') {
        await invoke('reinterpret_account_times', { accountId: id, timezone: zone });
        patchAccount(id, { fileTimezone: zone });
        ob.dirty = true;
      }
      await saveOnboardingProfile({ zone, ...resumeChange(step) });
      return;
    }
    case 'breakeven': {
      const range = breakevenRange(d);
      const id = await saveOnboardingAccount();
      if (range > 0 || (typeof profile.breakeven === 'number' && profile.breakeven > 0)) {
        await invoke('save_breakeven_rule', { accountId: id, rule: { mode: 'dollar', amount: range, r: 0.1 } });
        ob.dirty = true;
      }
      await saveOnboardingProfile({ breakeven: range, ...resumeChange(step) });
      return;
    }
    case 'layout': {
      const answer = d.layout || 'balanced';
      const fresh = !profile.status || answer !== savedLayoutAnswer(profile);
      await saveOnboardingProfile({ focus: [answer], ...resumeChange(step) });
      if (fresh) ob.layoutDue = answer;
      return;
    }
    default:
  }
}

/** @type {Record<string, string>} the field each refusal of a typed amount names */
const REFUSED_FIELDS = { [MESSAGES.balance]: 'ob-balance', [MESSAGES.range]: 'ob-range' };

/**
 * Continue: saves the answer on screen, then the next question or the end of setup, with Continue held
 * meanwhile, so a second press while it runs does nothing.
 */
function onboardingNext() {
  return holdWhile(onboardingDialog()?.querySelector('.ob-next'), onboardingNextNow, 'ob-next');
}

async function onboardingNextNow() {
  if (!ob.open || ob.saving || ob.step === 'begin' || ob.step === 'summary') return;
  cancelAuto();
  readScreen();
  ob.saving = true;
  const generation = ob.generation;
  const step = ob.step;
  try {
    await saveOnboardingAnswer(step);
  } catch (error) {
    if (generation !== ob.generation) return;
    ob.saving = false;
    setStatus(errorText(error));
    // A typed amount that is refused keeps its typing and takes the focus, so it can be mended at once.
    const field = REFUSED_FIELDS[errorText(error)];
    if (field) /** @type {HTMLElement | null} */ (onboardingDialog()?.querySelector('#' + field))?.focus();
    return;
  }
  if (generation !== ob.generation) return;
  ob.saving = false;
  ob.status = '';
  const next = nextQuestion(step);
  if (next) showScreen(next);
  else await finishSetup(generation);
}

/** Skip: nothing on screen is saved; the resume screen and the skipped question are recorded. */
async function skipOnboardingStep() {
  if (!ob.open || ob.saving) return;
  cancelAuto();
  const step = ob.step;
  const generation = ob.generation;
  const next = nextQuestion(step);
  ob.status = '';
  // What the screen showed picked or typed is no answer: the account's trading-day start, its name, the
  // dashboard laid out and the summary follow what is stored.
  keepStoredAnswers(step);
  if (!ob.revisit) {
    const profile = onboardingProfile();
    const skipped = Array.isArray(profile.skippedSteps) ? profile.skippedSteps.filter((s) => typeof s === 'string') : [];
    ob.saving = true;
    try {
      await saveOnboardingProfile({ step: next || 'layout', skippedSteps: skipped.includes(step) ? skipped : [...skipped, step] });
    } catch (_) {
      // a progress write that fails changes nothing the user sees
    }
    if (generation !== ob.generation) return;
    ob.saving = false;
  }
  if (next) showScreen(next);
  else await finishSetup(generation);
}

/** The end of setup, after the last question. @param {number} generation */
async function finishSetup(generation) {
  ob.saving = true;
  try {
    const profile = onboardingProfile();
    if (!onboardingAccountId() || typeof profile.dayStart !== 'string') {
      const id = await saveOnboardingAccount();
      const start = typeof profile.dayStart === 'string' ? profile.dayStart : marketDayStart(ob.draft.markets);
      await invoke('save_account_rule_settings', { accountId: id, tradingDayStart: start, stage: isProp() ? 'challenge' : 'personal' });
      await saveOnboardingProfile({ dayStart: start, dayStartMarkets: ob.draft.markets.slice() });
    }
    const now = new Date().toISOString();
    const latest = onboardingProfile();
    if (latest.setup !== 'done') {
      await saveOnboardingProfile({ status: 'done', setup: 'done', setupAt: now, at: typeof latest.at === 'string' && latest.at ? latest.at : now, step: null });
    }
  } catch (error) {
    if (generation !== ob.generation) return;
    ob.saving = false;
    ob.status = errorText(error);
    ob.statusError = true;
    draw(false);
    applyDueLayout(false);
    return;
  }
  if (generation !== ob.generation) return;
  ob.saving = false;
  showLoadingJournal();
  applyDueLayout(true);
}

/**
 * Lays out a new layout answer on the dashboard: at once, or once the summary is on screen, so the summary
 * does not wait for the dashboard's redraw behind it (on a large journal that takes a while).
 * @param {boolean} afterPaint
 */
function applyDueLayout(afterPaint) {
  const layout = ob.layoutDue;
  if (!layout) return;
  const apply = () => {
    if (ob.layoutDue !== layout) return;
    ob.layoutDue = '';
    applyOnboardingLayout(layout);
  };
  if (afterPaint) requestAnimationFrame(() => setTimeout(apply, 0));
  else apply();
}

/** The summary, then the dashboard (and the getting-started page after a first run). */
function showLoadingJournal() {
  cancelAuto();
  ob.step = 'summary';
  const dialog = ensureDialog();
  const still = reducedMotion();
  const lines = summaryLines(onboardingProfile(), ob.draft, Object.fromEntries(Object.entries(LAYOUT_PRESETS).map(([k, p]) => [k, p.name])));
  const first = FIRST();
  setHtml(dialog, html`${headerHtml()}<div class="${classes('ob-body ob-summary', still && 'is-still')}" data-screen="summary"><div class="ob-loader" aria-hidden="true"><span class="ob-ring"></span>${markSvg()}</div><h1 id="ob-title">Loading your journal…</h1><p class="ob-lead">${first ? `Almost there, ${first}.` : 'Almost there.'}</p><ul class="ob-summary-lines">${
    lines.map(([label, value], i) => html`<li style="${`--ob-pop:${i * 450}ms`}"><span class="ob-tick" aria-hidden="true">✓</span><span class="ob-summary-label">${label}</span><span class="ob-summary-value">${value}</span></li>`)}</ul><p class="ob-note">You can change these later in Settings.</p></div>`);
  const generation = ob.generation;
  const revisit = ob.revisit;
  setTimeout(() => {
    if (!ob.open || generation !== ob.generation || ob.step !== 'summary') return;
    closeOnboarding();
    if (!revisit) runHooks('gettingStartedRequested', {});
  }, still ? 400 : ob.loadingMs);
}

/** Skip setup (first run) or Close (revisit). */
async function skipSetup() {
  if (ob.revisit) {
    closeOnboarding();
    return;
  }
  ob.generation += 1;
  cancelAuto();
  const profile = onboardingProfile();
  try {
    await saveOnboardingProfile({ ...(profile.status === 'done' ? {} : { status: 'skipped' }), at: new Date().toISOString() });
  } catch (_) {
    // the questions are offered again on the next start
  }
  closeOnboarding();
  runHooks('gettingStartedRequested', {});
}

function restoreBackup() {
  closeOnboarding();
  openEntry('showWorkspaceSettings');
  const section = document.querySelector('dialog.workspace-dialog .backup-section');
  if (section) section.scrollIntoView({ block: 'start' });
  const button = /** @type {HTMLElement | null} */ (document.querySelector('dialog.workspace-dialog [data-backup-import]'));
  if (button) button.click();
}

defineActions({
  'ob-next': () => onboardingNext(),
  'ob-back': () => {
    if (!ob.open) return;
    readScreen();
    ob.status = '';
    const at = QUESTION_SCREENS.indexOf(ob.step);
    if (at > 0) showScreen(QUESTION_SCREENS[at - 1]);
  },
  'ob-skip': () => skipOnboardingStep(),
  'ob-skip-setup': () => skipSetup(),
  'ob-new': () => showScreen('name'),
  'ob-restore': () => restoreBackup(),
  'ob-enter': (_el, event) => {
    const key = /** @type {KeyboardEvent} */ (event);
    if (key.key !== 'Enter' || key.isComposing) return;
    event.preventDefault();
    return onboardingNext();
  },
  'ob-market': (el) => {
    const key = el.dataset.value || '';
    const list = ob.draft.markets;
    ob.draft.markets = list.includes(key) ? list.filter((m) => m !== key) : cleanMarkets([...list, key]);
    const on = ob.draft.markets.includes(key);
    el.classList.toggle('is-on', on);
    el.setAttribute('aria-pressed', String(on));
  },
  'ob-type': (el) => {
    ob.draft.accountType = el.dataset.value || '';
    markChoice(el);
    cancelAuto();
    const generation = ob.generation;
    ob.autoTimer = setTimeout(() => {
      ob.autoTimer = null;
      if (ob.open && generation === ob.generation && ob.step === 'accountType') onboardingNext();
    }, 260);
  },
  'ob-breakeven': (el) => {
    ob.draft.trackBreakeven = el.dataset.value || '';
    markChoice(el);
    const range = /** @type {HTMLElement | null} */ (onboardingDialog()?.querySelector('.ob-range'));
    if (range) range.hidden = ob.draft.trackBreakeven !== 'yes';
    if (ob.draft.trackBreakeven === 'yes') /** @type {HTMLElement | null} */ (onboardingDialog()?.querySelector('#ob-range'))?.focus();
  },
  'ob-layout': (el) => {
    ob.draft.layout = el.dataset.value || '';
    markChoice(el);
  },
  'ob-size': (el) => {
    const field = /** @type {HTMLInputElement | null} */ (onboardingDialog()?.querySelector('#ob-balance'));
    if (field) field.value = el.dataset.value || '';
    markSize(Number(el.dataset.value));
  },
  'ob-balance-typed': (el) => markSize(readTypedNumber(/** @type {HTMLInputElement} */ (el))),
});

/** Marks a picked single-choice card and unmarks its siblings. @param {HTMLElement} el */
function markChoice(el) {
  el.parentElement?.querySelectorAll('.ob-card').forEach((card) => {
    card.classList.toggle('is-on', card === el);
    card.setAttribute('aria-pressed', String(card === el));
  });
}

/** @param {number | null} size */
function markSize(size) {
  onboardingDialog()?.querySelectorAll('.ob-chip').forEach((chip) => {
    const on = Number(/** @type {HTMLElement} */ (chip).dataset.value) === size;
    chip.classList.toggle('is-on', on);
    chip.setAttribute('aria-pressed', String(on));
  });
}

// The first draw with a reply makes the first-start test, on the next turn.
addHook('afterRender', 'onboarding-first-run', () => {
  if (ob.checked || !snapshot.full) return;
  setTimeout(maybeStartOnboarding, 0);
});

addHook('onboardingRequested', 'onboarding-open', (/** @type {any} */ options) => startOnboarding(options || {}));

useOnboardingRules(() => onboardingRules());
