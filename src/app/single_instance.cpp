/*
 * Decides by a file lock which start is the running instance, and passes later starts to it over a
 * Unix socket in the same folder. try_acquire takes the lock before it touches the socket, and
 * serve then starts a thread that accepts connections one at a time until the destructor wakes it.
 * forward_to_running_instance is the other end: it sends a SecondStart as JSON, shuts its sending
 * side to mark the end of the message, and waits for a reply.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/data_dir.h"
#include "support/json/io.h"
#include "support/log/logger.h"

namespace quenlow::app {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr int kReadTimeoutMs = 2000;

std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_un socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path needs room for its terminating zero: Linux gives sun_path 108 bytes, so 107
  // characters fit and 108 are refused.
  if (text.size() >= sizeof address.sun_path) {
    throw std::runtime_error("instance socket path is too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Reads until the peer ends its side, at most `limit` bytes, each wait bounded by `timeout_ms`.
std::optional<std::string> read_all(int fd, std::size_t limit, int timeout_ms) {
  std::string data;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return data;
    data.append(buffer, static_cast<std::size_t>(got));
    // Too much data gives none rather than a cut-off message; the last read may pass the limit by
    // up to one buffer before this check.
    if (data.size() > limit) return std::nullopt;
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return, where a SIGPIPE would by default end
    // the process. After a partial send the loop goes on from the first unsent byte.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

void ensure_owner_only_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw system_error("cannot create " + dir.native());
  }
  struct stat info {};
  // lstat does not follow links, so a symbolic link under this name is refused even when it leads
  // to a folder of this user.
  if (::lstat(dir.c_str(), &info) != 0) throw system_error("cannot inspect " + dir.native());
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    throw std::runtime_error(dir.native() + " is not a folder of this user");
  }
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    throw system_error("cannot restrict " + dir.native());
  }
}

}  // namespace

std::filesystem::path instance_dir() {
  std::filesystem::path dir;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir && *runtime_dir == '/') {
    dir = std::filesystem::path(runtime_dir) / core::kAppFolderName;
  } else {
    dir = std::filesystem::path("/tmp") /
          (std::string(core::kAppFolderName) + "-" + std::to_string(::getuid()));
  }
  ensure_owner_only_dir(dir);
  return dir;
}

std::optional<InstanceLock> InstanceLock::try_acquire(const std::filesystem::path& dir) {
  auto socket_path = dir / kSocketName;
  sockaddr_un address = socket_address(socket_path);
  int lock_fd = ::open((dir / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) throw system_error("cannot open the instance lock");
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept because close may change errno, which system_error reads.
    int error = errno;
    ::close(lock_fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    errno = error;
    throw system_error("cannot lock the instance lock");
  }
  // The lock is ours, so any socket left here belongs to an instance that has ended.
  ::unlink(socket_path.c_str());
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0 ||
      ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd, 16) != 0) {
    auto error = system_error("cannot listen on the instance socket");
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    throw error;
  }
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    auto error = system_error("cannot create an event descriptor");
    ::close(listen_fd);
    ::unlink(socket_path.c_str());
    ::close(lock_fd);
    throw error;
  }
  return InstanceLock(std::move(socket_path), lock_fd, listen_fd, wake_fd);
}

InstanceLock::InstanceLock(std::filesystem::path socket_path, int lock_fd, int listen_fd,
                           int wake_fd)
    : socket_path_(std::move(socket_path)),
      lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      wake_fd_(wake_fd) {}

// Leaves -1 in the descriptors of `other`, so its destructor closes nothing and does not remove
// the socket that now belongs to this object.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : socket_path_(std::move(other.socket_path_)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      wake_fd_(std::exchange(other.wake_fd_, -1)),
      thread_(std::move(other.thread_)) {}

// The thread must end before its descriptors are closed, as a closed number could be reused under
// it. The lock goes last: if it were freed before the socket is removed, a new instance could bind
// its own socket and lose it to this unlink.
InstanceLock::~InstanceLock() {
  if (wake_fd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// The thread keeps `this`, so the object must already be where it will stay: moving it afterwards
// would leave the thread with the old one. A second call would assign over a joinable thread,
// which ends the process.
void InstanceLock::serve(std::function<void(SecondStart)> on_start) {
  thread_ = std::thread([this, on_start = std::move(on_start)] { serve_loop(on_start); });
}

void InstanceLock::serve_loop(const std::function<void(SecondStart)>& on_start) {
  for (;;) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so waiting connections do not delay the end.
    if (ready[1].revents != 0) return;
    if (ready[0].revents == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle_connection(fd, on_start);
    ::close(fd);
  }
}

void InstanceLock::handle_connection(int fd, const std::function<void(SecondStart)>& on_start) {
  if (!peer_is_this_user(fd)) return;
  auto message = read_all(fd, kMaxMessage, kReadTimeoutMs);
  if (!message) return;
  SecondStart start;
  try {
    start = json::read<SecondStart>(*message);
  } catch (const json::Error& error) {
    log::logger("quenlow::app")->warn("ignored a malformed second-start message: {}", error.what());
    return;
  }
  send_all(fd, "ok");
  try {
    // Runs on the serving thread, so the next connection waits until it returns; an exception that
    // left the thread would end the process.
    on_start(std::move(start));
  } catch (const std::exception& error) {
    log::logger("quenlow::app")->warn("second start handling failed: {}", error.what());
  }
}

void forward_to_running_instance(const std::filesystem::path& dir, const SecondStart& start,
                                 std::chrono::milliseconds timeout) {
  sockaddr_un address = socket_address(dir / kSocketName);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int fd = -1;
  for (;;) {
    // Each try gets a fresh socket, since one whose connect failed cannot be relied on for
    // another; even a zero timeout allows one try.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw system_error("cannot create a socket");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    int error = errno;
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = error;
      throw system_error("cannot reach the running instance");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool sent = send_all(fd, json::write(start));
  ::shutdown(fd, SHUT_WR);
  if (sent) {
    // The running instance answers once it has read the message; it may still be starting.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // With a timeout of 5000 ms and a connection made after 4950 ms, the 50 left become 100. The
    // floor also keeps a negative value away from poll, which would wait without end. The result
    // is ignored: a missing answer is not treated as a failure.
    read_all(fd, 16, static_cast<int>(std::max<std::int64_t>(left.count(), 100)));
  }
  ::close(fd);
  if (!sent) throw std::runtime_error("cannot send to the running instance");
}

}  // namespace quenlow::app
