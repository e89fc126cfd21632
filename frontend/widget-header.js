// The widget header and its settings button. Its drawing comes with its own page; nothing of the frame depends on it yet.
