#include "shell/reply_encoding.h"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <zlib.h>

namespace quillmark::desktop::shell {

namespace {

// Below this a range is not worth a thread of its own.
constexpr std::size_t RANGE_LEAST = std::size_t{8} << 20;
constexpr unsigned MOST_RANGES = 4;

// One range as raw deflate, ended by a sync flush (a byte-aligned empty stored block) or, for the last
// range, by the closing block; none when zlib fails.
std::optional<std::string> deflate_range(std::string_view range, bool last) {
    z_stream stream{};
    // The fastest level: the reply is deflated while the page waits, and level 1 already takes JSON
    // to about a sixth.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out;
    int status = Z_OK;
    // The output's memory may be refused: the stream's own is given back all the same.
    try {
        out.resize_and_overwrite(deflateBound(&stream, range.size()) + 16, [&](char* data, std::size_t size) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(range.data()));
            stream.avail_in = static_cast<uInt>(range.size());
            stream.next_out = reinterpret_cast<Bytef*>(data);
            stream.avail_out = static_cast<uInt>(size);
            status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            return size - stream.avail_out;
        });
    } catch (const std::exception&) {
        deflateEnd(&stream);
        return std::nullopt;
    }
    deflateEnd(&stream);
    // Room was made for all of it: a range that did not fit, or did not end as asked, is not sent.
    if (stream.avail_in != 0 || status != (last ? Z_STREAM_END : Z_OK)) return std::nullopt;
    return out;
}

}  // namespace

bool accepts_deflate(std::string_view accept) { return accept.find(DEFLATE_RAW) != std::string_view::npos; }

std::optional<std::string> deflate_raw(std::string_view text) noexcept {
    // Memory for the output, or for a range's thread, may be refused (an address space capped near
    // the app's size): the reply then goes as it is, and nothing is thrown into the settling of its call.
    try {
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        const auto ranges = static_cast<std::size_t>(
            std::clamp<std::size_t>(text.size() / RANGE_LEAST, 1, std::min(MOST_RANGES, hardware)));
        const std::size_t step = (text.size() + ranges - 1) / ranges;
        // Each future waits for its thread when it goes, however this ends. A range no thread can be
        // had for is deflated here, when its turn to be joined comes.
        std::vector<std::future<std::optional<std::string>>> parts;
        parts.reserve(ranges);
        for (std::size_t at = step; at < text.size(); at += step) {
            auto range = [text, at, step] { return deflate_range(text.substr(at, step), at + step >= text.size()); };
            try {
                parts.push_back(std::async(std::launch::async, range));
            } catch (const std::system_error&) {
                parts.push_back(std::async(std::launch::deferred, range));
            }
        }
        std::optional<std::string> out = deflate_range(text.substr(0, step), step >= text.size());
        for (auto& part : parts) {
            auto range = part.get();
            if (out && range) *out += *range;
            else out.reset();
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quillmark::desktop::shell
