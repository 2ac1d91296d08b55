// One running instance per user session: the first start holds a lock in an owner-only folder
// and listens on a Unix socket beside it; a later start hands its argument list and working
// folder over that socket and ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/json/record.h"

namespace quenlow::app {

// What a later start hands to the running instance.
struct SecondStart {
  std::vector<std::string> args;  // the program's path first
  std::string cwd;

  static constexpr auto json_record() {
    return json::record("SecondStart", json::field("args", &SecondStart::args),
                        json::field("cwd", &SecondStart::cwd));
  }
};

// The folder of the lock and the socket: $XDG_RUNTIME_DIR/com.quenlow.app, else
// /tmp/com.quenlow.app-{uid}. Created owner-only; refused (throws std::runtime_error) when it
// exists but belongs to someone else or is not a folder.
std::filesystem::path instance_dir();

// Held by the running instance. Move-only; releasing it (destruction) stops serving, removes
// the socket and frees the lock.
class InstanceLock {
 public:
  // Becomes the running instance in `dir`, or none when another instance holds it. Throws
  // std::runtime_error when the lock or the socket cannot be set up.
  static std::optional<InstanceLock> try_acquire(const std::filesystem::path& dir);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Accepts later starts on a thread of its own until destruction; each start's message goes
  // to `on_start` on that thread. Connections of other users and messages that are not a
  // SecondStart are dropped. Called once.
  void serve(std::function<void(SecondStart)> on_start);

 private:
  InstanceLock(std::filesystem::path socket_path, int lock_fd, int listen_fd, int wake_fd);
  void serve_loop(const std::function<void(SecondStart)>& on_start);
  void handle_connection(int fd, const std::function<void(SecondStart)>& on_start);

  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // eventfd that ends serve_loop
  std::thread thread_;
};

// Hands `start` to the instance running in `dir`, retrying while it is still coming up.
// Throws std::runtime_error when it cannot be reached within `timeout`.
void forward_to_running_instance(const std::filesystem::path& dir, const SecondStart& start,
                                 std::chrono::milliseconds timeout);

}  // namespace quenlow::app
