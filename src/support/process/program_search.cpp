/*
 * Finds programs by testing candidate paths against the file system. find_program() passes the
 * PATH variable to find_on_path(), which accepts the first candidate that is_executable_file()
 * approves. current_executable() searches nothing and reads a link in /proc instead.
 */
#include "support/process/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace quenlow::process {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  // Folders can carry the execute permission too, so access() alone would accept them.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name,
                                                  std::string_view path_value) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  // For the value "/a::/b" and the name "x" this tries "/a/x", "x" and "/b/x" in turn. Without a
  // colon left, substr() takes the whole rest as the last folder.
  for (;;) {
    auto colon = path_value.find(':');
    std::string_view folder = path_value.substr(0, colon);
    std::filesystem::path candidate =
        folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    path_value.remove_prefix(colon + 1);
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path_value = std::getenv("PATH");
  // A PATH that is set but empty goes on and counts as one empty entry.
  if (!path_value) return std::nullopt;
  return find_on_path(name, path_value);
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace quenlow::process
