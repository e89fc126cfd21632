// The calendar's day colours: how strongly profit and loss days are tinted and in which pair of
// colours. Device preferences, each read back to its default when it holds anything else.

export const CALENDAR_TONES = Object.freeze([['off', 'Off'], ['subtle', 'Subtle'], ['standard', 'Standard'], ['vivid', 'Vivid']]);
export const CALENDAR_PALETTES = Object.freeze([['classic', 'Green and red'], ['blue', 'Blue and orange'], ['custom', 'Custom']]);
export const CALENDAR_COLOR_DEFAULTS = Object.freeze({ pos: '#76dab3', neg: '#ef8993' });

/** @param {unknown} v */
export function calendarTone(v) {
  return CALENDAR_TONES.some(([key]) => key === v) ? /** @type {string} */ (v) : 'standard';
}

/** @param {unknown} v */
export function calendarPalette(v) {
  return CALENDAR_PALETTES.some(([key]) => key === v) ? /** @type {string} */ (v) : 'classic';
}

/** A colour the pickers keep: "#" and six hex digits. @param {unknown} v */
export function isCalendarColor(v) {
  return typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v);
}

/** The custom pair, each colour falling back alone. @param {unknown} stored */
export function calendarColors(stored) {
  const s = stored && typeof stored === 'object' ? /** @type {Record<string, unknown>} */ (stored) : {};
  return {
    pos: isCalendarColor(s.pos) ? /** @type {string} */ (s.pos) : CALENDAR_COLOR_DEFAULTS.pos,
    neg: isCalendarColor(s.neg) ? /** @type {string} */ (s.neg) : CALENDAR_COLOR_DEFAULTS.neg,
  };
}
