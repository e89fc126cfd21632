#pragma once
// The identifier of this computer that feedback carries: never the raw machine id, only a keyed hash of it.
#include <filesystem>
#include <optional>
#include <string>

namespace quillmark::desktop::feedback {

inline constexpr const char* MACHINE_ID_FILE = "/etc/machine-id";

// A keyed BLAKE2b-256 of the machine id in `file` as 64 lower-case hex digits; none when the file is
// missing, unreadable or empty.
std::optional<std::string> machine_hash(const std::filesystem::path& file = MACHINE_ID_FILE);

}  // namespace quillmark::desktop::feedback
