// The Strategies page.

wrapGlobal('renderDashboard', 'strategies-page', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'strategies') return inner.apply(this, args);
  if (state.data) renderPageFrame('strategies');
  return undefined;
});
