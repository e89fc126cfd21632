/*
 * Takes an update from a manifest on a server to a swapped-in executable and a restarted process.
 * Settings pass through build, which fills in and tests them once; check then fetches the manifest
 * and answers only with a higher version. That Update goes to download, which hands back the bytes
 * after their signature has been verified. install puts them in place of the program file, and
 * restart_into uses the two paths install left. The methods share only the settings fixed at
 * build, so the caller carries each result to the next step.
 */
#include "updates/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "quillmark/json.h"
#include "quillmark/migration_backup.h"
#include "quillmark/text.h"
#include "updates/https.h"
#include "updates/minisign.h"
#include "updates/semver.h"
#include "updates/settings.h"

namespace quillmark::desktop::updates {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view UNREADABLE_MANIFEST = "The update information could not be read: ";
constexpr std::string_view UNREACHABLE = "The update server could not be reached: ";

// Replaces each occurrence of both placeholders, so an address may name either one twice or not at
// all. The search begins again at the front after a replacement, so the loop ends only if a value
// does not contain its own placeholder.
std::string fill_endpoint(std::string endpoint) {
    for (auto [placeholder, value] : {std::pair{std::string_view("{{target}}"), UPDATE_TARGET},
                                      std::pair{std::string_view("{{arch}}"), UPDATE_ARCH}}) {
        for (size_t at; (at = endpoint.find(placeholder)) != std::string::npos;) endpoint.replace(at, placeholder.size(), value);
    }
    return endpoint;
}

std::string exchange_failure(const HttpsFailure& failure) {
    if (failure.kind == HttpsFailure::NotHttps) return ONLY_HTTPS;
    return std::string(UNREACHABLE) + failure.text;
}

std::string system_error(std::string_view what, int error) { return fmt::format("{}: {}", what, std::strerror(error)); }

// A 64-bit little-endian ELF for x86-64: what this build runs.
bool is_program_for_this_build(std::string_view bytes) {
    // The length test comes first because bytes 4, 5, 18 and 19 are read below. The machine number
    // is put together low byte first: 0x3E, 0x00 gives 62.
    constexpr size_t HEADER = 64;
    if (bytes.size() < HEADER || !bytes.starts_with("\x7f" "ELF")) return false;
    const auto machine = static_cast<unsigned char>(bytes[18]) | (static_cast<unsigned char>(bytes[19]) << 8);
    return bytes[4] == 2 && bytes[5] == 1 && machine == 62;
}


bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal may interrupt the call before a byte is written; that is no failure, so the
        // same bytes are tried again. A result of 0 counts as failure, or the loop might never
        // end.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A rename is durable once the folder holding it is flushed.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> own_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

}  // namespace

UpdaterSettings running_updater_settings() {
    const auto services = configured_service_settings();
    std::error_code ec;
    // On error the path comes back empty, which install refuses. The link is read here and not at
    // install time, because Linux adds " (deleted)" to it once the running file has been replaced.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    return {services.update_endpoint, std::string(built_in_update_key()), services.ca_file, APP_VERSION, executable};
}

std::expected<Updater, std::string> Updater::build(UpdaterSettings settings) {
    if (!settings.endpoint.empty()) {
        settings.endpoint = fill_endpoint(std::move(settings.endpoint));
        if (!is_https_url(settings.endpoint)) return std::unexpected(std::string(ONLY_HTTPS));
    }
    if (!settings.pubkey.empty()) {
        // The parsed key is dropped; this only reports a bad key early, and download parses the
        // text again.
        if (auto key = parse_public_key(settings.pubkey); !key) return std::unexpected(key.error());
    }
    // check dereferences the parsed running version without a test and relies on this refusal.
    if (!parse_semver(settings.current_version)) {
        return std::unexpected("the running version " + settings.current_version + " is not a semantic version");
    }
    return Updater(std::move(settings));
}

std::expected<Update, std::string> parse_manifest(std::string_view text) {
    const auto unusable = [](std::string why) { return std::unexpected(std::string(UNREADABLE_MANIFEST) + why); };
    if (text.size() > MAX_MANIFEST_BYTES) return unusable("it is larger than 64 KiB");
    auto parsed = parse_json(text);
    if (!parsed) return unusable("it is not JSON");
    const Json manifest = std::move(*parsed);
    if (!manifest.is_object()) return unusable("it is not a JSON object");
    // A member of the wrong kind counts as missing, so a version of 5 gives "the version is
    // missing". The pointer leads into manifest and holds only while that lives.
    const auto text_member = [&](const char* key) -> const Json* {
        auto found = manifest.find(key);
        return found != manifest.end() && found->is_string() ? &*found : nullptr;
    };
    Update update;
    const Json* version = text_member("version");
    if (!version) return unusable("the version is missing");
    update.version = version->get<std::string>();
    if (!parse_semver(update.version)) return unusable(update.version + " is not a semantic version");
    if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
        if (!notes->is_string()) return unusable("the release notes are not text");
        update.notes = notes->get<std::string>();
    }
    const Json* url = text_member("url");
    if (!url) return unusable("the package address is missing");
    update.url = url->get<std::string>();
    if (!is_https_url(update.url)) return unusable(ONLY_HTTPS);
    const Json* signature = text_member("signature");
    if (!signature) return unusable("the signature is missing");
    update.signature = signature->get<std::string>();
    return update;
}

std::expected<std::optional<Update>, std::string> Updater::check() const {
    if (settings_.endpoint.empty()) return std::unexpected(std::string(UNREACHABLE) + "no update server is set");
    HttpsRequest request;
    request.url = settings_.endpoint;
    request.ca_file = settings_.ca_file;
    request.headers = {"Accept: application/json"};
    request.max_redirects = 5;
    request.total_time = std::chrono::seconds(20);
    request.max_body = MAX_MANIFEST_BYTES;
    request.read_body_of = [](long status) { return status >= 200 && status <= 299; };
    auto reply = https_exchange(request);
    if (!reply) {
        if (reply.error().kind == HttpsFailure::TooLarge) return std::unexpected(std::string(UNREADABLE_MANIFEST) + "it is larger than 64 KiB");
        return std::unexpected(exchange_failure(reply.error()));
    }
    if (!reply->body_read) return std::unexpected(fmt::format("{}status {}", UNREACHABLE, reply->status));
    auto update = parse_manifest(reply->body);
    if (!update) return std::unexpected(update.error());
    // An equal or lower version is a success without an update: running 1.4.0, an offer of 1.4.0
    // or 1.3.9 gives none and 1.5.0 is returned. Both versions were parsed before, in build and
    // parse_manifest, so the dereferences hold.
    if (compare_semver(*parse_semver(update->version), *parse_semver(settings_.current_version)) <= 0) return std::nullopt;
    return std::optional<Update>(std::move(*update));
}

std::expected<std::string, std::string> Updater::download(const Update& update, const Progress& progress) const {
    HttpsRequest request;
    request.url = update.url;
    request.ca_file = settings_.ca_file;
    request.headers = {"Accept: application/octet-stream"};
    request.max_redirects = 5;
    // No total_time is set as in check: 512 MiB at 1 MiB a second takes over eight minutes, so
    // connecting and slow transfer are limited instead.
    request.connect_time = std::chrono::seconds(20);
    request.low_speed_bytes = 1024;
    request.low_speed_time = std::chrono::seconds(30);
    request.max_body = MAX_PACKAGE_BYTES;
    request.read_body_of = [](long status) { return status >= 200 && status <= 299; };
    // Chunks are reported as they arrive, before the signature is looked at, so a full count does
    // not mean the package was accepted.
    request.on_chunk = progress;
    auto reply = https_exchange(request);
    if (!reply) {
        if (reply.error().kind == HttpsFailure::TooLarge) return std::unexpected(std::string("the package is larger than 512 MiB"));
        return std::unexpected(exchange_failure(reply.error()));
    }
    if (!reply->body_read) return std::unexpected(fmt::format("Download request failed with status: {}", reply->status));

    // Fail closed: nothing leaves this function unless our key signed exactly these bytes.
    auto key = parse_public_key(settings_.pubkey);
    if (!key) return std::unexpected(key.error());
    if (update.signature.empty()) return std::unexpected(std::string("the signature is empty"));
    auto signature_file = decode_base64(update.signature);
    if (!signature_file) return std::unexpected(std::string("the signature is not base64"));
    if (auto verified = verify_signature(reply->body, *signature_file, *key, update.version); !verified) {
        return std::unexpected(verified.error());
    }
    return std::move(reply->body);
}

std::expected<Installed, std::string> Updater::install(std::string_view package) const {
    if (!is_program_for_this_build(package)) return std::unexpected(std::string("the package is not an x86-64 Linux program"));
    const fs::path& executable = settings_.executable;
    if (executable.empty()) return std::unexpected(std::string("the running program could not be found"));
    const fs::path folder = executable.parent_path();
    const std::string name = executable.filename().string();
    // Both temporary names lie in the program's own folder, because rename and link work only
    // within one file system. For a program named app they begin with .app.update- and
    // .app.previous-.
    const fs::path incoming = folder / fmt::format(".{}.update-{}", name, random_hex(8));
    const fs::path kept = folder / fmt::format(".{}.previous-{}", name, random_hex(8));
    const fs::path previous = folder / (name + ".previous");

    const int fd = ::open(incoming.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0) return std::unexpected(system_error(fmt::format("the folder {} cannot be written", folder.string()), errno));
    // The mode given to open is cut by the umask (077 would leave 0700), so fchmod sets it again.
    // The data is flushed before the rename below, or a crash could leave the program's name on an
    // incomplete file.
    const bool written = write_all(fd, package) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    // Removes both temporary names; kept may not exist yet, and that unlink then simply fails. The
    // message is built before the call, so these unlinks cannot alter the errno it used.
    const auto give_up = [&](std::string why) {
        ::unlink(incoming.c_str());
        ::unlink(kept.c_str());
        return std::unexpected(std::move(why));
    };
    if (!written || !closed) return give_up(system_error("the new program could not be written", write_error));

    // The running program is kept under a second name first, so a failure on the way leaves no trace.
    if (::link(executable.c_str(), kept.c_str()) != 0) return give_up(system_error("the running program could not be kept", errno));
    // Replaces the name in one step, so the path leads to either the old or the new program and
    // never to none; the running process keeps its old file.
    if (::rename(incoming.c_str(), executable.c_str()) != 0) return give_up(system_error("the new program could not be put in place", errno));
    if (::rename(kept.c_str(), previous.c_str()) != 0) ::unlink(kept.c_str());  // the new program is in place either way
    sync_folder(folder);
    return Installed{executable, previous};
}

std::string restart_into(const Installed& installed) {
    std::vector<std::string> arguments = own_arguments();
    if (arguments.empty()) arguments.push_back(installed.executable.string());
    std::vector<char*> argv;
    // These point into the strings of arguments, so that vector must not change before execv.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A successful execv discards unwritten stdio buffers with the old process image.
    std::fflush(nullptr);
    ::execv(installed.executable.c_str(), argv.data());
    // Saved first, as rename and the folder flush may set errno again.
    const int error = errno;
    // The rename uses up the .previous file, and the program's path leads to the old version again
    // for the next start.
    if (::rename(installed.previous.c_str(), installed.executable.c_str()) == 0) sync_folder(installed.executable.parent_path());
    return system_error("the new program could not be started", error);
}

}  // namespace quillmark::desktop::updates
