#include "services/agent_files/awareness_files.h"

#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/templates.h"

namespace quenlow::services::agent_files {

bool is_plain_component(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void ensure_awareness_files(const std::filesystem::path& app_data_dir, std::string_view agent_id) {
  if (!is_plain_component(agent_id)) throw Error("智能体不存在");
  const auto dir = agent_awareness_dir(app_data_dir, agent_id);
  create_dirs(dir);
  for (const auto& entry : kAwarenessTemplates) {
    const auto file = dir / entry.file;
    if (!path_exists(file)) write_file(file, entry.content);
  }
  const auto profile = user_profile_path(app_data_dir);
  if (!path_exists(profile)) write_file(profile, kUserProfileTemplate);
}

}  // namespace quenlow::services::agent_files
