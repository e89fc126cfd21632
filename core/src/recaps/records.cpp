/*
 * Carries recaps between JSON and the recaps table, and holds the rules for what may be stored.
 * decode_recap checks JSON types, while check_recap applies the rules on periods, ratings and
 * answers; upsert_recap runs the latter before it writes, so its callers need not. A save looks up
 * the stored row first, because the written date and the notes depend on it, then writes and reads
 * the row back. save_recap and delete_recap wrap these steps in replies. A day's text can also sit
 * in its journal row, which saving may copy from and deleting must clear.
 */
#include "quillmark/recaps.h"
#include "recaps/answers.h"

#include <fmt/format.h>

#include "quillmark/periods.h"
#include "quillmark/control_characters.h"
#include "quillmark/text.h"

namespace quillmark {

Json recap_to_json(const Recap& recap) {
    Json object = Json::object();
    object["period"] = recap.period;
    object["periodKey"] = recap.period_key;
    // The optional members are written as null when unset, so the keys of the object are the same
    // for every recap.
    object["rating"] = recap.rating ? Json(*recap.rating) : Json(nullptr);
    object["wentWell"] = recap.went_well;
    object["improve"] = recap.improve;
    object["focus"] = recap.focus;
    object["notes"] = recap.notes;
    object["focusCheck"] = recap.focus_check ? Json(*recap.focus_check) : Json(nullptr);
    object["updated"] = recap.updated;
    object["written"] = recap.written ? Json(*recap.written) : Json(nullptr);
    object["legacy"] = recap.legacy;
    object["legacyEmotionalState"] = recap.legacy_emotional_state;
    return object;
}

Result<std::vector<Recap>> read_recaps(Database& db) {
    std::vector<Recap> recaps;
    // The lambda reads columns by position, so a change to this list must be matched by the
    // indexes below.
    QM_TRY(db.query("SELECT period,period_key,rating,went_well,improve,focus,notes,updated,written,focus_check "
                    "FROM recaps ORDER BY period,period_key",
                    {}, [&](const Row& row) -> Status {
                        Recap recap;
                        recap.period = row.get_text(0);
                        recap.period_key = row.get_text(1);
                        recap.rating = row.get_opt_int(2);
                        recap.went_well = row.get_text(3);
                        recap.improve = row.get_text(4);
                        recap.focus = row.get_text(5);
                        recap.notes = row.get_text(6);
                        recap.updated = row.get_text(7);
                        recap.written = row.get_opt_text(8);
                        std::string focus_check = row.get_text(9);
                        // The column holds '' when no focus answer was given, and that becomes an
                        // unset optional here rather than an empty answer.
                        if (!focus_check.empty()) recap.focus_check = std::move(focus_check);
                        recaps.push_back(std::move(recap));
                        return {};
                    }));
    return recaps;
}

}  // namespace quillmark

namespace quillmark {

namespace {

constexpr std::size_t RECAP_TEXT_LIMIT = 5000;

bool has_text(const std::string& text) { return !trim_unicode(text).empty(); }

// Reads the whole table and picks the one match. A missing recap is an empty optional, which
// callers must tell apart from a failed read.
Result<std::optional<Recap>> stored_recap(Database& db, std::string_view period, std::string_view key) {
    QM_TRY_ASSIGN(recaps, read_recaps(db));
    for (auto& recap : recaps)
        if (recap.period == period && recap.period_key == key) return std::optional<Recap>(std::move(recap));
    return std::optional<Recap>();
}

// The notes of a day's journal row, or "" without one.
Result<std::string> journal_notes(Database& db, std::string_view date) {
    QM_TRY_ASSIGN(notes, db.query_text("SELECT daily_notes FROM journal WHERE date=?1", {date}));
    return notes.value_or("");
}

Result<std::string> read_text_member(const Json& value, const char* key) {
    if (!value.is_string()) return fail(json_type_error(value, "a string"));
    return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const Json& value) {
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string()) return fail(json_type_error(value, "a string"));
    return std::optional<std::string>(value.get<std::string>());
}

}  // namespace

// A focus answer or a legacy emotional state alone does not count as content, and neither does
// white space.
bool recap_has_content(const Recap& recap) {
    return recap.rating.has_value() || has_text(recap.went_well) || has_text(recap.improve) || has_text(recap.focus) ||
           has_text(recap.notes);
}

// A written date is enough, so a recap saved with every answer blank still counts as closed and
// appears in the list.
bool is_closed(const Recap& recap) { return recap_has_content(recap) || recap.written.has_value(); }

// Missing members keep their defaults and unknown ones are ignored, but a known member of the
// wrong type fails the whole decode. Values are not judged here: a rating of 200 decodes and is
// turned down later by check_recap.
Result<Recap> decode_recap(const Json& value) {
    if (!value.is_object()) return fail(json_type_error(value, "struct Recap"));
    Recap recap;
    for (const auto& [key, member] : value.items()) {
        // Points at the field that a plain text member fills, or is null for members that need
        // their own handling below.
        std::string* text = key == "period"      ? &recap.period
                            : key == "periodKey" ? &recap.period_key
                            : key == "wentWell"  ? &recap.went_well
                            : key == "improve"   ? &recap.improve
                            : key == "focus"     ? &recap.focus
                            : key == "notes"     ? &recap.notes
                            : key == "updated"   ? &recap.updated
                            : key == "legacyEmotionalState" ? &recap.legacy_emotional_state
                                                            : nullptr;
        if (text) {
            QM_TRY_ASSIGN(read, read_text_member(member, key.c_str()));
            *text = std::move(read);
        } else if (key == "rating") {
            if (member.is_null()) continue;
            if (!member.is_number_integer()) return fail(json_type_error(member, "u8"));
            // Only an integer held as unsigned can pass, so -1 is refused just as 256 is.
            bool in_range = member.is_number_unsigned() ? member.get<std::uint64_t>() <= 255 : false;
            if (!in_range) return fail(CoreError::json(fmt::format("invalid value: {}, expected u8", describe_json_value(member))));
            recap.rating = member.get<std::int64_t>();
        } else if (key == "focusCheck") {
            QM_TRY_ASSIGN(read, read_optional_text(member));
            recap.focus_check = std::move(read);
        } else if (key == "written") {
            QM_TRY_ASSIGN(read, read_optional_text(member));
            recap.written = std::move(read);
        } else if (key == "legacy") {
            if (!member.is_boolean()) return fail(json_type_error(member, "a boolean"));
            recap.legacy = member.get<bool>();
        }
    }
    return recap;
}

Status check_recap_answer(std::string_view text) {
    if (char_count(text) > RECAP_TEXT_LIMIT)
        return validation_error(fmt::format("Recap fields are limited to {} characters", RECAP_TEXT_LIMIT));
    if (holds_control_beyond_line_breaks(text)) return validation_error("Recap fields cannot hold control characters");
    return {};
}

Status check_recap(const Recap& recap) {
    // Comes first so that the checks below can treat any period other than daily as weekly or
    // monthly.
    QM_TRY(parse_period_key(recap.period, recap.period_key));
    bool daily = recap.period == "daily";
    if (recap.rating) {
        if (*recap.rating < 1 || *recap.rating > 5) return validation_error("Rating must be from 1 to 5");
        if (!daily) return validation_error("Ratings apply to daily recaps");
    }
    // An empty focus answer is accepted for any period; upsert_recap stores it as a cleared
    // answer.
    if (recap.focus_check && !recap.focus_check->empty()) {
        const auto& answer = *recap.focus_check;
        if (!daily) return validation_error("Focus answers apply to daily recaps");
        if (answer != "yes" && answer != "partly" && answer != "no")
            return validation_error("Focus answer must be yes, partly or no");
    }
    for (const std::string* text : {&recap.went_well, &recap.improve, &recap.focus, &recap.notes})
        QM_TRY(check_recap_answer(*text));
    return {};
}

Result<Recap> upsert_recap(Database& db, const Recap& recap, NaiveDate today) {
    QM_TRY(check_recap(recap));
    const bool daily = recap.period == "daily";
    std::string updated = utc_now_rfc3339();
    // Must be read before the write below, which would replace the earlier written date and hide
    // whether this is the first save.
    QM_TRY_ASSIGN(stored, stored_recap(db, recap.period, recap.period_key));
    std::optional<std::string> written = format_date(today);
    // The date of the first save stands: a recap written on Monday and edited on Wednesday keeps
    // Monday. A stored row with content but no date stays undated, so an edit cannot make it look
    // late. A stored row with neither gets today's date.
    if (stored && (recap_has_content(*stored) || stored->written)) written = stored->written;
    std::string notes = recap.notes;
    // A day's note lives in its daily recap from the first save on: a first save with blank notes keeps it.
    if (!stored && daily && !has_text(notes)) {
        QM_TRY_ASSIGN(day_notes, journal_notes(db, recap.period_key));
        if (has_text(day_notes)) notes = std::move(day_notes);
    }
    // An unset focus answer is bound as NULL, and COALESCE then gives '' on insert but keeps the
    // stored answer on update. An empty string is not NULL and so clears it. The other columns are
    // overwritten outright, so a caller must pass every answer it wants to keep.
    QM_TRY(db.execute(
        "INSERT INTO recaps(period,period_key,rating,went_well,improve,focus,notes,updated,written,focus_check)\n"
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,COALESCE(?10,''))\n"
        "ON CONFLICT(period,period_key) DO UPDATE SET rating=excluded.rating,went_well=excluded.went_well,\n"
        "improve=excluded.improve,focus=excluded.focus,notes=excluded.notes,updated=excluded.updated,\n"
        "written=excluded.written,focus_check=COALESCE(?10,recaps.focus_check)",
        {recap.period, recap.period_key, recap.rating, recap.went_well, recap.improve, recap.focus, notes, updated, written,
         recap.focus_check}));
    // The stored row can differ from the input in its notes, dates and focus answer, so the result
    // is read from the table instead of being copied from recap.
    QM_TRY_ASSIGN(saved, stored_recap(db, recap.period, recap.period_key));
    if (!saved) return validation_error("Recap could not be read back");
    return std::move(*saved);
}

Status remove_recap(Database& db, std::string_view period, std::string_view period_key) {
    QM_TRY(parse_period_key(period, period_key));
    // Both statements belong to one transaction. If the journal text outlived the recap,
    // read_recaps_with_legacy_days would bring the day back as a legacy recap, and the next save
    // with blank notes would copy the old notes in again.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY(db.execute("DELETE FROM recaps WHERE period=?1 AND period_key=?2", {period, period_key}));
    // The journal row itself stays; just the two texts that feed a legacy recap are emptied.
    // Weekly and monthly recaps have no such copy.
    if (period == "daily")
        QM_TRY(db.execute("UPDATE journal SET daily_notes='',emotional_state='' WHERE date=?1", {period_key}));
    return tx.commit();
}

Result<Json> save_recap(Database& db, const Recap& recap, NaiveDate today) {
    QM_TRY_ASSIGN(stored, upsert_recap(db, recap, today));
    Json reply = Json::object();
    reply["success"] = true;
    // Replies with the recap as stored, so the caller sees notes taken from the journal and the
    // written date that was kept.
    reply["recap"] = recap_to_json(stored);
    return reply;
}

Result<Json> delete_recap(Database& db, std::string_view period, std::string_view period_key) {
    // The number of deleted rows is not checked, so a valid key without a recap also gets a
    // success reply.
    QM_TRY(remove_recap(db, period, period_key));
    Json reply = Json::object();
    reply["success"] = true;
    return reply;
}

}  // namespace quillmark
