#pragma once
// The page files compiled into the executable, and what the shell sends with each.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::desktop {

struct EmbeddedFile {
    const char* path;             // "/index.html"
    const unsigned char* packed;  // brotli-compressed bytes
    std::size_t packed_size;
};

// The generated table (tools/embed_pages.cpp).
extern const EmbeddedFile PAGE_FILES[];
extern const std::size_t PAGE_FILE_COUNT;

// The file's own bytes for an exact path key, or none.
std::optional<std::string> read_page_file(std::string_view path);
// The content type for a path by its extension.
std::string_view content_type_for(std::string_view path);
// The page's content security policy; `origin` is the origin that serves the page and the commands.
// Scripts come from that origin only: no inline script or on… attribute runs. A `script_nonce` lets
// the one inline script that carries it run (the bridge the loopback transport puts into a document).
std::string content_security_policy(std::string_view origin, std::string_view script_nonce = {});

}  // namespace quillmark::desktop
