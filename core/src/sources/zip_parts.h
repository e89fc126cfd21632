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
    // A part to read piece by piece. XML parts (.xml, .rels) written in UTF-16 come out as UTF-8.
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
    // Up to `size` bytes; 0 at the end of the part. The caps count the bytes handed out.
    Result<std::size_t> read(char* buffer, std::size_t size);

private:
    friend class ZipParts;
    enum class Encoding { Unknown, Bytes, Utf16Le, Utf16Be };
    ZipPartStream(ZipParts& parts, zip_file* file, bool xml)
        : parts_(parts), file_(file), encoding_(xml ? Encoding::Unknown : Encoding::Bytes) {}
    Result<std::size_t> read_raw(char* buffer, std::size_t size);
    Result<std::size_t> count(std::size_t n);
    // Reads on until `decoded_` holds text or the part ends.
    Status decode_more();

    ZipParts& parts_;
    zip_file* file_;
    Encoding encoding_;
    std::uint64_t read_ = 0;
    std::string raw_;      // bytes read but not yet handed out or decoded
    std::string decoded_;  // decoded text not yet handed out, from `decoded_at_`
    std::size_t decoded_at_ = 0;
    bool raw_done_ = false;
};

}  // namespace quillmark::sources
