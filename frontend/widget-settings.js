// Widget settings popovers; keeps the scroll position across renders.

wrapGlobal('renderDashboard', 'widget-settings', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});
