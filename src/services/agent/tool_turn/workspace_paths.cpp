#include "services/agent/tool_turn/workspace_paths.h"

#include <algorithm>

#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

std::string forward_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

std::string relative_to_workspace(std::string_view path, const std::filesystem::path& workspace) {
  const std::string p = forward_slashes(path);
  std::string w = forward_slashes(workspace.native());
  while (!w.empty() && w.back() == '/') w.pop_back();
  if (p == w) return {};
  if (p.size() > w.size() && p.compare(0, w.size(), w) == 0 && p[w.size()] == '/') {
    return p.substr(w.size() + 1);
  }
  return std::string(path);
}

std::string resolve_against_workspace(std::string_view path, const std::filesystem::path& base) {
  const std::filesystem::path given{std::string(path)};
  if (given.is_absolute()) return text::to_utf8_lossy(given.native());
  return text::to_utf8_lossy((base / given).native());
}

}  // namespace quenlow::services::agent
