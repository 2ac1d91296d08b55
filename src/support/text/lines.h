// Texts cut into lines.
#pragma once

#include <string_view>
#include <vector>

namespace quenlow::text {

// The lines of `text`: each ends at "\n", which is dropped with a "\r" right before it (a lone
// "\r" stays); text after the last "\n" is a last line when not empty. "" has no lines, "\n"
// one empty line. The views point into `text`. Pure.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace quenlow::text
