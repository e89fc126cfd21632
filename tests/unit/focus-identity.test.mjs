// A control is found again after a redraw by what tells it from its neighbours, never by an action name
// that other controls share.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { chooseMatch, controlIdentity, identityMatch } from '../../frontend/core/focus-identity.js';

const id = (tag, attributes) => controlIdentity(tag, attributes);
const preset = (value, pressed = 'false') => id('BUTTON', { class: 'layout-choice', 'aria-pressed': pressed, 'data-action': 'dash-layout-choose', 'data-value': value });

test('how a candidate stands for a control drawn before', () => {
  const cases = [
    ['same preset, its pressed state changed', preset('scores'), preset('scores', 'true'), 'exact'],
    ['another preset under the same action', preset('scores'), preset('default'), null],
    ['a focus key names the successor whatever else it carries',
      id('button', { 'data-focus-key': 'recap-daily', 'data-action': 'rcp-write' }), id('button', { 'data-focus-key': 'recap-daily', 'data-action': 'rcp-edit' }), 'key'],
    ['a focus key is not another key', id('button', { 'data-focus-key': 'a' }), id('button', { 'data-focus-key': 'b' }), null],
    ['by id', id('input', { id: 'layout-name', type: 'text' }), id('input', { id: 'layout-name', value: 'x' }), 'id'],
    ['a state attribute is not part of who it is',
      id('button', { 'data-action': 'tp-week', 'data-step': '-1', 'data-state': 'a' }), id('button', { 'data-action': 'tp-week', 'data-step': '-1', 'data-state': 'b' }), 'exact'],
    ['a control held by the keeper is the one drawn again in its place',
      id('button', { class: 'btn layout-undo', 'data-action': 'dash-undo', 'aria-disabled': 'true', 'data-focus-held': '' }), id('button', { class: 'btn layout-undo', 'data-action': 'dash-undo', disabled: '' }), 'exact'],
    ['the week back is not the way back to this week',
      id('button', { 'data-action': 'tp-week', 'data-step': '-1' }), id('button', { 'data-action': 'tp-week', 'data-step': '0' }), null],
    ['an argument added to the same control still agrees',
      id('button', { 'data-action': 'recap-undo', 'data-period': 'weekly' }), id('button', { 'data-action': 'recap-undo', 'data-period': 'weekly', 'data-key': '2026-W03' }), 'agrees'],
    ['another period under the same action does not',
      id('button', { 'data-action': 'recap-undo', 'data-period': 'weekly' }), id('button', { 'data-action': 'recap-undo', 'data-period': 'daily' }), null],
    ['a radio is told by its value', id('input', { type: 'radio', name: 'range', value: 'all' }), id('input', { type: 'radio', name: 'range', value: 'month' }), null],
    ['a plain button by its classes, state classes aside', id('button', { class: 'btn rf-done is-on' }), id('button', { class: 'rf-done btn' }), 'class'],
    ['a plain button of other classes', id('button', { class: 'btn rf-done' }), id('button', { class: 'btn' }), null],
    ['another tag', id('button', { 'data-action': 'x' }), id('a', { 'data-action': 'x' }), null],
  ];
  for (const [name, was, candidate, want] of cases) assert.equal(identityMatch(was, candidate), want, name);
});

test('the best kind of match wins, and among equals the one at the same place', () => {
  const dock = { item: 'dock copy', identity: preset('scores') };
  const pinned = { item: 'pinned copy', identity: preset('scores') };
  const other = { item: 'default', identity: preset('default') };
  assert.equal(chooseMatch(preset('scores'), [other, dock, pinned]), 'dock copy');
  assert.equal(chooseMatch(preset('scores'), [other, dock, pinned], 1), 'pinned copy');
  assert.equal(chooseMatch(preset('scores'), [other, dock], 4), 'dock copy', 'a place past the end falls to the first');
  assert.equal(chooseMatch(preset('scores'), [other]), null);
  const keyed = { item: 'edit', identity: id('button', { 'data-focus-key': 'k', 'data-action': 'edit' }) };
  const loose = { item: 'write', identity: id('button', { 'data-action': 'write' }) };
  assert.equal(chooseMatch(id('button', { 'data-focus-key': 'k', 'data-action': 'write' }), [loose, keyed]), 'edit');
  const agrees = { item: 'agrees', identity: id('button', { 'data-action': 'a', 'data-x': '1', 'data-y': '2' }) };
  const exact = { item: 'exact', identity: id('button', { 'data-action': 'a', 'data-x': '1' }) };
  assert.equal(chooseMatch(exact.identity, [agrees, exact]), 'exact');
  assert.equal(chooseMatch(exact.identity, [agrees], 0, ['key', 'id', 'exact']), null, 'a strict search takes no loose match');
});
