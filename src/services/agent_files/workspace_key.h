// The name of a workspace's memory folder.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::services::agent_files {

// 16 lower-case hexadecimal digits: the 64-bit FNV-1a hash of the folder's text after
// ill-formed bytes become U+FFFD, trailing '/' and '\' are removed and the text is lower-cased
// by the full Unicode mapping. Separators are not normalised and the path is not resolved, so
// only letter case and trailing separators leave the key unchanged. Cannot fail.
// A path is passed as its native text (`path.native()`).
std::string workspace_key(std::string_view workspace);

}  // namespace quenlow::services::agent_files
