// The journal card's optional fields: which there are, what they are called, and whether the user's
// setting `journalCardFields` shows them. Pure: the caller passes the user settings it read.

/** The optional fields of the journal card, in order, as [key, label, text]. */
export const JOURNAL_CARD_FIELDS = /** @type {ReadonlyArray<readonly [string, string, string]>} */ (Object.freeze([
  ['note', 'Note', 'One line on what to repeat or avoid'],
  ['screenshot', 'Screenshot', 'Add or open the trade chart'],
  ['confluences', 'Confluences', 'The strategy checklist'],
  ['risk', 'Risk (stop/target)', 'Stop and target prices, with R'],
  ['exitReason', 'Exit reason', 'Why the trade closed'],
  ['context', 'Market condition', 'Trending, ranging, news day and your own tags'],
]));

/** Fields that are off until the user switches them on. */
const OFF_BY_DEFAULT = new Set(['exitReason', 'context']);

/**
 * Whether the journal card shows a field: mindset always; else the stored true or false; else on,
 * except exit reason and market condition.
 * @param {string} key
 * @param {unknown} settings  the user settings (the dashboard reply's `settings`), or nothing
 */
export function journalFieldOn(key, settings) {
  if (key === 'mindset') return true;
  const stored = settings && typeof settings === 'object' ? /** @type {any} */ (settings).journalCardFields : null;
  if (stored && typeof stored === 'object' && !Array.isArray(stored) && Object.hasOwn(stored, key)) {
    const value = stored[key];
    if (value === true || value === false) return value;
  }
  return !OFF_BY_DEFAULT.has(key);
}

/** A field's label ("Mindset" for mindset), else the key itself. @param {string} key */
export function journalFieldLabel(key) {
  if (key === 'mindset') return 'Mindset';
  const field = JOURNAL_CARD_FIELDS.find(([k]) => k === key);
  return field ? field[1] : key;
}
