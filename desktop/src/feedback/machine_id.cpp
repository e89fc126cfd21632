/*
 * Reads a machine id from a file, strips trailing whitespace and hashes it with a key fixed in
 * this program, so an unchanged id keeps giving the same value.
 */
#include "feedback/machine_id.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include <sodium.h>

namespace quillmark::desktop::feedback {

namespace {

// The application's own key: the same machine gives another application a different hash.
constexpr std::string_view MACHINE_HASH_KEY = "com.quillmark.desktop/machine-id";
static_assert(MACHINE_HASH_KEY.size() >= crypto_generichash_KEYBYTES_MIN);

}  // namespace

std::optional<std::string> machine_hash(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string id((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto last = id.find_last_not_of(" \t\r\n");
    // With nothing but whitespace, find_last_not_of gives npos and the whole text is erased; for
    // "abc" and a newline, last is 2 and three characters stay.
    id.erase(last == std::string::npos ? 0 : last + 1);
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (id.empty() || sodium_init() < 0) return std::nullopt;
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(id.data()), id.size(),
                       reinterpret_cast<const unsigned char*>(MACHINE_HASH_KEY.data()), MACHINE_HASH_KEY.size());
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex);
}

}  // namespace quillmark::desktop::feedback
