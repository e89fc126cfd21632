// The floor that start-up is measured against: a bare GTK window with a web view that loads an empty
// page from a custom scheme and makes one round trip to the native side, then exits.
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// Serves one page and its two requests through a single scheme handler, and ends when the page
// reports back. The page posts to /ping, reads the reply and only then posts to /done, which
// prints a line and quits the main loop. The program takes no times itself.
constexpr const char* PAGE =
    "<!DOCTYPE html><html><body><script>"
    "fetch('/ping', {method: 'POST', body: '{}'}).then((r) => r.text()).then(() => fetch('/done', {method: 'POST'}));"
    "</script></body></html>";

void answer(WebKitURISchemeRequest* request, const char* type, const char* body) {
    // The stream neither copies nor frees the body, so the text must outlive it; every caller
    // passes a constant. The request keeps its own reference, so ours can be dropped below.
    GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(std::strlen(body)), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(body)), type);
    g_object_unref(stream);
}

void handle(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (std::strcmp(path, "/done") == 0) {
        std::puts("answered");
        // Flushed at once, because output to a pipe is buffered and the line would otherwise
        // appear only at exit.
        std::fflush(stdout);
        answer(request, "application/json", "null");
        gtk_main_quit();
        return;
    }
    if (std::strcmp(path, "/ping") == 0) return answer(request, "application/json", "\"pong\"");
    // Any other path gets the page, including the index.html loaded at start.
    answer(request, "text/html", PAGE);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    // The scheme and its security settings must be in place before the view loads its first
    // address.
    webkit_web_context_register_uri_scheme(context, "floor", handle, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    // Lets the page's fetch calls use the custom scheme.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
