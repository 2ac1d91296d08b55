// Semantic versions ("0.1.9", "1.0.0-beta.2+build.5") and their precedence. Pure; any thread.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::updater {

struct SemanticVersion {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// The version `text` names (a leading "v" is allowed), none when it is not a semantic version.
std::optional<SemanticVersion> parse_version(std::string_view text);

// Precedence as semantic versioning orders it: build metadata is ignored and a pre-release comes
// before its release.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace quenlow::services::updater
