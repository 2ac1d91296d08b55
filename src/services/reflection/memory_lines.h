// Memory and profile texts as lists of lines, and the model's actions applied to them. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/reflection.h"

namespace quenlow::services::reflection {

// The lines of `text`: split at each line feed (a carriage return before it dropped too), no
// extra empty line after a final line feed; an empty text has none.
std::vector<std::string> split_lines(std::string_view text);

// The lines joined by single line feeds, none at the end.
std::string join_lines(const std::vector<std::string>& lines);

// Applies `actions` in order and answers the number of changes. A content blank after
// trimming is skipped. "remove" deletes every line that contains it (one change when any
// went); "update", when `honour_updates`, replaces the first non-empty line holding the
// content's first 6 characters by "- {content}" or appends that line (one change); anything
// else appends "- {content}" unless a line already contains it (one change). Action words are
// compared exactly; each action sees the lines the earlier ones left.
int apply_reflection_actions(std::vector<std::string>& lines,
                             const std::vector<records::ReflectionAction>& actions,
                             bool honour_updates);

}  // namespace quenlow::services::reflection
