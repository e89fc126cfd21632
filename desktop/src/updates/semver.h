#pragma once
// Semantic versions ("1.4.0", "2.0.0-rc.1+build.5") and their precedence.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::desktop::updates {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // empty: a release
};

// The whole text must be one version; build metadata is accepted and ignored.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: negative, zero or positive as a is lower than, equal to or higher than b.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace quillmark::desktop::updates
