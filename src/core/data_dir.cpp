/*
 * Finds the home and data folders by trying sources in order of precedence, environment variables
 * before the password database, and stopping at the first usable one.
 */
#include "core/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace quenlow::core {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> password_home() {
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to report; 16384 is then the starting size.
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // ERANGE means the entry did not fit, so the buffer doubles; any other outcome ends the loop,
  // with `result` null on an error or unknown user.
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (!result || !result->pw_dir || *result->pw_dir == '\0') return std::nullopt;
  // pw_dir points into `buffer`, so the path must copy it before returning.
  return std::filesystem::path(result->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env_path("HOME")) return home;
  return password_home();
}

std::optional<std::filesystem::path> resolve_app_data_dir() {
  // Used as given, without kAppFolderName appended.
  if (auto explicit_dir = env_path("QUENLOW_DATA_DIR")) return explicit_dir;
  // Relative values of XDG_DATA_HOME are invalid by the XDG base-directory rules.
  if (auto xdg = env_path("XDG_DATA_HOME"); xdg && xdg->is_absolute()) return *xdg / kAppFolderName;
  if (auto home = home_dir()) return *home / ".local" / "share" / kAppFolderName;
  return std::nullopt;
}

}  // namespace quenlow::core
