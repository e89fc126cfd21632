// Hints shown once onboarding has a status. Its drawing comes with its own page; nothing of the frame depends on it yet.
