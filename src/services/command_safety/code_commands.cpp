/*
 * Pulls the commands that code starts with fully literal words out of its skeleton and returns
 * them as shell lines. Each call that was read is matched against a table by language, name and
 * receiver; the form in the table entry decides how its arguments become a line. Calls whose
 * command is computed stay in the skeleton. Blanking keeps the length, so offsets from the
 * original text also fit the working copy. Backticks come after the calls, and the import check
 * last, since it counts the mentions that remain.
 */
#include "services/command_safety/code_commands.h"

#include <re2/re2.h>

#include <array>
#include <optional>
#include <string_view>

#include "services/command_safety/code_calls.h"
#include "services/command_safety/command_words.h"

namespace quenlow::services::command_safety {
namespace {

// How a call gives the command it starts.
enum class CommandForm {
  kLine,  // a shell line (`os.system("…")`), or a list of words (`subprocess.run([…])`)
  kProgramAndWords,  // a program and a list of its arguments (`execFileSync('ls', ['-la'])`)
  kWords,            // the program and its arguments as arguments of their own (Perl's system)
};

// An entry applies when language and name are equal and receiver_fits accepts the call's receiver.
struct StartCall {
  Language language;
  std::string_view name;
  std::string_view receivers;  // blank-separated: "-" for none, "*" for any
  CommandForm form = CommandForm::kLine;
};

// "- *" accepts a function called by its bare name as well as through a module, as in
// `execSync(…)` and `cp.execSync(…)`. Entries that name no form use kLine, which looks at the
// first positional argument alone, so the output variable in PHP's `exec("ls", $out)` does not get
// in the way.
constexpr auto kStartCalls = std::to_array<StartCall>({
    {Language::kPython, "run", "subprocess"},
    {Language::kPython, "call", "subprocess"},
    {Language::kPython, "check_call", "subprocess"},
    {Language::kPython, "check_output", "subprocess"},
    {Language::kPython, "Popen", "subprocess"},
    {Language::kPython, "getoutput", "subprocess"},
    {Language::kPython, "getstatusoutput", "subprocess"},
    {Language::kPython, "system", "os"},
    {Language::kPython, "popen", "os"},
    {Language::kNode, "execSync", "- *"},
    {Language::kNode, "exec", "*"},
    {Language::kNode, "execFileSync", "- *", CommandForm::kProgramAndWords},
    {Language::kNode, "execFile", "*", CommandForm::kProgramAndWords},
    {Language::kNode, "spawnSync", "- *", CommandForm::kProgramAndWords},
    {Language::kNode, "spawn", "*", CommandForm::kProgramAndWords},
    {Language::kPerl, "system", "-", CommandForm::kWords},
    {Language::kPerl, "exec", "-", CommandForm::kWords},
    {Language::kRuby, "system", "- Kernel", CommandForm::kWords},
    {Language::kRuby, "exec", "- Kernel", CommandForm::kWords},
    {Language::kRuby, "spawn", "- Kernel Process", CommandForm::kWords},
    {Language::kRuby, "capture2", "Open3", CommandForm::kWords},
    {Language::kRuby, "capture2e", "Open3", CommandForm::kWords},
    {Language::kRuby, "capture3", "Open3", CommandForm::kWords},
    {Language::kPhp, "shell_exec", "-"},
    {Language::kPhp, "system", "-"},
    {Language::kPhp, "exec", "-"},
    {Language::kPhp, "passthru", "-"},
});

// The words of a list made of literals alone (`['git', 'status']`), none otherwise.
std::optional<std::vector<std::string>> literal_list(const CodeText& text,
                                                     const CodeArgument& arg) {
  const std::string_view list = arg.text;
  if (list.size() < 2 || list.front() != '[' || list.back() != ']') return std::nullopt;
  // Literals are filed by their place in the whole skeleton, so the list's own start is needed.
  // This holds only while `arg.text` is a view into this same `text.skeleton`.
  const std::size_t offset = static_cast<std::size_t>(list.data() - text.skeleton.data());
  std::vector<std::string> words;
  for (std::size_t i = 1; i + 1 < list.size(); ++i) {
    const char c = list[i];
    if (c == ' ' || c == ',' || c == '\n' || c == '\t') continue;
    const auto literal = text.literals.find(offset + i);
    // Anything besides a known literal, such as a variable or a nested list, makes the whole list
    // unknown rather than shortening it.
    if (list.substr(i, 2) != "\"\"" || literal == text.literals.end()) return std::nullopt;
    words.push_back(literal->second);
    // Steps over the second quote of the `""`; the loop itself steps over the first.
    ++i;
  }
  return words;
}

// Quotes each word by itself so that a blank inside an argument does not split it when the line is
// read as shell again.
std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + shell_quoted(word);
  return line;
}

// The shell line `call` starts in its `form`, none when the code computes any of it.
std::optional<std::string> started_line(const CodeText& text, const CodeCall& call,
                                        CommandForm form) {
  // Keyword arguments are left out, so a command given only by keyword, as in `run(args=[""])`,
  // yields none and its call stays in the skeleton.
  const std::vector<const CodeArgument*> args = positional(call);
  if (args.empty()) return std::nullopt;
  if (form == CommandForm::kWords) {
    std::vector<std::string> words;
    for (const CodeArgument* arg : args) {
      if (!arg->literal) return std::nullopt;
      words.push_back(*arg->literal);
    }
    // A single string is a shell line of its own and must stay unquoted: `system("ls -la")` gives
    // `ls -la`. With several, each is one word, so `system("ls", "a b")` is joined with quoting.
    return words.size() == 1 ? words[0] : joined(words);
  }
  if (form == CommandForm::kLine) {
    if (args[0]->literal) return *args[0]->literal;
    const auto words = literal_list(text, *args[0]);
    return words ? std::optional(joined(*words)) : std::nullopt;
  }
  if (!args[0]->literal) return std::nullopt;
  std::vector<std::string> words = {*args[0]->literal};
  // A second argument that is no list, such as an options object or a callback, adds no words. A
  // list with a computed element makes the command unknown.
  if (args.size() > 1 && args[1]->text.starts_with('[')) {
    const auto rest = literal_list(text, *args[1]);
    if (!rest) return std::nullopt;
    words.insert(words.end(), rest->begin(), rest->end());
  }
  return joined(words);
}

// Where the call starting at `start` (its receiver included) ends: past its ")".
std::size_t call_end(std::string_view skeleton, std::size_t name_end) {
  std::size_t at = skeleton.find_first_not_of(' ', name_end);
  if (at == std::string_view::npos) return skeleton.size();
  // A call without parentheses runs to the end of its statement, or to the end of the text when
  // nothing closes it.
  if (skeleton[at] != '(') return std::min(skeleton.find_first_of(";\n}", at), skeleton.size());
  int depth = 0;
  for (; at < skeleton.size(); ++at) {
    if (skeleton[at] == '(') ++depth;
    if (skeleton[at] == ')' && --depth == 0) return at + 1;
  }
  return skeleton.size();
}

// Where the call's receiver starts: the name before ".", or Node's `require('child_process')`.
std::size_t receiver_start(std::string_view skeleton, const CodeCall& call) {
  if (call.receiver.empty()) return call.start;
  // The separator takes one character for "." and two for "::" or "->".
  const std::size_t dot = call.start - (skeleton[call.start - 1] == '.' ? 1 : 2);
  if (call.receiver != ")") return dot - call.receiver.size();
  static const RE2 kRequire("(require\\s*\\(\\s*['\"]child_process['\"]\\s*\\))$");
  re2::StringPiece required;
  // The pattern is anchored to the end of what precedes the separator, so only a `require`
  // directly in front of the call is taken with it. For the result of another call, blanking
  // starts at the separator, and that other call stays to be judged.
  if (!RE2::PartialMatch(skeleton.substr(0, dot), kRequire, &required)) return dot;
  return static_cast<std::size_t>(required.data() - skeleton.data());
}

// Perl's, Ruby's and PHP's backticks of a text without interpolation.
void take_backticks(Language language, StartedCommands& started) {
  if (language != Language::kPerl && language != Language::kRuby && language != Language::kPhp) {
    return;
  }
  std::string& skeleton = started.skeleton;
  for (std::size_t open = skeleton.find('`'); open != std::string::npos;
       open = skeleton.find('`', open + 1)) {
    const std::size_t close = skeleton.find('`', open + 1);
    if (close == std::string::npos) return;
    const std::string_view inside = std::string_view(skeleton).substr(open + 1, close - open - 1);
    // These characters can start interpolation or an escape, so the command would not be known
    // from its text; such backticks stay in the skeleton.
    if (inside.find_first_of("$@#\\") == std::string_view::npos) {
      // The line must be copied before blanking, because `inside` is a view into the skeleton that
      // is about to be overwritten.
      started.lines.emplace_back(inside);
      blank(skeleton, open, close + 1);
    }
    open = close;
  }
}

// `import subprocess` once no other mention of the module is left.
void take_unused_import(Language language, std::string& skeleton) {
  if (language != Language::kPython) return;
  static const RE2 kMention("\\bsubprocess\\b");
  static const RE2 kImport("(\\bimport\\s+subprocess\\s*(?:;|\\n|$))");
  int mentions = 0;
  int imports = 0;
  re2::StringPiece rest(skeleton);
  while (RE2::FindAndConsume(&rest, kMention)) ++mentions;
  rest = skeleton;
  re2::StringPiece match;
  while (RE2::PartialMatch(rest, kImport, &match)) {
    ++imports;
    rest = re2::StringPiece(match.data() + match.size(), rest.end() - match.end());
  }
  // Each matched import holds one mention, so equal counts mean that nothing else uses the module.
  // With one import and a remaining `subprocess.run(cmd)` the counts are 1 and 2, and the import
  // stays. `import subprocess as sp` is a mention but no match, so it stays too.
  if (imports == 0 || imports != mentions) return;
  rest = skeleton;
  while (RE2::PartialMatch(rest, kImport, &match)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - skeleton.data());
    blank(skeleton, start, start + match.size());
    rest = re2::StringPiece(skeleton).substr(start + match.size());
  }
}

}  // namespace

StartedCommands take_started_commands(Language language, const CodeText& text) {
  StartedCommands started{.skeleton = text.skeleton};
  // Reads the calls from the original text while blanking only the copy, so the views and offsets
  // of later calls are not disturbed by earlier removals.
  for (const CodeCall& call : read_calls(language, text)) {
    const auto spec = std::ranges::find_if(kStartCalls, [&](const StartCall& start) {
      return start.language == language && start.name == call.name &&
             receiver_fits(start.receivers, call.receiver);
    });
    if (spec == kStartCalls.end()) continue;
    std::optional<std::string> line = started_line(text, call, spec->form);
    // A call with no known line is not blanked, so whoever judges the remaining skeleton still
    // sees it.
    if (!line) continue;
    started.lines.push_back(std::move(*line));
    blank(started.skeleton, receiver_start(text.skeleton, call),
          call_end(text.skeleton, call.start + call.name.size()));
  }
  take_backticks(language, started);
  take_unused_import(language, started.skeleton);
  return started;
}

}  // namespace quenlow::services::command_safety
