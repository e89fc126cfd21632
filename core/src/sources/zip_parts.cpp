#include "sources/zip_parts.h"

#include <zip.h>

#include <fmt/format.h>

#include "sources/common.h"

namespace quillmark::sources {

ZipParts::~ZipParts() {
    if (archive_) zip_discard(archive_);
}

Result<std::unique_ptr<ZipParts>> ZipParts::open(std::span<const std::uint8_t> data, const WorkbookLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return fail(workbook_refusal("the file is not a valid zip archive"));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return fail(workbook_refusal("the file is not a valid zip archive (it may be cut short)"));
    }
    return std::unique_ptr<ZipParts>(new ZipParts(archive, limits));
}

bool ZipParts::has(std::string_view name) const {
    return zip_name_locate(archive_, std::string(name).c_str(), 0) >= 0;
}

Result<std::unique_ptr<ZipPartStream>> ZipParts::stream(std::string_view name) {
    const zip_int64_t index = zip_name_locate(archive_, std::string(name).c_str(), 0);
    if (index < 0) return fail(damaged_sheet(fmt::format("the part {} is missing", name)));
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) return fail(workbook_refusal(fmt::format("the part {} can't be opened", name)));
    return std::unique_ptr<ZipPartStream>(new ZipPartStream(*this, file));
}

Result<std::string> ZipParts::read(std::string_view name) {
    QM_TRY_ASSIGN(part, stream(name));
    std::string out;
    char buffer[65536];
    for (;;) {
        QM_TRY_ASSIGN(n, part->read(buffer, sizeof buffer));
        if (n == 0) break;
        out.append(buffer, n);
    }
    return out;
}

ZipPartStream::~ZipPartStream() {
    if (file_) zip_fclose(file_);
}

Result<std::size_t> ZipPartStream::read(char* buffer, std::size_t size) {
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) return fail(workbook_refusal("a part of the archive is damaged"));
    read_ += static_cast<std::uint64_t>(n);
    parts_.total_read_ += static_cast<std::uint64_t>(n);
    if (read_ > parts_.limits_.part_bytes || parts_.total_read_ > parts_.limits_.total_bytes) {
        return fail(workbook_refusal(
            fmt::format("it expands to more than {} MB", parts_.limits_.part_bytes >> 20)));
    }
    return static_cast<std::size_t>(n);
}

}  // namespace quillmark::sources
