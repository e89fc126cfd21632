// Journal days and per-trade journal entries. Its drawing comes with its own page; nothing of the frame depends on it yet.
