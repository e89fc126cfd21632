#pragma once
// The command router: the fixed table of command names and their handlers.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "command.h"

namespace quillmark::desktop {

using Handler = void (*)(CommandRequest);

// The largest request body a command takes, and the text it answers for a larger one. A transport
// that learns the size before the body (an HTTP Content-Length) refuses at once and never reads it.
struct BodyLimit {
    std::uint64_t bytes;
    std::string_view refusal;
};

struct CommandEntry {
    std::string_view name;
    Handler handler;
    BodyLimit body;
};

// Every command, once.
std::span<const CommandEntry> command_table();

// Hands the request to the handler of its exact name and answers true; an unknown name releases the
// request unanswered and answers false (the transport then says "Command {name} not found").
bool route_command(CommandRequest req);
// The body limit of the named command; none for a name the router does not know.
std::optional<BodyLimit> body_limit(std::string_view name);
// The body a name the router does not know may carry before it is refused unread.
inline constexpr std::uint64_t UNKNOWN_COMMAND_BODY = 1024 * 1024;
// The shell's entry to the router.
bool invoke_handler(CommandRequest req);

// The text a transport answers for a name the router did not recognise.
std::string command_not_found(std::string_view name);

}  // namespace quillmark::desktop
