#pragma once
// Large replies travel deflated when the page asks for them so, as the window's page does. The
// window's web view hands a reply to the page's thread in chunks of a few kilobytes, each costing that
// thread a turn; deflated, a large journal's rows are a sixth of the bytes, and the page inflates them
// off its own thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::desktop::shell {

// The request header by which the page says it can take a deflated reply, the response header that
// says a reply is one, and the one encoding both name.
inline constexpr const char* ACCEPT_HEADER = "X-Quillmark-Accept";
inline constexpr const char* ENCODING_HEADER = "X-Quillmark-Encoding";
inline constexpr std::string_view DEFLATE_RAW = "deflate-raw";

// Replies shorter than this go as they are: deflating them would cost more than it saves.
inline constexpr std::size_t DEFLATE_LEAST = std::size_t{1} << 20;

// Whether a request's accept header names the deflated encoding.
bool accepts_deflate(std::string_view accept);

// `text` as one raw deflate stream (RFC 1951, no header). Large texts are deflated in ranges on
// threads of their own: each range is a stream of its own ended on a byte boundary, and only the last
// one closes, so the ranges joined read as one stream of the whole text; a range no thread can be had
// for is deflated on the calling thread. None when zlib fails or memory for the output is
// refused: the reply then goes as it is.
std::optional<std::string> deflate_raw(std::string_view text) noexcept;

}  // namespace quillmark::desktop::shell
