// The window "main": a GTK window with a WebKitGTK web view on the embedded page. Page files and
// commands travel through one custom scheme; alert and confirm become native message boxes.
#include <cstdlib>
#include <future>
#include <iostream>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page_files.h"
#include "quillmark/large_memory.h"
#include "quillmark/migration_backup.h"
#include "router.h"
#include "shell/bridge.h"
#include "shell/instance.h"
#include "shell/navigation.h"
#include "shell/reply_encoding.h"
#include "shell/shell.h"
#include "shell/window_background.h"
#include "startup.h"

namespace quillmark::desktop::shell {

namespace {

constexpr const char* SCHEME = "quillmark";
constexpr const char* ORIGIN = PAGE_ORIGIN.data();  // a literal, so it ends in a NUL
constexpr const char* START_PAGE = "quillmark://app/index.html";

class WindowPlatform : public DesktopPlatform {
public:
    WebKitWebView* view = nullptr;

    std::string start_error;  // the failed start's text, served with the migration-error page

    std::expected<void, std::string> show_migration_error_page(std::string_view reason) override {
        if (!view) return std::unexpected(std::string("The main window is missing"));
        const char* current = webkit_web_view_get_uri(view);
        if (!current) return std::unexpected(std::string("The window has no page address"));
        start_error = std::string(reason);
        GError* error = nullptr;
        gchar* target = g_uri_resolve_relative(current, "migration-error.html", G_URI_FLAGS_NONE, &error);
        if (!target) {
            std::string text = error ? error->message : "The page address could not be resolved";
            g_clear_error(&error);
            return std::unexpected(text);
        }
        webkit_web_view_load_uri(view, target);
        g_free(target);
        return {};
    }
    // The page polls the state and goes on into the application by itself; a later reload of the
    // migration-error page shows the text in force.
    void update_start_error(std::optional<std::string> reason) override {
        on_main_thread([this, reason = std::move(reason)] { start_error = reason.value_or(""); });
    }
    void emit(std::string_view event, const Json& payload) override {
        const std::string script =
            "window.__QUILLMARK__ && window.__QUILLMARK__.emit(" + dump_json(std::string(event)) + "," + dump_json(payload) + ")";
        on_main_thread([this, script] {
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }
    void quit() override {
        on_main_thread([] { gtk_main_quit(); });
    }
    std::optional<std::filesystem::path> pick_file(const std::string& title, const std::string& filter_name,
                                                   const std::vector<std::string>& patterns) override {
        auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
        auto answer = chosen->get_future();
        on_main_thread([this, title, filter_name, patterns, chosen] {
            GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
            GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                title.c_str(), top ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, filter_name.c_str());
            for (const auto& pattern : patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
            std::optional<std::filesystem::path> path;
            // The dialog runs its own loop; the window keeps drawing and other commands keep flowing.
            if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
                if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                    path = file;
                    g_free(file);
                }
            }
            g_object_unref(dialog);
            chosen->set_value(std::move(path));
        });
        return answer.get();
    }
};

struct Window {
    WindowPlatform platform;
    App* app = nullptr;
    GtkWidget* main_window = nullptr;
    GtkCssProvider* background_css = nullptr;
    std::optional<std::filesystem::path> data_dir;
    bool closing = false;      // the page was asked to finish before the window closes
    guint closing_limit = 0;   // the source that closes the window if the page does not answer in time
};

// How long a closing window waits for the page to send what it still owes.
constexpr guint CLOSING_WAIT_MS = 5000;

// What the window asks the page before it closes: it answers once it has sent what it still owes (a
// deletion inside its undo time); a page without the bridge answers at once.
constexpr const char* CLOSING_SCRIPT =
    "const bridge = window.__QUILLMARK__; if (bridge && typeof bridge.closing === 'function') await bridge.closing(); return true;";

void close_now(Window& window) {
    if (window.closing_limit) g_source_remove(window.closing_limit);
    window.closing_limit = 0;
    if (!window.main_window) return;
    GtkWidget* main_window = window.main_window;
    window.main_window = nullptr;
    gtk_widget_destroy(main_window);
}

// The close button (or the desktop's close): the page first sends what it still owes, then the window
// closes; a page that does not answer within CLOSING_WAIT_MS, or a second close, closes it anyway.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    Window& window = *static_cast<Window*>(data);
    if (window.closing) {
        close_now(window);
        return TRUE;
    }
    window.closing = true;
    if (tracing()) g_printerr("[shell] closing: the page finishes first\n");
    window.closing_limit = g_timeout_add(CLOSING_WAIT_MS, [](gpointer data) -> gboolean {
        Window& window = *static_cast<Window*>(data);
        window.closing_limit = 0;
        close_now(window);
        return G_SOURCE_REMOVE;
    }, &window);
    webkit_web_view_call_async_javascript_function(
        window.platform.view, CLOSING_SCRIPT, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
                g_object_unref(value);
            }
            g_clear_error(&error);
            if (tracing()) g_printerr("[shell] closing: the page is done\n");
            close_now(*static_cast<Window*>(data));
        },
        &window);
    return TRUE;
}

// Paints the window and the web view in the page's background colour, so that no other colour shows
// before the page draws its first frame or while it redraws.
void paint_background(Window& window, const std::string& colour) {
    GdkRGBA rgba{};
    if (!gdk_rgba_parse(&rgba, colour.c_str())) return;
    webkit_web_view_set_background_color(window.platform.view, &rgba);
    if (!window.background_css) {
        window.background_css = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(window.background_css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = "window#main { background-color: " + colour + "; }";
    gtk_css_provider_load_from_data(window.background_css, css.c_str(), -1, nullptr);
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            bool page_headers, std::string_view encoding = {}) {
    const gsize size = body.size();
    auto* bytes = new std::string(std::move(body));
    GBytes* owned = g_bytes_new_with_free_func(bytes->data(), size,
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(owned);
    g_bytes_unref(owned);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", ORIGIN);
    if (!encoding.empty()) soup_message_headers_replace(headers, ENCODING_HEADER, std::string(encoding).c_str());
    if (page_headers) {
        soup_message_headers_replace(headers, "Content-Security-Policy", content_security_policy(ORIGIN).c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// The request's body; reading stops one byte past `most`, which is enough to refuse it. A body of a
// stated length is read straight into one buffer of that size: a large one is neither copied through a
// smaller buffer nor moved as it grows, and asks for huge pages, since filling fresh memory is what
// costs on a body of tens of megabytes.
std::string read_body(WebKitURISchemeRequest* request, std::uint64_t most = UNKNOWN_COMMAND_BODY) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const bool sized = headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH;
    const goffset stated = sized ? soup_message_headers_get_content_length(headers) : 0;
    if (stated > 0 && static_cast<std::uint64_t>(stated) <= most) {
        body.reserve(static_cast<std::size_t>(stated) + 1);
        advise_large_buffer(body.data(), body.capacity());
    }
    constexpr std::size_t STEP = 1024 * 1024;
    gssize n = 1;
    while (n > 0 && body.size() <= most) {
        // Read into the buffer's spare room, growing it only when it is full.
        if (body.capacity() == body.size()) body.reserve(body.capacity() + STEP);
        const std::size_t at = body.size();
        const std::size_t room = std::min<std::size_t>(body.capacity() - at, most + 1 - at);
        body.resize_and_overwrite(at + room, [&](char* data, std::size_t) {
            n = g_input_stream_read(stream, data + at, room, nullptr, nullptr);
            return at + static_cast<std::size_t>(std::max<gssize>(n, 0));
        });
    }
    g_object_unref(stream);
    return body;
}

void handle_scheme(WebKitURISchemeRequest* request, gpointer data) {
    Window& window = *static_cast<Window*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
    const char* method = webkit_uri_scheme_request_get_http_method(request);

    if (path.starts_with("/ipc/")) {
        if (!method || std::string_view(method) != "POST") {
            return finish(request, 405, "text/plain; charset=utf-8", "Method not allowed", false);
        }
        std::string name = command_name(path);
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
        const char* accept = headers ? soup_message_headers_get_one(headers, ACCEPT_HEADER) : nullptr;
        g_object_ref(request);
        const auto limit = body_limit(name);
        std::string body = read_body(request, limit ? limit->bytes : UNKNOWN_COMMAND_BODY);
        dispatch_command(*window.app, std::move(name), std::move(body), type ? type : "",
                         accepts_deflate(accept ? accept : ""), [request](CommandAnswer answer) {
            finish(request, answer.status, answer.content_type, std::move(answer.body), false, answer.encoding);
            g_object_unref(request);
        });
        return;
    }
    if (path == "/shell/zoom") {
        const double factor = std::atof(read_body(request).c_str());
        if (factor < 0.25 || factor > 5.0) return finish(request, 400, "text/plain; charset=utf-8", "Invalid zoom", false);
        webkit_web_view_set_zoom_level(window.platform.view, factor);
        return finish(request, 200, "application/json", "null", false);
    }
    if (path == "/shell/background") {
        if (!method || std::string_view(method) != "POST") {
            return finish(request, 405, "text/plain; charset=utf-8", "Method not allowed", false);
        }
        const auto colour = window_background_colour(read_body(request));
        if (!colour) return finish(request, 400, "text/plain; charset=utf-8", "Invalid colour", false);
        paint_background(window, *colour);
        if (window.data_dir && load_window_background(*window.data_dir) != *colour) {
            if (auto saved = save_window_background(*window.data_dir, *colour); !saved) {
                return finish(request, 400, "text/plain; charset=utf-8", saved.error(), false);
            }
        }
        return finish(request, 200, "application/json", "null", false);
    }
    auto bytes = read_page_file(path == "/" ? "/index.html" : path);
    if (!bytes) return finish(request, 404, "text/plain; charset=utf-8", "Not found", false);
    if (path == "/migration-error.html" && !window.platform.start_error.empty()) {
        bytes = with_start_error(std::move(*bytes), window.platform.start_error);
    }
    finish(request, 200, std::string(content_type_for(path)), std::move(*bytes), true);
}

// window.alert and window.confirm as native message boxes.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    const auto kind = webkit_script_dialog_get_dialog_type(dialog);
    if (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(top), GTK_DIALOG_MODAL,
                                            kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                            kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL,
                                            "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), PRODUCT_NAME);
    const int answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (kind == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, answer == GTK_RESPONSE_OK);
    return TRUE;
}

// The window stays on its own page: a link or a dropped file that would lead elsewhere (another
// scheme, another host of the page's scheme, a file) is refused, and web and mail links go to the
// desktop's default handler instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto verdict = navigation_verdict(uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (verdict == NavigationVerdict::Stay) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::OpenOutside) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) g_clear_error(&error);
    }
    return TRUE;
}

}  // namespace

int run_window() {
    Window window;
    App app(window.platform);
    window.app = &app;
    const auto data_dir = window.platform.data_folder();
    window.data_dir = data_dir;

    // One window per data folder, settled before any window shows, so a second start never opens a
    // page without its data: the running instance is asked to bring its window to the front instead,
    // with the launcher's startup-notification id.
    std::optional<DataFolderLock> folder_lock;
    bool held_elsewhere = false;
    if (data_dir) {
        std::error_code ignored;
        std::filesystem::create_directories(*data_dir, ignored);
        auto lock = DataFolderLock::acquire(*data_dir);
        if (lock) folder_lock.emplace(std::move(*lock));
        held_elsewhere = !lock && lock.error().kind() == CoreError::Kind::Validation;
    }
    if (held_elsewhere) {
        const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
        if (ask_running_instance_to_present(*data_dir, startup_id ? startup_id : "")) {
            std::cerr << "[startup] Quillmark is already open: its window was brought to the front" << std::endl;
            return 0;
        }
        // Held by an instance without a window (the loopback transport), or one that does not answer.
        std::cerr << ALREADY_OPEN << std::endl;
        if (gtk_init_check(nullptr, nullptr)) {
            GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                                    ALREADY_OPEN);
            gtk_window_set_title(GTK_WINDOW(box), PRODUCT_NAME);
            gtk_dialog_run(GTK_DIALOG(box));
            gtk_widget_destroy(box);
        }
        return 1;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "Unable to start Quillmark: the display could not be opened" << std::endl;
        return 1;
    }

    // Fixed folders keep local storage and IndexedDB (device preferences, the backdrop) across runs.
    const std::string base = (data_dir ? *data_dir : std::filesystem::path(g_get_user_data_dir())) / "webview";
    const std::string cache = std::filesystem::path(g_get_user_cache_dir()) / APP_IDENTIFIER / "webview";
    WebKitWebsiteDataManager* data_manager =
        webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_register_uri_scheme(context, SCHEME, handle_scheme, &window, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* bridge = webkit_user_script_new(bridge_script("").c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, nullptr));
    window.platform.view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, tracing());
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window.main_window = main_window;
    gtk_widget_set_name(main_window, "main");
    paint_background(window, data_dir ? load_window_background(*data_dir) : std::string(DEFAULT_WINDOW_BACKGROUND));
    gtk_window_set_title(GTK_WINDOW(main_window), PRODUCT_NAME);
    gtk_window_set_default_size(GTK_WINDOW(main_window), 1400, 900);
    gtk_window_maximize(GTK_WINDOW(main_window));
    gtk_container_add(GTK_CONTAINER(main_window), GTK_WIDGET(view));
    g_signal_connect(main_window, "delete-event", G_CALLBACK(on_delete), &window);
    g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, START_PAGE);
    gtk_widget_show_all(main_window);

    std::unique_ptr<InstanceListener> second_starts;
    if (folder_lock) {
        second_starts = InstanceListener::listen(*data_dir, [main_window](const std::string& id) {
            if (!id.empty()) gtk_window_set_startup_id(GTK_WINDOW(main_window), id.c_str());
            gtk_window_present(GTK_WINDOW(main_window));
            if (tracing()) g_printerr("[shell] window presented\n");
        });
    }
    if (auto setup = setup_app(app, std::move(folder_lock)); !setup) {
        std::cerr << "Failed to setup app: error encountered during setup hook: " << setup.error() << std::endl;
        GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(main_window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                GTK_BUTTONS_OK, "%s", setup.error().c_str());
        gtk_window_set_title(GTK_WINDOW(box), PRODUCT_NAME);
        gtk_dialog_run(GTK_DIALOG(box));
        return 1;
    }
    gtk_main();
    return 0;
}

}  // namespace quillmark::desktop::shell
