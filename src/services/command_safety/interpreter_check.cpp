// Interpreters and editors told to run code: python, perl, ruby, node, php, lua, R, expect,
// awk, vim and emacs. Code given inline, in a here-document or in a script file the line wrote
// is judged by its calls (never by the text of its string literals or comments): deleting
// files, starting programs, rewriting files outside the working folder. Code fed through a pipe
// or a process substitution is unknown and asks; so do in-place edits (`perl -i`, `ruby -i`,
// `gawk -i inplace`) and editor commands run on files outside.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "services/command_safety/code_commands.h"
#include "services/command_safety/code_effects.h"
#include "services/command_safety/code_file_writes.h"
#include "services/command_safety/command_check.h"
#include "services/command_safety/computed_targets.h"
#include "services/command_safety/interpreter_code.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"
#include "support/text/trim.h"

namespace quenlow::services::command_safety {
namespace {

struct InterpreterSpec {
  std::string_view name;
  Language language;
  std::string_view code_letters = {};      // short options whose value is code (`-c`, `-e`)
  std::string_view value_letters = {};     // short options that take another value
  std::string_view attached_letters = {};  // short options whose value is the rest of the word
  std::string_view stop_letters = {};      // short options after which no code runs (`-m`, `-V`)
  std::span<const std::string_view> code_names = {};  // the same for long options
  std::span<const std::string_view> value_names = {};
  std::span<const std::string_view> stop_names = {};
  bool single_dash_names = false;  // long options written with one dash too (`-eval`, `-ex`)
};

constexpr std::array<std::string_view, 2> kInterpreterHelpVersion = {"help", "version"};
constexpr std::array<std::string_view, 2> kNodeCode = {"eval", "print"};
constexpr std::array<std::string_view, 5> kNodeValues = {"require", "import", "loader",
                                                         "input-type", "conditions"};
constexpr std::array<std::string_view, 2> kEmacsCode = {"eval", "execute"};
constexpr std::array<std::string_view, 1> kVimCode = {"cmd"};
constexpr std::array<std::string_view, 3> kAwkValues = {"file", "include", "assign"};
constexpr std::array<std::string_view, 4> kGdbCode = {"ex", "eval-command", "iex",
                                                      "init-eval-command"};

constexpr std::array<InterpreterSpec, 15> kInterpreters = {{
    {.name = "python",
     .language = Language::kPython,
     .code_letters = "c",
     .value_letters = "WXQ",
     .stop_letters = "mVh",
     .stop_names = kInterpreterHelpVersion},
    {.name = "perl",
     .language = Language::kPerl,
     .code_letters = "eE",
     .attached_letters = "MmIixFCdD",
     .stop_letters = "vVh",
     .stop_names = kInterpreterHelpVersion},
    {.name = "ruby",
     .language = Language::kRuby,
     .code_letters = "e",
     .value_letters = "rICEF",
     .attached_letters = "ix",
     .stop_letters = "h",
     .stop_names = kInterpreterHelpVersion},
    {.name = "node",
     .language = Language::kNode,
     .code_letters = "ep",
     .value_letters = "r",
     .stop_letters = "vh",
     .code_names = kNodeCode,
     .value_names = kNodeValues,
     .stop_names = kInterpreterHelpVersion},
    {.name = "bun",
     .language = Language::kNode,
     .code_letters = "ep",
     .value_letters = "r",
     .stop_letters = "vh",
     .code_names = kNodeCode,
     .stop_names = kInterpreterHelpVersion},
    {.name = "php",
     .language = Language::kPhp,
     .code_letters = "rBRE",
     .value_letters = "cdfzt",
     .stop_letters = "vhim",
     .stop_names = kInterpreterHelpVersion},
    {.name = "lua",
     .language = Language::kLua,
     .code_letters = "e",
     .value_letters = "l",
     .stop_letters = "v"},
    {.name = "rscript",
     .language = Language::kR,
     .code_letters = "e",
     .stop_names = kInterpreterHelpVersion},
    {.name = "expect", .language = Language::kExpect, .code_letters = "c"},
    {.name = "awk",
     .language = Language::kAwk,
     .value_letters = "FvfEilW",
     .stop_letters = "V",
     .value_names = kAwkValues,
     .stop_names = kInterpreterHelpVersion},
    {.name = "vim",
     .language = Language::kVim,
     .code_letters = "c",
     .value_letters = "STuUiwWrq",
     .code_names = kVimCode,
     .stop_names = kInterpreterHelpVersion},
    {.name = "emacs",
     .language = Language::kEmacs,
     .value_letters = "lLfu",
     .code_names = kEmacsCode,
     .stop_names = kInterpreterHelpVersion,
     .single_dash_names = true},
    {.name = "gdb",
     .language = Language::kVim,
     .code_names = kGdbCode,
     .stop_names = kInterpreterHelpVersion,
     .single_dash_names = true},
    {.name = "tclsh", .language = Language::kExpect},
    {.name = "wish", .language = Language::kExpect},
}};

// True when `name` is `stem` followed by a version of digits and dots only ("python3.12").
bool is_versioned(std::string_view name, std::string_view stem) {
  return name.starts_with(stem) &&
         name.find_first_not_of("0123456789.", stem.size()) == std::string_view::npos;
}

// Versions and relatives under the name their table row uses.
std::string_view family_name(std::string_view name) {
  const std::string lower = text::to_ascii_lower(name);
  if (is_versioned(lower, "python") || is_versioned(lower, "pypy")) return "python";
  if (is_versioned(lower, "perl")) return "perl";
  if (is_versioned(lower, "ruby")) return "ruby";
  if (is_versioned(lower, "lua") || lower == "luajit") return "lua";
  if (is_versioned(lower, "php")) return "php";
  if (lower == "nodejs") return "node";
  if (lower == "gawk" || lower == "mawk" || lower == "nawk" || lower == "busybox-awk") return "awk";
  if (lower == "vi" || lower == "nvim" || lower == "ex" || lower == "view" || lower == "gvim" ||
      lower == "vimdiff" || lower == "rvim") {
    return "vim";
  }
  for (const InterpreterSpec& spec : kInterpreters) {
    if (lower == spec.name) return spec.name;
  }
  return {};
}

const InterpreterSpec* find_interpreter(std::string_view name) {
  const std::string_view family = family_name(name);
  for (const InterpreterSpec& spec : kInterpreters) {
    if (spec.name == family) return &spec;
  }
  return nullptr;
}

// Calls that delete files or start programs and shells, in any of the languages.
bool code_deletes_or_runs(std::string_view code) {
  static const RE2 kCalls(
      "\\b(?:system|system2|systemlist|popen[23]?|exec|exec[lv]p?e?|execSync|execFile|"
      "execFileSync|spawn|spawnSync|spawn[lv]p?e?|posix_spawnp?|fork|forkpty|"
      "shell_exec|passthru|proc_open|pcntl_exec|subprocess|child_process|Open3|unlink|"
      "unlinkSync|rmdir|rmdirSync|rmtree|remove_tree|rm_rf|rm_r|rm_f|rmSync|removedirs|"
      "__import__|importlib|shell-command|call-process|start-process|make-process|delete-file|"
      "delete-directory)\\b|\\bgetattr\\s*\\(\\s*(?:os|shutil|subprocess|pty)\\b|"
      "\\bfrom\\s+os\\s+import\\b[^;\\n]*\\bremove\\b|"
      "\\bos\\s*\\.\\s*(?:remove|execute)\\b|\\bfile\\s*\\.\\s*remove\\b|\\bFiles?\\s*\\.\\s*"
      "delete\\b|"
      "\\bDir\\s*\\.\\s*(?:delete|unlink)\\b|\\bFileUtils\\s*\\.\\s*(?:rm|remove)|"
      "\\.\\s*rm\\s*\\(");
  return RE2::PartialMatch(code, kCalls);
}

// What runs a shell in each language beyond the shared calls.
bool language_runs_shell(Language language, std::string_view code) {
  static const RE2 kPerlShell("`|\\bqx\\s*[^\\w\\s]");
  static const RE2 kRubyShell("`|%x[^\\w\\s]");
  static const RE2 kAwkPipe("(?:^|[^|])\\|(?:[^|]|$)");
  // Vim's "!" runs a shell where it starts a command or follows a range or a blank (`:!cmd`,
  // `%!sort`, `w !sh`, `r!cmd`); after a command's name it only forces it (`q!`, `normal!`).
  static const RE2 kVimShell(
      "(?:^|[\\s:|.%,0-9$'\"<>])!(?:[^=~]|$)|\\br(?:ead)?!|\\bdelete\\s*\\(|(?:^|[\\s:|])(?:term|"
      "terminal|sh|shell|py|py3|python|python3|pyx|lua|perl|ruby)\\b");
  switch (language) {
    case Language::kPerl:
      return RE2::PartialMatch(code, kPerlShell);
    case Language::kRuby:
      return RE2::PartialMatch(code, kRubyShell);
    case Language::kPhp:
      return code.find('`') != std::string_view::npos;
    case Language::kAwk:
      return RE2::PartialMatch(code, kAwkPipe);
    case Language::kVim:
      return RE2::PartialMatch(code, kVimShell);
    default:
      return false;
  }
}

// What the code does, read by its calls: the literals' text is left out, unless it may run. A
// write to a path the code computes is judged by the files the call names (`words`). Python's
// code run from one literal is judged as that code.
Effects code_effects(Language language, std::string_view code, CheckContext& context,
                     const NamedWords& words = {}) {
  CodeText text = read_code(language, code);
  const std::string shown(text::trim(code));
  Effects effects;
  if (language == Language::kPython) {
    std::vector<std::string> inner;
    text.skeleton = python_without_literal_code(text, inner);
    for (const std::string& literal_code : inner) {
      append(effects, for_reason(EffectClass::kInterpreterCode,
                                 code_effects(language, literal_code, context, words)));
    }
  }
  StartedCommands started = take_started_commands(language, text);
  text.skeleton = std::move(started.skeleton);
  const CheckContext nested = context.nested();
  for (const std::string& line : started.lines) {
    append(effects, for_reason(EffectClass::kInterpreterCode, line_effects(line, nested)));
  }
  if (code_deletes_or_runs(text.skeleton) || language_runs_shell(language, text.skeleton)) {
    effects.push_back(effect(EffectKind::kDestroys, EffectClass::kInterpreterCode, shown));
  }
  append(effects, code_sql_effects(language, text, context));
  std::vector<std::string> computed;
  append(effects, code_attribute_effects(language, text, context, computed));
  for (const std::string& target : computed) {
    append(effects, computed_write_effects(language, target, text, words, EffectClass::kAttributes,
                                           context));
  }
  computed.clear();
  append(effects, code_file_effects(language, text, code, context, computed));
  for (const std::string& target : computed) {
    append(effects, computed_write_effects(language, target, text, words, EffectClass::kOutsidePath,
                                           context));
  }
  return effects;
}

bool contains(std::string_view letters, char letter) {
  return letters.find(letter) != std::string_view::npos;
}

// How an interpreter's words give it its program.
struct ProgramSource {
  std::vector<std::string> code;  // given inline
  bool fed = false;    // a process substitution, the input as a script file, or code that expands
  bool file = false;   // a script file, a module or nothing to run
  bool stops = false;  // an option that runs no code (`--version`, `-m module`)
  const ShellWord* script = nullptr;    // the script file, when one is named
  std::string module;                   // python's -m module
  std::vector<const ShellWord*> files;  // the files an editor is given
  std::span<const ShellWord> rest;      // the words after the code or script: its arguments
};

ProgramSource read_program_source(const InterpreterSpec& spec, std::span<const ShellWord> args) {
  ProgramSource source;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i].value;
    const auto next_value = [&]() -> std::string {
      if (i + 1 >= args.size()) return {};
      return args[++i].value;
    };
    // Code the shell makes up when it expands it is code nobody has seen.
    const auto take_code = [&](std::string code, const ShellWord& from) {
      if (from.expands) source.fed = true;
      source.code.push_back(std::move(code));
    };
    if (word == "-") return source;  // the program comes from the input
    if (word == "--") {
      if (i + 1 >= args.size()) return source;
      if (spec.language == Language::kAwk && !source.file && source.code.empty()) {
        take_code(args[i + 1].value, args[i + 1]);
      } else {
        source.fed = is_fed_script(args[i + 1]);
        source.file = !source.fed;
        source.script = &args[i + 1];
      }
      source.rest = args.subspan(i + 2);
      return source;
    }
    if (spec.language == Language::kVim && word.starts_with('+') && word.size() > 1) {
      take_code(std::string(word.substr(1)), args[i]);
      continue;
    }
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(2, equals == word.npos ? word.npos : equals - 2);
      const bool inline_value = equals != word.npos;
      if (is_exactly_one_of(spec.stop_names, name)) {
        source.stops = true;
        return source;
      }
      if (is_exactly_one_of(spec.code_names, name)) {
        if (inline_value) {
          take_code(std::string(word.substr(equals + 1)), args[i]);
        } else {
          const std::size_t at = i + 1;
          std::string code = next_value();
          if (at < args.size()) take_code(std::move(code), args[at]);
        }
      } else if (is_exactly_one_of(spec.value_names, name) && !inline_value) {
        next_value();
      }
      continue;
    }
    if (spec.single_dash_names && word.size() > 2 && word[0] == '-') {
      if (is_exactly_one_of(spec.code_names, word.substr(1)) && i + 1 < args.size()) {
        const ShellWord& code = args[++i];
        take_code(code.value, code);
      }
      continue;
    }
    if (word.size() > 1 && word[0] == '-') {
      for (std::size_t k = 1; k < word.size(); ++k) {
        const char letter = word[k];
        if (spec.language == Language::kPerl && (letter == 'l' || letter == '0')) {
          while (k + 1 < word.size() && word[k + 1] >= '0' && word[k + 1] <= '9') ++k;
          continue;  // -l and -0 take digits only: `-lne …`
        }
        if (spec.language == Language::kPython && letter == 'm') {
          const bool attached = k + 1 < word.size();
          source.module = attached ? std::string(word.substr(k + 1)) : next_value();
          source.file = true;
          source.rest = args.subspan(std::min(i + 1, args.size()));
          return source;
        }
        if (contains(spec.stop_letters, letter)) {
          source.stops = true;
          return source;
        }
        if (contains(spec.attached_letters, letter)) break;
        if (contains(spec.code_letters, letter) || contains(spec.value_letters, letter)) {
          const bool attached = k + 1 < word.size();
          const ShellWord& from = attached || i + 1 >= args.size() ? args[i] : args[i + 1];
          std::string value = attached ? std::string(word.substr(k + 1)) : next_value();
          if (contains(spec.code_letters, letter)) take_code(std::move(value), from);
          // awk's program file and python's -c end the options.
          if (spec.language == Language::kAwk && (letter == 'f' || letter == 'E')) {
            source.file = true;
            source.script = &from;
          }
          break;
        }
      }
      if (spec.language == Language::kPython && !source.code.empty()) {
        source.rest = args.subspan(i + 1);
        return source;
      }
      continue;
    }
    // The first operand: awk's program text, the editors' files, else the script.
    if (spec.language == Language::kAwk) {
      const bool program = !source.file && source.code.empty();
      if (program) take_code(std::string(word), args[i]);
      source.rest = args.subspan(program ? i + 1 : i);
      return source;
    }
    if (spec.language == Language::kVim || spec.language == Language::kEmacs) {
      source.files.push_back(&args[i]);
      continue;
    }
    if (!source.code.empty()) {  // the code's own arguments
      source.rest = args.subspan(i);
      return source;
    }
    source.fed = is_fed_script(args[i]);
    source.file = !source.fed;
    source.script = &args[i];
    source.rest = args.subspan(i + 1);
    return source;
  }
  return source;
}

// An interpreter reading its program from its input: fed from a pipe or a process substitution
// it is unknown; a here-document, a here-string or a file the line wrote is looked into (one
// whose content is not known asks); another redirected file runs as a script would.
Effects input_program_effects(Language language, const ProgramCall& call) {
  const ShellCommand& command = call.command;
  CheckContext& context = call.context;
  const Effects unknown = {call.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode)};
  if (command.piped) return unknown;
  const bool substituted = std::any_of(
      command.redirections.begin(), command.redirections.end(),
      [](const Redirection& r) { return r.op == "<" && r.target.raw.starts_with("<("); });
  if (substituted) return unknown;
  const std::optional<std::string> input = known_input(command, context);
  if (input) return code_effects(language, *input, context);
  const bool written = std::any_of(
      command.redirections.begin(), command.redirections.end(), [&](const Redirection& r) {
        return r.op == "<" && written_text(r.target, context).has_value();
      });
  if (written) return unknown;
  return {};
}

// The files that `perl -i` / `-pi` / `-i.bak` and `ruby -i` edit in place: the operands after
// the code.
std::vector<const ShellWord*> in_place_files(std::span<const ShellWord> args,
                                             std::string_view value_letters) {
  bool in_place = false;
  std::vector<const ShellWord*> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg.size() > 1 && arg[0] == '-') {
      const std::size_t stop = arg.find_first_of(value_letters, 1);
      in_place = in_place || arg.substr(1, stop == arg.npos ? arg.npos : stop - 1).find('i') !=
                                 std::string_view::npos;
      // `-e CODE`, `-pe CODE`: the code is the next word.
      if (stop == arg.size() - 1 && (arg[stop] == 'e' || arg[stop] == 'E')) ++i;
    } else {
      files.push_back(&args[i]);
    }
  }
  if (!in_place) files.clear();
  return files;
}

// `gawk -i inplace PROGRAM FILE…` rewrites each FILE.
std::vector<const ShellWord*> awk_in_place_files(std::span<const ShellWord> args) {
  bool in_place = false;
  bool program_given = false;
  std::vector<const ShellWord*> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    const bool include = arg == "-i" || arg == "--include";
    if (include && i + 1 < args.size()) {
      in_place = in_place || args[++i].value.starts_with("inplace");
    } else if (arg.starts_with("-iinplace") || arg.starts_with("--include=inplace")) {
      in_place = true;
    } else if (arg == "-f" || arg == "-E" || arg == "--file") {
      program_given = true;
      ++i;
    } else if (arg == "-v" || arg == "-F" || arg == "--assign" || arg == "--field-separator") {
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      continue;
    } else if (!program_given) {
      program_given = true;
    } else if (arg.find('=') == std::string_view::npos) {
      files.push_back(&args[i]);
    }
  }
  if (!in_place) files.clear();
  return files;
}

// Vim's commands that write a file they name: `:w FILE`, `:saveas FILE`, `:wq FILE`, and the
// file of `writefile(LIST, "FILE")`.
Effects vim_writes(std::string_view commands, CheckContext& context) {
  static const RE2 kWrite("(?:^|[|:\\s])(?:w|write|wq|x|xit|up|update|sav|saveas)!?\\s+([^\\s|]+)");
  static const RE2 kWriteFile("\\bwritefile\\s*\\([^\\n]*?,\\s*(?:\"([^\"]*)\"|'([^']*)')");
  Effects effects;
  std::string path;
  std::string quoted;
  re2::StringPiece rest(commands.data(), commands.size());
  while (RE2::FindAndConsume(&rest, kWrite, &path)) {
    append(effects,
           rewritten(path, EffectKind::kWrites, EffectClass::kOutsidePath, "vim", context));
  }
  rest = re2::StringPiece(commands.data(), commands.size());
  while (RE2::FindAndConsume(&rest, kWriteFile, &path, &quoted)) {
    append(effects, rewritten(path.empty() ? quoted : path, EffectKind::kWrites,
                              EffectClass::kOutsidePath, "vim", context));
  }
  return effects;
}

// An editor given commands edits its files without a person watching.
Effects editor_edits(const InterpreterSpec& spec, const ProgramSource& source,
                     const ProgramCall& call) {
  if (spec.name != "vim" && spec.language != Language::kEmacs) return {};
  if (source.code.empty()) return {};
  Effects effects = rewritten(source.files, EffectKind::kWrites, EffectClass::kOutsidePath,
                              call.name, call.context);
  if (spec.name != "vim") return effects;
  for (const std::string& code : source.code) append(effects, vim_writes(code, call.context));
  return effects;
}

// `python -m json.tool [INFILE [OUTFILE]]` writes OUTFILE.
Effects json_tool_effects(const ProgramCall& call, std::span<const ShellWord> args) {
  constexpr std::array<std::string_view, 1> kValues = {"--indent"};
  const std::vector<const ShellWord*> files = operands(args, "", kValues);
  if (files.size() < 2) return {};
  return rewritten(std::span(files).subspan(1, 1), EffectKind::kWrites, EffectClass::kOutsidePath,
                   call.name, call.context);
}

// `python -m timeit [-s SETUP] STATEMENT…` runs its setup and statements as Python code.
Effects timeit_effects(const ProgramCall& call, std::span<const ShellWord> args) {
  constexpr auto kValues =
      std::to_array<std::string_view>({"--number", "--repeat", "--setup", "--unit"});
  const ReadArguments read =
      read_arguments(args, {.value_letters = "nrsu", .value_names = kValues});
  Effects effects;
  for (const ShellWord& setup : read.values('s', "--setup")) {
    append(effects, code_effects(Language::kPython, setup.value, call.context));
  }
  for (const ShellWord* statement : read.operands) {
    append(effects, code_effects(Language::kPython, statement->value, call.context));
  }
  return effects;
}

// `python -m zipfile|tarfile -c ARCHIVE FILE…` writes ARCHIVE from the files it reads; `-e
// ARCHIVE [FOLDER]` unpacks into FOLDER, by default (tarfile) the folder it works in.
Effects archive_module_effects(const ProgramCall& call, std::span<const ShellWord> args) {
  const auto verb = std::ranges::find_if(args, [](const ShellWord& word) {
    return names_one("-c --create -e --extract", word.value);
  });
  if (verb == args.end()) return {};  // -l, -t: it lists or tests
  const std::vector<const ShellWord*> rest = operands(std::span(verb + 1, args.end()), "");
  const bool creates = verb->value == "-c" || verb->value == "--create";
  if (creates) {
    return rewritten(std::span(rest).first(std::min<std::size_t>(rest.size(), 1)),
                     EffectKind::kWrites, EffectClass::kOutsidePath, call.name, call.context);
  }
  if (rest.size() >= 2) return {call.on_folder(EffectKind::kWrites, *rest[1])};
  return {path_effect(EffectKind::kWrites, {call.context.folder, true}, EffectClass::kOutsidePath,
                      call.words())};
}

// `python -m gzip FILE…` writes each FILE's packed (or with -d unpacked) form beside it.
Effects gzip_module_effects(const ProgramCall& call, std::span<const ShellWord> args) {
  return call.on_each(EffectKind::kWrites, operands(args, ""));
}

// Python's modules run with -m that only read what they are given, but for what their row's
// `effects` reports.
struct PythonModule {
  std::string_view names;
  Effects (*effects)(const ProgramCall& call, std::span<const ShellWord> args) = nullptr;
};

constexpr auto kPythonModules = std::to_array<PythonModule>({
    {"pydoc http.server site sysconfig platform tokenize ast dis pstats tabnanny pyclbr this"},
    {"json.tool", json_tool_effects},
    {"timeit", timeit_effects},
    {"zipfile tarfile", archive_module_effects},
    {"gzip", gzip_module_effects},
});

const PythonModule* find_python_module(std::string_view name) {
  const auto module = std::ranges::find_if(
      kPythonModules, [&](const PythonModule& row) { return names_one(row.names, name); });
  return module == kPythonModules.end() ? nullptr : &*module;
}

// A script or module is a program of its own: what it is given and the folder it works in
// are in a use nobody named (awk's and the editors' files are read by the code judged above).
Effects script_argument_effects(const InterpreterSpec& spec, const ProgramSource& source,
                                const ProgramCall& call) {
  if (spec.language == Language::kAwk || spec.language == Language::kVim ||
      spec.language == Language::kEmacs) {
    return {};
  }
  if (const PythonModule* module = find_python_module(source.module)) {
    return module->effects == nullptr ? Effects{} : module->effects(call, source.rest);
  }
  Effects effects = call.acts_in();
  append(effects, named_paths(EffectKind::kUnknown, call.name, source.rest, call.context));
  return effects;
}

// The program gdb is given with `--args PROGRAM ARGS…` (also `-args`), and runs on `run`: judged
// as that command.
Effects debugged_program_effects(const InterpreterSpec& spec, const ProgramCall& call) {
  if (spec.name != "gdb") return {};
  const auto args = std::ranges::find_if(call.args, [](const ShellWord& word) {
    return word.value == "--args" || word.value == "-args";
  });
  if (args == call.args.end()) return {};
  return command_word_effects(call.command, std::span(args + 1, call.args.end()), call.context);
}

Effects interpreter_call_effects(const InterpreterSpec& spec, const ProgramCall& call) {
  CheckContext& context = call.context;
  const ProgramSource source = read_program_source(spec, call.args);
  if (source.stops) return {};
  if (source.fed) return {call.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode)};
  Effects effects = debugged_program_effects(spec, call);
  const auto edits = [&](std::vector<const ShellWord*> files) {
    append(effects,
           rewritten(files, EffectKind::kWrites, EffectClass::kOutsidePath, call.name, context));
  };
  if (spec.language == Language::kPerl) edits(in_place_files(call.args, "MmIxFCdDeE"));
  if (spec.language == Language::kRuby) edits(in_place_files(call.args, "rICEFx"));
  if (spec.language == Language::kAwk) edits(awk_in_place_files(call.args));
  append(effects, editor_edits(spec, source, call));
  if (!source.code.empty()) {
    const NamedWords words{source.rest, spec.language == Language::kAwk ? awk_assignments(call.args)
                                                                        : std::vector<ShellWord>()};
    for (const std::string& code : source.code) {
      append(effects, code_effects(spec.language, code, context, words));
    }
    return effects;
  }
  if (source.script != nullptr) {
    const auto judge = [&](std::string_view code) {
      CheckContext nested = context.nested();
      return code_effects(spec.language, code, nested, {source.rest, {}});
    };
    if (std::optional<Effects> run =
            written_script_effects(*source.script, judge, context, AddedText::kJudgedAlone)) {
      append(effects, std::move(*run));
      return effects;
    }
    if (std::optional<Effect> run =
            script_run_effect(*source.script, ScriptRun::kStarted, context)) {
      effects.push_back(std::move(*run));
    }
  }
  if (source.file) {
    append(effects, script_argument_effects(spec, source, call));
    return effects;
  }
  // Editors without commands edit files; the others read their program from the input.
  if (spec.language == Language::kEmacs) return effects;
  if (spec.language == Language::kVim && !call.command.reads_fed_input()) return effects;
  append(effects, input_program_effects(spec.language, call));
  return effects;
}

// Languages whose code the checks do not read, and the words that give them code on the line
// (a subcommand's name where the code follows it, `deno eval CODE`). Such code is not known.
struct UnreadLanguage {
  std::string_view names;
  std::string_view code_words;
};

constexpr auto kUnreadLanguages = std::to_array<UnreadLanguage>({
    {"julia", "-e --eval -E --print"},
    {"osascript", "-e"},
    {"deno", "eval"},
    {"scala groovy clojure racket", "-e"},
    {"elixir", "-e --eval"},
    {"erl", "-eval"},
    {"guile", "-c"},
    {"sbcl", "--eval"},
});

Report unread_code_effects(const ProgramCall& call) {
  const std::string_view name = call.lower_name;
  const auto language =
      std::find_if(kUnreadLanguages.begin(), kUnreadLanguages.end(),
                   [&](const UnreadLanguage& entry) { return names_one(entry.names, name); });
  if (language == kUnreadLanguages.end()) return not_known();
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const std::string_view arg = call.args[i].value;
    const std::size_t equals = arg.find('=');
    const bool attached = arg.starts_with("--") && equals != std::string_view::npos &&
                          names_one(language->code_words, arg.substr(0, equals));
    if (attached || (names_one(language->code_words, arg) && i + 1 < call.args.size())) {
      return known({call.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode)});
    }
  }
  return not_known();
}

}  // namespace

Report interpreter_effects(const ProgramCall& call) {
  const InterpreterSpec* spec = find_interpreter(call.name);
  if (spec == nullptr) return unread_code_effects(call);
  return known(interpreter_call_effects(*spec, call));
}

std::optional<Effects> interpreter_code_effects(std::string_view program, std::string_view code,
                                                CheckContext& context) {
  const InterpreterSpec* spec = find_interpreter(program);
  if (spec == nullptr) return std::nullopt;
  Effects effects = code_effects(spec->language, code, context);
  if (spec->name == "vim") append(effects, vim_writes(code, context));
  return effects;
}

}  // namespace quenlow::services::command_safety
