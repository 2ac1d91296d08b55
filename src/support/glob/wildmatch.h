// Git's pattern matching (the rules of gitignore files): bytes, not characters; `*` and `?` never
// match "/" in path mode; `**` between slashes spans folders; `[...]` classes with ranges,
// `!` or `^` negation, POSIX `[:alpha:]` names and backslash escapes.
#pragma once

#include <string_view>

namespace quenlow::glob {

enum WildmatchFlags : unsigned {
  kWildmatchNone = 0,
  kWildmatchPathname = 1,  // "/" is matched only by "/" and by "**" as a path component
};

// True when all of `text` matches `pattern`.
bool wildmatch(std::string_view pattern, std::string_view text, unsigned flags);

}  // namespace quenlow::glob
