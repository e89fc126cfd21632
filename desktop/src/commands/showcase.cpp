// The experience-point, achievement and showcase commands.
#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/showcase.h"
#include "quillmark/showcase_progress.h"

namespace quillmark::desktop::commands {

// sync_xp: kinds (text list?); none or an empty list means every kind. Calls for the same kinds that
// overlap share one computation; the awards it reports as fresh are shown once, to the first caller,
// and the others hear what a call right after it would hear: the same experience, nothing fresh.
void sync_xp(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, opt_text_list("kinds"));
    if (!args) return req.fail(args.error());
    auto kinds = std::get<0>(*args).value_or(std::vector<std::string>{});
    std::string key = dump_json(Json(kinds));
    SharedCalls& shared = req.app->shared_calls();
    const std::uint64_t writes_issued = req.app->writes_issued();
    if (shared.join(key, writes_issued, req.responder)) return;
    // The call becomes the next write, or a later one when a task hands a write over meanwhile: a caller
    // that joins it at this number still hears a reply made after every write handed over before it.
    const std::uint64_t number = writes_issued + 1;
    shared.open(key, number);
    run_in_order(std::move(req), Access::Writes, [state = std::move(*state), kinds = std::move(kinds),
                                                  key = std::move(key), number](CommandRequest req) {
        Reply reply = state->with_lock([&](AppState::Guarded& guarded) {
            return quillmark::sync_xp(guarded.conn, kinds, showcase_clock_now(), &held_trades(guarded));
        });
        std::vector<Responder> joined = req.app->shared_calls().close(key, number);
        if (!joined.empty()) {
            Reply later = reply;
            if (later) {
                (*later)["before"] = (*later)["xp"];
                (*later)["fresh"] = Json::array();
            }
            for (auto& responder : joined) send_command_reply(responder, later);
        }
        req.answer(std::move(reply));
    });
}
// read_achievements: no arguments
void read_achievements(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& guarded) {
        return quillmark::read_achievements(guarded.conn, showcase_clock_now(), &held_trades(guarded));
    });
}
// mark_achievements_seen: ids (text list)
void mark_achievements_seen(CommandRequest req) {
    run_with_database(std::move(req), [](Database& db, const std::vector<std::string>& ids) {
        return quillmark::mark_achievements_seen(db, ids);
    }, text_list("ids"));
}
// read_showcase: no arguments
void read_showcase(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& guarded) {
        return quillmark::read_showcase(guarded.conn, showcase_clock_now(), &held_trades(guarded));
    });
}
// add_to_showcase: rowIndex (integer), kind (text), settings (JSON), note (text?)
void add_to_showcase(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& guarded, std::int64_t row_index, const std::string& kind,
                                      const Json& settings, const std::optional<std::string>& note) {
        return quillmark::add_to_showcase(guarded.conn, row_index, kind, settings, note.value_or(""),
                                          showcase_clock_now(), &held_trades(guarded));
    }, integer("rowIndex"), text("kind"), json("settings"), opt_text("note"));
}
// add_day_to_showcase: date (text)
void add_day_to_showcase(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& guarded, const std::string& date) {
        return quillmark::add_day_to_showcase(guarded.conn, date, showcase_clock_now(), &held_trades(guarded));
    }, text("date"));
}
// update_showcase_card: id (text), pinned (boolean?), note (text?), settings (JSON?)
void update_showcase_card(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& guarded, const std::string& id,
                                      const std::optional<bool>& pinned, const std::optional<std::string>& note,
                                      const std::optional<Json>& settings) {
        return quillmark::update_showcase_card(guarded.conn, id, CardChanges{pinned, note, settings},
                                               showcase_clock_now(), &held_trades(guarded));
    }, text("id"), opt_boolean("pinned"), opt_text("note"), opt_json("settings"));
}
// remove_showcase_card: id (text)
void remove_showcase_card(CommandRequest req) {
    run_with_state(std::move(req), [](AppState::Guarded& guarded, const std::string& id) {
        return quillmark::remove_showcase_card(guarded.conn, id, showcase_clock_now(), &held_trades(guarded));
    }, text("id"));
}
// export_image: fileName (text), dataUrl (text); a PNG written to the Downloads folder. The lock is
// only checked: the image is decoded and written without holding it.
void export_image(CommandRequest req) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto args = decode(req, text("fileName"), text("dataUrl"));
    if (!args) return req.fail(args.error());
    if ((*state)->poisoned()) return req.fail(DATABASE_BUSY);
    // A missing folder is the writer's own failure, reported after the image has been checked.
    auto downloads = downloads_folder(req).value_or(std::filesystem::path{});
    auto& [file_name, data_url] = *args;
    req.answer(to_reply(quillmark::export_image(downloads, file_name, data_url)));
}

}  // namespace quillmark::desktop::commands
