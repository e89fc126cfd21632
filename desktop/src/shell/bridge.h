#pragma once
// What both transports share: the command bridge, the main-thread hop and the page-side bridge script.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "shell/desktop_platform.h"

namespace quillmark::desktop::shell {

// Runs `work` on the main thread: at once when called there, else queued to the main loop.
void on_main_thread(std::move_only_function<void()> work);

// The answer to a request whose body or reply the system has no memory for.
inline constexpr std::string_view NO_MEMORY_FOR_REQUEST = "Not enough memory for this request";

// One command call's answer as a transport sends it.
struct CommandAnswer {
    int status;  // 200 reply, 400 failure text, 404 unknown command, 413 body past the command's limit
    std::string content_type;
    std::string body;
    std::string_view encoding = {};  // empty, or DEFLATE_RAW when the body is deflated
};

// Builds the request from the call and routes it; `done` runs once, on the main thread.
// A body of type application/octet-stream, or one that is not JSON, travels as raw bytes. With
// `deflate` (the page can take a deflated reply), a large JSON reply is deflated where it was made.
// Every call is answered: when memory (or a thread) for escaping or deflating its reply is refused, the
// reply goes as it was made.
// A large body holds a share of the app's body budget until answered (refused at once past the bound):
// `admitted` when the transport took it already. `gone`, when given, is set by the transport once the
// caller has gone: a read still waiting its turn is then not done.
void dispatch_command(App& app, std::string name, std::string body, std::string_view content_type, bool deflate,
                      std::move_only_function<void(CommandAnswer)> done,
                      std::optional<BodyBudget::Ticket> admitted = std::nullopt, Responder::Gone gone = nullptr);

// The migration-error page as served after a failed start: the failure's own text rides along in a
// meta element ("quillmark-start-error"), attribute-escaped, for the page to show as text.
std::string with_start_error(std::string page, std::string_view reason);

// The page-side bridge (frontend/bridge.js after a line of launch values), injected before any page
// script runs. `token` is empty in the window.
std::string bridge_script(std::string_view token);
// The command a "/ipc/<name>" path names, percent-escapes undone.
std::string command_name(std::string_view path);

// QUILLMARK_TRACE set: each command is logged as "[command] {name} taken" on stderr once it has its
// place in the command order, its answer as "[command] {name} {status}", and the page logs
// "[page] {name} answered" to its console when the answer reaches it.
bool tracing();

}  // namespace quillmark::desktop::shell
