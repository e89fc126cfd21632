#pragma once
// The command router: the fixed table of command names and their handlers.
#include <span>
#include <string_view>

#include "command.h"

namespace quillmark::desktop {

using Handler = void (*)(CommandRequest);

struct CommandEntry {
    std::string_view name;
    Handler handler;
};

// Every command, once.
std::span<const CommandEntry> command_table();

// Hands the request to the handler of its exact name and answers true; an unknown name releases the
// request unanswered and answers false (the transport then says "Command {name} not found").
bool route_command(CommandRequest req);
// The shell's entry to the router.
bool invoke_handler(CommandRequest req);

// The text a transport answers for a name the router did not recognise.
std::string command_not_found(std::string_view name);

}  // namespace quillmark::desktop
