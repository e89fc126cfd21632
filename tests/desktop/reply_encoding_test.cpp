// Deflated replies: whatever the size (and however many ranges it was deflated in), the reply inflates
// as one raw deflate stream to exactly the text that was sent.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "shell/reply_encoding.h"

namespace quillmark::desktop::shell {
namespace {

// Inflates a raw deflate stream; fails the test unless the stream is whole and ends where it closes.
std::string inflate_raw(const std::string& deflated) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    int status = Z_OK;
    char buffer[1 << 16];
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END) << "the stream did not close";
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the closing block";
    inflateEnd(&stream);
    return out;
}

// A text like the rows a large reply carries, `size` bytes long.
std::string rows_text(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += R"({"rowIndex":)" + std::to_string(i) + R"(,"pnl":)" + std::to_string(i * 37 % 1009 - 500) +
                R"(.25,"symbol":"ES","notes":"n)" + std::to_string(i % 97) + "\"}\n";
    }
    text.resize(size);
    return text;
}

TEST(ReplyEncoding, deflated_replies_inflate_to_the_text_sent) {
    // Empty, one range, and sizes that split into several ranges (one not a multiple of the range).
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3} << 20, (std::size_t{40} << 20) + 7}) {
        const std::string text = rows_text(size);
        const auto deflated = deflate_raw(text);
        ASSERT_TRUE(deflated) << size << " bytes";
        EXPECT_EQ(inflate_raw(*deflated), text) << size << " bytes";
        if (size > 1000) EXPECT_LT(deflated->size(), text.size() / 3) << size << " bytes";
    }
}

TEST(ReplyEncoding, only_a_page_that_names_the_encoding_gets_it) {
    EXPECT_TRUE(accepts_deflate("deflate-raw"));
    EXPECT_FALSE(accepts_deflate(""));
    EXPECT_FALSE(accepts_deflate("gzip"));
}

}  // namespace
}  // namespace quillmark::desktop::shell
