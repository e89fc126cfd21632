// Reinterpreting an account's stored trade times in another file zone, and its undo.
//
// The undo records live in the setting `timeShiftUndo`: one record per account ({account, zone,
// previousZone, trades}), the most recent last. A single record is stored as the object itself, more
// than one as an array. Reinterpreting an account that already has a record keeps that record's
// earliest times and zone for every trade that still holds what the record's reinterpretation wrote,
// so an undo returns to the times before the first reinterpretation; a trade edited since then starts
// from its edited times, which become its saved times.
#include <map>

#include "quillmark/accounts.h"
#include "quillmark/timezones.h"

namespace quillmark {

namespace {

constexpr const char* UNDO_KEY = "timeShiftUndo";

struct SavedTimes {
    TradeTimes before;
    // The zone the saved times were read in, when it is not the record's previous zone: a trade edited
    // between two reinterpretations is saved with its edited times, read in the account's zone of then.
    std::optional<std::string> zone;
};

struct StoredTimes {
    std::optional<std::string> date, entry_time, exit_time;
};

Result<std::optional<std::string>> read_undo_text(Database& db) {
    return db.query_text("SELECT value FROM settings WHERE key=?1", {UNDO_KEY});
}

// Every stored record, oldest first; an unreadable value gives none.
std::vector<Json> undo_records(const std::optional<std::string>& text) {
    if (!text) return {};
    auto parsed = parse_json(*text);
    if (!parsed) return {};
    if (parsed->is_array()) return std::vector<Json>(parsed->begin(), parsed->end());
    if (parsed->is_object()) return {std::move(*parsed)};
    return {};
}

Status store_undo_records(Database& db, const std::vector<Json>& records) {
    if (records.empty()) {
        QM_TRY(db.execute("DELETE FROM settings WHERE key=?1", {UNDO_KEY}));
        return {};
    }
    Json value = records.size() == 1 ? records.front() : Json(records);
    QM_TRY(db.execute("INSERT INTO settings VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                      {UNDO_KEY, dump_json(value)}));
    return {};
}

// The readable entries of a record's `trades`: [rowIndex, date, entryTime, exitTime], and the zone of
// the saved times as a fifth element where they were not read in the record's previous zone.
std::map<std::int64_t, SavedTimes> saved_trades(const Json& record) {
    std::map<std::int64_t, SavedTimes> out;
    if (!record.is_object()) return out;
    auto list = record.find("trades");
    if (list == record.end() || !list->is_array()) return out;
    for (const Json& entry : *list) {
        if (!entry.is_array() || entry.size() < 4) continue;
        const Json& row = entry[0];
        bool whole = row.is_number_integer() &&
                     (!row.is_number_unsigned() || row.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
        if (!whole || !entry[1].is_string() || !entry[2].is_string() || !entry[3].is_string()) continue;
        SavedTimes saved{{entry[1].get<std::string>(), entry[2].get<std::string>(), entry[3].get<std::string>()}, {}};
        if (entry.size() > 4 && entry[4].is_string()) saved.zone = entry[4].get<std::string>();
        out.insert_or_assign(row.get<std::int64_t>(), std::move(saved));
    }
    return out;
}

Json trades_json(const std::map<std::int64_t, SavedTimes>& trades) {
    Json list = Json::array();
    for (const auto& [row, saved] : trades) {
        Json entry{row, saved.before.date, saved.before.entry_time, saved.before.exit_time};
        if (saved.zone) entry.push_back(*saved.zone);
        list.push_back(std::move(entry));
    }
    return list;
}

// A stored zone text as a zone; none or an unreadable text counts as this computer's zone, in which
// case the stored times are the file times.
FileZone zone_or_local(const Json& text) {
    if (!text.is_string()) return FileZone{};
    auto parsed = parse_file_zone(text.get<std::string>());
    return parsed ? *parsed : FileZone{};
}

// Stored wall times of this computer as the wall times of the zone they were converted from.
TradeTimes file_times(const TradeTimes& stored, const FileZone& zone) {
    return TradeTimes{local_time_to_file(stored.date, zone), local_time_to_file(stored.entry_time, zone),
                      local_time_to_file(stored.exit_time, zone)};
}

}  // namespace

Result<Json> reinterpret_account_times(Database& db, std::string_view account_id, std::string_view zone_text) {
    QM_TRY_ASSIGN(zone, parse_file_zone(zone_text));
    if (zone.kind == FileZone::Kind::Local) return validation_error("Choose the time zone the trades were written in");
    if (account_id.empty() || account_id == "all") return validation_error("That account no longer exists");
    QM_TRY_ASSIGN(exists, account_exists(db, account_id));
    if (!exists) return validation_error("That account no longer exists");

    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY_ASSIGN(previous_zone, account_file_zone(db, account_id));
    QM_TRY_ASSIGN(undo_text, read_undo_text(db));
    std::vector<Json> records = undo_records(undo_text);

    // An earlier reinterpretation of this account left the trades' times from before it, the zone they
    // were read in and the zone it read them as; that record is merged into the new one.
    std::map<std::int64_t, SavedTimes> earlier;
    Json record_previous = previous_zone ? Json(*previous_zone) : Json(nullptr);
    FileZone earlier_target;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (!it->is_object() || it->value("account", Json()) != Json(std::string(account_id))) continue;
        earlier = saved_trades(*it);
        record_previous = it->value("previousZone", Json());
        earlier_target = zone_or_local(it->value("zone", Json()));
        records.erase(it);
        break;
    }
    // Stored times were converted from the account's current zone: read them back as file times first.
    FileZone current = zone_or_local(previous_zone ? Json(*previous_zone) : Json(nullptr));
    FileZone earlier_zone = zone_or_local(record_previous);

    struct Change {
        std::int64_t row_index;
        StoredTimes stored;
        TradeTimes converted;
    };
    std::vector<Change> changes;
    std::map<std::int64_t, SavedTimes> saved;
    QM_TRY(db.query("SELECT row_index,date_time,entry_time,exit_time FROM trades WHERE account_id=?1 ORDER BY row_index",
                    {account_id}, [&](const Row& row) -> Status {
                        std::int64_t row_index = row.get_int(0);
                        StoredTimes stored{row.get_opt_text(1), row.get_opt_text(2), row.get_opt_text(3)};
                        TradeTimes now{stored.date.value_or(""), stored.entry_time.value_or(""),
                                       stored.exit_time.value_or("")};
                        // The saved times are the exact starting point while the trade still holds what
                        // the earlier reinterpretation wrote from them; after an edit by hand the trade
                        // starts from its current times, which become its saved times.
                        std::optional<TradeTimes> file;
                        if (auto it = earlier.find(row_index); it != earlier.end()) {
                            const FileZone saved_zone =
                                it->second.zone ? zone_or_local(Json(*it->second.zone)) : earlier_zone;
                            TradeTimes read = file_times(it->second.before, saved_zone);
                            TradeTimes written = read;
                            convert_trade_times(written, earlier_target);
                            if (written == now) {
                                file = std::move(read);
                                saved.emplace(row_index, std::move(it->second));
                            }
                        }
                        bool from_current = !file;
                        if (from_current) file = file_times(now, current);
                        convert_trade_times(*file, zone);
                        if (*file == now) return {};
                        if (from_current) {
                            std::optional<std::string> read_in;
                            if (current != earlier_zone) read_in = file_zone_name(current);
                            saved.emplace(row_index, SavedTimes{now, std::move(read_in)});
                        }
                        changes.push_back({row_index, std::move(stored), std::move(*file)});
                        return {};
                    }));

    for (const auto& change : changes) {
        // A field the conversion left alone keeps its stored value (a NULL stays NULL).
        auto keep_or = [](const std::optional<std::string>& stored, const std::string& after) -> SqlParam {
            if (stored.value_or("") == after) return SqlParam(stored);
            return SqlParam(after);
        };
        const TradeTimes& after = change.converted;
        QM_TRY(db.execute("UPDATE trades SET date_time=?1,entry_time=?2,exit_time=?3 WHERE row_index=?4",
                          {keep_or(change.stored.date, after.date),
                           keep_or(change.stored.entry_time, after.entry_time),
                           keep_or(change.stored.exit_time, after.exit_time), change.row_index}));
    }
    std::string zone_name = file_zone_name(zone);
    // An account that only its trades carry gets its row here, so that it reads as converted too.
    QM_TRY(save_account_file_zone(db, account_id, zone_name));
    records.push_back(Json{{"account", std::string(account_id)},
                           {"zone", zone_name},
                           {"previousZone", record_previous},
                           {"trades", trades_json(saved)}});
    QM_TRY(store_undo_records(db, records));
    QM_TRY(tx.commit());
    return Json{{"success", true}, {"count", static_cast<std::uint64_t>(changes.size())}, {"zone", zone_name}};
}

Result<Json> undo_reinterpret_times(Database& db) {
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY_ASSIGN(undo_text, read_undo_text(db));
    if (!undo_text) return validation_error("There is nothing to undo");
    QM_TRY_ASSIGN(parsed, parse_json(*undo_text));
    std::vector<Json> remaining;
    Json record;
    if (parsed.is_array()) {
        if (parsed.empty()) return validation_error("There is nothing to undo");
        remaining.assign(parsed.begin(), parsed.end() - 1);
        record = parsed.back();
    } else {
        record = std::move(parsed);
    }

    std::uint64_t count = 0;
    for (const auto& [row, saved] : saved_trades(record)) {
        std::optional<StoredTimes> stored;
        QM_TRY(db.query("SELECT date_time,entry_time,exit_time FROM trades WHERE row_index=?1", {row},
                        [&](const Row& r) -> Status {
                            stored = StoredTimes{r.get_opt_text(0), r.get_opt_text(1), r.get_opt_text(2)};
                            return {};
                        }));
        if (!stored) continue;
        // A field that already holds its saved text is left as it is (a NULL stays NULL).
        auto restore = [](const std::optional<std::string>& now, const std::string& before) -> SqlParam {
            if (now.value_or("") == before) return SqlParam(now);
            return SqlParam(before);
        };
        QM_TRY(db.execute("UPDATE trades SET date_time=?1,entry_time=?2,exit_time=?3 WHERE row_index=?4",
                          {restore(stored->date, saved.before.date), restore(stored->entry_time, saved.before.entry_time),
                           restore(stored->exit_time, saved.before.exit_time), row}));
        ++count;
    }
    if (record.is_object()) {
        auto account = record.find("account");
        if (account != record.end() && account->is_string()) {
            auto previous = record.find("previousZone");
            std::optional<std::string> zone;
            if (previous != record.end() && previous->is_string()) zone = previous->get<std::string>();
            QM_TRY(db.execute("UPDATE accounts SET file_timezone=?1 WHERE account_id=?2",
                              {zone, account->get<std::string>()}));
        }
    }
    QM_TRY(store_undo_records(db, remaining));
    QM_TRY(tx.commit());
    return Json{{"success", true}, {"count", count}};
}

}  // namespace quillmark
