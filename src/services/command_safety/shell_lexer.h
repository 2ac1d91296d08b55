// A command line read the way a POSIX shell reads it, far enough to find the simple commands,
// their words, redirections and input: the second view of the dangerous-command check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::command_safety {

// One word of a simple command, as written and as the shell passes it on after removing quotes
// and escapes. Expansions ($x, ${x}, $(…), `…`) stay in `value` as written.
struct ShellWord {
  std::string raw;
  std::string value;
  // Holds a parameter, command, arithmetic or process substitution outside single quotes: what
  // the shell passes on is not known from the text.
  bool expands = false;
  // Holds an unquoted brace expansion ({a,b}, {1..3}) or glob (*, ?, […]).
  bool pattern = false;
};

// "<", ">", ">>", ">|", "&>", "<<<", … with the word after it (a here-string's text for "<<<").
struct Redirection {
  std::string op;
  ShellWord target;
};

// One simple command: its words, then what feeds and takes its streams.
struct ShellCommand {
  std::vector<ShellWord> words;
  std::vector<Redirection> redirections;
  std::vector<std::string> here_documents;  // the bodies of its "<<" and "<<-" documents
  bool piped = false;                       // its input is the output of the command before it

  // True when its input comes from a pipe, a here-document, a here-string or a redirection.
  bool reads_fed_input() const;
  // The texts its input is known to hold: here-document bodies and here-strings.
  std::vector<std::string> input_texts() const;
};

// A function defined as "NAME () …" (or "function NAME …"): its body starts at command `body`.
struct FunctionDefinition {
  std::string name;
  std::size_t body = 0;
};

// Where the body of a here-document lies in the scanned line, and the command it feeds.
struct HereDocumentBody {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t command = 0;
};

struct ShellScan {
  std::vector<ShellCommand> commands;
  std::vector<HereDocumentBody> here_document_bodies;
  // The scripts of "$(…)", "`…`", "<(…)" and ">(…)" outside single quotes, also those inside
  // here-documents whose delimiter is unquoted; outermost only.
  std::vector<std::string> substitutions;
  std::vector<FunctionDefinition> functions;
};

// Cuts `line` into simple commands at newlines and the control operators ";", "&", "&&", "|",
// "||", "|&", ";;", ";&", ";;&", "(" and ")". Backslash-newline continuations are joined, "#"
// comments skipped; here-document bodies and redirections ("N>" / "{fd}<" descriptors dropped)
// go to their command. Words before a ")" that closes no "(" are a case pattern and no command.
// Never fails: an unclosed quote or substitution runs to the end of the line. Pure; any thread.
ShellScan scan_shell_line(std::string_view line);

}  // namespace quenlow::services::command_safety
