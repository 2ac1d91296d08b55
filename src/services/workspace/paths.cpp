#include "services/workspace/paths.h"

namespace quenlow::services::workspace {

std::filesystem::path conversations_dir(const std::filesystem::path& workspace) {
  return workspace / ".quenlow" / "conversations";
}

}  // namespace quenlow::services::workspace
