// The yardstick of the window start-up benchmark: the least WebKitGTK program that loads the
// same embedded page through a custom scheme and answers the page's invokes (each with null).
// Prints "first page invoke answered" when it answers the first one.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "host/assets/asset.h"

namespace {

// `messageHandlers.bench` is looked up as soon as the script runs, so the handler must be
// registered under that name before the page loads. The host's reply settles the promise of
// postMessage, and `then` makes the result null whatever the reply was. `listen` subscribes to
// nothing and hands back an unsubscribe function that does nothing.
constexpr char kGlue[] = R"((function () {
  const channel = window.webkit.messageHandlers.bench;
  window.__QUENLOW__ = Object.freeze({
    invoke: (cmd, args) => channel.postMessage(JSON.stringify({ cmd, args })).then(() => null),
    listen: () => () => {},
    windowLabel: "main",
  });
})();)";

// A plain bool is enough, since the message callback runs on the thread of the GTK main loop.
bool answered = false;

// Answers a request of the custom scheme from the embedded assets. A path without an asset still
// finishes as a success, with an empty text/plain body.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = quenlow::host::assets::find_asset(path ? path : "");
  // The copy lives on the heap because WebKit reads the stream after this function has returned;
  // the GBytes owns it and deletes it when its last reference goes.
  auto* body = new std::string(asset ? asset->body : std::string());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  std::string mime(asset ? asset->mime : "text/plain");
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   mime.c_str());
  // The stream holds its own reference to the bytes and the request one to the stream, so these
  // calls give up just the local references.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Replies to each message, which lets the page's promise settle, and reports the first one alone.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCValue* null_value = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, null_value);
  g_object_unref(null_value);
  if (!answered) {
    answered = true;
    std::printf("first page invoke answered\n");
    // Into a pipe stdout is block-buffered, and the program stays in its main loop; without the
    // flush a process waiting for this line would not see it.
    std::fflush(stdout);
  }
  // TRUE tells WebKit that the message was handled and that the reply comes from here.
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // An ephemeral context keeps no website data on disk, so one run does not start with what an
  // earlier one cached.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "bench-app", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), "bench-app");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start, so `window.__QUENLOW__` exists before the page's own scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(kGlue, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  // The detail after `::` must equal the registered handler name, or the callback is not called
  // for its messages.
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   nullptr);
  // Both properties can be set only while the view is being constructed, hence g_object_new with
  // the two of them.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Loading comes after the scheme, script and handler are in place, as the first request and the
  // first invoke depend on them.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench-app://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
