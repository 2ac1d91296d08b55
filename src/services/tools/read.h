// The Read tool's extension rule, which other parts use too.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::services::tools {

// The extension of the last component of `path` (after its last dot; none for ".png"), fully
// lower-cased; empty when there is none.
std::string lowercase_extension(std::string_view path);

}  // namespace quenlow::services::tools
