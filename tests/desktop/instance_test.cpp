// One window per data folder: a second start reaches the running instance through the folder's socket
// and asks it to come to the front; where nothing answers there, the second start is told so.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/instance.h"
#include "shell/window_background.h"
#include "temp_folder.h"

namespace quillmark::desktop::shell {
namespace {

namespace fs = std::filesystem;
using quillmark::testing::TempFolder;

// Runs the second start on a thread of its own while this thread turns the main loop, as the running
// window's would; answers whether the running instance said it presented its window.
bool ask_while_running(const fs::path& data, const std::string& startup_id) {
    auto asked = std::async(std::launch::async, [&] { return ask_running_instance_to_present(data, startup_id); });
    while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return asked.get();
}

TEST(Instance, a_second_start_asks_the_running_instance_to_present_its_window) {
    TempFolder folder;
    std::vector<std::string> presented;
    auto listener = InstanceListener::listen(folder.path(), [&](const std::string& id) { presented.push_back(id); });
    ASSERT_TRUE(listener);
    EXPECT_TRUE(ask_while_running(folder.path(), ""));
    EXPECT_TRUE(ask_while_running(folder.path(), "quillmark-42_TIME1234"));
    // Spaces and control characters never reach the window system.
    EXPECT_TRUE(ask_while_running(folder.path(), "a b\tc"));
    EXPECT_EQ(presented, (std::vector<std::string>{"", "quillmark-42_TIME1234", "abc"}));
}

TEST(Instance, a_socket_file_left_by_an_ended_instance_is_replaced) {
    TempFolder folder;
    {
        auto ended = InstanceListener::listen(folder.path(), [](const std::string&) {});
        ASSERT_TRUE(ended);
    }
    EXPECT_FALSE(fs::exists(instance_socket_path(folder.path())));
    // A crash leaves the file behind with nothing listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX};
    instance_socket_path(folder.path()).native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(ask_running_instance_to_present(folder.path(), ""));

    int presented = 0;
    auto listener = InstanceListener::listen(folder.path(), [&](const std::string&) { ++presented; });
    ASSERT_TRUE(listener);
    EXPECT_TRUE(ask_while_running(folder.path(), ""));
    EXPECT_EQ(presented, 1);
}

TEST(Instance, nothing_listening_or_a_stranger_on_the_socket_is_no_answer) {
    TempFolder folder;
    EXPECT_FALSE(ask_running_instance_to_present(folder.path(), ""));  // no socket file at all
    // A socket path longer than the system takes can neither be listened on nor asked.
    const fs::path deep = folder.path() / std::string(120, 'd');
    fs::create_directories(deep);
    EXPECT_FALSE(InstanceListener::listen(deep, [](const std::string&) {}));
    EXPECT_FALSE(ask_running_instance_to_present(deep, ""));
}

TEST(Instance, a_request_that_is_not_a_present_is_answered_with_nothing) {
    TempFolder folder;
    int presented = 0;
    auto listener = InstanceListener::listen(folder.path(), [&](const std::string&) { ++presented; });
    ASSERT_TRUE(listener);
    for (const std::string request : {"quit\n", "presentx\n", "\n"}) {
        auto answer = std::async(std::launch::async, [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{.sun_family = AF_UNIX};
            instance_socket_path(folder.path()).native().copy(address.sun_path, sizeof address.sun_path - 1);
            std::string got;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
                char buffer[64];
                ssize_t n;
                while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
            }
            ::close(fd);
            return got;
        });
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(answer.get(), "") << request;
    }
    EXPECT_EQ(presented, 0);
}

TEST(WindowBackground, only_a_six_digit_hex_colour_is_taken) {
    const struct {
        const char* given;
        std::optional<std::string> taken;
    } cases[] = {
        {"#030507", "#030507"}, {"#F0F4F8", "#f0f4f8"}, {"#fff", std::nullopt}, {"030507", std::nullopt},
        {"#03050g", std::nullopt}, {"#0305070", std::nullopt}, {"red", std::nullopt}, {"", std::nullopt},
        {"rgb(0,0,0)", std::nullopt}, {"#030507;}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(window_background_colour(c.given), c.taken) << c.given;
}

TEST(WindowBackground, the_kept_colour_comes_back_and_anything_else_gives_the_dark_default) {
    TempFolder folder;
    EXPECT_EQ(load_window_background(folder.path()), DEFAULT_WINDOW_BACKGROUND);  // first start
    ASSERT_TRUE(save_window_background(folder.path(), "#f0f4f8"));
    EXPECT_EQ(load_window_background(folder.path()), "#f0f4f8");
    std::ofstream(folder.path() / "window-background") << "#f0f4f8; background-image: url(x)";
    EXPECT_EQ(load_window_background(folder.path()), DEFAULT_WINDOW_BACKGROUND);
    EXPECT_FALSE(save_window_background(folder.path() / "missing", "#f0f4f8"));
}

}  // namespace
}  // namespace quillmark::desktop::shell
