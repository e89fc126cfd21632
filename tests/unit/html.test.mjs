// The markup template escapes every value it is given, in text and in quoted attributes alike; only
// markup our own code built passes through.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SafeHtml, attrs, classes, escapeHtml, html, join, raw } from '../../frontend/core/html.js';

const HOSTILE = `<img src=x onerror="alert(1)">'&`;

test('values are escaped in text and attributes; templates and raw() nest as they are', () => {
  const cases = [
    [html`<b>${HOSTILE}</b>`, '<b>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&#39;&amp;</b>'],
    [html`<a title="${HOSTILE}">x</a>`, '<a title="&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&#39;&amp;">x</a>'],
    [html`<p>${html`<i>${'<'}</i>`}</p>`, '<p><i>&lt;</i></p>'],
    [html`<p>${raw('<svg></svg>')}</p>`, '<p><svg></svg></p>'],
    [html`<ul>${['<a>', html`<li>b</li>`]}</ul>`, '<ul>&lt;a&gt;<li>b</li></ul>'],
    [html`${null}${undefined}${false}${0}`, '0'],
    [join(['<x>', html`<y>`], html`<br>`), '&lt;x&gt;<br><y>'],
    [join(['a', 'b'], '<'), 'a&lt;b'],
  ];
  for (const [got, want] of cases) {
    assert.ok(got instanceof SafeHtml);
    assert.equal(String(got), want);
  }
  assert.deepEqual([escapeHtml(null), escapeHtml(undefined), escapeHtml(5)], ['', '', '5']);
});

test('attribute maps escape values, leave out false ones and refuse event handler names', () => {
  assert.equal(String(attrs({ 'data-id': '"x"', hidden: true, disabled: false, title: null })), ' data-id="&quot;x&quot;" hidden');
  for (const name of ['onclick', 'ONerror', 'a b', '"x', '']) assert.throws(() => attrs({ [name]: 'y' }), /Not an attribute name/, name);
  assert.equal(classes('tab', false && 'x', 'active', '', null), 'tab active');
});
