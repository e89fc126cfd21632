// One-time hints: the first unseen hint whose page and condition fit shows at the head of the "Needs
// attention" row; using or dismissing it records it in the user setting `hintsSeen` for good. The first
// journal card the user opens carries a hint of its own with the card's field and mistake choices.
// Hints start once onboarding was finished or skipped.

import { defineActions } from '../../core/actions.js';
import { errorText } from '../../core/dialogs.js';
import { focusScreen } from '../../core/focus.js';
import { html, setHtml } from '../../core/html.js';
import { addHook, openEntry } from '../../core/registry.js';
import { render, snapshot, state } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { switchTab } from '../../frame/frame.js';
import { JOURNAL_CARD_FIELDS, journalFieldOn } from '../../journal-fields.js';
import { widgetDefinition } from '../../core/registry.js';
import { setCustomizing } from '../dashboard/customize.js';
import { dayHasRecap, replyToday } from '../journal/recap-status.js';
import { nameDismissSuccessor } from '../../shared/journal-notice.js';
import { renderCard, setCardStatus } from '../journal/session.js';
import { mistakeTags, toggledIds, trackedIds, trackedValue } from '../mistakes/model.js';
import { onboardingProfile } from '../onboarding/onboarding.js';
import { HINTS, daysSince, hintFacts, hintsSeenOf, pickHint, ruleBroken } from './model.js';

export const hintState = {
  /** the account rule states once loaded @type {any[] | null} */
  rules: null,
  rulesLoading: false,
  /** the one load of this page load was made (also when it failed) */
  rulesTried: false,
  cardOpen: false,
};

/** The facts of the reply held, worked out once per reply. */
const factsMemo = { full: /** @type {any} */ (null), facts: /** @type {ReturnType<typeof hintFacts> | null} */ (null) };

function facts() {
  const full = snapshot.full;
  if (factsMemo.full !== full || !factsMemo.facts) {
    factsMemo.full = full;
    factsMemo.facts = hintFacts(full, replyToday(), dayHasRecap);
  }
  return factsMemo.facts;
}

function settings() {
  const full = snapshot.full;
  if (!full) return {};
  if (!full.settings || typeof full.settings !== 'object') full.settings = {};
  return full.settings;
}

/** Hints show once the reply is loaded and onboarding was finished or skipped. */
export function hintsOn() {
  return Boolean(snapshot.full) && Boolean(onboardingProfile().status);
}

/** The hint to show on the page on show, or null. */
export function currentHint() {
  if (!hintsOn()) return null;
  const f = facts();
  return pickHint({ ...f, days: daysSince(onboardingProfile(), Date.now()), ruleBroken: ruleBroken(hintState.rules) }, hintsSeenOf(settings()), state.tab);
}

/** Records a hint as seen: at once in the settings held, then stored (a failure is ignored). @param {string} id */
export function markHintSeen(id) {
  const value = { ...hintsSeenOf(settings()), [id]: true };
  settings().hintsSeen = value;
  invoke('save_user_setting', { key: 'hintsSeen', value }).catch(() => {});
}

/** Reads the account rule states once per page load, when the rules hint could show. */
function loadRuleStates() {
  if (hintState.rulesTried || hintState.rulesLoading || !hintsOn()) return;
  if (hintsSeenOf(settings()).rules || !facts().trades) return;
  hintState.rulesTried = true;
  hintState.rulesLoading = true;
  invoke('read_all_account_rule_status').then((reply) => {
    hintState.rules = Array.isArray(reply) ? reply : [];
    hintState.rulesLoading = false;
    if (ruleBroken(hintState.rules)) render();
  }, () => {
    hintState.rules = [];
    hintState.rulesLoading = false;
  });
}

/** @param {import('./model.js').Hint} hint */
function hintHtml(hint) {
  return html`<div class="attention-item qm-hint" role="note" data-hint="${hint.id}" aria-labelledby="${'hint-title-' + hint.id}"><span class="attention-dot" aria-hidden="true"></span><div class="qm-hint-text"><h2 id="${'hint-title-' + hint.id}">${hint.title}</h2><small>${hint.text}</small></div><div class="qm-hint-actions">${
    hint.action ? html`<button type="button" class="btn" data-hint-action="0" data-action="hint-use" data-hint-id="${hint.id}">${hint.action}</button>` : ''}</div><button type="button" class="icon-btn journal-notice-dismiss" aria-label="Dismiss this tip" title="Dismiss" data-hint-dismiss data-action="hint-dismiss" data-hint-id="${hint.id}">×</button></div>`;
}

// The hint goes first in the row (the row builder adds nothing in Customize mode).
addHook('attentionItems', 'hints', (/** @type {any[]} */ items) => {
  loadRuleStates();
  const hint = currentHint();
  if (hint) items.unshift(hintHtml(hint));
});

/** What a hint's button does. @type {Record<string, () => unknown>} */
const HINT_ACTIONS = {
  'journal-page': () => openEntry('openGoalsDialog'),
  // The account rules widget's detail where the page has one, else the accounts, whose settings hold the rules.
  rules: () => {
    const widget = widgetDefinition('accountRules');
    return widget && (widget.detail || widget.openDetail) ? openEntry('openWidgetDetail', 'accountRules') : openEntry('showAccounts');
  },
  breakeven: () => {
    // The account is looked up at the moment of the click.
    const trade = facts().breakeven;
    const id = trade ? trade.accountId ?? trade.account : null;
    if (id !== null && id !== undefined && id !== '') openEntry('showAccountSettings', String(id));
  },
  accounts: () => openEntry('showAccounts'),
  customize: () => setCustomizing(true, true),
  strategies: () => switchTab('strategies'),
  backup: () => {
    openEntry('showWorkspaceSettings');
    document.querySelector('dialog.workspace-dialog .backup-section')?.scrollIntoView({ block: 'start' });
  },
};

// ---- the first journal card ----

function builtInTags() {
  return mistakeTags(snapshot.full);
}

/** @param {HTMLDialogElement} dialog */
function drawCardHint(dialog) {
  const card = dialog.querySelector('.jc-card');
  dialog.querySelector('.jc-first')?.remove();
  if (!card || !hintsOn() || hintsSeenOf(settings())['journal-card']) return;
  const open = hintState.cardOpen;
  let choices = html``;
  if (open) {
    const s = settings();
    const fields = JOURNAL_CARD_FIELDS.map(([key, label]) => {
      const on = journalFieldOn(key, s);
      return html`<button type="button" class="${on ? 'jc-chip is-on' : 'jc-chip'}" aria-pressed="${String(on)}" data-action="jc-first-field" data-key="${key}">${label}</button>`;
    });
    const tags = builtInTags();
    const tracked = new Set(trackedIds(tags, s.trackedMistakes));
    const mistakes = tags.filter((t) => t && !t.custom && !t.archived).map((t) => {
      const on = tracked.has(t.id);
      return html`<button type="button" class="${on ? 'jc-chip is-on' : 'jc-chip'}" aria-pressed="${String(on)}" data-action="jc-first-mistake" data-key="${t.id}">${t.label}</button>`;
    });
    choices = html`<div class="jc-first-choices"><fieldset><legend>What this card asks after each trade</legend><div class="jc-chips">${fields}</div></fieldset><fieldset><legend>Mistakes to track</legend><div class="jc-chips">${mistakes}</div></fieldset></div>`;
  }
  const holder = document.createElement('div');
  setHtml(holder, html`<section class="jc-first" role="note" aria-labelledby="jc-first-title"><div class="jc-first-text"><h3 id="jc-first-title">Your first journal card</h3><small>Pick a strategy below (<span class="sr-only">＋</span><span aria-hidden="true">+</span> New adds one). You can choose what the card asks and which mistakes to track.</small></div><div class="jc-first-buttons"><button type="button" class="btn jc-first-toggle" aria-expanded="${String(open)}" data-action="jc-first-toggle">${open ? 'Hide choices' : 'Choose fields and mistakes'}</button><button type="button" class="btn accent-btn" data-action="jc-first-done">Got it</button></div>${choices}</section>`);
  const hint = holder.firstElementChild;
  if (hint) card.prepend(hint);
}

addHook('cardRendered', 'journal-card-hint', (/** @type {HTMLDialogElement} */ dialog) => drawCardHint(dialog));

/** Saves a card choice; the card shows a failure and draws again either way. @param {string} key @param {unknown} value */
async function saveCardChoice(key, value) {
  try {
    await invoke('save_user_setting', { key, value });
    settings()[key] = value;
  } catch (error) {
    setCardStatus(errorText(error), true);
  }
  renderCard();
}

defineActions({
  'hint-use': (el) => {
    const id = el.dataset.hintId || '';
    markHintSeen(id);
    render();
    const action = HINT_ACTIONS[id];
    if (action) return action();
    return undefined;
  },
  'hint-dismiss': (el) => {
    nameDismissSuccessor(el);
    markHintSeen(el.dataset.hintId || '');
    render();
  },
  'jc-first-toggle': () => {
    hintState.cardOpen = !hintState.cardOpen;
    renderCard();
  },
  'jc-first-done': () => {
    hintState.cardOpen = false;
    markHintSeen('journal-card');
    renderCard();
    // The hint went with its "Got it": the card's first question takes the focus, by its heading (an
    // answer chip there would take the next Enter to save the trade).
    focusScreen(document.querySelector('#journal-card-dialog .jc-answers'));
  },
  'jc-first-field': (el) => {
    const key = el.dataset.key || '';
    const s = settings();
    const stored = s.journalCardFields && typeof s.journalCardFields === 'object' && !Array.isArray(s.journalCardFields) ? s.journalCardFields : {};
    return saveCardChoice('journalCardFields', { ...stored, [key]: !journalFieldOn(key, s) });
  },
  'jc-first-mistake': (el) => {
    const tags = builtInTags();
    const next = toggledIds(tags, settings().trackedMistakes, el.dataset.key || '');
    if (!next) {
      setCardStatus('Keep at least one mistake to track.', true);
      return undefined;
    }
    return saveCardChoice('trackedMistakes', trackedValue(tags, next));
  },
});

export { HINTS };
