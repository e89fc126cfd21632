#include "handler_helpers.h"

#include <charconv>
#include <cmath>

namespace quillmark::desktop {

namespace {
// How long a call waits for the open it asked for once another program has let go of the journal file.
constexpr auto OPEN_PATIENCE = std::chrono::milliseconds(1000);
}  // namespace


std::string kind_mismatch(const Json& value, std::string_view expected) {
    return json_type_error(value, expected).message();
}

std::expected<std::int64_t, std::string> ArgKind<std::int64_t>::read(const Json& v, std::string_view) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", n));
        }
        return static_cast<std::int64_t>(n);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::unexpected(kind_mismatch(v, "i64"));
}

std::expected<std::uint32_t, std::string> ArgKind<std::uint32_t>::read(const Json& v, std::string_view) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected u32", n));
        }
        return static_cast<std::uint32_t>(n);
    }
    if (v.is_number_integer()) {
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected u32", v.get<std::int64_t>()));
    }
    return std::unexpected(kind_mismatch(v, "u32"));
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::expected<std::optional<double>, std::string> optional_number_arg(const CommandRequest& req, std::string_view key) {
    return decode_arg(req, opt_number(key));
}

std::expected<std::optional<std::vector<std::string>>, std::string> parse_string_list_arg(const CommandRequest& req,
                                                                                        std::string_view key) {
    return decode_arg(req, opt_text_list(key));
}

std::string missing_state(std::string_view command) {
    return fmt::format(
        "state not managed for field `state` on command `{}`. The application state must be registered before "
        "this command is used.",
        command);
}

std::expected<std::shared_ptr<AppState>, std::string> lookup_state(const CommandRequest& req) {
    auto state = req.app ? req.app->state() : nullptr;
    if (state) return state;
    // The journal file is held by another program: the call asks for the open to be tried again now,
    // and waits briefly for that try, so that the first call after the other program lets go finds the
    // journal open. While the file is still held, the try ends at once.
    if (req.app && req.app->awaited_state()) {
        if (auto opened = req.app->open_state_now(OPEN_PATIENCE)) return opened;
        if (auto waiting = req.app->awaited_state()) return std::unexpected(std::move(*waiting));
        if (auto opened = req.app->state()) return opened;
    }
    return std::unexpected(missing_state(req.name));
}

std::expected<std::filesystem::path, std::string> downloads_folder(const CommandRequest& req) {
    auto folder = req.app->platform().downloads_folder();
    if (!folder) return std::unexpected(std::string("The Downloads folder could not be found"));
    return *folder;
}

void send_command_reply(Responder& responder, Reply reply) {
    if (!reply) return responder.reject(std::move(reply).error());
    responder.resolve(dump_json(*reply));
}

Reply message_error_reply(std::string text) { return std::unexpected(std::move(text)); }

std::optional<std::string> repeated_member_within(const std::vector<RepeatedMember>& repeats, std::string_view key) {
    if (repeats.empty()) return std::nullopt;
    const std::string path = "/" + std::string(key);
    for (const auto& repeat : repeats)
        if (repeat.object_path == path || repeat.object_path.starts_with(path + "/"))
            return fmt::format("duplicate field `{}`", shortened_text(repeat.name));
    return std::nullopt;
}

void CommandRequest::answer(Reply reply) { send_command_reply(responder, std::move(reply)); }

void run_as_task(CommandRequest req, std::move_only_function<void(CommandRequest)> work) {
    App* app = req.app;
    app->run_task([req = std::move(req), work = std::move(work)]() mutable { work(std::move(req)); });
}

void run_in_order(CommandRequest req, Access access, std::move_only_function<void(CommandRequest)> work) {
    App* app = req.app;
    const bool writes = access == Access::Writes;
    app->run_in_order([req = std::move(req), work = std::move(work), writes]() mutable {
        // A read whose caller went while it waited its turn is not done: its reply would reach no one,
        // and the commands behind it would wait for it. The responder answers it as unanswered.
        if (!writes && req.responder.caller_gone()) return;
        work(std::move(req));
    }, writes);
}

}  // namespace quillmark::desktop
