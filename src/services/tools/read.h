// The Read tool's line splitting, which other parts use on their own texts too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::tools {

// The lines of `text`: each ends at "\n", which is dropped with a "\r" right before it (a lone
// "\r" stays); text after the last "\n" is a last line when not empty. "" has no lines, "\n"
// one empty line.
std::vector<std::string_view> collect_lines(std::string_view text);

// The extension of the last component of `path` (after its last dot; none for ".png"), fully
// lower-cased; empty when there is none.
std::string lowercase_extension(std::string_view path);

}  // namespace quenlow::services::tools
