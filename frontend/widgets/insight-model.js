// The Review insight's words for a finding, from the finding alone: its headline and what it is set against.

/** The suffix each kind's subject carries in the reply ("Monday trades", "New York session trades"). */
const SUBJECT_SUFFIX = Object.freeze(/** @type {Record<string, string>} */ ({ weekday: ' trades', session: ' session trades', side: ' trades' }));

/**
 * The finding's bare subject, which its headline is written around: the group's key (a weekday, a
 * session's name, a side), taken from the finding's id "{kind}:{key}", else the subject without the
 * words the reply adds to it. A mistake's subject is its tag's label and stays as it is.
 * @param {any} f
 */
export function bareSubject(f) {
  const kind = String(f.kind ?? '');
  const id = typeof f.id === 'string' ? f.id : '';
  if (kind !== 'mistake' && id.startsWith(kind + ':')) return id.slice(kind.length + 1);
  const subject = String(f.subject ?? '');
  const suffix = SUBJECT_SUFFIX[kind];
  return suffix && subject.endsWith(suffix) ? subject.slice(0, -suffix.length) : subject;
}

/** @param {any} f */
function otherSide(f) {
  return bareSubject(f) === 'Long' ? 'Short' : 'Long';
}

/** @param {any} f */
export function insightHeadline(f) {
  const up = Number(f.difference) > 0;
  const s = bareSubject(f);
  switch (f.kind) {
    case 'strategy': return up ? `${s} is working for you` : `${s} is underperforming`;
    case 'mistake': return `“${s}”` + (up ? ' trades won more than clean ones' : ' trades cost you');
    case 'symbol': return up ? `${s} trades are working for you` : `${s} trades are underperforming`;
    case 'weekday': return up ? `You trade well on ${s}s` : `${s}s are costing you`;
    case 'session': return up ? `The ${s} session is working for you` : `The ${s} session is underperforming`;
    case 'side': return `Your ${s.toLowerCase()}s ${up ? 'beat' : 'lag'} your ${otherSide(f).toLowerCase()}s`;
    default: return String(f.title ?? '');
  }
}

/** @param {any} f @returns {[string, string]} */
export function insightComparison(f) {
  switch (f.kind) {
    case 'mistake': return ['Clean', 'clean trades '];
    case 'symbol': return ['Rest', 'other symbols '];
    case 'weekday': return ['Rest', 'other days '];
    case 'session': return ['Rest', 'other sessions '];
    case 'side': return [otherSide(f), otherSide(f).toLowerCase() + 's '];
    default: return ['Rest', ''];
  }
}
