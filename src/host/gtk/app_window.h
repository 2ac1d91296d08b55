// One application window: a GTK window holding a web view on the application's own origin,
// with the page bridge injected at document start. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugins/plugin_target.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quenlow::host::gtk {

class WindowFrame;

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool decorated = true;
  bool center = false;
  std::string url;          // the first page
  bool automation = false;  // the view is driven by a WebDriver session
};

class AppWindow : public std::enable_shared_from_this<AppWindow> {
 public:
  // Answers one page message with its reply text; any thread, exactly once.
  using Answer = std::function<void(std::string reply_json)>;
  // A page message that carried this window's key (the key already removed).
  using InvokeHandler =
      std::function<void(AppWindow& window, std::string_view message, Answer answer)>;
  // Runs a task on the main loop; any thread.
  using Post = std::function<void(std::function<void()>)>;
  // Called once the GTK window has been destroyed; the owner may then delete this object.
  using DestroyedHandler = std::function<void(AppWindow& window)>;
  // A link the page asked to open in a new window, or a foreign link it navigated to.
  using LinkHandler = std::function<void(std::string_view url)>;
  // A new page has replaced the one before it; answers the new page's load number.
  using PageHandler = std::function<std::uint64_t(AppWindow& window)>;

  struct Handlers {
    InvokeHandler invoke;
    Post post;
    DestroyedHandler destroyed;
    LinkHandler external_link;
    PageHandler page_loaded;
  };

  // Owned through a shared_ptr: answers of the page that arrive later hold a weak reference.
  AppWindow(WebKitWebContext* context, WindowOptions options, Handlers handlers);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;
  ~AppWindow();

  const std::string& label() const { return options_.label; }
  WebKitWebView* view() const { return view_; }
  // The load number of the page the view shows (0 before its first page).
  std::uint64_t page_load() const { return page_load_; }
  GtkWindow* window() const;

  // Loads the first page and shows the window.
  void open();
  // Shows, unminimises and focuses the window.
  void present();
  // Runs a window plugin action (close asks the page first).
  void act(plugins::WindowAction action, std::string_view title);
  // Hands event messages ({"event","payload"} texts) to the page in this order; `delivered` runs
  // on the main thread once the page has run them or can no longer.
  void dispatch_events(const std::vector<std::string>& messages, std::function<void()> delivered);
  // Ends the window without asking the page.
  void destroy();

 private:
  struct Signals;
  void build(WebKitWebContext* context);
  void request_close();
  void start_dragging();

  WindowOptions options_;
  Handlers handlers_;
  std::string key_;  // marks messages of this window's own page
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<WindowFrame> frame_;  // edge resizing and deferred moves
  bool destroyed_ = false;
  bool closing_ = false;  // a close request is with the page
  std::uint64_t page_load_ = 0;
};

}  // namespace quenlow::host::gtk
