#pragma once
// Settings that only the test build of the application takes from its environment: the points at
// which a test brings about a crash or a failure, a longer stall for the served app's connections, and a
// clock some whole days apart from the computer's.
// The shipped build reads none of them: its `setting` answers none, always. The test build links its
// own `setting` in place of the shipped one.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark::test_hooks {

// The test build's setting `name`; none in the shipped build.
std::optional<std::string_view> setting(const char* name);

// Whether the test build's setting `name` names `point`.
inline bool chosen(const char* name, std::string_view point) {
    const auto value = setting(name);
    return value && *value == point;
}

// The seconds the test build's clock runs apart from the computer's: QUILLMARK_TEST_CLOCK_DAYS whole
// days, so a test of what depends on the weekday sees the same weekday whenever it runs. None in the
// shipped build.
inline std::int64_t clock_shift_seconds() {
    const auto given = setting("QUILLMARK_TEST_CLOCK_DAYS");
    int days = 0;
    if (!given || std::from_chars(given->data(), given->data() + given->size(), days).ec != std::errc{}) return 0;
    return static_cast<std::int64_t>(days) * 86400;
}

}  // namespace quillmark::test_hooks
