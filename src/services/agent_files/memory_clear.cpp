#include "services/agent_files/memory_clear.h"

#include <system_error>

#include "services/agent_files/awareness_files.h"
#include "services/agent_files/dir_count.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"

namespace quenlow::services::agent_files {

namespace fs = std::filesystem;

namespace {

// Counts and deletes the folder at `dir` when it is one.
std::uint64_t remove_folder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  const std::uint64_t count = count_dir_files(dir);
  fs::remove_all(dir, ec);
  if (ec) throw Error(ec.message());
  return count;
}

}  // namespace

std::uint64_t clear_awareness_memory(const fs::path& app_data_dir, std::string_view agent_id) {
  if (!is_plain_component(agent_id)) throw Error("智能体不存在");
  std::uint64_t count = remove_folder(agent_awareness_dir(app_data_dir, agent_id));
  const fs::path profile = user_profile_path(app_data_dir);
  std::error_code ec;
  if (fs::is_regular_file(profile, ec)) {
    ++count;
    fs::remove(profile, ec);
    if (ec) throw Error(ec.message());
  }
  count += remove_folder(agent_dir(app_data_dir, agent_id) / "memory");
  ensure_awareness_files(app_data_dir, agent_id);
  return count;
}

}  // namespace quenlow::services::agent_files
