// The window's navigation policy, kept apart from GTK so that it can be tested on its own.
#include "shell/navigation.h"

namespace quillmark::desktop::shell {

namespace {

// True for the origin itself or an address under it: the origin must end where a path, query or
// fragment begins, so "quillmark://app.example" or "quillmark://app@host" never pass as the page.
bool on_page_origin(std::string_view target) {
    if (!target.starts_with(PAGE_ORIGIN)) return false;
    const std::string_view rest = target.substr(PAGE_ORIGIN.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool opens_outside(std::string_view target) {
    return target.starts_with("https://") || target.starts_with("http://") || target.starts_with("mailto:");
}

}  // namespace

NavigationVerdict navigation_verdict(std::string_view target, bool new_window) {
    if (!new_window && on_page_origin(target)) return NavigationVerdict::Stay;
    return opens_outside(target) ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
}

}  // namespace quillmark::desktop::shell
