#include "shell/desktop_platform.h"

#include <gio/gio.h>
#include <glib.h>

namespace quillmark::desktop::shell {

namespace fs = std::filesystem;

std::optional<fs::path> DesktopPlatform::data_folder() {
    const char* base = g_get_user_data_dir();
    if (!base || !*base) return std::nullopt;
    return fs::path(base) / APP_IDENTIFIER;
}

std::optional<fs::path> DesktopPlatform::downloads_folder() {
    fs::path folder;
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) {
        folder = dir;
    } else {
        const char* home = g_get_home_dir();
        if (!home || !*home) return std::nullopt;
        folder = fs::path(home) / "Downloads";
    }
    // A home without its Downloads folder (a fresh or minimal desktop) gets one, so exports can land.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
    return folder;
}

namespace {

std::string to_uri(const std::string& target) {
    if (!target.starts_with("/")) return target;
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (!uri) return target;
    std::string out(uri);
    g_free(uri);
    return out;
}

std::expected<void, std::string> launch_failed(GError*& error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(text);
}

std::expected<void, std::string> launch_default(const std::string& target) {
    GError* error = nullptr;
    const std::string uri = to_uri(target);
    // The default handler of a file URI is chosen by the item's type, which a missing path has not:
    // such a path goes to the folder handler, and the file manager decides what it shows.
    if (target.starts_with("/") && !g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) {
        if (GAppInfo* folders = g_app_info_get_default_for_type("inode/directory", FALSE)) {
            GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
            const gboolean launched = g_app_info_launch_uris(folders, &uris, nullptr, &error);
            g_object_unref(folders);
            if (!launched) return launch_failed(error);
            return {};
        }
    }
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return launch_failed(error);
    return {};
}

}  // namespace

std::expected<void, std::string> DesktopPlatform::open_in_shell(const std::string& target) {
    return launch_default(target);
}

std::expected<void, std::string> DesktopPlatform::show_file_in_folder(const fs::path& file) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return open_in_shell(file.parent_path().string());
    }
    // The file manager's own interface selects the file; without one, its folder is opened instead.
    const char* uris[] = {nullptr, nullptr};
    const std::string uri = to_uri(file.string());
    uris[0] = uri.c_str();
    auto* folder = new std::string(file.parent_path().string());
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* folder = static_cast<std::string*>(data);
            GError* call_error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &call_error);
            if (reply) {
                g_variant_unref(reply);
            } else {
                g_clear_error(&call_error);
                launch_default(*folder);
            }
            delete folder;
        },
        folder);
    g_object_unref(bus);
    return {};
}

}  // namespace quillmark::desktop::shell
