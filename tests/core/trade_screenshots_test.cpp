/*
 * Runs the screenshot functions against real files in a test trade database and checks disk and
 * table together. Small builders make images that carry only a file signature and padding, which
 * is enough because the type is judged from the leading bytes. The first tests call the store
 * function directly with a filled struct; the command tests go through base64 text and the data
 * folder, then read, recaption and delete by id. The last two cover bad file names in rows and the
 * clean-up of files that have no row. Most tests need a trade added first, since a screenshot
 * hangs on a trade's row number.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "quillmark/screenshots.h"
#include "quillmark/text.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {
// Holds the eight-byte PNG signature followed by zeros. A size below 8 still gives 8 bytes, so the
// signature is never cut; any larger size is exact, which the limit cases rely on.
Bytes png(std::size_t size = 16) {
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    b.resize(std::max(size, b.size()), 0);
    return b;
}
// Three bytes are the whole signature here, so a two-byte JPEG has to be written out by hand in
// the refusal cases.
Bytes jpeg(std::size_t size = 16) {
    Bytes b{0xFF, 0xD8, 0xFF};
    b.resize(std::max(size, b.size()), 0);
    return b;
}
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Leaves width and height unset, which is why a stored shot reports a null width. The defaults
// make a valid pair, so a case changes only the part it is about.
NewScreenshot shot(std::int64_t row, Bytes image = png(), Bytes preview = jpeg(), std::string caption = "") {
    NewScreenshot s;
    s.row_index = row;
    s.image = std::move(image);
    s.preview = std::move(preview);
    s.caption = std::move(caption);
    return s;
}

// A missing folder counts as 0 because a refused store may not have created it, and
// directory_iterator throws on a path that does not exist.
std::size_t files_in(const std::filesystem::path& dir) {
    if (!std::filesystem::exists(dir)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}
}  // namespace

TEST(Screenshots, refuses_bad_images_captions_and_trades_writing_nothing) {
    struct Case {
        const char* name;
        NewScreenshot shot;
        const char* message;
    };
    // A WebP header is RIFF, four size bytes and WEBP, twelve bytes in all. This one stops after
    // eleven, so a check that reads the last letter without testing the length would run past the
    // end.
    Bytes webp_short = bytes_of("RIFF1234WEB");
    // The cases are built before any store exists, so the trade's row is written as a plain 2, and
    // 99 is the one with no trade. The NUL caption passes its length of 3, since otherwise the
    // string would end at the "a".
    const Case cases[] = {
        {"image one byte too large", shot(2, png(MAX_SCREENSHOT_BYTES + 1)), "Screenshots can be up to 15 MB"},
        {"preview one byte too large", shot(2, png(), jpeg(MAX_PREVIEW_BYTES + 1)), "The preview image is too large"},
        {"gif image", shot(2, bytes_of("GIF89a.........")), "Use a PNG, JPEG or WebP image"},
        {"two-byte jpeg", shot(2, Bytes{0xFF, 0xD8}), "Use a PNG, JPEG or WebP image"},
        {"eleven-byte webp", shot(2, webp_short), "Use a PNG, JPEG or WebP image"},
        {"gif preview", shot(2, png(), bytes_of("GIF89a.........")), "The preview image must be PNG, JPEG or WebP"},
        {"201-letter caption", shot(2, png(), jpeg(), std::string(201, 'a')), "Captions can be up to 200 characters"},
        {"caption with NUL", shot(2, png(), jpeg(), std::string("a\0b", 3)), "Captions cannot hold control characters"},
        {"deleted trade", shot(99), "Trade no longer exists"},
    };
    // Each case gets its own database and folder, so the zero counts below can't be upset by an
    // earlier case.
    for (const auto& c : cases) {
        TradeDb store;
        store.add(sample_trade());
        auto dir = screenshots_dir(store.dir());
        auto r = store_trade_screenshot(store.db(), dir, c.shot);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().display(), c.message) << c.name;
        EXPECT_EQ(files_in(dir), 0u) << c.name;
        EXPECT_EQ(store.db().query_int("SELECT COUNT(*) FROM trade_screenshots").value(), 0) << c.name;
    }
}

TEST(Screenshots, stores_files_by_content_type_with_positions_up_to_twelve) {
    TradeDb store;
    std::int64_t row = store.add(sample_trade());
    auto dir = screenshots_dir(store.dir());
    std::string emoji;
    // Each emoji is one character but four bytes in UTF-8, so the caption is 200 characters and
    // 800 bytes. It is accepted only if the limit counts characters.
    for (int i = 0; i < 200; ++i) emoji += "\xF0\x9F\x98\x80";
    // Both files are exactly at their limits, the counterpart of the one-byte-over cases above.
    auto first = store_trade_screenshot(store.db(), dir, shot(row, png(MAX_SCREENSHOT_BYTES), jpeg(MAX_PREVIEW_BYTES), emoji));
    ASSERT_TRUE(first) << first.error().display();
    std::string id = (*first)["id"];
    EXPECT_EQ((*first)["mime"], "image/png");
    EXPECT_EQ((*first)["bytes"], static_cast<std::int64_t>(MAX_SCREENSHOT_BYTES));
    EXPECT_EQ((*first)["position"], 0);
    EXPECT_TRUE((*first)["width"].is_null());
    EXPECT_TRUE(std::filesystem::exists(dir / (id + ".png")));
    EXPECT_TRUE(std::filesystem::exists(dir / (id + ".thumb.jpg")));
    // Comparing a list rather than a set pins the order of the keys as well as their names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : first->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "rowIndex", "mime", "bytes", "width", "height", "caption", "created", "position"}));

    // Eleven more shots fill positions 1 to 11. Their captions of blanks are trimmed to an empty
    // string and not refused.
    for (int i = 1; i < 12; ++i) {
        auto r = store_trade_screenshot(store.db(), dir, shot(row, png(), jpeg(), "   "));
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["position"], i);
        EXPECT_EQ((*r)["caption"], "");
    }
    EXPECT_EQ(store_trade_screenshot(store.db(), dir, shot(row)).error().display(), "A trade can have up to 12 screenshots");
    // Twelve shots with an image and a preview each make 24 files, so the refused thirteenth left
    // nothing behind.
    EXPECT_EQ(files_in(dir), 24u);
}

TEST(ScreenshotCommands, add_list_read_caption_and_delete) {
    TradeDb store;
    Trade other = sample_trade();
    other.account = "other";
    std::int64_t row = store.add(sample_trade());
    std::int64_t other_row = store.add(other);
    // The prefix claims JPEG but the bytes are PNG, and the later read returns image/png, so the
    // claimed type is ignored. The preview is sent as bare base64 to show that the prefix is
    // optional.
    std::string image_url = "data:image/jpeg;base64," + base64_encode(png());
    std::string thumb_url = base64_encode(jpeg());
    EXPECT_EQ(add_trade_screenshot(store.db(), store.dir(), row, "!!not base64!!", thumb_url, 1, 2, std::nullopt).error().display(),
              "The image data could not be read");
    auto added = add_trade_screenshot(store.db(), store.dir(), row, image_url, thumb_url, 640, std::nullopt, " chart ");
    ASSERT_TRUE(added) << added.error().display();
    EXPECT_EQ((*added)["width"], 640);
    EXPECT_EQ((*added)["caption"], "chart");
    std::string id = (*added)["id"];
    ASSERT_TRUE(add_trade_screenshot(store.db(), store.dir(), other_row, image_url, thumb_url, std::nullopt, std::nullopt, std::nullopt));

    // Leaving the account out and passing "all" both list the shots of the two accounts together.
    EXPECT_EQ(list_trade_screenshots(store.db(), std::nullopt)->size(), 2u);
    EXPECT_EQ(list_trade_screenshots(store.db(), "all")->size(), 2u);
    EXPECT_EQ(list_trade_screenshots(store.db(), "other")->size(), 1u);
    EXPECT_EQ(list_trade_screenshots(store.db(), "")->size(), 0u);

    EXPECT_EQ(*read_trade_screenshot(store.db(), store.dir(), id, false), "data:image/png;base64," + base64_encode(png()));
    EXPECT_EQ(*read_trade_screenshot(store.db(), store.dir(), id, true), "data:image/jpeg;base64," + base64_encode(jpeg()));

    EXPECT_EQ((*update_trade_screenshot(store.db(), id, "  new  "))["caption"], "new");
    EXPECT_EQ(update_trade_screenshot(store.db(), "missing", "x").error().display(), "Screenshot not found");
    EXPECT_EQ(update_trade_screenshot(store.db(), id, std::string(201, 'x')).error().display(),
              "Captions can be up to 200 characters");
    EXPECT_EQ(update_trade_screenshot(store.db(), id, std::string("a\0b", 3)).error().display(),
              "Captions cannot hold control characters");

    auto dir = screenshots_dir(store.dir());
    // The temporary stream closes at the end of the statement, so the new content is on disk
    // before the read. The type is checked again on reading, which is how plain text is found out.
    std::ofstream(dir / (id + ".thumb.jpg"), std::ios::trunc) << "plain text";
    EXPECT_EQ(read_trade_screenshot(store.db(), store.dir(), id, true).error().display(), "The screenshot file is damaged");
    std::filesystem::remove(dir / (id + ".png"));
    EXPECT_EQ(read_trade_screenshot(store.db(), store.dir(), id, false).error().display(),
              "The screenshot file is missing from the Quillmark data folder");

    // The image was removed just above, so this also shows that a missing file does not block the
    // delete. The preview is still there and has to go with the row.
    EXPECT_EQ(dump_json(*delete_trade_screenshot(store.db(), store.dir(), id)), R"({"success":true})");
    EXPECT_FALSE(std::filesystem::exists(dir / (id + ".thumb.jpg")));
    EXPECT_EQ(delete_trade_screenshot(store.db(), store.dir(), id).error().display(), "Screenshot not found");
}

TEST(ScreenshotCommands, stored_names_never_leave_the_folder) {
    const char* bad_names[] = {"../secret.png", "a/b.png", "a\\b.png", "a..png", "a_b.png", "", "\xC3\xA9.png", "/etc/passwd"};
    for (const char* name : bad_names) {
        TradeDb store;
        std::int64_t row = store.add(sample_trade());
        auto outside = store.dir() / "secret.png";
        std::ofstream(outside) << "keep";
        // The row goes in by plain SQL so that the file name can be one the store function was not
        // asked to make. The preview name is well formed, leaving the image name as the only
        // fault.
        ASSERT_TRUE(store.db().execute(
            "INSERT INTO trade_screenshots VALUES ('s1',?1,?2,'s1.thumb.png','image/png',1,NULL,NULL,'','t',0)", {row, name}));
        EXPECT_EQ(read_trade_screenshot(store.db(), store.dir(), "s1", false).error().display(), "Invalid screenshot file") << name;
        EXPECT_EQ(delete_trade_screenshot(store.db(), store.dir(), "s1").error().display(), "Invalid screenshot file") << name;
        // A refused delete must keep the row too, or the record would vanish while its file
        // stayed.
        EXPECT_EQ(store.db().query_int("SELECT COUNT(*) FROM trade_screenshots").value(), 1) << name;
        EXPECT_TRUE(std::filesystem::exists(outside)) << name;
    }
    // Shows that the check is not simply refusing everything: digits, letters, a hyphen and two
    // separate dots pass.
    EXPECT_TRUE(check_screenshot_file_name("0f8e-12.thumb.webp"));
}

TEST(Screenshots, files_no_row_names_and_partial_files_are_removed_and_the_rest_kept) {
    TradeDb store;
    std::int64_t row = store.add(sample_trade());
    auto dir = screenshots_dir(store.dir());
    auto added = store_trade_screenshot(store.db(), dir, shot(row));
    ASSERT_TRUE(added) << added.error().display();
    const std::string id = (*added)["id"];
    std::vector<std::string> named;
    // The names are taken from the folder instead of being built from the id, so the test does not
    // depend on the extensions chosen.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) named.push_back(entry.path().filename().string());
    ASSERT_EQ(named.size(), 2u);
    struct Case {
        std::string name;
        bool kept;
    };
    // The first partial file shares its id with a live row, so matching on the id alone would
    // wrongly keep it.
    const Case cases[] = {
        {named[0], true},
        {named[1], true},
        {"0f8e-12.png", false},            // a deleted trade's image whose row went first
        {id + ".partial", false},          // an image cut short while it was written
        {"deadbeef.thumb.partial", false}, // a preview cut short
        {"kept-folder", true},             // folders are not ours to remove
    };
    std::filesystem::create_directory(dir / "kept-folder");
    // Only the stray files are written here. The two stored files and the folder already exist and
    // are skipped, so the folder must be created before this loop or a plain file would take its
    // name.
    for (const auto& c : cases)
        if (!std::filesystem::exists(dir / c.name)) std::ofstream(dir / c.name) << "x";
    ASSERT_TRUE(remove_stray_screenshot_files(store.db(), store.dir()));
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), c.kept) << c.name;
    EXPECT_TRUE(read_trade_screenshot(store.db(), store.dir(), id, false));
}
