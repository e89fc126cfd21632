// Account set-up: after an import that created accounts, one account at a time, every field optional.
// Save sends only what changed; Skip moves on; closing runs the action the import dialog left behind.

import { defineActions } from '../core/actions.js';
import { errorText, openDialog, setStatusLine } from '../core/dialogs.js';
import { holdWhile } from '../core/focus.js';
import { readTypedNumber } from '../core/format.js';
import { html, setHtml } from '../core/html.js';
import { accountDisplayName, render } from '../core/state.js';
import { invoke } from '../core/transport.js';
import { defineEntry } from '../core/registry.js';
import { refreshSnapshot } from '../frame/frame.js';
import {
  COMMON_CURRENCIES, IMPORT_ZONES, accountBalance, accountCode, accountEntry, knownAccountList, otherZonesHtml, zoneLabel,
} from './accounts/records.js';
import { RULE_EDITOR_TYPES, accountRuleRowHtml, collectAccountRuleDrafts, currentAccountRules } from './accounts/rules-editor.js';

export { zoneLabel };

/**
 * @typedef {object} SetupWalk
 * @property {string[]} queue
 * @property {number} index
 * @property {Record<string, any>} rules
 * @property {string[]} stored
 * @property {boolean} onboarding
 * @property {{ tradingDayStart: string, stage: string }} settings
 * @property {(() => unknown) | null} then
 */

/** @type {SetupWalk} */
const accountSetup = { queue: [], index: 0, rules: {}, stored: [], onboarding: false, settings: { tradingDayStart: '00:00', stage: 'none' }, then: null };

// The rule kinds the set-up offers, in card order (the kinds onboarding asks about).
const SETUP_RULE_KINDS = ['dailyLossLimit', 'maxDrawdown', 'profitTarget', 'maxTradesPerDay', 'lossStreak'];

/** @type {() => Record<string, any> | null} */
let onboardingRules = () => null;

/**
 * Where the rules chosen during onboarding are read from; the set-up fills them in for an account
 * that has none of its own.
 * @param {() => Record<string, any> | null} fn
 */
export function useOnboardingRules(fn) {
  onboardingRules = fn;
}

function chosenOnboardingRules() {
  const rules = onboardingRules();
  return rules && typeof rules === 'object' ? rules : {};
}

function setupDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById('account-setup-dialog'));
}

/**
 * Called when the import dialog closes, with the ids of the accounts its commits created and what to
 * do afterwards (journal the trades), which runs once nothing is left to set up.
 * @param {string[]} created @param {(() => unknown) | null} then
 */
export function afterImporterClosed(created, then) {
  const known = new Set(knownAccountList().map((a) => String(a.id)));
  const ids = (created || []).map(String).filter((id) => known.has(id));
  if (ids.length) openAccountSetup(ids, then);
  else if (typeof then === 'function') then();
}

/**
 * Walks the given accounts one at a time.
 * @param {string[]} ids @param {(() => unknown) | null} [then]
 */
export function openAccountSetup(ids, then) {
  accountSetup.queue = ids.slice();
  accountSetup.index = 0;
  accountSetup.then = typeof then === 'function' ? then : null;
  let dialog = setupDialog();
  if (!dialog || !dialog.open) {
    dialog = openDialog({
      className: 'account-setup-dialog account-settings-dialog appearance-dialog',
      labelledBy: 'account-setup-title',
      closeOnBackdrop: false,
      content: html``,
      onClose: () => {
        const run = accountSetup.then;
        accountSetup.then = null;
        if (run) run();
      },
    });
    dialog.id = 'account-setup-dialog';
  }
  loadSetupAccount();
  return dialog;
}

/** @param {string} id */
function accountZone(id) {
  const entry = accountEntry(id);
  return entry && entry.fileTimezone ? String(entry.fileTimezone) : 'local';
}

async function loadSetupAccount() {
  const id = accountSetup.queue[accountSetup.index];
  accountSetup.rules = {};
  accountSetup.stored = [];
  accountSetup.settings = { tradingDayStart: '00:00', stage: 'none' };
  try {
    const reply = await invoke('read_account_rules', { accountId: id });
    accountSetup.rules = currentAccountRules(reply);
    accountSetup.stored = Object.keys(accountSetup.rules);
    if (reply && reply.settings && typeof reply.settings === 'object') {
      accountSetup.settings = { tradingDayStart: reply.settings.tradingDayStart || '00:00', stage: reply.settings.stage || 'none' };
    }
  } catch (_) {
    // A new account has no rules yet.
  }
  const chosen = chosenOnboardingRules();
  accountSetup.onboarding = Object.keys(chosen).length > 0;
  if (!Object.keys(accountSetup.rules).length) {
    for (const kind of SETUP_RULE_KINDS) if (chosen[kind]) accountSetup.rules[kind] = { ...chosen[kind], kind };
  }
  const dialog = setupDialog();
  if (dialog && dialog.open && accountSetup.queue[accountSetup.index] === id) drawAccountSetup(dialog);
}

/** @param {string} zone */
function zoneFieldHtml(zone) {
  const desktopSide = Boolean(/** @type {any} */ (window).__QUILLMARK__ && /** @type {any} */ (window).__QUILLMARK__.invoke);
  if (zone !== 'local') {
    return html`<p class="account-note">${`Times in this account's exports are read as ${zoneLabel(zone)}. Change it in account settings under Trade times.`}</p>`;
  }
  if (!desktopSide) return '';
  const known = new Set(IMPORT_ZONES.map(([v]) => v));
  return html`<label for="setup-zone">Times in your export are in</label><select id="setup-zone">${IMPORT_ZONES.map(([v, l]) =>
    html`<option value="${v}"${v === 'local' ? html` selected` : ''}>${l}</option>`)}${otherZonesHtml(known)}</select>`;
}

/** @param {HTMLDialogElement} dialog */
function drawAccountSetup(dialog) {
  const id = accountSetup.queue[accountSetup.index];
  const name = accountDisplayName(id);
  const many = accountSetup.queue.length > 1;
  const last = accountSetup.index === accountSetup.queue.length - 1;
  const balance = accountBalance(id);
  const currency = accountCode(id);
  const common = COMMON_CURRENCIES.includes(currency);
  setHtml(dialog, html`<div class="appearance-head"><div><div class="importer-eyebrow">SET UP ACCOUNT${
    many ? ` · ${accountSetup.index + 1} OF ${accountSetup.queue.length}` : ''}</div><h2 id="account-setup-title" title="${name}">${
    name}</h2></div><button type="button" class="icon-btn" aria-label="Close account setup" data-action="account-dialog-close">×</button></div><form data-on-submit="account-form-submit"><p class="accounts-help">Everything here is optional. You can change it later in account settings.</p><fieldset class="account-section"><label for="setup-balance">Starting balance</label><input id="setup-balance" type="text" inputmode="decimal" placeholder="e.g. 50000" value="${
    balance === null ? '' : balance}"><label for="setup-currency">Currency</label><div class="account-line"><select id="setup-currency" data-on-change="account-setup-currency">${
    COMMON_CURRENCIES.map((c) => html`<option value="${c}"${c === currency ? html` selected` : ''}>${c}</option>`)}<option value="other"${
    common ? '' : html` selected`}>Other…</option></select><label class="sr-only" for="setup-currency-other">Currency code</label><input id="setup-currency-other" type="text" maxlength="3" placeholder="e.g. SEK" value="${
    common ? '' : currency}"${common ? html` hidden` : ''}></div>${zoneFieldHtml(accountZone(id))}<label for="setup-day-start">Trading day starts at</label><input id="setup-day-start" type="time" value="${
    accountSetup.settings.tradingDayStart || '00:00'}"><p class="account-note">These two work together: times in your export are converted from its time zone to this computer's time, then each trading day starts at the time above, so a session that runs past midnight stays one day.</p></fieldset><fieldset class="account-section setup-rules" data-on-input="account-rule-card-input" data-on-change="account-rule-card-change"><legend>Rules</legend><p class="account-note">${
    accountSetup.onboarding ? 'The rules you chose in setup are filled in. Check them for this account.' : html`Optional limits <b class="qm-word">Quillmark</b> tracks as you trade.`} Tick a rule to use it.</p>${
    SETUP_RULE_KINDS.map((kind) => accountRuleRowHtml(kind, accountSetup.rules[kind] || null, balance, currency))}</fieldset><div class="dialog-actions"><p id="account-setup-status" class="account-status" role="status"></p><button type="button" class="btn" data-action="account-setup-skip">${
    last ? 'Skip' : 'Skip this account'}</button><button type="button" class="btn accent-btn setup-save" data-action="account-setup-save">${
    last ? 'Save' : 'Save & next account'}</button></div></form>`);
  /** @type {HTMLElement} */ (dialog.querySelector('#setup-balance')).focus();
}

/** Moves on to the next account; done once that account's form is drawn. */
async function nextSetupAccount() {
  accountSetup.index += 1;
  if (accountSetup.index >= accountSetup.queue.length) {
    setupDialog()?.close();
    return;
  }
  await loadSetupAccount();
}

async function saveSetupAccount() {
  const dialog = setupDialog();
  if (!dialog) return;
  const id = accountSetup.queue[accountSetup.index];
  const status = dialog.querySelector('#account-setup-status');
  const balanceField = /** @type {HTMLInputElement} */ (dialog.querySelector('#setup-balance'));
  const balance = readTypedNumber(balanceField);
  if (balance !== null && !(Number.isFinite(balance) && balance > 0)) {
    setStatusLine(status, 'Enter a starting balance above zero, or leave it empty.', true);
    balanceField.focus();
    return;
  }
  const select = /** @type {HTMLSelectElement} */ (dialog.querySelector('#setup-currency'));
  const other = /** @type {HTMLInputElement} */ (dialog.querySelector('#setup-currency-other'));
  const code = (select.value === 'other' ? other.value : select.value).trim().toUpperCase();
  if (!/^[A-Z]{3}$/.test(code)) {
    setStatusLine(status, 'Enter a three-letter currency code, for example SEK.', true);
    (select.value === 'other' ? other : select).focus();
    return;
  }
  const drafts = collectAccountRuleDrafts(/** @type {Element} */ (dialog.querySelector('.setup-rules')));
  for (const draft of drafts) {
    if (draft.kind !== 'tradingHours' && !(Number.isFinite(draft.limit) && draft.limit > 0)) {
      setStatusLine(status, `Enter a value above zero for ${RULE_EDITOR_TYPES[draft.kind]}.`, true);
      /** @type {HTMLElement | null} */ (dialog.querySelector(`.setup-rules .rule-card[data-rule-kind="${draft.kind}"] [data-field="limit"]`))?.focus();
      return;
    }
  }
  const dayStart = /** @type {HTMLInputElement} */ (dialog.querySelector('#setup-day-start')).value || '00:00';
  const zoneField = /** @type {HTMLSelectElement | null} */ (dialog.querySelector('#setup-zone'));
  const zone = zoneField ? zoneField.value : 'local';
  setStatusLine(status, 'Saving…');
  try {
    if (balance !== accountBalance(id)) {
      await invoke('save_account_settings', { accountId: id, startingBalance: balance });
    }
    if (code !== accountCode(id)) await invoke('save_account_currency', { accountId: id, currency: code });
    if (dayStart !== (accountSetup.settings.tradingDayStart || '00:00')) {
      await invoke('save_account_rule_settings', { accountId: id, tradingDayStart: dayStart, stage: accountSetup.settings.stage || 'none' });
    }
    if (zone !== 'local' && accountZone(id) === 'local') {
      await invoke('reinterpret_account_times', { accountId: id, timezone: zone });
    }
    for (const draft of drafts) {
      await invoke('save_account_rule', { accountId: id, kind: draft.kind, rule: draft, applyAllHistory: false });
    }
    // Only a rule the account has stored is removed: a suggestion from onboarding that was never saved
    // has nothing to remove, and the native side refuses removing what does not exist.
    const ticked = new Set(drafts.map((d) => d.kind));
    for (const kind of SETUP_RULE_KINDS) {
      if (accountSetup.stored.includes(kind) && !ticked.has(kind)) {
        await invoke('save_account_rule', { accountId: id, kind, rule: null, applyAllHistory: false });
      }
    }
    await refreshSnapshot();
    render();
  } catch (error) {
    setStatusLine(status, errorText(error), true);
    return;
  }
  await nextSetupAccount();
}

defineActions({
  'account-setup-currency': (el) => {
    const other = /** @type {HTMLInputElement} */ (el.closest('dialog')?.querySelector('#setup-currency-other'));
    other.hidden = /** @type {HTMLSelectElement} */ (el).value !== 'other';
    if (!other.hidden) other.focus();
  },
  // Saving or skipping moves on once: while one runs (until the next account's form is drawn), a press on
  // either does nothing, so no account's form is stored on another account.
  'account-setup-skip': (el) => holdWhile(el, nextSetupAccount, 'account-setup'),
  'account-setup-save': (el) => holdWhile(el, saveSetupAccount, 'account-setup'),
});

defineEntry('openAccountSetup', openAccountSetup);
