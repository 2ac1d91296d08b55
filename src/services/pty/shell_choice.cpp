/*
 * Chooses what a terminal session starts with: the shells to try and the folder to start in. Both
 * choices run through sources in order and end at a fixed fallback, so neither has a failure
 * result to handle.
 */
#include "services/pty/shell_choice.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::pty {
namespace {

std::optional<std::string> login_shell() {
  std::vector<char> buffer(16 * 1024);
  // The strings of `entry` point into `buffer`, so the shell is copied out before the buffer is
  // freed.
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_shell && *found->pw_shell) {
    return std::string(found->pw_shell);
  }
  if (const char* shell = std::getenv("SHELL"); shell && *shell) return std::string(shell);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> shell_candidates() {
  std::vector<std::string> shells;
  if (auto shell = login_shell()) shells.push_back(*shell);
  // A login shell of "/bin/sh" gives a list of one; "/bin/zsh" gives two.
  if (std::find(shells.begin(), shells.end(), "/bin/sh") == shells.end()) {
    shells.emplace_back("/bin/sh");
  }
  return shells;
}

std::string choose_working_dir(const std::optional<std::string>& cwd,
                               const std::optional<std::string>& home) {
  if (cwd && !text::trim(*cwd).empty()) {
    // With an error code, a failed lookup counts as "not a folder" and falls through to `home`
    // instead of throwing.
    std::error_code error;
    if (std::filesystem::is_directory(*cwd, error)) return *cwd;
  }
  if (home && !home->empty() && text::is_valid_utf8(*home)) return *home;
  return ".";
}

}  // namespace quenlow::services::pty
