// The appearance commands.
#include "commands/commands.h"
#include "glue.h"

namespace quillmark::desktop::commands {

// pick_backdrop_image: no arguments; a task (the file dialog must not hold up the main thread).
void pick_backdrop_image(CommandRequest req) { not_available_task(std::move(req), true); }

}  // namespace quillmark::desktop::commands
