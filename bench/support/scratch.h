// A fresh folder under the system's temporary folder for a benchmark's generated files, removed
// with everything in it when the benchmark program ends.
#pragma once

#include <filesystem>

namespace quillmark::bench {

std::filesystem::path scratch_folder(const char* prefix);

}  // namespace quillmark::bench
