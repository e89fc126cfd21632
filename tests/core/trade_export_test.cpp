/*
 * Exercises saving export files into a folder and building the CSV text of trades. The tests work
 * on real files in the folder a TradeDb supplies: names are checked and numbered, unpublished
 * content stays out of sight, and failures must leave nothing behind. The CSV tests check cell
 * guarding and exact record text, then follow a stored trade to the file on disk. A file left by
 * one call changes the name the next call gets, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <set>
#include <sstream>

#include "quillmark/downloads.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {
// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}  // namespace

TEST(Downloads, checks_names_and_finds_the_next_free_one) {
    struct Case {
        const char* proposed;
        const char* result;  // file name, or the refusal
    };
    // Repeated ".csv" endings shrink to one, in lower case only, so "trades.CSV" keeps its ending
    // and gains another. What is left must still be a usable name: ".csv" leaves nothing and
    // "..csv" a lone dot, and both are refused.
    const Case cases[] = {
        {"trades", "trades.csv"},
        {"trades.csv", "trades.csv"},
        {"trades.csv.csv", "trades.csv"},
        {"trades.CSV", "trades.CSV.csv"},
        {"  my trades_2024-01 ", "my trades_2024-01.csv"},
        {"   ", "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {".csv", "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {"..csv", "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {"a/b", "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {"a:b", "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {"caf\xC3\xA9", "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
    };
    for (const auto& c : cases) {
        // A new TradeDb for each case, because a "trades.csv" from an earlier one would turn the
        // result into "trades (2).csv".
        TradeDb store;
        auto written = write_export_file(store.dir(), c.proposed, "csv", "x");
        if (written) EXPECT_EQ(file_name(*written), c.result) << c.proposed;
        else EXPECT_EQ(written.error().display(), c.result) << c.proposed;
    }
    TradeDb store;
    // The limit applies to the name without its extension: 80 letters plus ".csv" pass, 81 fail.
    EXPECT_TRUE(write_export_file(store.dir(), std::string(80, 'a'), "csv", "x"));
    EXPECT_FALSE(write_export_file(store.dir(), std::string(81, 'a'), "csv", "x"));
    EXPECT_EQ(write_export_file(store.dir() / "missing", "t", "csv", "x").error().display(), "The Downloads folder could not be found");
    EXPECT_EQ(write_export_file({}, "t", "csv", "x").error().display(), "The Downloads folder could not be found");
}

TEST(Downloads, never_replaces_an_existing_file_folder_or_link) {
    TradeDb store;
    std::filesystem::create_directory(store.dir() / "trades.csv");
    // The link points at nothing, so a check that follows links would take this name for free.
    // Writing through it would create "nowhere", which must stay absent.
    std::filesystem::create_symlink(store.dir() / "nowhere", store.dir() / "trades (2).csv");
    auto third = write_export_file(store.dir(), "trades", "csv", "one");
    ASSERT_TRUE(third) << third.error().display();
    EXPECT_EQ(file_name(*third), "trades (3).csv");
    EXPECT_FALSE(std::filesystem::exists(store.dir() / "nowhere"));
    auto fourth = write_export_file(store.dir(), "trades", "csv", "two");
    EXPECT_EQ(file_name(*fourth), "trades (4).csv");
    EXPECT_EQ(read_file(*third), "one");
    EXPECT_EQ(file_name(downloads_target_path(store.dir(), "trades", "csv").value().string()), "trades (5).csv");
}

TEST(Downloads, size_is_checked_before_the_name_and_a_failed_write_leaves_nothing) {
    TradeDb store;
    std::string big(MAX_EXPORT_BYTES + 1, 'x');
    // The name is bad as well, so getting the size message shows which check runs first.
    EXPECT_EQ(write_export_file(store.dir(), "/bad/", "csv", big).error().display(), "The export is too large");
    big.pop_back();
    EXPECT_TRUE(write_export_file(store.dir(), "big", "csv", big));

    // Root passes permission checks, so the write would succeed and the case would prove nothing.
    if (::geteuid() != 0) {
        auto locked = store.dir() / "locked";
        std::filesystem::create_directory(locked);
        // Read and execute let the folder be found and listed; without write, no entry can be
        // created in it.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        auto r = write_export_file(locked, "t", "csv", "x");
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().display().starts_with("The export could not be saved: ")) << r.error().display();
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        EXPECT_TRUE(std::filesystem::is_empty(locked));
    }
    {
        // A file-size limit makes the write fail part-way: the partly written file must go.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // SIGXFSZ ends the process by default. When it is ignored, a write past the limit returns
        // an error that can be reported.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Lowering just the soft limit lets the old value be put back without special rights. The
        // 100000 bytes written below go well past 4096.
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto r = write_export_file(store.dir(), "partial", "csv", std::string(100000, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        // The limit and the signal handler apply to the whole process, so both are restored before
        // the first ASSERT, which leaves the test when it fails.
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().display().starts_with("The export could not be saved: ")) << r.error().display();
        EXPECT_FALSE(std::filesystem::exists(store.dir() / "partial.csv"));
    }
}

TEST(Downloads, a_file_being_written_has_no_name_in_the_folder_until_published) {
    TradeDb store;
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(store.dir())) found.insert(entry.path().filename());
        return found;
    };
    const auto before = names();
    {
        auto pending = PendingDownload::create(store.dir());
        ASSERT_TRUE(pending) << pending.error().display();
        ASSERT_EQ(::write(pending->fd(), "part", 4), 4);
        EXPECT_EQ(names(), before) << "a file being written is not seen in the folder";
    }
    EXPECT_EQ(names(), before) << "a file dropped unpublished leaves nothing";

    auto pending = PendingDownload::create(store.dir());
    ASSERT_TRUE(pending);
    ASSERT_EQ(::write(pending->fd(), "whole", 5), 5);
    write_export_file(store.dir(), "taken", "zip", "other").value();
    // A taken name is reported as the value false, not as an error, and the pending file stays
    // usable: the same object is published as "free.zip" right after.
    EXPECT_EQ(pending->publish(store.dir() / "taken.zip").value(), false) << "an existing name is never replaced";
    EXPECT_EQ(read_file((store.dir() / "taken.zip").string()), "other");
    EXPECT_EQ(pending->publish(store.dir() / "free.zip").value(), true);
    EXPECT_EQ(read_file((store.dir() / "free.zip").string()), "whole");
}

TEST(Downloads, start_up_removes_the_part_files_a_crash_left) {
    TradeDb store;
    const auto part = store.dir() / ".quillmark-partial-0123abcd";
    // Shares the ".quillmark-" start with the part file, so the clean-up has to match more of the
    // name than that.
    const auto mine = store.dir() / ".quillmark-notes";
    std::ofstream(part) << "half";
    std::ofstream(mine) << "kept";
    remove_partial_downloads(store.dir());
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_TRUE(std::filesystem::exists(mine));
}

TEST(TradeCsv, guards_every_text_cell_and_keeps_numbers_plain) {
    const std::pair<const char*, const char*> cells[] = {
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"}, {"+1R", "'+1R"}, {"-2R", "'-2R"}, {"@x", "'@x"},
        {"\tx", "'\tx"},                 {"\rx", "'\rx"},  {"", ""},         {"plain", "plain"},
        {"|cmd!A1", "'|cmd!A1"},         {"\uFF5Ccmd", "'\uFF5Ccmd"},       {"a|b", "a|b"},
        // Full-width and small forms, the minus sign, and an invisible start before a formula.
        {"\uFF1DSUM(A1)", "'\uFF1DSUM(A1)"}, {"\uFF0B1", "'\uFF0B1"}, {"\uFF0D1", "'\uFF0D1"},
        {"\uFF20x", "'\uFF20x"},             {"\uFE66x", "'\uFE66x"}, {"\uFE62x", "'\uFE62x"},
        {"\uFE63x", "'\uFE63x"},             {"\uFE6Bx", "'\uFE6Bx"}, {"\u22121", "'\u22121"},
        {"\u200B=1", "'\u200B=1"},           {"\uFEFF=1", "'\uFEFF=1"},
        {"caf\u00E9", "caf\u00E9"},          {"\u2013 range", "\u2013 range"},
    };
    for (const auto& [text, guarded] : cells) EXPECT_EQ(escape_csv_cell(text), guarded) << text;

    Trade t = sample_trade();
    t.trade_id = "id-1";
    t.date = "=1+1";
    t.side = "-Long";
    t.currency = "@USD";
    t.notes = "a, \"quoted\"\nline";
    // A negative number stays bare in the record, while the text "-Long" gets an apostrophe.
    t.net_pnl = -64.5;
    t.fees = 2.50;
    t.multiplier = 20;
    // Has to come out as 0.0000001, not in exponent form.
    t.qty = 0.0000001;
    t.exit.reset();
    t.risk_followed = true;
    std::string csv = trades_csv({t});
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBFTrade ID,Date,Symbol,Side,Lots,Entry Price,Exit Price,Fees,Net P&L,Stop,Target,"
                                "Entry Time,Exit Time,Multiplier,Account,Symbol Raw,Currency,Gross P&L,Commission,Swap,Ticket,"
                                "Session,P&L Source,Setup,Notes,Emotional State,Thesis,Entry Thesis,Exit Thesis,Execution,"
                                "Risk Followed\n"));
    // The first line break ends the header. The record holds another inside the quoted notes, so
    // the whole rest is taken, not a single line.
    std::string record = csv.substr(csv.find('\n') + 1);
    EXPECT_EQ(record,
              "id-1,'=1+1,NQ,'-Long,0.0000001,100,,2.5,-64.5,,,2024-03-04 09:30:00,2024-03-04 09:45:00,20,acc,,'@USD,,,,,,,,"
              "\"a, \"\"quoted\"\"\nline\",,,,,,Yes\n");
    // With no trades the text is the byte order mark and the header line, so its length is the
    // offset just past the first line break.
    EXPECT_EQ(trades_csv({}).size(), csv.find('\n') + 1);
}

TEST(TradeCsv, export_commands_write_to_downloads) {
    TradeDb store;
    store.add(sample_trade());
    auto reply = export_trades_csv(store.db(), store.dir(), "trades.csv");
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ((*reply)["count"], 1);
    std::vector<std::string> keys;
    for (const auto& [k, v] : reply->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "count", "path"}));
    std::string csv = read_file((*reply)["path"]);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);

    // This command is given finished text and writes it unchanged, with no byte order mark added.
    // The (2) comes from the file the first command left.
    auto page = export_trades(store.dir(), "trades", "a,b\n");
    ASSERT_TRUE(page);
    EXPECT_EQ(file_name((*page)["path"]), "trades (2).csv");
    EXPECT_EQ(read_file((*page)["path"]), "a,b\n");
    EXPECT_EQ(export_trades(store.dir(), "trades", std::string(MAX_EXPORT_BYTES + 1, 'x')).error().display(),
              "The export is too large");
}
