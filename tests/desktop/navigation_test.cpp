// The window's navigation policy: only the page's own origin loads in the window; web and mail links
// go to the desktop's handler; every other address, a dropped file among them, is refused.
#include <gtest/gtest.h>

#include "shell/navigation.h"

namespace quillmark::desktop::shell {
namespace {

// The verdict depends on the address and on whether a new window was asked for. The page's own
// address stays only in the present window, while web addresses go outside in both cases.
TEST(NavigationPolicy, the_window_stays_on_its_own_origin) {
    struct Case {
        const char* target;
        bool new_window;
        NavigationVerdict want;
    };
    const Case cases[] = {
        {"quillmark://app/index.html", false, NavigationVerdict::Stay},
        {"quillmark://app/migration-error.html", false, NavigationVerdict::Stay},
        {"quillmark://app", false, NavigationVerdict::Stay},
        {"quillmark://app/index.html#trades", false, NavigationVerdict::Stay},
        {"quillmark://app?x=1", false, NavigationVerdict::Stay},
        {"quillmark://app/index.html", true, NavigationVerdict::Refuse},
        {"quillmark://other/index.html", false, NavigationVerdict::Refuse},
        {"quillmark://app.example/index.html", false, NavigationVerdict::Refuse},
        {"quillmark://apple/", false, NavigationVerdict::Refuse},
        {"quillmark://app@evil.example/", false, NavigationVerdict::Refuse},
        {"quillmark://app:8080/", false, NavigationVerdict::Refuse},
        {"quillmark:app/index.html", false, NavigationVerdict::Refuse},
        {"QUILLMARK://APP/index.html", false, NavigationVerdict::Refuse},
        {"file:///home/trader/Downloads/fills.csv", false, NavigationVerdict::Refuse},
        {"about:blank", false, NavigationVerdict::Refuse},
        {"data:text/html,<b>x</b>", false, NavigationVerdict::Refuse},
        {"javascript:alert(1)", false, NavigationVerdict::Refuse},
        {"", false, NavigationVerdict::Refuse},
        {"https://example.com/help", false, NavigationVerdict::OpenOutside},
        {"http://example.com/", true, NavigationVerdict::OpenOutside},
        {"mailto:support@example.com", false, NavigationVerdict::OpenOutside},
    };
    for (const auto& c : cases) {
        // The window flag is part of the message because index.html is listed twice, with Stay for
        // the present window and Refuse for a new one.
        EXPECT_EQ(navigation_verdict(c.target, c.new_window), c.want)
            << c.target << (c.new_window ? " (new window)" : "");
    }
}

}  // namespace
}  // namespace quillmark::desktop::shell
