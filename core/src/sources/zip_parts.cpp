/*
 * Gives access to the parts of a zip archive held in memory, as streams or as whole strings, and
 * turns UTF-16 XML parts into the single encoding the readers expect. ZipParts owns the archive;
 * each ZipPartStream owns one open file and refers back to its ZipParts for the limits and the
 * running total. Raw bytes come in through read_raw(), pass through decode_more() where needed,
 * and are counted on delivery, so the size limits apply to expanded data.
 */
#include "sources/zip_parts.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quillmark/sources.h"
#include "sources/common.h"

namespace quillmark::sources {

ZipParts::~ZipParts() {
    if (archive_) zip_discard(archive_);
}

Result<std::unique_ptr<ZipParts>> ZipParts::open(std::span<const std::uint8_t> data, const WorkbookLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to take ownership. The bytes are used in place, so the caller must
    // keep them alive as long as the archive.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return fail(workbook_refusal("the file is not a valid zip archive"));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        // Opening takes over the source only on success; after a failure it is still ours to free.
        zip_source_free(source);
        return fail(workbook_refusal("the file is not a valid zip archive (it may be cut short)"));
    }
    return std::unique_ptr<ZipParts>(new ZipParts(archive, limits));
}

bool ZipParts::has(std::string_view name) const {
    // The name is copied because a string_view needn't end in the zero that the C interface
    // requires.
    return zip_name_locate(archive_, std::string(name).c_str(), 0) >= 0;
}

// The stream keeps a reference to this object and must not outlive it.
Result<std::unique_ptr<ZipPartStream>> ZipParts::stream(std::string_view name) {
    const zip_int64_t index = zip_name_locate(archive_, std::string(name).c_str(), 0);
    if (index < 0) return fail(damaged_sheet(fmt::format("the part {} is missing", name)));
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) return fail(workbook_refusal(fmt::format("the part {} can't be opened", name)));
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    return std::unique_ptr<ZipPartStream>(new ZipPartStream(*this, file, xml));
}

// Each read passes through the stream's count(), so the limits also bound the string built here.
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

Result<std::size_t> ZipPartStream::read_raw(char* buffer, std::size_t size) {
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) return fail(workbook_refusal("a part of the archive is damaged"));
    return static_cast<std::size_t>(n);
}

// Adds to both this part's count and the archive-wide total. The total is never reset, so reading
// the same part twice counts twice. Exactly reaching a limit is allowed.
Result<std::size_t> ZipPartStream::count(std::size_t n) {
    read_ += n;
    parts_.total_read_ += n;
    if (read_ > parts_.limits_.part_bytes || parts_.total_read_ > parts_.limits_.total_bytes) {
        return fail(workbook_refusal(
            fmt::format("it expands to more than {} MB", parts_.limits_.part_bytes >> 20)));
    }
    return n;
}

// Reads until there is decoded text to hand out or the part has ended. Bytes that can't be decoded
// yet stay in raw_ for the next round.
Status ZipPartStream::decode_more() {
    char buffer[65536];
    while (decoded_at_ >= decoded_.size() && !raw_done_) {
        QM_TRY_ASSIGN(n, read_raw(buffer, sizeof buffer));
        if (n == 0) raw_done_ = true;
        raw_.append(buffer, n);
        if (encoding_ == Encoding::Unknown) {
            // A part names its encoding by a byte-order mark, or by how the "<?xml" declaration is written.
            if (raw_.size() < 4 && !raw_done_) continue;
            // Four bytes are enough for every test below, and a shorter part is judged once it has
            // ended. A byte-order mark is removed, while the "<?" patterns belong to the content
            // and stay.
            const std::string_view head(raw_);
            if (head.starts_with("\xFF\xFE")) {
                encoding_ = Encoding::Utf16Le;
                raw_.erase(0, 2);
            } else if (head.starts_with("\xFE\xFF")) {
                encoding_ = Encoding::Utf16Be;
                raw_.erase(0, 2);
            } else if (head.starts_with(std::string_view("<\0?\0", 4))) {
                encoding_ = Encoding::Utf16Le;
            } else if (head.starts_with(std::string_view("\0<\0?", 4))) {
                encoding_ = Encoding::Utf16Be;
            } else {
                encoding_ = Encoding::Bytes;
            }
        }
        if (encoding_ == Encoding::Bytes) {
            decoded_ = std::move(raw_);
            raw_.clear();
            decoded_at_ = 0;
            continue;
        }
        // Whole code units only, and a leading surrogate waits for its partner unless the part ends.
        std::size_t usable = raw_.size() & ~std::size_t{1};
        if (!raw_done_ && usable >= 2) {
            // Picks the high byte of the last whole unit: with 6 usable bytes it is at 5 in
            // little-endian order and at 4 in big-endian. Values D8 to DB mark a leading
            // surrogate, which is held back.
            const auto hi = static_cast<unsigned char>(raw_[usable - (encoding_ == Encoding::Utf16Le ? 1 : 2)]);
            if (hi >= 0xD8 && hi <= 0xDB) usable -= 2;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw_.data());
        decoded_ = decode_utf16_bytes(ByteView(bytes, usable), 0, encoding_ == Encoding::Utf16Le);
        decoded_at_ = 0;
        // At the end of the part an odd last byte has no partner to wait for and is dropped.
        raw_.erase(0, raw_done_ ? raw_.size() : usable);
    }
    return {};
}

// Answers 0 for a nonzero size only at the end of the part, which callers rely on to stop. Once a
// part is known to need no decoding and its first chunk is used up, bytes go straight into the
// caller's buffer.
Result<std::size_t> ZipPartStream::read(char* buffer, std::size_t size) {
    if (encoding_ == Encoding::Bytes && decoded_at_ >= decoded_.size()) {
        QM_TRY_ASSIGN(n, read_raw(buffer, size));
        return count(n);
    }
    QM_TRY(decode_more());
    // Decoded text that doesn't fit stays in place, and decoded_at_ marks where the next call
    // resumes.
    const std::size_t n = std::min(size, decoded_.size() - decoded_at_);
    std::memcpy(buffer, decoded_.data() + decoded_at_, n);
    decoded_at_ += n;
    return count(n);
}

}  // namespace quillmark::sources
