// Redraws one widget where it stands after one of its own settings changed: its body from its
// definition (charts destroyed and drawn again) and, when given, its open settings panel, whose focus
// goes back to the changed control. The rest of the page is left as it is. Without the widget on the
// page, the page is drawn again.

import { destroyChartsIn } from '../core/charts.js';
import { setHtml } from '../core/html.js';
import { widgetDefinition } from '../core/registry.js';
import { render, state } from '../core/state.js';
import { widgetContext } from '../pages/dashboard/widget-frame.js';
import { settingsState } from '../pages/dashboard/widget-settings.js';
import { fitFiguresIn } from '../shared/fit-figure.js';

/**
 * @param {string} id
 * @param {{ focus?: string, panel?: () => import('../core/html.js').SafeHtml, panelPart?: [string, () => import('../core/html.js').SafeHtml] }} [options]
 *   `panel` rebuilds the whole panel, `panelPart` one element of it (selector, markup); `focus` is the
 *   changed control's selector inside the panel
 */
export function redrawWidget(id, options = {}) {
  const definition = widgetDefinition(id);
  const cards = [...document.querySelectorAll(`.qm-workspace [data-widget="${CSS.escape(id)}"]`)];
  if (!definition || !cards.length) {
    settingsState.open = id;
    state.restoreFocus = options.focus ? `#${CSS.escape(id)}-settings ${options.focus}` : null;
    render('prefs');
    return;
  }
  for (const card of cards) {
    const body = card.querySelector(':scope > .widget-body');
    if (!(body instanceof HTMLElement)) continue;
    const ctx = widgetContext(id, { inSidebar: card.classList.contains('rail-widget') });
    destroyChartsIn(body);
    setHtml(body, definition.body(ctx));
    if (definition.mounted) definition.mounted(body, ctx);
    fitFiguresIn(body);
  }
  const panel = document.getElementById(`${id}-settings`);
  if (panel && options.panel) setHtml(panel, options.panel());
  if (panel && options.panelPart) {
    const [selector, markup] = options.panelPart;
    const part = panel.querySelector(selector);
    if (part) {
      const holder = document.createElement('div');
      setHtml(holder, markup());
      if (holder.firstElementChild) part.replaceWith(holder.firstElementChild);
    }
  }
  settingsState.open = panel ? id : settingsState.open;
  const target = panel && options.focus ? panel.querySelector(options.focus) : null;
  if (target instanceof HTMLElement) target.focus({ preventScroll: true });
}
