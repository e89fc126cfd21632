// The version, update and feedback commands; the update commands and send_feedback run as tasks and
// never take the database lock.
#include <array>
#include <cstdint>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "commands/commands.h"
#include "feedback/service_client.h"
#include "handler_helpers.h"
#include "quillmark/migration_backup.h"
#include "quillmark/text.h"
#include "updates/updater.h"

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

constexpr const char* NO_UPDATE = "No update to install. Check for updates first.";
// The operating system and processor of this build, as feedback reports them.
constexpr const char* FEEDBACK_SYSTEM = "linux x86_64";

Json update_reply(const std::optional<updates::Update>& update) {
    if (!update) return nullptr;
    return Json{{"version", update->version}, {"notes", update->notes ? Json(*update->notes) : Json(nullptr)}};
}

// Downloads, verifies and installs the update, then restarts into it; answers only on failure.
std::string install(App& app, const updates::Update& update) {
    auto updater = updates::Updater::build(updates::running_updater_settings());
    if (!updater) return fmt::format("The update could not be downloaded: {}", updater.error());
    std::uint64_t downloaded = 0;  // from 0 on every attempt
    auto package = updater->download(update, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        downloaded += chunk;
        app.platform().emit("update-progress", Json{{"downloaded", downloaded}, {"total", total ? Json(*total) : Json(nullptr)}});
    });
    if (!package) return fmt::format("The update could not be downloaded: {}", package.error());
    auto installed = updater->install(*package);
    if (!installed) return fmt::format("The update could not be installed: {}", installed.error());
    // A moment for the page to show the last progress event before this process is replaced.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto state = app.state();
    const std::string why = state ? state->while_released([&] { return updates::restart_into(*installed); })
                                  : updates::restart_into(*installed);
    return fmt::format("The update could not be installed: {}", why);
}

Reply send_feedback_message(const AppState& state, const std::string& email, const std::string& message) {
    if (!state.machine_hash()) {
        return message_error_reply(fmt::format("This computer could not be identified. Email {} instead.", SUPPORT_EMAIL));
    }
    const Json body{{"machine_hash", *state.machine_hash()},
                    {"email", trim_unicode(email)},
                    {"message", trim_unicode(message)},
                    {"app_version", APP_VERSION},
                    {"system", FEEDBACK_SYSTEM}};
    auto client = feedback::build_service_client();
    if (!client) return message_error_reply(client.error());
    auto posted = feedback::post_service_json(*client, "/v1/feedback", body);
    if (posted) return Json(nullptr);
    const auto& refusal = posted.error();
    if (refusal.kind == feedback::ServiceError::Rejected) {
        return message_error_reply(refusal.message ? *refusal.message : "The message couldn't be sent.");
    }
    return message_error_reply(
        fmt::format("Couldn't reach Quillmark. Check your internet connection, or email {}.", SUPPORT_EMAIL));
}

}  // namespace

namespace commands {

// app_version: no arguments; the version text.
void app_version(CommandRequest req) { req.succeed(APP_VERSION); }

// check_update: no arguments; a task. Null, or the newer version with its notes, kept for install_update.
// A build without an update server answers {"configured":false}: nothing to check is not a failure.
void check_update(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        auto settings = updates::running_updater_settings();
        const bool configured = !settings.endpoint.empty();
        std::optional<updates::Update> found;
        if (configured) {
            auto updater = updates::Updater::build(std::move(settings));
            if (!updater) return req.fail(updater.error());
            auto checked = updater->check();
            if (!checked) return req.fail(checked.error());
            found = std::move(*checked);
        }
        auto stored = req.app->pending().with_lock([&](std::optional<updates::Update>& slot) { slot = found; });
        if (!stored) return req.fail(stored.error());
        req.succeed(configured ? update_reply(found) : Json{{"configured", false}});
    });
}

// install_update: no arguments; a task. Installs the update the last check kept and restarts.
void install_update(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        // The slot keeps its update, so a failed installation can be tried again without a new check.
        auto kept = req.app->pending().with_lock([](std::optional<updates::Update>& slot) { return slot; });
        if (!kept) return req.fail(kept.error());
        if (!*kept) return req.fail(NO_UPDATE);
        req.fail(install(*req.app, **kept));
    });
}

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

// send_feedback: email (text), message (text); a task. Reads the computer's identifier without the lock.
void send_feedback(CommandRequest req) {
    run_as_task(std::move(req), [](CommandRequest req) {
        auto state = lookup_state(req);
        if (!state) return req.fail(state.error());
        auto args = decode(req, text("email"), text("message"));
        if (!args) return req.fail(args.error());
        req.answer(send_feedback_message(**state, std::get<0>(*args), std::get<1>(*args)));
    });
}

}  // namespace commands
}  // namespace quillmark::desktop
