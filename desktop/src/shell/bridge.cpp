#include "shell/bridge.h"

#include <gio/gio.h>
#include <glib.h>

#include "quillmark/json.h"
#include "router.h"

namespace quillmark::desktop::shell {

namespace fs = std::filesystem;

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

void dispatch_command(App& app, std::string name, std::string body, std::string_view content_type,
                      std::move_only_function<void(CommandAnswer)> done) {
    CommandBody parsed = RawBody{body};
    std::string text;
    if (!content_type.starts_with("application/octet-stream")) {
        if (body.empty()) {
            parsed = Json::object();
        } else if (auto value = parse_json(body)) {
            parsed = std::move(*value);
            text = std::move(body);
        }
    }
    // The responder may settle on a worker thread; the answer always leaves from the main thread.
    auto shared_done = std::make_shared<std::move_only_function<void(CommandAnswer)>>(std::move(done));
    Responder responder([shared_done, traced = tracing() ? name : std::string()](bool ok, std::string text) {
        on_main_thread([shared_done, ok, text = std::move(text), traced]() mutable {
            if (!traced.empty()) g_printerr("[command] %s %d\n", traced.c_str(), ok ? 200 : 400);
            if (ok) {
                (*shared_done)({200, "application/json", std::move(text)});
            } else {
                (*shared_done)({400, "text/plain; charset=utf-8", std::move(text)});
            }
        });
    });
    const std::string not_found = command_not_found(name);
    const bool known = invoke_handler(
        CommandRequest{std::move(name), std::move(parsed), &app, std::move(responder), std::move(text)});
    if (!known) {
        if (tracing()) g_printerr("[command] %s 404\n", not_found.c_str());
        (*shared_done)({404, "text/plain; charset=utf-8", not_found});
    }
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
    std::string script = "(() => {\nconst TOKEN = '" + std::string(token) + "';\nconst TRACE = " +
                         (tracing() ? "true" : "false") + ";\n";
    script += R"JS(
if (window.__QUILLMARK__) return;
const listeners = new Map();
let events = null;
function emit(name, payload) {
  for (const fn of listeners.get(name) || []) {
    try { fn({ event: name, payload }); } catch (e) { console.error(e); }
  }
}
function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || (typeof Blob !== 'undefined' && value instanceof Blob);
}
async function invoke(command, args) {
  const raw = isBytes(args);
  const headers = { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' };
  if (TOKEN) headers['X-Quillmark-Token'] = TOKEN;
  let response;
  try {
    response = await fetch('/ipc/' + encodeURIComponent(command), {
      method: 'POST', headers, body: raw ? args : JSON.stringify(args === undefined ? {} : args),
    });
  } catch (error) {
    throw (error && error.message) || 'The command could not be sent';
  }
  const text = await response.text();
  if (TRACE) console.info('[page] ' + command + ' answered');
  if (!response.ok) throw text;
  return text === '' ? null : JSON.parse(text);
}
// The web view's zoom (the interface scale). Only the window has one; over the loopback transport
// the bridge offers none and the page scales itself.
async function setZoom(factor) {
  const response = await fetch('/shell/zoom', { method: 'POST', body: String(Number(factor) || 1) });
  if (!response.ok) throw await response.text();
}
function listen(name, fn) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(fn);
  if (TOKEN && !events && typeof EventSource !== 'undefined') {
    events = new EventSource('/events?token=' + encodeURIComponent(TOKEN));
    events.onmessage = (message) => {
      try { const data = JSON.parse(message.data); emit(data.event, data.payload); } catch (e) { console.error(e); }
    };
  }
  return () => listeners.get(name).delete(fn);
}
const bridge = TOKEN ? { invoke, listen, emit, trace: TRACE } : { invoke, listen, emit, setZoom, trace: TRACE };
Object.defineProperty(window, '__QUILLMARK__', { value: Object.freeze(bridge) });
// Under tracing, an error or rejection that no page script caught is written out as well.
if (TRACE) {
  window.addEventListener('error', (event) => console.error('[page] uncaught error: ' + event.message));
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    console.error('[page] unhandled rejection: ' + ((reason && reason.message) || String(reason)));
  });
}
// The dialog layer: window.confirm answers through a promise, as the page expects.
const nativeConfirm = window.confirm.bind(window);
window.confirm = (message) => Promise.resolve(nativeConfirm(message));
})();
)JS";
    return script;
}

std::optional<fs::path> DesktopPlatform::data_folder() {
    const char* base = g_get_user_data_dir();
    if (!base || !*base) return std::nullopt;
    return fs::path(base) / APP_IDENTIFIER;
}

std::optional<fs::path> DesktopPlatform::downloads_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return fs::path(dir);
    const char* home = g_get_home_dir();
    if (!home || !*home) return std::nullopt;
    return fs::path(home) / "Downloads";
}

namespace {

std::string to_uri(const std::string& target) {
    if (!target.starts_with("/")) return target;
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (!uri) return target;
    std::string out(uri);
    g_free(uri);
    return out;
}

std::expected<void, std::string> launch_failed(GError*& error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(text);
}

std::expected<void, std::string> launch_default(const std::string& target) {
    GError* error = nullptr;
    const std::string uri = to_uri(target);
    // The default handler of a file URI is chosen by the item's type, which a missing path has not:
    // such a path goes to the folder handler, and the file manager decides what it shows.
    if (target.starts_with("/") && !g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) {
        if (GAppInfo* folders = g_app_info_get_default_for_type("inode/directory", FALSE)) {
            GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
            const gboolean launched = g_app_info_launch_uris(folders, &uris, nullptr, &error);
            g_object_unref(folders);
            if (!launched) return launch_failed(error);
            return {};
        }
    }
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return launch_failed(error);
    return {};
}

}  // namespace

std::expected<void, std::string> DesktopPlatform::open_in_shell(const std::string& target) {
    return launch_default(target);
}

std::expected<void, std::string> DesktopPlatform::show_file_in_folder(const fs::path& file) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return open_in_shell(file.parent_path().string());
    }
    // The file manager's own interface selects the file; without one, its folder is opened instead.
    const char* uris[] = {nullptr, nullptr};
    const std::string uri = to_uri(file.string());
    uris[0] = uri.c_str();
    auto* folder = new std::string(file.parent_path().string());
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* folder = static_cast<std::string*>(data);
            GError* call_error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &call_error);
            if (reply) {
                g_variant_unref(reply);
            } else {
                g_clear_error(&call_error);
                launch_default(*folder);
            }
            delete folder;
        },
        folder);
    g_object_unref(bus);
    return {};
}

}  // namespace quillmark::desktop::shell
