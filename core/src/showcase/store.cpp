// The showcase tables' readers, the catalogue's earnable ids and the share-image writer.
#include <fmt/format.h>

#include <algorithm>

#include "quillmark/downloads.h"
#include "quillmark/periods.h"
#include "quillmark/showcase.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

// A stored value must have the column's own type; anything else means the table was tampered with.
Result<std::string> text_column(const Row& row, int col) {
    // Reads the showcase tables into typed values and offers the helpers around them: the ids that
    // can be earned, recaps in order, a card's JSON form and the saving of a PNG. The row readers
    // take their columns through text_column and flag_column, so a value of the wrong type is
    // reported as a database error and not converted. Both card queries share read_card and one
    // column list, which have to agree in order. Card settings are the lenient exception.
    auto value = row.get_value(col);
    if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    return fail(CoreError::database(fmt::format("Invalid column type at index {}, name \"{}\"", col, row.column_name(col))));
}

// SQLite has no boolean type, so flags are integers: 0 is false and any other number true. A null
// or a text is an error.
Result<bool> flag_column(const Row& row, int col) {
    auto value = row.get_value(col);
    if (auto* number = std::get_if<std::int64_t>(&value)) return *number != 0;
    return fail(CoreError::database(fmt::format("Invalid column type at index {}, name \"{}\"", col, row.column_name(col))));
}

// Display options are the page's own: text that is not one JSON value reads as null.
Json parse_settings(const std::string& text) {
    auto parsed = parse_json(text);
    // The parse error is dropped here, so one card with unreadable settings does not fail the
    // whole list.
    return parsed ? std::move(*parsed) : Json(nullptr);
}

// Columns are taken by position, so this order must match SHOWCASE_CARD_COLUMNS. Two swapped text
// columns would pass the type checks unnoticed.
Result<ShowcaseCard> read_card(const Row& row) {
    ShowcaseCard card;
    QM_TRY_ASSIGN(id, text_column(row, 0));
    QM_TRY_ASSIGN(kind, text_column(row, 1));
    QM_TRY_ASSIGN(style, text_column(row, 2));
    QM_TRY_ASSIGN(reference, text_column(row, 3));
    QM_TRY_ASSIGN(settings, text_column(row, 4));
    QM_TRY_ASSIGN(note, text_column(row, 5));
    QM_TRY_ASSIGN(pinned, flag_column(row, 6));
    QM_TRY_ASSIGN(auto_added, flag_column(row, 7));
    QM_TRY_ASSIGN(removed, flag_column(row, 8));
    QM_TRY_ASSIGN(created, text_column(row, 9));
    card.id = std::move(id);
    card.kind = std::move(kind);
    card.style = std::move(style);
    card.reference = std::move(reference);
    card.settings = parse_settings(settings);
    card.note = std::move(note);
    card.pinned = pinned;
    card.auto_added = auto_added;
    card.removed = removed;
    card.created = std::move(created);
    return card;
}

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

// A tiered achievement gives one id per tier and never its bare id, so one with three tiers would
// add three entries.
std::vector<std::string> achievement_ids() {
    std::vector<std::string> ids;
    for (const auto& def : ACHIEVEMENTS) {
        if (!def.tiered) {
            ids.emplace_back(def.id);
            continue;
        }
        for (auto tier : ACHIEVEMENT_TIERS) ids.push_back(fmt::format("{}-{}", def.id, tier));
    }
    return ids;
}

// The result points into recaps, so that vector must outlive it and must not grow meanwhile.
std::vector<std::pair<const Recap*, NaiveDate>> recaps_by_start(const std::vector<Recap>& recaps, std::string_view period) {
    std::vector<std::pair<const Recap*, NaiveDate>> out;
    for (const auto& recap : recaps) {
        if (recap.period != period || !is_closed(recap)) continue;
        // A recap whose key does not parse has no start to sort by and is left out without an
        // error.
        if (auto range = parse_period_key(recap.period, recap.period_key)) out.emplace_back(&recap, range->start);
    }
    std::ranges::stable_sort(out, {}, [](const auto& entry) { return entry.second; });
    return out;
}

// Without a written date the last day of the period stands in. A key that does not parse gives an
// empty string, which callers must expect.
std::string recap_unlock_date(const Recap& recap) {
    if (recap.written) return *recap.written;
    auto range = parse_period_key(recap.period, recap.period_key);
    return range ? format_date(range->end) : std::string();
}

std::vector<const Recap*> daily_recaps_by_key(const std::vector<Recap>& recaps) {
    std::vector<const Recap*> out;
    for (const auto& recap : recaps)
        if (recap.period == "daily") out.push_back(&recap);
    // Sorts by the key's text, without parsing it as a date; equal keys stay in the order they
    // came.
    std::ranges::stable_sort(out, {}, [](const Recap* r) { return std::string_view(r->period_key); });
    return out;
}

Json showcase_card_to_json(const ShowcaseCard& card) {
    return Json{{"id", card.id},           {"kind", card.kind},      {"style", card.style},
                {"reference", card.reference}, {"settings", card.settings}, {"note", card.note},
                {"pinned", card.pinned},   {"auto", card.auto_added}, {"removed", card.removed},
                {"created", card.created}};
}

// No matching row is a success with an empty optional, which lets a caller tell a missing card
// from a failed read.
Result<std::optional<ShowcaseCard>> get_showcase_card(Database& db, std::string_view id) {
    std::optional<ShowcaseCard> found;
    QM_TRY(db.query(fmt::format("SELECT {} FROM showcase_cards WHERE id=?1", SHOWCASE_CARD_COLUMNS), {id},
                    [&](const Row& row) -> Status {
                        QM_TRY_ASSIGN(card, read_card(row));
                        found = std::move(card);
                        return {};
                    }));
    return found;
}

// Removed cards are listed too. new_progress depends on that, since a removed card must still keep
// its automatic twin from coming back. The id settles the order of cards created at the same time.
Result<std::vector<ShowcaseCard>> list_showcase_cards(Database& db) {
    std::vector<ShowcaseCard> cards;
    QM_TRY(db.query(fmt::format("SELECT {} FROM showcase_cards ORDER BY created, id", SHOWCASE_CARD_COLUMNS), {},
                    [&](const Row& row) -> Status {
                        QM_TRY_ASSIGN(card, read_card(row));
                        cards.push_back(std::move(card));
                        return {};
                    }));
    return cards;
}

Result<std::vector<UnlockedAchievement>> read_showcase_achievements(Database& db) {
    std::vector<UnlockedAchievement> unlocks;
    QM_TRY(db.query("SELECT id,unlocked,seen FROM showcase_achievements ORDER BY unlocked, id", {},
                    [&](const Row& row) -> Status {
                        QM_TRY_ASSIGN(id, text_column(row, 0));
                        QM_TRY_ASSIGN(unlocked, text_column(row, 1));
                        QM_TRY_ASSIGN(seen, flag_column(row, 2));
                        unlocks.push_back({std::move(id), std::move(unlocked), seen});
                        return {};
                    }));
    return unlocks;
}

// Decoding and the signature check come before the write, so rejected data leaves no file behind.
Result<Json> export_image(const std::filesystem::path& downloads, std::string_view file_name, std::string_view data_url) {
    QM_TRY_ASSIGN(bytes, decode_image_data_url(data_url));
    // The size is tested first because std::equal reads as many bytes as the signature has and
    // would run past the end of shorter data.
    if (bytes.size() < PNG_SIGNATURE.size() || !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), bytes.begin()))
        return validation_error("Only PNG images can be saved");
    // The length is passed along because image data can hold zero bytes, which would cut short a
    // plain C string.
    QM_TRY_ASSIGN(path, write_export_file(downloads, file_name, "png",
                                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return Json{{"success", true}, {"path", path}};
}

}  // namespace quillmark
