// Terminal sessions: one interactive shell each on its own pseudo-terminal, kept in memory by a
// caller-chosen id. Output leaves as "pty:output" events, the shell's end once as "pty:exit".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_sink.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::pty {

struct PtyOptions {
  // How often the exit watcher looks for the shell's end (sooner once its output has ended).
  std::chrono::milliseconds watch_interval{200};
  // Backpressure: while the host holds more than this many events for its page, the reader
  // stops reading; the kernel's terminal buffer fills and the shell waits in its writes, as on a
  // slow line. Nothing is dropped and nothing queues here.
  std::size_t undelivered_bound = 64;
  // The shells to try in order; empty = shell_candidates().
  std::vector<std::string> shells;
  // The start folder when no usable cwd is given; none = $HOME.
  std::optional<std::string> home;
};

// What a session needs of the program around it.
struct PtyHost {
  // Where "pty:output" and "pty:exit" go (every window).
  records::EventEmitter emit;
  // Runs a tracked background task (a session's reader and its exit watcher); false when the
  // runtime refuses it.
  std::function<bool(std::function<void()>)> spawn;
  // Cancelled when the program ends: every session's shell is then ended.
  runtime::CancellationToken shutdown;
  // How many events the host has handed to its page and not yet delivered; none for a host
  // without a page, whose terminals read as fast as their shells write.
  std::function<std::size_t()> undelivered_events = {};
};

// The process-wide map of sessions. Held in a shared_ptr (the registry's): the watchers keep a
// weak reference. Every operation may be called from any thread; they block (starting a
// shell, writing, reaping), so callers run them on task threads.
class PtySessions : public std::enable_shared_from_this<PtySessions> {
 public:
  static constexpr std::string_view kStateName = "ptySessions";

  explicit PtySessions(PtyOptions options = {});
  PtySessions(const PtySessions&) = delete;
  PtySessions& operator=(const PtySessions&) = delete;
  // Ends every session's shell.
  ~PtySessions();

  // Ends a session of that id, then starts the shell in a terminal of at least 2 × 2 cells
  // with TERM=xterm-256color, registers it and starts its reader and exit watcher. Throws
  // PtyError: the terminal's own text, "无法启动 shell：{shell}: {error}" (the last shell
  // tried), or the poisoned-map text.
  void create_pty_session(const PtyHost& host, const std::string& id,
                          const std::optional<std::string>& cwd, std::uint16_t cols,
                          std::uint16_t rows);
  // Decodes `data` (strict Base64) and writes the bytes to the session's terminal, waiting
  // while its input queue is full. Throws PtyError: the decoder's text (before any lookup),
  // "终端会话不存在或已退出", the write's system text.
  void write_pty(const std::string& id, std::string_view data);
  // Sets the terminal to at least 2 × 2 cells. Throws PtyError.
  void resize_pty(const std::string& id, std::uint16_t cols, std::uint16_t rows);
  // Ends the session's shell (its whole group, reaped) and hangs its terminal up; nothing for
  // an unknown id. Never throws.
  void kill_pty(const std::string& id);

  // True while a session is registered under `id`.
  bool contains(const std::string& id) const;
  // Ids of the registered sessions.
  std::vector<std::string> ids() const;

 private:
  struct Session;
  struct Watch;

  // What the watcher's check found: the shell still runs, or it ended (or its session is
  // gone) with `code`, none when unknown.
  struct ExitCheck {
    bool ended = false;
    std::optional<std::uint32_t> code;
  };
  ExitCheck check_exit(const std::string& id);

  void start_threads(const PtyHost& host, const std::string& id,
                     const std::shared_ptr<Session>& session);
  static void read_output(const PtyHost& host, const std::string& id,
                          const std::shared_ptr<Session>& session, const PtyOptions& options);
  static void watch_exit(const PtyHost& host, const std::string& id,
                         std::weak_ptr<PtySessions> sessions, std::shared_ptr<Watch> watch,
                         std::chrono::milliseconds interval);
  // Runs `work` under the lock: refused when the map is poisoned; an unexpected exception
  // poisons it for good.
  template <class F>
  auto locked(F&& work);

  const PtyOptions options_;
  mutable std::mutex mutex_;  // guards sessions_ and poisoned_
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  bool poisoned_ = false;
};

}  // namespace quenlow::services::pty
