// The built-in awareness templates and the user-profile template, written byte for byte.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quenlow::services::agent_files {

struct AwarenessTemplate {
  std::string_view file;   // name in the awareness folder
  std::string_view title;  // display title
  std::string_view content;
};

// The files that have a template, in the order they are created. `voice.md` has none.
extern const std::array<AwarenessTemplate, 2> kAwarenessTemplates;

// The content of a new `user_profile.md`.
extern const std::string_view kUserProfileTemplate;

// "协作风格" for exactly "soul.md", "工作手册" for exactly "agents.md", else `file` itself.
std::string awareness_file_title(std::string_view file);

}  // namespace quenlow::services::agent_files
