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

std::vector<std::string_view> memory_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace quenlow::services::memory
