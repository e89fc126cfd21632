#pragma once
// Minisign signatures with Ed25519 keys: the key's text form, the signature file and its checks.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quillmark::desktop::updates {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads the one-line form: base64 of the two-line key file ("untrusted comment: ..." and the
// base64 of "Ed" ‖ key id ‖ Ed25519 key). The error says what is wrong.
std::expected<PublicKey, std::string> parse_public_key(std::string_view one_line);

// Checks a signature file's text (its four lines) over `data`: prehashed Ed25519 ("ED") only, made
// by `key`, with a valid global signature over the trusted comment, and a trusted comment holding
// the word "version:{version}". The error says which check failed.
std::expected<void, std::string> verify_signature(std::string_view data, std::string_view signature_file,
                                                  const PublicKey& key, std::string_view version);

// Standard base64 (with padding) to bytes; none for anything else.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace quillmark::desktop::updates
