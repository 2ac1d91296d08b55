/*
 * Hands paths to desktop programs. Revealing tries the file manager first and falls back to
 * xdg-open on the parent folder; opening goes straight to xdg-open. Both go through the injected
 * launcher, whose default runs the program under setsid.
 */
#include "services/file_ops/system_opener.h"

#include <cerrno>
#include <chrono>

#include "services/file_ops/file_ops_error.h"
#include "support/file/error_text.h"
#include "support/process/child.h"
#include "support/process/error.h"
#include "support/process/program_search.h"

namespace quenlow::services::file_ops {
namespace {

// Limits the wait for setsid itself, not for the program it starts.
constexpr std::chrono::milliseconds kSetsidBound{5000};

}  // namespace

Launcher detached_launcher() {
  return [](const std::vector<std::string>& argv) {
    if (argv.empty()) throw FileOpsError(file::os_error_text(ENOENT));
    // Resolved here because setsid -f forks before running the program, so its own exit would not
    // reveal a missing one.
    auto program = process::find_program(argv.front());
    auto setsid = process::find_program("setsid");
    if (!program || !setsid) throw FileOpsError(file::os_error_text(ENOENT));
    process::Command command;
    command.program = setsid->string();
    command.args = {"-f", program->string()};
    command.args.insert(command.args.end(), argv.begin() + 1, argv.end());
    command.stdin_mode = process::Stdio::null();
    command.stdout_mode = process::Stdio::null();
    command.stderr_mode = process::Stdio::null();
    try {
      process::Child child = process::Child::spawn(command);
      // setsid forks the program into its own session and ends at once.
      if (!child.wait(process::Clock::now() + kSetsidBound)) child.kill_and_reap(kSetsidBound);
    } catch (const process::Error& error) {
      // An error without a system number falls back to its own message.
      throw FileOpsError(error.error_number() ? file::os_error_text(error.error_number())
                                              : error.what());
    }
  };
}

// "/a/b/" gives "/a", "/a" gives "/", and "-x/f" gives "./-x".
std::string containing_folder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  std::string folder;
  if (slash == std::string::npos) {
    folder = ".";
  } else if (slash == 0) {
    folder = "/";
  } else {
    folder = trimmed.substr(0, slash);
  }
  return as_operand(folder);
}

std::string as_operand(const std::string& path) {
  if (!path.empty() && path.front() == '-') return "./" + path;
  return path;
}

void SystemOpener::reveal_in_folder(const std::string& path) const {
  refuse_nul(path);
  // An empty shower is skipped, and one that answers false leads to the fallback.
  if (shower_ && shower_(file_uri(path))) return;
  launcher_({"xdg-open", containing_folder(path)});
}

void SystemOpener::open_with_system(const std::string& path) const {
  refuse_nul(path);
  launcher_({"xdg-open", as_operand(path)});
}

}  // namespace quenlow::services::file_ops
