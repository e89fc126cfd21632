// The Trades page: the trades of the selected account as a gallery of cards or a sortable table, with
// the search, the filters, the sorts, grouping by day, the summary of the listed trades and the
// duplicate review. Each row's derived values (account, day, hour, weekday, duration, search text)
// are worked out once per snapshot, so a keystroke only filters and sorts what is already known.

const TRADES_PAGE_LENGTH = 48;
const TRADES_VIEW_DEFAULTS = {
  view: 'gallery', sort: 'newest', result: 'all', strategy: 'all', journal: 'all', shots: false, side: 'all',
  account: 'all', dow: 'all', hour: 'all', tag: 'all', mindset: 'all', exitReason: 'all', context: 'all',
  pnlMin: '', pnlMax: '', dupes: false, group: false, columns: ['side', 'strategy', 'account', 'journal', 'shots'],
};
const TRADE_FILTER_KEYS = ['result', 'strategy', 'journal', 'shots', 'side', 'account', 'dow', 'hour', 'tag', 'mindset',
  'exitReason', 'context', 'pnlMin', 'pnlMax', 'dupes'];
const TRADE_MORE_FILTER_KEYS = ['side', 'account', 'dow', 'hour', 'tag', 'mindset', 'exitReason', 'context', 'pnlMin', 'pnlMax'];
const TRADE_LIST_COLUMNS = [
  ['side', 'Side'], ['strategy', 'Strategy'], ['account', 'Account'], ['entry', 'Entry'], ['exit', 'Exit'], ['qty', 'Qty'],
  ['stop', 'Stop'], ['target', 'Target'], ['r', 'R'], ['rr', 'Planned R:R'], ['fees', 'Fees'], ['duration', 'Duration'],
  ['pnl', 'Net P&L'], ['journal', 'Journal'], ['mistakes', 'Mistakes'], ['mindset', 'Mindset'], ['exitReason', 'Exit reason'],
  ['context', 'Market condition'], ['shots', 'Screenshots'],
];
const TRADE_NAMED_SORTS = { newest: 'date:desc', oldest: 'date:asc', best: 'pnl:desc', worst: 'pnl:asc' };
const TRADE_DESC_FIRST = ['date', 'pnl', 'duration', 'qty', 'fees', 'shots'];
const TRADE_WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const CAMERA_ICON = '<svg class="trade-camera" viewBox="0 0 24 24" aria-hidden="true"><path d="M4 8h3l2-3h6l2 3h3v11H4z"/><circle cx="12" cy="13" r="3.5"/></svg>';
const TRADE_MINDSETS = [['calm', 'Calm'], ['hesitant', 'Hesitant'], ['impulsive', 'Impulsive'], ['tilted', 'Tilted']];

const tradesPage = {
  search: '', length: TRADES_PAGE_LENGTH,
  derivedFor: null, derivedNames: '', rows: [], byId: null,
  summaryRows: null, summaryFor: null, summaryPending: '', summary: null, summaryStale: false,
  dupesFor: null, dupeGroups: [], dupeOf: new Map(),
  shots: new Map(), hidden: new Set(), drawn: {}, drawnBody: null, drawnIn: null,
};

// Lists the snapshot may lack while its sections are still being built: missing is empty.
function snapshotList(key) {
  const source = state.full;
  return source && Array.isArray(source[key]) ? source[key] : [];
}

function tradesView() {
  const stored = prefs.tradesView && typeof prefs.tradesView === 'object' ? prefs.tradesView : {};
  const view = { ...TRADES_VIEW_DEFAULTS, ...stored };
  view.columns = TRADE_LIST_COLUMNS.map(([k]) => k).filter((k) => k !== 'pnl' && (Array.isArray(view.columns) ? view.columns : []).includes(k));
  return view;
}

function setTradesView(changes) {
  prefs.tradesView = { ...tradesView(), ...changes };
  savePrefs();
}

// "YYYY-MM-DD HH:MM" with optional seconds, a space or "T" between date and time: minutes since the epoch.
function tradeMinutes(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?/.exec(String(text || ''));
  if (!m) return null;
  const t = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]));
  return Number.isFinite(t) ? t / 60000 : null;
}

function tradeDuration(row) {
  if (row.hasTime === false) return null;
  const start = tradeMinutes(row.entryTime || row.date);
  const end = tradeMinutes(row.exitTime);
  if (start === null || end === null || end < start) return null;
  return Math.round(end - start);
}

function durationText(minutes) {
  if (minutes === null || minutes === undefined) return '—';
  if (minutes < 60) return `${minutes}m`;
  if (minutes < 1440) return minutes % 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes / 60}h`;
  const hours = Math.floor((minutes % 1440) / 60);
  return `${Math.floor(minutes / 1440)}d` + (hours ? ` ${hours}h` : '');
}

function rowNeedsJournal(row) {
  if (typeof needsJournal === 'function') return needsJournal(row);
  if (row.journalled === false) return true;
  if (row.journalled === undefined || row.journalled === null) return !row.emotionalState;
  return false;
}

function tradeLabel(kind, id) {
  const fn = { tag: 'tagLabel', exit: 'exitReasonLabel', context: 'contextLabel' }[kind];
  if (typeof window[fn] === 'function') return String(window[fn](id));
  if (kind === 'exit') {
    const found = snapshotList('exitReasons').find((r) => r && r.id === id);
    if (found && found.label) return String(found.label);
  }
  return String(id);
}

function mindsetLabel(value) {
  const found = TRADE_MINDSETS.find(([v]) => v === value);
  return found ? found[1] : String(value || '');
}

function optNumber(value) {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

const NO_TAGS = Object.freeze([]);

// One row of the page: the snapshot's row and what the page filters, sorts and draws it by. What every
// redraw needs is set when the snapshot arrives; the time, duration and search text are worked out on
// first use and kept. `rank` is the row's place newest first (later date, then higher row id) and
// `dateOrder`/`dayOrder` number its date and day in that order, so that sorts compare numbers.
class TradeView {
  constructor(row, id, account, accountName, day, weekday) {
    const date = typeof row.date === 'string' ? row.date : String(row.date || '');
    this.row = row;
    this.id = id;
    this.account = account;
    this.accountName = accountName;
    this.day = day;
    this.date = date;
    this.weekday = weekday;
    this.hour = row.hasTime === false ? null : twoDigits(date, 11);
    this.pnl = optNumber(row.pnl);
    this.journalled = !rowNeedsJournal(row);
    this.setup = row.setup ? String(row.setup).trim() : '';
    this.mistakes = Array.isArray(row.mistakes) && row.mistakes.length ? row.mistakes.map(String) : NO_TAGS;
    this.context = Array.isArray(row.context) && row.context.length ? row.context.map(String) : NO_TAGS;
    this.rank = 0;
    this.dateOrder = 0;
    this.dayOrder = 0;
    this.durationValue = undefined;
    this.searchText = undefined;
  }

  get time() {
    return this.date.slice(11, 16);
  }

  get duration() {
    if (this.durationValue === undefined) this.durationValue = tradeDuration(this.row);
    return this.durationValue;
  }

  get search() {
    if (this.searchText === undefined) {
      const row = this.row;
      let text = '';
      for (const v of [row.symbol, this.setup, row.notes, row.entryThesis, row.exitThesis, row.execution, row.ticket, this.accountName]) {
        text += (v === null || v === undefined ? '' : String(v)) + '\n';
      }
      this.searchText = text.toLowerCase();
    }
    return this.searchText;
  }
}

// The number written as two digits at `at` in `text`, else null.
function twoDigits(text, at) {
  const a = text.charCodeAt(at) - 48;
  const b = text.charCodeAt(at + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : null;
}

function newestFirst(a, b) {
  if (a.date !== b.date) return a.date < b.date ? 1 : -1;
  return b.id - a.id;
}

// Every row of the snapshot, newest first, derived once per snapshot (and again when account names
// change). Rows being deleted under an undo are left out.
function tradeRows() {
  const snapshot = state.full;
  const names = JSON.stringify(prefs.accountNames || {});
  if (tradesPage.derivedFor !== snapshot || tradesPage.derivedNames !== names) {
    const daily = snapshot && snapshot.dailyTrades && typeof snapshot.dailyTrades === 'object' ? snapshot.dailyTrades : {};
    const rows = [];
    const accountNames = new Map();
    const weekdays = new Map();
    // Days latest first and each day's trades from its end: the snapshot lists them oldest first, so
    // the rows arrive nearly in order and the sort below has little left to do.
    for (const dayKey of Object.keys(daily).sort().reverse()) {
      const list = daily[dayKey];
      if (!Array.isArray(list)) continue;
      for (let i = list.length - 1; i >= 0; i -= 1) {
        const row = list[i];
        if (!row || row.rowIndex === undefined) continue;
        const account = String(row.accountId ?? row.account ?? '');
        const day = tradeDayKey(row);
        if (!accountNames.has(account)) accountNames.set(account, accountDisplayName(account));
        if (!weekdays.has(day)) {
          const noon = new Date(`${day}T12:00:00`);
          weekdays.set(day, Number.isNaN(noon.getTime()) ? null : noon.getDay());
        }
        rows.push(new TradeView(row, Number(row.rowIndex), account, accountNames.get(account), day, weekdays.get(day)));
      }
    }
    rows.sort(newestFirst);
    const days = [...weekdays.keys()].sort().reverse();
    const dayOrder = new Map(days.map((d, i) => [d, i]));
    let dateOrder = -1;
    for (let i = 0; i < rows.length; i += 1) {
      const r = rows[i];
      r.rank = i;
      if (i === 0 || r.date !== rows[i - 1].date) dateOrder += 1;
      r.dateOrder = dateOrder;
      r.dayOrder = dayOrder.get(r.day);
    }
    tradesPage.version = (tradesPage.version || 0) + 1;
    tradesPage.rows = rows;
    tradesPage.byId = null;
    tradesPage.derivedFor = snapshot;
    tradesPage.derivedNames = names;
    fillSearchTexts(rows);
  }
  if (!tradesPage.hidden.size) return tradesPage.rows;
  const key = [...tradesPage.hidden].join(',');
  if (tradesPage.visibleKey !== key || tradesPage.visibleFor !== tradesPage.rows) {
    tradesPage.visibleKey = key;
    tradesPage.visibleFor = tradesPage.rows;
    tradesPage.visibleRows = tradesPage.rows.filter((r) => !tradesPage.hidden.has(r.id));
  }
  return tradesPage.visibleRows;
}

// The search texts are worked out in small slices after the page is drawn, so that the first keystroke
// finds them ready; a search before they are done works out the rest itself.
function fillSearchTexts(rows) {
  let at = 0;
  const slice = () => {
    if (tradesPage.rows !== rows) return;
    const end = Math.min(rows.length, at + 2500);
    for (; at < end; at += 1) void rows[at].search;
    if (at < rows.length) setTimeout(slice, 0);
  };
  setTimeout(slice, 0);
}

function tradeViewById(id) {
  if (!tradesPage.byId) tradesPage.byId = new Map(tradesPage.rows.map((r) => [r.id, r]));
  return tradesPage.byId.get(Number(id)) || null;
}

function shotCount(r) {
  const list = tradesPage.shots.get(r.id);
  return Array.isArray(list) ? list.length : 0;
}

// Reads a typed P&L bound; a text that is no number is no bound.
function pnlBound(text) {
  const n = parseTypedNumber(text);
  return n === null || !Number.isFinite(n) ? null : n;
}

// The rows that pass the search and filters, in the order given (newest first). Filter values are read
// once, not once per row.
function filterTrades(rows, view, search, single) {
  const result = view.result;
  const strategy = view.strategy;
  const side = view.side;
  const account = single ? 'all' : view.account;
  const dow = view.dow === 'all' ? null : Number(view.dow);
  const hour = view.hour === 'all' ? null : Number(view.hour);
  const bounded = String(view.pnlMin).trim() !== '' || String(view.pnlMax).trim() !== '';
  const min = bounded ? pnlBound(view.pnlMin) : null;
  const max = bounded ? pnlBound(view.pnlMax) : null;
  const active = search || result !== 'all' || strategy !== 'all' || view.journal !== 'all' || view.shots || side !== 'all' ||
    account !== 'all' || dow !== null || hour !== null || view.tag !== 'all' || view.mindset !== 'all' || view.exitReason !== 'all' ||
    view.context !== 'all' || bounded || view.dupes;
  if (!active) return rows;
  return rows.filter((r) => {
    const row = r.row;
    if (search && !r.search.includes(search)) return false;
    if (result === 'review' ? r.pnl !== null : result !== 'all' && row.outcome !== result) return false;
    if (strategy === '__untagged__' ? r.setup !== '' : strategy !== 'all' && r.setup !== strategy) return false;
    if (view.journal === 'pending' && r.journalled) return false;
    if (view.journal === 'done' && !r.journalled) return false;
    if (view.shots && shotCount(r) === 0) return false;
    if (side !== 'all' && row.side !== side) return false;
    if (account !== 'all' && r.account !== account) return false;
    if (dow !== null && r.weekday !== dow) return false;
    if (hour !== null && r.hour !== hour) return false;
    if (view.tag !== 'all' && !r.mistakes.includes(view.tag)) return false;
    if (view.mindset !== 'all' && row.mindset !== view.mindset) return false;
    if (view.exitReason !== 'all' && String(row.exitReason || '') !== view.exitReason) return false;
    if (view.context !== 'all' && !r.context.includes(view.context)) return false;
    if (bounded) {
      if (r.pnl === null) return false;
      if (min !== null && r.pnl < min) return false;
      if (max !== null && r.pnl > max) return false;
    }
    if (view.dupes && !tradesPage.dupeOf.has(r.id)) return false;
    return true;
  });
}

// A row's value for a sort: a number, a text, or null for none. Dates sort by their place in time.
function sortValue(r, key) {
  const row = r.row;
  switch (key) {
    case 'date': return -r.dateOrder;
    case 'symbol': return String(row.symbol || '').toLowerCase() || null;
    case 'side': return row.side || null;
    case 'strategy': return r.setup ? r.setup.toLowerCase() : null;
    case 'account': return r.accountName.toLowerCase();
    case 'entry': return optNumber(row.entry);
    case 'exit': return optNumber(row.exit);
    case 'qty': return optNumber(row.qty);
    case 'stop': return optNumber(row.initialStop);
    case 'target': return optNumber(row.target);
    case 'r': return optNumber(row.realizedR);
    case 'rr': return optNumber(row.plannedRR);
    case 'fees': return optNumber(row.fees);
    case 'duration': return r.duration;
    case 'pnl': return r.pnl;
    case 'journal': return r.journalled ? 1 : 0;
    case 'mistakes': return r.mistakes.length;
    case 'mindset': return row.mindset ? mindsetLabel(row.mindset) : null;
    case 'exitReason': return row.exitReason ? tradeLabel('exit', row.exitReason) : null;
    case 'context': return r.context.length;
    case 'shots': return shotCount(r);
    default: return -r.dateOrder;
  }
}

function parseTradeSort(sort) {
  const text = TRADE_NAMED_SORTS[sort] || String(sort || '');
  const [key, dir] = text.split(':');
  const known = key === 'date' || key === 'symbol' || TRADE_LIST_COLUMNS.some(([k]) => k === key);
  return { key: known ? key : 'date', asc: dir === 'asc' };
}

const tradeCollator = new Intl.Collator();

// Rows without a value come last in both directions; ties keep the newest-first order (the later date,
// then the higher row id) that `rows` arrive in. Each row's value is read once per sort into a number
// (texts are ranked once among their distinct values), so the sort itself compares numbers only. With
// `dayAsc` given, days come first in that direction.
function sortTradeRows(rows, key, asc, dayAsc) {
  if (key === 'date' && !asc && dayAsc === undefined) return rows.slice();
  const n = rows.length;
  const keys = new Float64Array(n);
  const texts = new Map();
  for (let i = 0; i < n; i += 1) {
    const v = sortValue(rows[i], key);
    if (v === null || v === undefined || v === '') keys[i] = Infinity;
    else if (typeof v === 'number') keys[i] = asc ? v : -v;
    else {
      const text = String(v);
      if (!texts.has(text)) texts.set(text, []);
      texts.get(text).push(i);
    }
  }
  if (texts.size) {
    let place = -1;
    let previous = null;
    for (const text of [...texts.keys()].sort(tradeCollator.compare)) {
      if (previous === null || tradeCollator.compare(previous, text) !== 0) place += 1;
      previous = text;
      for (const i of texts.get(text)) keys[i] = asc ? place : -place;
    }
  }
  const order = new Array(n);
  for (let i = 0; i < n; i += 1) order[i] = i;
  // Two rows without a value give Infinity - Infinity, which is no number: the index decides.
  if (dayAsc === undefined) order.sort((a, b) => keys[a] - keys[b] || a - b);
  else {
    const days = new Float64Array(n);
    for (let i = 0; i < n; i += 1) days[i] = dayAsc ? -rows[i].dayOrder : rows[i].dayOrder;
    order.sort((a, b) => days[a] - days[b] || keys[a] - keys[b] || a - b);
  }
  const sorted = new Array(n);
  for (let i = 0; i < n; i += 1) sorted[i] = rows[order[i]];
  return sorted;
}

// The matching rows in list order. The matching set is kept while the search and filters are the same,
// and the order while the sort is, so that sorting does not filter again and "Show more" and selecting
// only draw.
function listedTrades(view) {
  const single = (prefs.account || 'all') !== 'all';
  const search = tradesPage.search.trim().toLowerCase();
  const all = tradeRows();
  const matchMemo = JSON.stringify([TRADE_FILTER_KEYS.map((k) => view[k]), search, single, tradesPage.version,
    [...tradesPage.hidden], tradesPage.dupesVersion || 0, tradesPage.shotsVersion || 0]);
  if (tradesPage.matchMemo !== matchMemo || tradesPage.matchFor !== all) {
    tradesPage.matching = filterTrades(all, view, search, single);
    tradesPage.matchMemo = matchMemo;
    tradesPage.matchFor = all;
    tradesPage.listedMemo = null;
  }
  const rows = tradesPage.matching;
  const listedMemo = JSON.stringify([view.dupes, view.sort, view.view === 'list' && view.group]);
  if (tradesPage.listedMemo === listedMemo) return tradesPage.listedRows;
  let listed;
  if (view.dupes) {
    listed = rows.slice().sort((a, b) => (tradesPage.dupeOf.get(a.id) - tradesPage.dupeOf.get(b.id)) || a.id - b.id);
  } else {
    const { key, asc } = parseTradeSort(view.sort);
    listed = sortTradeRows(rows, key, asc, view.view === 'list' && view.group ? key === 'date' && asc : undefined);
  }
  tradesPage.listedMemo = listedMemo;
  tradesPage.listedRows = listed;
  return listed;
}

function tradesFiltering(view) {
  return tradesPage.search.trim() !== '' || TRADE_FILTER_KEYS.some((k) => {
    if (k === 'account' && (prefs.account || 'all') !== 'all') return false;
    return JSON.stringify(view[k]) !== JSON.stringify(TRADES_VIEW_DEFAULTS[k]);
  });
}

function pnlHtml(r) {
  if (r.pnl === null) return '<span class="trade-pnl needs-review">Needs review</span>';
  const tone = outcomeTone(r.row.outcome);
  return `<span class="trade-pnl ${tone}">${escapeHtml(fmtPnlRaw(r.pnl))}</span>${breakevenBadge(r.row.outcome)}`;
}

function tradePrice(value, decimals) {
  const n = optNumber(value);
  if (n === null) return '—';
  if (typeof fmtPrice === 'function') return String(fmtPrice(n, decimals));
  const d = Math.min(5, Math.max(2, Number.isInteger(decimals) ? decimals : 2));
  return n.toFixed(d);
}

function tradeCell(r, key) {
  const row = r.row;
  const dec = Number(row.priceDecimals);
  switch (key) {
    case 'side': return escapeHtml(row.side || '—');
    case 'strategy': return escapeHtml(r.setup || 'Untagged');
    case 'account': return escapeHtml(r.accountName);
    case 'entry': return escapeHtml(tradePrice(row.entry, dec));
    case 'exit': return escapeHtml(tradePrice(row.exit, dec));
    case 'qty': return escapeHtml(optNumber(row.qty) === null ? '—' : String(optNumber(row.qty)));
    case 'stop': return escapeHtml(tradePrice(row.initialStop, dec));
    case 'target': return escapeHtml(tradePrice(row.target, dec));
    case 'r': {
      const v = optNumber(row.realizedR);
      if (v === null) return '—';
      return `<span class="${v > 0 ? 'positive' : v < 0 ? 'negative' : ''}">${escapeHtml((v > 0 ? '+' : '') + v.toFixed(2) + 'R')}</span>`;
    }
    case 'rr': return optNumber(row.plannedRR) === null ? '—' : escapeHtml('1 : ' + optNumber(row.plannedRR));
    case 'fees': return optNumber(row.fees) === null ? '—' : escapeHtml(moneyPrefix() + optNumber(row.fees).toFixed(2));
    case 'duration': return escapeHtml(durationText(r.duration));
    case 'pnl': return pnlHtml(r);
    case 'journal': return r.journalled ? 'Journalled' : '<span class="trade-badge pending">Not journalled</span>';
    case 'mistakes': return escapeHtml(r.mistakes.map((t) => tradeLabel('tag', t)).join(', '));
    case 'mindset': return escapeHtml(row.mindset ? mindsetLabel(row.mindset) : '');
    case 'exitReason': return escapeHtml(row.exitReason ? tradeLabel('exit', row.exitReason) : '');
    case 'context': return escapeHtml(r.context.map((t) => tradeLabel('context', t)).join(', '));
    case 'shots': return String(shotCount(r));
    default: return '';
  }
}

// The per-trade menu button; the menu itself comes with the share and journal features.
function tradeMenuHtml(r) {
  if (typeof tradeMenuButton === 'function') return tradeMenuButton(r.id);
  return '';
}

function dupeBadge(r) {
  const group = tradesPage.dupeOf.get(r.id);
  if (group === undefined) return '';
  const first = tradesPage.dupeGroups[group][0] === r.id;
  return `<span class="trade-badge dupe">${first ? 'Original' : 'Duplicate'}</span>`;
}

function tradeCardHtml(r) {
  const row = r.row;
  const count = shotCount(r);
  return `<article class="trade-card${tradesPage.selected.has(r.id) ? ' is-selected' : ''}" data-trade-row="${r.id}" tabindex="0" aria-label="${escapeAttr(`Open ${row.symbol || 'Unknown'} ${r.day}`)}">` +
    `<div class="trade-card-top">${selectBoxHtml(r)}${tradeMenuHtml(r)}</div>` +
    (count ? `<div class="trade-card-shot"><img alt="" data-shot-id="${escapeAttr(tradesPage.shots.get(r.id)[0].id)}" data-shot-size="thumb"></div>`
      : `<div class="trade-card-shot">${CAMERA_ICON}<small>No screenshot</small></div>`) +
    `<div class="trade-card-head"><b class="trade-symbol" title="${escapeAttr(row.symbol || 'Unknown')}">${escapeHtml(row.symbol || 'Unknown')}</b>` +
    `<span class="trade-side">${escapeHtml(row.side || '')}</span>${pnlHtml(r)}</div>` +
    `<div class="trade-card-meta" title="${escapeAttr(r.accountName)}">${escapeHtml(`${r.day} ${r.time} · ${r.accountName}`)}</div>` +
    `<div class="trade-card-setup">${escapeHtml(r.setup || 'Untagged')}</div>` +
    `<div class="trade-card-badges">${dupeBadge(r)}${r.journalled ? '' : '<span class="trade-badge pending">Not journalled</span>'}` +
    `${count ? `<span class="trade-badge" title="${escapeAttr(fmtCount(count, 'screenshot'))}">${CAMERA_ICON} ${count}</span>` : ''}</div></article>`;
}

function tradeTableRowHtml(r, columns) {
  const row = r.row;
  return `<tr data-trade-row="${r.id}"${tradesPage.selected.has(r.id) ? ' class="is-selected"' : ''}><td class="col-select">${selectBoxHtml(r)}</td><td><button type="button" class="link-btn trade-open">${escapeHtml(`${r.day} ${r.time}`)}</button></td>` +
    `<td><b class="trade-symbol" title="${escapeAttr(row.symbol || 'Unknown')}">${escapeHtml(row.symbol || 'Unknown')}</b>${dupeBadge(r)}${tradeMenuHtml(r)}</td>` +
    columns.map((k) => `<td class="col-${k}">${tradeCell(r, k)}</td>`).join('') +
    `<td class="col-pnl">${pnlHtml(r)}</td></tr>`;
}

// How many rows of the whole list fall on each day, kept while the rows are the same.
function tradesOnDay(day) {
  const all = tradeRows();
  if (tradesPage.dayCountsFor !== all) {
    const counts = new Map();
    for (const r of all) counts.set(r.day, (counts.get(r.day) || 0) + 1);
    tradesPage.dayCounts = counts;
    tradesPage.dayCountsFor = all;
  }
  return tradesPage.dayCounts.get(day) || 0;
}

function dayHeaderHtml(day, rows, width) {
  const withPnl = rows.filter((r) => r.pnl !== null);
  const sum = Math.round(withPnl.reduce((s, r) => s + r.pnl, 0) * 100) / 100;
  const whole = tradesOnDay(day) === rows.length;
  const outcome = state.full && state.full.dayOutcomes ? state.full.dayOutcomes[day] : undefined;
  const tone = whole && outcome ? outcomeTone(outcome) : pnlTone(sum);
  const missing = rows.length - withPnl.length;
  return `<tr class="trade-day-row"><th colspan="${width}" scope="rowgroup"><span>${escapeHtml(formatDate(day, 'weekdayShortYear'))}</span>` +
    `<small>${escapeHtml(fmtCount(rows.length, 'trade') + (missing ? ` · ${missing} without P&L` : ''))}</small>` +
    `<span class="trade-day-sum ${tone}">${escapeHtml(fmtPnlRaw(sum))}</span></th></tr>`;
}

// The table as its opening (with the header), one item per row or day heading, and its end.
function tradeTableParts(view, listed, shown) {
  const { key, asc } = parseTradeSort(view.sort);
  const header = (k, label) => {
    const active = !view.dupes && key === k;
    return `<th scope="col" class="col-${k}" aria-sort="${active ? (asc ? 'ascending' : 'descending') : 'none'}"><button type="button" class="trade-sort" data-sort="${k}"` +
      ` data-trades-control="sort-${k}"${view.dupes ? ' disabled' : ''}>${escapeHtml(label)}${active ? (asc ? ' ▲' : ' ▼') : ''}</button></th>`;
  };
  const columns = view.columns;
  const items = [];
  if (view.group && !view.dupes) {
    const shownDays = new Set(shown.map((r) => r.day));
    const byDay = new Map();
    for (const r of listed) {
      if (!shownDays.has(r.day)) continue;
      if (!byDay.has(r.day)) byDay.set(r.day, []);
      byDay.get(r.day).push(r);
    }
    let lastDay = null;
    for (const r of shown) {
      if (r.day !== lastDay) {
        items.push([`day:${r.day}`, dayHeaderHtml(r.day, byDay.get(r.day), columns.length + 4)]);
        lastDay = r.day;
      }
      items.push([r.id, tradeTableRowHtml(r, columns)]);
    }
  } else {
    for (const r of shown) items.push([r.id, tradeTableRowHtml(r, columns)]);
  }
  return {
    head: `<div class="trades-table-wrap"><table class="trades-table" style="--trade-columns: ${columns.length}"><thead><tr><th scope="col" class="col-select">${selectAllHtml(listed)}</th>` +
      header('date', 'Date') + header('symbol', 'Symbol') + columns.map((k) => header(k, TRADE_LIST_COLUMNS.find(([c]) => c === k)[1])).join('') +
      header('pnl', 'Net P&L') + '</tr></thead><tbody>',
    items,
    tail: '</tbody></table></div>',
  };
}

function selectHtml(control, options, value, label) {
  return `<select data-trades-control="${control}" aria-label="${escapeAttr(label)}">` +
    options.map(([v, l, disabled]) => `<option value="${escapeAttr(v)}"${String(v) === String(value) ? ' selected' : ''}${disabled ? ' disabled' : ''}>${escapeHtml(l)}</option>`).join('') +
    '</select>';
}

// The counts of the heading: trades not journalled and trades with screenshots.
function tradeListCounts(all) {
  const key = [tradesPage.version, tradesPage.visibleKey || '', tradesPage.shotsVersion || 0].join('|');
  if (tradesPage.countsKey === key && tradesPage.countsFor === all) return tradesPage.counts;
  let unjournalled = 0;
  for (const r of all) if (!r.journalled) unjournalled += 1;
  let withShots = 0;
  for (const [id, list] of tradesPage.shots) {
    if (Array.isArray(list) && list.length && !tradesPage.hidden.has(id) && tradeViewById(id)) withShots += 1;
  }
  tradesPage.counts = { unjournalled, withShots };
  tradesPage.countsKey = key;
  tradesPage.countsFor = all;
  return tradesPage.counts;
}

// The choices of More filters, found in one pass over the whole list when the panel is drawn, and kept
// while the rows are the same.
function tradeFilterChoices(all) {
  if (tradesPage.choicesFor === all) return tradesPage.choices;
  const accounts = new Set();
  const days = new Set();
  const hours = new Set();
  const tags = new Set();
  const contexts = new Set();
  for (const r of all) {
    if (r.account !== '') accounts.add(r.account);
    if (r.weekday !== null) days.add(r.weekday);
    if (r.hour !== null) hours.add(r.hour);
    for (const t of r.mistakes) if (t !== '') tags.add(t);
    for (const c of r.context) if (c !== '') contexts.add(c);
  }
  tradesPage.choices = {
    accounts: [...accounts],
    days: [...days].sort((a, b) => ((a + 6) % 7) - ((b + 6) % 7)),
    hours: [...hours].sort((a, b) => a - b),
    tags: [...tags], contexts: [...contexts],
  };
  tradesPage.choicesFor = all;
  return tradesPage.choices;
}

function moreFiltersHtml(view, all) {
  const single = (prefs.account || 'all') !== 'all';
  const { accounts, days, hours, tags, contexts } = tradeFilterChoices(all);
  const two = (n) => String(n).padStart(2, '0');
  let html = '<div class="trades-more-grid">' +
    `<label>Side${selectHtml('side', [['all', 'Long and short'], ['Long', 'Long'], ['Short', 'Short']], view.side, 'Side')}</label>`;
  if (!single && accounts.length > 1) {
    html += `<label>Account${selectHtml('account', [['all', 'All accounts'], ...accounts.map((a) => [a, accountDisplayName(a)])], view.account, 'Account')}</label>`;
  }
  html += `<label>Day of week${selectHtml('dow', [['all', 'Any day'], ...days.map((d) => [d, TRADE_WEEKDAYS[d]])], view.dow, 'Day of week')}</label>` +
    `<label>Time of day${selectHtml('hour', [['all', 'Any time'], ...hours.map((h) => [h, `${two(h)}:00–${two(h)}:59`])], view.hour, 'Time of day')}</label>` +
    `<label>Mistake${selectHtml('tag', [['all', 'Any'], ...tags.map((t) => [t, tradeLabel('tag', t)])], view.tag, 'Mistake')}</label>` +
    `<label>Mindset${selectHtml('mindset', [['all', 'Any'], ...TRADE_MINDSETS], view.mindset, 'Mindset')}</label>` +
    `<label>Exit reason${selectHtml('exitReason', [['all', 'Any'], ...snapshotList('exitReasons').filter((e) => e && e.id).map((e) => [e.id, e.label || e.id])], view.exitReason, 'Exit reason')}</label>` +
    `<label>Market condition${selectHtml('context', [['all', 'Any'], ...contexts.map((c) => [c, tradeLabel('context', c)])], view.context, 'Market condition')}</label>` +
    `<label>Net P&amp;L from<input type="text" inputmode="decimal" placeholder="Any" data-trades-control="pnlMin" value="${escapeAttr(view.pnlMin)}"></label>` +
    `<label>Net P&amp;L to<input type="text" inputmode="decimal" placeholder="Any" data-trades-control="pnlMax" value="${escapeAttr(view.pnlMax)}"></label></div>`;
  return html;
}

function moreFilterCount(view) {
  const single = (prefs.account || 'all') !== 'all';
  return TRADE_MORE_FILTER_KEYS.filter((k) => !(k === 'account' && single) && String(view[k]) !== String(TRADES_VIEW_DEFAULTS[k])).length;
}

function summaryHtml() {
  const s = tradesPage.summary;
  if (!s || !Number(s.trades)) return '<section class="trades-summary" hidden></section>';
  const money = (v) => `<b class="${pnlTone(v)}">${escapeHtml(fmtPnlRaw(Number(v) || 0))}</b>`;
  const rate = s.winRate === null || s.winRate === undefined ? '—' : `${Math.round(Number(s.winRate))}%`;
  const pf = s.profitFactor === null || s.profitFactor === undefined ? '—' : s.profitFactor === '∞' ? '∞' : Number(s.profitFactor).toFixed(2);
  const unresolved = Number(s.unresolved) || 0;
  return `<section class="trades-summary${tradesPage.summaryStale ? ' is-stale' : ''}" aria-label="Summary of the listed trades">` +
    `<div><span>Net P&amp;L</span>${money(s.netPnl)}<small>${escapeHtml(fmtCount(Number(s.resolved) || 0, 'trade'))}</small></div>` +
    `<div><span>Win rate</span><b>${escapeHtml(rate)}</b><small>${escapeHtml(`${s.wins} W · ${s.losses} L` + (Number(s.breakeven) ? ` · ${s.breakeven} BE` : ''))}</small></div>` +
    `<div><span>Avg win</span>${money(s.avgWin)}</div><div><span>Avg loss</span>${money(s.avgLoss)}</div>` +
    `<div><span>Profit factor</span><b>${escapeHtml(pf)}</b></div>` +
    `<div><span>Expectancy</span>${money(s.expectancy)}<small>per trade</small></div>` +
    (unresolved > 0 ? `<p class="trades-unresolved">${escapeHtml(`${fmtCount(unresolved, 'trade')} without a P&L ${unresolved === 1 ? 'is' : 'are'} left out.`)} ` +
      '<button type="button" class="link-btn" onclick="openPnlReview()">Check P&amp;L</button></p>' : '') + '</section>';
}

function dupeNoticeHtml(view) {
  const groups = tradesPage.dupeGroups;
  if (!groups.length) return '';
  const extra = groups.reduce((n, g) => n + g.length - 1, 0);
  if (view.dupes) {
    return `<div class="trades-notice" role="status">${escapeHtml(`Showing ${fmtCount(groups.length, 'group')} of possible duplicates. The oldest copy in each group is marked Original.`)} ` +
      `<button type="button" class="link-btn" data-trades-control="dupes-select" onclick="selectDuplicateCopies()">${escapeHtml(`Select ${extra} extra ${extra === 1 ? 'copy' : 'copies'}`)}</button> ` +
      '<button type="button" class="link-btn" data-trades-control="dupes-off" onclick="changeTradesView({dupes:false})">Show all trades</button></div>';
  }
  return `<div class="trades-notice" role="status">${escapeHtml(`${fmtCount(extra, 'trade')} ${extra === 1 ? 'looks' : 'look'} imported more than once: same ticket, or same time, symbol, prices and quantity.`)} ` +
    '<button type="button" class="link-btn" data-trades-control="dupes-on" onclick="changeTradesView({dupes:true})">Review duplicates</button></div>';
}

// The page is drawn in regions; a redraw replaces only the regions whose markup changed, and in the
// list only the cards or rows that changed (or adds the ones "Show more" brought), so that a keystroke,
// a filter or a selection does not lay out again what stayed the same.
const TRADES_REGIONS = ['head', 'toolbar', 'notice', 'summary', 'count', 'body', 'more', 'bulk', 'foot'];

function tradesBodyParts(view, all, listed, shown) {
  if (!all.length) {
    return { head: '<div class="trades-empty"><h2>No trades yet</h2><p>Import trades to see them here with their journal status and screenshots.</p></div>', items: [], tail: '' };
  }
  if (!listed.length) {
    return {
      head: '<div class="trades-empty"><h2>No trades match</h2><p>Change the search or filters to see more trades.</p>' +
        '<button type="button" class="btn" data-trades-control="clear-empty" onclick="clearTradeFilters()">Clear filters</button></div>',
      items: [], tail: '',
    };
  }
  if (view.view === 'list') return tradeTableParts(view, listed, shown);
  return { head: '<div class="trades-gallery">', items: shown.map((r) => [r.id, tradeCardHtml(r)]), tail: '</div>' };
}

function setTradesRegion(main, name, html) {
  const region = main.querySelector(`:scope > [data-region="${name}"]`);
  if (!region) return;
  region.innerHTML = html;
  tradesPage.drawn[name] = html;
}

// Draws the list region: the changed items in place when the list holds the same items as before,
// the new ones at the end when it holds more, else the whole region.
function drawTradesBody(region, parts) {
  const before = tradesPage.drawnBody;
  const box = region.querySelector('.trades-gallery, .trades-table > tbody');
  if (before && box && before.head === parts.head && before.tail === parts.tail && box.children.length === before.items.length &&
      parts.items.length >= before.items.length && before.items.every(([key], i) => parts.items[i][0] === key)) {
    before.items.forEach(([, html], i) => {
      if (parts.items[i][1] !== html) box.children[i].outerHTML = parts.items[i][1];
    });
    if (parts.items.length > before.items.length) {
      box.insertAdjacentHTML('beforeend', parts.items.slice(before.items.length).map(([, html]) => html).join(''));
    }
  } else {
    region.innerHTML = parts.head + parts.items.map(([, html]) => html).join('') + parts.tail;
  }
  tradesPage.drawnBody = parts;
}

function renderTradesPage() {
  const main = document.querySelector('main.qm-page[data-page="trades"]');
  if (!main) return;
  let view = tradesView();
  if (view.dupes && !tradesPage.dupeGroups.length) {
    setTradesView({ dupes: false });
    view = tradesView();
  }
  const all = tradeRows();
  const listed = listedTrades(view);
  const shown = listed.slice(0, tradesPage.length);
  tradesPage.listed = listed;
  if (tradesPage.selected.size) {
    const listedIds = new Set(listed.map((r) => r.id));
    tradesPage.selected = new Set([...tradesPage.selected].filter((id) => listedIds.has(id)));
  }
  const selected = prefs.account || 'all';
  const { unjournalled, withShots } = tradeListCounts(all);
  const moreOpen = Boolean(main.querySelector('.trades-more[open]'));
  const options = state.full && state.full.strategyOptions;
  const strategyList = Array.isArray(options) ? options : options && Array.isArray(options.strategies) ? options.strategies : [];
  const strategies = strategyList.map((s) => (s && typeof s === 'object' ? s.name : s)).filter(Boolean).map(String);
  const named = Object.keys(TRADE_NAMED_SORTS).includes(view.sort);
  const filtering = tradesFiltering(view);
  const more = moreFilterCount(view);
  const rNote = view.view === 'list' && (view.columns.includes('r') || view.columns.includes('rr'));
  const rRows = rNote ? listed.filter((r) => optNumber(r.row.realizedR) !== null).length : 0;
  const rest = listed.length - shown.length;
  // Asked first, so that the strip below is drawn dimmed (or gone, with nothing listed) at once.
  requestTradeSummary(tradesPage.matching);
  const parts = {
    head: '<div class="qm-page-head trades-head"><div>' +
      `<h1>Trades</h1><p class="trades-counts">${escapeHtml(`${fmtCount(all.length, 'trade')} in ${accountDisplayName(selected)} · ${unjournalled} not journalled · ${withShots} with screenshots`)}</p>` +
      `${currencyNoticeHtml()}</div>` +
      (unjournalled ? `<button type="button" class="btn accent-btn" data-trades-control="journal" onclick="typeof launchQuiz === 'function' ? launchQuiz() : showToast('This feature is not available yet')">${escapeHtml('Journal ' + fmtCount(unjournalled, 'trade'))}</button>` : '') + '</div>',
    // The search text is set on the field itself, so that typing does not draw the toolbar again.
    toolbar: '<div class="trades-toolbar">' +
      '<input type="search" class="trades-search" data-trades-control="search" placeholder="Search symbol, strategy, notes or ticket" aria-label="Search trades">' +
      selectHtml('result', [['all', 'All results'], ['win', 'Wins'], ['loss', 'Losses'], ['breakeven', 'Breakeven'], ['review', 'Needs review']], view.result, 'Result') +
      selectHtml('strategy', [['all', 'All strategies'], ...strategies.map((s) => [s, s]), ['__untagged__', 'Untagged']], view.strategy, 'Strategy') +
      selectHtml('journal', [['all', 'All'], ['pending', 'Not journalled'], ['done', 'Journalled']], view.journal, 'Journal') +
      selectHtml('sort', [['newest', 'Newest first'], ['oldest', 'Oldest first'], ['best', 'Largest win'], ['worst', 'Largest loss'], ...(named ? [] : [[view.sort, 'By column', true]])], view.sort, 'Sort')
        .replace('<select', view.dupes ? '<select disabled' : '<select') +
      `<label class="trades-check"><input type="checkbox" data-trades-control="shots"${view.shots ? ' checked' : ''}> With screenshots</label>` +
      `<details class="trades-menu trades-more"><summary data-trades-control="more-menu">More filters${more ? ` (${more})` : ''}</summary>${moreOpen ? moreFiltersHtml(view, all) : ''}</details>` +
      viewsMenuHtml(view) + (view.view === 'list' ? columnsMenuHtml(view) : '') + exportMenuHtml(listed) +
      (filtering ? '<button type="button" class="btn" data-trades-control="clear" onclick="clearTradeFilters()">Clear filters</button>' : '') +
      '<div class="trades-switch" role="group" aria-label="Layout">' +
      `<button type="button" class="btn${view.view === 'gallery' ? ' selected' : ''}" aria-pressed="${view.view === 'gallery'}" data-trades-control="gallery" onclick="changeTradesView({view:'gallery'})">Gallery</button>` +
      `<button type="button" class="btn${view.view === 'list' ? ' selected' : ''}" aria-pressed="${view.view === 'list'}" data-trades-control="list" onclick="changeTradesView({view:'list'})">List</button></div></div>`,
    notice: dupeNoticeHtml(view),
    summary: summaryHtml(),
    count: `<div class="trades-count-row"><span>${escapeHtml(`Showing ${shown.length} of ${fmtCount(listed.length, 'matching trade')}`)}</span>` +
      (rNote ? `<span>${escapeHtml(`R based on ${rRows} of ${fmtCount(listed.length, 'trade')}`)}</span>` : '') +
      (view.view === 'list' && !view.dupes ? `<label class="trades-check"><input type="checkbox" data-trades-control="group"${view.group ? ' checked' : ''}> Group by day</label>` : '') +
      (view.view !== 'list' && listed.length ? `<label class="trades-check">${selectAllHtml(listed)} Select all</label>` : '') + '</div>',
    more: rest > 0 ? `<button type="button" class="btn trades-more-rows" data-trades-control="show-more" onclick="showMoreTrades()">Show ${Math.min(TRADES_PAGE_LENGTH, rest)} more</button>` : '',
    bulk: bulkBarHtml(listed),
    foot: '<footer class="trades-foot"><p>Screenshots are stored with your local <b class="qm-word">Quillmark</b> data.</p><p>Filters, views and columns saved on this device</p></footer>',
  };
  const body = tradesBodyParts(view, all, listed, shown);
  if (tradesPage.drawnIn !== main || main.querySelectorAll(':scope > [data-region]').length !== TRADES_REGIONS.length) {
    tradesPage.drawnIn = main;
    main.innerHTML = TRADES_REGIONS.map((name) => `<div class="trades-region" data-region="${name}"></div>`).join('');
    tradesPage.drawn = {};
    tradesPage.drawnBody = null;
  }
  for (const name of TRADES_REGIONS) {
    if (name === 'body') drawTradesBody(main.querySelector(':scope > [data-region="body"]'), body);
    else if (tradesPage.drawn[name] !== parts[name]) setTradesRegion(main, name, parts[name]);
  }
  const search = main.querySelector('.trades-search');
  if (search && search.value !== tradesPage.search) search.value = tradesPage.search;
  main.querySelector('.trades-gallery')?.classList.toggle('is-selecting', tradesPage.selected.size > 0);
  if (typeof fillThumbs === 'function') fillThumbs(main);
}

// The next rows are added to what is drawn; focus goes back to the search once the list is complete.
function showMoreTrades() {
  tradesPage.length += TRADES_PAGE_LENGTH;
  redrawTrades('show-more');
  if (!document.querySelector('main[data-page="trades"] .trades-more-rows')) {
    document.querySelector('[data-trades-control="search"]')?.focus({ preventScroll: true });
  }
}

function clearTradeFilters() {
  const reset = {};
  for (const k of TRADE_FILTER_KEYS) reset[k] = TRADES_VIEW_DEFAULTS[k];
  tradesPage.search = '';
  tradesPage.length = TRADES_PAGE_LENGTH;
  setTradesView(reset);
  redrawTrades('search');
}

function changeTradesView(changes, control) {
  tradesPage.length = TRADES_PAGE_LENGTH;
  setTradesView(changes);
  redrawTrades(control);
}

// Draws the page again and puts focus (and the caret) back on the control that caused it.
function redrawTrades(control) {
  const active = document.activeElement;
  const mark = control || (active && active.dataset ? active.dataset.tradesControl : null);
  const caret = active && typeof active.selectionStart === 'number' ? [active.selectionStart, active.selectionEnd] : null;
  const open = [...document.querySelectorAll('.trades-menu')].findIndex((menu) => menu.open);
  renderTradesPage();
  if (open >= 0) document.querySelectorAll('.trades-menu')[open]?.setAttribute('open', '');
  const target = mark ? document.querySelector(`[data-trades-control="${CSS.escape(mark)}"]`) : null;
  if (target && target !== document.activeElement) {
    target.focus({ preventScroll: true });
    if (caret && typeof target.setSelectionRange === 'function') {
      try { target.setSelectionRange(caret[0], caret[1]); } catch (_) { /* not a text field */ }
    }
  }
}

// Whether two lists of matching rows hold the same trades. Both come newest first from the same
// derived rows, so the same trades are the same rows at the same places.
function sameRows(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

// The summary of the matching trades (`rows`, newest first), asked only when they changed for this
// snapshot: a new order of the same trades keeps it. The strip is dimmed at once and the question
// sent once the page is drawn.
function requestTradeSummary(rows) {
  if (!rows.length) {
    tradesPage.summary = null;
    tradesPage.summaryRows = null;
    tradesPage.summaryPending = '';
    return;
  }
  const pending = tradesPage.summaryPending;
  if (pending ? sameRows(pending.rows, rows) : tradesPage.summaryFor === state.full && sameRows(tradesPage.summaryRows, rows)) return;
  const ask = { rows, snapshot: state.full };
  tradesPage.summaryPending = ask;
  tradesPage.summaryStale = true;
  const strip = document.querySelector('.trades-summary');
  if (strip && !strip.classList.contains('is-stale')) {
    strip.classList.add('is-stale');
    tradesPage.drawn.summary = null;
  }
  setTimeout(() => sendTradeSummary(ask), 0);
}

async function sendTradeSummary(ask) {
  if (tradesPage.summaryPending !== ask) return;
  let reply = null;
  try {
    reply = await desktop.invoke('trade_summary', { rowIndices: ask.rows.map((r) => r.id) });
  } catch (_) {
    reply = null;
  }
  if (tradesPage.summaryPending !== ask) return;
  tradesPage.summaryPending = '';
  tradesPage.summaryRows = ask.rows;
  tradesPage.summaryFor = ask.snapshot;
  tradesPage.summary = reply;
  tradesPage.summaryStale = false;
  const main = document.querySelector('main.qm-page[data-page="trades"]');
  if (main) setTradesRegion(main, 'summary', summaryHtml());
}

async function loadDuplicateGroups() {
  const account = prefs.account || 'all';
  const snapshot = state.full;
  if (tradesPage.dupesFor && tradesPage.dupesFor.snapshot === snapshot && tradesPage.dupesFor.account === account) return;
  tradesPage.dupesFor = { snapshot, account };
  let groups = [];
  try {
    const reply = await desktop.invoke('duplicate_trades', { accountId: account });
    groups = Array.isArray(reply) ? reply.filter((g) => Array.isArray(g) && g.length > 1).map((g) => g.map(Number)) : [];
  } catch (_) {
    groups = [];
  }
  if (tradesPage.dupesFor.snapshot !== snapshot) return;
  tradesPage.dupeGroups = groups;
  tradesPage.dupesVersion = (tradesPage.dupesVersion || 0) + 1;
  tradesPage.dupeOf = new Map();
  groups.forEach((g, i) => g.forEach((id) => tradesPage.dupeOf.set(id, i)));
  if (state.tab === 'trades' && groups.length) redrawTrades();
}

function selectDuplicateCopies() {
  const ids = tradesPage.dupeGroups.flatMap((g) => g.slice(1));
  if (typeof selectTrades === 'function') selectTrades(ids);
}

// Opening the page from elsewhere: the given view keys over the current view, a fresh search and length.
function openTradesView(changes) {
  tradesPage.search = '';
  tradesPage.length = TRADES_PAGE_LENGTH;
  setTradesView(changes || {});
  if (typeof closeWidgetDetail === 'function' && document.getElementById('widget-detail-dialog')?.open) closeWidgetDetail();
  switchTab('trades');
}

function sortByColumn(key) {
  const current = parseTradeSort(tradesView().sort);
  const asc = current.key === key ? !current.asc : !TRADE_DESC_FIRST.includes(key);
  const text = `${key}:${asc ? 'asc' : 'desc'}`;
  const named = Object.entries(TRADE_NAMED_SORTS).find(([, v]) => v === text);
  changeTradesView({ sort: named ? named[0] : text }, `sort-${key}`);
}

function tradesControlChanged(event) {
  const el = event.target.closest('[data-trades-control]');
  if (!el || !el.closest('main.qm-page[data-page="trades"]')) return;
  const control = el.dataset.tradesControl;
  if (control === 'search') {
    if (event.type !== 'input') return;
    tradesPage.search = el.value;
    tradesPage.length = TRADES_PAGE_LENGTH;
    redrawTrades('search');
    return;
  }
  if (control === 'pnlMin' || control === 'pnlMax') {
    if (event.type !== 'input') return;
    changeTradesView({ [control]: el.value }, control);
    return;
  }
  if (event.type !== 'change') return;
  if (control === 'exportJournal') {
    prefs.tradesExportJournal = el.checked;
    savePrefs();
    return;
  }
  if (control.startsWith('select-') || control === 'view-name') return;
  if (control.startsWith('column-')) {
    const key = control.slice(7);
    const columns = new Set(tradesView().columns);
    if (el.checked) columns.add(key);
    else columns.delete(key);
    changeTradesView({ columns: TRADE_LIST_COLUMNS.map(([k]) => k).filter((k) => columns.has(k)) }, control);
    return;
  }
  if (el.type === 'checkbox') changeTradesView({ [control]: el.checked }, control);
  else if (el.tagName === 'SELECT') changeTradesView({ [control]: el.value }, control);
}

function openTradeFromPage(id) {
  const r = tradeViewById(id);
  if (!r) return;
  if (typeof openTradeDetail === 'function') openTradeDetail(r.id);
}

document.addEventListener('input', tradesControlChanged);
document.addEventListener('change', tradesControlChanged);
document.addEventListener('click', (event) => {
  const page = event.target.closest('main.qm-page[data-page="trades"]');
  if (!page) return;
  const sort = event.target.closest('[data-sort]');
  if (sort) {
    sortByColumn(sort.dataset.sort);
    return;
  }
  if (event.target.closest('[data-select], .trade-menu-btn')) return;
  const item = event.target.closest('.trade-card, .trade-open');
  if (item) openTradeFromPage(item.closest('[data-trade-row]').dataset.tradeRow);
});
document.addEventListener('keydown', (event) => {
  if ((event.key === 'Enter' || event.key === ' ') && event.target.matches && event.target.matches('main.qm-page[data-page="trades"] .trade-card')) {
    event.preventDefault();
    openTradeFromPage(event.target.dataset.tradeRow);
  }
  if (event.key === 'Escape') {
    const open = document.querySelector('.trades-menu[open]');
    if (open) {
      open.removeAttribute('open');
      open.querySelector('summary').focus();
    }
  }
});
document.addEventListener('click', (event) => {
  for (const open of document.querySelectorAll('.trades-menu[open]')) if (!open.contains(event.target)) open.removeAttribute('open');
});
// The More filters panel is drawn as it opens, so that its choices are worked out only when wanted.
document.addEventListener('click', (event) => {
  const summary = event.target.closest && event.target.closest('main.qm-page[data-page="trades"] .trades-more > summary');
  const menu = summary && summary.parentElement;
  if (!menu || menu.open || menu.querySelector('.trades-more-grid')) return;
  menu.insertAdjacentHTML('beforeend', moreFiltersHtml(tradesView(), tradeRows()));
  tradesPage.drawn.toolbar = null;
}, true);
// Opening one menu closes the others.
document.addEventListener('toggle', (event) => {
  const menu = event.target;
  if (!menu.matches || !menu.matches('.trades-menu') || !menu.open) return;
  document.querySelectorAll('.trades-menu[open]').forEach((other) => { if (other !== menu) other.removeAttribute('open'); });
}, true);

let tradesPageAccount = null;

// Draws the Trades page into the frame; the `trades` layer of the render chain calls it on its tab.
function drawTradesPage() {
  const account = prefs.account || 'all';
  if (tradesPageAccount !== account) {
    tradesPageAccount = account;
    tradesPage.search = '';
    tradesPage.length = TRADES_PAGE_LENGTH;
  }
  destroyCharts();
  renderPageFrame('trades');
  document.documentElement.dataset.tab = 'trades';
  renderTradesPage();
  loadDuplicateGroups();
  if (typeof loadScreenshots === 'function' && (!tradeShotState.loaded || tradeShotState.account !== account)) {
    loadScreenshots(false).then(() => { if (state.tab === 'trades') redrawTrades(); }).catch((error) => desktop.showError(error));
  }
  requestAnimationFrame(() => drawDashboardCharts());
}

// ---- Selection, the bulk bar, deleting with undo, the toast and the CSV export ----

const tradesUndoMs = 8000;
tradesPage.selected = new Set();
tradesPage.anchor = null;
tradesPage.listed = [];
tradesPage.editQueue = null;

function selectTrades(ids) {
  for (const id of ids) tradesPage.selected.add(Number(id));
  redrawTrades();
}

function selectedTradeRows() {
  return tradesPage.listed.filter((r) => tradesPage.selected.has(r.id));
}

// A box toggles its row; with Shift and an anchor still listed, the whole range takes the new state.
function toggleTradeSelection(id, shift) {
  const ids = tradesPage.listed.map((r) => r.id);
  const on = !tradesPage.selected.has(id);
  const from = ids.indexOf(tradesPage.anchor);
  const to = ids.indexOf(id);
  const range = shift && from >= 0 && to >= 0 ? ids.slice(Math.min(from, to), Math.max(from, to) + 1) : [id];
  for (const each of range) {
    if (on) tradesPage.selected.add(each);
    else tradesPage.selected.delete(each);
  }
  tradesPage.anchor = id;
  redrawTrades(`select-${id}`);
}

function toggleAllTrades(on) {
  tradesPage.selected = on ? new Set(tradesPage.listed.map((r) => r.id)) : new Set();
  redrawTrades('select-all');
}

function selectBoxHtml(r) {
  const on = tradesPage.selected.has(r.id);
  return `<input type="checkbox" class="trade-select" data-select="${r.id}" data-trades-control="select-${r.id}"${on ? ' checked' : ''}` +
    ` aria-label="${escapeAttr(`Select ${r.row.symbol || 'Unknown'} ${r.day} ${r.time}`)}">`;
}

function selectAllHtml(listed) {
  const all = listed.length > 0 && listed.every((r) => tradesPage.selected.has(r.id));
  return `<input type="checkbox" data-select="all" data-trades-control="select-all"${all ? ' checked' : ''} aria-label="Select all">`;
}

function bulkBarHtml(listed) {
  const n = tradesPage.selected.size;
  if (!n) return '';
  return '<div class="trades-bulk" role="region" aria-label="Selected trades">' +
    `<span>${escapeHtml(fmtCount(n, 'trade') + ' selected')}</span>` +
    (n < listed.length ? `<button type="button" class="link-btn" data-trades-control="bulk-all" onclick="toggleAllTrades(true)">${escapeHtml(`Select all ${listed.length}`)}</button>` : '') +
    '<span class="trades-bulk-actions"><button type="button" class="btn" data-trades-control="bulk-edit" onclick="editSelectedTrades()">Edit</button>' +
    '<button type="button" class="btn" data-trades-control="bulk-journal" onclick="journalSelectedTrades()">Journal</button>' +
    '<button type="button" class="btn" data-trades-control="bulk-export" onclick="exportTradeRows(selectedTradeRows())">Export</button>' +
    '<button type="button" class="btn danger-btn" data-trades-control="bulk-delete" onclick="deleteTrades([...tradesPage.selected])">Delete</button>' +
    '<button type="button" class="btn" data-trades-control="bulk-clear" onclick="toggleAllTrades(false)">Clear</button></span></div>';
}

function editSelectedTrades() {
  const ids = selectedTradeRows().map((r) => r.id);
  if (!ids.length || typeof openTradeDetail !== 'function') return;
  tradesPage.editQueue = ids.length > 1 ? ids : null;
  openTradeDetail(ids[0], { edit: true });
}

function journalSelectedTrades() {
  const rows = selectedTradeRows().slice().sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.id - b.id));
  if (!rows.length) return;
  if (typeof openJournalList === 'function') openJournalList(rows.map((r) => r.id));
  else tradesToast('This feature is not available yet');
}

let tradesToastTimer = null;

// The page's one toast: a message, an optional action and a dismiss button; a new one replaces it.
function tradesToast(text, actionLabel, action, duration = 8000) {
  let toast = document.querySelector('.trades-toast');
  if (!toast) {
    toast = document.createElement('div');
    toast.className = 'trades-toast';
    toast.setAttribute('role', 'status');
    toast.setAttribute('aria-live', 'polite');
    document.body.appendChild(toast);
  }
  toast.replaceChildren();
  const message = document.createElement('span');
  message.textContent = text;
  toast.appendChild(message);
  if (actionLabel && typeof action === 'function') {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'link-btn trades-toast-action';
    button.textContent = actionLabel;
    button.addEventListener('click', () => {
      hideTradesToast();
      action();
    });
    toast.appendChild(button);
  }
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'icon-btn trades-toast-close';
  close.setAttribute('aria-label', 'Dismiss');
  close.textContent = '×';
  close.addEventListener('click', hideTradesToast);
  toast.appendChild(close);
  toast.hidden = false;
  clearTimeout(tradesToastTimer);
  tradesToastTimer = setTimeout(hideTradesToast, duration);
}

function hideTradesToast() {
  clearTimeout(tradesToastTimer);
  const toast = document.querySelector('.trades-toast');
  if (toast) toast.hidden = true;
}

function redrawIfTrades() {
  if (state.tab === 'trades') redrawTrades();
}

// Hides the trades at once and sends the deletion only when the undo window has passed.
function deleteTrades(given) {
  const ids = [...new Set(given.map(Number))].filter((id) => !tradesPage.hidden.has(id));
  if (!ids.length) return;
  for (const id of ids) {
    tradesPage.hidden.add(id);
    tradesPage.selected.delete(id);
  }
  const release = () => {
    for (const id of ids) tradesPage.hidden.delete(id);
  };
  const timer = setTimeout(async () => {
    try {
      await desktop.invoke('delete_trades', { rowIndices: ids });
      await refreshSnapshot();
      if (typeof loadScreenshots === 'function') await loadScreenshots(true);
    } catch (error) {
      tradesToast(errorText(error), null, null, 10000);
    }
    release();
    redrawIfTrades();
  }, tradesUndoMs);
  redrawIfTrades();
  tradesToast(`Deleted ${fmtCount(ids.length, 'trade')}, with ${ids.length === 1 ? 'its' : 'their'} journal and screenshots.`, 'Undo', () => {
    clearTimeout(timer);
    release();
    redrawIfTrades();
    tradesToast(`Restored ${fmtCount(ids.length, 'trade')}.`);
  }, tradesUndoMs);
}

const TRADE_CSV_COLUMNS = [
  ['Date', (r) => String(r.row.entryTime || r.row.date || '').slice(0, 19)],
  ['Exit time', (r) => r.row.exitTime],
  ['Account', (r) => r.accountName],
  ['Symbol', (r) => r.row.symbol],
  ['Side', (r) => r.row.side],
  ['Quantity', (r) => r.row.qty],
  ['Entry', (r) => r.row.entry],
  ['Exit', (r) => r.row.exit],
  ['Multiplier', (r) => r.row.multiplier],
  ['Fees', (r) => r.row.fees],
  ['Net P&L', (r) => r.row.pnl],
  ['Outcome', (r) => ({ win: 'Win', breakeven: 'Breakeven', loss: 'Loss' }[r.row.outcome] || '')],
  ['Breakeven override', (r) => (r.row.outcomeOverride === 'breakeven' ? 'Breakeven' : r.row.outcomeOverride === 'not-breakeven' ? 'Not breakeven' : '')],
  ['Currency', (r) => r.row.currency],
  ['Strategy', (r) => r.row.setup],
  ['Ticket', (r) => r.row.ticket],
  ['Stop', (r) => r.row.initialStop],
  ['Target', (r) => r.row.target],
  ['R', (r) => r.row.realizedR],
  ['Planned R:R', (r) => r.row.plannedRR],
];
const TRADE_CSV_JOURNAL_COLUMNS = [
  ['Plan followed', (r) => ({ yes: 'Yes', partial: 'Partly', partly: 'Partly', no: 'No' }[r.row.planFollowed] || '')],
  ['Mistakes', (r) => r.mistakes.map((t) => tradeLabel('tag', t)).join('; ')],
  ['Mindset', (r) => (r.row.mindset ? mindsetLabel(r.row.mindset) : '')],
  ['Exit reason', (r) => (r.row.exitReason ? tradeLabel('exit', r.row.exitReason) : '')],
  ['Market condition', (r) => r.context.map((t) => tradeLabel('context', t)).join('; ')],
  ['Entry thesis', (r) => r.row.entryThesis || r.row.thesis],
  ['Exit thesis', (r) => r.row.exitThesis],
  ['Execution', (r) => r.row.execution],
  ['Notes', (r) => r.row.notes],
];

// One CSV cell: numbers in their shortest form; texts that a spreadsheet would run as a formula get a
// leading apostrophe; quotes, commas and line breaks put the cell in double quotes.
function csvCell(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  let text = String(value);
  if (/^[=+\-@\t\r]/.test(text)) text = "'" + text;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

function tradesCsv(rows, withJournal) {
  const columns = withJournal ? [...TRADE_CSV_COLUMNS, ...TRADE_CSV_JOURNAL_COLUMNS] : TRADE_CSV_COLUMNS;
  const lines = [columns.map(([header]) => csvCell(header)).join(',')];
  for (const r of rows) lines.push(columns.map(([, pick]) => csvCell(pick(r))).join(','));
  return '\ufeff' + lines.join('\r\n');
}

function localToday() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

async function exportTradeRows(rows) {
  if (!rows.length) return;
  const contents = tradesCsv(rows, Boolean(prefs.tradesExportJournal));
  document.querySelectorAll('.trades-menu[open]').forEach((menu) => menu.removeAttribute('open'));
  try {
    const reply = await desktop.invoke('export_trades', { fileName: `Quillmark trades ${localToday()}`, contents });
    tradesToast(`Exported ${fmtCount(rows.length, 'trade')} to ${reply && reply.path ? reply.path : ''}`, null, null, 12000);
  } catch (error) {
    tradesToast(errorText(error), null, null, 10000);
  }
}

function exportMenuHtml(listed) {
  const n = listed.length;
  return '<details class="trades-menu trades-export"><summary data-trades-control="export-menu">Export</summary><div class="trades-menu-panel">' +
    `<label class="trades-check"><input type="checkbox" data-trades-control="exportJournal"${prefs.tradesExportJournal ? ' checked' : ''}> Include journal answers and notes</label>` +
    `<button type="button" class="btn" data-trades-control="export-all" onclick="exportTradeRows(tradesPage.listed)"${n ? '' : ' disabled'}>${escapeHtml(`Export ${fmtCount(n, 'trade')} as CSV`)}</button>` +
    '<p class="account-note">Exports every trade that matches the search and filters.</p></div></details>';
}

document.addEventListener('click', (event) => {
  const box = event.target.closest && event.target.closest('main.qm-page[data-page="trades"] [data-select]');
  if (!box) return;
  event.stopPropagation();
  if (box.dataset.select === 'all') toggleAllTrades(box.checked);
  else toggleTradeSelection(Number(box.dataset.select), event.shiftKey);
}, true);

// ---- Stepping, editing and deleting in the trade detail dialog ----

// The order to step through: the edit queue when it holds the open trade, else the page's list order.
function tradeStepOrder(id) {
  if (tradesPage.editQueue && tradesPage.editQueue.includes(id)) return { ids: tradesPage.editQueue, queue: true };
  if (state.tab === 'trades' && tradesPage.listed.some((r) => r.id === id)) return { ids: tradesPage.listed.map((r) => r.id), queue: false };
  return null;
}

function tradeDetailNavHtml(id) {
  const order = tradeStepOrder(id);
  if (!order) return '';
  const at = order.ids.indexOf(id);
  return `<div class="trade-step"><span>${escapeHtml(`${at + 1} of ${order.ids.length}${order.queue ? ' selected' : ''}`)}</span>` +
    `<button type="button" class="icon-btn trade-prev" aria-label="Previous trade" title="Previous trade (←)"${at <= 0 ? ' disabled' : ''}>‹</button>` +
    `<button type="button" class="icon-btn trade-next" aria-label="Next trade" title="Next trade (→)"${at >= order.ids.length - 1 ? ' disabled' : ''}>›</button></div>`;
}

function stepTrade(delta) {
  const order = tradeStepOrder(openTradeId);
  if (!order) return;
  const next = order.ids[order.ids.indexOf(openTradeId) + delta];
  if (next === undefined) return;
  openTradeDetail(next, { edit: order.queue && Boolean(tradeDetailOptions.edit) });
}

const TRADE_EDIT_FIELDS = [
  { key: 'symbol', label: 'Symbol', kind: 'text' },
  { key: 'side', label: 'Side', kind: 'side' },
  { key: 'setup', label: 'Strategy', kind: 'strategy' },
  { key: 'entryTime', label: 'Entry time', kind: 'time' },
  { key: 'exitTime', label: 'Exit time', kind: 'time' },
  { key: 'qty', label: 'Quantity', kind: 'number' },
  { key: 'entry', label: 'Entry price', kind: 'number' },
  { key: 'exit', label: 'Exit price', kind: 'number' },
  { key: 'multiplier', label: 'Multiplier', kind: 'number' },
  { key: 'fees', label: 'Fees', kind: 'number' },
  { key: 'netPnl', label: 'Net P&L', kind: 'number' },
];

function editFieldText(row, key) {
  const value = row[key];
  return value === null || value === undefined ? '' : String(value);
}

// The P&L the native side would calculate from side, prices, quantity and multiplier, as a preview.
function previewTradePnl(side, entry, exit, qty, multiplier) {
  const nums = [entry, exit, qty, multiplier].map((t) => {
    const text = String(t ?? '').trim();
    if (text === '') return NaN;
    return parseTypedNumber(text);
  });
  if ((side !== 'Long' && side !== 'Short') || nums.some((n) => n === null || !Number.isFinite(n))) return null;
  const [e, x, q, m] = nums;
  const value = (x - e) * q * m * (side === 'Short' ? -1 : 1);
  return Number.isFinite(value) ? value : null;
}

function tradeEditHint(form) {
  const get = (k) => form.querySelector(`[data-edit="${k}"]`).value;
  const calc = get('netPnl').trim() === '' ? previewTradePnl(get('side'), get('entry'), get('exit'), get('qty'), get('multiplier')) : null;
  return 'Net P&L is what counts in your totals. Leave it empty to calculate it from side, prices, quantity and multiplier' +
    (calc === null ? '' : ` (now ${fmtPnlRaw(calc)})`) + '.';
}

function tradeEditFormHtml(row) {
  const strategies = new Set();
  const options = state.full && state.full.strategyOptions;
  const list = Array.isArray(options) ? options : options && Array.isArray(options.strategies) ? options.strategies : [];
  for (const s of list) if (s && (s.name || typeof s === 'string')) strategies.add(String(s.name || s));
  const own = String(row.setup || '').trim();
  if (own) strategies.add(own);
  const fields = TRADE_EDIT_FIELDS.map((f) => {
    const value = editFieldText(row, f.key).trim();
    const attrs = `data-edit="${f.key}" data-shown="${escapeAttr(value)}" id="trade-edit-${f.key}"`;
    let input;
    if (f.kind === 'side') {
      input = `<select ${attrs}>${[['', '—'], ['Long', 'Long'], ['Short', 'Short']].map(([v, l]) => `<option value="${v}"${v === value ? ' selected' : ''}>${l}</option>`).join('')}</select>`;
    } else if (f.kind === 'strategy') {
      input = `<select ${attrs}><option value="">Untagged</option>${[...strategies].map((s) => `<option value="${escapeAttr(s)}"${s === value ? ' selected' : ''}>${escapeHtml(s)}</option>`).join('')}</select>`;
    } else {
      input = `<input type="text" ${attrs}${f.kind === 'number' ? ' inputmode="decimal"' : ''}${f.kind === 'time' ? ' placeholder="YYYY-MM-DD HH:MM"' : ''} value="${escapeAttr(value)}">`;
    }
    return `<label class="manual-field" for="trade-edit-${f.key}">${escapeHtml(f.label)}${input}</label>`;
  }).join('');
  return `<form class="trade-edit-form manual-form" novalidate onsubmit="event.preventDefault(); saveTradeEdit()">${fields}` +
    '<p class="account-note trade-edit-hint"></p><p class="account-status is-error trade-edit-status" role="alert"></p>' +
    '<div class="dialog-actions"><button type="button" class="btn trade-edit-cancel">Cancel</button><button type="submit" class="btn accent-btn trade-edit-save">Save trade</button></div></form>';
}

async function saveTradeEdit() {
  const dialog = document.getElementById('trade-detail-dialog');
  const form = dialog && dialog.querySelector('.trade-edit-form');
  if (!form) return;
  const status = form.querySelector('.trade-edit-status');
  const data = {};
  for (const f of TRADE_EDIT_FIELDS) {
    const field = form.querySelector(`[data-edit="${f.key}"]`);
    const text = field.value.trim();
    if (text === field.dataset.shown) continue;
    if (f.kind === 'number') {
      const n = parseTypedNumber(text);
      if (n !== null && !Number.isFinite(n)) {
        status.textContent = `Enter a number for ${f.label}.`;
        field.focus();
        return;
      }
      data[f.key] = n;
    } else {
      data[f.key] = text;
    }
  }
  if (!Object.keys(data).length) {
    tradeDetailOptions.edit = false;
    renderTradeDetail('No changes.');
    return;
  }
  const id = openTradeId;
  status.textContent = '';
  form.querySelector('.trade-edit-save').disabled = true;
  try {
    await desktop.invoke('edit_trade', { rowIndex: id, data });
    await refreshSnapshot();
    if (openTradeId !== id) return;
    tradeDetailOptions.edit = false;
    renderTradeDetail('Trade saved.');
  } catch (error) {
    status.textContent = errorText(error);
    form.querySelector('.trade-edit-save').disabled = false;
  }
}

document.addEventListener('click', (event) => {
  const dialog = event.target.closest && event.target.closest('#trade-detail-dialog');
  if (!dialog) return;
  const t = event.target;
  if (t.closest('.trade-prev')) stepTrade(-1);
  else if (t.closest('.trade-next')) stepTrade(1);
  else if (t.closest('.trade-edit')) {
    tradeDetailOptions.edit = true;
    renderTradeDetail();
    dialog.querySelector('.trade-edit-form input')?.focus();
    updateTradeEditHint(dialog);
  } else if (t.closest('.trade-edit-cancel')) {
    tradeDetailOptions.edit = false;
    renderTradeDetail();
  } else if (t.closest('.trade-delete')) {
    const id = openTradeId;
    dialog.close();
    deleteTrades([id]);
  }
});

function updateTradeEditHint(dialog) {
  const form = dialog.querySelector('.trade-edit-form');
  if (form) form.querySelector('.trade-edit-hint').textContent = tradeEditHint(form);
}

document.addEventListener('input', (event) => {
  const dialog = event.target.closest && event.target.closest('#trade-detail-dialog');
  if (dialog && event.target.closest('.trade-edit-form')) updateTradeEditHint(dialog);
});

document.addEventListener('keydown', (event) => {
  const dialog = document.getElementById('trade-detail-dialog');
  if (!dialog || !dialog.open || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
  if (document.getElementById('shot-viewer')) return;
  if (event.target.matches && event.target.matches('input, select, textarea')) return;
  if (tradeDetailOptions.edit && !tradesPage.editQueue) return;
  event.preventDefault();
  stepTrade(event.key === 'ArrowLeft' ? -1 : 1);
});

// ---- Saved views and the optional columns ----

const TRADE_SAVED_KEYS = [...TRADE_FILTER_KEYS.filter((k) => k !== 'dupes'), 'view', 'sort', 'group', 'columns'];
const VIEW_NAME_LIMIT = 40;

function savedViews() {
  return Array.isArray(prefs.tradesSaved) ? prefs.tradesSaved.filter((v) => v && typeof v.name === 'string' && v.view && typeof v.view === 'object') : [];
}

function viewKeys(view) {
  const out = {};
  for (const k of TRADE_SAVED_KEYS) out[k] = view[k];
  return out;
}

function isCurrentView(saved) {
  if (tradesPage.search.trim() !== '') return false;
  const merged = viewKeys({ ...TRADES_VIEW_DEFAULTS, ...saved.view });
  return JSON.stringify(merged) === JSON.stringify(viewKeys(tradesView()));
}

function viewsMenuHtml() {
  const views = savedViews();
  const list = views.length
    ? `<ul class="trades-views">${views.map((v, i) => `<li><button type="button" class="btn trades-view-apply${isCurrentView(v) ? ' selected' : ''}"` +
      ` data-trades-control="view-apply-${i}" aria-current="${isCurrentView(v)}" data-view-index="${i}" title="${escapeAttr(v.name)}">${escapeHtml(v.name)}</button>` +
      `<button type="button" class="icon-btn trades-view-delete" data-view-index="${i}" aria-label="${escapeAttr(`Delete view ${v.name}`)}">×</button></li>`).join('')}</ul>`
    : '<p class="account-note">Save the current filters, sort and columns to come back to them.</p>';
  return `<details class="trades-menu trades-views-menu"><summary data-trades-control="views-menu">Views</summary><div class="trades-menu-panel">${list}` +
    `<div class="account-line"><input type="text" class="trades-view-name" data-trades-control="view-name" maxlength="${VIEW_NAME_LIMIT}" placeholder="Name this view" aria-label="Name this view">` +
    '<button type="button" class="btn trades-view-save" data-trades-control="view-save">Save</button></div><p class="account-status trades-view-status" role="status"></p></div></details>';
}

function columnsMenuHtml(view) {
  return '<details class="trades-menu trades-columns-menu"><summary data-trades-control="columns-menu">Columns</summary><div class="trades-menu-panel">' +
    TRADE_LIST_COLUMNS.filter(([k]) => k !== 'pnl').map(([k, label]) => `<label class="trades-check"><input type="checkbox" data-trades-control="column-${k}"${view.columns.includes(k) ? ' checked' : ''}> ${escapeHtml(label)}</label>`).join('') +
    '<p class="account-note">Date, symbol and Net P&amp;L always show.</p></div></details>';
}

function saveTradesView() {
  const field = document.querySelector('.trades-view-name');
  const status = document.querySelector('.trades-view-status');
  const name = field.value.trim().replace(/\s+/g, ' ');
  if (!name) {
    setStatusLine(status, 'Enter a name for this view.', true);
    field.focus();
    return;
  }
  if (Array.from(name).length > VIEW_NAME_LIMIT) {
    setStatusLine(status, `Use a name of up to ${VIEW_NAME_LIMIT} characters.`, true);
    field.focus();
    return;
  }
  const views = savedViews();
  const entry = { name, view: viewKeys(tradesView()) };
  const same = views.findIndex((v) => v.name.toLowerCase() === name.toLowerCase());
  if (same >= 0) views[same] = entry;
  else views.push(entry);
  prefs.tradesSaved = views;
  savePrefs();
  redrawTrades('views-menu');
  tradesToast(`Saved view “${name}”.`);
}

function applyTradesView(index) {
  const saved = savedViews()[index];
  if (!saved) return;
  tradesPage.search = '';
  tradesPage.length = TRADES_PAGE_LENGTH;
  prefs.tradesView = { ...TRADES_VIEW_DEFAULTS, ...viewKeys({ ...TRADES_VIEW_DEFAULTS, ...saved.view }) };
  savePrefs();
  document.querySelectorAll('.trades-menu[open]').forEach((menu) => menu.removeAttribute('open'));
  renderTradesPage();
  document.querySelector('[data-trades-control="views-menu"]')?.focus();
}

function deleteTradesView(index) {
  const views = savedViews();
  const [removed] = views.splice(index, 1);
  if (!removed) return;
  prefs.tradesSaved = views;
  savePrefs();
  redrawTrades('views-menu');
  tradesToast(`Deleted view “${removed.name}”.`, 'Undo', () => {
    const now = savedViews();
    now.splice(Math.min(index, now.length), 0, removed);
    prefs.tradesSaved = now;
    savePrefs();
    redrawIfTrades();
  });
}

document.addEventListener('click', (event) => {
  const t = event.target;
  if (!t.closest || !t.closest('main.qm-page[data-page="trades"] .trades-views-menu')) return;
  if (t.closest('.trades-view-save')) saveTradesView();
  else if (t.closest('.trades-view-apply')) applyTradesView(Number(t.closest('.trades-view-apply').dataset.viewIndex));
  else if (t.closest('.trades-view-delete')) deleteTradesView(Number(t.closest('.trades-view-delete').dataset.viewIndex));
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.target.matches && event.target.matches('.trades-view-name')) {
    event.preventDefault();
    saveTradesView();
  }
});
