// Account rules: each rule in force today for the selected account (or for every account that has
// rules), how much of its limit or target is used, the breaches the rules have counted since the
// last reset, and the reset itself. The reports are read apart from the dashboard reply, once per
// selection, and again whenever the replies are read anew (a rule, a balance or a trade changed).

import { defineActions } from '../core/actions.js';
import { errorText, showError } from '../core/dialogs.js';
import { fmtCount, formatDate, formatMoney, wholeDigits } from '../core/format.js';
import { classes, html, setHtml } from '../core/html.js';
import { prefs } from '../core/prefs.js';
import { addHook, defineEntry, defineWidget, openEntry } from '../core/registry.js';
import { accountCurrency, accountDisplayName, render } from '../core/state.js';
import { invoke } from '../core/transport.js';
import { RULE_TITLES, accountRulesView, ruleAmountText, ruleTone, violationText } from './account-rules-model.js';
import { fitOnResize } from '../shared/fit-on-resize.js';

/**
 * The reports held for one selection: `key` is the account id or "all"; `reports` the account
 * reports once read; `error` the failure text of the last read.
 */
const rulesState = {
  key: /** @type {string | null} */ (null),
  reports: /** @type {any[] | null} */ (null),
  error: '',
  loading: false,
  request: 0,
};

const selection = () => String(prefs.account || 'all');

/**
 * Reads the reports of the selected account, or of every account, and draws the page when they
 * come. Without `force`, a selection already held or on its way is not read again.
 * @param {boolean} [force]
 */
export function refreshAccountRuleWidget(force = false) {
  const key = selection();
  if (!force && rulesState.key === key && (rulesState.reports || rulesState.loading || rulesState.error)) return;
  const request = ++rulesState.request;
  if (rulesState.key !== key) rulesState.reports = null;
  rulesState.key = key;
  rulesState.loading = true;
  rulesState.error = '';
  const read = key === 'all' ? invoke('read_all_account_rule_status') : invoke('read_account_rules', { accountId: key });
  read.then((reply) => {
    if (request !== rulesState.request) return;
    rulesState.reports = Array.isArray(reply) ? reply : reply && typeof reply === 'object' ? [reply] : [];
    rulesState.loading = false;
    drawAgain();
  }, (error) => {
    if (request !== rulesState.request) return;
    rulesState.loading = false;
    rulesState.error = errorText(error);
    drawAgain();
  });
}

/** Draws the page again, and an open detail, which the page's drawing leaves as it is. */
function drawAgain() {
  render('refresh');
  const detail = document.querySelector('#widget-detail-dialog[data-widget="accountRules"] .expanded-widget-content');
  if (detail instanceof HTMLElement) setHtml(detail, accountRulesHtml({ inDetail: true }));
}

/** The view of what is held for the selection on show, or null while it is read. */
function heldView() {
  if (rulesState.key !== selection() || !rulesState.reports) return null;
  return accountRulesView(rulesState.reports);
}

/**
 * True while the card shows its empty state: no account on show has a rule in force. A stored
 * height does not apply then; the card is as tall as its line and button.
 */
export function accountRulesFigureOnly() {
  const view = heldView();
  return Boolean(view && !view.accounts.length);
}

/** @param {string} id @param {number | null} amount */
const moneyOf = (id, amount) => formatMoney(amount, { currency: accountCurrency(id), digits: wholeDigits(amount) });

/** @param {string} id @param {any} item */
function ruleHtml(id, item, inDetail) {
  const title = RULE_TITLES[item.kind] || String(item.kind);
  const tone = ruleTone(item);
  const amount = ruleAmountText(item, (n) => moneyOf(id, n));
  if (item.status === 'needsStartingBalance') {
    // A rule in percent measures nothing until the account has a starting balance: the way to set one.
    return html`<li class="account-rule is-unmeasured" data-kind="${item.kind}"><div class="ar-row"><span class="ar-title">${title}</span><button type="button" class="link-btn ar-amount" data-action="ar-balance" data-account="${id}" aria-label="${title + ': ' + (item.message || 'Set a starting balance')}">${item.message || 'Set a starting balance'}</button></div></li>`;
  }
  const progress = Math.max(0, Math.min(100, Number(item.progress) || 0));
  const meter = item.kind === 'tradingHours' ? ''
    : html`<div class="ar-meter" role="meter" aria-label="${title}" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${Math.round(progress)}" aria-valuetext="${amount.label}"><span class="${classes('ar-fill', tone)}" style="${'width:' + progress.toFixed(1) + '%'}"></span></div>`;
  return html`<li class="${classes('account-rule', item.breached && 'is-breached')}" data-kind="${item.kind}"><div class="ar-row"><span class="ar-title">${title}</span><span class="${classes('ar-amount', tone)}" title="${amount.label}">${amount.text}</span></div>${meter}${
    inDetail ? html`<small class="ar-note">${amount.note}</small>` : ''}</li>`;
}

/** @param {any} account @param {boolean} many */
function resetHtml(account, many) {
  const name = many ? ` for ${accountDisplayName(account.id)}` : '';
  if (account.resetFrom) {
    return html`<p class="ar-reset">Counting since ${formatDate(account.resetFrom, 'shortYear')} <button type="button" class="link-btn" data-action="ar-reset" data-account="${account.id}" data-undo="1" aria-label="${'Undo reset' + name}">Undo reset</button></p>`;
  }
  if (account.status !== 'breached') return '';
  return html`<p class="ar-reset">A rule was broken. <button type="button" class="link-btn" data-action="ar-reset" data-account="${account.id}" aria-label="${'Reset rules' + name}" title="Count every rule again from today">Reset rules</button></p>`;
}

/** @param {any} account @param {boolean} many @param {boolean} inDetail */
function accountHtml(account, many, inDetail) {
  const name = accountDisplayName(account.id);
  const head = html`<div class="ar-head">${many ? html`<span class="ar-account" title="${name}">${name}</span>` : ''}<span class="${classes('ar-status', 'is-' + account.status)}">${account.statusText}</span></div>`;
  return html`<section class="ar-group" data-account="${account.id}">${head}<ul class="ar-list">${account.rules.map((item) => ruleHtml(account.id, item, inDetail))}</ul>${resetHtml(account, many)}</section>`;
}

/** @param {any} violation @param {boolean} many */
function violationHtml(violation, many) {
  const day = String(violation.linkDate || violation.date || '');
  const text = violationText(violation, (n) => moneyOf(violation.accountId, n));
  // The rule, the account (of several) and the symbol: two lines at most where the card is narrow, ending
  // there in "…" with the whole text as its title.
  const what = [RULE_TITLES[violation.kind] || violation.kind, many ? accountDisplayName(violation.accountId) : '', violation.symbol || '']
    .filter(Boolean).join(' · ');
  return html`<li><button type="button" class="link-btn ar-day" data-action="ar-day" data-day="${day}" aria-label="${'Open the daily recap of ' + formatDate(day, 'long')}">${formatDate(day, 'short')}</button><span title="${what}">${what}</span><small>${text}</small></li>`;
}

/** The card's body. @param {{ inDetail?: boolean }} [options] */
export function accountRulesHtml(options = {}) {
  const inDetail = Boolean(options.inDetail);
  refreshAccountRuleWidget();
  if (rulesState.error && rulesState.key === selection()) {
    return html`<p class="widget-empty" role="alert">Account rules could not be read: ${rulesState.error}</p>`;
  }
  const view = heldView();
  if (!view) return html`<p class="widget-empty" role="status">Loading account rules…</p>`;
  const key = selection();
  if (!view.accounts.length) {
    return html`<div class="account-rules-empty"><p>${key === 'all' ? 'No account has rules yet.' : 'No rules for this account yet.'}</p><button type="button" class="btn" data-action="ar-edit" data-account="${key === 'all' ? '' : key}">Add account rules</button></div>`;
  }
  const many = key === 'all';
  const recent = inDetail ? view.violations : view.violations.slice(0, 3);
  const list = recent.length
    ? html`<ul class="ar-violations">${recent.map((v) => violationHtml(v, many))}</ul>${
      inDetail ? '' : html`<p class="ar-more" hidden>${recent.length > 1 ? fmtCount(recent.length - 1, 'more violation') : ''}</p>`}`
    : html`<p class="ar-none">No rule broken${view.anyReset ? ' since the reset' : ''}.</p>`;
  const heading = inDetail ? `Violations · ${view.violations.length}` : 'Recent violations';
  const edit = inDetail ? html`<button type="button" class="btn ar-edit" data-action="ar-edit" data-account="${many ? '' : key}">Edit account rules</button>` : '';
  return html`<div class="account-rule-content">${view.accounts.map((account) => accountHtml(account, many, inDetail))}<div class="account-rule-recent"><h3 class="ar-recent-title">${heading}</h3>${list}${edit}</div></div>`;
}

/**
 * Shows the recent violations that fit whole below the rules: every line, then lines left out from the
 * bottom while the list runs past its box, with a caption counting those left out. A line is never cut.
 * @param {HTMLElement} body
 */
export function fitViolationLines(body) {
  const box = body.querySelector('.account-rule-recent');
  const lines = /** @type {HTMLElement[]} */ ([...body.querySelectorAll('.ar-violations > li')]);
  const more = body.querySelector('.ar-more');
  if (!(box instanceof HTMLElement) || !lines.length || !(more instanceof HTMLElement)) return;
  lines.forEach((line) => { line.hidden = false; });
  more.hidden = true;
  // Read from the layout, not the scrolled extent, which a line rising in the entrance would stretch.
  const over = () => {
    const shown = /** @type {HTMLElement[]} */ ([...box.children]).filter((child) => !child.hidden && child.offsetHeight);
    const last = shown[shown.length - 1];
    return Boolean(last) && last.offsetTop + last.offsetHeight > box.clientHeight + 1;
  };
  let hidden = 0;
  while (hidden < lines.length && over()) {
    hidden += 1;
    lines[lines.length - hidden].hidden = true;
    more.hidden = false;
    more.textContent = fmtCount(hidden, 'more violation');
  }
}

/** Fits the violation lines now and whenever the card's body changes size (a card without any has none to fit). @param {HTMLElement} body */
function watchViolationLines(body) {
  fitOnResize(body, body.querySelector('.ar-violations') ? () => fitViolationLines(body) : null);
}

/** Opens the account rules detail of the selected account or of all accounts. */
export function openAccountRulesDetail() {
  return openEntry('openWidgetDetail', 'accountRules');
}

defineWidget('accountRules', {
  title: 'Account rules',
  catalog: { category: 'Risk & rules' },
  body: () => accountRulesHtml(),
  mounted(element) {
    watchViolationLines(element);
  },
  detail: () => accountRulesHtml({ inDetail: true }),
  explanation: 'Each rule in force today with how much of its limit or target is used, and every time a trade broke a rule since the last reset.',
});

// New replies mean a rule, a balance or a trade may have changed: the reports are read again while the
// card is on the page, else forgotten, to be read when it is drawn next (each report reads every trade).
addHook('snapshotRefreshed', 'account-rules', () => {
  if (rulesState.key === null) return;
  if (document.querySelector('.qm-widget[data-widget="accountRules"]')) refreshAccountRuleWidget(true);
  else {
    rulesState.request += 1;
    rulesState.key = null;
    rulesState.reports = null;
    rulesState.loading = false;
    rulesState.error = '';
  }
});

/** @param {string} accountId @param {boolean} undo */
async function resetRules(accountId, undo) {
  try {
    await invoke('reset_account_rules', { accountId, undo });
  } catch (error) {
    showError(error);
    return;
  }
  refreshAccountRuleWidget(true);
}

defineActions({
  'ar-day': (element) => {
    openEntry('closeWidgetDetail');
    openEntry('openDayRecap', String(element.dataset.day || ''));
  },
  'ar-edit': (element) => {
    const id = element.dataset.account || '';
    openEntry('closeWidgetDetail');
    return id ? openEntry('openAccountRules', id) : openEntry('showAccounts');
  },
  'ar-balance': (element) => {
    openEntry('closeWidgetDetail');
    openEntry('showAccountSettings', String(element.dataset.account || ''));
  },
  'ar-reset': (element) => resetRules(String(element.dataset.account || ''), element.dataset.undo === '1'),
});

defineEntry('openAccountRulesDetail', openAccountRulesDetail);
