/*
 * Parses version texts strictly and orders the results. parse_semver cuts from the right, first
 * build metadata, then the pre-release, and requires exactly three numbers in what remains.
 * compare_semver relies on the identifier rules enforced there, so a SemVer filled in by hand must
 * keep them too.
 */
#include "updates/semver.h"

#include <algorithm>
#include <charconv>

namespace quillmark::desktop::updates {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero (except "0" itself), within 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    // "0" passes, "01" does not.
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a value above 18446744073709551615 as an error instead of wrapping.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and the callers' checks refuse the empty
// one.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    // Metadata goes first because it may contain dashes: in "1.0.0+a-b" the dash does not start a
    // pre-release.
    if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(part)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    std::string_view core = text;
    SemVer version;
    // Only the first dash separates; later ones belong to the identifiers, as in "1.0.0-x-y".
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        for (auto part : split(text.substr(dash + 1), '.')) {
            // "rc.01" is refused for its leading zero, while "01a" is allowed because it is not
            // all digits.
            if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
            version.pre_release.emplace_back(part);
        }
    }
    const auto numbers = split(core, '.');
    if (numbers.size() != 3) return std::nullopt;
    auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
        if (x != y) return x < y ? -1 : 1;
    }
    // A release ranks above any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
    }
    const size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
    for (size_t i = 0; i < shared; ++i) {
        const auto& x = a.pre_release[i];
        const auto& y = b.pre_release[i];
        if (x == y) continue;
        const bool x_numeric = is_digits(x), y_numeric = is_digits(y);
        // Compares by value, so "2" ranks below "10", which text order would reverse. The
        // dereferences rely on parse_semver having refused digits that number cannot read.
        if (x_numeric && y_numeric) return *number(x) < *number(y) ? -1 : 1;
        if (x_numeric != y_numeric) return x_numeric ? -1 : 1;  // numbers rank below words
        return x < y ? -1 : 1;
    }
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    // With all shared identifiers equal, the longer list ranks higher: "rc" is below "rc.1".
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace quillmark::desktop::updates
