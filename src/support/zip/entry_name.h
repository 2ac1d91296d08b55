// Entry names: how stored names are read, and how a name becomes a path that stays inside the
// folder an archive is unpacked into.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::zip {

// The UTF-8 text of a stored name: as stored when the UTF-8 flag is set (invalid sequences
// replaced by U+FFFD); else the Unicode path extra field when its checksum matches the name;
// else the stored bytes when they are valid UTF-8 (as Unix tools write them); else the name
// read as code page 437.
std::string decode_entry_name(std::span<const std::byte> raw, std::span<const std::byte> extra,
                              bool utf8_flag);

// The ordinary components of an entry name: cut at its first NUL, split at "/" and "\", with
// empty components, ".", ".." and a leading drive ("C:") dropped. None when a component holds a
// control character, which no path made from an archive may carry.
std::optional<std::vector<std::string>> safe_components(std::string_view name);

}  // namespace quenlow::zip
