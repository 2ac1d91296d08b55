/*
 * Finds what interpreter code does beyond plain file calls: code it runs from literals, SQL it
 * executes, and files whose mode or owner it changes. For Python, literal `exec` and `eval` code
 * is moved out to be read separately, and imports of modules named by a literal are blanked. The
 * SQL and attribute passes each read the calls anew and turn literal arguments into effects.
 * Computed arguments are not dropped: SQL counts as destroying, and a computed path in a
 * table-matched attribute call is handed back through `computed`.
 */
#include "services/command_safety/code_effects.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>

#include "services/command_safety/code_calls.h"

namespace quenlow::services::command_safety {
namespace {

// The end of the Python string literal whose opening quote is at `open` in `text` (past its
// closing quote), and its value with the common escapes read; none when it is not closed.
std::optional<std::size_t> python_literal_end(std::string_view text, std::size_t open,
                                              std::string& value) {
  const char quote = text[open];
  // Tests for three quotes first, since a single one would end a triple-quoted literal at once.
  // For `"")` the test fails and the literal is read as an empty string.
  const bool triple = text.substr(open, 3) == std::string(3, quote);
  const std::string_view close = triple ? text.substr(open, 3) : text.substr(open, 1);
  for (std::size_t i = open + close.size(); i < text.size(); ++i) {
    if (text.substr(i, close.size()) == close) return i + close.size();
    if (text[i] != '\\' || i + 1 >= text.size()) {
      value += text[i];
      continue;
    }
    const char escaped = text[++i];
    constexpr std::string_view kLetters = "ntr\\'\"0";
    constexpr std::string_view kValues = "\n\t\r\\'\"";
    const std::size_t letter = kLetters.find(escaped);
    if (letter == std::string_view::npos) {
      // Other escapes keep their backslash, so `\d` stays two characters.
      value.append({'\\', escaped});
    } else if (escaped != '0') {
      // `0` is the last of kLetters and has no partner in kValues, so the test above keeps this
      // lookup in range.
      value += kValues[letter];
    }
  }
  return std::nullopt;
}

// Python's code-running and module-loading calls of one literal, read as the code they are.
void take_literal_exec(std::string& skeleton, std::vector<std::string>& code) {
  static const RE2 kExec("(\\b(?:exec|eval)\\s*\\(\\s*)");
  re2::StringPiece rest(skeleton);
  re2::StringPiece match;
  while (RE2::PartialMatch(rest, kExec, &match)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - skeleton.data());
    const std::size_t open = start + match.size();
    // Moves on before any of the checks below, so a call that is left in place is not matched
    // again.
    rest = re2::StringPiece(skeleton).substr(open);
    if (open >= skeleton.size() || (skeleton[open] != '"' && skeleton[open] != '\'')) continue;
    std::string value;
    const std::optional<std::size_t> end = python_literal_end(skeleton, open, value);
    if (!end) continue;
    std::size_t close = skeleton.find_first_not_of(" \t", *end);
    // The literal must be the only argument: `exec("x = 1")` is taken, while `exec("x" + y)` and
    // `exec("x", scope)` stay in the skeleton.
    if (close == std::string::npos || skeleton[close] != ')') continue;
    code.push_back(std::move(value));
    blank(skeleton, start, close + 1);
    rest = re2::StringPiece(skeleton).substr(close + 1);
  }
}

// How a call names the files whose mode or owner it changes: its first path argument, and
// whether every argument from there on is one (Perl's `chmod MODE, FILES`).
struct AttributeCallSpec {
  Language language;
  std::string_view name;
  std::string_view receivers;  // blank-separated; "-" for none, "*" for any
  int first_path = 0;
  bool rest_are_paths = false;
};

// Paths come first unless an entry says otherwise. Perl's `chown` starts with user and group, so
// its files begin at index 2.
constexpr auto kAttributeCalls = std::to_array<AttributeCallSpec>({
    {Language::kPython, "chmod", "os"},
    {Language::kPython, "lchmod", "os"},
    {Language::kPython, "chown", "os shutil"},
    {Language::kPython, "lchown", "os"},
    {Language::kPython, "chflags", "os"},
    {Language::kNode, "chmod", "*"},
    {Language::kNode, "chmodSync", "*"},
    {Language::kNode, "lchmod", "*"},
    {Language::kNode, "lchmodSync", "*"},
    {Language::kNode, "chown", "*"},
    {Language::kNode, "chownSync", "*"},
    {Language::kNode, "lchown", "*"},
    {Language::kNode, "lchownSync", "*"},
    {Language::kPerl, "chmod", "-", 1, true},
    {Language::kPerl, "chown", "-", 2, true},
    {Language::kRuby, "chmod", "File", 1, true},
    {Language::kRuby, "lchmod", "File", 1, true},
    {Language::kRuby, "chown", "File", 2, true},
    {Language::kRuby, "chmod", "FileUtils", 1},
    {Language::kRuby, "chmod_R", "FileUtils", 1},
    {Language::kRuby, "chown", "FileUtils", 2},
    {Language::kRuby, "chown_R", "FileUtils", 2},
    {Language::kPhp, "chmod", "-"},
    {Language::kPhp, "chown", "-"},
    {Language::kPhp, "chgrp", "-"},
    {Language::kPhp, "lchown", "-"},
    {Language::kPhp, "lchgrp", "-"},
    {Language::kR, "Sys.chmod", "-"},
});

constexpr std::string_view kMemory = ":memory:";

// True when every database the code connects to is one in memory (and it connects to one).
bool only_memory_databases(Language language, const CodeText& text,
                           const std::vector<CodeCall>& calls) {
  const bool named = std::any_of(text.literals.begin(), text.literals.end(),
                                 [](const auto& literal) { return literal.second == kMemory; });
  return named && std::all_of(calls.begin(), calls.end(), [&](const CodeCall& call) {
           // Calls with other names have no say here. A `connect` passes only with the literal as
           // its first positional argument, so a computed or keyword database makes the answer
           // false.
           if (call.name != "connect") return true;
           const std::vector<const CodeArgument*> args = positional(call);
           return language == Language::kPython && !args.empty() && args[0]->literal == kMemory;
         });
}

}  // namespace

std::string python_without_literal_code(const CodeText& text, std::vector<std::string>& code) {
  std::string skeleton = text.skeleton;
  // Runs before the import pattern, so text inside a literal that was moved to `code` is not
  // searched for imports here.
  take_literal_exec(skeleton, code);
  static const RE2 kModuleImports(
      "(\\bimportlib\\s*\\.\\s*import_module\\s*\\(\\s*['\"][\\w.]+['\"]\\s*\\)|"
      "\\bimport\\s+importlib\\s*(?:;|\\n|$))");
  re2::StringPiece rest(skeleton);
  re2::StringPiece match;
  // A module name held in a variable does not match, so `importlib.import_module(name)` stays to
  // be judged.
  while (RE2::PartialMatch(rest, kModuleImports, &match)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - skeleton.data());
    blank(skeleton, start, start + match.size());
    rest = re2::StringPiece(skeleton).substr(start + match.size());
  }
  return skeleton;
}

Effects code_sql_effects(Language language, const CodeText& text, CheckContext& context) {
  if (language != Language::kPython) return {};
  constexpr std::string_view kSqlCalls[] = {"execute", "executemany", "executescript"};
  const std::vector<CodeCall> calls = read_calls(language, text);
  if (only_memory_databases(language, text, calls)) return {};
  Effects effects;
  for (const CodeCall& call : calls) {
    // `execute` counts only as a method on something; a plain function of that name is passed
    // over.
    if (!is_exactly_one_of(kSqlCalls, call.name) || call.receiver.empty()) continue;
    const std::vector<const CodeArgument*> args = positional(call);
    // SQL the code computes is not known.
    if (!args.empty() && args[0]->literal) {
      append(effects, for_reason(EffectClass::kDatabase, sql_effects(*args[0]->literal, context)));
      continue;
    }
    const std::string shown = args.empty() ? std::string() : std::string(args[0]->text);
    // Taken as the worst case, with the argument as written for display: `cur.execute(query)` is
    // shown as `execute(query)`, and a call without positional arguments as `execute()`.
    effects.push_back(effect(EffectKind::kDestroys, EffectClass::kDatabase,
                             std::string(call.name) + "(" + shown + ")"));
  }
  return effects;
}

Effects code_attribute_effects(Language language, const CodeText& text, CheckContext& context,
                               std::vector<std::string>& computed) {
  Effects effects;
  const auto changed = [&](const std::optional<std::string>& literal, std::string_view code) {
    if (!literal) {
      computed.emplace_back(code);
      return;
    }
    effects.push_back(path_effect(EffectKind::kSetsAttributes, spot_of(*literal, context, true),
                                  EffectClass::kAttributes, *literal));
  };
  for (const CodeCall& call : read_calls(language, text)) {
    if (language == Language::kPython && (call.name == "chmod" || call.name == "lchmod")) {
      // Covers `Path("").chmod(…)`, whose receiver ")" fits no Python entry in the table, so it is
      // not counted twice. The empty code is never used, as the path is known here.
      if (const std::optional<std::string> path = path_receiver(text, call)) changed(path, {});
    }
    for (const AttributeCallSpec& spec : kAttributeCalls) {
      if (spec.language != language || spec.name != call.name ||
          !receiver_fits(spec.receivers, call.receiver)) {
        continue;
      }
      const std::vector<const CodeArgument*> args = positional(call);
      const std::size_t first = static_cast<std::size_t>(spec.first_path);
      // For Perl's `chmod 0644, "a", "b"` this runs from 1 to 3 and takes both files; without
      // `rest_are_paths` it takes one argument. The size check in the loop covers calls with too
      // few arguments.
      const std::size_t last = spec.rest_are_paths ? args.size() : first + 1;
      for (std::size_t i = first; i < last && i < args.size(); ++i) {
        changed(args[i]->literal, args[i]->text);
      }
      break;
    }
  }
  return effects;
}

}  // namespace quenlow::services::command_safety
