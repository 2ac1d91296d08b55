#include "host/headless/link_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/process/program_search.h"

extern char** environ;

namespace quenlow::host::headless {

namespace {

[[noreturn]] void fail(std::string_view program, const std::string& reason) {
  throw HostError("cannot open links: " + std::string(program) + ": " + reason);
}

// In the forked child, before exec: only async-signal-safe calls from here on.
[[noreturn]] void become_opener(const char* path, char* const* argv, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  setsid();
  // The grandchild runs the opener; this child ends at once, so init adopts the grandchild.
  pid_t opener = fork();
  if (opener != 0) _exit(opener < 0 ? 1 : 0);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  // Nothing of this process but the report pipe reaches the opener.
  dup2(report_fd, 3);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  report_fd = 3;
  close_range(4, ~0U, 0);
  execve(path, argv, environ);
  int error = errno;
  [[maybe_unused]] auto written = write(report_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

std::string_view link_opener_program() {
  const char* chosen = std::getenv("QUENLOW_LINK_OPENER");
  return chosen && *chosen ? std::string_view(chosen) : std::string_view("xdg-open");
}

void open_link_detached(std::string_view link, std::string_view program) {
  std::filesystem::path path(program);
  if (program.find('/') == std::string_view::npos) {
    auto found = process::find_program(program);
    if (!found) fail(program, "not found");
    path = *found;
  }
  std::string path_text = path.string();
  std::string link_text(link);
  std::vector<char*> argv = {path_text.data(), link_text.data(), nullptr};

  // The exec's failure comes back through a pipe that a successful exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) fail(program, std::strerror(errno));
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    become_opener(path_text.c_str(), argv.data(), report[1]);
  }
  int fork_error = errno;
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    fail(program, std::strerror(fork_error));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) fail(program, std::strerror(exec_error));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(program, "could not be started");
}

}  // namespace quenlow::host::headless
