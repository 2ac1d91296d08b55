/*
 * Finds a workspace's memory notes on disk and, for a single path, decides from its folder names
 * whether it is one; both functions have to follow the same layout.
 */
#include "services/memory/memory_files.h"

#include <system_error>

namespace quenlow::services::memory {

namespace fs = std::filesystem;

std::vector<fs::path> list_memory_files(const fs::path& workspace_dir) {
  std::vector<fs::path> files;
  const fs::path work = workspace_dir / ".work";
  std::error_code ec;
  const fs::path main_file = work / "MEMORY.md";
  if (fs::exists(fs::status(main_file, ec))) files.push_back(main_file);
  fs::directory_iterator it(work / "memory", ec);
  // `ec` ends the listing, whereas `type_ec` belongs to one entry, so an entry whose type cannot
  // be read is just skipped.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->path().extension() != ".md") continue;
    files.push_back(it->path());
  }
  return files;
}

bool is_memory_file(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (path.filename() == "MEMORY.md" && folder.filename() == ".work") return true;
  std::error_code ec;
  return path.extension() == ".md" && folder.filename() == "memory" &&
         folder.parent_path().filename() == ".work" && fs::is_regular_file(path, ec);
}

}  // namespace quenlow::services::memory
