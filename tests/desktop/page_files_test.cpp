// The embedded page files: every file of the page directory under its exact path, whole.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "page_files.h"

namespace quillmark::desktop {
namespace {

namespace fs = std::filesystem;

// Binary mode turns off newline translation, so the comparison with the embedded copy is byte for
// byte. A file that cannot be opened gives an empty string rather than an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Four files are compared with the source tree, then near misses are looked up. Nothing is
// normalised: a lost leading slash, a capital letter, a trailing space or a "/./" segment each
// turns a served path into an unknown one.
TEST(PageFiles, each_page_file_is_served_whole_under_its_exact_path) {
    const char* source = std::getenv("QUILLMARK_SOURCE_DIR");
    // Stops here when the variable is unset, because a path cannot be built from a null pointer.
    ASSERT_NE(source, nullptr);
    const fs::path page_dir = fs::path(source) / "frontend";
    for (const char* name : {"index.html", "migration-error.html", "main.js", "core/html.js"}) {
        const auto served = read_page_file(std::string("/") + name);
        ASSERT_TRUE(served) << name;
        EXPECT_EQ(*served, read_file(page_dir / name)) << name;
    }
    for (const char* missing : {"", "/", "index.html", "/Index.html", "/index.html ", "/./index.html", "/package.json",
                                "/node_modules/chart.js/package.json", "/.stamp"}) {
        // The brackets make an empty name or a trailing space visible in the failure message.
        EXPECT_FALSE(read_page_file(missing)) << "[" << missing << "]";
    }
}

TEST(PageFiles, vendor_files_are_embedded_when_the_packages_are_installed) {
    if (PAGE_FILE_COUNT <= 3) GTEST_SKIP() << "frontend/node_modules was not installed when the table was built";
    const auto chart = read_page_file("/vendor/chart.umd.js");
    ASSERT_TRUE(chart);
    // A lower bound lets the library's size change between releases and still fails on an empty or
    // cut-off file.
    EXPECT_GT(chart->size(), 100000u);
    const auto css = read_page_file("/vendor/fonts.css");
    ASSERT_TRUE(css);
    // Relative to /vendor/fonts.css this reference resolves to /vendor/outfit/files/, the path
    // read next, so the stylesheet and the font must stay in step.
    EXPECT_NE(css->find("./outfit/files/outfit-latin-400-normal.woff2"), std::string::npos);
    const auto font = read_page_file("/vendor/outfit/files/outfit-latin-400-normal.woff2");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->substr(0, 4), "wOF2");
}

TEST(PageFiles, a_development_folder_serves_its_own_files_and_nothing_outside_it) {
    const fs::path root = fs::temp_directory_path() / "quillmark-page-dir-test";
    // Clears what an interrupted run may have left, so that old files cannot answer the reads
    // below.
    fs::remove_all(root);
    fs::create_directories(root / "page" / "core");
    // The temporary stream closes at the end of the statement, which flushes the text before
    // anything reads it.
    std::ofstream(root / "page" / "index.html") << "local index";
    std::ofstream(root / "page" / "core" / "html.js") << "local module";
    // Lies beside the page folder: "/../secret.txt" climbs to it from page,
    // "/core/../../secret.txt" from page/core.
    std::ofstream(root / "secret.txt") << "not a page file";
    ::setenv("QUILLMARK_PAGE_DIR", (root / "page").c_str(), 1);
    // The folder must be picked up by reads made after the variable is set and dropped once it is
    // unset, so its value cannot be kept from an earlier call.
    EXPECT_EQ(read_page_file("/index.html").value_or(""), "local index");
    EXPECT_EQ(read_page_file("/core/html.js").value_or(""), "local module");
    for (const char* refused : {"/../secret.txt", "/core/../../secret.txt", "//etc/passwd", "/core", "index.html"}) {
        const auto served = read_page_file(refused);
        // A refused path may answer nothing or some other text; what matters is that the outside
        // file's content never appears.
        EXPECT_TRUE(!served || served->find("not a page file") == std::string::npos) << refused;
        EXPECT_NE(served.value_or(""), "local module") << refused;
    }
    EXPECT_TRUE(read_page_file("/migration-error.html")) << "files the folder lacks come from the build";
    ::unsetenv("QUILLMARK_PAGE_DIR");
    EXPECT_NE(read_page_file("/index.html").value_or(""), "local index");
    fs::remove_all(root);
}

TEST(PageFiles, content_types_follow_the_extension) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},  {"/main.js", "text/javascript; charset=utf-8"},
        {"/vendor/fonts.css", "text/css; charset=utf-8"}, {"/logo-mark.png", "image/png"},
        {"/backdrops/aurora.jpg", "image/jpeg"},        {"/vendor/inter/files/a.woff2", "font/woff2"},
        {"/vendor/inter/LICENSE", "application/octet-stream"},
    };
    // The LICENSE path has no extension and takes the general binary type.
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(PageFiles, the_security_policy_lets_scripts_come_only_from_the_serving_origin) {
    const struct {
        const char* origin;
        const char* nonce;
        const char* policy;
    } cases[] = {
        {"quillmark://app", "",
         "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: asset: quillmark://app; font-src 'self'; connect-src ipc: quillmark://app; "
         "object-src 'none'; base-uri 'self'; frame-src 'none'"},
        {"http://127.0.0.1:8123", "0f1e2d3c",
         "default-src 'self'; script-src 'self' 'nonce-0f1e2d3c'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: asset: http://127.0.0.1:8123; font-src 'self'; "
         "connect-src ipc: http://127.0.0.1:8123; object-src 'none'; base-uri 'self'; frame-src 'none'"},
    };
    // The whole policy is compared, so directive order counts. An empty nonce adds no source,
    // while "0f1e2d3c" adds 'nonce-0f1e2d3c' after 'self' in script-src only; the origin goes into
    // img-src and connect-src.
    for (const auto& c : cases) EXPECT_EQ(content_security_policy(c.origin, c.nonce), c.policy) << c.origin;
}

}  // namespace
}  // namespace quillmark::desktop
