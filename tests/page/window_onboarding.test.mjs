// The first-start questions in the real window (WebKitGTK under Xvfb): a first start opens them on the
// welcome, Escape leaves them open, Skip setup goes on to the page behind, with no uncaught error.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { haveXvfb, runWindowSmoke } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';
const ERRORS = /\[page\] (uncaught error|unhandled rejection)|\[smoke\] failed/;

test('a first start in the window shows the questions, Escape leaves them open, Skip setup goes on', { skip }, async () => {
  const run = await runWindowSmoke({ firstStart: true, smoke: `
import { run, firstRender, element, until, click, key, say } from './smoke-kit.js';
run(async () => {
  await firstRender();
  const dialog = await until(() => document.querySelector('#onboarding[open]'));
  await element('#onboarding .ob-body[data-screen="begin"]');
  say('welcome ' + document.getElementById('ob-title').textContent);
  // Escape as the window's keys and as the dialog's own cancel: the questions stay.
  await key(dialog, 'Escape');
  if (dialog.dispatchEvent(new Event('cancel', { cancelable: true }))) dialog.close();
  await new Promise((resolve) => setTimeout(resolve, 300));
  say('after escape ' + (dialog.open ? 'open' : 'closed'));
  await click(await element('#onboarding [data-action="ob-skip-setup"]'));
  await until(() => !document.querySelector('#onboarding[open]') && !document.documentElement.classList.contains('is-onboarding'));
  say('skipped');
  await new Promise((resolve) => setTimeout(resolve, 500));
});
` });
  assert.doesNotMatch(run.output, ERRORS, run.output);
  assert.match(run.output, /\[smoke\] welcome Welcome to quillmark/, run.output);
  assert.match(run.output, /\[smoke\] after escape open/, run.output);
  assert.match(run.output, /\[smoke\] skipped/, run.output);
  assert.match(run.output, /\[smoke\] done/, run.output);
});
