#pragma once
// Builds a stored (uncompressed) zip archive in memory, so a fuzzer can put its input into one
// part of an otherwise well-formed workbook and reach the part readers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

inline std::vector<std::uint8_t> zip_in_memory(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::vector<std::uint8_t> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) return out;
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        return out;
    }
    for (const auto& [name, content] : parts) {
        zip_source_t* part = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), part, ZIP_FL_OVERWRITE);
        if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}
