// The front matter of a SKILL.md: the key and value lines after a first line "---", up to the
// next line "---" or, without one, to the end of the text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::services::skills {

using FrontMatter = std::map<std::string, std::string>;

// Lines end at "\n" (one "\r" before it dropped); the first line, trimmed of Unicode white
// space, must be exactly "---" (a byte-order mark or a blank line before it means none). Each
// following line up to a trimmed "---": split at its first ":", key and value trimmed, every
// double quote at the value's start and end removed; lines without ":" or with an empty key are
// skipped; a later key wins. Pure; never fails.
FrontMatter parse_front_matter(std::string_view text);

// "description_zh" when present, else "description"; none when absent or empty. Pure.
std::optional<std::string> front_matter_description(const FrontMatter& front_matter);

}  // namespace quenlow::services::skills
