#pragma once
// The update plugin: reads the release manifest, downloads and verifies the signed package, installs
// it over the running program and restarts into it.
//
// Manifest (JSON, at most 64 KiB): `version` (semantic version), `notes` (text, optional), `url`
// (https) and `signature` (base64 of the minisign signature file of the package). The package is the
// new executable itself.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::desktop::updates {

inline constexpr std::uint64_t MAX_MANIFEST_BYTES = 65536;
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 512ull * 1024 * 1024;
inline constexpr const char* ONLY_HTTPS = "Updates are only downloaded over HTTPS";

struct Update {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;  // as the manifest gave it: base64 of the signature file
};

struct UpdaterSettings {
    std::string endpoint;  // with {{target}} and {{arch}}; empty: no update server
    std::string pubkey;    // the one-line key; empty: nothing can verify, so nothing installs
    std::string ca_file;   // empty: the system roots
    std::string current_version;
    std::filesystem::path executable;  // the program an installation replaces
};

// What an installation left: the new program in place and the old one beside it.
struct Installed {
    std::filesystem::path executable;
    std::filesystem::path previous;
};

// The running program's settings: built-in and environment addresses, the built-in key, this
// version and /proc/self/exe.
UpdaterSettings running_updater_settings();

class Updater {
public:
    // Refuses an endpoint that is not https and a key that cannot be read.
    static std::expected<Updater, std::string> build(UpdaterSettings settings);

    // The newer release the endpoint offers, or none.
    std::expected<std::optional<Update>, std::string> check() const;

    // Called once per received chunk with its length and the reply's Content-Length, if any.
    using Progress = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
    // The package's bytes, verified against the key and the update's version before they are returned.
    std::expected<std::string, std::string> download(const Update& update, const Progress& progress) const;

    // Writes the package beside the program and swaps it in; the old program stays as "<name>.previous".
    // On failure nothing beside the program has changed.
    std::expected<Installed, std::string> install(std::string_view package) const;

private:
    explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}
    UpdaterSettings settings_;
};

// Reads a manifest's text into an update; the error says what is unusable.
std::expected<Update, std::string> parse_manifest(std::string_view text);

// Replaces this process with the installed program, run with this process's arguments. Returns only
// when that fails, after putting the previous program back; the answer is the reason.
std::string restart_into(const Installed& installed);

}  // namespace quillmark::desktop::updates
