// The Mistakes page.

wrapGlobal('renderDashboard', 'mistakes-page', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'mistakes') return inner.apply(this, args);
  if (state.data) renderPageFrame('mistakes');
  return undefined;
});
