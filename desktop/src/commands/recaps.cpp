// The recap commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"

namespace quillmark::desktop::commands {

// list_recaps: query (RecapQuery?)
void list_recaps(CommandRequest req) { not_available(std::move(req), Arg<std::optional<RecapQuery>>{"query"}); }
// read_recap: period (text), periodKey (text)
void read_recap(CommandRequest req) { not_available(std::move(req), text("period"), text("periodKey")); }
// save_recap: recap (Recap)
void save_recap(CommandRequest req) { not_available(std::move(req), record("recap", "Recap")); }
// delete_recap: period (text), periodKey (text)
void delete_recap(CommandRequest req) { not_available(std::move(req), text("period"), text("periodKey")); }
// read_recap_card: period (text), periodKey (text)
void read_recap_card(CommandRequest req) { not_available(std::move(req), text("period"), text("periodKey")); }

}  // namespace quillmark::desktop::commands
