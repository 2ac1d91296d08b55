#include "services/agent_files/paths.h"

namespace quenlow::services::agent_files {

std::filesystem::path agent_dir(const std::filesystem::path& app_data_dir,
                                std::string_view agent_id) {
  return app_data_dir / "agents" / agent_id;
}

std::filesystem::path agent_awareness_dir(const std::filesystem::path& app_data_dir,
                                          std::string_view agent_id) {
  return agent_dir(app_data_dir, agent_id) / "awareness";
}

std::filesystem::path agent_memory_path(const std::filesystem::path& app_data_dir,
                                        std::string_view agent_id, std::string_view name) {
  return agent_dir(app_data_dir, agent_id) / "memory" / name;
}

std::filesystem::path user_profile_path(const std::filesystem::path& app_data_dir) {
  return app_data_dir / "user_profile.md";
}

}  // namespace quenlow::services::agent_files
