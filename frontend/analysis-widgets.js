// The analysis widgets of the statistics pages. Its drawing comes with its own page; nothing of the frame depends on it yet.
