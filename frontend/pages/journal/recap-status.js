// The daily recap status of the account-wide reply, narrowed to the reminder window the user chose.

import { snapshot } from '../../core/state.js';
import { dayNoteStatusOf, localDayKey, recapIsLateOn, recapReminderDaysOf } from './model.js';

/** The setting `recapReminderDays`: 0, 3, 7 or 14, else 7. */
export function recapReminderDays() {
  const full = snapshot.full;
  return recapReminderDaysOf(full && full.settings);
}

/** Today as the reply says it, else the device's date. */
export function replyToday() {
  const full = snapshot.full;
  const today = full && full.filter && typeof full.filter.today === 'string' ? full.filter.today : '';
  return /^\d{4}-\d{2}-\d{2}$/.test(today) ? today : localDayKey();
}

/** The daily recap status in the reminder window. */
export function dayNoteStatus() {
  const full = snapshot.full;
  return dayNoteStatusOf(full && full.journalStatus, recapReminderDays(), replyToday());
}

/** Whether a day has its daily recap. @param {string} date */
export function dayHasRecap(date) {
  return !dayNoteStatus().missingDates.includes(date);
}

/** A recap written after the day following its trading day is late. @param {string} date */
export function recapIsLate(date) {
  return recapIsLateOn(date, localDayKey());
}
