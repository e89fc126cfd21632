// Share images of a trade. Its drawing comes with its own page; nothing of the frame depends on it yet.
