// The showcase and experience-point commands through the router.
#include <gtest/gtest.h>

#include "desktop_support.h"
#include "quillmark/migration_backup.h"
#include "quillmark/text.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

struct ShowcaseApp {
    TempFolder folder;
    RecordingPlatform platform;
    App app{platform};
    ShowcaseApp() {
        platform.data = folder.path() / "data";
        platform.downloads = folder.path() / "Downloads";
        fs::create_directories(*platform.data);
        fs::create_directories(*platform.downloads);
        auto conn = open_and_migrate_database(*platform.data / "quillmark.sqlite3");
        EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
        app.register_state(std::make_shared<AppState>(*platform.data, std::move(*conn)));
    }
    Answer send(const char* command, std::string_view body) {
        auto result = call(app, command, body);
        EXPECT_TRUE(result.answer) << command;
        return result.answer.value_or(Answer{});
    }
};

std::string png_url() {
    return "data:image/png;base64," + base64_encode(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
}

TEST(ShowcaseCommands, export_image_writes_the_png_to_downloads) {
    ShowcaseApp fx;
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::string expected;  // the saved file's name, or the failure text
    };
    const Case cases[] = {
        {"png", Json{{"fileName", "Week 10"}, {"dataUrl", png_url()}}.dump(), true, "Week 10.png"},
        {"same name", Json{{"fileName", "Week 10"}, {"dataUrl", png_url()}}.dump(), true, "Week 10 (2).png"},
        {"jpeg", Json{{"fileName", "x"}, {"dataUrl", "data:image/jpeg;base64,/9j/4AAQSkZJRg=="}}.dump(), false,
         "Only PNG images can be saved"},
        {"not base64", R"({"fileName":"x","dataUrl":"%%%"})", false, "The image data could not be read"},
        {"slash", Json{{"fileName", "a/b"}, {"dataUrl", png_url()}}.dump(), false,
         "Use a file name with letters, numbers, spaces, dots, dashes or underscores"},
        {"missing url", R"({"fileName":"x"})", false,
         "invalid args `dataUrl` for command `export_image`: command export_image missing required key dataUrl"},
    };
    for (const auto& c : cases) {
        Answer answer = fx.send("export_image", c.body);
        ASSERT_EQ(answer.ok, c.ok) << c.name << ": " << answer.text;
        if (!c.ok) {
            EXPECT_EQ(answer.text, c.expected) << c.name;
            continue;
        }
        fs::path path = *fx.platform.downloads / c.expected;
        EXPECT_EQ(answer.text, Json({{"success", true}, {"path", path.string()}}).dump()) << c.name;
        EXPECT_EQ(fs::file_size(path), 11u) << c.name;
    }
}

TEST(ShowcaseCommands, export_image_without_downloads_answers_after_checking_the_image) {
    ShowcaseApp fx;
    fx.platform.downloads.reset();
    EXPECT_EQ(fx.send("export_image", R"({"fileName":"x","dataUrl":"%%%"})").text, "The image data could not be read");
    EXPECT_EQ(fx.send("export_image", Json{{"fileName", "x"}, {"dataUrl", png_url()}}.dump()).text,
              "The Downloads folder could not be found");
}

}  // namespace
}  // namespace quillmark::desktop
