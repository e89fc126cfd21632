// The strategies widget without the page: its view, the strategies the device hides and the one name
// trades without a strategy go by, whichever list of the reply a name comes from.

const UNTAGGED = 'Untagged';

/** @param {unknown} view */
export function strategyView(view) {
  return view === 'minimal' ? 'minimal' : 'detailed';
}

/**
 * The name a strategy is shown and hidden by: the overview calls trades without a strategy
 * "(untagged)", the details "Untagged"; both are the one "Untagged".
 * @param {unknown} name
 */
export function strategyDisplayName(name) {
  const text = String(name ?? '');
  return text === '(untagged)' ? UNTAGGED : text;
}

/** The stored hidden names, an empty list for anything that is not a list. @param {unknown} stored @returns {string[]} */
export function hiddenStrategyList(stored) {
  return Array.isArray(stored) ? stored.filter((n) => typeof n === 'string') : [];
}

/** @param {unknown} stored @param {unknown} name */
export function strategyHidden(stored, name) {
  const hidden = new Set(hiddenStrategyList(stored).map(strategyDisplayName));
  return hidden.has(strategyDisplayName(name));
}

/** Every strategy name of both lists, each once as shown, in order of appearance. @param {any} reply */
export function allStrategyNames(reply) {
  const names = [];
  for (const list of [reply && reply.strategyDetails, reply && reply.strategyOverview]) {
    for (const row of Array.isArray(list) ? list : []) {
      const name = strategyDisplayName(row && row.name);
      if (!names.includes(name)) names.push(name);
    }
  }
  return names;
}

/**
 * The hidden list after a box changed: one name shown or hidden, stored as it is shown.
 * @param {unknown} stored @param {string} name @param {boolean} visible
 */
export function withStrategyVisible(stored, name, visible) {
  const shown = strategyDisplayName(name);
  const rest = hiddenStrategyList(stored).filter((n) => strategyDisplayName(n) !== shown);
  return visible ? rest : [...rest, shown];
}

/**
 * The reply's strategy rows without the hidden ones, and whether hiding emptied lists that had rows.
 * @param {any} reply @param {unknown} stored
 */
export function visibleStrategies(reply, stored) {
  const details = Array.isArray(reply && reply.strategyDetails) ? reply.strategyDetails : [];
  const overview = Array.isArray(reply && reply.strategyOverview) ? reply.strategyOverview : [];
  const keep = (/** @type {any} */ row) => !strategyHidden(stored, row && row.name);
  const shownDetails = details.filter(keep);
  const shownOverview = overview.filter(keep);
  return { details: shownDetails, overview: shownOverview, allHidden: (details.length + overview.length) > 0 && !shownDetails.length && !shownOverview.length };
}

/**
 * A list row's profit factor: "∞", two decimals, or "—" without gross win or loss, where the reply's
 * 0 stands for no ratio at all (as the strategy's card and dialog say it).
 * @param {any} r
 */
export function overviewPfText(r) {
  if (r.pf === '∞') return '∞';
  if (r.pf === null || r.pf === undefined || r.pf === '' || !Number.isFinite(Number(r.pf))) return '—';
  if (Number(r.pf) === 0 && !(Number(r.gl) > 0)) return '—';
  return Number(r.pf).toFixed(2);
}
