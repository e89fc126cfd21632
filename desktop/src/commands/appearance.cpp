// The appearance commands.
#include "commands/commands.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// pick_backdrop_image: no arguments; a task (the file dialog must not hold up the main thread).
void pick_backdrop_image(CommandRequest req) { not_available_task(std::move(req), true); }

}  // namespace quillmark::desktop::commands
