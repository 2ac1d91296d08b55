// The calls of interpreter code, read from its skeleton (interpreter_code.h): each call's name,
// receiver and arguments, with the text of an argument that is one literal. Internal to the
// module.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/command_safety/interpreter_code.h"

namespace quenlow::services::command_safety {

// One argument of a call, with its keyword (`mode=`, `file =`, `flags:`) and its text when it is
// one literal.
struct CodeArgument {
  std::string_view key = {};
  std::string_view text = {};
  std::optional<std::string> literal = {};
};

struct CodeCall {
  std::string_view name = {};      // without its receiver
  std::string_view receiver = {};  // the word before ".", "::" or "->"; ")" for a call's result
  std::size_t start = 0;           // where the name starts, in the skeleton
  std::vector<CodeArgument> args = {};
};

// The calls of `text` in the order they start, nested ones included: `name(…)`, and for Perl and
// Ruby also `name ARG, …` without parentheses. The views point into `text`. Pure.
std::vector<CodeCall> read_calls(Language language, const CodeText& text);

// The arguments of `call` given by position, without a keyword.
std::vector<const CodeArgument*> positional(const CodeCall& call);

// For a method called on a Path made of one literal (`Path('x').write_text(…)`), that literal.
std::optional<std::string> path_receiver(const CodeText& text, const CodeCall& call);

// True for the characters of a name in `language` (R's "." and Lisp's "-" included).
bool is_code_name_char(Language language, char c);

// Whether a call's `receiver` is one of `receivers`: names separated by blanks, "-" for a call on
// nothing, "*" for a call on anything.
bool receiver_fits(std::string_view receivers, std::string_view receiver);

// Blanks [from, to) of `text`, newlines kept: a part of a skeleton taken out of it.
void blank(std::string& text, std::size_t from, std::size_t to);

}  // namespace quenlow::services::command_safety
