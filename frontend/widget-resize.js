// Widget widths, row heights and their resize handles. Its drawing comes with its own page; nothing of the frame depends on it yet.
