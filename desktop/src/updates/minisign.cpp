/*
 * Decides whether data was signed by the holder of a given key for a given version.
 * parse_public_key unwraps the key; verify_signature then goes through the signature file and
 * stops at the first failed check. Two signatures are verified with that key: one over a digest of
 * the data, the other over the first signature plus the trusted comment, which ties the version
 * named there to this data. Both paths go through decode_base64, which also starts libsodium
 * before it is used.
 */
#include "updates/minisign.h"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace quillmark::desktop::updates {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

// The lines of a small text file; a final line break ends the last line rather than adding one.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them. "a\nb\n" gives two lines
    // and "a\n\n" gives "a" and an empty one, which matters to callers that demand an exact count.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Matches whole words between spaces or tabs, so "version:1.4.0" is not found inside
// "version:1.4.0-rc.1".
bool has_word(std::string_view text, std::string_view word) {
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (text.substr(at, end - at) == word) return true;
        at = end;
    }
    return false;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    // Repeated calls are harmless: libsodium answers 1 when already started, and only a negative
    // result is a failure.
    if (sodium_init() < 0) return std::unexpected(std::string("the signature library could not start"));
    // Three bytes for each full group of four characters, plus room for a partial group: 56
    // characters give a 45-byte buffer for at most 42 decoded bytes.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character without failing, so end
    // must be compared with the end of the text to refuse trailing characters.
    if (text.empty() || sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::unexpected(std::string("not base64"));
    }
    bytes.resize(length);
    return bytes;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view one_line) {
    if (one_line.empty()) return std::unexpected(std::string("no update key is built into this program"));
    auto file = decode_base64(one_line);
    if (!file) return std::unexpected("the update key is " + file.error());
    const auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX)) {
        return std::unexpected(std::string("the update key is not a key file"));
    }
    auto raw = decode_base64(lines[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the copies from
    // offsets 2 and 10.
    if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) {
        return std::unexpected(std::string("the update key is not an Ed25519 key"));
    }
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::expected<void, std::string> verify_signature(std::string_view data, std::string_view signature_file,
                                                  const PublicKey& key, std::string_view version) {
    if (signature_file.empty()) return std::unexpected(std::string("the signature is empty"));
    const auto lines = lines_of(signature_file);
    // In order: untrusted comment, signature, trusted comment, global signature. An extra blank
    // line makes five and is refused.
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX)) {
        return std::unexpected(std::string("the signature is not a signature file"));
    }
    auto signature = decode_base64(lines[1]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!signature || signature->size() != 74) return std::unexpected(std::string("the signature cannot be read"));
    const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
    // The two marks differ only in case: "Ed" signs the data itself, "ED" its digest. A key file
    // carries "Ed" either way.
    if (algorithm == "Ed") return std::unexpected(std::string("legacy signatures are not accepted"));
    if (algorithm != "ED") return std::unexpected(std::string("the signature algorithm is unknown"));
    // The id is only a label that gives a clearer error for a different key; the signature checks
    // below are the proof.
    if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
        return std::unexpected(std::string("the package was signed with another key"));
    }
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data() + 10);

    // The signer hashes with unkeyed BLAKE2b at the full 64 bytes; another length would give a
    // different digest and fail every signature.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    if (crypto_sign_verify_detached(signature_bytes, digest, sizeof digest, key.key.data()) != 0) {
        return std::unexpected(std::string("the signature does not match the package"));
    }

    const std::string_view trusted_comment = lines[2].substr(TRUSTED_PREFIX.size());
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) {
        return std::unexpected(std::string("the trusted comment's signature cannot be read"));
    }
    // The signed message is the 64 raw signature bytes followed by the comment without its prefix.
    // Including the signature stops a comment from being moved to another package.
    std::string signed_comment(reinterpret_cast<const char*>(signature_bytes), crypto_sign_BYTES);
    signed_comment += trusted_comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                    key.key.data()) != 0) {
        return std::unexpected(std::string("the trusted comment's signature does not match"));
    }
    // Checked last, once the comment is known to be signed; before that its version could be
    // anyone's text.
    if (!has_word(trusted_comment, "version:" + std::string(version))) {
        return std::unexpected("the signature is not for version " + std::string(version));
    }
    return {};
}

}  // namespace quillmark::desktop::updates
