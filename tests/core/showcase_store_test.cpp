/*
 * Checks the stored side of the showcase: the order of achievement ids, how cards and unlocks are
 * read back from the database, how a shared picture is saved, and how recaps are sorted and dated.
 * The store tests insert rows with raw SQL, so they can plant values such as broken settings, and
 * then read them through the public functions. The cases of the image test share one temporary
 * folder, so their order matters. The recap helpers are tested on a plain vector with no database.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "quillmark/showcase.h"
#include "quillmark/text.h"
#include "temp_folder.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TempFolder;
using quillmark::testing::TradeDb;

namespace {

void add_card(Database& db, const std::string& id, const std::string& settings, std::int64_t pinned,
              const std::string& created, std::int64_t removed = 0) {
    ASSERT_TRUE(db.execute("INSERT INTO showcase_cards(id,kind,style,reference,settings,note,pinned,auto,removed,created) "
                           "VALUES (?1,'trade','','1',?2,'',?3,0,?4,?5)",
                           {id, settings, pinned, removed, created}));
}

// Only the leading PNG signature is real and the rest is filler, so a successful export shows that
// the picture itself is not decoded.
std::string png_data_url(std::size_t extra = 4) {
    Bytes bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    bytes.resize(bytes.size() + extra, 0x42);
    return "data:image/png;base64," + base64_encode(bytes);
}

}  // namespace

TEST(AchievementCatalogue, earnable_ids_in_catalogue_order) {
    auto ids = achievement_ids();
    // Ends the test before the fixed indexes below could run past the end.
    ASSERT_EQ(ids.size(), 57u);
    EXPECT_EQ(ids.front(), "first-import");
    EXPECT_EQ(ids[9], "comeback");
    // A habit takes one id per tier, so bronze at 10 and gold at 12 leave a single place between
    // them.
    EXPECT_EQ(ids[10], "clean-execution-bronze");
    EXPECT_EQ(ids[12], "clean-execution-gold");
    EXPECT_EQ(ids.back(), "collector");
}

TEST(ShowcaseStore, cards_read_leniently_and_in_order) {
    TradeDb fixture;
    Database& db = fixture.db();
    struct Case {
        const char* id;
        const char* settings;
        std::int64_t pinned;
        const char* created;
        const char* expected_settings;  // as dumped
        bool expected_pinned;
    };
    // White space after the JSON is accepted, but other trailing text turns the settings into
    // null, as the card with {} x shows. The pinned column holds a number, and both 1 and 2 read
    // as true.
    const Case cases[] = {
        {"b", "{\"hideMoney\":true}", 0, "2025-03-07T10:00:00+00:00", "{\"hideMoney\":true}", false},
        {"a", "{} \n", 2, "2025-03-07T10:00:00+00:00", "{}", true},
        {"c", "{} x", 1, "2025-03-06T10:00:00+00:00", "null", true},
        {"d", "", 0, "2025-03-08T10:00:00.5+00:00", "null", false},
    };
    // The comparison yields 1 for d alone, so only that card is stored as removed.
    for (const auto& c : cases) add_card(db, c.id, c.settings, c.pinned, c.created, c.id[0] == 'd');

    // Card b is stored first and c third, yet c comes out first and b third, so the list does not
    // follow insertion order.
    auto cards = list_showcase_cards(db).value();
    std::vector<std::string> order;
    for (const auto& card : cards) order.push_back(card.id);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "d"})) << "removed cards are listed too";
    for (const auto& c : cases) {
        auto card = get_showcase_card(db, c.id).value();
        ASSERT_TRUE(card) << c.id;
        EXPECT_EQ(card->settings.dump(), c.expected_settings) << c.id;
        EXPECT_EQ(card->pinned, c.expected_pinned) << c.id;
    }
    EXPECT_EQ(showcase_card_to_json(*get_showcase_card(db, "d").value()).dump(),
              R"({"id":"d","kind":"trade","style":"","reference":"1","settings":null,"note":"","pinned":false,)"
              R"("auto":false,"removed":true,"created":"2025-03-08T10:00:00.5+00:00"})");
    // An unknown id is a successful read with an empty result, not an error.
    EXPECT_FALSE(get_showcase_card(db, "missing").value());

    // SQLite accepts a blob in a text column. Leniency ends here: one note that is not text fails
    // the whole list instead of dropping that card.
    ASSERT_TRUE(db.execute("UPDATE showcase_cards SET note=x'00' WHERE id='a'"));
    auto broken = list_showcase_cards(db);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().display().starts_with("Database error: ")) << broken.error().display();
}

TEST(ShowcaseStore, unlocks_by_date_then_id) {
    TradeDb fixture;
    Database& db = fixture.db();
    // The row for sniper goes in before comeback with the same date, so only sorting by id can put
    // comeback first. A seen value of 3 reads as true.
    ASSERT_TRUE(db.execute_batch("INSERT INTO showcase_achievements(id,unlocked,seen) VALUES "
                                 "('sniper','2025-03-07',0),('comeback','2025-03-07',3),('day-one','2025-03-01',1)"));
    auto unlocks = read_showcase_achievements(db).value();
    ASSERT_EQ(unlocks.size(), 3u);
    EXPECT_EQ(unlocks[0].id, "day-one");
    EXPECT_EQ(unlocks[1].id, "comeback");
    EXPECT_TRUE(unlocks[1].seen);
    EXPECT_FALSE(unlocks[2].seen);
}

TEST(ShareImages, export_image_saves_only_png_under_a_free_checked_name) {
    TempFolder downloads;
    struct Case {
        const char* name;
        std::string file_name;
        std::string data_url;
        const char* expected;  // file name written, or the error
    };
    // The second case finds the file written by the first and gets the suffix (2), and its own
    // .png ending is not doubled. Bare base64 works without the data URL prefix. Five bytes are
    // too few for the eight-byte PNG signature.
    const Case cases[] = {
        {"png", "Quillmark ES 2025-03-07", png_data_url(), "Quillmark ES 2025-03-07.png"},
        {"same name again", "Quillmark ES 2025-03-07.png", png_data_url(), "Quillmark ES 2025-03-07 (2).png"},
        {"bare base64", "card", base64_encode(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), "card.png"},
        {"jpeg", "card", "data:image/jpeg;base64," + base64_encode(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 0x4A, 0x46, 0x49}),
         "Only PNG images can be saved"},
        {"five bytes", "card", "data:image/png;base64," + base64_encode(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D}),
         "Only PNG images can be saved"},
        {"not base64", "card", "data:image/png;base64,not base64!", "The image data could not be read"},
        {"bad name", "../card", png_data_url(),
         "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
    };
    for (const auto& c : cases) {
        auto result = export_image(downloads.path(), c.file_name, c.data_url);
        // Since expected holds either a file name or an error text, a wrong outcome fails both
        // ways: an unexpected error does not match the file name, and an unexpected success does
        // not match the path.
        if (!result) {
            EXPECT_EQ(result.error().display(), c.expected) << c.name;
            continue;
        }
        EXPECT_EQ((*result)["success"], true) << c.name;
        EXPECT_EQ((*result)["path"], (downloads.path() / c.expected).string()) << c.name;
        EXPECT_TRUE(std::filesystem::exists(downloads.path() / c.expected)) << c.name;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(downloads.path())) ++files;
    EXPECT_EQ(files, 3u) << "refusals write nothing";
}

TEST(AchievementCatalogue, recaps_by_start_and_unlock_dates) {
    // W10 has no text, but its written date is enough to keep it. The key 2025-W8 lacks the
    // leading zero and is not read as a week.
    std::vector<Recap> recaps{
        Recap{.period = "weekly", .period_key = "2025-W10", .written = "2025-03-11"},
        Recap{.period = "weekly", .period_key = "2025-W09", .went_well = "calm"},
        Recap{.period = "weekly", .period_key = "2025-W08", .went_well = "  ", .focus_check = "yes"},
        Recap{.period = "weekly", .period_key = "2025-W8", .went_well = "x"},
        Recap{.period = "monthly", .period_key = "2025-02", .notes = "m"},
        Recap{.period = "daily", .period_key = "2025-03-07", .notes = "second"},
        Recap{.period = "daily", .period_key = "2025-03-06"},
        Recap{.period = "daily", .period_key = "2025-03-07", .notes = "third"},
    };
    auto weekly = recaps_by_start(recaps, "weekly");
    ASSERT_EQ(weekly.size(), 2u) << "blank, focus-only and unreadable recaps carry nothing";
    // W09 is given second but starts earlier, on Monday 24 February, so it comes first.
    EXPECT_EQ(weekly[0].first->period_key, "2025-W09");
    EXPECT_EQ(format_date(weekly[0].second), "2025-02-24");
    EXPECT_EQ(weekly[1].first->period_key, "2025-W10");

    struct Case {
        std::size_t index;
        const char* date;
    };
    // A written date wins, so W10 gives 11 March although the week ended on the 9th. Without one
    // the last day of the period is used: Sunday 2 March for W09 and 28 February for the month. An
    // unreadable key gives an empty text.
    const Case cases[] = {{0, "2025-03-11"}, {1, "2025-03-02"}, {3, ""}, {4, "2025-02-28"}};
    for (const auto& c : cases) EXPECT_EQ(recap_unlock_date(recaps[c.index]), c.date) << c.index;

    // Unlike recaps_by_start, this keeps the recap of 6 March that carries nothing. Recaps with
    // the same key stay in the order given, second before third.
    std::vector<std::string> daily;
    for (const Recap* r : daily_recaps_by_key(recaps)) daily.push_back(r->period_key + " " + r->notes);
    EXPECT_EQ(daily, (std::vector<std::string>{"2025-03-06 ", "2025-03-07 second", "2025-03-07 third"}));
}
