// The guided recap inside the journal dialog: a daily recap entry of the journal queue (mode "queue") and
// the daily recap opened from the journal session's day summary (mode "summary"). The dialog draws a host
// where its own recap card would be; the flow reads `read_recap` and mounts there, or, when the reply has
// no story or the read fails, the journal's own recap card is used for the rest of that opening.

import { defineActions } from '../../core/actions.js';
import { html } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { openEntry } from '../../core/registry.js';
import { setDayRecapHost } from '../journal/day.js';
import { closeCard, cardDialog, focusCard, recapWritten, renderCard, resumeAt } from '../journal/session.js';
import { dayDrafts, jc } from '../journal/session-state.js';
import { endFlow, recapFlow, renderFlow, setFlowHostHooks, startFlow } from './flow.js';

/** Journal openings (by their generation) that fell back to the journal's own recap card. */
const fallback = new Set();
/** The read in flight per opening and day, so a redraw while loading does not read again. @type {Map<string, Promise<any>>} */
const reads = new Map();

/** @param {string} date @param {'queue' | 'summary'} mode */
async function mount(date, mode) {
  const dialog = cardDialog();
  const host = /** @type {HTMLElement | null} */ (dialog ? dialog.querySelector(`.jd-flow-host[data-date="${CSS.escape(date)}"]`) : null);
  if (!dialog || !host) return;
  const f = recapFlow;
  if (f && f.mode === mode && f.period === 'daily' && f.key === date) {
    // A redraw of the journal: the running flow moves into the new host and keeps its place.
    f.host = host;
    renderFlow();
    return;
  }
  const generation = jc.generation;
  const ticket = `${generation}|${date}`;
  let read = reads.get(ticket);
  if (!read) {
    read = invoke('read_recap', { period: 'daily', periodKey: date }).catch(() => null);
    reads.set(ticket, read);
  }
  const reply = await read;
  reads.delete(ticket);
  if (generation !== jc.generation || !host.isConnected) return;
  if (!reply || !reply.story) {
    fallback.add(generation);
    renderCard();
    return;
  }
  startFlow(host, 'daily', date, reply, { mode });
  dialog.addEventListener('close', () => {
    if (recapFlow && recapFlow.mode !== 'dialog') endFlow();
  }, { once: true });
}

setDayRecapHost({
  takes: () => !fallback.has(jc.generation),
  mount: (date, mode) => {
    mount(date, mode);
  },
});

/** The day saved: the journal's own draft goes, and the dialog counts the save. @param {any} f */
function daySaved(f) {
  dayDrafts.delete(f.key);
  jc.savedDays += 1;
  recapWritten(f.key);
}

setFlowHostHooks('queue', {
  finaleLabel: () => (jc.index + 1 < jc.queue.length ? 'Next' : 'Done'),
  finaleDone: () => {
    endFlow();
    if (jc.index + 1 >= jc.queue.length) {
      closeCard();
      return;
    }
    jc.index += 1;
    renderCard('Saved. Next.');
    focusCard();
  },
  saved: (f) => {
    daySaved(f);
    jc.saved += 1;
  },
  back: () => '',
});

setFlowHostHooks('summary', {
  finaleLabel: () => {
    const s = jc.summary;
    if (s && s.fromTrades) return 'Back to trades';
    return s && s.next ? 'Next day' : 'Done';
  },
  finaleDone: () => {
    const s = jc.summary;
    endFlow();
    if (s && s.fromTrades) {
      jc.summary = null;
      renderCard('Daily recap saved.');
      focusCard();
      return;
    }
    if (s && s.next) {
      if (typeof s.next === 'string') {
        const skipped = new Set(jc.skippedDays);
        jc.summary = null;
        openEntry('openNextJournalDay', s.next, skipped);
      } else resumeAt(s.next.index);
      return;
    }
    closeCard();
  },
  saved: (f) => {
    if (jc.summary && jc.summary.date === f.key) jc.summary.recapSaved = true;
    daySaved(f);
  },
  back: () => html`<button type="button" class="btn jd-back rf-journal-back" data-action="rf-journal-back">${jc.summary && jc.summary.fromTrades ? 'Back to trades' : 'Back'}</button>`,
});

defineActions({
  // The journal's back button: the flow ends (its draft stays) and the day summary or the trades show.
  'rf-journal-back': () => {
    const s = jc.summary;
    if (!s) return;
    endFlow();
    if (s.fromTrades) jc.summary = null;
    else s.recap = false;
    renderCard('');
    focusCard();
  },
});
