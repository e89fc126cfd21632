// The Dashboard page: its heading and the widget grid, which the widgets fill.

import { html, setHtml } from '../../core/html.js';
import { definePage } from '../../core/registry.js';

definePage('overview', {
  title: 'Dashboard',
  workspace: true,
  draw({ main }) {
    setHtml(main, html`<div class="qm-page-head"><h1>Dashboard</h1></div><div class="qm-grid" id="widget-grid"></div>`);
  },
});
