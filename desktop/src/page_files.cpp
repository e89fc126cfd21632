/*
 * Finds a page file's bytes by path and supplies the content type and security policy for it. A
 * lookup tries the development folder first, then an index over the compiled-in table, and unpacks
 * the brotli data anew on each call. An unknown path and a failed unpacking both come back as
 * none. The type and policy functions depend on their arguments and constants alone, so they may
 * be called in any order.
 */
#include "page_files.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <brotli/decode.h>

namespace quillmark::desktop {

namespace {

// Built on the first call and shared afterwards. The keys are views into the table's own path
// strings; if a path occurs twice, the first entry is kept.
const std::unordered_map<std::string_view, const EmbeddedFile*>& page_index() {
    static const auto index = [] {
        std::unordered_map<std::string_view, const EmbeddedFile*> map;
        for (std::size_t i = 0; i < PAGE_FILE_COUNT; ++i) map.emplace(PAGE_FILES[i].path, &PAGE_FILES[i]);
        return map;
    }();
    return index;
}

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array CONTENT_TYPES{
    ContentType{".html", "text/html; charset=utf-8"},
    ContentType{".js", "text/javascript; charset=utf-8"},
    ContentType{".mjs", "text/javascript; charset=utf-8"},
    ContentType{".css", "text/css; charset=utf-8"},
    ContentType{".json", "application/json"},
    ContentType{".png", "image/png"},
    ContentType{".jpg", "image/jpeg"},
    ContentType{".jpeg", "image/jpeg"},
    ContentType{".svg", "image/svg+xml"},
    ContentType{".ico", "image/x-icon"},
    ContentType{".webp", "image/webp"},
    ContentType{".woff2", "font/woff2"},
    ContentType{".woff", "font/woff"},
    ContentType{".md", "text/plain; charset=utf-8"},
    ContentType{".txt", "text/plain; charset=utf-8"},
};

// For page development: QUILLMARK_PAGE_DIR names a frontend folder whose files are served in place of
// the built-in ones (files it lacks, such as the assembled vendor files, still come from the build).
// Only plain relative paths are looked up there.
std::optional<std::string> read_page_file_from_folder(std::string_view path) {
    const char* folder = std::getenv("QUILLMARK_PAGE_DIR");
    // The leading slash is required because the path is appended straight to the folder name:
    // "/tmp/page" and "/index.html" give "/tmp/page/index.html".
    if (!folder || !*folder || !path.starts_with('/')) return std::nullopt;
    if (path.find("..") != std::string_view::npos || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos || path.find("//") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string file = std::string(folder) + std::string(path);
    // With an error code the check answers false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Tests the input stream, not `bytes`: copying an empty file sets the fail bit on `bytes`, yet
    // its empty text is a valid result.
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

}  // namespace

std::optional<std::string> read_page_file(std::string_view path) {
    if (auto local = read_page_file_from_folder(path)) return local;
    const auto& index = page_index();
    const auto found = index.find(path);
    if (found == index.end()) return std::nullopt;
    const EmbeddedFile& file = *found->second;

    std::string out;
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder) return std::nullopt;
    size_t available_in = file.packed_size;
    const uint8_t* next_in = file.packed;
    // This starting value lets the loop run once. All input is supplied up front, so a request for
    // more input means truncated data and ends in none.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<uint8_t, 64 * 1024> chunk{};
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t available_out = chunk.size();
        uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        // `available_out` is the unused room: 65036 left of 65536 means 500 bytes to append.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view path) {
    for (const auto& entry : CONTENT_TYPES) {
        // The match is case-sensitive. No extension listed is a suffix of another (".mjs" does not
        // end in ".js"), so table order does not matter.
        if (path.ends_with(entry.extension)) return entry.type;
    }
    return "application/octet-stream";
}

std::string content_security_policy(std::string_view origin, std::string_view script_nonce) {
    const std::string o(origin);
    // The leading space separates the nonce from 'self'; "abc" gives `script-src 'self'
    // 'nonce-abc'`.
    const std::string nonce = script_nonce.empty() ? std::string() : " 'nonce-" + std::string(script_nonce) + "'";
    return "default-src 'self'; script-src 'self'" + nonce + "; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob: asset: " + o + "; font-src 'self'; connect-src ipc: " + o +
           "; object-src 'none'; base-uri 'self'; frame-src 'none'";
}

}  // namespace quillmark::desktop
