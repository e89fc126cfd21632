// Personal goals.

wrapGlobal('renderDashboard', 'goals', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});

wrapGlobal('refreshSnapshot', 'goals', (inner) => function refreshSnapshot(...args) {
  return inner.apply(this, args);
});
