// Review insight cards. Its drawing comes with its own page; nothing of the frame depends on it yet.
