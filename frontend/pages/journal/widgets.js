// The journal widgets: Discipline, Mindset & results, Confluence checklist and Journal coverage, the
// Cost of mistakes widget's empty state, and the two locked blocks of the Journal page (To journal and
// the Today panel). Everything is drawn from the dashboard reply of the view; nothing is kept.

import { defineActions } from '../../core/actions.js';
import { fmtCount, formatDate, pnlTone } from '../../core/format.js';
import { classes, html } from '../../core/html.js';
import { defineWidget, openEntry } from '../../core/registry.js';
import { money, snapshot, workspaceSnapshot } from '../../core/state.js';
import { coverageLabel, disciplineLabel, journalFieldLabel } from './model.js';
import { dayNoteStatus } from './recap-status.js';
import { journalFieldOn } from './tags.js';
import { figureHtml, moneyForms } from '../../shared/fit-figure.js';
import { openScorePopup, scorePopupHtml } from '../../widgets/scores-overview.js';

export const MIND_LABEL = Object.freeze(/** @type {Record<string, string>} */ ({ calm: 'Calm', hesitant: 'Hesitant', impulsive: 'Impulsive', tilted: 'Tilted' }));

/** @param {unknown} v */
function num(v) {
  const n = Number(v);
  return v === null || v === undefined || !Number.isFinite(n) ? null : n;
}

function journalStatus() {
  const full = snapshot.full;
  return full && full.journalStatus && typeof full.journalStatus === 'object' ? full.journalStatus : {};
}

function processOf() {
  const reply = workspaceSnapshot();
  return reply && reply.process && typeof reply.process === 'object' ? reply.process : {};
}

/** A widget's empty state: a small pencil, the text and an optional button. @param {string} text @param {unknown} [action] */
export function jwEmpty(text, action = '') {
  return html`<div class="jw-empty"><svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.6" aria-hidden="true"><path d="M4 20h4L19 9l-4-4L4 16z M13 7l4 4"/></svg><p>${text}</p>${action}</div>`;
}

/** The empty state for no journal data, with "Journal {n trades}" while trades wait. */
export function noJournalYet() {
  const waiting = Number(journalStatus().unjournalled) || 0;
  return jwEmpty('Journal trades with the one-screen card to fill this widget.',
    waiting > 0 ? html`<button type="button" class="btn accent-btn" data-action="jw-journal">${'Journal ' + fmtCount(waiting, 'trade')}</button>` : '');
}

/** The text of a card field that is off, with the way to its settings in My workspace. @param {string} field */
function fieldOff(field) {
  return jwEmpty(`${journalFieldLabel(field)} is turned off in Journal card fields.`,
    html`<button type="button" class="btn" data-action="jw-card-fields">Journal card fields</button>`);
}

/** @param {number | null} pct @param {unknown} label @param {string} cls */
function ringHtml(pct, label, cls) {
  const value = pct === null ? 0 : Math.max(0, Math.min(100, pct));
  return html`<div class="${'jw-ring ' + cls}" style="${'--ring:' + value}" role="img" aria-label="${label}"><span>${pct === null ? '—' : String(pct)}</span></div>`;
}

/** @param {number | null} value */
function barHtml(value) {
  const width = value === null ? 0 : Math.max(0, Math.min(100, value));
  return html`<span class="jw-bar"><span style="${'width:' + width + '%'}"></span></span>`;
}

// ---- To journal and Today ----

/** The To journal block: what is left, with "Journal now"; or done. */
export function journalToDoHtml() {
  const js = journalStatus();
  const status = dayNoteStatus();
  const waiting = Number(js.unjournalled) || 0;
  const days = status.recentMissing.length;
  const p = processOf();
  const trades = Number(p.trades) || 0;
  const done = Number(p.journalled) || 0;
  const figure = trades > 0
    ? html`<div class="jt-figure" aria-label="Journal coverage"><b>${Math.round((done / trades) * 100) + '%'}</b><span>journalled</span><small>${`${done} of ${fmtCount(trades, 'trade')} in this view`}</small></div>`
    : html`<div class="jt-figure"><b>—</b><span>journalled</span><small>No trades in this view</small></div>`;
  if (waiting || days) {
    const parts = [];
    if (waiting) parts.push(html`<b>${fmtCount(waiting, 'trade')}</b>`);
    if (days) parts.push(html`<b>${fmtCount(days, 'daily recap')}</b>`);
    const joined = parts.length === 2 ? html`${parts[0]} and ${parts[1]}` : parts[0];
    const line = waiting
      ? `${fmtCount(Number(js.days) || 0, 'trading day')}, since ${formatDate(js.oldest, 'long')}`
      : `Recent trading days without a recap (last ${status.windowDays} days)`;
    return html`<div class="jt-block is-waiting"><div class="jt-main"><p class="jt-eyebrow">TO JOURNAL</p><h2 class="jt-title">${joined} to journal</h2><p class="jt-line">${line}</p><div class="jt-actions"><button type="button" class="btn accent-btn jt-now" data-action="jw-journal">Journal now</button><button type="button" class="btn journal-fields-edit" title="Choose what you journal for every trade" data-action="jw-fields">Edit</button></div></div>${figure}</div>`;
  }
  let under = '';
  if (js.lastJournalled) under = `Last journalled trade: ${formatDate(js.lastJournalled, 'long')}`;
  else if (!trades && !status.tradingDays) under = 'No trades to journal yet';
  return html`<div class="jt-block is-done"><div class="jt-main"><p class="jt-eyebrow">TO JOURNAL</p><h2 class="jt-title">All trades journalled</h2>${under ? html`<p class="jt-line">${under}</p>` : ''}</div>${figure}</div>`;
}

// The Today panel is the goals' own.
export { todayPanelHtml } from '../goals/today.js';

// ---- widgets ----

function disciplineBody() {
  const p = processOf();
  if (!(Number(p.planAnswered) > 0)) return noJournalYet();
  const raw = num(p.disciplineScore);
  const score = raw === null ? null : Math.round(raw);
  const label = score === null ? 'Not enough data yet' : disciplineLabel(score);
  const answered = Number(p.planAnswered) || 0;
  const parts = (Array.isArray(p.disciplineParts) ? p.disciplineParts : []).map((/** @type {any} */ part) => {
    const value = num(part.value);
    let note = `${num(part.share) ?? 0}% of the score`;
    if (value === null) {
      if (part.key === 'rules') note = 'No account rules';
      else if (part.key === 'checklist') note = journalFieldOn('confluences') ? 'No strategy checklists' : 'Confluences turned off';
      else note = 'No data';
    }
    return html`<li class="jw-part"><span class="jw-part-name">${part.label}<small>${note}</small></span>${barHtml(value)}<b>${value === null ? '—' : Math.round(value) + '%'}</b></li>`;
  });
  const scores = workspaceSnapshot() && workspaceSnapshot().scores;
  const history = scores && scores.discipline && Array.isArray(scores.discipline.history) ? scores.discipline.history : [];
  const strip = history.some((/** @type {any} */ d) => num(d.value) !== null)
    ? html`<div class="jw-strip"><p class="jw-sub">Discipline · last 30 days</p><div class="jw-strip-bars">${history.map((/** @type {any} */ d) => {
      const v = num(d.value);
      return v === null ? html`<span class="jw-strip-bar is-empty" title="${String(d.date)}"></span>` : html`<span class="jw-strip-bar" style="${'height:' + Math.max(4, Math.min(100, v)) + '%'}" title="${`${d.date}: ${Math.round(v)}`}"></span>`;
    })}</div></div>` : '';
  const plan = p.plan ? html`<p class="jw-plan">Plan answers <span>${`${Number(p.plan.yes) || 0} yes · ${Number(p.plan.partly) || 0} partly · ${Number(p.plan.no) || 0} no`}</span></p>` : '';
  const aria = score === null ? 'Discipline: not enough data yet' : `Discipline ${score} of 100, ${label}`;
  return html`<button type="button" class="jw-discipline" data-action="jw-detail" data-widget-id="j-discipline" aria-label="${aria}"><div class="jw-score">${ringHtml(score, aria, 'is-discipline')}<div><b>${label}</b><small>This view</small><small>${`From ${answered} journalled trade${answered === 1 ? '' : 's'}`}</small></div></div><div class="jw-parts"><p class="jw-heads"><span>Parts</span><span>Score</span></p><ul>${parts}</ul></div><div class="jw-third">${strip}${plan}</div></button>`;
}

function mindsetBody() {
  if (!journalFieldOn('mindset')) return fieldOff('mindset');
  const p = processOf();
  const stats = (Array.isArray(p.mindsetStats) ? p.mindsetStats : []).filter((/** @type {any} */ m) => Number(m.count) > 0);
  if (!stats.length) return noJournalYet();
  const min = Number(p.minimumSample) || 10;
  const rows = stats.map((/** @type {any} */ m) => {
    const rate = num(m.winRate);
    return html`<tr><td><span class="${'jw-mind-dot is-' + m.mindset}"></span>${MIND_LABEL[m.mindset] || m.mindset}</td><td>${String(m.count)}</td><td>${barHtml(rate)} ${rate === null ? '—' : Math.round(rate) + '%'}</td><td class="${pnlTone(m.net)}">${figureHtml('jw-net', moneyForms(money(m.net, { sign: true }), Number(m.net) || 0, { fixed: true }), { group: 'jw-net' })}</td></tr>`;
  });
  const mind = p.mindset || {};
  const share = (/** @type {unknown} */ v) => (num(v) === null ? '—' : `${Math.round(Number(v))}%`);
  let tilt = html``;
  if (Number(mind.answered) > 0) {
    const after = mind.afterLoss || {};
    const other = mind.otherwise || {};
    const caption = mind.comparable
      ? ((num(after.tiltShare) ?? 0) > (num(other.tiltShare) ?? 0) ? 'More common right after a loss in this view.' : 'Losses do not raise them in this view.')
      : `The comparison needs ${min}+ trades in each group.`;
    tilt = html`<div class="jw-tilt"><p class="jw-sub">Impulsive or tilted: after a loss vs otherwise</p><p class="jw-tilt-all"><b>${share(mind.tiltShare)}</b> overall</p><div class="jw-tilt-row"><span>After a loss</span>${barHtml(num(after.tiltShare))}<b>${share(after.tiltShare)}</b><small>${fmtCount(Number(after.count) || 0, 'trade')}</small></div><div class="jw-tilt-row"><span>Otherwise</span>${barHtml(num(other.tiltShare))}<b>${share(other.tiltShare)}</b><small>${fmtCount(Number(other.count) || 0, 'trade')}</small></div><p class="jw-caption">${caption}</p></div>`;
  }
  return html`<div class="jw-mindset"><table class="jw-table"><thead><tr><th>Mindset</th><th>Trades</th><th>Win rate</th><th>Net P&amp;L</th></tr></thead><tbody>${rows}</tbody></table>${tilt}</div>`;
}

function confluenceBody() {
  if (!journalFieldOn('confluences')) return fieldOff('confluences');
  const p = processOf();
  const c = p.confluences;
  const min = Number(p.minimumSample) || 10;
  if (!c || (!(Number(c.all && c.all.count) > 0) && !(Number(c.fewer && c.fewer.count) > 0))) {
    return jwEmpty('Tick confluences on the journal card for strategies that define a checklist.');
  }
  const block = (/** @type {string} */ title, /** @type {any} */ g) => {
    const count = Number(g && g.count) || 0;
    const rate = count ? num(g.winRate) : null;
    return html`<div class="jw-conf"><p class="jw-sub">${title}</p><b>${rate === null ? '—' : Math.round(rate) + '%'}</b><small>${'won · ' + fmtCount(count, 'trade')}${count ? html` · <span class="${pnlTone(g.net)}">${money(g.net, { sign: true })}</span>` : ''}</small><span class="${classes('jw-bar', rate !== null && rate >= 50 ? 'is-followed' : 'is-missed')}"><span style="${'width:' + (rate === null ? 0 : Math.max(0, Math.min(100, rate))) + '%'}"></span></span></div>`;
  };
  return html`<div class="jw-confluence">${block('All confluences', c.all)}${block('Fewer confluences', c.fewer)}<p class="jw-caption">${c.comparable ? 'Both groups meet the minimum sample.' : `Comparison needs ${min}+ trades in each group.`}</p></div>`;
}

function coverageBody() {
  const p = processOf();
  const total = Number(p.trades) || 0;
  const done = Number(p.journalled) || 0;
  const pct = total ? Math.round((done / total) * 100) : 0;
  const label = total ? coverageLabel(pct) : 'No trades yet';
  const waiting = Number(journalStatus().unjournalled) || 0;
  const status = dayNoteStatus();
  // The counts of the rows read as one column: all with their noun, or all without where one has no room.
  // A count keeps the room of its full form, so its column is as wide whichever form shows.
  const count = (/** @type {string[]} */ forms) => figureHtml('jw-count', forms, { group: 'jw-counts', attributes: { 'data-full': forms[0] } });
  const row = (/** @type {string} */ name, /** @type {number} */ n, /** @type {number} */ of, /** @type {string} */ noun) => (of
    ? html`<li><span class="jw-row-name">${name}</span>${count([`${n} of ${fmtCount(of, noun)}`, `${n} of ${of}`])}${barHtml(Math.round((n / of) * 100))}<b>${Math.round((n / of) * 100) + '%'}</b></li>`
    : html`<li><span class="jw-row-name">${name}</span><span class="jw-count">No data</span><span></span><b>—</b></li>`);
  const rows = [row('Journal entry', done, total, 'trade'), row('Plan answered', Number(p.planAnswered) || 0, total, 'trade')];
  if (journalFieldOn('mindset')) rows.push(row('Mindset', Number(p.mindset && p.mindset.answered) || 0, total, 'trade'));
  if (status.tradingDays) rows.push(row('Daily recaps', status.tradingDays - status.missing, status.tradingDays, 'day'));
  const aria = total ? `${pct}% of trades journalled, ${label}` : 'No trades in this view';
  return html`<div class="jw-coverage"><div class="jw-score">${ringHtml(total ? pct : null, aria, 'is-coverage')}<div><b>${label}</b><small>This view</small><small>${waiting ? html`<b>${waiting}</b> waiting to journal` : 'All caught up'}</small></div></div><div class="jw-parts"><p class="jw-heads"><span>Filled in</span><span>Done</span></p><ul>${rows}</ul></div>${
    waiting ? html`<button type="button" class="btn accent-btn" data-action="jw-journal">${'Journal ' + fmtCount(waiting, 'trade')}</button>` : ''}</div>`;
}

/** @param {string} text */
function explanation(text) {
  return html`<p class="jw-explain">${text}</p>`;
}

defineWidget('j-discipline', {
  title: 'Discipline', catalog: { category: 'Psychology' }, body: () => disciplineBody(),
  detail: () => scorePopupHtml('j-discipline'), openDetail: () => openScorePopup('j-discipline'),
});
defineWidget('j-mindset', {
  title: 'Mindset & results',
  catalog: { category: 'Psychology' },
  body: () => mindsetBody(),
  detail: () => html`${explanation('Results grouped by the mindset recorded on each trade, and how often trades were impulsive or tilted right after a loss compared with otherwise.')}${mindsetBody()}`,
});
defineWidget('j-confluence', {
  title: 'Confluence checklist',
  catalog: { category: 'Psychology' },
  body: () => confluenceBody(),
  detail: () => html`${explanation('Trades where every strategy confluence was ticked compared with trades with fewer.')}${confluenceBody()}`,
});
defineWidget('j-coverage', {
  title: 'Journal coverage',
  catalog: { category: 'Journal' },
  body: () => coverageBody(),
  detail: () => html`${explanation('How many trades in this view have a journal entry.')}${coverageBody()}`,
});

defineActions({
  'jw-journal': () => openEntry('launchQuiz'),
  'jw-card-fields': () => openEntry('openJournalFieldSettings'),
  'jw-fields': () => openEntry('openJournalFieldsDialog'),
  'jw-detail': async (el) => {
    const id = el.dataset.widgetId || '';
    // The widget detail dialog is its own module; a build without it leaves the card as it is.
    try {
      await openEntry('openWidgetDetail', id);
    } catch (_) {
      // no detail dialog in this build
    }
  },
});
