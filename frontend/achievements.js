// The Achievements page and the level badge.

wrapGlobal('renderDashboard', 'achievements', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'achievements') return inner.apply(this, args);
  if (state.data) renderPageFrame('achievements');
  return undefined;
});

wrapGlobal('headerHtml', 'achievements', (inner) => function headerHtml(...args) {
  return inner.apply(this, args);
});
