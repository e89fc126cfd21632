// Any body sent to any command of the router's table, read as the transports read it (JSON, else raw
// bytes), is answered exactly once and never crashes the command layer. The first byte picks the
// command; the rest is the body. The commands run on a real database in a temporary folder.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app.h"
#include "command.h"
#include "quillmark/migration_backup.h"
#include "router.h"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using namespace quillmark::desktop;

// Commands that reach the network are left out: a fuzzer must not depend on it.
const std::set<std::string_view> LEFT_OUT = {"check_update", "install_update", "send_feedback"};

// Temporary folders for everything; nothing is opened and no dialog is shown.
class QuietPlatform : public Platform {
public:
    fs::path root;
    std::optional<fs::path> data_folder() override { return root / "data"; }
    std::optional<fs::path> downloads_folder() override { return root / "Downloads"; }
    std::expected<void, std::string> open_in_shell(const std::string&) override { return {}; }
    std::expected<void, std::string> show_file_in_folder(const fs::path&) override { return {}; }
    std::optional<fs::path> pick_file(const std::string&, const std::string&, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::expected<void, std::string> show_migration_error_page(std::string_view) override { return {}; }
    void emit(std::string_view, const Json&) override {}
    void quit() override {}
};

struct Harness {
    QuietPlatform platform;
    std::unique_ptr<App> app;
    std::vector<std::string_view> commands;

    Harness() {
        platform.root = fs::temp_directory_path() / ("quillmark-fuzz-commands-" + std::to_string(::getpid()));
        fs::create_directories(platform.root / "data");
        fs::create_directories(platform.root / "Downloads");
        auto conn = open_and_migrate_database(platform.root / "data" / "quillmark.sqlite3");
        if (!conn) std::abort();
        app = std::make_unique<App>(platform);
        app->register_state(std::make_shared<AppState>(platform.root / "data", std::move(*conn)));
        for (const auto& entry : command_table())
            if (!LEFT_OUT.contains(entry.name)) commands.push_back(entry.name);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size == 0) return 0;
    const std::string name(harness.commands[data[0] % harness.commands.size()]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    CommandBody body = Json::object();
    if (!text.empty()) {
        if (auto value = parse_json(text)) {
            body = std::move(*value);
        } else {
            body = RawBody{text};
        }
    }
    auto answers = std::make_shared<int>(0);
    auto settled = std::make_shared<std::promise<void>>();
    auto future = settled->get_future();
    Responder responder([answers, settled](bool, std::string) {
        if (++*answers == 1) settled->set_value();
    });
    if (!route_command(CommandRequest{name, std::move(body), harness.app.get(), std::move(responder)})) std::abort();
    // Task commands answer from a worker; every command answers once.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) std::abort();
    if (*answers != 1) std::abort();
    return 0;
}
