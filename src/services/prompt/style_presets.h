// The five reply-style presets an agent can pick.
#pragma once

#include <array>
#include <string_view>

namespace quenlow::services::prompt {

struct StylePreset {
  std::string_view key;
  std::string_view display_name;
  std::string_view style_text;
};

// The presets in their fixed order ("balanced" first, the default).
const std::array<StylePreset, 5>& style_presets();

// The preset whose key equals `key` exactly (case-sensitive); nullptr when none does.
const StylePreset* find_style_preset(std::string_view key);

}  // namespace quenlow::services::prompt
