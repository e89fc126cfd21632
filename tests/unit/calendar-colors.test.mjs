// The calendar's stored colour choices read back to their defaults when they hold anything else.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { calendarColors, calendarPalette, calendarTone } from '../../frontend/widgets/calendar-colors.js';
import { dayStrength } from '../../frontend/widgets/calendar-grid.js';

test('tone, palette and custom colours fall back one by one', () => {
  assert.deepEqual(['off', 'subtle', 'vivid', 'bright', null].map(calendarTone), ['off', 'subtle', 'vivid', 'standard', 'standard']);
  assert.deepEqual(['blue', 'custom', 'red', undefined].map(calendarPalette), ['blue', 'custom', 'classic', 'classic']);
  const cases = [
    [{ pos: '#112233', neg: '#445566' }, { pos: '#112233', neg: '#445566' }],
    [{ pos: 'red', neg: '#445566' }, { pos: '#76dab3', neg: '#445566' }],
    [{ pos: '#123', neg: '#44556677' }, { pos: '#76dab3', neg: '#ef8993' }],
    ['red', { pos: '#76dab3', neg: '#ef8993' }],
  ];
  for (const [stored, want] of cases) assert.deepEqual(calendarColors(stored), want, JSON.stringify(stored));
});

test('day strength: the biggest day is full, half of it 0.68, a maximum of at least 1', () => {
  const cases = [[100, 100, true, '1.00'], [50, 100, true, '0.68'], [0.4, 1, true, '0.61'], [50, 100, false, '1']];
  for (const [pnl, peak, scaled, want] of cases) assert.equal(dayStrength(pnl, peak, scaled), want, `${pnl}/${peak}`);
});
