// The sentences of the system prompt that describe the platform the program runs on.
#pragma once

#include <string_view>

namespace quenlow::services::prompt {

enum class PromptPlatform { kLinux, kWindows };

#ifdef _WIN32
inline constexpr PromptPlatform kRunningPlatform = PromptPlatform::kWindows;
#else
inline constexpr PromptPlatform kRunningPlatform = PromptPlatform::kLinux;
#endif

struct PlatformWording {
  std::string_view compatibility;  // the platform sentence of <product_info>
  std::string_view environment;    // the body of <system_environment>
  std::string_view list_command;   // the shell command that lists a folder ("ls", "dir")
};

// The wording for `platform`.
const PlatformWording& platform_wording(PromptPlatform platform);

}  // namespace quenlow::services::prompt
