#pragma once
// Strategies: named setups that trades carry in their `setup` text, stored in table `strategies`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

struct Strategy {
    std::string name;
    std::string description;
    std::vector<std::string> confluences;
    std::string color;
    std::string created;  // UTC, RFC 3339 with "+00:00"; set once
    std::vector<std::string> examples;  // pinned screenshot ids
};

// {name, description, confluences, color, created, examples}
Json strategy_to_json(const Strategy& strategy);
// The key two names are the same strategy under: Unicode-trimmed, full Unicode lower case.
std::string strategy_lookup_key(std::string_view name);
// Every strategy in the order it was first stored. A stored list that does not read is empty.
Result<std::vector<Strategy>> load_strategies(Database& db);

// The arguments of save_strategy; absent optionals are none.
struct StrategySave {
    std::string name;
    std::string description;
    std::vector<std::string> confluences;
    std::string color;
    std::optional<std::string> original_name;  // the strategy being edited; none for a new one
    std::optional<std::vector<std::string>> examples;  // none keeps the stored ones
};

// Creates, edits or renames a strategy (a rename retags the trades of the old name) in one transaction.
Status save_strategy_record(Database& db, const StrategySave& save);

// read_strategies: the JSON array of load_strategies
Result<Json> read_strategies(Database& db);
// save_strategy: {"success": true}
Result<Json> save_strategy(Database& db, const StrategySave& save);
// delete_strategy(name): {"success": true}, also when nothing matched; trades keep their setup
Result<Json> delete_strategy(Database& db, std::string_view name);

}  // namespace quillmark
