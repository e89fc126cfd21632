// The version and feedback commands; the update commands run as tasks.
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "commands/commands.h"
#include "handler_helpers.h"
#include "quillmark/migration_backup.h"

namespace quillmark::desktop {

namespace {

struct FeedbackLink {
    std::string_view target;
    std::string_view address;  // {} stands for the support address
};

constexpr std::array FEEDBACK_LINKS{
    FeedbackLink{"mail", "mailto:{}?subject=Quillmark%20feedback"},
    FeedbackLink{"gmail", "https://mail.google.com/mail/?view=cm&fs=1&to={}&su=Quillmark%20feedback"},
    FeedbackLink{"outlook", "https://outlook.live.com/mail/0/deeplink/compose?to={}&subject=Quillmark%20feedback"},
    FeedbackLink{"terms", "https://quillmark.app/terms"},
    FeedbackLink{"privacy", "https://quillmark.app/privacy"},
    FeedbackLink{"migration", "mailto:{}?subject=Quillmark%20data%20update%20failed"},
};

}  // namespace

namespace commands {

// app_version: no arguments; the version text.
void app_version(CommandRequest req) { req.succeed(APP_VERSION); }

// check_update: no arguments; a task.
void check_update(CommandRequest req) { not_available_task(std::move(req), false); }

// install_update: no arguments; a task.
void install_update(CommandRequest req) { not_available_task(std::move(req), false); }

// open_feedback: target (text), one of the fixed feedback links
void open_feedback(CommandRequest req) {
    auto args = decode(req, text("target"));
    if (!args) return req.fail(args.error());
    const auto& target = std::get<0>(*args);
    for (const auto& link : FEEDBACK_LINKS) {
        if (link.target != target) continue;
        auto opened = req.app->platform().open_in_shell(fmt::format(fmt::runtime(link.address), SUPPORT_EMAIL));
        if (!opened) return req.fail(opened.error());
        return req.succeed(nullptr);
    }
    req.fail("Unknown feedback link");
}

// send_feedback: email (text), message (text); a task.
void send_feedback(CommandRequest req) { not_available_task(std::move(req), true, text("email"), text("message")); }

}  // namespace commands
}  // namespace quillmark::desktop
