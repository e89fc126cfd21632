// The appearance commands.
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

namespace {

// A picture larger than this is refused before it is read; the page stores at most 30 MB of it, so the
// message names the limit the user can meet.
constexpr std::uintmax_t BACKDROP_MAX_BYTES = 41'943'040;

std::string unreadable(const std::error_code& error) { return "That image could not be read: " + error.message(); }

std::error_code last_system_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// The size is taken before anything is read, so a huge file is refused without loading it.
std::expected<std::string, std::string> read_backdrop_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::unexpected(unreadable(error));
    if (size > BACKDROP_MAX_BYTES) return std::unexpected(std::string("That image is too large. Try one under 30 MB."));
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(unreadable(last_system_error()));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(unreadable(last_system_error()));
    return bytes;
}

}  // namespace

// pick_backdrop_image: no arguments; a task (the file dialog must not hold up the main thread). The
// reply is the chosen file's bytes, unchanged (none when the dialog was cancelled); the page looks at them.
void pick_backdrop_image(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        auto state = lookup_state(req);
        if (!state) return req.fail(state.error());
        auto chosen = req.app->platform().pick_file("Choose a background image", "Images",
                                                    {"*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif"});
        if (!chosen) return req.responder.resolve_bytes({});
        auto bytes = read_backdrop_file(*chosen);
        if (!bytes) return req.fail(std::move(bytes).error());
        req.responder.resolve_bytes(std::move(*bytes));
    });
}

}  // namespace quillmark::desktop::commands
