/*
 * Loads, validates, saves and deletes strategy records, and keeps the trades in step when a
 * strategy is renamed. Rows are found by a lookup key, the trimmed and lower-cased name, so names
 * that differ in case or outer white space address the same row. A save reads the stored list,
 * checks the cleaned input, then replaces the row and retags trades inside one transaction.
 * Confluences and examples are stored as JSON lists of texts. The functions at the end wrap these
 * steps into JSON replies.
 */
#include "quillmark/control_characters.h"
#include "quillmark/strategies.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "quillmark/text.h"

namespace quillmark {

namespace {

constexpr std::size_t DESCRIPTION_LIMIT = 2000;
constexpr std::size_t EXAMPLES_LIMIT = 6;

// A stored JSON list of texts, or none when the text is not one.
std::optional<std::vector<std::string>> read_text_list(std::string_view text) {
    // Both failures give none: text that does not parse and JSON that is not an array. An empty
    // array is a valid, empty list.
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<std::string> items;
    items.reserve(parsed->size());
    for (const auto& item : *parsed) {
        // One entry of another type rejects the whole list, so ["a", 1] gives none rather than
        // ["a"].
        if (!item.is_string()) return std::nullopt;
        items.push_back(item.get<std::string>());
    }
    return items;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The colour is drawn into style attributes, so only a plain hex colour (or none) is kept.
bool is_strategy_color(std::string_view color) {
    if (color.empty()) return true;
    if (color.front() != '#') return false;
    std::string_view digits = color.substr(1);
    // The counts are the CSS hex forms: #rgb, #rgba, #rrggbb and #rrggbbaa. A lone "#" leaves zero
    // digits and fails here.
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return false;
    return std::all_of(digits.begin(), digits.end(), is_hex_digit);
}

// Blank entries and exact repeats dropped, first occurrences kept as sent.
std::vector<std::string> clean_examples(const std::vector<std::string>& examples) {
    std::vector<std::string> kept;
    for (const auto& example : examples) {
        // Trimming serves only the blank test. The entry is kept untrimmed, so "a" and "a " count
        // as two different examples.
        if (trim_unicode(example).empty()) continue;
        if (std::find(kept.begin(), kept.end(), example) != kept.end()) continue;
        kept.push_back(example);
    }
    return kept;
}

// Every trade whose setup, trimmed of Unicode white space, is exactly `old_name` now carries `new_name`.
Status retag_trades(Database& db, const std::string& old_name, const std::string& new_name) {
    // The matching rows are gathered first and updated afterwards, so the table is not changed
    // while the SELECT is still stepping through it.
    std::vector<std::int64_t> rows;
    QM_TRY(db.query("SELECT row_index,setup FROM trades", {}, [&](const Row& row) -> Status {
        // The comparison runs here rather than in SQL because the trim must follow Unicode white
        // space. Case matters: a setup "breakout" is not touched when the old name is "Breakout".
        if (trim_unicode(row.text_view(1)) == old_name) rows.push_back(row.get_int(0));
        return {};
    }));
    for (std::int64_t row_index : rows)
        QM_TRY(db.execute("UPDATE trades SET setup=?1 WHERE row_index=?2", {new_name, row_index}));
    return {};
}

Json success_reply() {
    Json reply = Json::object();
    reply["success"] = true;
    return reply;
}

}  // namespace

Json strategy_to_json(const Strategy& strategy) {
    Json object = Json::object();
    object["name"] = strategy.name;
    object["description"] = strategy.description;
    object["confluences"] = strategy.confluences;
    object["color"] = strategy.color;
    object["created"] = strategy.created;
    object["examples"] = strategy.examples;
    return object;
}

// Every lookup_name written or searched in these functions comes from here. " Breakout " and
// "breakout" both give "breakout". Changing the folding would stop stored keys from matching.
std::string strategy_lookup_key(std::string_view name) { return to_lower_unicode(trim_unicode(name)); }

// The rowid order is the display order, which is why a save puts an edited strategy back under its
// old rowid.
Result<std::vector<Strategy>> load_strategies(Database& db) {
    std::vector<Strategy> strategies;
    QM_TRY(db.query("SELECT name,description,confluences,color,created,examples FROM strategies ORDER BY rowid", {},
                    [&](const Row& row) -> Status {
                        Strategy strategy;
                        strategy.name = row.get_text(0);
                        strategy.description = row.get_text(1);
                        // One unreadable list must not fail every reader of strategies: it reads as empty.
                        if (auto confluences = read_text_list(row.text_view(2))) {
                            strategy.confluences = std::move(*confluences);
                        } else {
                            std::fprintf(stderr, "[strategies] confluences of \"%s\" are not a list of texts; read as empty\n",
                                         strategy.name.c_str());
                        }
                        strategy.color = row.get_text(3);
                        strategy.created = row.get_text(4);
                        strategy.examples = read_text_list(row.text_view(5)).value_or(std::vector<std::string>{});
                        strategies.push_back(std::move(strategy));
                        return {};
                    }));
    return strategies;
}

// Validation comes before the transaction, so rejected input writes nothing. An absent original
// name means a new strategy; a present one means an edit of that strategy.
Status save_strategy_record(Database& db, const StrategySave& save) {
    // An edit looks up the row by its former name, since save.name may already be the new one.
    std::string old_key = strategy_lookup_key(save.original_name ? *save.original_name : save.name);
    QM_TRY_ASSIGN(strategies, load_strategies(db));
    auto matched = std::find_if(strategies.begin(), strategies.end(),
                                [&](const Strategy& s) { return strategy_lookup_key(s.name) == old_key; });
    // Examples left out of the request keep the stored ones, whereas an empty list that was sent
    // clears them.
    std::vector<std::string> examples = save.examples ? *save.examples
                                        : matched != strategies.end() ? matched->examples
                                                                      : std::vector<std::string>{};

    std::string name = trim_unicode(save.name);
    if (name.empty()) return validation_error("Name required");
    if (holds_control_character(name)) return validation_error("Strategy names cannot hold control characters");
    std::string description = trim_unicode(save.description);
    // The limit counts characters after trimming, so outer white space does not use up the
    // allowance.
    if (char_count(description) > DESCRIPTION_LIMIT)
        return validation_error(fmt::format("A strategy description can be up to {} characters", DESCRIPTION_LIMIT));
    if (holds_control_beyond_line_breaks(description))
        return validation_error("Strategy descriptions cannot hold control characters");
    // Cleaning precedes the count: seven examples with one repeat become six and pass.
    examples = clean_examples(examples);
    if (examples.size() > EXAMPLES_LIMIT) return validation_error(fmt::format("Pin up to {} examples", EXAMPLES_LIMIT));
    if (!is_strategy_color(save.color)) return validation_error("Choose a strategy colour such as #30d158");

    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    std::optional<std::int64_t> row_id;
    std::string created;
    // At most the row under old_key matters: it refuses a new strategy, or hands an edit its
    // creation time and rowid.
    QM_TRY(db.query("SELECT name,created,rowid FROM strategies WHERE lookup_name=?1", {old_key}, [&](const Row& row) -> Status {
        // A new strategy under a taken name would silently replace the stored one.
        if (!save.original_name)
            return validation_error(fmt::format("A strategy called \"{}\" already exists", row.get_text(0)));
        created = row.get_text(1);
        row_id = row.get_int(2);
        return {};
    }));
    // An edited row is deleted and inserted again below, keeping its creation time. Without a
    // match the strategy counts as created now.
    if (row_id) {
        QM_TRY(db.execute("DELETE FROM strategies WHERE rowid=?1", {*row_id}));
    } else {
        created = utc_now_rfc3339();
    }
    // With no row_id the rowid is bound as null and SQLite assigns one, normally placing the new
    // strategy last.
    QM_TRY(db.execute(
        "INSERT INTO strategies(rowid,name,lookup_name,description,confluences,color,created,examples) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
        {row_id, name, strategy_lookup_key(name), description, dump_json(Json(save.confluences)), save.color, created,
         dump_json(Json(examples))}));
    if (save.original_name) {
        std::string old_name = trim_unicode(*save.original_name);
        // Names are compared as written, not by key, so changing "breakout" to "Breakout" still
        // retags the trades although the lookup key stays the same.
        if (old_name != name) QM_TRY(retag_trades(db, old_name, name));
    }
    return tx.commit();
}

Result<Json> read_strategies(Database& db) {
    QM_TRY_ASSIGN(strategies, load_strategies(db));
    Json list = Json::array();
    for (const auto& strategy : strategies) list.push_back(strategy_to_json(strategy));
    return list;
}

Result<Json> save_strategy(Database& db, const StrategySave& save) {
    QM_TRY(save_strategy_record(db, save));
    return success_reply();
}

// Deleting a name that matches no row also reports success. Trades keep their setup text, as this
// touches the strategies table alone.
Result<Json> delete_strategy(Database& db, std::string_view name) {
    QM_TRY(execute_with_text(db, "DELETE FROM strategies WHERE lookup_name=?1", strategy_lookup_key(name)));
    return success_reply();
}

}  // namespace quillmark
