// The links the shell plugin's open command may hand to the system: mail, telephone and web
// links only. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::host::plugins {

// The pattern a path must match, as the refusal text shows it.
inline constexpr std::string_view kShellOpenPattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// None when `path` may be opened; else "Scoped command argument at position 0 was found, but
// failed regex validation {pattern}".
std::optional<std::string> shell_open_refusal(std::string_view path);

}  // namespace quenlow::host::plugins
