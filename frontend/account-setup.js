// Account set-up: after an import that created accounts, one account at a time, every field optional.
// Save sends only what changed; Skip moves on; closing runs the action the import dialog left behind.

const accountSetup = { queue: [], index: 0, rules: {}, stored: [], onboarding: false, settings: { tradingDayStart: '00:00', stage: 'none' }, then: null };

// The rule kinds the set-up offers, in card order (the kinds onboarding asks about).
const SETUP_RULE_KINDS = ['dailyLossLimit', 'maxDrawdown', 'profitTarget', 'maxTradesPerDay', 'lossStreak'];

function chosenOnboardingRules() {
  if (typeof onboardingRules !== 'function') return {};
  const rules = onboardingRules();
  return rules && typeof rules === 'object' ? rules : {};
}

function setupDialog() {
  return document.getElementById('account-setup-dialog');
}

// Called when the import dialog closes, with the ids of the accounts its commits created and what to
// do afterwards (journal the trades), which runs once nothing is left to set up.
function afterImporterClosed(created, then) {
  const known = new Set(knownAccountList().map((a) => String(a.id)));
  const ids = (created || []).map(String).filter((id) => known.has(id));
  if (ids.length) openAccountSetup(ids, then);
  else if (typeof then === 'function') then();
}

function openAccountSetup(ids, then) {
  accountSetup.queue = ids.slice();
  accountSetup.index = 0;
  accountSetup.then = typeof then === 'function' ? then : null;
  let dialog = setupDialog();
  if (!dialog) {
    dialog = document.createElement('dialog');
    dialog.id = 'account-setup-dialog';
    dialog.className = 'appearance-dialog account-settings-dialog account-setup-dialog';
    dialog.setAttribute('aria-labelledby', 'account-setup-title');
    dialog.addEventListener('close', () => {
      const run = accountSetup.then;
      accountSetup.then = null;
      if (run) run();
    });
    document.body.appendChild(dialog);
  }
  if (!dialog.open) dialog.showModal();
  loadSetupAccount();
  return dialog;
}

function accountZone(id) {
  const entry = accountEntry(id);
  return entry && entry.fileTimezone ? String(entry.fileTimezone) : 'local';
}

function zoneLabel(zone) {
  const listed = IMPORT_ZONES.find(([v]) => v === zone);
  return listed ? listed[1] : String(zone).replace(/_/g, ' ');
}

async function loadSetupAccount() {
  const id = accountSetup.queue[accountSetup.index];
  accountSetup.rules = {};
  accountSetup.stored = [];
  accountSetup.settings = { tradingDayStart: '00:00', stage: 'none' };
  try {
    const reply = await desktop.invoke('read_account_rules', { accountId: id });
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
  if (dialog && dialog.open && accountSetup.queue[accountSetup.index] === id) drawAccountSetup();
}

function drawAccountSetup() {
  const dialog = setupDialog();
  const id = accountSetup.queue[accountSetup.index];
  const name = accountDisplayName(id);
  const many = accountSetup.queue.length > 1;
  const last = accountSetup.index === accountSetup.queue.length - 1;
  const balance = accountBalance(id);
  const currency = accountCode(id);
  const common = COMMON_CURRENCIES.includes(currency);
  const zone = accountZone(id);
  const desktopSide = Boolean(window.__QUILLMARK__ && window.__QUILLMARK__.invoke);
  let zoneHtml = '';
  if (zone !== 'local') {
    zoneHtml = `<p class="account-note">${escapeHtml(`Times in this account's exports are read as ${zoneLabel(zone)}. Change it in account settings under Trade times.`)}</p>`;
  } else if (desktopSide) {
    const known = new Set(IMPORT_ZONES.map(([v]) => v));
    let extra = [];
    try {
      extra = Intl.supportedValuesOf('timeZone').filter((z) => !known.has(z));
    } catch (_) {
      extra = [];
    }
    zoneHtml = '<label for="setup-zone">Times in your export are in</label><select id="setup-zone">' +
      IMPORT_ZONES.map(([v, l]) => `<option value="${escapeAttr(v)}"${v === 'local' ? ' selected' : ''}>${escapeHtml(l)}</option>`).join('') +
      (extra.length ? `<optgroup label="All time zones">${extra.map((z) => `<option value="${escapeAttr(z)}">${escapeHtml(z.replace(/_/g, ' '))}</option>`).join('')}</optgroup>` : '') +
      '</select>';
  }
  dialog.innerHTML = '<form onsubmit="event.preventDefault()"><div class="appearance-head"><div>' +
    `<div class="importer-eyebrow">SET UP ACCOUNT${many ? ` · ${accountSetup.index + 1} OF ${accountSetup.queue.length}` : ''}</div>` +
    `<h2 id="account-setup-title" title="${escapeAttr(name)}">${escapeHtml(name)}</h2></div>` +
    '<button type="button" class="icon-btn" aria-label="Close account setup" onclick="setupDialog().close()">×</button></div>' +
    '<p class="accounts-help">Everything here is optional. You can change it later in account settings.</p>' +
    '<fieldset class="account-section"><label for="setup-balance">Starting balance</label>' +
    `<input id="setup-balance" type="number" min="0.01" step="0.01" placeholder="e.g. 50000" value="${balance === null ? '' : escapeAttr(balance)}">` +
    '<label for="setup-currency">Currency</label><div class="account-line"><select id="setup-currency">' +
    COMMON_CURRENCIES.map((c) => `<option value="${c}"${c === currency ? ' selected' : ''}>${c}</option>`).join('') +
    `<option value="other"${common ? '' : ' selected'}>Other…</option></select>` +
    '<label class="sr-only" for="setup-currency-other">Currency code</label>' +
    `<input id="setup-currency-other" type="text" maxlength="3" placeholder="e.g. SEK" value="${common ? '' : escapeAttr(currency)}"${common ? ' hidden' : ''}></div>` +
    zoneHtml +
    `<label for="setup-day-start">Trading day starts at</label><input id="setup-day-start" type="time" value="${escapeAttr(accountSetup.settings.tradingDayStart || '00:00')}">` +
    '<p class="account-note">These two work together: times in your export are converted from its time zone to this computer\'s time, ' +
    'then each trading day starts at the time above, so a session that runs past midnight stays one day.</p></fieldset>' +
    '<fieldset class="account-section setup-rules"><legend>Rules</legend><p class="account-note">' +
    (accountSetup.onboarding ? 'The rules you chose in setup are filled in. Check them for this account.' : 'Optional limits <b class="qm-word">Quillmark</b> tracks as you trade.') +
    ' Tick a rule to use it.</p>' +
    SETUP_RULE_KINDS.map((kind) => accountRuleRowHtml(kind, accountSetup.rules[kind] || null, balance, currency)).join('') + '</fieldset>' +
    '<p id="account-setup-status" class="account-status" role="status"></p><div class="dialog-actions">' +
    `<button type="button" class="btn" onclick="nextSetupAccount()">${last ? 'Skip' : 'Skip this account'}</button>` +
    `<button type="button" class="btn accent-btn setup-save" onclick="saveSetupAccount()">${last ? 'Save' : 'Save &amp; next account'}</button></div></form>`;
  const select = dialog.querySelector('#setup-currency');
  const other = dialog.querySelector('#setup-currency-other');
  select.addEventListener('change', () => {
    other.hidden = select.value !== 'other';
    if (!other.hidden) other.focus();
  });
  const rules = dialog.querySelector('.setup-rules');
  rules.addEventListener('input', (event) => {
    const card = event.target.closest('.rule-card');
    if (card) updateRuleCard(card);
  });
  rules.addEventListener('change', (event) => {
    const card = event.target.closest('.rule-card');
    if (!card) return;
    if (event.target.matches('[data-rule-enabled]')) setRuleCardEnabled(card, event.target.checked);
    else updateRuleCard(card);
  });
  dialog.querySelector('#setup-balance').focus();
}

function nextSetupAccount() {
  accountSetup.index += 1;
  if (accountSetup.index >= accountSetup.queue.length) {
    setupDialog().close();
    return;
  }
  loadSetupAccount();
}

async function saveSetupAccount() {
  const dialog = setupDialog();
  const id = accountSetup.queue[accountSetup.index];
  const status = dialog.querySelector('#account-setup-status');
  const balanceField = dialog.querySelector('#setup-balance');
  const balance = readTypedNumber(balanceField);
  if (balance !== null && !(Number.isFinite(balance) && balance > 0)) {
    setStatusLine(status, 'Enter a starting balance above zero, or leave it empty.', true);
    balanceField.focus();
    return;
  }
  const select = dialog.querySelector('#setup-currency');
  const other = dialog.querySelector('#setup-currency-other');
  const code = (select.value === 'other' ? other.value : select.value).trim().toUpperCase();
  if (!/^[A-Z]{3}$/.test(code)) {
    setStatusLine(status, 'Enter a three-letter currency code, for example SEK.', true);
    (select.value === 'other' ? other : select).focus();
    return;
  }
  const drafts = collectAccountRuleDrafts(dialog.querySelector('.setup-rules'));
  for (const draft of drafts) {
    if (draft.kind !== 'tradingHours' && !(Number.isFinite(draft.limit) && draft.limit > 0)) {
      setStatusLine(status, `Enter a value above zero for ${RULE_EDITOR_TYPES[draft.kind]}.`, true);
      dialog.querySelector(`.setup-rules .rule-card[data-rule-kind="${draft.kind}"] [data-field="limit"]`)?.focus();
      return;
    }
  }
  const dayStart = dialog.querySelector('#setup-day-start').value || '00:00';
  const zoneField = dialog.querySelector('#setup-zone');
  const zone = zoneField ? zoneField.value : 'local';
  setStatusLine(status, 'Saving…');
  try {
    if (balance !== accountBalance(id)) {
      await desktop.invoke('save_account_settings', { accountId: id, startingBalance: balance });
    }
    if (code !== accountCode(id)) await desktop.invoke('save_account_currency', { accountId: id, currency: code });
    if (dayStart !== (accountSetup.settings.tradingDayStart || '00:00')) {
      await desktop.invoke('save_account_rule_settings', { accountId: id, tradingDayStart: dayStart, stage: accountSetup.settings.stage || 'none' });
    }
    if (zone !== 'local' && accountZone(id) === 'local') {
      await desktop.invoke('reinterpret_account_times', { accountId: id, timezone: zone });
    }
    for (const draft of drafts) {
      await desktop.invoke('save_account_rule', { accountId: id, kind: draft.kind, rule: draft, applyAllHistory: false });
    }
    // Only a rule the account has stored is removed: a suggestion from onboarding that was never saved
    // has nothing to remove, and the native side refuses removing what does not exist.
    const ticked = new Set(drafts.map((d) => d.kind));
    for (const kind of SETUP_RULE_KINDS) {
      if (accountSetup.stored.includes(kind) && !ticked.has(kind)) {
        await desktop.invoke('save_account_rule', { accountId: id, kind, rule: null, applyAllHistory: false });
      }
    }
    await refreshSnapshot();
    if (typeof refreshAccountRuleWidget === 'function') await refreshAccountRuleWidget(true);
    renderDashboard();
  } catch (error) {
    setStatusLine(status, errorText(error), true);
    return;
  }
  nextSetupAccount();
}
