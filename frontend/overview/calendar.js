// The trading calendar: the day cells of a month. Its drawing comes with its own page; nothing of the frame depends on it yet.
