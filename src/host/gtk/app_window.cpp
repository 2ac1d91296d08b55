/*
 * Builds a GTK window around a web view and relays between its page and the handlers the owner
 * supplies. The constructor draws a key that build() binds into the injected script; on_message
 * passes on only messages that begin with that key, and each answer returns to the main thread
 * through the owner's post. Events travel the other way, as script evaluated in the page. A
 * requested close asks the page first and ends in destroy(), whose signal handler clears the
 * widget pointers and then tells the owner.
 */
#include "host/gtk/app_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "host/assets/page_glue.h"
#include "host/gtk/asset_scheme.h"
#include "host/gtk/connection_hints.h"
#include "host/gtk/context_menu.h"
#include "host/gtk/permissions.h"
#include "host/gtk/window_frame.h"
#include "support/json/writer.h"
#include "support/log/logger.h"

namespace quenlow::host::gtk {

namespace {

// The name the page's messages are posted under. The signal detail after "::" in build() spells
// the same word; if the two differ, on_message is never called.
constexpr const char* kChannel = "quenlow";

std::shared_ptr<log::Logger> logger() {
  return log::logger("quenlow::host::gtk");
}

// Draws 32 hex digits, 128 bits in all. 16 divides the device's range of values evenly, so the
// remainder favours no digit.
std::string random_key() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 32; ++i) key += kHex[device() % 16];
  return key;
}

// The glue with its configuration bound: the window's label and the key of its page's messages.
std::string user_script_source(std::string_view label, std::string_view key) {
  // The glue is wrapped in a function called at once with the configuration. The line break before
  // the closing brace keeps a trailing line comment in the glue from swallowing it. Label and key
  // are written as JSON strings, so a quote in a label cannot end the literal: label main and key
  // ab give {"label":"main","key":"ab"}.
  std::string source = "(function (quenlowWindowConfig) {\n";
  source += assets::window_bridge_script();
  source += "\n})({\"label\":";
  json::append_string(source, label);
  source += ",\"key\":";
  json::append_string(source, key);
  source += "});";
  return source;
}

// A pending reply to one page message, released on the main thread.
struct PendingReply {
  // Both pointers are references of this object's own, because the answer usually comes after the
  // signal handler has returned.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  // A copy would drop the same two references a second time in its destructor.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  // Long answers reach here only as their fetched addresses (bridge::kFetchedAnswerBytes).
  void send(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

}  // namespace

// GTK and WebKit signal handlers; each receives the AppWindow as user data.
struct AppWindow::Signals {
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
    auto* window = static_cast<AppWindow*>(self);
    const char* uri = webkit_web_view_get_uri(window->view_);
    // The key alone is not enough: the view must also be showing a page of the application's
    // origin when the message arrives.
    if (!jsc_value_is_string(value) || !uri || !is_app_uri(uri)) {
      logger()->warn("invoke dropped: not from the application's own page");
      return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    std::string message(raw ? raw : "");
    g_free(raw);
    // The length test comes first, since a shorter message cannot hold the key. With the
    // 32-character key, a message of 40 characters passes its last 8 on to invoke.
    if (message.size() < window->key_.size() ||
        message.compare(0, window->key_.size(), window->key_) != 0) {
      logger()->warn("invoke dropped: the message does not carry its page's key");
      return TRUE;
    }
    // Shared because std::function needs a copyable callable, and PendingReply cannot be copied.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // Copied out of the window, so that an answer arriving after the window has gone can still
    // reach the main thread.
    Post post = window->handlers_.post;
    // The reply goes whole into the main thread's task: a copy left on the answering thread
    // could be the last, and release WebKit's reply and script context there.
    Answer answer = [pending = std::move(pending), post](std::string text) mutable {
      // Moving the pointer out leaves this answer empty, which is why it may be called only once:
      // a second task would hold a null reply.
      post([held = std::move(pending), text = std::move(text)]() mutable {
        held->send(text);
        // Swapping with an empty string frees the text's buffer now; clear() could keep it for as
        // long as the task object lives.
        std::string().swap(text);
      });
    };
    // The view points into the local message, so the handler must copy whatever it needs after it
    // returns.
    window->handlers_.invoke(*window, std::string_view(message).substr(window->key_.size()),
                             std::move(answer));
    return TRUE;
  }

  // A page that replaced the one before it gets a load number of its own: the earlier page's
  // held answers go with it.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // At the earlier load stages the old page is still the one shown, so its number stays valid
    // until the commit.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<AppWindow*>(self);
    window->page_load_ = window->handlers_.page_loaded(*window);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<AppWindow*>(self)->request_close();
    // TRUE stops GTK's default handling, which would destroy the window before the page has been
    // asked.
    return TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<AppWindow*>(self);
    // The null pointers turn later calls to present(), act() and destroy() into no-ops and let
    // dispatch_events() report delivery at once. The owner is told last, because it may delete
    // this object inside that call.
    window->destroyed_ = true;
    window->frame_.reset();
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->handlers_.destroyed(*window);
  }

  // window.close() from the page, or a WebDriver session closing its browsing context.
  static void on_view_close(WebKitWebView*, gpointer self) {
    static_cast<AppWindow*>(self)->destroy();
  }

  // New-window requests (window.open, target="_blank") go to the system browser.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri) static_cast<AppWindow*>(self)->handlers_.external_link(uri);
    // Null tells WebKit that no new view was made.
    return nullptr;
  }

  // Pages stay on the application's origin and frames on the deliverable scheme
  // (is_inside_navigation); a link elsewhere that the user followed opens in the system browser
  // instead.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    // FALSE leaves the other kinds of decision to WebKit; requests for a new window are dealt with
    // in on_create.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (is_inside_navigation(target)) return FALSE;
    // Returning TRUE promises that the decision has been made, so it has to be settled here first.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action)) {
      static_cast<AppWindow*>(self)->handlers_.external_link(target);
    } else {
      logger()->warn("navigation away from the application refused");
    }
    return TRUE;
  }

  static void on_close_answer(GObject* view, GAsyncResult* result, gpointer weak) {
    // Takes over the heap-allocated weak pointer from request_close(), so that it is freed on each
    // way out.
    std::unique_ptr<std::weak_ptr<AppWindow>> handle(static_cast<std::weak_ptr<AppWindow>*>(weak));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Only a boolean true leaves the closing to the page. False, a script error or a value of
    // another type closes the window, so a broken page cannot hold it open.
    bool page_decides = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    // The locked pointer also keeps the window alive through destroy(), during which the owner may
    // let go of it.
    auto window = handle->lock();
    if (!window) return;
    // Cleared even when the page takes over, so that a later close request asks it again.
    window->closing_ = false;
    if (!page_decides) window->destroy();
  }

  // Uses nothing of the window, so it works after the window has gone. The callback runs on
  // failure too, so a caller waiting for delivery is not left hanging.
  static void on_events_run(GObject* view, GAsyncResult* result, gpointer delivered) {
    std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(delivered));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    (*done)();
  }
};

// key_ is ready before build() puts it into the script. No weak pointer to this object can be had
// yet: weak_from_this() stays empty until a shared_ptr owns the window.
AppWindow::AppWindow(WebKitWebContext* context, WindowOptions options, Handlers handlers)
    : options_(std::move(options)), handlers_(std::move(handlers)), key_(random_key()) {
  build(context);
}

AppWindow::~AppWindow() {
  frame_.reset();
  if (window_) {
    // Without this, destroying the widget would run on_destroy and call the owner's handler for an
    // object already being destructed.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

GtkWindow* AppWindow::window() const {
  return window_ ? GTK_WINDOW(window_) : nullptr;
}

void AppWindow::build(WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string source = user_script_source(options_.label, key_);
  std::string own_pages = std::string(kAppOrigin) + "/*";
  // The list ends with a null pointer. Together with the top-frame setting it keeps the glue, and
  // the key inside it, out of pages of other origins and out of frames.
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quenlow",
                   G_CALLBACK(Signals::on_message), this);

  // These properties can be set only at construction, so the view is made through g_object_new.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", options_.automation, nullptr));
  // The view holds its own reference to the manager.
  g_object_unref(content);
  view_ = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "create", G_CALLBACK(Signals::on_create), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(Signals::on_decide_policy), this);
  g_signal_connect(view, "close", G_CALLBACK(Signals::on_view_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(Signals::on_load_changed), this);
  limit_context_menu(view_);
  answer_permission_requests(view_);
  refuse_connection_hints(view_);
  // A driven window has no microphone of its own: WebKit's stand-in devices take its place. Its
  // page's console is written out (WebKit writes it to standard error), where its tests read it.
  if (options_.automation) {
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, options_.width, options_.height);
  // One positive limit is enough: a minimum width of 400 with a height of 0 restricts the width
  // alone.
  if (options_.min_width > 0 || options_.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options_.min_width;
    geometry.min_height = options_.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, options_.decorated);
  if (options_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The container takes over the new view's floating reference, so destroying the window also
  // releases the view; on_destroy clears view_ for that reason.
  gtk_container_add(GTK_CONTAINER(window_), view);
  // A window without the system's frame resizes from the page's own edges.
  frame_ = std::make_unique<WindowFrame>(window, view, !options_.decorated);
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(Signals::on_destroy), this);
}

// Needs a window that has not been destroyed, as view_ is null afterwards.
void AppWindow::open() {
  webkit_web_view_load_uri(view_, options_.url.c_str());
  gtk_widget_show_all(window_);
}

void AppWindow::present() {
  if (!window_) return;
  gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

void AppWindow::act(plugins::WindowAction action, std::string_view title) {
  if (!window_) return;
  GtkWindow* window = GTK_WINDOW(window_);
  switch (action) {
    case plugins::WindowAction::kMinimize:
      gtk_window_iconify(window);
      break;
    case plugins::WindowAction::kUnminimize:
      gtk_window_deiconify(window);
      break;
    case plugins::WindowAction::kMaximize:
      gtk_window_maximize(window);
      break;
    case plugins::WindowAction::kToggleMaximize:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case plugins::WindowAction::kClose:
      request_close();
      break;
    case plugins::WindowAction::kDestroy:
      // on_destroy runs inside this call and the owner may drop the window there, so nothing after
      // it may use members.
      destroy();
      break;
    case plugins::WindowAction::kStartDragging:
      start_dragging();
      break;
    case plugins::WindowAction::kSetTitle:
      // The copy supplies the terminating zero that a string_view need not have.
      gtk_window_set_title(window, std::string(title).c_str());
      break;
  }
}

// The move starts once the pointer moves with the button held; a press that ends without
// moving stays a click, so a double click on the title bar reaches the page whole.
void AppWindow::start_dragging() {
  if (frame_) frame_->request_move();
}

void AppWindow::dispatch_events(const std::vector<std::string>& messages,
                                std::function<void()> delivered) {
  // With nothing to send or no view left, the callback runs before this method returns; otherwise
  // it runs later from on_events_run. Callers must cope with both.
  if (!view_ || messages.empty()) {
    delivered();
    return;
  }
  // The guard makes the script do nothing on a page without the bridge. Each message, itself JSON
  // text, is quoted once more as a string: {"a":1} is sent as "{\"a\":1}", and two messages become
  // one array in their given order.
  std::string script = "window.__QUENLOW_HOST__&&window.__QUENLOW_HOST__.dispatch([";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i) script += ',';
    json::append_string(script, messages[i]);
  }
  script += "]);";
  // on_events_run frees the callback allocated here.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, &Signals::on_events_run,
                                      new std::function<void()>(std::move(delivered)));
}

void AppWindow::request_close() {
  // Only one question is out at a time: further close requests are ignored until on_close_answer
  // clears the flag.
  if (!view_ || closing_) return;
  closing_ = true;
  static constexpr char kAsk[] =
      "window.__QUENLOW_HOST__ ? window.__QUENLOW_HOST__.closeRequested() : false";
  // A weak pointer, so that a slow answer neither keeps the window alive nor reaches a deleted
  // one.
  webkit_web_view_evaluate_javascript(view_, kAsk, -1, nullptr, nullptr, nullptr,
                                      &Signals::on_close_answer,
                                      new std::weak_ptr<AppWindow>(weak_from_this()));
}

void AppWindow::destroy() {
  // on_destroy clears window_, so a second call does nothing.
  if (window_) gtk_widget_destroy(window_);
}

}  // namespace quenlow::host::gtk
