#pragma once
// Where the window may navigate: it stays on its own page, and nothing else is ever loaded into it.
#include <string_view>

namespace quillmark::desktop::shell {

// The origin the window's page is served from.
inline constexpr std::string_view PAGE_ORIGIN = "quillmark://app";

enum class NavigationVerdict {
    Stay,         // an address of the page's own origin, loaded in the window
    OpenOutside,  // a web or mail link: refused in the window, handed to the desktop's default handler
    Refuse,       // anything else (another scheme or host, a dropped file, a new window): refused
};

// The verdict for a navigation to `target`; `new_window` is a request to open another window.
NavigationVerdict navigation_verdict(std::string_view target, bool new_window);

}  // namespace quillmark::desktop::shell
