#include "support/process/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/file/unique_fd.h"
#include "support/process/error.h"

namespace quenlow::process {
namespace {

// Closes every descriptor from 3 up except `keep`.
void close_others(int keep) {
  const auto at = static_cast<unsigned>(keep);
  if ((at == 3 || ::close_range(3, at - 1, 0) == 0) && ::close_range(at + 1, ~0U, 0) == 0) {
    return;
  }
  rlimit limit{};
  rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  for (rlim_t fd = 3; fd < top && fd < (1U << 20); ++fd) {
    if (static_cast<int>(fd) != keep) ::close(static_cast<int>(fd));
  }
}

[[noreturn]] void fail_child(int report_fd, int error) {
  [[maybe_unused]] auto written = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

bool place_stream(const StreamPlan& stream, int target) {
  switch (stream.kind) {
    case StreamPlan::Kind::kKeep:
      return true;
    case StreamPlan::Kind::kDup:
      return ::dup2(stream.fd, target) == target;
    case StreamPlan::Kind::kOpen: {
      int fd = ::open(stream.path, stream.flags);
      if (fd < 0) return false;
      if (fd == target) return true;
      bool placed = ::dup2(fd, target) == target;
      ::close(fd);
      return placed;
    }
  }
  return false;
}

// In the forked child: system calls on prepared memory only, then the exec.
[[noreturn]] void become_child(const LaunchPlan& plan, int report_fd, pid_t parent) {
  // Every disposition back to its default before anything can arrive: handlers of this program
  // must never run in the child, and an ignored SIGPIPE must not be inherited.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
  }
  if (plan.new_session ? ::setsid() < 0 : ::setpgid(0, 0) != 0) fail_child(report_fd, errno);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_child(report_fd, errno);
  // The program may have ended before the signal was asked for.
  if (::getppid() != parent) ::_exit(127);
  for (int target = 0; target < 3; ++target) {
    if (!place_stream(plan.streams[static_cast<std::size_t>(target)], target)) {
      fail_child(report_fd, errno);
    }
  }
  if (plan.working_dir && ::chdir(plan.working_dir) != 0) fail_child(report_fd, errno);
  close_others(report_fd);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  fail_child(report_fd, errno);
}

// The thread every fork happens on; it lives as long as the program.
class ForkThread {
 public:
  static ForkThread& instance() {
    static ForkThread* const thread = new ForkThread;  // never destroyed: detached for good
    return *thread;
  }

  // Forks on the thread; the child runs become_child. Answers the pid, or -errno.
  pid_t fork(const LaunchPlan& plan, int report_fd) {
    std::lock_guard one_at_a_time(submit_);
    std::unique_lock lock(mutex_);
    job_ = Job{&plan, report_fd, 0, false};
    changed_.notify_all();
    changed_.wait(lock, [this] { return job_.done; });
    return job_.result;
  }

 private:
  struct Job {
    const LaunchPlan* plan = nullptr;
    int report_fd = -1;
    pid_t result = 0;
    bool done = true;
  };

  ForkThread() {
    std::thread([this] { serve(); }).detach();
  }

  [[noreturn]] void serve() {
    const pid_t self = ::getpid();
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !job_.done; });
      // Blocked until the child has reset every disposition.
      sigset_t all;
      sigset_t previous;
      sigfillset(&all);
      ::pthread_sigmask(SIG_SETMASK, &all, &previous);
      pid_t pid = ::fork();
      if (pid == 0) become_child(*job_.plan, job_.report_fd, self);
      int error = errno;
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      job_.result = pid < 0 ? -error : pid;
      job_.done = true;
      changed_.notify_all();
    }
  }

  std::mutex submit_;  // one job at a time
  std::mutex mutex_;   // guards job_
  std::condition_variable changed_;
  Job job_;
};

}  // namespace

pid_t launch(const LaunchPlan& plan) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw os_error(errno);
  file::UniqueFd report_read(fds[0]);
  file::UniqueFd report_write(fds[1]);
  // Above the standard streams, so placing them never closes the report pipe.
  if (report_write.get() <= 2) {
    int moved = ::fcntl(report_write.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) throw os_error(errno);
    report_write.reset(moved);
  }
  pid_t pid = ForkThread::instance().fork(plan, report_write.get());
  report_write.reset();
  if (pid < 0) throw os_error(-pid);
  // A successful exec closes the pipe unwritten; a failed one reports its errno.
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof error)) return pid;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  throw os_error(error);
}

}  // namespace quenlow::process
