#include "services/pty/pty_sessions.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <utility>

#include "records/app_events.h"
#include "services/pty/pty_error.h"
#include "services/pty/shell_choice.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/process/child.h"
#include "support/process/error.h"
#include "support/process/pseudo_terminal.h"
#include "support/runtime/blocking.h"
#include "support/text/base64.h"

namespace quenlow::services::pty {
namespace {

// The most bytes one read takes, and so one "pty:output" event carries.
constexpr std::size_t kReadChunk = 8192;
constexpr std::uint16_t kSmallestSide = 2;
// Once the output has ended the shell is about to be reapable: look this often, this many
// times, before falling back to the normal interval.
constexpr std::chrono::milliseconds kQuickInterval{10};
constexpr int kQuickRounds = 40;
constexpr std::chrono::milliseconds kReapBound{2000};
// How often a reader held back by its page looks at the page's queue again.
constexpr std::chrono::milliseconds kBackpressurePoll{1};
// The most a stopped reader still hands on of what the terminal holds: the shell's group has
// been ended, so only the kernel's buffers are left, unless something outside it writes on.
constexpr std::size_t kLastOutputBound = 1 << 20;

std::optional<std::string> home_folder(const PtyOptions& options) {
  if (options.home) return options.home;
  if (const char* home = std::getenv("HOME")) return std::string(home);
  return std::nullopt;
}

}  // namespace

// The parts of one running session, released together.
struct PtySessions::Session {
  std::shared_ptr<process::PseudoTerminal> terminal;
  process::Child child;
  std::mutex write_mutex;  // one write at a time, in the order they take it

  Session(std::shared_ptr<process::PseudoTerminal> t, process::Child c)
      : terminal(std::move(t)), child(std::move(c)) {}

  // Ends the shell's group and reaps it, then ends the reader and any waiting write; the
  // terminal closes (and hangs up what else holds it) once the reader has let go.
  void release() noexcept {
    try {
      child.kill_and_reap(kReapBound);
    } catch (...) {
      // The group is gone already; the Child reaps what is left when it goes.
      log::logger("quenlow::services::pty")->debug("ending a terminal's shell failed; dropped");
    }
    terminal->stop();
  }
};

// What the reader tells the exit watcher: the output has ended, so the shell is ending too.
struct PtySessions::Watch {
  std::mutex mutex;
  std::condition_variable changed;
  bool output_ended = false;
  bool shutting_down = false;

  void set(bool Watch::*flag) {
    {
      std::lock_guard lock(mutex);
      this->*flag = true;
    }
    changed.notify_all();
  }
};

template <class F>
auto PtySessions::locked(F&& work) {
  std::unique_lock lock(mutex_);
  if (poisoned_) throw PtyError(kPoisoned);
  try {
    return work();
  } catch (const PtyError&) {
    throw;
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

PtySessions::PtySessions(PtyOptions options) : options_(std::move(options)) {}

PtySessions::~PtySessions() {
  std::lock_guard lock(mutex_);
  for (auto& [id, session] : sessions_) session->release();
  sessions_.clear();
}

void PtySessions::create_pty_session(const PtyHost& host, const std::string& id,
                                     const std::optional<std::string>& cwd, std::uint16_t cols,
                                     std::uint16_t rows) {
  kill_pty(id);
  std::string folder = choose_working_dir(cwd, home_folder(options_));

  std::shared_ptr<process::PseudoTerminal> terminal;
  try {
    terminal = std::make_shared<process::PseudoTerminal>(process::PseudoTerminal::open(
        std::max(rows, kSmallestSide), std::max(cols, kSmallestSide)));
  } catch (const process::Error& error) {
    throw PtyError(error.what());
  }

  std::vector<std::string> shells = options_.shells.empty() ? shell_candidates() : options_.shells;
  std::optional<process::Child> child;
  std::string last_error;
  for (const auto& shell : shells) {
    process::Command command;
    command.program = shell;
    command.working_dir = folder;
    command.environment.set("TERM", "xterm-256color");
    command.stdin_mode = process::Stdio::terminal(terminal->terminal_path());
    command.stdout_mode = process::Stdio::terminal(terminal->terminal_path());
    command.stderr_mode = process::Stdio::terminal(terminal->terminal_path());
    command.grouping = process::Grouping::kNewSession;
    try {
      child.emplace(process::Child::spawn(command));
      break;
    } catch (const process::Error& error) {
      last_error = shell + ": " + error.what();
    }
  }
  if (!child) throw PtyError("无法启动 shell：" + last_error);

  auto session = std::make_shared<Session>(std::move(terminal), std::move(*child));
  std::shared_ptr<Session> replaced;
  try {
    locked([&] {
      auto [at, inserted] = sessions_.try_emplace(id, session);
      if (!inserted) {
        // A concurrent creation registered the id since the kill above: that one goes.
        replaced = std::exchange(at->second, session);
        replaced->release();
      }
      return 0;
    });
  } catch (...) {
    session->release();
    throw;
  }
  start_threads(host, id, session);
}

void PtySessions::start_threads(const PtyHost& host, const std::string& id,
                                const std::shared_ptr<Session>& session) {
  auto watch = std::make_shared<Watch>();
  PtyOptions options = options_;
  bool reading = host.spawn([host, id, session, watch, options] {
    read_output(host, id, session, options);
    watch->set(&Watch::output_ended);
  });
  if (!reading)
    throw PtyError("failed to start the terminal's reader: the task runtime refused it");
  bool watching = host.spawn(
      [host, id, sessions = weak_from_this(), watch, interval = options_.watch_interval] {
        watch_exit(host, id, sessions, watch, interval);
      });
  if (!watching) {
    throw PtyError("failed to start the terminal's exit watcher: the task runtime refused it");
  }
}

void PtySessions::read_output(const PtyHost& host, const std::string& id,
                              const std::shared_ptr<Session>& session, const PtyOptions& options) {
  runtime::BlockingScope blocking;
  std::string buffer(kReadChunk, '\0');
  // The event and its text are rebuilt in place for every read.
  records::PtyOutputEvent event{id, {}};
  std::string payload;
  process::PseudoTerminal& terminal = *session->terminal;
  const auto page_is_behind = [&] {
    return host.undelivered_events && host.undelivered_events() > options.undelivered_bound;
  };
  // Adds whatever is already there to the `bytes` read so far; nothing waits for more.
  const auto fill = [&](std::size_t bytes) {
    while (bytes < buffer.size()) {
      std::size_t more = terminal.read_available(buffer.data() + bytes, buffer.size() - bytes);
      if (more == 0) break;
      bytes += more;
    }
    return bytes;
  };
  const auto emit = [&](std::size_t bytes) {
    event.data.clear();
    text::append_base64(event.data, std::string_view(buffer).substr(0, bytes));
    payload.clear();
    json::Writer writer(payload);
    json::write(writer, event);
    records::emit_event(host.emit, records::PtyOutputEvent::kEvent, payload);
  };
  // Stopped once the shell has been reaped, which may come before the reader has read its last
  // output: what the terminal still holds goes on to the page.
  const auto hand_on_the_rest = [&] {
    for (std::size_t handed = 0; handed < kLastOutputBound;) {
      std::size_t bytes = fill(0);
      if (bytes == 0) return;
      emit(bytes);
      handed += bytes;
    }
  };
  for (;;) {
    while (page_is_behind()) {
      if (!terminal.pause(kBackpressurePoll)) return hand_on_the_rest();
    }
    process::PseudoTerminal::ReadResult read;
    try {
      read = terminal.read(buffer.data(), buffer.size());
    } catch (const process::Error&) {
      return;
    }
    if (read.end == process::PseudoTerminal::ReadEnd::kStopped) return hand_on_the_rest();
    if (read.end != process::PseudoTerminal::ReadEnd::kData) return;
    // Whatever else is already there joins this chunk, so fast output makes fewer, fuller events.
    emit(fill(read.bytes));
  }
}

void PtySessions::watch_exit(const PtyHost& host, const std::string& id,
                             std::weak_ptr<PtySessions> sessions, std::shared_ptr<Watch> watch,
                             std::chrono::milliseconds interval) {
  runtime::BlockingScope blocking;
  auto on_shutdown = host.shutdown.on_cancel([watch] { watch->set(&Watch::shutting_down); });
  int quick_rounds = 0;
  bool seen_end = false;
  for (;;) {
    bool shutting_down = false;
    {
      std::unique_lock lock(watch->mutex);
      auto wait = quick_rounds > 0 ? kQuickInterval : interval;
      watch->changed.wait_for(
          lock, wait, [&] { return watch->shutting_down || (watch->output_ended && !seen_end); });
      if (watch->output_ended && !seen_end) {
        seen_end = true;
        quick_rounds = kQuickRounds;
      } else if (quick_rounds > 0) {
        --quick_rounds;
      }
      shutting_down = watch->shutting_down;
    }
    auto owner = sessions.lock();
    if (!owner) return;
    if (shutting_down) {
      owner->kill_pty(id);
      return;
    }
    ExitCheck outcome = owner->check_exit(id);
    if (!outcome.ended) continue;
    records::emit(host.emit, records::PtyExitEvent{id, outcome.code});
    return;
  }
}

PtySessions::ExitCheck PtySessions::check_exit(const std::string& id) {
  std::shared_ptr<Session> ended;
  ExitCheck outcome{true, std::nullopt};
  {
    std::lock_guard lock(mutex_);
    if (poisoned_) return outcome;
    auto at = sessions_.find(id);
    if (at == sessions_.end()) return outcome;
    try {
      auto status = at->second->child.try_wait();
      if (!status) return {};
      outcome.code = static_cast<std::uint32_t>(status->code());
    } catch (const process::Error&) {
      // The check failed: the session goes, with no code.
    }
    ended = std::move(at->second);
    sessions_.erase(at);
    ended->release();
  }
  return outcome;
}

void PtySessions::write_pty(const std::string& id, std::string_view data) {
  auto decoded = text::base64_decode(data);
  if (auto* error = std::get_if<text::Base64Error>(&decoded)) throw PtyError(error->message);
  const std::string& bytes = std::get<std::string>(decoded);
  std::shared_ptr<Session> session = locked([&] {
    auto at = sessions_.find(id);
    if (at == sessions_.end()) throw PtyError(kNoSession);
    return at->second;
  });
  if (bytes.empty()) return;
  runtime::BlockingScope blocking;
  std::lock_guard lock(session->write_mutex);
  try {
    if (!session->terminal->write(bytes)) throw PtyError(kNoSession);
  } catch (const process::Error& error) {
    throw PtyError(error.what());
  }
}

void PtySessions::resize_pty(const std::string& id, std::uint16_t cols, std::uint16_t rows) {
  locked([&] {
    auto at = sessions_.find(id);
    if (at == sessions_.end()) throw PtyError(kNoSession);
    try {
      at->second->terminal->resize(std::max(rows, kSmallestSide), std::max(cols, kSmallestSide));
    } catch (const process::Error& error) {
      throw PtyError(error.what());
    }
    return 0;
  });
}

void PtySessions::kill_pty(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return;
  auto at = sessions_.find(id);
  if (at == sessions_.end()) return;
  std::shared_ptr<Session> session = std::move(at->second);
  sessions_.erase(at);
  session->release();
}

bool PtySessions::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return sessions_.count(id) != 0;
}

std::vector<std::string> PtySessions::ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, session] : sessions_) ids.push_back(id);
  return ids;
}

}  // namespace quenlow::services::pty
