#pragma once
// The journal's built-in tags of each kind: (id, label) pairs in catalogue order. The ids are stored
// in trades and never change; the labels are fixed.
#include <array>
#include <string_view>

namespace quillmark {

struct BuiltInTag {
    std::string_view id;
    std::string_view label;
};

inline constexpr std::array<BuiltInTag, 8> BUILTIN_MISTAKE_TAGS{{
    {"entered-early", "Entered early"},
    {"chased-entry", "Chased entry"},
    {"moved-stop", "Moved stop"},
    {"oversized", "Oversized"},
    {"exited-early", "Exited early"},
    {"held-too-long", "Held too long"},
    {"revenge-fomo", "Revenge / FOMO"},
    {"outside-session", "Outside session"},
}};

inline constexpr std::array<BuiltInTag, 5> BUILTIN_CONTEXT_TAGS{{
    {"trending", "Trending"},
    {"ranging", "Ranging"},
    {"news-day", "News day"},
    {"high-volatility", "High volatility"},
    {"low-volume", "Low volume"},
}};

inline constexpr std::array<BuiltInTag, 6> BUILTIN_EXIT_TAGS{{
    {"target", "Target hit"},
    {"stop", "Stop hit"},
    {"trailing", "Trailing stop"},
    {"early-fear", "Closed early (fear)"},
    {"early-plan", "Closed early (plan)"},
    {"time", "Time exit"},
}};

}  // namespace quillmark
