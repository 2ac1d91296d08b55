#include "services/agent_files/dir_count.h"

#include <system_error>
#include <vector>

namespace quenlow::services::agent_files {

std::uint64_t count_dir_files(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::uint64_t count = 0;
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      const auto status = it->symlink_status(type_ec);
      if (type_ec) continue;
      if (status.type() == fs::file_type::directory) {
        stack.push_back(it->path());
      } else {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace quenlow::services::agent_files
