// reveal_in_folder against a private session bus (a real dbus-daemon) with a small test double
// that owns org.freedesktop.FileManager1 and records its ShowItems calls; without a file manager
// on the bus, or without a bus, the parent folder opens instead.
#include "services/file_ops/file_manager.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/file_ops/system_opener.h"
#include "support/process/child.h"

namespace quenlow::services::file_ops {
namespace {

using namespace std::chrono_literals;

// The argument types here must match the "(as&s)" pattern that the handler unpacks. With no out
// argument, a call is answered with an empty reply.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

// A dbus-daemon of its own, its address read from what it prints once it listens.
class PrivateBus {
 public:
  PrivateBus() {
    process::Command command;
    command.program = "dbus-daemon";
    command.args = {"--session", "--nofork", "--nopidfile", "--print-address=1"};
    command.stdin_mode = process::Stdio::null();
    command.stdout_mode = process::Stdio::pipe();
    command.stderr_mode = process::Stdio::null();
    child_.emplace(process::Child::spawn(command));
    const auto deadline = process::Clock::now() + 10s;
    // The address can arrive in several pieces, so reading goes on until its newline. An event
    // other than output ends the loop; address_ stays empty if nothing was printed, which the
    // tests assert against.
    while (address_.find('\n') == std::string::npos) {
      const process::PollEvent event = child_->poll(deadline);
      if (event.kind != process::PollEvent::Kind::kOutput) break;
      address_.append(event.bytes);
    }
    address_ = address_.substr(0, address_.find('\n'));
  }

  const std::string& address() const { return address_; }

 private:
  std::optional<process::Child> child_;
  std::string address_;
};

// Owns org.freedesktop.FileManager1 on the bus at `address` from its own thread and main loop.
class FakeFileManager {
 public:
  // Waits up to 10 s for serve() to report ready, with or without the name, so tests must check
  // owns_name() before relying on it.
  explicit FakeFileManager(const std::string& address) : context_(g_main_context_new()) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return ready_; });
  }
  ~FakeFileManager() {
    // The running loop belongs to the serving thread, so the quit is queued on its context. The
    // join must come before the unref, because serve() uses context_ until it returns.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_context_unref(context_);
  }

  bool owns_name() const { return owned_; }

  // The URIs of the ShowItems calls once `count` have arrived; what came after 10 s otherwise.
  std::vector<std::string> wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    // On a time-out the list is returned short, so the caller's comparison shows which calls came
    // instead of hanging.
    changed_.wait_for(lock, 10s, [&] { return uris_.size() >= count; });
    return uris_;
  }

 private:
  void serve(const std::string& address) {
    // GDBus delivers method calls to the context that is the thread's default at registration, so
    // this must precede the registration below. loop_ runs that same context.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable kVTable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          // The iterator is allocated and must be freed, while the & strings are borrowed from
          // parameters. Each URI is therefore copied into uris_ before the handler returns.
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          auto* manager = static_cast<FakeFileManager*>(self);
          const gchar* uri = nullptr;
          {
            std::lock_guard lock(manager->mutex_);
            while (g_variant_iter_next(uris, "&s", &uri)) manager->uris_.emplace_back(uri);
          }
          g_variant_iter_free(uris);
          manager->changed_.notify_all();
          // ShowItems returns no values but still needs this reply; an unanswered call would leave
          // its caller waiting.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    if (bus && node) {
      // The object is registered before the name is requested, so a client that sees the name can
      // already call ShowItems.
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                        &kVTable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owned_ = result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        g_variant_unref(reply);
      }
    }
    {
      // Set even when connecting or taking the name failed, so the constructor wakes without
      // waiting out its limit and owns_name() reports the failure.
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  // Written before ready_ is set under mutex_, so owns_name() can read it without the lock once
  // the constructor has seen ready_.
  bool owned_ = false;
  std::vector<std::string> uris_;
};

// Points the session bus at `address` for one test.
class SessionBus {
 public:
  // The environment belongs to the whole process, so the old value is put back at the end; a
  // variable that was unset is kept apart from an empty one and unset again.
  explicit SessionBus(const std::string& address) {
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBus() {
    if (saved_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> saved_;
};

struct Started {
  std::vector<std::vector<std::string>> argv;
  Launcher launcher() {
    return [this](const std::vector<std::string>& args) { argv.push_back(args); };
  }
};

TEST(FileManager, ShowItemsSelectsTheFileOnTheSessionBus) {
  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeFileManager manager(bus.address());
  ASSERT_TRUE(manager.owns_name());
  const SessionBus session(bus.address());
  Started started;
  const SystemOpener opener(started.launcher());
  opener.reveal_in_folder("/work/my out/report #1.md");
  // The path is normalised before it becomes a URI: out/.. cancels out and leaves /work/notes.txt.
  // In the first path the space becomes %20 and # becomes %23.
  opener.reveal_in_folder("/work/out/../notes.txt");
  EXPECT_EQ(manager.wait_for_calls(2),
            (std::vector<std::string>{"file:///work/my%20out/report%20%231.md",
                                      "file:///work/notes.txt"}));
  EXPECT_TRUE(started.argv.empty());
}

TEST(FileManager, WithoutAFileManagerOnTheBusTheParentFolderOpens) {
  const PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  Started started;
  {
    // This bus is reachable but nobody owns the file manager's name on it. The second block has no
    // bus to connect to; both must end in the same fallback.
    const SessionBus session(bus.address());
    SystemOpener(started.launcher()).reveal_in_folder("/work/out/report.md");
  }
  {
    const SessionBus session("unix:path=/nonexistent/quenlow-bus");
    SystemOpener(started.launcher()).reveal_in_folder("/work/other/a.txt");
  }
  EXPECT_EQ(started.argv, (std::vector<std::vector<std::string>>{{"xdg-open", "/work/out"},
                                                                 {"xdg-open", "/work/other"}}));
}

TEST(FileManager, RelativePathsBecomeAbsoluteUris) {
  EXPECT_EQ(file_uri("/a b/c.txt"), "file:///a%20b/c.txt");
  EXPECT_EQ(file_uri("/a/./b/../c"), "file:///a/c");
  // A relative path is resolved against the current folder, so the expected value is computed at
  // run time.
  EXPECT_EQ(file_uri("x.txt"), file_uri((std::filesystem::current_path() / "x.txt").string()));
}

}  // namespace
}  // namespace quenlow::services::file_ops
