/*
 * Finds the files that hold git's ignore rules outside .gitignore, by following a work tree's .git
 * entry and by reading the user's git configuration. The two lookups are independent but share
 * read_small_file, which turns a failed read into an empty optional, so an absent file just moves
 * the search on to its next step. Configuration text is scanned line by line, with no general
 * parser behind it.
 */
#include "support/walk/git_files.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "support/file/read_file.h"
#include "support/text/case_map.h"
#include "support/text/trim.h"

namespace quenlow::walk {
namespace {

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A carriage return is dropped only at the back, for lines ending in "\r\n". Line feeds stay, so
  // callers cut the text at the line end themselves.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// A configuration value: quotes removed, the common escapes resolved, a comment cut off.
std::string config_value(std::string_view raw) {
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      // The escaped character is consumed here, so \" adds a quote without switching `quoted`, and
      // \# does not start a comment. A lone backslash at the very end is kept as it is.
      char next = raw[++i];
      value.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
    } else if ((c == '#' || c == ';') && !quoted) {
      break;
    } else {
      value.push_back(c);
    }
  }
  return std::string(trim_ascii(value));
}

}  // namespace

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  file::FileRead read = file::read_file(path);
  if (!read) return std::nullopt;
  return std::move(read.bytes);
}

std::optional<std::filesystem::path> git_common_dir(const std::filesystem::path& folder) {
  std::filesystem::path dot_git = folder / ".git";
  std::error_code error;
  std::filesystem::path git_dir;
  // With the error_code overload a missing .git gives false instead of throwing, and the read
  // below then fails too, which ends in none.
  if (std::filesystem::is_directory(dot_git, error)) {
    git_dir = dot_git;
  } else if (auto content = read_small_file(dot_git)) {
    std::string_view text = trim_ascii(*content);
    if (text.substr(0, 7) != "gitdir:") return std::nullopt;
    auto line_end = text.find('\n');
    // For "gitdir: ../x\n" the line feed is at 12, so 5 bytes from offset 7 give " ../x", trimmed
    // to "../x". Without a line feed, npos - 7 is still large enough to take the whole rest.
    std::filesystem::path target(std::string(trim_ascii(text.substr(7, line_end - 7))));
    git_dir = target.is_absolute() ? target : folder / target;
  } else {
    return std::nullopt;
  }
  // A linked work tree's own git folder names the shared one in "commondir". A relative name
  // counts from git_dir, not from `folder`: "../.." in /r/.git/worktrees/w leads to /r/.git.
  if (auto common = read_small_file(git_dir / "commondir")) {
    std::filesystem::path target(std::string(text::trim(*common)));
    return target.is_absolute() ? target : git_dir / target;
  }
  return git_dir;
}

std::optional<std::string> excludes_file_setting(std::string_view config, std::string_view home) {
  std::optional<std::string> setting;
  bool in_core = false;
  while (!config.empty()) {
    auto newline = config.find('\n');
    std::string_view line = trim_ascii(config.substr(0, newline));
    config = newline == std::string_view::npos ? std::string_view() : config.substr(newline + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      std::string_view section = trim_ascii(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      // The whole section name is compared, so a subsection such as [core "x"] does not count as
      // core.
      in_core = text::to_ascii_lower(section) == "core";
      if (close == std::string_view::npos) continue;
      line = trim_ascii(line.substr(close + 1));  // "[core] excludesFile = x" on one line
      if (line.empty()) continue;
    }
    if (!in_core) continue;
    auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (text::to_ascii_lower(trim_ascii(line.substr(0, equals))) != "excludesfile") continue;
    std::string value = config_value(line.substr(equals + 1));
    // Only the "~" is replaced and the slash is kept: with home "/h", "~/ign" becomes "/h" +
    // "/ign".
    if (value.substr(0, 2) == "~/" && !home.empty()) value = std::string(home) + value.substr(1);
    // No early return: a later assignment in the same text replaces an earlier one.
    setting = value;
  }
  return setting;
}

std::optional<std::filesystem::path> global_excludes_file() {
  const char* home_value = std::getenv("HOME");
  std::string home = home_value ? home_value : "";
  const char* xdg_value = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path xdg;
  // An XDG_CONFIG_HOME that is set but empty is treated like an unset one.
  if (xdg_value && *xdg_value) {
    xdg = xdg_value;
  } else if (!home.empty()) {
    xdg = std::filesystem::path(home) / ".config";
  }
  std::optional<std::string> setting;
  // git reads the XDG file first and ~/.gitconfig after it, so the latter wins.
  if (!xdg.empty()) {
    if (auto config = read_small_file(xdg / "git" / "config")) {
      if (auto value = excludes_file_setting(*config, home)) setting = value;
    }
  }
  if (!home.empty()) {
    if (auto config = read_small_file(std::filesystem::path(home) / ".gitconfig")) {
      if (auto value = excludes_file_setting(*config, home)) setting = value;
    }
  }
  // A configured path is returned without checking that it exists, and even an empty value keeps
  // the default below from being used.
  if (setting) return std::filesystem::path(*setting);
  if (xdg.empty()) return std::nullopt;
  return xdg / "git" / "ignore";
}

}  // namespace quenlow::walk
