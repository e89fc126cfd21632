// The application commands: quitting and showing folders. None needs the application state.
#include "commands/application.h"

#include <system_error>

#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop {

namespace {

// The components of a path that take part in a comparison: repeated separators and "." are dropped,
// ".." is kept as it is (never resolved).
std::vector<std::string> path_components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path + '/') {
        if (c != '/') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    return parts;
}

}  // namespace

bool same_folder(const std::string& a, const std::string& b) { return path_components(a) == path_components(b); }

Reply show_file_in_downloads(Platform& platform, const std::string& path) {
    constexpr const char* ONLY_DOWNLOADS = "Only files saved to Downloads can be shown";
    const auto downloads = platform.downloads_folder();
    if (!downloads) return message_error_reply("The Downloads folder could not be found");

    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);  // follows a symbolic link to its target
    if (ec || !std::filesystem::is_regular_file(status)) return message_error_reply(ONLY_DOWNLOADS);
    const auto parent = std::filesystem::path(path).parent_path();
    if (parent.empty() || !same_folder(parent.string(), downloads->string())) return message_error_reply(ONLY_DOWNLOADS);

    if (auto shown = platform.show_file_in_folder(path); !shown) {
        return message_error_reply("The folder could not be opened: " + shown.error());
    }
    return Json{{"success", true}};
}

Reply open_data_folder(Platform& platform) {
    const auto folder = platform.data_folder();
    if (!folder) return message_error_reply("The data folder could not be found");
    if (auto opened = platform.open_in_shell(folder->string()); !opened) {
        return message_error_reply("The folder could not be opened: " + opened.error());
    }
    return Json{{"success", true}};
}

namespace commands {

// quit_app: no arguments; the event loop ends and the process exits with code 0.
void quit_app(CommandRequest req) {
    req.app->platform().quit();
    req.succeed(nullptr);
}

// show_data_folder: no arguments
void show_data_folder(CommandRequest req) { req.answer(open_data_folder(req.app->platform())); }

// show_in_folder: path (text), a file directly in the Downloads folder
void show_in_folder(CommandRequest req) {
    auto args = decode(req, text("path"));
    if (!args) return req.fail(args.error());
    req.answer(show_file_in_downloads(req.app->platform(), std::get<0>(*args)));
}

}  // namespace commands
}  // namespace quillmark::desktop
