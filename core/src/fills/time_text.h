#pragma once
// Seconds since the epoch of the wall-time texts fills and trades carry.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

// "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d %H:%M", and "%Y-%m-%d" (midnight) when `date_alone` is set;
// the whole text must match and be a real date and time.
std::optional<std::int64_t> wall_time_seconds(std::string_view text, bool date_alone);

}  // namespace quillmark
