#include "host/gtk/gtk_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "host/bridge_protocol.h"
#include "host/fetched_answers.h"
#include "host/gtk/app_icon.h"
#include "host/gtk/app_window.h"
#include "host/gtk/asset_scheme.h"
#include "host/gtk/desktop.h"
#include "host/gtk/dialogs.h"
#include "host/gtk/main_queue.h"
#include "host/gtk/tray_icon.h"
#include "host/gtk/web_context.h"
#include "host/plugins/grant_table.h"
#include "host/plugins/shell_scope.h"
#include "host/program_restart.h"
#include "support/log/logger.h"
#include "support/runtime/heap.h"
#include "support/runtime/output_batch.h"
#include "support/runtime/task_pool.h"

namespace quenlow::host::gtk {

namespace {

constexpr std::string_view kListenCommand = "plugin:event|listen";
// Invokes larger than this (a message with its images) are read off the main thread, which
// would otherwise wait for the whole message to be parsed.
constexpr std::size_t kReadOffMainBytes = 64 * 1024;
// The answer to a call whose page went before its long answer could be held (no page reads it).
constexpr std::string_view kPageGone = "the page that asked has gone";

runtime::TaskPoolOptions invoke_reader_options() {
  runtime::TaskPoolOptions options;
  options.min_threads = 0;
  options.max_running = 2;
  options.max_threads = 2;
  return options;
}

std::shared_ptr<log::Logger> host_log() {
  return log::logger("quenlow::host::gtk");
}

}  // namespace

// Events emitted inside a runtime::OutputBatch wait in the queue until the batch closes, so the
// events of one read reach the pages in one script.
class GtkHost::Impl final : public plugins::PluginTarget, private runtime::OutputBatch::Writer {
 public:
  explicit Impl(GtkHostOptions options) : options_(std::move(options)) {}

  ~Impl() override {
    invoke_readers_.shutdown();
    queue_.close();
    windows_.clear();
    if (context_) g_object_unref(context_);
  }

  int run(const std::function<void()>& on_start, const CallHandler& deliver) {
    // The windows' class on the desktop is the product's, whichever executable runs them.
    g_set_prgname("quenlow");
    // No application name: the tray item, which would show it as its title, has none.
    g_set_application_name("");
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "Failed to launch Quenlow: cannot open the display\n");
      return 1;
    }
    deliver_ = deliver;
    set_default_window_icon();
    tray_ = TrayIcon::show();
    context_ = make_web_context(
        options_.data_dir, options_.automation, [this] { return automation_view(); },
        [this](WebKitWebView* view, std::string_view path) { return held_answer(view, path); });
    if (!options_.automation) open_window(options_.main_window, false);
    on_start();
    running_ = true;
    gtk_main();
    running_ = false;
    invoke_readers_.shutdown();
    queue_.close();
    windows_.clear();
    tray_.reset();
    if (restart_) {
      exec_program(restart_program_);
      host_log()->error("restart failed; ending instead");
    }
    return exit_code_;
  }

  // Any thread.
  void emit(std::optional<std::string> window, std::string message) {
    std::lock_guard lock(events_mutex_);
    events_.emplace_back(std::move(window), std::move(message));
    ++*undelivered_;
    after_events_locked();
  }

  // Any thread: one event to every window per payload, under one lock.
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json) {
    std::vector<std::string> messages;
    messages.reserve(payloads_json.size());
    for (std::string_view payload : payloads_json) {
      messages.push_back(bridge::format_event(event, payload));
    }
    std::lock_guard lock(events_mutex_);
    for (std::string& message : messages) events_.emplace_back(std::nullopt, std::move(message));
    *undelivered_ += messages.size();
    after_events_locked();
  }

  std::size_t undelivered() const { return undelivered_->load(); }

  bool has_window(std::string_view label) {
    std::lock_guard lock(labels_mutex_);
    return labels_.count(label) != 0;
  }

  void create_window(const WindowSpec& spec) {
    queue_.run_sync([&] {
      if (windows_.count(spec.label)) {
        throw HostError("a window with label `" + spec.label + "` already exists");
      }
      open_window(spec, false);
    });
  }

  void show_window(std::string_view label) {
    queue_.run_sync([&] { window_of(label).present(); });
  }

  void open_path(std::string_view path) {
    std::string target(path);
    queue_.run_sync([&] { open_with_default_app(target); });
  }

  std::vector<std::string> open_dialog_blocking(const OpenDialogOptions& options) {
    if (queue_.on_main_thread()) return run_open_dialog(main_gtk_window(), options);
    auto done = std::make_shared<std::promise<std::vector<std::string>>>();
    auto future = done->get_future();
    queue_.post([this, options, done] {
      show_open_dialog(main_gtk_window(), options, [done](std::vector<std::string> paths) {
        done->set_value(std::move(paths));
      });
    });
    return wait(future);
  }

  std::optional<std::string> save_dialog_blocking(const SaveDialogOptions& options) {
    if (queue_.on_main_thread()) return run_save_dialog(main_gtk_window(), options);
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = done->get_future();
    queue_.post([this, options, done] {
      show_save_dialog(main_gtk_window(), options, [done](std::optional<std::string> path) {
        done->set_value(std::move(path));
      });
    });
    return wait(future);
  }

  // PluginTarget: main thread.
  void window_action(std::string_view label, plugins::WindowAction action,
                     std::string_view title) override {
    window_of(label).act(action, title);
  }
  void open_dialog(const OpenDialogOptions& options,
                   std::function<void(std::vector<std::string>)> done) override {
    show_open_dialog(main_gtk_window(), options, std::move(done));
  }
  void save_dialog(const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override {
    show_save_dialog(main_gtk_window(), options, std::move(done));
  }
  void open_link(std::string_view url) override { open_with_default_app(url); }
  void exit_process(int code) override {
    // Queued behind the call's answer.
    queue_.post([this, code] {
      exit_code_ = code;
      quit();
    });
  }
  void restart_process() override { restart_into({}); }
  void restart_into(const std::filesystem::path& program) override {
    queue_.post([this, program] {
      restart_ = true;
      restart_program_ = program;
      quit();
    });
  }
  void emit_event(std::optional<std::string_view> window, std::string_view event,
                  std::string_view payload_json) override {
    std::string message = bridge::format_event(event, payload_json);
    emit(window ? std::optional<std::string>(*window) : std::nullopt, std::move(message));
  }

 private:
  template <class T>
  static T wait(std::future<T>& future) {
    try {
      return future.get();
    } catch (const std::future_error&) {
      throw HostError("the window host has ended");
    }
  }

  AppWindow& window_of(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) throw HostError("window not found: " + std::string(label));
    return *found->second;
  }

  GtkWindow* main_gtk_window() {
    auto found = windows_.find("main");
    return found == windows_.end() ? nullptr : found->second->window();
  }

  std::shared_ptr<AppWindow> open_window(const WindowSpec& spec, bool automation) {
    WindowOptions options{spec.label,         spec.title,      spec.width,     spec.height,
                          spec.min_width,     spec.min_height, spec.decorated, spec.centered,
                          app_url(spec.page), automation};
    AppWindow::Handlers handlers{
        [this](AppWindow& window, std::string_view message, AppWindow::Answer answer) {
          on_invoke(window, message, std::move(answer));
        },
        [this](std::function<void()> task) { queue_.post(std::move(task)); },
        [this](AppWindow& window) { on_destroyed(window.label()); },
        [](std::string_view url) { open_external(url); },
        [answers = answers_](AppWindow& window) { return answers->page_loaded(window.label()); },
    };
    auto window = std::make_shared<AppWindow>(context_, std::move(options), std::move(handlers));
    windows_[spec.label] = window;
    {
      std::lock_guard lock(labels_mutex_);
      labels_.insert(spec.label);
    }
    window->open();
    return window;
  }

  // A WebDriver session's view: the main window first, then windows of their own.
  WebKitWebView* automation_view() {
    WindowSpec spec = options_.main_window;
    bool is_main = !windows_.count(spec.label);
    if (!is_main) {
      spec.label = "automation-" + std::to_string(++automation_windows_);
      spec.title = "Quenlow";
      spec.decorated = true;
      spec.centered = false;
    }
    return open_window(spec, true)->view();
  }

  // Main thread: the answer held under `path` for the page `view` shows, when that is one of
  // the application's own pages.
  std::optional<std::string> held_answer(WebKitWebView* view, std::string_view path) {
    for (const auto& [label, window] : windows_) {
      if (window->view() != view) continue;
      const char* uri = webkit_web_view_get_uri(view);
      if (!uri || !is_app_uri(uri)) return std::nullopt;
      return answers_->take(PageRef{label, window->page_load()}, path);
    }
    return std::nullopt;
  }

  static void open_external(std::string_view url) {
    if (auto refused = plugins::shell_open_refusal(url)) {
      host_log()->warn("link not opened: {}", *refused);
      return;
    }
    try {
      open_with_default_app(url);
    } catch (const std::exception& error) {
      host_log()->warn("link not opened: {}", error.what());
    }
  }

  // Main thread. A large message is parsed by a reader of its own and its call delivered here
  // once it is read; a small one at once.
  void on_invoke(AppWindow& window, std::string_view message, AppWindow::Answer answer) {
    PageRef page{window.label(), window.page_load()};
    if (message.size() <= kReadOffMainBytes) {
      deliver_invoke(std::move(page), bridge::parse_invoke(message), std::move(answer));
      return;
    }
    invoke_readers_.spawn([this, page = std::move(page), text = std::string(message),
                           answer = std::move(answer)]() mutable {
      auto parsed = std::make_shared<std::variant<bridge::Invoke, bridge::BadInvoke>>(
          bridge::parse_invoke(text));
      std::string().swap(text);
      queue_.post([this, page = std::move(page), parsed, answer = std::move(answer)]() mutable {
        deliver_invoke(std::move(page), std::move(*parsed), std::move(answer));
      });
    });
  }

  // Main thread. A long answer is held for the page that asked, which fetches it as bytes: made
  // one script string, it would be converted and copied whole on its way (seconds for MBs).
  void deliver_invoke(PageRef page, std::variant<bridge::Invoke, bridge::BadInvoke> parsed,
                      AppWindow::Answer answer) {
    if (auto* bad = std::get_if<bridge::BadInvoke>(&parsed)) {
      answer(bridge::format_reply(bad->id, Reply{false, bad->message}));
      return;
    }
    if (!first_answered_) {
      // Start-up is measured up to this line (bench/window_bench.mjs).
      answer = [answer = std::move(answer)](std::string reply) {
        host_log()->debug("first page invoke answered");
        answer(std::move(reply));
      };
      first_answered_ = true;
    }
    auto& invoke = std::get<bridge::Invoke>(parsed);
    std::string label = page.window;
    Call call{std::move(invoke.command), std::move(invoke.payload), Origin{std::move(label), true},
              Resolver([answer = std::move(answer), id = std::move(invoke.id), answers = answers_,
                        page = std::move(page)](Reply reply) {
                const bool large = reply.body.size() > runtime::kLargeAnswerBytes;
                std::string message = bridge::format_reply(id, reply);
                reply = {};
                if (message.size() > bridge::kFetchedAnswerBytes)
                  message = held(*answers, page, id, std::move(message));
                answer(std::move(message));
                // What built a large answer is free by now.
                if (large) runtime::give_back_free_heap();
              })};
    deliver_(std::move(call));
  }

  // The page's stand-in for the long answer `message`: the address it fetches the message from.
  static std::string held(FetchedAnswers& answers, const PageRef& page, std::string_view id,
                          std::string message) {
    std::optional<std::string> path = answers.hold(page, std::move(message));
    if (!path) return bridge::format_reply(id, Reply{false, std::string(kPageGone)});
    return bridge::format_fetch_reply(id, std::string(kAppOrigin) + *path);
  }

  void on_destroyed(const std::string& label) {
    {
      std::lock_guard lock(labels_mutex_);
      labels_.erase(label);
    }
    answers_->window_closed(label);
    // Deleted once the destroy signal has finished with it.
    auto found = windows_.find(label);
    if (found == windows_.end()) return;
    std::shared_ptr<AppWindow> ending = std::move(found->second);
    windows_.erase(found);
    queue_.post([ending] {});
    if (windows_.empty() && running_) quit();
  }

  void write_held() override {
    std::lock_guard lock(events_mutex_);
    schedule_flush_locked();
  }

  // Inside an OutputBatch the events wait until it closes.
  void after_events_locked() {
    if (runtime::OutputBatch::is_open()) {
      runtime::OutputBatch::hold_until_close(*this);
      return;
    }
    schedule_flush_locked();
  }

  void schedule_flush_locked() {
    if (flush_scheduled_ || events_.empty()) return;
    flush_scheduled_ = true;
    queue_.post([this] { flush_events(); });
  }

  void flush_events() {
    std::vector<std::pair<std::optional<std::string>, std::string>> batch;
    {
      std::lock_guard lock(events_mutex_);
      batch.swap(events_);
      flush_scheduled_ = false;
    }
    const auto& grants = plugins::CommandGrantTable::builtin();
    for (const auto& [label, window] : windows_) {
      // A window without the listen grant receives no events.
      if (!grants.allows(kListenCommand, label, true)) continue;
      std::vector<std::string> messages;
      for (const auto& [target, message] : batch) {
        if (!target || *target == label) messages.push_back(message);
      }
      *undelivered_ += messages.size();
      window->dispatch_events(messages, [undelivered = undelivered_, count = messages.size()] {
        *undelivered -= count;
      });
    }
    *undelivered_ -= batch.size();
  }

  void quit() {
    if (running_ && gtk_main_level() > 0) gtk_main_quit();
  }

  GtkHostOptions options_;
  MainQueue queue_;
  CallHandler deliver_;
  WebKitWebContext* context_ = nullptr;
  // Main thread only.
  std::unique_ptr<TrayIcon> tray_;  // none without a session bus
  std::map<std::string, std::shared_ptr<AppWindow>, std::less<>> windows_;
  bool running_ = false;
  bool restart_ = false;
  std::filesystem::path restart_program_;  // empty: this program
  int exit_code_ = 0;
  int automation_windows_ = 0;
  bool first_answered_ = false;
  runtime::TaskPool invoke_readers_{invoke_reader_options()};
  // Long answers until their pages fetch them; shared with the calls' resolvers.
  std::shared_ptr<FetchedAnswers> answers_ = std::make_shared<FetchedAnswers>();

  std::mutex labels_mutex_;  // guards labels_
  std::set<std::string, std::less<>> labels_;
  std::mutex events_mutex_;  // guards events_ and flush_scheduled_
  std::vector<std::pair<std::optional<std::string>, std::string>> events_;
  bool flush_scheduled_ = false;
  // Events queued for the main loop plus those in scripts the pages have not run yet; shared
  // with the scripts' callbacks.
  std::shared_ptr<std::atomic<std::size_t>> undelivered_ =
      std::make_shared<std::atomic<std::size_t>>(0);
};

GtkHost::GtkHost(GtkHostOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

GtkHost::~GtkHost() = default;

plugins::PluginTarget& GtkHost::plugin_target() {
  return *impl_;
}

int GtkHost::run(const std::function<void()>& on_start, const CallHandler& deliver) {
  return impl_->run(on_start, deliver);
}

void GtkHost::emit(std::string_view event, std::string_view payload_json) {
  impl_->emit(std::nullopt, bridge::format_event(event, payload_json));
}

void GtkHost::emit_each(std::string_view event, std::span<const std::string_view> payloads_json) {
  impl_->emit_each(event, payloads_json);
}

void GtkHost::emit_to(std::string_view label, std::string_view event,
                      std::string_view payload_json) {
  impl_->emit(std::string(label), bridge::format_event(event, payload_json));
}

std::size_t GtkHost::undelivered_events() {
  return impl_->undelivered();
}

bool GtkHost::has_window(std::string_view label) {
  return impl_->has_window(label);
}

void GtkHost::create_window(const WindowSpec& spec) {
  impl_->create_window(spec);
}

void GtkHost::show_window(std::string_view label) {
  impl_->show_window(label);
}

void GtkHost::open_with_system(std::string_view path) {
  impl_->open_path(path);
}

std::vector<std::string> GtkHost::open_dialog(const OpenDialogOptions& options) {
  return impl_->open_dialog_blocking(options);
}

std::optional<std::string> GtkHost::save_dialog(const SaveDialogOptions& options) {
  return impl_->save_dialog_blocking(options);
}

std::unique_ptr<WindowHost> make_window_host(WindowHostOptions options) {
  GtkHostOptions gtk_options;
  gtk_options.data_dir = std::move(options.data_dir);
  gtk_options.automation = automation_requested(options.args);
  return std::make_unique<GtkHost>(std::move(gtk_options));
}

bool automation_requested(const std::vector<std::string>& args) {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  if (server && *server) return true;
  return std::find(args.begin(), args.end(), "--automation") != args.end();
}

}  // namespace quenlow::host::gtk
