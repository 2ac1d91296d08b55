#include "app/run.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/app_context.h"
#include "app/catalogue.h"
#include "app/contract.h"
#include "app/data_folder_lock.h"
#include "app/deep_link.h"
#include "app/dispatcher.h"
#include "app/options.h"
#include "app/setup.h"
#include "app/single_instance.h"
#include "app/startup_log_hold.h"
#include "core/app.h"
#include "core/data_dir.h"
#include "host/headless/headless_host.h"
#include "host/headless/headless_plugins.h"
#include "host/headless/web_bridge.h"
#include "host/headless/web_bridge_assets.h"
#include "host/headless/web_bridge_host.h"
#include "host/plugins/plugin_router.h"
#include "services/account/account_session.h"
#include "services/updater/updater.h"
#include "support/log/logger.h"
#include "support/process/child.h"
#include "support/runtime/heap.h"
#include "support/runtime/task_pool.h"
#include "version.h"

namespace quenlow::app {

namespace {

constexpr auto kForwardTimeout = std::chrono::milliseconds(1500);
constexpr auto kBackgroundGrace = std::chrono::seconds(2);
// How long calls still running when input ends may take to answer before everything is cancelled:
// whatever runs, the program ends a few seconds after its input.
constexpr auto kCallGrace = std::chrono::milliseconds(1500);
// How long an update's restart waits for the browser bridge's answers to go out.
constexpr auto kRestartAnswerGrace = std::chrono::seconds(2);

std::string current_dir() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  return error ? std::string() : dir.native();
}

// Becomes the running instance, or hands the start over to it (then answers none). A headless
// start hands nothing over: the running instance could not serve its standard input, so it
// fails with HeadlessStartRefused instead.
struct HeadlessStartRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::optional<InstanceLock> claim_instance(const Options& options) {
  auto dir = instance_dir();
  auto lock = InstanceLock::try_acquire(dir);
  if (lock) return lock;
  if (options.headless) {
    throw HeadlessStartRefused("another instance is already running for this user (lock in " +
                               dir.native() +
                               "); a headless start serves only its own input and does not hand "
                               "it over, so end that instance or give this start its own "
                               "XDG_RUNTIME_DIR");
  }
  forward_to_running_instance(dir, SecondStart{options.args, current_dir()}, kForwardTimeout);
  return lock;
}

// Holds the data folder for this program, or throws when another program on it holds it: that
// one may belong to another session (another runtime folder, another machine sharing the
// folder), whose windows this start cannot reach, so nothing is handed over. None when no data
// folder resolves (the set-up step reports that).
std::optional<DataFolderLock> claim_data_folder() {
  const std::optional<std::filesystem::path> dir = core::resolve_app_data_dir();
  if (!dir) return std::nullopt;
  std::optional<DataFolderLock> lock = DataFolderLock::try_acquire(*dir);
  if (lock) return lock;
  throw std::runtime_error("another Quenlow is already running on the data folder " +
                           dir->native() + " (it holds " + (*dir / kDataFolderLockName).native() +
                           "); end it, or give this start a data folder of its own "
                           "(QUENLOW_DATA_DIR)");
}

// The --listen address, or an error text when it is not one the browser bridge may use.
std::optional<std::string> check_listen(const Options& options,
                                        std::optional<host::headless::ListenAddress>& address) {
  if (!options.listen) return std::nullopt;
  if (!options.headless) return "Failed to launch Quenlow: --listen needs --headless";
  address = host::headless::try_parse_listen_address(*options.listen);
  if (address) return std::nullopt;
  return "Failed to launch Quenlow: --listen takes a loopback address with a port such as "
         "127.0.0.1:8080, not \"" +
         *options.listen + "\"";
}

// Becomes the window program beside this one, with the same arguments (so the same process id
// and, for the desktop, the same program name); answers only when that fails.
int become_window_program(char** argv) {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto program =
      error ? std::filesystem::path(kWindowProgram) : self.parent_path() / kWindowProgram;
  ::execv(program.c_str(), argv);
  std::fprintf(stderr, "Failed to launch Quenlow: cannot start the window program %s: %s\n",
               program.c_str(), std::strerror(errno));
  return 1;
}

// The updater checks the session's account server and trusts the program's own key.
std::shared_ptr<services::updater::Updater> make_updater(
    core::App& app, std::shared_ptr<services::account::AccountSession> session,
    std::string_view update_key) {
  records::EventEmitter emit = [&app](std::string_view event, std::string_view payload) {
    app.emit(event, payload);
  };
  services::updater::UpdaterOptions options;
  options.current_version = kVersion;
  options.public_key = update_key;
  return std::make_shared<services::updater::Updater>(
      services::account::AccountClient(std::move(session), nullptr, std::move(emit)), nullptr,
      std::move(options));
}

int serve(const Options& options, const std::optional<host::headless::ListenAddress>& listen,
          std::optional<InstanceLock>& lock, StartupLogHold& hold,
          const host::WindowHostFactory& make_window, std::string_view update_key) {
  host::headless::HeadlessHost headless(STDIN_FILENO, STDOUT_FILENO);
  // With --listen the browser bridge serves beside standard input; bound here, so a taken port
  // fails the start.
  std::optional<host::headless::WebBridge> bridge;
  std::optional<host::headless::WebBridgeHost> bridged;
  if (listen) {
    try {
      bridge.emplace(
          host::headless::WebBridgeOptions{*listen, host::headless::embedded_assets(), {}});
    } catch (const std::exception& error) {
      hold.fail(std::string("Failed to launch Quenlow: ") + error.what());
      return 1;
    }
    bridged.emplace(headless, *bridge);
  }
  // Without --headless the program's windows are the host.
  std::unique_ptr<host::WindowHost> window;
  if (!options.headless) {
    window = make_window({core::resolve_app_data_dir().value_or(""), options.args});
  }
  host::Host& host = window    ? static_cast<host::Host&>(*window)
                     : bridged ? static_cast<host::Host&>(*bridged)
                               : headless;
  runtime::TaskPool pool;
  core::App app(host, pool);
  // The pages' plugin commands act on the windows of the window host, or on the labels, the
  // opener and the events of the hosts without one.
  std::optional<host::headless::HeadlessPluginTarget> headless_plugins;
  host::plugins::PluginTarget& plugin_target =
      window ? window->plugin_target() : headless_plugins.emplace(host);
  // An update's restart lets the page's answer (the install's success) reach it first.
  if (bridge) {
    headless_plugins->set_before_restart(
        [&bridge] { bridge->wait_for_answers_sent(kRestartAnswerGrace); });
  }
  host::plugins::PluginSettings plugin_settings;
  plugin_settings.current_deep_link = [&app] { return app.take_current_deep_link(); };
  auto session = std::make_shared<services::account::AccountSession>();
  plugin_settings.updater = make_updater(app, session, update_key);
  // What an install cut short left beside the program folder goes, off the start's way.
  app.spawn([updater = plugin_settings.updater] { updater->remove_leftovers(); });
  plugin_settings.spawn = [&app](std::function<void()> work) { app.spawn(std::move(work)); };
  host::plugins::PluginRouter router(plugin_target, std::move(plugin_settings));
  Dispatcher dispatcher(app, catalogue());
  SetupOptions setup_options;
  setup_options.session = session;
  // Registering the scheme changes the user's desktop: never from a headless run or a test.
  setup_options.register_schemes = !options.headless && !std::getenv("QUENLOW_DATA_DIR");

  int status = 0;
  try {
    status = host.run(
        [&] {
          handle_own_start_link(app, options.args);
          setup(app, setup_options);
          hold.release();
          // The one place the token is shown: to whoever started the program.
          if (bridge) std::fprintf(stderr, "web bridge on %s\n", bridge->page_url().c_str());
          lock->serve(
              [&app](SecondStart start) { on_second_instance(app, start.args, start.cwd); });
        },
        [&router, &dispatcher](host::Call call) {
          if (router.handle(call)) return;
          dispatcher.deliver(std::move(call));
        });
  } catch (const StartupError& error) {
    hold.fail(error.what());
    return 1;
  }
  // No later start is taken once input has ended.
  lock.reset();
  bool ended = app.shutdown(kBackgroundGrace, kCallGrace);
  // What the children started themselves goes with them.
  process::kill_all_children();
  if (!ended) {
    // A background task is still inside a wait that cannot be cut short: leave without it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace

int run(int argc, char** argv, const host::WindowHostFactory& make_window,
        std::string_view update_key) {
  runtime::bound_heap_arenas();
  Options options = parse_options(argc, argv);
  if (options.version) {
    std::printf("quenlow %s\n", kVersion);
    return 0;
  }
  if (options.print_contract) {
    const std::string contract = program_contract();
    std::fwrite(contract.data(), 1, contract.size(), stdout);
    return 0;
  }
  if (!options.headless && !make_window) return become_window_program(argv);
  std::signal(SIGPIPE, SIG_IGN);
  log::init({options.headless ? log::Output::kStderr : log::Output::kStdout, std::nullopt});
  StartupLogHold hold(options.headless);
  std::optional<host::headless::ListenAddress> listen;
  if (auto error = check_listen(options, listen)) {
    hold.fail(*error);
    return 1;
  }

  std::optional<InstanceLock> lock;
  std::optional<DataFolderLock> data_folder;
  try {
    auto claimed = claim_instance(options);
    if (!claimed) return 0;
    lock.emplace(std::move(*claimed));
    data_folder = claim_data_folder();
  } catch (const std::exception& error) {
    hold.fail(std::string("Failed to launch Quenlow: ") + error.what());
    return 1;
  }

  try {
    build_app_context();
  } catch (const ContextThreadError& error) {
    hold.fail(error.what());
    return 1;
  } catch (const ContextBuildError& error) {
    hold.fail(std::string("the generated context panicked during creation: ") + error.what());
    return 101;
  }

  return serve(options, listen, lock, hold, make_window, update_key);
}

}  // namespace quenlow::app
