#pragma once
// One window per data folder. The instance that holds the folder's lock listens on a local socket in
// that folder; a second start on the same folder asks it, through the socket, to bring its window to
// the front instead of opening a window of its own.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

namespace quillmark::desktop::shell {

// The sentence a second start shows when the running instance cannot be asked to present its window.
inline constexpr const char* ALREADY_OPEN = "Quillmark is already open.";

// The socket's path in a data folder.
std::filesystem::path instance_socket_path(const std::filesystem::path& data_dir);

// Listens for second starts on the data folder's socket; each asks `present` on the main loop with
// the asker's startup-notification id (empty when it had none). Call only while holding the folder's
// lock: a socket file left behind by an ended instance is replaced. The listener stops, and its file
// goes, when the object is destroyed.
class InstanceListener {
public:
    static std::unique_ptr<InstanceListener> listen(const std::filesystem::path& data_dir,
                                                    std::function<void(const std::string& startup_id)> present);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    InstanceListener() = default;
    GSocketService* service_ = nullptr;
    std::filesystem::path path_;
    std::function<void(const std::string&)> present_;
};

// Asks the instance listening on the data folder's socket to present its window; true once it has
// answered that it did. False when nothing listens there or no answer comes within a few seconds.
bool ask_running_instance_to_present(const std::filesystem::path& data_dir, const std::string& startup_id);

}  // namespace quillmark::desktop::shell
