// The goal menu in the real window (WebKitGTK under Xvfb): a right-click on a custom goal's row opens
// the page's Done / Failed / Clear menu and keeps the web view's own menu away.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { haveXvfb, runWindowSmoke } from './window_support.mjs';

const skip = !haveXvfb && 'xvfb-run is missing';
const ERRORS = /\[page\] (uncaught error|unhandled rejection)|\[smoke\] failed/;

test('a right-click on a custom goal opens the page’s menu, not the web view’s', { skip }, async () => {
  const { output } = await runWindowSmoke({ smoke: `
import { run, firstRender, element, until, click, say } from './smoke-kit.js';
import { refreshGoals } from './pages/goals/state.js';
import { showcase } from './pages/showcase/page.js';
run(async () => {
  await firstRender();
  // The page's first look for new unlocks is over before the goal is made.
  await until(() => showcase.page);
  await window.desktop.invoke('save_personal_goal', { id: null, period: 'daily', label: 'No revenge trading', enabled: true, weight: 3, suggestion: null });
  await window.desktop.invoke('save_user_setting', { key: 'dailyGoalsWeekends', value: true });
  // The goal unlocks a medal: it is marked seen as a celebrated one would be, so no card takes the focus.
  const { new: unseen } = await window.desktop.invoke('read_showcase');
  await window.desktop.invoke('mark_achievements_seen', { ids: unseen });
  await click(await element('[data-tab="journal"]'));
  await refreshGoals();
  const row = await element('.today-panel .goal-row.is-custom');
  const box = row.getBoundingClientRect();
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, view: window, button: 2, clientX: box.left + 40, clientY: box.top + 10 });
  row.dispatchEvent(event);
  say('prevented ' + event.defaultPrevented);
  const menu = await until(() => document.querySelector('.goal-menu[role="menu"]'));
  say('menu ' + [...menu.querySelectorAll('.goal-menu-item')].map((b) => b.textContent).join('|'));
  say('focus ' + document.activeElement.textContent);
});
` });
  assert.doesNotMatch(output, ERRORS, output);
  assert.match(output, /\[smoke\] prevented true/, output);
  assert.match(output, /\[smoke\] menu Done\|Failed\|Clear/, output);
  assert.match(output, /\[smoke\] focus Clear/, output);
});
