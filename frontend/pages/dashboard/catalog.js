// The widget catalogue: every widget id a stored layout may hold, with its title, and the grid of a
// fresh workspace.

/** @type {Readonly<Record<string, string>>} */
export const WIDGET_TITLES = Object.freeze({
  totalMini: 'Total P&L', weekly: 'This week', monthly: 'This month', daily: 'Today', calendar: 'Trading calendar',
  strategies: 'Strategies', recent: 'Recent trades', score: 'Trading score', risk: 'Risk & reward',
  consistency: 'Daily consistency', drawdown: 'Drawdown & recovery', insight: 'Review insight',
  accountRules: 'Account rules', goals: 'Personal goals', commitment: 'Commitment score',
  goalsProgress: 'Goals progress', scoresOverview: 'Scores overview', timeSession: 'Time & session',
  symbols: 'Symbols', streaks: 'Streaks', direction: 'Long vs short', tradeWinRate: 'Trade win %',
  avgRR: 'Avg R:R', dayWinRate: 'Day win %', avgWinLoss: 'Avg win/loss trade', profitFactor: 'Profit factor',
  'j-discipline': 'Discipline', 'j-mistakes': 'Cost of mistakes', 'j-mindset': 'Mindset & results',
  'j-confluence': 'Confluence checklist', 'j-coverage': 'Journal coverage',
});

export const WIDGET_IDS = Object.freeze(Object.keys(WIDGET_TITLES));

export const DEFAULT_WIDGETS = Object.freeze(['totalMini', 'daily', 'weekly', 'calendar', 'tradeWinRate', 'consistency', 'drawdown']);
