/*
 * Derives a folder name from a workspace path by hashing a cleaned copy of its text.
 */
#include "services/agent_files/workspace_key.h"

#include "support/hash/fnv1a.h"
#include "support/text/case_map.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent_files {

std::string workspace_key(std::string_view workspace) {
  const std::string text = text::to_utf8_lossy(workspace);
  std::string_view trimmed = text;
  // "/" trims to nothing, so it shares the empty path's key.
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) {
    trimmed.remove_suffix(1);
  }
  return hash::fnv1a_64_hex(text::to_lower(trimmed));
}

}  // namespace quenlow::services::agent_files
