// The application handle every command body and background task receives: the host (windows,
// events, dialogs), the state registry, the application data folder, event listeners and the
// task runtime.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/state_registry.h"
#include "records/event_sink.h"
#include "support/runtime/cancellation.h"
#include "support/runtime/task_group.h"
#include "support/runtime/task_pool.h"

namespace quenlow::core {

class App {
 public:
  // Called with the event's compact JSON payload, on the emitting thread.
  using Listener = std::function<void(std::string_view payload_json)>;

  // `host` and `pool` must outlive the App.
  App(Host& host, runtime::TaskPool& pool);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Host& host() const { return host_; }

  StateRegistry& states() { return states_; }
  // The registered object of type T, nullptr while none is. Any thread.
  template <class T>
  std::shared_ptr<T> state() const {
    return states_.get<T>();
  }

  // Sends an event to every window and to every back-end listener of its name. Any thread.
  void emit(std::string_view event, std::string_view payload_json);
  // Sends one `event` per payload, in order, as emit would (the lines of one read of a child's
  // output); the host takes its output's lock once for them. Any thread.
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json);
  // Sends one `event` per payload that `write` appends, straight into the host's output when
  // no back-end listener wants the payloads (Host::emit_written). Any thread.
  void emit_written(std::string_view event, const records::PayloadWriter& write);
  // What the services send their events through: emit, emit_each and emit_written of this
  // handle.
  records::EventEmitter emitter();
  // Adds a back-end listener of `event` for the life of the process. Any thread.
  void listen(std::string event, Listener listener);

  // The application data folder. Set once by the set-up step before any command or task runs;
  // read from any thread after that.
  void set_data_dir(std::filesystem::path dir) { data_dir_ = std::move(dir); }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // The deep-link plugin's current link: the last list of URLs it emitted, handed out once and
  // then forgotten, so a page that asks again never signs in with an old link. Any thread.
  std::optional<std::vector<std::string>> take_current_deep_link();
  void set_current_deep_link(std::vector<std::string> urls);

  // Runs a background task (start-up tasks, work a command starts and does not wait for),
  // detached and tracked. An exception it throws is logged at WARN. Any thread.
  bool spawn(std::function<void()> task);
  // Runs the task of one asynchronous command call, detached and tracked. Any thread.
  bool spawn_call(std::function<void()> task);

  // Cancelled when the process is ending; long background waits end on it.
  const runtime::CancellationToken& shutdown_token() const { return shutdown_; }

  // Ending the process: waits for every command call to be answered (at most `call_grace` when
  // one is given), cancels shutdown_token() (which ends the agent runs and their tools), then
  // waits up to `grace` for the calls and the background tasks. True when every task has ended.
  // Main thread, once, after the host has stopped delivering calls.
  bool shutdown(std::chrono::steady_clock::duration grace,
                std::optional<std::chrono::steady_clock::duration> call_grace = std::nullopt);

 private:
  std::vector<Listener> listeners_of(std::string_view event) const;

  Host& host_;
  StateRegistry states_;
  std::filesystem::path data_dir_;
  runtime::TaskGroup calls_;
  runtime::TaskGroup background_;
  runtime::CancellationToken shutdown_;

  mutable std::mutex mutex_;  // guards listeners_ and current_link_
  std::vector<std::pair<std::string, Listener>> listeners_;
  std::optional<std::vector<std::string>> current_link_;
};

}  // namespace quenlow::core
