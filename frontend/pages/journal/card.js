// The journal trade card: the trade across the top, numbered answer steps, the trade's details with live
// R and similar trades, its screenshots, and a footer with the live Execution level, Skip and Save. The
// card is drawn whole on every change of the answers; typed text lives in the held answers, so a
// redraw, a refusal or a closed dialog never loses it.

import { defineActions } from '../../core/actions.js';
import { focusControl, holdWhile, markFocus, removeRow, restoreFocus } from '../../core/focus.js';
import { errorText } from '../../core/dialogs.js';
import { fmtCount, formatDate, outcomeTone, pnlTone, STRAT_COLORS } from '../../core/format.js';
import { attrs, classes, html, raw, setHtml } from '../../core/html.js';
import { accountDisplayName, money, tradeCurrency, tradesCurrency } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { openEntry } from '../../core/registry.js';
import {
  NO_PASTED_IMAGE, SHOT_LIMIT, fillThumbs, listenForImageDrops, loadScreenshots, openShotViewer, pastedImages, storeScreenshots,
  storedText, tradeShots,
} from '../../shared/screenshots.js';
import { captureBefore } from './day.js';
import {
  MINDSET_OPTIONS, OUTCOME_CHOICES, PLAN_OPTIONS, PRICE_HINT, andList, fmtPrice, fmtR, fmtRR, fmtSize, heldText, initialAnswers,
  journalData, previewSignature, readPrice, similarRows,
} from './model.js';
import { afterSave, cardDialog, dialogOpen, execDots, renderCard, sessionRow, setCardStatus, skipCard, useJournalPane } from './session.js';
import { answersFor, cardDate, currentRowIndex, currentTrade, findRow, heldAnswers, index, jc, nextIndex, sessionAccount } from './session-state.js';
import { NO_TAG_NAME, whenTagManagerCloses } from './tag-manager.js';
import { withCondition } from '../strategies/model.js';
import {
  contextTagsList, exitReasonsList, journalFieldOn, journalTagsList, mistakeTracked, reloadTags, strategiesList, strategyByName,
} from './tags.js';

export { mistakeTracked, tagLabel, contextLabel, exitReasonLabel, journalFieldOn } from './tags.js';

const MINDSET_ICONS = { calm: '◠', hesitant: '◔', impulsive: '⚡', tilted: '✸' };
const SHORT_DAY = /** @type {Intl.DateTimeFormatOptions} */ ({ weekday: 'short', month: 'short', day: 'numeric' });

/**
 * The answers of a row: held ones, else made from the stored trade.
 * @param {any} trade
 * @returns {import('./session-state.js').HeldAnswers}
 */
/** After a save, a link that opens the share dialog for the trade just saved. */
export function shareLinkHtml() {
  const row = jc.shareRow;
  const trade = row === null || jc.statusError || !String(jc.status).startsWith('Saved') ? null : findRow(row);
  if (!trade) return '';
  const symbol = String(trade.symbol || '').trim();
  return html`<p class="jc-share"><button type="button" class="link-btn jc-share-link" data-action="trade-share-open" data-row="${row}">${`Share ${symbol || 'this trade'} as an image`}</button></p>`;
}

export function cardAnswers(trade) {
  const row = Number(trade.rowIndex);
  let answers = answersFor(row);
  if (!answers) {
    answers = initialAnswers(trade, jc.last);
    heldAnswers.set(row, answers);
  }
  return answers;
}

/** Marks the current answers as typed (kept when the dialog closes). @param {any} answers */
function touched(answers) {
  answers.dirty = true;
}

// ---- markup ----

/** @param {string} cls @param {boolean} on @param {string} action @param {Record<string, unknown>} data @param {unknown} label @param {string} [role] */
function chip(cls, on, action, data, label, role = 'radio') {
  return html`<button type="button" class="${classes('jc-chip', cls, on && 'is-on')}" role="${role}" aria-checked="${on ? 'true' : 'false'}" data-action="${action}"${attrs(data)}>${label}</button>`;
}

/** @param {number} n @param {string} title @param {boolean} answered @param {unknown} body @param {unknown} [extra] @param {string} [cls] */
function stepHtml(n, title, answered, body, extra = '', cls = '') {
  return html`<section class="${classes('jc-step', cls, answered && 'is-answered')}"><h3 class="jc-step-head"><span class="jc-step-num" aria-hidden="true">${answered ? '✓' : String(n)}</span><span>${title}</span>${answered ? html`<span class="visually-hidden">, answered</span>` : ''}${extra}</h3>${body}</section>`;
}

/** @param {'mistake' | 'context' | 'exit'} kind @param {boolean} open @param {string} placeholderName */
function inlineTagHtml(kind, open, placeholderName) {
  if (!open) return html`<button type="button" class="jc-chip jc-add" data-action="jc-tag-open" data-kind="${kind}"><span class="jc-plus">＋</span> Tag</button>`;
  const label = kind === 'exit' ? 'New exit reason' : 'New tag';
  return html`<span class="jc-inline"><input type="text" class="jc-inline-input" maxlength="32" placeholder="${label}" aria-label="${placeholderName}" data-jc-key="${'tag-' + kind}" data-kind="${kind}" data-on-input="jc-inline-input" data-on-keydown="jc-inline-key" value="${jc.inline['tag-' + kind] || ''}"><button type="button" class="btn jc-inline-add" data-action="jc-tag-add" data-kind="${kind}">Add</button></span>`;
}

/** @param {'mistake' | 'context' | 'exit'} kind */
function manageLink(kind) {
  return html`<button type="button" class="link-btn jc-manage" data-action="jc-manage-tags" data-kind="${kind}">Manage tags</button>`;
}

/** @param {any} trade @param {any} a */
function strategyStep(trade, a, n) {
  const strategies = strategiesList();
  const chips = strategies.map((s) => chip('jc-strategy', a.setupSet && a.setup === s.name, 'jc-strategy', { 'data-name': s.name }, s.name));
  chips.push(chip('jc-strategy', a.setupSet && !a.setup, 'jc-strategy', { 'data-name': '' }, 'None'));
  let form = html``;
  if (jc.newStrategy) {
    form = html`<div class="jc-new-strategy"><label>Name <input type="text" maxlength="60" placeholder="e.g. 3-Step Model" data-jc-key="strategy-name" data-field="strategy-name" data-on-input="jc-inline-input" data-on-keydown="jc-strategy-key" value="${jc.inline['strategy-name'] || ''}"></label><label>Confluences <small>optional, separated by commas</small><input type="text" maxlength="400" placeholder="e.g. Trend aligned, Retest held" data-jc-key="strategy-confluences" data-field="strategy-confluences" data-on-input="jc-inline-input" data-on-keydown="jc-strategy-key" value="${jc.inline['strategy-confluences'] || ''}"></label><span class="jc-form-actions"><button type="button" class="btn accent-btn" data-action="jc-strategy-save">Save strategy</button><button type="button" class="btn" data-action="jc-strategy-cancel">Cancel</button></span></div>`;
  } else {
    chips.push(html`<button type="button" class="jc-chip jc-add" data-action="jc-strategy-new"><span class="jc-plus">＋</span> New</button>`);
  }
  const strategy = strategyByName(a.setup);
  const list = strategy && Array.isArray(strategy.confluences) ? strategy.confluences.filter((/** @type {unknown} */ c) => typeof c === 'string') : [];
  let confluences = html``;
  if (list.length && journalFieldOn('confluences')) {
    const chosen = list.filter((/** @type {string} */ c) => a.confluences.includes(c)).length;
    confluences = html`<div class="jc-confluences"><p class="jc-sub">Confluences <small>${`${chosen} of ${list.length}`}</small></p><div class="jc-chips" role="group" aria-label="Confluences">${
      list.map((/** @type {string} */ c) => chip('jc-confluence', a.confluences.includes(c), 'jc-confluence', { 'data-value': c }, c, 'checkbox'))}</div></div>`;
  }
  return stepHtml(n, 'Strategy', a.setupSet, html`<div class="jc-chips" role="radiogroup" aria-label="Strategy">${chips}</div>${form}${confluences}`, '', 'jc-strategy-step');
}

/** @param {any} trade @param {any} a */
function offeredMistakes(trade, a) {
  const carried = new Set([...(Array.isArray(trade.mistakes) ? trade.mistakes : []), ...a.mistakes]);
  return journalTagsList().filter((t) => carried.has(t.id) || (!t.archived && (t.custom || mistakeTracked(t.id))));
}

/** @param {any} trade @param {any} a @param {number} n */
function planStep(trade, a, n) {
  const chips = PLAN_OPTIONS.map((p) => chip(`jc-plan-${p.key}`, a.plan === p.key, 'jc-plan', { 'data-value': p.key },
    html`${p.label} <kbd>${p.hotkey}</kbd>`));
  let wrong = html``;
  if (a.plan === 'partly' || a.plan === 'no') {
    const tags = offeredMistakes(trade, a).map((t) => chip('jc-mistake', a.mistakes.includes(t.id), 'jc-mistake', { 'data-id': t.id },
      t.archived ? `${t.label} (archived)` : t.label, 'checkbox'));
    wrong = html`<div class="${classes('jc-wrong', jc.planSlide && 'is-sliding')}"><p class="jc-sub">What went wrong?</p><div class="jc-chips" role="group" aria-label="What went wrong?">${tags}${inlineTagHtml('mistake', jc.addingTag, 'New mistake tag name')}</div>${manageLink('mistake')}</div>`;
  }
  const missing = jc.planMissing && !a.plan;
  return stepHtml(n, 'Did you follow your plan?', Boolean(a.plan), html`<div class="jc-chips jc-plan" role="radiogroup" aria-label="Did you follow your plan?" aria-required="true">${chips}</div>${
    missing ? html`<p class="jc-missing" role="alert">Choose Yes, Partly or No to save this trade.</p>` : ''}${wrong}`, html` <small class="jc-required">Required</small>`, classes('jc-plan-step', missing && 'is-missing'));
}

/** @param {any} trade @param {any} a @param {number} n */
function exitStep(trade, a, n) {
  const reasons = exitReasonsList().filter((t) => !t.archived || t.id === a.exitReason || t.id === trade.exitReason);
  const chips = reasons.map((t) => chip('jc-exit', a.exitReason === t.id, 'jc-exit', { 'data-id': t.id }, t.archived ? `${t.label} (archived)` : t.label));
  return stepHtml(n, 'Exit reason', Boolean(a.exitReason), html`<div class="jc-chips" role="radiogroup" aria-label="Exit reason">${chips}${inlineTagHtml('exit', jc.addingExit, 'New exit reason name')}</div>${manageLink('exit')}`, html` <small>optional</small>`);
}

/** @param {any} a @param {number} n */
function mindsetStep(a, n) {
  const chips = MINDSET_OPTIONS.map((m, i) => chip(`jc-mind-${m.key}`, a.mindset === m.key, 'jc-mindset', { 'data-value': m.key },
    html`<span class="jc-mind-icon" aria-hidden="true">${MINDSET_ICONS[m.key]}</span>${m.label} <kbd>${String(i + 1)}</kbd>`));
  return stepHtml(n, 'How did you feel?', Boolean(a.mindset), html`<div class="jc-chips jc-mindset" role="radiogroup" aria-label="How did you feel?">${chips}</div>`);
}

/** @param {any} trade @param {any} a @param {number} n */
function contextStep(trade, a, n) {
  const carried = new Set([...(Array.isArray(trade.context) ? trade.context : []), ...a.context]);
  const tags = contextTagsList().filter((t) => !t.archived || carried.has(t.id));
  const chips = tags.map((t) => chip('jc-context', a.context.includes(t.id), 'jc-context', { 'data-id': t.id }, t.archived ? `${t.label} (archived)` : t.label, 'checkbox'));
  return stepHtml(n, 'Market condition', a.context.length > 0, html`<div class="jc-chips" role="group" aria-label="Market condition">${chips}${inlineTagHtml('context', jc.addingContext, 'New market condition tag name')}</div>${manageLink('context')}`, html` <small>optional</small>`);
}

/** @param {any} a @param {number} n */
function noteStep(a, n) {
  return stepHtml(n, 'Note', a.notes.trim() !== '', html`<input type="text" class="jc-note" maxlength="200" placeholder="What to repeat or avoid next time" aria-label="Note" data-jc-key="note" data-on-input="jc-note" value="${a.notes}">`, html` <small>optional</small>`, 'jc-note-step');
}

/** @param {any} trade @param {any} a */
function resultHtml(trade, a) {
  if (trade.pnl === null || trade.pnl === undefined) return html``;
  const stored = trade.outcomeOverride === 'breakeven' || trade.outcomeOverride === 'not_breakeven' ? trade.outcomeOverride : '';
  let shown = trade.outcome;
  if (a.outcome !== stored) {
    if (a.outcome === 'breakeven') shown = 'breakeven';
    else if (a.outcome === 'not_breakeven') {
      const cents = Math.round(Number(trade.pnl) * 100);
      shown = cents > 0 ? 'win' : cents < 0 ? 'loss' : 'breakeven';
    } else shown = 'automatic';
  }
  const label = { win: 'Win', loss: 'Loss', breakeven: 'Breakeven', automatic: 'Automatic' }[shown] || '';
  return html`<div class="jc-result"><p class="jc-sub">Result <b class="${'jc-outcome ' + outcomeTone(shown)}">${label}</b></p><div class="jc-chips" role="radiogroup" aria-label="Breakeven override">${
    OUTCOME_CHOICES.map((o) => chip('jc-override', a.outcome === o.key, 'jc-override', { 'data-value': o.key }, o.label))}</div></div>`;
}

/** The risk reply that fits the typed prices, or undefined while one is pending. @param {any} trade @param {any} a */
function riskReplyFor(trade, a) {
  const stop = readPrice(a.stop);
  const target = readPrice(a.target);
  if (stop === (trade.initialStop ?? null) && target === (trade.target ?? null)) {
    return { realizedR: trade.realizedR ?? null, plannedRR: trade.plannedRR ?? null, stopWarning: trade.stopWarning ?? null };
  }
  const held = jc.risk.get(Number(trade.rowIndex));
  return held && held.sig === JSON.stringify([stop, target]) ? held.reply : undefined;
}

/** @param {any} trade @param {any} a */
function riskLineHtml(trade, a) {
  const stop = readPrice(a.stop);
  const target = readPrice(a.target);
  if (typeof stop === 'string' || typeof target === 'string') return html`<p class="jc-risk-line jc-hint">${PRICE_HINT}</p>`;
  if (stop === null) return html`<p class="jc-risk-line">Add your stop to track R</p>`;
  const reply = riskReplyFor(trade, a);
  if (!reply) return html`<p class="jc-risk-line is-pending"></p>`;
  if (reply.stopWarning) return html`<p class="jc-risk-line jc-warning"><span aria-hidden="true">⚠</span> ${reply.stopWarning}</p>`;
  const parts = [];
  if (reply.realizedR !== null && reply.realizedR !== undefined) parts.push(html`<span>Result <b class="${pnlTone(reply.realizedR)}">${fmtR(reply.realizedR)}</b></span>`);
  if (reply.plannedRR !== null && reply.plannedRR !== undefined) parts.push(html`<span>Planned R:R <b>${fmtRR(reply.plannedRR)}</b></span>`);
  return html`<p class="jc-risk-line">${parts}</p>`;
}

/** @param {any} trade @param {any} a */
function riskHtml(trade, a) {
  if (!journalFieldOn('risk')) return html``;
  return html`<div class="jc-risk"><p class="jc-sub">Risk <small>optional</small></p><div class="jc-risk-inputs"><label>Stop <input type="text" inputmode="decimal" placeholder="Price" data-jc-key="stop" data-price="stop" data-on-input="jc-price" value="${a.stop}"></label><label>Target <input type="text" inputmode="decimal" placeholder="Price" data-jc-key="target" data-price="target" data-on-input="jc-price" value="${a.target}"></label></div>${riskLineHtml(trade, a)}</div>`;
}

/** @param {any} trade */
function similarHtml(trade) {
  const held = jc.preview.get(Number(trade.rowIndex));
  const similar = held && held.reply ? held.reply.similar : null;
  if (!similar) return html`<p class="jc-similar" hidden></p>`;
  const side = String(trade.side || '').toLowerCase() === 'short' ? 'shorts' : 'longs';
  const setup = cardAnswers(trade).setup;
  return html`<p class="jc-similar">${`Your last ${similar.count} ${trade.symbol || 'Unknown'} ${side} with ${setup}: ${fmtCount(Number(similar.wins) || 0, 'win')}, `}<b class="${pnlTone(similar.pnl)}">${money(similar.pnl, { sign: true, currency: tradesCurrency(similarRows(index().byRow.values(), trade, similar)) })}</b></p>`;
}

/** @param {any} trade */
function shotsHtml(trade) {
  if (!journalFieldOn('screenshot')) return html``;
  const row = Number(trade.rowIndex);
  const shots = tradeShots(row);
  const thumbs = shots.slice(0, 3).map((shot, i) => html`<li class="jc-shot" data-focus-row="${shot.id}"><button type="button" class="jc-shot-view" data-action="jc-shot-view" data-shot-index="${i}" aria-label="${`View screenshot ${i + 1}`}"><img alt="" data-shot-id="${shot.id}" data-shot-size="thumb"></button><button type="button" class="jc-shot-remove" data-action="jc-shot-remove" data-shot-id="${shot.id}" aria-label="Remove screenshot">×</button></li>`);
  const more = shots.length > 3 ? html`<li class="jc-shot-more">${'+' + (shots.length - 3)}</li>` : '';
  const zone = shots.length < SHOT_LIMIT
    ? html`<div class="jc-drop" tabindex="0" role="button" data-action="jc-shot-choose" data-on-keydown="jc-drop-key"><b>${shots.length ? 'Add another screenshot' : 'Add a screenshot'}</b><small>Drop an image, click to choose a file, or press Ctrl+V anywhere on the card</small><input type="file" class="jc-file" accept="image/png,image/jpeg,image/webp" multiple hidden data-on-change="jc-shot-file"></div>`
    : '';
  return html`<div class="jc-shots" data-focus-list="screenshots">${shots.length ? html`<ul class="jc-shot-list">${thumbs}${more}</ul>` : ''}${zone}</div>`;
}

/** @param {any} trade */
function execBoxHtml(trade) {
  const held = jc.preview.get(Number(trade.rowIndex));
  const grade = held && held.reply ? held.reply.grade : null;
  const level = grade && grade.level ? Number(grade.level) : 0;
  const hint = grade && grade.hint ? grade.hint : 'Answer the plan question to see it';
  return html`<div class="${classes('jc-exec', grade && grade.provisional && 'is-provisional', jc.execPop && 'is-pop')}"><div class="jc-exec-top">${execDots(level || null)}<b>${level ? `Execution ${level} of 5` : 'Execution'}</b><button type="button" class="icon-btn jc-exec-help" data-action="jc-exec-help" aria-label="How Execution works" aria-expanded="${jc.execHelp ? 'true' : 'false'}">?</button></div><small class="jc-exec-hint">${hint}</small>${
    jc.execHelp ? html`<p class="jc-exec-about">Execution is based on your plan answer, mindset and mistake tags, never P&amp;L, so a losing trade can still score 5 of 5.</p>` : ''}</div>`;
}

/** @param {any} trade @param {any} srow */
function factsHtml(trade, srow) {
  const decimals = trade.priceDecimals;
  const facts = [
    ['Entry', fmtPrice(trade.entryPrice ?? trade.entry, decimals)], ['Exit', fmtPrice(trade.exitPrice ?? trade.exit, decimals)],
    ['Size', fmtSize(trade.size ?? trade.qty)], ['Time held', srow ? heldText(srow.heldSeconds) : ''],
  ].filter(([, v]) => v !== '');
  return html`<dl class="jc-facts">${facts.map(([k, v]) => html`<div><dt>${k}</dt><dd>${v}</dd></div>`)}</dl>`;
}

/** The card of a trade. @param {any} trade */
export function cardPaneHtml(trade) {
  const a = cardAnswers(trade);
  const row = Number(trade.rowIndex);
  const srow = sessionRow(row);
  const pnl = trade.pnl === null || trade.pnl === undefined ? null : Number(trade.pnl);
  const date = cardDate(trade);
  const time = String(trade.date || '').slice(11, 16);
  const account = accountDisplayName(String(trade.accountId ?? trade.account ?? ''));
  const flags = srow && Array.isArray(srow.flags) ? srow.flags : [];
  let n = 0;
  const steps = [strategyStep(trade, a, ++n), planStep(trade, a, ++n)];
  if (journalFieldOn('exitReason')) steps.push(exitStep(trade, a, ++n));
  steps.push(mindsetStep(a, ++n));
  if (journalFieldOn('context')) steps.push(contextStep(trade, a, ++n));
  if (journalFieldOn('note')) steps.push(noteStep(a, ++n));
  const hints = ['Y P N plan', '1–4 mindset', ...(journalFieldOn('screenshot') ? ['Ctrl+V screenshot'] : []), 'Enter save'].join(' · ');
  const hasNext = nextIndex() >= 0;
  return html`<article class="jc-card" data-row="${row}"><div class="jc-bar"><div class="jc-who"><p class="jc-trade"><b class="jc-symbol">${trade.symbol || 'Unknown'}</b> <span class="jc-side">${trade.side || ''}</span> ${
    pnl === null ? html`<span class="jc-pnl needs-review">Needs review</span>` : html`<span class="${'jc-pnl ' + outcomeTone(trade.outcome)}">${money(pnl, { sign: true, currency: tradeCurrency(trade) })}</span>`}</p><p class="jc-when">${`${formatDate(date, SHORT_DAY)}${time ? ' ' + time : ''} · ${account}`}</p></div>${factsHtml(trade, srow)}</div><div class="jc-columns"><div class="jc-answers"><ul class="jc-flags"${flags.length ? '' : raw(' hidden')}>${
    flags.map((/** @type {any} */ f) => html`<li><span class="jc-warn" aria-hidden="true">⚠</span>${f.label}</li>`)}</ul>${steps}</div><div class="jc-details">${resultHtml(trade, a)}${riskHtml(trade, a)}${similarHtml(trade)}${shotsHtml(trade)}</div></div><p class="${classes('jc-status', jc.statusError && 'is-error')}" role="status" aria-live="polite">${jc.status}</p>${shareLinkHtml()}<footer class="jc-foot">${execBoxHtml(trade)}<span class="jc-keys">${hints}</span><span class="jc-foot-actions">${
    jc.last ? html`<button type="button" class="btn jc-same" data-action="jc-same">Same as last trade</button>` : ''}<button type="button" class="btn jc-skip" data-action="jc-skip">Skip</button><button type="button" class="btn accent-btn jc-save" data-action="jc-save">${hasNext ? 'Save & next' : 'Save'}</button></span></footer></article>`;
}

/** After the card is in the dialog: thumbnails, the drop zone, and the live figures it asks for. @param {HTMLElement} dialog */
export function afterCardRender(dialog) {
  const trade = currentTrade();
  if (!trade) return;
  fillThumbs(dialog);
  listenForDrops(dialog);
  askPreview(trade);
  askRisk(trade);
  const a = cardAnswers(trade);
  const key = 'row:' + trade.rowIndex;
  if (a.carried && !jc.resumedSaid.has(key)) {
    jc.resumedSaid.add(key);
    a.carried = false;
    setCardStatus('Picked up where you left off.');
  }
  jc.planSlide = false;
  jc.execPop = false;
}

/** Focuses the plan question's chosen (else first) answer. */
export function focusPlan() {
  const dialog = cardDialog();
  const target = /** @type {HTMLElement | null} */ (dialog?.querySelector('.jc-plan .jc-chip.is-on') || dialog?.querySelector('.jc-plan .jc-chip') || null);
  target?.focus({ preventScroll: true });
}

// ---- live figures ----

/** @param {any} trade */
function askPreview(trade) {
  const row = Number(trade.rowIndex);
  const a = cardAnswers(trade);
  const sig = previewSignature(row, a);
  if (jc.previewAsked.get(row) === sig) return;
  jc.previewAsked.set(row, sig);
  // Answers seen before on this card (a mistake exchanged for another) take their earlier reply.
  const known = jc.previewCache.get(sig);
  if (known) {
    jc.preview.set(row, { sig, reply: known });
    return;
  }
  const generation = jc.generation;
  invoke('journal_preview', {
    accountId: sessionAccount(), rowIndex: row, setup: a.setup, plan: a.plan, mindset: a.mindset,
    mistakes: a.plan === 'yes' ? [] : a.mistakes.slice(), mindsetOn: true,
  }).then((reply) => {
    if (generation !== jc.generation || jc.previewAsked.get(row) !== sig) return;
    const before = jc.preview.get(row);
    const oldLevel = before && before.reply && before.reply.grade ? before.reply.grade.level : null;
    jc.preview.set(row, { sig, reply });
    jc.previewCache.set(sig, reply);
    const level = reply && reply.grade ? reply.grade.level : null;
    jc.execPop = Boolean(level) && level !== oldLevel;
    if (currentRowIndex() === row && !jc.summary) repaint(trade, ['.jc-exec', '.jc-similar']);
    jc.execPop = false;
  }, (error) => {
    if (generation !== jc.generation) return;
    if (jc.previewAsked.get(row) === sig) jc.previewAsked.delete(row);
    if (currentRowIndex() === row) setCardStatus(errorText(error), true);
  });
}

/** @param {any} trade */
function askRisk(trade) {
  if (!journalFieldOn('risk')) return;
  const row = Number(trade.rowIndex);
  const a = cardAnswers(trade);
  const stop = readPrice(a.stop);
  const target = readPrice(a.target);
  if (typeof stop === 'string' || typeof target === 'string' || stop === null) return;
  if (stop === (trade.initialStop ?? null) && target === (trade.target ?? null)) return;
  const sig = JSON.stringify([stop, target]);
  if (jc.riskAsked.get(row) === sig) return;
  jc.riskAsked.set(row, sig);
  const generation = jc.generation;
  invoke('trade_risk', { rowIndex: row, stop, target }).then((reply) => {
    if (generation !== jc.generation || jc.riskAsked.get(row) !== sig) return;
    jc.risk.set(row, { sig, reply });
    if (currentRowIndex() === row && !jc.summary) repaint(trade, ['.jc-risk-line']);
  }, (error) => {
    if (generation !== jc.generation) return;
    if (jc.riskAsked.get(row) === sig) jc.riskAsked.delete(row);
    if (currentRowIndex() === row) setCardStatus(errorText(error), true);
  });
}

/** Replaces parts of the shown card with fresh markup, leaving the rest (and the focus) alone. @param {any} trade @param {string[]} selectors */
function repaint(trade, selectors) {
  const dialog = cardDialog();
  if (!dialog) return;
  const holder = document.createElement('div');
  setHtml(holder, cardPaneHtml(trade));
  for (const selector of selectors) {
    const old = dialog.querySelector(`.jc-card ${selector}`);
    const next = holder.querySelector(selector);
    if (old && next) old.replaceWith(next);
  }
}

let riskTimer = 0;

// ---- saving ----

/**
 * Saves the current card and moves on, with its Save held meanwhile: a second press (Enter on the card,
 * a click) while it runs does nothing, so the trade is saved once and the card moves on once.
 */
export function saveCard() {
  return holdWhile(cardDialog()?.querySelector('.jc-save'), saveCardNow, 'jc-save');
}

async function saveCardNow() {
  const trade = currentTrade();
  if (!trade) return;
  const row = Number(trade.rowIndex);
  const a = cardAnswers(trade);
  if (!a.plan) {
    jc.planMissing = true;
    renderCard();
    focusPlan();
    return;
  }
  const strategy = strategyByName(a.setup);
  const confluences = strategy && Array.isArray(strategy.confluences) ? strategy.confluences : [];
  const data = journalData(trade, a, journalFieldOn, confluences);
  setCardStatus('Saving…');
  const generation = jc.generation;
  try {
    await captureBefore(cardDate(trade));
    await invoke('save_trade_journal', { rowIndex: row, data });
  } catch (error) {
    if (generation !== jc.generation || !dialogOpen()) return;
    renderCard(errorText(error), true);
    return;
  }
  heldAnswers.delete(row);
  if (generation !== jc.generation) return;
  await afterSave(row, a);
}

/** Copies the saved trade's strategy and, where on, its confluences, mindset and market conditions. */
function sameAsLast() {
  const trade = currentTrade();
  if (!trade || !jc.last) return;
  const a = cardAnswers(trade);
  const last = jc.last;
  const parts = ['strategy'];
  a.setup = last.setup || '';
  a.setupSet = true;
  const strategy = strategyByName(a.setup);
  const list = strategy && Array.isArray(strategy.confluences) ? strategy.confluences : [];
  if (journalFieldOn('confluences')) {
    a.confluences = (last.confluences || []).filter((/** @type {string} */ c) => list.includes(c));
    parts.push('confluences');
  }
  a.mindset = last.mindset || '';
  parts.push('mindset');
  if (journalFieldOn('context')) {
    a.context = (last.context || []).slice();
    parts.push('context');
  }
  touched(a);
  renderCard(`Copied ${andList(parts)}. Answer the plan question for this trade.`);
  focusPlan();
}

// ---- tags and strategies made on the card ----

/**
 * Creates a tag from the card's inline input and selects it on the current trade.
 * @param {string} label @param {'mistake' | 'context' | 'exit'} kind
 */
export async function createCardTag(label, kind) {
  // A tag needs a name: an empty one is not sent, and the focus stays in its field.
  if (!label.trim()) {
    setCardStatus(NO_TAG_NAME, true);
    /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`[data-jc-key="tag-${kind}"]`) || null)?.focus();
    return;
  }
  const generation = jc.generation;
  let created;
  try {
    created = await invoke('create_journal_tag', { label, kind });
    await reloadTags();
  } catch (error) {
    if (generation !== jc.generation) return;
    setCardStatus(errorText(error), true);
    /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`[data-jc-key="tag-${kind}"]`) || null)?.focus();
    return;
  }
  if (generation !== jc.generation) return;
  const trade = currentTrade();
  if (!trade) return;
  const a = cardAnswers(trade);
  const tag = created && typeof created === 'object' && created.id ? created : null;
  const id = tag ? String(tag.id) : '';
  const stored = tag && tag.label ? String(tag.label) : label.trim();
  if (id) {
    if (kind === 'exit') a.exitReason = id;
    else if (kind === 'context' && !a.context.includes(id)) a.context.push(id);
    else if (kind === 'mistake' && !a.mistakes.includes(id)) a.mistakes.push(id);
    touched(a);
  }
  delete jc.inline['tag-' + kind];
  if (kind === 'exit') jc.addingExit = false;
  else if (kind === 'context') jc.addingContext = false;
  else jc.addingTag = false;
  renderCard(`Added tag “${stored}”.`);
  if (id) /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`.jc-chip[data-id="${CSS.escape(id)}"]`) || null)?.focus();
}

/** Saves the inline new strategy (or selects one of that name) for the current trade. */
async function saveInlineStrategy() {
  const trade = currentTrade();
  if (!trade) return;
  const name = String(jc.inline['strategy-name'] || '').trim().replace(/\s+/g, ' ');
  if (!name) {
    setCardStatus('Name the strategy, or choose Cancel.', true);
    return;
  }
  const a = cardAnswers(trade);
  const existing = strategiesList().find((s) => String(s.name).trim().toLowerCase() === name.toLowerCase());
  if (existing) {
    a.setup = existing.name;
    a.setupSet = true;
    touched(a);
    closeStrategyForm();
    renderCard(`“${existing.name}” already exists, so it is selected.`);
    focusStrategyChip(existing.name);
    return;
  }
  // The builder's rule: a condition that repeats another without regard to case is left out.
  const confluences = String(jc.inline['strategy-confluences'] || '').split(',').reduce((list, c) => withCondition(list, c) || list, /** @type {string[]} */ ([]));
  const color = STRAT_COLORS[strategiesList().length % STRAT_COLORS.length];
  const generation = jc.generation;
  try {
    await invoke('save_strategy', { name, description: '', confluences, color, originalName: null });
    await reloadTags();
  } catch (error) {
    if (generation !== jc.generation) return;
    setCardStatus(errorText(error), true);
    return;
  }
  if (generation !== jc.generation) return;
  a.setup = name;
  a.setupSet = true;
  touched(a);
  closeStrategyForm();
  renderCard(`Strategy “${name}” saved and selected.`);
  focusStrategyChip(name);
}

/** Closes the new-strategy form and forgets what was typed in it: saved or cancelled, it opens empty next time. */
function closeStrategyForm() {
  jc.newStrategy = false;
  delete jc.inline['strategy-name'];
  delete jc.inline['strategy-confluences'];
}

/**
 * The new-strategy form is gone: the focus goes to the strategy it chose (or, closed without one, to
 * "New"), not to the dialog box, whose Enter would save the trade.
 * @param {string | null} name
 */
function focusStrategyChip(name) {
  const dialog = cardDialog();
  const chip = dialog && (name !== null
    ? [...dialog.querySelectorAll('.jc-chip[data-action="jc-strategy"]')].find((c) => /** @type {HTMLElement} */ (c).dataset.name === name)
    : dialog.querySelector('[data-action="jc-strategy-new"]'));
  focusControl(chip);
}

// ---- screenshots ----

/** @param {HTMLElement} dialog */
function listenForDrops(dialog) {
  const zone = dialog.querySelector('.jc-drop');
  if (zone instanceof HTMLElement) listenForImageDrops(zone, addCardScreenshots);
}

/** Prepares and stores images for the current trade, then repaints its thumbnails. @param {File[]} files */
export async function addCardScreenshots(files) {
  const row = currentRowIndex();
  if (row === null || !files.length) return;
  const result = await storeScreenshots(row, files, (text) => { if (currentRowIndex() === row) setCardStatus(text); });
  if (currentRowIndex() !== row || jc.summary || !dialogOpen()) return;
  renderCard(storedText(result), result.failures.length > 0);
}

/** A paste on the card outside a text field stores the pasted images. @param {ClipboardEvent} event */
export function handleCardPaste(event) {
  if (!journalFieldOn('screenshot')) return;
  const files = pastedImages(event);
  if (files === null) return;
  event.preventDefault();
  if (!files.length) {
    setCardStatus(NO_PASTED_IMAGE);
    return;
  }
  addCardScreenshots(files);
}

// ---- keys ----

/** The card's answer chips, whose Enter saves the trade; a hint's chips on the card are choices of their own. */
const ANSWER_CHIPS = '.jc-columns .jc-chip:not(.jc-add)';

/** What Enter never saves on: a heading the focus was put on, and a hint over the card with its own buttons. */
const NOT_SAVED_ON = 'h1, h2, h3, h4, [role="heading"], .jc-first';

/** @param {EventTarget | null} target */
function isTextField(target) {
  return target instanceof HTMLElement && (target.matches('input:not([type=checkbox]):not([type=radio]), textarea, select') || target.isContentEditable);
}

/** The keys of a trade card: Enter saves, Y P N answer the plan, 1 to 4 the mindset. @param {KeyboardEvent} event */
export function handleCardKey(event) {
  if (event.defaultPrevented || event.isComposing) return;
  const target = /** @type {HTMLElement | null} */ (event.target instanceof HTMLElement ? event.target : null);
  if (event.key === 'Enter') {
    if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    if (target && target.matches('.jc-note, [data-price]')) {
      event.preventDefault();
      saveCard();
      return;
    }
    if (isTextField(target)) return;
    if (target && target.closest(NOT_SAVED_ON)) return;
    if (target && target.closest('summary')) return;
    if (target && target.matches('.jc-drop')) return;
    // A screenshot, or the screenshots, holding the focus after a removal: Enter there saves nothing.
    if (target && target.matches('[data-focus-row], [data-focus-list]')) return;
    if (target && (target.matches('button') || target.getAttribute('role') === 'button') && !target.matches(ANSWER_CHIPS)) return;
    event.preventDefault();
    saveCard();
    return;
  }
  if (isTextField(target) || event.ctrlKey || event.metaKey || event.altKey) return;
  const key = event.key.toUpperCase();
  const plan = PLAN_OPTIONS.find((p) => p.hotkey === key);
  if (plan) {
    event.preventDefault();
    choosePlan(plan.key);
    return;
  }
  const n = Number(event.key);
  if (Number.isInteger(n) && n >= 1 && n <= 4) {
    event.preventDefault();
    chooseMindset(MINDSET_OPTIONS[n - 1].key, true);
  }
}

/** @param {string} value */
function choosePlan(value) {
  const trade = currentTrade();
  if (!trade) return;
  const a = cardAnswers(trade);
  const before = a.plan;
  a.plan = value;
  if (value === 'yes') a.mistakes = [];
  else if (before !== value && before !== 'partly' && before !== 'no') jc.planSlide = true;
  jc.planMissing = false;
  touched(a);
  renderCard();
  /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`.jc-plan .jc-chip[data-value="${value}"]`) || null)?.focus({ preventScroll: true });
}

/** @param {string} value @param {boolean} fromKey */
function chooseMindset(value, fromKey) {
  const trade = currentTrade();
  if (!trade) return;
  const a = cardAnswers(trade);
  a.mindset = a.mindset === value && !fromKey ? '' : value;
  touched(a);
  renderCard();
  /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`.jc-mindset .jc-chip[data-value="${value}"]`) || null)?.focus({ preventScroll: true });
}

/** @param {HTMLElement} el @param {(a: any, trade: any) => void} change */
function answer(el, change) {
  const trade = currentTrade();
  if (!trade) return;
  const mark = markFocus(el);
  const a = cardAnswers(trade);
  change(a, trade);
  touched(a);
  renderCard();
  restoreFocus(mark);
}

/** @param {string[]} list @param {string} value */
function toggled(list, value) {
  return list.includes(value) ? list.filter((x) => x !== value) : [...list, value];
}

// The tag manager closing while the dialog is open shows new tags and labels on the card at once.
whenTagManagerCloses(() => {
  if (dialogOpen() && !jc.summary && currentRowIndex() !== null) renderCard();
});

defineActions({
  'jc-close': () => cardDialog()?.close(),
  'jc-strategy': (el) => answer(el, (a) => {
    a.setup = el.dataset.name || '';
    a.setupSet = true;
    const strategy = strategyByName(a.setup);
    const list = strategy && Array.isArray(strategy.confluences) ? strategy.confluences : [];
    a.confluences = a.confluences.filter((/** @type {string} */ c) => list.includes(c));
  }),
  'jc-confluence': (el) => answer(el, (a) => { a.confluences = toggled(a.confluences, el.dataset.value || ''); }),
  'jc-plan': (el) => choosePlan(el.dataset.value || ''),
  'jc-mistake': (el) => answer(el, (a) => { a.mistakes = toggled(a.mistakes, el.dataset.id || ''); }),
  'jc-exit': (el) => answer(el, (a) => { a.exitReason = a.exitReason === el.dataset.id ? '' : el.dataset.id || ''; }),
  'jc-mindset': (el) => chooseMindset(el.dataset.value || '', false),
  'jc-context': (el) => answer(el, (a) => { a.context = toggled(a.context, el.dataset.id || ''); }),
  'jc-override': (el) => answer(el, (a) => { a.outcome = el.dataset.value || ''; }),
  'jc-note': (el) => {
    const trade = currentTrade();
    if (!trade) return;
    const a = cardAnswers(trade);
    a.notes = /** @type {HTMLInputElement} */ (el).value;
    touched(a);
    const step = el.closest('.jc-step');
    const answered = a.notes.trim() !== '';
    if (step && step.classList.contains('is-answered') !== answered) {
      step.classList.toggle('is-answered', answered);
      const num = step.querySelector('.jc-step-num');
      if (num) num.textContent = answered ? '✓' : String([...(step.parentElement?.querySelectorAll('.jc-step') || [])].indexOf(step) + 1);
    }
  },
  'jc-price': (el) => {
    const trade = currentTrade();
    if (!trade) return;
    const a = cardAnswers(trade);
    const which = el.dataset.price === 'target' ? 'target' : 'stop';
    a[which] = /** @type {HTMLInputElement} */ (el).value;
    touched(a);
    repaint(trade, ['.jc-risk-line']);
    clearTimeout(riskTimer);
    riskTimer = window.setTimeout(() => {
      if (currentRowIndex() === Number(trade.rowIndex)) askRisk(trade);
    }, 150);
  },
  'jc-tag-open': (el) => {
    const kind = el.dataset.kind;
    if (kind === 'exit') jc.addingExit = true;
    else if (kind === 'context') jc.addingContext = true;
    else jc.addingTag = true;
    renderCard();
    /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`[data-jc-key="tag-${kind}"]`) || null)?.focus();
  },
  'jc-inline-input': (el) => {
    jc.inline[el.dataset.jcKey || ''] = /** @type {HTMLInputElement} */ (el).value;
  },
  'jc-inline-key': (el, event) => {
    const key = /** @type {KeyboardEvent} */ (event);
    const kind = /** @type {'mistake' | 'context' | 'exit'} */ (el.dataset.kind || 'mistake');
    if (key.key === 'Enter' && !key.isComposing) {
      event.preventDefault();
      event.stopPropagation();
      return holdWhile(null, () => createCardTag(/** @type {HTMLInputElement} */ (el).value, kind), `jc-tag-add-${kind}`);
    }
    if (key.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (kind === 'exit') jc.addingExit = false;
      else if (kind === 'context') jc.addingContext = false;
      else jc.addingTag = false;
      renderCard();
      /** @type {HTMLElement | null} */ (cardDialog()?.querySelector(`.jc-add[data-kind="${kind}"]`) || null)?.focus();
    }
    return undefined;
  },
  // A new tag or strategy is made once: while it is being made, Enter or Add again makes nothing.
  'jc-tag-add': (el) => {
    const kind = /** @type {'mistake' | 'context' | 'exit'} */ (el.dataset.kind || 'mistake');
    return holdWhile(el, () => createCardTag(jc.inline['tag-' + kind] || '', kind), `jc-tag-add-${kind}`);
  },
  'jc-manage-tags': (el) => {
    const kind = /** @type {'mistake' | 'context' | 'exit'} */ (el.dataset.kind || 'mistake');
    openEntry('showTagManager', '', kind);
  },
  'jc-strategy-new': () => {
    jc.newStrategy = true;
    renderCard();
    /** @type {HTMLElement | null} */ (cardDialog()?.querySelector('[data-jc-key="strategy-name"]') || null)?.focus();
  },
  'jc-strategy-cancel': () => {
    closeStrategyForm();
    renderCard();
    focusStrategyChip(null);
  },
  'jc-strategy-save': (el) => holdWhile(el, saveInlineStrategy),
  'jc-strategy-key': (_el, event) => {
    const key = /** @type {KeyboardEvent} */ (event);
    if (key.key === 'Enter' && !key.isComposing) {
      event.preventDefault();
      event.stopPropagation();
      return holdWhile(null, saveInlineStrategy, 'jc-strategy-save');
    }
    if (key.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeStrategyForm();
      renderCard();
      focusStrategyChip(null);
    }
    return undefined;
  },
  'jc-exec-help': () => {
    jc.execHelp = !jc.execHelp;
    const trade = currentTrade();
    if (trade) repaint(trade, ['.jc-exec']);
    /** @type {HTMLElement | null} */ (cardDialog()?.querySelector('.jc-exec-help') || null)?.focus();
  },
  'jc-same': () => sameAsLast(),
  'jc-skip': () => skipCard(),
  'jc-save': () => saveCard(),
  'jc-shot-view': (el) => openShotViewer(Number(el.dataset.shotIndex), currentRowIndex()),
  'jc-shot-remove': (el) => removeRow(el.closest('.jc-shot') || el, async () => {
    const row = currentRowIndex();
    try {
      await invoke('delete_trade_screenshot', { id: el.dataset.shotId || '' });
      await loadScreenshots(true);
    } catch (error) {
      if (currentRowIndex() === row) setCardStatus(errorText(error), true);
      return false;
    }
    if (currentRowIndex() !== row || jc.summary) return false;
    renderCard('Screenshot removed.');
    return true;
  }),
  'jc-shot-choose': (el, event) => {
    if (/** @type {HTMLElement} */ (event.target).closest('input')) return;
    /** @type {HTMLInputElement | null} */ (el.querySelector('.jc-file'))?.click();
  },
  'jc-drop-key': (el, event) => {
    const key = /** @type {KeyboardEvent} */ (event);
    if (key.key !== 'Enter' && key.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    /** @type {HTMLInputElement | null} */ (el.querySelector('.jc-file'))?.click();
  },
  'jc-shot-file': (el) => {
    const input = /** @type {HTMLInputElement} */ (el);
    const files = [...(input.files || [])];
    input.value = '';
    return addCardScreenshots(files);
  },
});

useJournalPane({ cardPaneHtml, afterCardRender, handleCardKey, handleCardPaste, focusPlan });
