// The journal trade card: the answers of one trade in the journal session, and the journal functions
// other pages share (tracked mistakes, tag labels, card fields).

export { mistakeTracked, tagLabel, contextLabel, exitReasonLabel, journalFieldOn } from './tags.js';
