// The dashboard widgets: the Total P&L count-up and the recent-trades fit run after each render.

wrapGlobal('renderDashboard', 'dashboard-widgets', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});

wrapGlobal('renderDashboard', 'dashboard-widgets', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});
