// The recap commands.
#include "commands/commands.h"
#include "commands/records.h"
#include "handler_helpers.h"
#include "quillmark/recap_view.h"
#include "quillmark/recaps.h"
#include "quillmark/showcase.h"

namespace quillmark::desktop::commands {

// list_recaps: query (RecapQuery?)
void list_recaps(CommandRequest req) {
    // Without a query the list keeps the defaults of RecapListQuery.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::optional<RecapQuery>& query) {
        RecapListQuery list;
        // Copies the command layer's record into the core's by position. For example, {"period":
        // "weekly", "offset": 20} gives the period weekly, no search text, offset 20 and no limit.
        // query->query is the search text inside the argument of the same name.
        if (query) list = {query->period, query->query, query->offset, query->limit};
        return quillmark::list_recaps(guarded.conn, list, &held_trades(guarded));
    }, Arg<std::optional<RecapQuery>>{"query"});
}
// read_recap: period (text), periodKey (text)
void read_recap(CommandRequest req) {
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::string& period,
                                         const std::string& period_key) {
        return quillmark::read_recap(guarded.conn, period, period_key, local_now(), &held_trades(guarded));
    }, text("period"), text("periodKey"));
}
// save_recap: recap (Recap); `written` is stamped with the computer's local date
void save_recap(CommandRequest req) {
    // The recap is decoded by its core reader, and check_recap is given to the runner apart from
    // the save, as the daily journal's check is.
    run_checked_with_database(std::move(req), quillmark::check_recap, [](Database& db, const Recap& recap) {
        return quillmark::save_recap(db, recap, local_today());
    }, Arg<Recap>{"recap", "Recap"});
}

// delete_recap: period (text), periodKey (text)
void delete_recap(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::string& period, const std::string& period_key) {
        return quillmark::delete_recap(db, period, period_key);
    }, text("period"), text("periodKey"));
}
// read_recap_card: period (text), periodKey (text)
void read_recap_card(CommandRequest req) {
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const std::string& period,
                                         const std::string& period_key) {
        return quillmark::read_recap_card(guarded.conn, period, period_key, local_now(), &held_trades(guarded));
    }, text("period"), text("periodKey"));
}

// read_recap_cards: cards (JSON list of {period, periodKey})
void read_recap_cards(CommandRequest req) {
    // The cards stay raw JSON, so the shape of each entry is for the core function to read.
    // local_now() is taken once, so all the cards of one reply are worked out for the same moment.
    run_reading_state(std::move(req), [](AppState::Guarded& guarded, const Json& cards) {
        return quillmark::read_recap_cards(guarded.conn, cards, local_now(), &held_trades(guarded));
    }, json("cards"));
}

}  // namespace quillmark::desktop::commands
