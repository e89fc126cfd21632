#pragma once
// Whole-cent sums of the cost of mistakes, held at the signed 64-bit limits.
#include <cstdint>
#include <limits>

namespace quillmark::mistakes {

inline std::int64_t saturate(__int128 value) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    return value < lo ? lo : value > hi ? hi : static_cast<std::int64_t>(value);
}

inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) { return saturate(__int128(a) + b); }

// |cents| without overflow at the lowest limit.
inline std::uint64_t magnitude(std::int64_t cents) {
    return cents < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
}

}  // namespace quillmark::mistakes
