#pragma once
// Generated screenshot files with their rows, for benchmarks of whole-workspace backups.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "quillmark/db.h"

namespace quillmark::bench {

// Adds `count` screenshot rows to the first trades, each with an image of about `image_bytes` of
// incompressible data and a preview a tenth of that size, written into `folder`.
void generate_screenshots(Database& db, const std::filesystem::path& folder, int count, std::size_t image_bytes,
                          std::uint32_t seed = 11);

}  // namespace quillmark::bench
