#include "shell/bridge.h"
#include "shell/reply_encoding.h"

#include <new>

#include <glib.h>

#include "ascii_json.h"
#include "page_files.h"
#include "quillmark/json.h"
#include "router.h"

namespace quillmark::desktop::shell {


void on_main_thread(std::move_only_function<void()> work) {
    auto* boxed = new std::move_only_function<void()>(std::move(work));
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            auto* fn = static_cast<std::move_only_function<void()>*>(data);
            (*fn)();
            delete fn;
            return G_SOURCE_REMOVE;
        },
        boxed);
}

bool tracing() {
    static const bool on = [] {
        const char* value = g_getenv("QUILLMARK_TRACE");
        return value && *value;
    }();
    return on;
}

namespace {

// Hands a settled call's answer to the main thread. Carrying it there costs a few small allocations;
// should even those fail, the call is answered with the memory sentence instead.
void send_answer(const std::shared_ptr<std::move_only_function<void(CommandAnswer)>>& done, Settled how,
                 std::string_view encoding, std::string text, std::string traced) noexcept {
    try {
        on_main_thread([done, how, encoding, text = std::move(text), traced = std::move(traced)]() mutable {
            if (!traced.empty()) g_printerr("[command] %s %d\n", traced.c_str(), how != REFUSED ? 200 : 400);
            if (how == BYTES_ANSWER) {
                (*done)({200, "application/octet-stream", std::move(text)});
            } else if (how == JSON_ANSWER) {
                (*done)({200, "application/json", std::move(text), encoding});
            } else {
                (*done)({400, "text/plain; charset=utf-8", std::move(text)});
            }
        });
        return;
    } catch (...) {
    }
    try {
        on_main_thread([done] { (*done)({503, "text/plain; charset=utf-8", std::string(NO_MEMORY_FOR_REQUEST)}); });
    } catch (...) {
    }
}

// Reads the body as its content type says and hands the call to the router, which knows its name.
void route_body(App& app, std::string name, std::string body, bool raw, Responder responder) {
    // Members a JSON body gives twice are noted while it is read, for the handlers that refuse them.
    CommandBody parsed = Json::object();
    std::vector<RepeatedMember> repeats;
    if (raw) {
        parsed = RawBody{std::move(body)};
    } else if (!body.empty()) {
        // Taken only when it reads: a file's text becomes its argument's value in the body's own memory.
        // Reading a large body's JSON takes memory the system may not have: the request is refused.
        try {
            if (auto reading = read_json(std::move(body), RepeatedMembers::Note)) {
                parsed = std::move(reading->value);
                repeats = std::move(reading->repeats);
            } else {
                parsed = RawBody{std::move(body)};
            }
        } catch (const std::bad_alloc&) {
            return responder.reject(std::string(NO_MEMORY_FOR_REQUEST));
        }
    }
    const std::string traced = tracing() ? name : std::string();
    invoke_handler(CommandRequest{std::move(name), std::move(parsed), &app, std::move(responder), std::move(repeats)});
    // Its handler has returned: the command has its place in the command order, or its answer already.
    if (!traced.empty()) g_printerr("[command] %s taken\n", traced.c_str());
}

}  // namespace

void dispatch_command(App& app, std::string name, std::string body, std::string_view content_type, bool deflate,
                      std::move_only_function<void(CommandAnswer)> done, std::optional<BodyBudget::Ticket> admitted,
                      Responder::Gone gone) {
    // A body past the command's limit is refused before it is read: the window hands it over whole,
    // and the loopback transport has refused one it was told about in advance.
    const auto limit = body_limit(name);
    if (limit && body.size() > limit->bytes) {
        if (tracing()) g_printerr("[command] %s 413\n", name.c_str());
        return done({413, "text/plain; charset=utf-8", std::string(limit->refusal)});
    }
    const std::string not_found = command_not_found(name);
    if (!limit) {
        if (tracing()) g_printerr("[command] %s 404\n", not_found.c_str());
        return done({404, "text/plain; charset=utf-8", not_found});
    }
    // A large body holds its share of the budget until its command has answered; the loopback
    // transport took it with the headers.
    if (!admitted) admitted = app.body_budget().admit(body.size());
    if (!admitted) {
        if (tracing()) g_printerr("[command] %s 503\n", name.c_str());
        return done({503, "text/plain; charset=utf-8", TOO_MANY_LARGE_REQUESTS});
    }
    // The responder may settle on a worker thread; the answer always leaves from the main thread.
    auto shared_done = std::make_shared<std::move_only_function<void(CommandAnswer)>>(std::move(done));
    Responder responder([shared_done, deflate, ticket = std::move(*admitted),
                         traced = tracing() ? name : std::string()](Settled how, std::string text) mutable {
        { BodyBudget::Ticket answered = std::move(ticket); }
        // Nothing leaves this step without an answer: the responder is spent, so an exception from here
        // would leave the call unanswered. Escaping and deflating only make a reply cheaper to carry;
        // when memory or a thread for them cannot be had, the reply goes as it was made.
        std::string_view encoding;
        if (how == JSON_ANSWER) {
            try {
                escape_non_ascii(text);
            } catch (const std::exception&) {
            }
            // Deflated on the thread that made the reply, never on the main loop's.
            if (deflate && text.size() >= DEFLATE_LEAST) {
                if (auto deflated = deflate_raw(text)) {
                    text = std::move(*deflated);
                    encoding = DEFLATE_RAW;
                }
            }
        }
        send_answer(shared_done, how, encoding, std::move(text), std::move(traced));
    }, std::move(gone));
    const bool raw = content_type.starts_with("application/octet-stream");
    if (raw || body.size() < BodyBudget::LARGE) return route_body(app, std::move(name), std::move(body), raw, std::move(responder));
    // A large JSON body is read on a worker, so the main loop goes on answering meanwhile. Its place in
    // the command order is the one it arrived at: the handler checks its arguments there and hands its
    // work over in that place.
    app.run_holding_place([&app, name = std::move(name), body = std::move(body), responder = std::move(responder)]() mutable {
        route_body(app, std::move(name), std::move(body), false, std::move(responder));
    });
}

std::string with_start_error(std::string page, std::string_view reason) {
    std::string escaped;
    for (const char c : reason) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    const std::string meta = "<meta name=\"quillmark-start-error\" content=\"" + escaped + "\">";
    const auto head = page.find("<head>");
    page.insert(head == std::string::npos ? 0 : head + 6, meta);
    return page;
}

std::string bridge_script(std::string_view token) {
    // The token is hexadecimal, so it needs no escaping inside the string literal.
    std::string script = "const QUILLMARK_LAUNCH = { token: '" + std::string(token) +
                         "', trace: " + (tracing() ? "true" : "false") + " };\n";
    script += read_page_file("/bridge.js").value_or("");
    return script;
}

std::string command_name(std::string_view path) {
    const std::string escaped(path.substr(std::string_view("/ipc/").size()));
    gchar* unescaped = g_uri_unescape_string(escaped.c_str(), nullptr);
    std::string name = unescaped ? unescaped : escaped;
    g_free(unescaped);
    return name;
}

}  // namespace quillmark::desktop::shell
