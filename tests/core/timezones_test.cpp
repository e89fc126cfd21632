/*
 * Checks how times written in a file's zone become times of this computer, and how an account's
 * stored trades are read again in another zone and put back. Reinterpreting rewrites the trades,
 * stores the zone with the account and leaves an undo record in the settings table; undoing
 * consumes that record. The results depend on the process-wide TZ variable, so tests whose
 * expected times depend on it pin it before converting. Database tests start from a fresh
 * temporary database and compare the stored text itself, since formats and untouched values matter
 * as much as the instants.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "accounts_fixture.h"
#include "quillmark/accounts.h"
#include "quillmark/timezones.h"
#include "quillmark/trade.h"
#include "quillmark/trades.h"

using namespace quillmark;
using quillmark::testing::TempDatabase;

namespace {

// Gives a success its own text, so an unexpected success shows up as an ordinary mismatch instead
// of asking a good result for its error.
std::string error_text(const auto& result) { return result ? std::string("(succeeded)") : result.error().display(); }

// Pins this computer's zone for one test and restores it afterwards.
class PinnedZone {
public:
    // The old value is copied before setenv, which may overwrite the memory getenv points to.
    // tzset makes the C library read the variable again.
    explicit PinnedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A variable that was not set is removed again rather than set to an empty string, which would
    // be a different state.
    ~PinnedZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, as opposed to set to "".
    std::optional<std::string> saved_;
};

// For names the test knows to be good; a refused name has no value to hand back.
FileZone zone(const char* text) { return parse_file_zone(text).value(); }

// Joins date, entry and exit with "|", so a trade with only a date reads "2024-01-15 12:00||".
// NULL is shown as "<null>" to tell it from an empty text. A row that does not exist gives an
// empty string, because the callback never runs.
std::string times_of(Database& db, std::int64_t row) {
    std::string out;
    EXPECT_TRUE(db.query("SELECT COALESCE(date_time,'<null>'),COALESCE(entry_time,'<null>'),COALESCE(exit_time,'<null>') "
                         "FROM trades WHERE row_index=?1",
                         {row}, [&](const Row& r) -> Status {
                             out = r.get_text(0) + "|" + r.get_text(1) + "|" + r.get_text(2);
                             return {};
                         }));
    return out;
}

// No value means that no zone is stored for the account, which is not the same as a stored
// "local".
std::optional<std::string> zone_of(Database& db, const std::string& account) {
    return account_file_zone(db, account).value();
}

}  // namespace

// Surrounding white space is dropped and nothing left means "local". Names are matched with their
// exact case, and the refusal quotes the trimmed text. A link name such as US/Eastern is kept as
// written, not replaced by the zone it points to.
TEST(FileZone, parses_local_server_and_every_iana_zone_or_link_name) {
    struct Case {
        const char* text;
        const char* name;  // nullptr: refused
        const char* shown;
    };
    const Case cases[] = {
        {"", "local", ""},
        {"local", "local", ""},
        {" \t", "local", ""},
        {"mt-server", "mt-server", ""},
        {" Europe/London ", "Europe/London", ""},
        {"US/Eastern", "US/Eastern", ""},
        {"Etc/UTC", "Etc/UTC", ""},
        {"Asia/Tokyo", "Asia/Tokyo", ""},
        {"Local", nullptr, "Local"},
        {"MT-Server", nullptr, "MT-Server"},
        {"europe/london", nullptr, "europe/london"},
        {" Mars/Olympus ", nullptr, "Mars/Olympus"},
        {"localtime", nullptr, "localtime"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_file_zone(c.text);
        if (c.name) {
            ASSERT_TRUE(parsed) << c.text << " " << error_text(parsed);
            EXPECT_EQ(file_zone_name(*parsed), c.name) << c.text;
            // The name is what gets stored with an account, so reading it back has to give an
            // equal zone.
            EXPECT_EQ(parse_file_zone(file_zone_name(*parsed)).value(), *parsed) << c.text;
        } else {
            EXPECT_EQ(error_text(parsed), std::string("Unknown time zone: ") + c.shown) << c.text;
        }
    }
}

// With the computer pinned to UTC, the expected column is the file time less the file zone's own
// offset.
TEST(FileZone, file_times_convert_across_daylight_saving_changes) {
    PinnedZone utc("UTC");
    struct Case {
        const char* zone;
        const char* file_time;
        const char* local;
    };
    // In these cases mt-server is two hours ahead of UTC in winter and three in summer, and it
    // changes on the American dates: 08:59 on 10 March gives 06:59, but 09:00 gives 06:00. A
    // converted time keeps its seconds only if it had them and loses outer spaces. Text that is
    // not a real date and time separated by a space, such as the "T" form, a bare date or 30
    // February, comes back unchanged. The "local" zone changes nothing, not even the spaces.
    const Case cases[] = {
        {"mt-server", "2024-01-15 12:00", "2024-01-15 10:00"},
        {"mt-server", "2024-07-01 12:00", "2024-07-01 09:00"},
        {"mt-server", "2024-03-10 08:59", "2024-03-10 06:59"},
        {"mt-server", "2024-03-10 09:00", "2024-03-10 06:00"},
        {"mt-server", "2024-11-03 07:59", "2024-11-03 04:59"},
        {"mt-server", "2024-11-03 08:00", "2024-11-03 06:00"},
        {"America/New_York", "2024-03-10 02:30", "2024-03-10 07:30"},  // skipped hour: read an hour later
        {"America/New_York", "2024-11-03 01:30", "2024-11-03 05:30"},  // repeated hour: first occurrence
        {"Europe/Berlin", "2024-01-15 12:00", "2024-01-15 11:00"},
        {"Europe/Berlin", "2024-01-15 12:00:30", "2024-01-15 11:00:30"},
        {"Europe/Berlin", "2024-01-15 00:30", "2024-01-14 23:30"},
        {"Europe/Berlin", " 2024-01-15 12:00 ", "2024-01-15 11:00"},
        {"Europe/Berlin", "2024-01-15T12:00", "2024-01-15T12:00"},
        {"Europe/Berlin", "2024-01-15", "2024-01-15"},
        {"Europe/Berlin", "2024-13-01 10:00", "2024-13-01 10:00"},
        {"Europe/Berlin", "2024-02-30 10:00", "2024-02-30 10:00"},
        {"Europe/Berlin", "", ""},
        {"local", " 2024-01-15 12:00 ", " 2024-01-15 12:00 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_time_to_local(c.file_time, zone(c.zone)), c.local) << c.zone << " " << c.file_time;
    }
}

// Both ends now have daylight saving. Noon in Berlin is 11:00 UTC in January and 10:00 UTC in
// July, and New York reads 06:00 both times.
TEST(FileZone, the_computers_own_zone_and_its_offsets_are_used) {
    PinnedZone new_york("America/New_York");
    EXPECT_EQ(file_time_to_local("2024-01-15 12:00", zone("Europe/Berlin")), "2024-01-15 06:00");
    EXPECT_EQ(file_time_to_local("2024-07-15 12:00", zone("Europe/Berlin")), "2024-07-15 06:00");
    EXPECT_EQ(local_time_to_file("2024-07-15 06:00", zone("Europe/Berlin")), "2024-07-15 12:00");
    // On the morning of the clock change New York is already four hours behind UTC: 09:00:15 is
    // 13:00:15 UTC, and three hours on is 16:00:15.
    EXPECT_EQ(local_time_to_file("2024-03-10 09:00:15", zone("mt-server")), "2024-03-10 16:00:15");
    TradeTimes times{"2024-01-15", "2024-01-15 23:30", "2024-01-16 00:10:05"};
    // Tokyo is fourteen hours ahead of New York in January, so 00:10:05 on the 16th becomes
    // 10:10:05 on the 15th. The bare date has no time to shift and stays.
    convert_trade_times(times, zone("Asia/Tokyo"));
    EXPECT_EQ(times, (TradeTimes{"2024-01-15", "2024-01-15 09:30", "2024-01-15 10:10:05"}));
}

// The checks run in a fixed order: the zone's name, then whether it is a zone other than "local",
// then the account. The first case is wrong in both name and account and gets the zone's sentence.
// "all" and the empty text do not count as accounts.
TEST(ReinterpretTimes, refuses_bad_zones_and_unknown_accounts_in_order_and_changes_nothing) {
    struct Case {
        const char* account;
        const char* zone;
        const char* sentence;
    };
    const Case cases[] = {
        {"nowhere", "Nowhere/Land", "Unknown time zone: Nowhere/Land"},
        {"nowhere", "local", "Choose the time zone the trades were written in"},
        {"nowhere", "", "Choose the time zone the trades were written in"},
        {"all", "Europe/Berlin", "That account no longer exists"},
        {"", "Europe/Berlin", "That account no longer exists"},
        {"nowhere", "Europe/Berlin", "That account no longer exists"},
    };
    TempDatabase t;
    auto row = t.add_trade("acc", "2024-01-15 12:00");
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(reinterpret_account_times(t.db, c.account, c.zone)), c.sentence) << c.account << " " << c.zone;
    }
    EXPECT_EQ(times_of(t.db, row), "2024-01-15 12:00||");
    // A refusal leaves no undo record either, so the undo that follows has nothing to work on.
    EXPECT_EQ(t.db.query_int("SELECT COUNT(*) FROM settings").value(), 0);
    EXPECT_EQ(error_text(undo_reinterpret_times(t.db)), "There is nothing to undo");
}

TEST(ReinterpretTimes, converts_the_accounts_trades_and_undo_puts_every_time_back) {
    PinnedZone utc("UTC");
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    // Four kinds of trade: one with three convertible times, one whose entry crosses midnight
    // beside a bare date, one in the "T" form that cannot be converted, and one of another
    // account. Only the first two change, hence a count of 2.
    auto a = t.add_trade(id, "2024-01-15 12:00", "2024-01-15 12:00", "2024-01-15 12:30:15");
    auto b = t.add_trade(id, "2024-01-15", "2024-01-15 00:30", "");
    auto c = t.add_trade(id, "2024-01-15T12:00", "", "");
    auto other = t.add_trade("other", "2024-01-15 12:00");

    auto reply = reinterpret_account_times(t.db, id, " Europe/Berlin ");
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(dump_json(*reply), "{\"success\":true,\"count\":2,\"zone\":\"Europe/Berlin\"}");
    EXPECT_EQ(times_of(t.db, a), "2024-01-15 11:00|2024-01-15 11:00|2024-01-15 11:30:15");
    EXPECT_EQ(times_of(t.db, b), "2024-01-15|2024-01-14 23:30|");
    EXPECT_EQ(times_of(t.db, c), "2024-01-15T12:00||");
    EXPECT_EQ(times_of(t.db, other), "2024-01-15 12:00||");
    EXPECT_EQ(zone_of(t.db, id), "Europe/Berlin");
    // The record keeps the texts from before the change, as row, date, entry and exit, and only
    // for trades that changed. The previous zone is kept too, because undo restores it along with
    // the times.
    EXPECT_EQ(t.db.query_text("SELECT value FROM settings WHERE key='timeShiftUndo'").value(),
              "{\"account\":\"" + id + "\",\"zone\":\"Europe/Berlin\",\"previousZone\":\"local\",\"trades\":[[" +
                  std::to_string(a) + ",\"2024-01-15 12:00\",\"2024-01-15 12:00\",\"2024-01-15 12:30:15\"],[" +
                  std::to_string(b) + ",\"2024-01-15\",\"2024-01-15 00:30\",\"\"]]}");

    EXPECT_EQ(dump_json(undo_reinterpret_times(t.db).value()), "{\"success\":true,\"count\":2}");
    EXPECT_EQ(times_of(t.db, a), "2024-01-15 12:00|2024-01-15 12:00|2024-01-15 12:30:15");
    EXPECT_EQ(times_of(t.db, b), "2024-01-15|2024-01-15 00:30|");
    EXPECT_EQ(zone_of(t.db, id), "local");
    // The first undo removed the record. A second one is refused and shifts nothing further.
    EXPECT_EQ(error_text(undo_reinterpret_times(t.db)), "There is nothing to undo");
    EXPECT_EQ(times_of(t.db, a), "2024-01-15 12:00|2024-01-15 12:00|2024-01-15 12:30:15");
}

TEST(ReinterpretTimes, a_second_reinterpretation_starts_from_the_file_times_and_keeps_the_first_undo) {
    PinnedZone utc("UTC");
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    auto row = t.add_trade(id, "2024-01-15 12:00", "2024-01-15 12:00:30");
    // Berlin turns the file's 12:00 into 11:00. The next reading goes back to 12:00 first and then
    // takes it as Tokyo time, which gives 03:00; starting from the stored 11:00 would give 02:00.
    ASSERT_TRUE(reinterpret_account_times(t.db, id, "Europe/Berlin"));
    auto again = reinterpret_account_times(t.db, id, "Asia/Tokyo");
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(dump_json(*again), "{\"success\":true,\"count\":1,\"zone\":\"Asia/Tokyo\"}");
    EXPECT_EQ(times_of(t.db, row), "2024-01-15 03:00|2024-01-15 03:00:30|");
    // The zone is already in force, so nothing changes, and the undo below still leads back to the
    // very first state.
    EXPECT_EQ(reinterpret_account_times(t.db, id, "Asia/Tokyo").value()["count"], 0);

    // One undo takes back both reinterpretations, to the original times and to "local".
    EXPECT_EQ(undo_reinterpret_times(t.db).value()["count"], 1);
    EXPECT_EQ(times_of(t.db, row), "2024-01-15 12:00|2024-01-15 12:00:30|");
    EXPECT_EQ(zone_of(t.db, id), "local");
    EXPECT_EQ(error_text(undo_reinterpret_times(t.db)), "There is nothing to undo");
}

TEST(ReinterpretTimes, a_trade_edited_between_reinterpretations_starts_from_its_edit_and_the_undo_keeps_it) {
    PinnedZone utc("UTC");
    struct Case {
        bool edit_after_first;
        std::vector<const char*> zones;
        const char* after;  // entry|exit after the last reinterpretation
        const char* undone;
    };
    // Unedited, 09:30 is read as New York time and becomes 14:30 UTC. The edited trade's 12:00 in
    // the file becomes 17:00, or 03:00 once Tokyo is applied last. Undo returns an unedited trade
    // to 09:30 but leaves the edited one at the 11:00 that was typed.
    const Case cases[] = {
        {false, {"Europe/Berlin", "America/New_York"}, "2024-03-04 14:30:00|2024-03-04 15:00:00",
         "2024-03-04 09:30:00|2024-03-04 10:00:00"},
        // 11:00 was typed while the account read Berlin: 12:00 in the file, read again as New York.
        {true, {"Europe/Berlin", "America/New_York"}, "2024-03-04 17:00:00|2024-03-04 17:30:00",
         "2024-03-04 11:00:00|2024-03-04 11:30:00"},
        {true, {"Europe/Berlin", "America/New_York", "Asia/Tokyo"}, "2024-03-04 03:00:00|2024-03-04 03:30:00",
         "2024-03-04 11:00:00|2024-03-04 11:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "edit " << c.edit_after_first << ", " << c.zones.size() << " zones");
        TempDatabase t;
        auto id = create_account_record(t.db, "Edited", std::nullopt).value();
        Trade trade;
        trade.account = id;
        trade.symbol = "ES";
        trade.date = "2024-03-04";
        trade.entry_time = "2024-03-04 09:30:00";
        trade.exit_time = "2024-03-04 10:00:00";
        ASSERT_TRUE(insert_trade(t.db, trade));
        const std::int64_t row = t.db.last_insert_rowid();
        // Drops everything up to the first "|", leaving entry and exit to compare with the table.
        auto entry_and_exit = [&] {
            const std::string all = times_of(t.db, row);
            return all.substr(all.find('|') + 1);
        };
        for (size_t i = 0; i < c.zones.size(); ++i) {
            ASSERT_TRUE(reinterpret_account_times(t.db, id, c.zones[i]));
            // The edit falls after the first zone and before the next, while the account reads
            // Berlin.
            if (i == 0 && c.edit_after_first) {
                Json edit{{"entryTime", "2024-03-04 11:00:00"}, {"exitTime", "2024-03-04 11:30:00"}};
                ASSERT_TRUE(edit_trade(t.db, row, edit));
            }
        }
        EXPECT_EQ(entry_and_exit(), c.after);
        ASSERT_TRUE(undo_reinterpret_times(t.db));
        EXPECT_EQ(entry_and_exit(), c.undone);
        EXPECT_EQ(zone_of(t.db, id), "local");
    }
}

// Reinterpreting a second account must not overwrite the first one's way back.
TEST(ReinterpretTimes, each_account_keeps_its_own_undo_record) {
    PinnedZone utc("UTC");
    TempDatabase t;
    auto first = create_account_record(t.db, "First", std::nullopt).value();
    auto second = create_account_record(t.db, "Second", std::nullopt).value();
    auto a = t.add_trade(first, "2024-01-15 12:00");
    auto b = t.add_trade(second, "2024-01-15 12:00");
    ASSERT_TRUE(reinterpret_account_times(t.db, first, "Europe/Berlin"));
    ASSERT_TRUE(reinterpret_account_times(t.db, second, "Asia/Tokyo"));
    EXPECT_EQ(times_of(t.db, a), "2024-01-15 11:00||");
    EXPECT_EQ(times_of(t.db, b), "2024-01-15 03:00||");

    // The latest reinterpretation is undone first; the other account keeps its converted times and
    // its zone until the next call.
    EXPECT_EQ(undo_reinterpret_times(t.db).value()["count"], 1);
    EXPECT_EQ(times_of(t.db, b), "2024-01-15 12:00||");
    EXPECT_EQ(times_of(t.db, a), "2024-01-15 11:00||");
    EXPECT_EQ(zone_of(t.db, second), "local");
    EXPECT_EQ(zone_of(t.db, first), "Europe/Berlin");

    EXPECT_EQ(undo_reinterpret_times(t.db).value()["count"], 1);
    EXPECT_EQ(times_of(t.db, a), "2024-01-15 12:00||");
    EXPECT_EQ(zone_of(t.db, first), "local");
    EXPECT_EQ(error_text(undo_reinterpret_times(t.db)), "There is nothing to undo");
}

TEST(ReinterpretTimes, accounts_without_convertible_times_or_without_a_row_still_leave_a_record) {
    PinnedZone utc("UTC");
    TempDatabase t;
    // The row is created without a zone, so the record says null and undo must bring back "no
    // zone" rather than "local".
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id,name) VALUES ('nullzone','N')"));
    t.add_trade("nullzone", "2024-01-15");
    // A bare date cannot be converted, so the count is 0, yet the zone is stored and a record with
    // an empty trade list is written. Without it the change of zone could not be undone.
    EXPECT_EQ(dump_json(reinterpret_account_times(t.db, "nullzone", "mt-server").value()),
              "{\"success\":true,\"count\":0,\"zone\":\"mt-server\"}");
    EXPECT_EQ(zone_of(t.db, "nullzone"), "mt-server");
    EXPECT_EQ(t.db.query_text("SELECT value FROM settings WHERE key='timeShiftUndo'").value(),
              "{\"account\":\"nullzone\",\"zone\":\"mt-server\",\"previousZone\":null,\"trades\":[]}");
    EXPECT_EQ(undo_reinterpret_times(t.db).value()["count"], 0);
    EXPECT_EQ(zone_of(t.db, "nullzone"), std::nullopt);

    auto row = t.add_trade("trades-only", "2024-01-15 12:00");
    EXPECT_EQ(reinterpret_account_times(t.db, "trades-only", "Europe/Berlin").value()["count"], 1);
    // An account that only its trades carry gets a row holding the zone, so it no longer reads "local".
    EXPECT_EQ(read_account_timezones(t.db).value().at("trades-only"), "Europe/Berlin");
    // With its trade gone, the undo counts nothing but still takes the zone away again.
    t.db.execute("DELETE FROM trades WHERE row_index=?1", {row}).value();
    EXPECT_EQ(undo_reinterpret_times(t.db).value()["count"], 0);
    EXPECT_EQ(zone_of(t.db, "trades-only"), std::nullopt);
}

TEST(UndoReinterpretTimes, skips_malformed_entries_and_keeps_an_unreadable_record) {
    TempDatabase t;
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id,file_timezone) VALUES ('acc','Europe/Berlin')"));
    // The letters are no times at all, which shows that undo writes back the recorded text without
    // parsing it.
    auto a = t.add_trade("acc", "x", "x", "x");
    auto b = t.add_trade("acc", "y", "y", "y");
    auto c = t.add_trade("acc", "z", "z", "z");
    ASSERT_TRUE(t.db.execute("INSERT INTO settings VALUES ('timeShiftUndo','{not json')"));
    EXPECT_EQ(error_text(undo_reinterpret_times(t.db)).rfind("Invalid data: ", 0), 0u);
    // A record that cannot be read is reported and left in place, not thrown away.
    EXPECT_TRUE(t.db.query_text("SELECT value FROM settings WHERE key='timeShiftUndo'").value());

    // Only the first entry can be used. The others have a fractional row number, a null among the
    // texts, a row that does not exist, and the wrong shape.
    std::string record = "{\"account\":\"acc\",\"zone\":\"Asia/Tokyo\",\"previousZone\":\"mt-server\",\"trades\":[[" +
                         std::to_string(a) + ",\"1\",\"2\",\"3\"],[" + std::to_string(b) + ".5,\"1\",\"2\",\"3\"],[" +
                         std::to_string(c) + ",\"1\",null,\"3\"],[99999,\"1\",\"2\",\"3\"],[\"x\"]]}";
    ASSERT_TRUE(t.db.execute("UPDATE settings SET value=?1 WHERE key='timeShiftUndo'", {record}));
    EXPECT_EQ(undo_reinterpret_times(t.db).value()["count"], 1);
    EXPECT_EQ(times_of(t.db, a), "1|2|3");
    EXPECT_EQ(times_of(t.db, b), "y|y|y");
    EXPECT_EQ(times_of(t.db, c), "z|z|z");
    // The previous zone is applied although the record names Tokyo and the account held Berlin;
    // the two are not required to match.
    EXPECT_EQ(zone_of(t.db, "acc"), "mt-server");
    // Skipped entries do not keep the record alive: once it has been read as a whole, it is used
    // up.
    EXPECT_FALSE(t.db.query_text("SELECT value FROM settings WHERE key='timeShiftUndo'").value());
}

// The fields are converted independently of one another, so the "T" form of the exit stays as it
// is while the other two move by an hour.
TEST(FileZone, trade_records_convert_their_three_time_fields) {
    PinnedZone utc("UTC");
    Trade trade;
    trade.date = "2024-01-15 12:00";
    trade.entry_time = "2024-01-15 12:00:05";
    trade.exit_time = "2024-01-15T13:00";
    convert_trade_times(trade, zone("Europe/Berlin"));
    EXPECT_EQ(trade.date, "2024-01-15 11:00");
    EXPECT_EQ(trade.entry_time, "2024-01-15 11:00:05");
    EXPECT_EQ(trade.exit_time, "2024-01-15T13:00");
}

TEST(ReinterpretTimes, switching_zones_on_a_daylight_saving_computer_matches_one_direct_reading) {
    PinnedZone new_york("America/New_York");
    TempDatabase t;
    auto id = create_account_record(t.db, "Main", std::nullopt).value();
    // Several of these lie near clock changes. Read as Berlin, 07:59 on 3 November is 06:59 UTC
    // and 01:59 in New York, a time that occurs twice that night. The local text alone cannot tell
    // which file time it came from, yet the second reading must still be right.
    const char* originals[] = {"2024-03-10 01:30", "2024-03-10 08:59:59", "2024-03-10 09:00", "2024-11-03 07:59",
                               "2024-11-03 08:00:01", "2024-06-30 23:45", "2024-12-31 22:00"};
    std::vector<std::int64_t> rows;
    for (const char* time : originals) rows.push_back(t.add_trade(id, time, time, ""));
    ASSERT_TRUE(reinterpret_account_times(t.db, id, "Europe/Berlin"));
    ASSERT_TRUE(reinterpret_account_times(t.db, id, "mt-server"));
    for (size_t i = 0; i < rows.size(); ++i) {
        // The expectation is a single conversion of the original text, so a detour through Berlin
        // may leave no trace.
        std::string expected = file_time_to_local(originals[i], zone("mt-server"));
        EXPECT_EQ(times_of(t.db, rows[i]), expected + "|" + expected + "|") << originals[i];
    }
    ASSERT_TRUE(undo_reinterpret_times(t.db));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(times_of(t.db, rows[i]), std::string(originals[i]) + "|" + originals[i] + "|") << originals[i];
    }
}

TEST(ReinterpretTimes, times_imported_in_a_zone_are_read_back_from_that_zone) {
    PinnedZone utc("UTC");
    TempDatabase t;
    ASSERT_TRUE(t.db.execute("INSERT INTO accounts(account_id,name,file_timezone) VALUES ('acc','A','Europe/Berlin')"));
    auto row = t.add_trade("acc", "2024-01-15 11:00", "2024-07-15 10:00:20");  // files said 12:00 and 12:00:20
    // The stored times already are Berlin times converted to UTC, so reading them as Berlin again
    // changes nothing.
    EXPECT_EQ(reinterpret_account_times(t.db, "acc", "Europe/Berlin").value()["count"], 0);
    // The way back uses the offset of each date: 11:00 in January and 10:00:20 in July both return
    // to noon in the file, and Tokyo then gives 03:00 for both.
    EXPECT_EQ(reinterpret_account_times(t.db, "acc", "Asia/Tokyo").value()["count"], 1);
    EXPECT_EQ(times_of(t.db, row), "2024-01-15 03:00|2024-07-15 03:00:20|");
    ASSERT_TRUE(undo_reinterpret_times(t.db));
    EXPECT_EQ(times_of(t.db, row), "2024-01-15 11:00|2024-07-15 10:00:20|");
    // Undo goes back to the zone the account had before, not to "local".
    EXPECT_EQ(zone_of(t.db, "acc"), "Europe/Berlin");
}
