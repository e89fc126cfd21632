// The Trades page.

wrapGlobal('renderDashboard', 'trades', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'trades') return inner.apply(this, args);
  if (state.data) renderPageFrame('trades');
  return undefined;
});

// The P&L check of trades flagged for review.
function openPnlReview() {
  showToast('This feature is not available yet');
}
