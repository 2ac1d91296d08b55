/*
 * Starts child processes, moves bytes through their pipes and reaps them. Spawning turns each
 * Stdio into a StreamEnds, gathers the three plans with argv and envp into a LaunchPlan and
 * launches it; the pid, this side's pipe ends and a pidfd then live in Child::State. Reading,
 * writing and waiting are loops that check token and deadline, sleep until a descriptor is ready
 * and go round again, so a wake-up by itself decides nothing. State::reap stores the exit status,
 * and later calls answer from it. LiveGroups is shared by the whole process: a group enters after
 * launch and leaves when its child is reaped.
 */
#include "support/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/file/unique_fd.h"
#include "support/process/error.h"
#include "support/process/launcher.h"
#include "support/process/program_search.h"
#include "support/runtime/cancellation.h"

namespace quenlow::process {
namespace {

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Without a pidfd the exit is noticed by polling waitpid at this rate.
constexpr std::chrono::milliseconds kExitPollInterval{10};

// A descriptor at 3 or above, so the child's dup2 onto 0..2 never meets itself.
file::UniqueFd above_standard_streams(file::UniqueFd fd) {
  // With standard input closed in this process, a new pipe could get descriptor 0. A dup2 of 0
  // onto 0 does nothing and leaves close-on-exec set, so the child would lose the stream at exec.
  // The copy gets the lowest free number from 3 up, and the old descriptor closes with `fd`.
  if (fd.get() > 2) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) throw os_error(errno);
  return file::UniqueFd(moved);
}

struct Pipe {
  file::UniqueFd read;
  file::UniqueFd write;
};

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw os_error(errno);
  // Both ends have an owner before either is moved, so a throw from the next two lines leaks
  // neither.
  Pipe pipe{file::UniqueFd(fds[0]), file::UniqueFd(fds[1])};
  pipe.read = above_standard_streams(std::move(pipe.read));
  pipe.write = above_standard_streams(std::move(pipe.write));
  return pipe;
}

void set_nonblocking(int fd) {
  // F_SETFL replaces the status flags as a whole, so the present ones are read first and kept. The
  // two ends of a pipe have separate flags: the child's end stays blocking.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw os_error(errno);
}

// The child's end of one standard stream, and this side's end when it is a pipe.
struct StreamEnds {
  // Empty for inherited, null and terminal streams. `plan` holds only its number, so it must stay
  // open until launch() has returned.
  file::UniqueFd child_end;  // what the child gets (a pipe end or a duplicate of a given one)
  file::UniqueFd our_end;    // this side of a pipe
  StreamPlan plan;
};

StreamEnds prepare_stream(const Stdio& stdio, bool child_reads) {
  StreamEnds ends;
  switch (stdio.kind()) {
    case Stdio::Kind::kInherit:
      break;
    case Stdio::Kind::kNull:
      ends.plan = {StreamPlan::Kind::kOpen, -1, "/dev/null", child_reads ? O_RDONLY : O_WRONLY};
      break;
    case Stdio::Kind::kPipe: {
      Pipe pipe = make_pipe();
      ends.child_end = child_reads ? std::move(pipe.read) : std::move(pipe.write);
      ends.our_end = child_reads ? std::move(pipe.write) : std::move(pipe.read);
      ends.plan = {StreamPlan::Kind::kDup, ends.child_end.get(), nullptr, 0};
      break;
    }
    case Stdio::Kind::kTerminal:
      // Opened after the child's setsid, without O_NOCTTY: a session leader's first terminal
      // becomes its controlling terminal.
      ends.plan = {StreamPlan::Kind::kOpen, -1, stdio.path().c_str(), O_RDWR};
      break;
    case Stdio::Kind::kFd: {
      int copy = ::fcntl(stdio.fd(), F_DUPFD_CLOEXEC, 3);
      if (copy < 0) throw os_error(errno);
      ends.child_end = file::UniqueFd(copy);
      ends.plan = {StreamPlan::Kind::kDup, copy, nullptr, 0};
      break;
    }
  }
  return ends;
}

// The program's path: as given when it holds a '/', else the first executable along PATH.
std::string program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path_value = std::getenv("PATH");
  // The fallback applies only when PATH is unset; a PATH that is set but empty is searched as it
  // stands.
  auto found = find_on_path(program, path_value ? path_value : "/bin:/usr/bin");
  if (!found) throw os_error(ENOENT);
  return found->string();
}

// The children started and not yet reaped, by process group, for kill_all_children().
class LiveGroups {
 public:
  static LiveGroups& instance() {
    static LiveGroups* const groups = new LiveGroups;  // outlives every Child
    return *groups;
  }
  // The child leads its own group, so spawn passes the child's pid as the group id.
  void add(pid_t pgid) {
    std::lock_guard lock(mutex_);
    groups_.insert(pgid);
  }
  void remove(pid_t pgid) {
    std::lock_guard lock(mutex_);
    groups_.erase(pgid);
  }
  void kill_all() {
    std::lock_guard lock(mutex_);
    for (pid_t pgid : groups_) ::kill(-pgid, SIGKILL);
  }

 private:
  std::mutex mutex_;  // guards groups_
  std::set<pid_t> groups_;
};

// A pidfd turns readable when the process ends, which lets one ::poll call wait for pipes and exit
// together. An empty result is no error: poll and wait test for it and fall back to
// kExitPollInterval.
file::UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    return file::UniqueFd(static_cast<int>(fd));
  }
#endif
  return file::UniqueFd();  // older kernels and some sandboxes: exits are polled instead
}

PollEvent event_of(PollEvent::Kind kind, Stream stream = Stream::kStdout) {
  PollEvent event;
  event.kind = kind;
  event.stream = stream;
  return event;
}

int milliseconds_until(Deadline deadline, Clock::time_point now) {
  if (!deadline) return -1;
  if (*deadline <= now) return 0;
  // Rounded up, because 0.4 ms cut down to 0 would make the callers spin until the deadline. The
  // cap of 3,600,000 ms keeps the value within int; for a later deadline the caller wakes after an
  // hour, computes anew and sleeps again.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  return static_cast<int>(std::min<long long>(left, 1000 * 60 * 60));
}

}  // namespace

Error os_error(int error_number) {
  return Error(std::system_category().message(error_number), error_number);
}

std::string_view to_string(Stream stream) {
  return stream == Stream::kStdout ? "stdout" : "stderr";
}

void ignore_sigpipe() {
  // Runs once per process, so a SIGPIPE handler installed after the first spawn is not replaced by
  // later ones.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

struct Child::State {
  pid_t pid = -1;
  std::optional<ExitStatus> status;
  file::UniqueFd stdin_pipe;
  std::array<file::UniqueFd, 2> output;  // indexed by Stream
  file::UniqueFd pidfd;
  std::vector<char> buffer;
  // Starts as stderr so that the first poll looks at stdout first.
  Stream last_served = Stream::kStderr;
  // Cancellation wakes a poll through this eventfd; registered for one token at a time.
  file::UniqueFd wake;
  std::optional<runtime::CancellationToken> watched_token;
  runtime::CancelRegistration registration;

  // A child that still runs has its whole group killed and is reaped.
  ~State() {
    registration = runtime::CancelRegistration();  // before `wake` closes
    if (pid <= 0 || status) return;
    signal_group(SIGKILL);
    // The SIGKILL comes first, since a blocking reap would otherwise last as long as the child
    // cares to run. An exception leaving a destructor would end the program.
    try {
      reap(true);
    } catch (const Error&) {
      // Nothing left to reap (someone else waited for it).
    }
  }

  // Tries the group, then the child alone. After the reap the second attempt is left out, because
  // the system may have given the pid to another process.
  void signal_group(int signal) const {
    // With pid -1 the fallback would become kill(-1), which signals every process this one may
    // signal.
    if (pid <= 0) return;
    // The group keeps the leader's id while any member lives, so this is safe after the reap.
    if (::kill(-pid, signal) != 0 && !status) ::kill(pid, signal);
  }

  file::UniqueFd& pipe_of(Stream stream) { return output[static_cast<std::size_t>(stream)]; }

  // Arms `wake` for `token` (once per token); -1 when there is nothing to watch.
  int wake_fd_for(const runtime::CancellationToken* token) {
    if (!token) return -1;
    if (!wake) {
      int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (fd < 0) throw os_error(errno);
      wake.reset(fd);
    }
    // The waiting loops come here on each turn; the same token keeps its registration, and a
    // different one replaces it.
    if (!watched_token || !watched_token->same_as(*token)) {
      registration = runtime::CancelRegistration();
      watched_token = *token;
      // The callback holds just the number. It must be unregistered before `wake` closes, or it
      // could write into another file that has since taken that number.
      int fd = wake.get();
      registration = token->on_cancel([fd] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
      });
    }
    return wake.get();
  }

  std::optional<ExitStatus> reap(bool block) {
    // A reaped pid must not be waited for again: waitpid would fail with ECHILD, or find a newer
    // child with the same number.
    if (status) return status;
    for (;;) {
      int wait_status = 0;
      pid_t got = ::waitpid(pid, &wait_status, block ? 0 : WNOHANG);
      if (got == pid) {
        status = ExitStatus::from_wait_status(wait_status);
        LiveGroups::instance().remove(pid);
        pidfd.reset();
        return status;
      }
      // Zero comes only with WNOHANG and means that the child still runs.
      if (got == 0) return std::nullopt;
      if (errno == EINTR) continue;
      throw os_error(errno);
    }
  }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&& other) noexcept = default;
// Assigning over a Child destroys its old State, so a child still running there is killed and
// reaped first, which blocks.
Child& Child::operator=(Child&& other) noexcept = default;
Child::~Child() = default;

Child Child::spawn(const Command& command) {
  ignore_sigpipe();
  const std::string program = program_path(command.program);
  StreamEnds in = prepare_stream(command.stdin_mode, true);
  StreamEnds out = prepare_stream(command.stdout_mode, false);
  StreamEnds err = prepare_stream(command.stderr_mode, false);
  const std::string folder = command.working_dir ? command.working_dir->string() : std::string();

  // The plan takes raw pointers into `program`, `folder`, `argv`, `entries` and `command`, so none
  // of them may change or go away before launch() returns. argv[0] is the name as given: "git"
  // stays "git" even when the file found is /usr/bin/git.
  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries = command.environment.entries();
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  LaunchPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.working_dir = command.working_dir ? folder.c_str() : nullptr;
  plan.streams = {in.plan, out.plan, err.plan};
  plan.new_session = command.grouping == Grouping::kNewSession;
  const pid_t pid = launch(plan);
  LiveGroups::instance().add(pid);

  auto state = std::make_unique<State>();
  state->pid = pid;
  state->stdin_pipe = std::move(in.our_end);
  state->pipe_of(Stream::kStdout) = std::move(out.our_end);
  state->pipe_of(Stream::kStderr) = std::move(err.our_end);
  // The child's ends close here when `in`, `out` and `err` go out of scope. Were they kept open,
  // reading would never reach end of file, as this process would still count as a writer.
  for (auto& pipe : state->output) {
    if (pipe) set_nonblocking(pipe.get());
  }
  // Writes wait in poll, so a bounded write can give up while the child reads nothing.
  if (state->stdin_pipe) set_nonblocking(state->stdin_pipe.get());
  state->pidfd = open_pidfd(pid);
  state->buffer.resize(kReadBufferBytes);
  return Child(std::move(state));
}

int Child::pid() const {
  return state_->pid;
}

std::optional<ExitStatus> Child::exit_status() const {
  return state_->status;
}

bool Child::output_open(Stream stream) const {
  return state_->pipe_of(stream).valid();
}

bool Child::write_stdin(std::string_view bytes) {
  return write_stdin_until(bytes, std::nullopt) == 0;
}

int Child::write_stdin_until(std::string_view bytes, Deadline deadline,
                             const runtime::CancellationToken* cancel) {
  int fd = state_->stdin_pipe.get();
  if (fd < 0) return EBADF;
  while (!bytes.empty()) {
    // Writing comes before the checks, so bytes that fit go in even past the deadline. For
    // example, 102,400 bytes into an empty pipe of 65,536 leave 36,864; the next write gives
    // EAGAIN, and only then are token and deadline looked at.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    if (cancel && cancel->is_cancelled()) return ECANCELED;
    auto now = Clock::now();
    if (deadline && *deadline <= now) return ETIMEDOUT;
    std::array<pollfd, 2> fds{};
    fds[0] = {fd, POLLOUT, 0};
    nfds_t count = 1;
    if (int wake = state_->wake_fd_for(cancel); wake >= 0) fds[count++] = {wake, POLLIN, 0};
    if (::poll(fds.data(), count, milliseconds_until(deadline, now)) < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

void Child::close_stdin() {
  state_->stdin_pipe.reset();
}

void Child::stop_reading(Stream stream) {
  state_->pipe_of(stream).reset();
}

PollEvent Child::poll(Deadline deadline, const runtime::CancellationToken* cancel,
                      bool watch_exit) {
  State& s = *state_;
  for (;;) {
    // Cancellation and a passed deadline are checked before any read, so they win over output
    // already waiting in a pipe.
    if (cancel && cancel->is_cancelled()) return event_of(PollEvent::Kind::kCancelled);
    bool exit_pending = watch_exit && !s.status;
    if (exit_pending && !s.pidfd && s.reap(false)) return event_of(PollEvent::Kind::kExited);
    bool any_output = output_open(Stream::kStdout) || output_open(Stream::kStderr);
    // With `watch_exit` false this is reached as soon as both pipes are closed, even if the child
    // still runs.
    if (!any_output && !exit_pending) return event_of(PollEvent::Kind::kFinished);
    auto now = Clock::now();
    if (deadline && *deadline <= now) return event_of(PollEvent::Kind::kTimedOut);

    std::array<pollfd, 4> fds{};
    std::size_t count = 0;
    // The stream not served last goes first, so a busy pipe cannot starve the other.
    Stream order[2] = {s.last_served == Stream::kStdout ? Stream::kStderr : Stream::kStdout,
                       s.last_served};
    // Positions in `fds` shift with what is open, and -1 marks what is not watched. With stdout
    // closed, stderr takes slot 0, the pidfd 1 and the wake descriptor 2.
    int stream_slot[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      if (!output_open(order[i])) continue;
      stream_slot[i] = static_cast<int>(count);
      fds[count++] = {s.pipe_of(order[i]).get(), POLLIN, 0};
    }
    int pidfd_slot = -1;
    if (exit_pending && s.pidfd) {
      pidfd_slot = static_cast<int>(count);
      fds[count++] = {s.pidfd.get(), POLLIN, 0};
    }
    int wake_slot = -1;
    if (int wake = s.wake_fd_for(cancel); wake >= 0) {
      wake_slot = static_cast<int>(count);
      fds[count++] = {wake, POLLIN, 0};
    }
    int timeout = milliseconds_until(deadline, now);
    if (exit_pending && !s.pidfd) {
      auto interval = static_cast<int>(kExitPollInterval.count());
      timeout = timeout < 0 ? interval : std::min(timeout, interval);
    }
    int ready = ::poll(fds.data(), count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno);
    }
    // Either the deadline, the hour's cap or the exit interval ran out; the top of the loop finds
    // out which.
    if (ready == 0) continue;

    // Output is served before the exit. The pidfd stays readable, so the exit is reported by a
    // later call. Any revents bit leads to a read, since a hang-up may come without POLLIN and
    // only the read shows end of file.
    for (int i = 0; i < 2; ++i) {
      if (stream_slot[i] < 0 || fds[static_cast<std::size_t>(stream_slot[i])].revents == 0) {
        continue;
      }
      Stream stream = order[i];
      file::UniqueFd& pipe = s.pipe_of(stream);
      ssize_t got = ::read(pipe.get(), s.buffer.data(), s.buffer.size());
      if (got > 0) {
        s.last_served = stream;
        PollEvent event = event_of(PollEvent::Kind::kOutput, stream);
        event.bytes = std::string_view(s.buffer.data(), static_cast<std::size_t>(got));
        return event;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      pipe.reset();  // end of file, or a read error: this stream is over either way
      return event_of(PollEvent::Kind::kStreamEnd, stream);
    }
    if (pidfd_slot >= 0 && fds[static_cast<std::size_t>(pidfd_slot)].revents != 0) {
      if (s.reap(false)) return event_of(PollEvent::Kind::kExited);
    }
    // Reading sets the counter back to zero; otherwise a wake-up left by an earlier token would
    // make each later ::poll return at once. The cancellation itself is reported by the check at
    // the top.
    if (wake_slot >= 0 && fds[static_cast<std::size_t>(wake_slot)].revents != 0) {
      std::uint64_t drained = 0;
      [[maybe_unused]] auto got = ::read(s.wake.get(), &drained, sizeof drained);
    }
  }
}

std::optional<ExitStatus> Child::try_wait() {
  return state_->reap(false);
}

std::optional<ExitStatus> Child::wait(Deadline deadline, const runtime::CancellationToken* cancel) {
  State& s = *state_;
  for (;;) {
    // Reaping first means that an ended child yields its status even when the deadline has passed.
    if (auto status = s.reap(false)) return status;
    if (cancel && cancel->is_cancelled()) return std::nullopt;
    auto now = Clock::now();
    if (deadline && *deadline <= now) return std::nullopt;
    std::array<pollfd, 2> fds{};
    std::size_t count = 0;
    if (s.pidfd) fds[count++] = {s.pidfd.get(), POLLIN, 0};
    if (int wake = s.wake_fd_for(cancel); wake >= 0) fds[count++] = {wake, POLLIN, 0};
    int timeout = milliseconds_until(deadline, now);
    if (!s.pidfd) {
      auto interval = static_cast<int>(kExitPollInterval.count());
      timeout = timeout < 0 ? interval : std::min(timeout, interval);
    }
    // Nothing to watch implies no pidfd, so `timeout` was limited above to between 1 and 10 ms and
    // cannot be the endless -1.
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) throw os_error(errno);
  }
}

void Child::kill_group(int signal) {
  state_->signal_group(signal);
}

bool Child::kill_and_reap(std::chrono::milliseconds bound) {
  kill_group(SIGKILL);
  return wait(Clock::now() + bound).has_value();
}

void kill_all_children() {
  LiveGroups::instance().kill_all();
}

}  // namespace quenlow::process
