// The page as the shell serves it: every file index.html loads, and every module those import, is embedded, and the migration-error
// page carries the start-up failure's text as an attribute value, never as markup.
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_files.h"
#include "shell/bridge.h"

namespace quillmark::desktop {
namespace {

// A module's path resolved against the module that imports it ("/pages/trades/page.js" + "../../core/html.js").
std::string resolve_import(const std::string& from, const std::string& specifier) {
    std::vector<std::string> parts;
    std::string folder = from.substr(0, from.rfind('/'));
    for (std::size_t start = 1; start <= folder.size();) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        if (end > start) parts.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t start = 0; start <= specifier.size();) {
        const std::size_t end = std::min(specifier.find('/', start), specifier.size());
        const std::string part = specifier.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const auto& part : parts) path += "/" + part;
    return path;
}

TEST(PageFrame, every_file_the_page_loads_is_embedded_down_the_module_graph) {
    const auto index = read_page_file("/index.html");
    ASSERT_TRUE(index);
    const std::regex reference(R"re((?:src|href)="([^"#:]+)")re");
    const std::regex module_import(R"re((?:^|[;\s])(?:import|export)\s[^'";]*?from\s*['"](\.{1,2}/[^'"]+)['"]|(?:^|[;\s])import\s*['"](\.{1,2}/[^'"]+)['"])re");
    std::vector<std::string> pending;
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(index->begin(), index->end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string path = "/" + (*it)[1].str();
        // The vendor files are assembled from npm and embedded only when the packages are installed.
        if (path.starts_with("/vendor/") && PAGE_FILE_COUNT <= 3) continue;
        if (seen.insert(path).second) pending.push_back(path);
    }
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        const auto file = read_page_file(path);
        EXPECT_TRUE(file) << path;
        if (!file || !path.ends_with(".js") || path.starts_with("/vendor/")) continue;
        for (auto it = std::sregex_iterator(file->begin(), file->end(), module_import); it != std::sregex_iterator(); ++it) {
            const std::string specifier = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            const std::string target = resolve_import(path, specifier);
            if (seen.insert(target).second) pending.push_back(target);
        }
    }
    // The frame, the core, the pages and the dialogs: far more than the few files index.html names.
    EXPECT_GE(seen.size(), 40u);
    EXPECT_TRUE(seen.contains("/core/html.js"));
    EXPECT_TRUE(seen.contains("/pages/trades/page.js"));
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
