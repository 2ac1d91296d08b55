#include "services/agent_files/temp_files.h"

#include <algorithm>
#include <system_error>

#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMark = ".quenlow-";
constexpr std::size_t kTargetBytes = 64;
constexpr std::size_t kRandomDigits = 8;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Removes `entry` when it is a regular file with a temp name; true when it went.
bool remove_if_stale(const fs::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error) || entry.is_symlink(error)) return false;
  if (!is_temp_name(entry.path().filename().native())) return false;
  if (!fs::remove(entry.path(), error)) return false;
  log::logger("quenlow::services::agents")
      ->info("removed a temporary file a stopped program left: {}", entry.path().native());
  return true;
}

}  // namespace

std::string temp_name_for(std::string_view target_name) {
  return "." + std::string(target_name.substr(0, kTargetBytes)) + std::string(kMark) +
         uuid::new_v4().substr(0, kRandomDigits);
}

bool is_temp_name(std::string_view name) {
  const std::size_t suffix = kMark.size() + kRandomDigits;
  if (name.size() < 2 + suffix || name.front() != '.') return false;
  const std::size_t target = name.size() - 1 - suffix;
  if (target > kTargetBytes || name.substr(1 + target, kMark.size()) != kMark) return false;
  const std::string_view digits = name.substr(name.size() - kRandomDigits);
  return std::all_of(digits.begin(), digits.end(), is_lower_hex);
}

std::size_t remove_stale_temp_files(const fs::path& data_dir) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(data_dir, error), end; !error && it != end; it.increment(error)) {
    removed += remove_if_stale(*it) ? 1 : 0;
  }
  error.clear();
  for (fs::recursive_directory_iterator
           it(data_dir / "agents", fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    removed += remove_if_stale(*it) ? 1 : 0;
  }
  return removed;
}

}  // namespace quenlow::services::agent_files
