// pick_backdrop_image: the chosen file's bytes as a raw reply, refused above 40 MiB before it is read.
#include <fstream>

#include <gtest/gtest.h>

#include "desktop_support.h"

namespace quillmark::desktop {
namespace {

using namespace testing;

TEST(PickBackdropImage, answers_the_chosen_files_bytes_unchanged_or_none_when_cancelled) {
    OpenApp open;
    const fs::path picture = open.folder.path() / "picture.png";
    // The length is given because the bytes include a NUL: built from the pointer alone, the
    // string would end after 8 of its 10 bytes.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
    std::ofstream(picture, std::ios::binary) << bytes;

    // Nothing has been picked yet, which stands for a cancelled dialog. That is a success with an
    // empty raw reply, not a failure.
    auto cancelled = open.send("pick_backdrop_image", "{}");
    EXPECT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.bytes);
    EXPECT_EQ(cancelled.text, "");
    ASSERT_EQ(open.platform.pick_requests.size(), 1u);
    // The platform records the title, the filter's name and its patterns joined by bars.
    EXPECT_EQ(open.platform.pick_requests[0], "Choose a background image|Images|*.png|*.jpg|*.jpeg|*.webp|*.gif");

    open.platform.picked = picture;
    auto chosen = open.send("pick_backdrop_image", "{}");
    EXPECT_TRUE(chosen.ok);
    EXPECT_TRUE(chosen.bytes);
    EXPECT_EQ(chosen.text, bytes);
}

TEST(PickBackdropImage, refuses_files_over_40_mib_and_files_it_cannot_read) {
    OpenApp open;
    const fs::path at_limit = open.folder.path() / "at-limit.jpg";
    const fs::path over = open.folder.path() / "over.jpg";
    std::ofstream(at_limit).close();
    std::ofstream(over).close();
    // The limit is inclusive: 40 * 1024 * 1024 = 41,943,040 bytes are accepted and one byte more
    // is refused. Resizing sets the length without the test writing any content.
    fs::resize_file(at_limit, 41'943'040);
    fs::resize_file(over, 41'943'041);
    const struct {
        fs::path path;
        bool ok;
        std::string text;  // the failure; for a success, the reply's length
    } cases[] = {
        {at_limit, true, "41943040"},
        {over, false, "That image is too large. Try one under 30 MB."},
        {open.folder.path() / "missing.png", false, "That image could not be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        open.platform.picked = c.path;
        auto answer = open.send("pick_backdrop_image", "{}");
        EXPECT_EQ(answer.ok, c.ok) << c.path;
        // A success is compared by length, so a failure does not print 40 MiB of image.
        EXPECT_EQ(answer.ok ? std::to_string(answer.text.size()) : answer.text, c.text) << c.path;
    }
}

}  // namespace
}  // namespace quillmark::desktop
