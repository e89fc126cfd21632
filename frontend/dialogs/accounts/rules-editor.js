// The account rules editor of the settings dialog (the rule settings, one card per rule kind, the
// history choice) and the rule cards the account set-up shares with it. Save sends only what differs
// from the stored rules.

import { defineActions } from '../../core/actions.js';
import { errorText, setStatusLine } from '../../core/dialogs.js';
import { focusControl, holdDisabled, holdWhile, isHeld, removeRow } from '../../core/focus.js';
import { currencySymbol, moneyPrefix, readTypedNumber } from '../../core/format.js';
import { html, setHtml } from '../../core/html.js';
import { render } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { RULE_TITLES } from '../../widgets/account-rules-model.js';
import { accountBalance, accountCode, fmtMoney } from './records.js';

/** @type {Record<string, string>} */
export const RULE_EDITOR_TYPES = { ...RULE_TITLES };
const MONEY_RULE_TYPES = ['dailyLossLimit', 'maxDrawdown', 'maxLossPerTrade', 'profitTarget'];
const COUNT_RULE_TYPES = ['maxTradesPerDay', 'lossStreak', 'minimumTradingDays'];
const GOAL_RULE_TYPES = ['profitTarget', 'minimumTradingDays'];
const LIMIT_RULE_CARDS = ['dailyLossLimit', 'maxDrawdown', 'maxLossPerTrade', 'maxTradesPerDay', 'lossStreak', 'tradingHours'];
const GOAL_RULE_CARDS = ['profitTarget', 'minimumTradingDays'];
const DRAWDOWN_MODES = [
  ['static', 'Static'],
  ['trailing', 'Intraday trailing'],
  ['trailingUntilBuffer', 'Intraday trailing until buffer'],
  ['eodTrailing', 'EOD trailing'],
  ['eodTrailingUntilBuffer', 'EOD trailing until buffer'],
];
const DRAWDOWN_BUFFER_MODES = ['trailingUntilBuffer', 'eodTrailingUntilBuffer'];
/** @type {Record<string, string>} */
const RULE_DESCRIPTIONS = {
  dailyLossLimit: 'Most you can lose in one trading day.',
  maxDrawdown: 'Largest drop allowed from the starting balance, or from its peak (after each trade, or at each day\'s close).',
  maxLossPerTrade: 'Largest loss allowed on a single trade.',
  maxTradesPerDay: 'Maximum entries per trading day.',
  lossStreak: 'Losing trades in a row. A win resets it; breakeven is ignored.',
  tradingHours: 'Trades entered outside these windows are recorded.',
  profitTarget: 'Net profit to reach.',
  minimumTradingDays: 'Days with at least one trade.',
};
const RULE_STAGES = [['none', 'None'], ['personal', 'Personal'], ['challenge', 'Challenge'], ['verification', 'Verification'], ['funded', 'Funded']];
const NEW_TRADING_WINDOW = { start: '15:30', end: '22:00' };

/**
 * @typedef {object} AccountRule
 * @property {string} kind
 * @property {number} limit
 * @property {string} unit
 * @property {string} severity
 * @property {string} mode
 * @property {Array<{ start: string, end: string }>} windows
 * @property {number} buffer
 */

/**
 * The rule a switched-off card shows and starts from.
 * @param {string} kind
 * @returns {AccountRule}
 */
export function defaultAccountRule(kind) {
  const base = { kind, limit: 1, unit: 'amount', severity: 'hard', mode: '', windows: /** @type {Array<{ start: string, end: string }>} */ ([]), buffer: 0 };
  switch (kind) {
    case 'dailyLossLimit': return { ...base, limit: 5, unit: 'percent' };
    case 'maxDrawdown': return { ...base, limit: 10, unit: 'percent', mode: 'static', buffer: 100 };
    case 'maxLossPerTrade': return { ...base, limit: 2, unit: 'percent' };
    case 'maxTradesPerDay': return { ...base, limit: 3 };
    case 'lossStreak': return { ...base, limit: 2 };
    case 'tradingHours': return { ...base, windows: [{ ...NEW_TRADING_WINDOW }] };
    case 'profitTarget': return { ...base, limit: 10, unit: 'percent', severity: 'goal' };
    case 'minimumTradingDays': return { ...base, limit: 4, severity: 'goal' };
    default: return base;
  }
}

/**
 * The rules in force of a read_account_rules reply, by kind.
 * @param {any} reply
 * @returns {Record<string, any>}
 */
export function currentAccountRules(reply) {
  /** @type {Record<string, any>} */
  const out = {};
  for (const item of (reply && Array.isArray(reply.rules) ? reply.rules : [])) {
    if (item && item.kind && item.rule && typeof item.rule === 'object') out[item.kind] = item.rule;
  }
  return out;
}

/**
 * A rule as a card shows it: missing members from the kind's default, and the older drawdown mode
 * "trailingUntilBreakeven" as the buffer mode with a buffer of 0, so that saving stores that form.
 * @param {string} kind
 * @param {any} rule
 * @returns {AccountRule}
 */
function shownAccountRule(kind, rule) {
  const base = defaultAccountRule(kind);
  if (!rule || typeof rule !== 'object') return base;
  const shown = {
    kind,
    limit: rule.limit ?? base.limit,
    unit: rule.unit || base.unit,
    severity: rule.severity || base.severity,
    mode: rule.mode ?? base.mode,
    windows: Array.isArray(rule.windows)
      ? rule.windows.map((/** @type {any} */ w) => ({ start: String(w.start ?? ''), end: String(w.end ?? '') })) : base.windows,
    buffer: rule.buffer ?? (kind === 'maxDrawdown' ? 100 : 0),
  };
  if (shown.mode === 'trailingUntilBreakeven') {
    shown.mode = 'trailingUntilBuffer';
    shown.buffer = 0;
  }
  return shown;
}

/**
 * The amount line under a money rule.
 * @param {number} limit @param {string} unit @param {number | null | undefined} balance @param {string} currency
 */
function ruleMoneyPreview(limit, unit, balance, currency) {
  const amount = Number.isFinite(limit) ? limit : 0;
  if (unit !== 'percent') return '= ' + fmtMoney(amount, currency);
  if (balance === null || balance === undefined || !Number.isFinite(Number(balance))) {
    return `Set a starting balance to see the ${currencySymbol(currency) || 'money'} amount.`;
  }
  return '= ' + fmtMoney((Number(balance) * amount) / 100, currency);
}

/** @param {{ start: string, end: string }} window @param {number} n @param {boolean} disabled */
function tradingWindowRowHtml(window, n, disabled) {
  return html`<div class="rule-window" data-window="${n - 1}"><input type="time" data-field="start" aria-label="Trading window ${n} start" value="${
    window.start}"${disabled ? html` disabled` : ''}><span>to</span><input type="time" data-field="end" aria-label="Trading window ${n} end" value="${
    window.end}"${disabled ? html` disabled` : ''}>${n > 1
    ? html`<button type="button" class="icon-btn rule-window-remove" aria-label="Remove window" data-action="account-rule-window-remove"${
      disabled ? html` disabled` : ''}>×</button>` : ''}</div>`;
}

/**
 * One rule card: on with the given rule, off (showing the kind's default, fields disabled) without one.
 * The card carries the account's balance and currency so that its preview line can follow its fields.
 * @param {string} kind @param {any} rule @param {number | null | undefined} balance @param {string} currency
 */
export function accountRuleRowHtml(kind, rule, balance, currency) {
  const on = Boolean(rule);
  const shown = shownAccountRule(kind, rule);
  const code = currency || 'USD';
  const title = RULE_EDITOR_TYPES[kind] || kind;
  const off = on ? '' : html` disabled`;
  const body = [];
  if (kind === 'tradingHours') {
    const windows = shown.windows.length ? shown.windows : [{ ...NEW_TRADING_WINDOW }];
    body.push(html`<div class="rule-windows" data-focus-list="trading-windows">${windows.map((w, i) => tradingWindowRowHtml(w, i + 1, !on))}</div>`,
      // The full-width plus of the label has no glyph in the page's fonts: it is the accessible name, and a
      // plain plus is what shows.
      html`<button type="button" class="btn rule-window-add" aria-label="＋ Window" data-action="account-rule-window-add"${off}><span aria-hidden="true">+</span> Window</button>`);
  } else {
    // Text fields read by the page, not number fields: a browser number field reads "1500,5" as 15005.
    const keypad = COUNT_RULE_TYPES.includes(kind) ? 'numeric' : 'decimal';
    body.push(html`<input type="text" inputmode="${keypad}" class="rule-limit" data-field="limit" aria-label="${title + ' limit'}" value="${
      Number.isFinite(Number(shown.limit)) ? String(shown.limit) : ''}"${off}>`);
  }
  if (MONEY_RULE_TYPES.includes(kind)) {
    const symbol = currencySymbol(code) || 'Amount';
    body.push(html`<select data-field="unit" aria-label="${title + ' unit'}"${off}><option value="amount"${
      shown.unit === 'percent' ? '' : html` selected`}>${symbol}</option><option value="percent"${shown.unit === 'percent' ? html` selected` : ''}>%</option></select>`);
  }
  if (kind === 'maxDrawdown') {
    const buffered = DRAWDOWN_BUFFER_MODES.includes(shown.mode);
    body.push(html`<select data-field="mode" aria-label="Drawdown mode"${off}>${DRAWDOWN_MODES.map(([v, l]) =>
      html`<option value="${v}"${v === shown.mode ? html` selected` : ''}>${l}</option>`)}</select><span class="rule-buffer" title="Once your profit reaches this amount, the drawdown floor stops rising: it stays at the starting balance plus this profit."${
      buffered ? '' : html` hidden`}>Stops trailing at <span>+${moneyPrefix(code) || '$'}</span><input type="text" inputmode="decimal" data-field="buffer" aria-label="Profit buffer: the drawdown stops trailing at the starting balance plus this profit" value="${
      Number.isFinite(Number(shown.buffer)) ? String(shown.buffer) : '100'}"${off}> profit</span>`);
  }
  const preview = MONEY_RULE_TYPES.includes(kind)
    ? html`<p class="rule-preview" aria-live="polite">${ruleMoneyPreview(Number(shown.limit), shown.unit, balance, code)}</p>` : '';
  return html`<div class="rule-card${on ? '' : ' is-off'}" data-rule-kind="${kind}" data-balance="${
    balance === null || balance === undefined ? '' : balance}" data-currency="${code}"><label class="rule-head"><input type="checkbox" class="rule-switch" data-rule-enabled${
    on ? html` checked` : ''}><span class="rule-title"><b>${title}</b><small>${RULE_DESCRIPTIONS[kind] || ''}</small></span>${
    GOAL_RULE_TYPES.includes(kind) ? html`<span class="rule-goal">Goal</span>` : ''}</label><div class="rule-fields">${body}</div>${preview}</div>`;
}

/** @param {Element} root @param {string} selector */
function field(root, selector) {
  return /** @type {HTMLInputElement | null} */ (root.querySelector(selector));
}

/**
 * Follows a card's fields: its preview line and whether the drawdown buffer shows.
 * @param {HTMLElement} card
 */
export function updateRuleCard(card) {
  const limitField = field(card, '[data-field="limit"]');
  const unitField = field(card, '[data-field="unit"]');
  const preview = card.querySelector('.rule-preview');
  if (preview && limitField) {
    const limit = readTypedNumber(limitField);
    const balance = card.dataset.balance === '' ? null : Number(card.dataset.balance);
    preview.textContent = ruleMoneyPreview(limit === null ? 0 : limit, unitField ? unitField.value : 'amount', balance, card.dataset.currency || 'USD');
  }
  const mode = field(card, '[data-field="mode"]');
  const buffer = /** @type {HTMLElement | null} */ (card.querySelector('.rule-buffer'));
  if (mode && buffer) buffer.hidden = !DRAWDOWN_BUFFER_MODES.includes(mode.value);
  card.classList.toggle('is-off', !field(card, '[data-rule-enabled]')?.checked);
}

/**
 * Switches a card's fields on or off without drawing it again.
 * @param {HTMLElement} card @param {boolean} on
 */
export function setRuleCardEnabled(card, on) {
  card.querySelectorAll('.rule-fields input, .rule-fields select, .rule-fields button').forEach((el) => holdDisabled(el, !on));
  updateRuleCard(card);
}

/**
 * The pending rule of every ticked card inside `host`, in card order. A limit that is not a number
 * ("1500,5", "12a") is NaN, never 0, so that the save can refuse it.
 * @param {Element} host
 * @returns {AccountRule[]}
 */
export function collectAccountRuleDrafts(host) {
  const drafts = [];
  for (const card of /** @type {NodeListOf<HTMLElement>} */ (host.querySelectorAll('.rule-card'))) {
    if (!field(card, '[data-rule-enabled]')?.checked) continue;
    const kind = card.dataset.ruleKind || '';
    const limitField = field(card, '[data-field="limit"]');
    const unit = field(card, '[data-field="unit"]');
    const mode = field(card, '[data-field="mode"]');
    const bufferField = field(card, '[data-field="buffer"]');
    const limit = limitField ? readTypedNumber(limitField) : 1;
    const buffer = bufferField ? readTypedNumber(bufferField) : 0;
    drafts.push({
      kind,
      limit: limit === null ? 0 : limit,
      unit: unit ? unit.value : 'amount',
      severity: GOAL_RULE_TYPES.includes(kind) ? 'goal' : 'hard',
      mode: mode ? mode.value : '',
      windows: [...card.querySelectorAll('.rule-window')].map((row) => ({
        start: field(row, '[data-field="start"]')?.value || '', end: field(row, '[data-field="end"]')?.value || '',
      })),
      buffer: buffer === null ? 0 : buffer,
    });
  }
  return drafts;
}

/**
 * The page's own check of a pending rule before anything is sent: a limit or buffer that is not a number.
 * @param {AccountRule} draft
 */
function ruleDraftProblem(draft) {
  const title = RULE_EDITOR_TYPES[draft.kind] || draft.kind;
  if (Number.isNaN(draft.limit)) return { text: `Enter a value above zero for ${title}.`, field: 'limit' };
  if (Number.isNaN(draft.buffer)) return { text: 'The buffer must be zero or a positive amount', field: 'buffer' };
  return null;
}

/** @param {any} a @param {any} b */
function sameAccountRule(a, b) {
  if (!a || !b) return a === b;
  const windows = (/** @type {any} */ r) => (Array.isArray(r.windows) ? r.windows : []);
  return a.kind === b.kind && a.limit === b.limit && (a.unit || 'amount') === (b.unit || 'amount') &&
    (a.severity || 'hard') === (b.severity || 'hard') && (a.mode || '') === (b.mode || '') && (a.buffer ?? 0) === (b.buffer ?? 0) &&
    windows(a).length === windows(b).length &&
    windows(a).every((/** @type {any} */ w, /** @type {number} */ i) => w.start === windows(b)[i].start && w.end === windows(b)[i].end);
}

/**
 * @typedef {object} RuleEditor
 * @property {string} id
 * @property {Record<string, any>} original
 * @property {{ tradingDayStart: string, stage: string }} originalSettings
 * @property {AccountRule[] | null} draft
 * @property {boolean} applyAllHistory
 * @property {{ tradingDayStart: string, stage: string } | null} settingsDraft
 */

/** @type {RuleEditor | null} */
let accountRuleEditor = null;

/** @param {any} reply */
function ruleSettingsOf(reply) {
  const s = reply && reply.settings && typeof reply.settings === 'object' ? reply.settings : null;
  return { tradingDayStart: (s && s.tradingDayStart) || '00:00', stage: (s && s.stage) || 'none' };
}

/** @param {HTMLElement} el */
function editorHost(el) {
  return /** @type {HTMLElement | null} */ (el.closest('#account-rule-editor'));
}

/**
 * Reads the account's rules and draws the editor into the settings dialog (or the read's message).
 * @param {string} id @param {HTMLDialogElement} dialog
 */
export async function loadAccountRulesEditor(id, dialog) {
  let reply;
  try {
    reply = await invoke('read_account_rules', { accountId: id });
  } catch (error) {
    const host = dialog.querySelector('#account-rule-editor');
    if (host && dialog.isConnected) setHtml(host, html`<p class="field-note account-note">${errorText(error)}</p>`);
    return;
  }
  if (dialog.isConnected) renderAccountRuleEditor(dialog, { ...reply, accountId: reply && reply.accountId ? reply.accountId : id });
}

/**
 * @param {Element} dialog @param {any} data @param {boolean} [keepPending]
 */
function renderAccountRuleEditor(dialog, data, keepPending = false) {
  const host = /** @type {HTMLElement | null} */ (dialog.querySelector('#account-rule-editor'));
  if (!host) return;
  const id = String(data.accountId);
  if (!accountRuleEditor || accountRuleEditor.id !== id) {
    accountRuleEditor = { id, original: {}, originalSettings: { tradingDayStart: '00:00', stage: 'none' },
      draft: null, applyAllHistory: false, settingsDraft: null };
  }
  const ed = accountRuleEditor;
  if (!keepPending) {
    ed.original = currentAccountRules(data);
    ed.originalSettings = ruleSettingsOf(data);
    ed.draft = null;
    ed.settingsDraft = null;
  }
  const settings = keepPending && ed.settingsDraft ? ed.settingsDraft : ed.originalSettings;
  /** @type {Record<string, any>} */
  let shown = ed.original;
  if (keepPending && ed.draft) {
    shown = {};
    for (const rule of ed.draft) shown[rule.kind] = rule;
  }
  const balance = accountBalance(id);
  const currency = accountCode(id);
  const cards = (/** @type {string[]} */ kinds) => kinds.map((k) => accountRuleRowHtml(k, shown[k] || null, balance, currency));
  const stage = settings.stage || 'none';
  setHtml(host, html`<div class="rule-settings"><label>Trading day starts at<input type="time" data-setting="tradingDayStart" value="${
    settings.tradingDayStart || '00:00'}"></label><label>Stage<select data-setting="stage">${RULE_STAGES.map(([v, l]) =>
    html`<option value="${v}"${v === stage ? html` selected` : ''}>${l}</option>`)}</select></label></div><div class="rule-group"><h4>Limits</h4><p class="account-note">Breaking any limit marks the account as breached.</p>${
    cards(LIMIT_RULE_CARDS)}</div><div class="rule-group"><h4>Goals</h4><p class="account-note">Targets to reach before the account passes.</p>${
    cards(GOAL_RULE_CARDS)}</div><fieldset class="rule-history"><legend>Rule changes</legend><label><input type="radio" name="rule-history" value="today"${
    ed.applyAllHistory ? '' : html` checked`}> Apply changes from today</label><label><input type="radio" name="rule-history" value="all"${
    ed.applyAllHistory ? html` checked` : ''}> Apply to all history</label></fieldset><div class="dialog-actions"><p class="account-status rule-status" role="status" aria-live="polite"></p><button type="button" class="btn rule-cancel" data-action="account-rule-cancel">Cancel</button><button type="button" class="btn accent-btn rule-save" data-action="account-rule-save" disabled>Save</button></div>`);
  host.querySelectorAll('.rule-card').forEach((card) => updateRuleCard(/** @type {HTMLElement} */ (card)));
  // Drawn from the stored rules, Save waits for an edit; drawn again from pending values, it follows them.
  if (keepPending) ruleEditorChanged(host);
}

/** @param {Element} host */
function shownRuleSettings(host) {
  return {
    tradingDayStart: field(host, '[data-setting="tradingDayStart"]')?.value || '',
    stage: field(host, '[data-setting="stage"]')?.value || '',
  };
}

/** @param {RuleEditor} ed @param {AccountRule[]} drafts @param {{ tradingDayStart: string, stage: string }} settings */
function ruleEditorDiffers(ed, drafts, settings) {
  const kinds = Object.keys(ed.original);
  if (drafts.length !== kinds.length) return true;
  if (drafts.some((d) => !sameAccountRule(d, ed.original[d.kind]))) return true;
  return settings.tradingDayStart !== ed.originalSettings.tradingDayStart || settings.stage !== ed.originalSettings.stage;
}

/** @param {Element} host */
function ruleEditorChanged(host) {
  if (!accountRuleEditor) return;
  host.querySelectorAll('.rule-card').forEach((card) => updateRuleCard(/** @type {HTMLElement} */ (card)));
  const save = /** @type {HTMLButtonElement | null} */ (host.querySelector('.rule-save'));
  if (save) holdDisabled(save, !ruleEditorDiffers(accountRuleEditor, collectAccountRuleDrafts(host), shownRuleSettings(host)));
}

/**
 * Keeps what the user entered and draws the editor again from it.
 * @param {Element} host @param {AccountRule[]} drafts
 */
function redrawRuleEditor(host, drafts) {
  const ed = /** @type {RuleEditor} */ (accountRuleEditor);
  const dialog = host.closest('dialog');
  if (!dialog) return;
  ed.draft = drafts;
  ed.settingsDraft = shownRuleSettings(host);
  ed.applyAllHistory = field(host, 'input[name="rule-history"]:checked')?.value === 'all';
  renderAccountRuleEditor(dialog, { accountId: ed.id }, true);
}

/**
 * Adds a trading window (remove null) or removes the window of the given button, keeping what was entered.
 * @param {HTMLElement} button @param {HTMLElement | null} remove
 */
function changeTradingWindows(button, remove) {
  const host = editorHost(button);
  if (!host || !accountRuleEditor) return;
  const drafts = collectAccountRuleDrafts(host);
  const hours = drafts.find((d) => d.kind === 'tradingHours');
  const row = remove && remove.closest('.rule-window');
  if (row) {
    // The window that takes the removed one's place takes the focus, as a whole: not its "×", not
    // "＋ Window", whose next Enter would remove or add a window again.
    removeRow(row, () => {
      if (hours) hours.windows.splice(Number(/** @type {HTMLElement} */ (row).dataset.window), 1);
      redrawRuleEditor(host, drafts);
    });
    return;
  }
  if (hours) hours.windows.push({ ...NEW_TRADING_WINDOW });
  redrawRuleEditor(host, drafts);
  const rows = host.querySelectorAll('.rule-card[data-rule-kind="tradingHours"] .rule-window');
  /** @type {HTMLElement | null | undefined} */ (rows[rows.length - 1]?.querySelector('input'))?.focus();
}

/** @param {HTMLElement} host */
async function saveAccountRuleEditor(host) {
  const ed = accountRuleEditor;
  const dialog = host.closest('dialog');
  if (!ed || !dialog) return;
  const id = ed.id;
  const status = host.querySelector('.rule-status');
  const drafts = collectAccountRuleDrafts(host);
  for (const draft of drafts) {
    const problem = ruleDraftProblem(draft);
    if (problem) {
      setStatusLine(status, problem.text, true);
      /** @type {HTMLElement | null} */ (host.querySelector(`.rule-card[data-rule-kind="${draft.kind}"] [data-field="${problem.field}"]`))?.focus();
      return;
    }
  }
  const settings = shownRuleSettings(host);
  const applyAllHistory = field(host, 'input[name="rule-history"]:checked')?.value === 'all';
  const save = /** @type {HTMLButtonElement} */ (host.querySelector('.rule-save'));
  setStatusLine(status, 'Saving…');
  // Each command that succeeds is stored at once, so the editor's stored state follows it: after a save
  // that fails part way, the next Save sends only what is still different (a resent rule would store
  // another dated version of it), and the dashboard shows what was stored.
  let storedUnshown = false;
  try {
    const pending = new Set(drafts.map((d) => d.kind));
    for (const kind of Object.keys(ed.original)) {
      if (pending.has(kind)) continue;
      await invoke('save_account_rule', { accountId: id, kind, rule: null, applyAllHistory });
      storedUnshown = true;
      delete ed.original[kind];
    }
    for (const draft of drafts) {
      if (sameAccountRule(draft, ed.original[draft.kind])) continue;
      await invoke('save_account_rule', { accountId: id, kind: draft.kind, rule: draft, applyAllHistory });
      storedUnshown = true;
      ed.original[draft.kind] = { ...draft, windows: draft.windows.map((w) => ({ ...w })) };
    }
    if (settings.tradingDayStart !== ed.originalSettings.tradingDayStart || settings.stage !== ed.originalSettings.stage) {
      await invoke('save_account_rule_settings', { accountId: id, tradingDayStart: settings.tradingDayStart, stage: settings.stage });
      storedUnshown = true;
      ed.originalSettings = { ...settings };
    }
    const reply = await invoke('read_account_rules', { accountId: id });
    ed.applyAllHistory = applyAllHistory;
    const hadFocus = document.activeElement === save;
    if (dialog.isConnected) renderAccountRuleEditor(dialog, { ...reply, accountId: id });
    // Nothing is left to save, so Save is off; the Save drawn anew keeps the focus it had, held.
    const again = host.querySelector('.rule-save');
    if (again instanceof HTMLButtonElement && again !== save && (hadFocus || document.activeElement === document.body)) focusControl(again);
    storedUnshown = false;
    await showStoredRules();
    setStatusLine(host.querySelector('.rule-status'), 'Changes saved.');
  } catch (error) {
    setStatusLine(host.querySelector('.rule-status'), errorText(error), true);
    // Save is free again as the failure shows, before the stored rules are read again.
    holdDisabled(save, false);
    if (host.querySelector('.rule-save') === save) ruleEditorChanged(host);
    // The failure stays the status; a refresh that fails too has nothing to add to it.
    if (storedUnshown) await showStoredRules().catch(() => {});
  }
}

// New replies redraw the page; their hook reads the Account rules card's reports again.
async function showStoredRules() {
  await refreshSnapshot();
  render();
}

defineActions({
  'account-rules-input': (el) => ruleEditorChanged(el),
  'account-rules-change': (el, event) => {
    const target = /** @type {HTMLInputElement} */ (event.target);
    if (!accountRuleEditor) return;
    if (target.matches('input[name="rule-history"]')) {
      accountRuleEditor.applyAllHistory = target.value === 'all';
      return;
    }
    if (target.matches('[data-rule-enabled]')) {
      const kind = /** @type {HTMLElement} */ (target.closest('.rule-card')).dataset.ruleKind;
      redrawRuleEditor(el, collectAccountRuleDrafts(el));
      /** @type {HTMLElement | null} */ (el.querySelector(`.rule-card[data-rule-kind="${kind}"] [data-rule-enabled]`))?.focus();
      return;
    }
    ruleEditorChanged(el);
  },
  'account-rule-window-add': (el) => changeTradingWindows(el, null),
  'account-rule-window-remove': (el) => changeTradingWindows(el, el),
  'account-rule-cancel': (el) => el.closest('dialog')?.close(),
  // Held while it saves; then Save follows whether anything is left to save.
  'account-rule-save': async (el) => {
    const host = editorHost(el);
    if (!host || isHeld(el)) return;
    await holdWhile(el, () => saveAccountRuleEditor(host));
    if (host.querySelector('.rule-save') === el) ruleEditorChanged(host);
  },
  // The set-up's cards follow their fields without a redraw.
  'account-rule-card-input': (el, event) => {
    const card = /** @type {HTMLElement | null} */ (/** @type {HTMLElement} */ (event.target).closest('.rule-card'));
    if (card) updateRuleCard(card);
  },
  'account-rule-card-change': (el, event) => {
    const target = /** @type {HTMLInputElement} */ (event.target);
    const card = /** @type {HTMLElement | null} */ (target.closest('.rule-card'));
    if (!card) return;
    if (target.matches('[data-rule-enabled]')) setRuleCardEnabled(card, target.checked);
    else updateRuleCard(card);
  },
});
