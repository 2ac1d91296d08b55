// Interpreter code read the way its language reads it, far enough to tell its calls from the
// text of its string literals and comments. Internal to the module.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace quenlow::services::command_safety {

enum class Language { kPython, kPerl, kRuby, kNode, kPhp, kLua, kR, kExpect, kAwk, kVim, kEmacs };

struct CodeText {
  // The code with each string literal emptied to "" and its comments left out. Literals whose
  // text may run stay as written: interpolations (f"{…}", "#{…}", `${…}`), shell strings
  // (backticks, qx, %x), regular expressions of Perl and Ruby, the arguments of eval, require,
  // getattr and the like, and subscripts (`fs['rmSync']`). Vim commands are kept whole.
  std::string skeleton;
  // The text of each emptied literal, by the offset of its "" in `skeleton`.
  std::map<std::size_t, std::string> literals;
};

// Never fails: a literal or comment left open keeps the rest of the code as written. Pure.
CodeText read_code(Language language, std::string_view code);

}  // namespace quenlow::services::command_safety
