// The page entrance animation.

wrapGlobal('renderDashboard', 'widget-enter', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});
