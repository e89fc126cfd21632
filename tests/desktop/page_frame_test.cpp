// The page as the shell serves it: every file index.html loads is embedded, and the migration-error
// page carries the start-up failure's text as an attribute value, never as markup.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "page_files.h"
#include "shell/bridge.h"

namespace quillmark::desktop {
namespace {

TEST(PageFrame, every_script_style_sheet_and_image_the_page_loads_is_embedded) {
    const auto index = read_page_file("/index.html");
    ASSERT_TRUE(index);
    const std::regex reference(R"re((?:src|href)="([^"#:]+)")re");
    int checked = 0;
    for (auto it = std::sregex_iterator(index->begin(), index->end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string path = "/" + (*it)[1].str();
        // The vendor files are assembled from npm and embedded only when the packages are installed.
        if (path.starts_with("/vendor/") && PAGE_FILE_COUNT <= 3) continue;
        EXPECT_TRUE(read_page_file(path)) << path;
        ++checked;
    }
    EXPECT_GE(checked, 75);
    for (const char* image : {"/logo-mark.png", "/logo-name.png", "/logo-mark-dark.png", "/logo-name-dark.png", "/favicon.png"}) {
        EXPECT_TRUE(read_page_file(image)) << image;
    }
}

TEST(PageFrame, the_start_up_failure_rides_in_an_escaped_meta_element) {
    const struct {
        const char* name;
        std::string page;
        std::string reason;
        std::string expected;
    } cases[] = {
        {"plain", "<html><head><title>x</title></head>", "File error: denied",
         R"(<html><head><meta name="quillmark-start-error" content="File error: denied"><title>x</title></head>)"},
        {"markup and quotes", "<head></head>", R"x(<img src=x onerror="a('b')">&)x",
         R"x(<head><meta name="quillmark-start-error" content="&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;"></head>)x"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::with_start_error(c.page, c.reason), c.expected) << c.name;
}

}  // namespace
}  // namespace quillmark::desktop
