#pragma once
// Parts of a zipped workbook, read within the decompression caps.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/workbook.h"

struct zip;
struct zip_file;

namespace quillmark::sources {

class ZipPartStream;

class ZipParts {
public:
    ~ZipParts();
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;

    // Opens the archive held in `data` (which must outlive this object).
    static Result<std::unique_ptr<ZipParts>> open(std::span<const std::uint8_t> data, const WorkbookLimits& limits);
    bool has(std::string_view name) const;
    // A whole part, refused beyond the caps; a missing part is a damaged-sheet error.
    Result<std::string> read(std::string_view name);
    // A part to read piece by piece.
    Result<std::unique_ptr<ZipPartStream>> stream(std::string_view name);

private:
    friend class ZipPartStream;
    ZipParts(zip* archive, const WorkbookLimits& limits) : archive_(archive), limits_(limits) {}
    zip* archive_;
    WorkbookLimits limits_;
    std::uint64_t total_read_ = 0;
};

class ZipPartStream {
public:
    ~ZipPartStream();
    // Up to `size` bytes; 0 at the end of the part.
    Result<std::size_t> read(char* buffer, std::size_t size);

private:
    friend class ZipParts;
    ZipPartStream(ZipParts& parts, zip_file* file) : parts_(parts), file_(file) {}
    ZipParts& parts_;
    zip_file* file_;
    std::uint64_t read_ = 0;
};

}  // namespace quillmark::sources
