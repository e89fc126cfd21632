#pragma once
// Settings that only the test build of the application takes from its environment: the points at
// which a test brings about a crash or a failure, and a longer stall for the served app's connections.
// The shipped build reads none of them: its `setting` answers none, always. The test build links its
// own `setting` in place of the shipped one.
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

}  // namespace quillmark::test_hooks
