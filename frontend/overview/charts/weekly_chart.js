// The weekly P&L chart of the dashboard. Its drawing comes with its own page; nothing of the frame depends on it yet.
