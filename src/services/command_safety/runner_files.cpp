// Files a runner loads by itself: the build file of a build tool, the test files and fixtures of
// a test runner, a package manifest's scripts, a build script, an interpreter's start-up files
// and the modules its options or variables name. A file the line wrote and a runner it starts
// then loads is a script the line wrote and runs: judged by what it holds (its text unknown:
// code nobody showed). A file the line did not write is the project's own and runs as before.
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/command_safety/build_files.h"
#include "services/command_safety/cmake_code.h"
#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

namespace fs = std::filesystem;

// The language a runner reads a loaded file in.
enum class Loaded {
  kMakefile,
  kNinja,
  kPackageScripts,  // package.json: the scripts the call runs
  kCMake,
  kMeson,
  kTox,
  kPython,
  kNode,
  kRuby,
  kRust,  // a language the checks do not read
};

// Where a runner looks for its files.
enum class LoadFolder {
  kOwn,       // the folder it acts in
  kSource,    // cmake's and meson's source folder
  kTestDir,   // ctest's --test-dir
  kPackages,  // the local package folders pip installs ("." or -e DIR)
};

// A runner and the files it loads by itself.
struct Runner {
  std::string_view names;        // program names, or a module after `python -m`
  std::string_view uses = {};    // the first operands that make it load them; empty: any use
  std::string_view except = {};  // options with which it loads none (a tool, a dry run)
  // Blank-separated: a name in its folder, "**/NAME" one in any folder below it; globs match.
  std::string_view files = {};
  std::string_view options = {};   // options that name the file it loads instead
  std::string_view operands = {};  // operands with this ending are files it loads
  Loaded language;
  LoadFolder folder = LoadFolder::kOwn;
};

constexpr auto kRunners = std::to_array<Runner>({
    {.names = "make gmake",
     .except = "--help --version -v",
     .files = "GNUmakefile makefile Makefile",
     .options = "-f --file --makefile",
     .language = Loaded::kMakefile},
    {.names = "ninja",
     .except = "-n -t --version -h",
     .files = "build.ninja",
     .options = "-f",
     .language = Loaded::kNinja},
    {.names = "scons",
     .except = "-n --help --version",
     .files = "SConstruct Sconstruct sconstruct **/SConscript",
     .options = "-f --file --makefile --sconstruct",
     .language = Loaded::kPython},
    {.names = "cmake",
     .except = "-E -P --install --help --version -N",
     .files = "**/CMakeLists.txt",
     .options = "-C",
     .language = Loaded::kCMake,
     .folder = LoadFolder::kSource},
    {.names = "ctest",
     .except = "--help --version -N --show-only",
     .files = "**/CTestTestfile.cmake",
     .options = "-S -SP -SR",
     .language = Loaded::kCMake,
     .folder = LoadFolder::kTestDir},
    {.names = "meson",
     .except = "--help --version -v introspect",
     .files = "**/meson.build",
     .language = Loaded::kMeson,
     .folder = LoadFolder::kSource},
    {.names = "npm pnpm yarn bun", .files = "package.json", .language = Loaded::kPackageScripts},
    {.names = "cargo",
     .uses = "build b check c run r test t bench install doc d clippy fix publish package",
     .files = "**/build.rs",
     .language = Loaded::kRust},
    {.names = "pip pip3",
     .uses = "install wheel download",
     .files = "setup.py",
     .language = Loaded::kPython,
     .folder = LoadFolder::kPackages},
    {.names = "pytest py.test",
     .except = "--help --version",
     .files = "**/test_*.py **/*_test.py **/conftest.py",
     .operands = ".py",
     .language = Loaded::kPython},
    {.names = "unittest", .files = "**/test*.py", .operands = ".py", .language = Loaded::kPython},
    {.names = "tox",
     .except = "--help --version -l --listenvs",
     .files = "setup.py",
     .language = Loaded::kPython},
    {.names = "tox",
     .except = "--help --version -l --listenvs",
     .files = "tox.ini",
     .options = "-c",
     .language = Loaded::kTox},
    {.names = "nox",
     .except = "--help --version -l --list",
     .files = "noxfile.py",
     .options = "-f --noxfile",
     .language = Loaded::kPython},
    {.names = "rake",
     .except = "-n --dry-run -T --tasks -P --prereqs -W --where -D --describe -h --help",
     .files = "Rakefile rakefile Rakefile.rb",
     .options = "-f --rakefile",
     .language = Loaded::kRuby},
    {.names = "jest vitest",
     .except = "--help --version --listTests",
     .files = "**/*.test.* **/*.spec.* jest.config.* vitest.config.*",
     .options = "-c --config",
     .language = Loaded::kNode},
    {.names = "mocha",
     .except = "--help --version",
     .files = "test/*.js test/*.mjs test/*.cjs .mocharc.js .mocharc.cjs",
     .language = Loaded::kNode},
});

// The call as its runner has it: `python -m MODULE ARGS` is the module's call.
struct RunnerCall {
  std::string_view name;
  std::span<const ShellWord> args;
};

bool is_python(std::string_view name) {
  return of_family(name, "python") || of_family(name, "pypy");
}

// The module of `python [options] -m MODULE ARGS…`, and its arguments.
std::optional<RunnerCall> python_module(std::span<const ShellWord> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if (arg == "-m" && i + 1 < args.size())
      return RunnerCall{args[i + 1].value, args.subspan(i + 2)};
    if (arg.starts_with("-m") && arg.size() > 2) {
      return RunnerCall{arg.substr(2), args.subspan(i + 1)};
    }
    if (arg == "-c" || !arg.starts_with('-')) return std::nullopt;
    if (arg == "-W" || arg == "-X") ++i;
  }
  return std::nullopt;
}

// `name`: the call's program in lower case.
RunnerCall runner_of(const ProgramCall& call, std::string_view name) {
  if (is_python(name)) {
    if (std::optional<RunnerCall> module = python_module(call.args)) return *module;
  }
  return {name, call.args};
}

bool below(const fs::path& path, const fs::path& folder) {
  const std::string& text = path.native();
  const std::string& root = folder.native();
  return root.empty() || root == "." ||
         (text.size() > root.size() && text.starts_with(root) &&
          (root.ends_with('/') || text[root.size()] == '/'));
}

// The written files in `folder` that the blank-separated `patterns` name; in any folder when
// `folder` is not known.
std::vector<fs::path> written_matching(std::string_view patterns, std::optional<fs::path> folder,
                                       const CheckContext& context) {
  // "DIR/." is normal as "DIR/": the folder is "DIR".
  if (folder && !folder->has_filename() && folder->has_relative_path()) {
    folder = folder->parent_path();
  }
  std::vector<fs::path> found;
  for (const auto& [path, text] : *context.written) {
    const std::string name = path.filename().string();
    for (std::string_view pattern : split_list(patterns, ' ')) {
      const bool anywhere = pattern.starts_with("**/") || !folder;
      if (pattern.starts_with("**/")) pattern.remove_prefix(3);
      bool matches = false;
      if (pattern.find('/') != std::string_view::npos && folder) {
        matches = below(path, *folder) &&
                  glob_matches(pattern, path.lexically_relative(*folder).string());
      } else if (anywhere) {
        matches = (!folder || below(path, *folder)) && glob_matches(pattern, name);
      } else {
        matches = path.parent_path() == *folder && glob_matches(pattern, name);
      }
      if (matches) {
        found.push_back(path);
        break;
      }
    }
  }
  return found;
}

std::string_view interpreter_of(Loaded language) {
  switch (language) {
    case Loaded::kPython:
      return "python3";
    case Loaded::kNode:
      return "node";
    case Loaded::kRuby:
      return "ruby";
    default:
      return {};
  }
}

Effects lines_effects(const std::vector<std::string>& lines, const CheckContext& context) {
  Effects effects;
  for (const std::string& line : lines) append(effects, line_effects(line, context));
  return effects;
}

// The scripts a package manager runs for the call: a lifecycle's pre- and post-scripts beside
// it, the scripts an install runs, or the script `run` names (yarn, pnpm and bun take a
// script's name as their verb too).
std::vector<std::string> package_script_names(std::string_view program,
                                              std::span<const ShellWord> args) {
  const ReadArguments read = read_arguments(args, {});
  std::vector<std::string_view> operands;
  for (const ShellWord* word : read.operands) operands.push_back(word->value);
  const std::string_view verb = operands.empty() ? std::string_view() : operands[0];
  const auto lifecycle = [](std::string_view name) {
    return std::vector<std::string>{"pre" + std::string(name), std::string(name),
                                    "post" + std::string(name)};
  };
  if (verb == "run" || verb == "run-script" || verb == "rum" || verb == "urn") {
    return operands.size() > 1 ? lifecycle(operands[1]) : std::vector<std::string>();
  }
  if (verb.empty() || names_one("install i in ci add isntall rebuild rb", verb)) {
    if (verb.empty() && program == "npm") return {};
    return {"preinstall", "install", "postinstall", "prepublish",
            "preprepare", "prepare", "postprepare"};
  }
  if (names_one("test t tst", verb)) return lifecycle("test");
  if (names_one("start stop restart version", verb)) return lifecycle(verb);
  if (names_one("pack publish", verb)) {
    return {"prepack", "prepare", "postpack", "prepublishOnly", "publish", "postpublish"};
  }
  if (program == "npm") return {};
  return lifecycle(verb);
}

// The local package folders `pip install` builds: "." and other paths, and -e's values.
std::vector<std::optional<fs::path>> package_folders(std::span<const ShellWord> args,
                                                     const CheckContext& context) {
  std::vector<std::optional<fs::path>> folders;
  std::vector<ShellWord> paths = named_option_values("-e --editable", args);
  for (const ShellWord* word : operands(args, "ercit")) {
    const std::string_view value = word->value;
    const bool path = value == "." || value == ".." || value.starts_with("./") ||
                      value.starts_with("../") || value.starts_with('/');
    if (path) paths.push_back(*word);
  }
  for (const ShellWord& path : paths) folders.push_back(resolved_path(path, context));
  return folders;
}

// The folder a build tool reads its project from: cmake's -S or its operand, meson's source
// operand after the build folder.
std::optional<fs::path> source_folder(const RunnerCall& runner, const CheckContext& context) {
  if (runner.name == "meson") {
    const std::vector<const ShellWord*> words = operands(runner.args, "C");
    const std::size_t first = !words.empty() && words[0]->value == "setup" ? 1 : 0;
    if (words.size() > first + 1) return resolved_path(*words[first + 1], context);
    return context.folder;
  }
  static constexpr std::string_view kValues[] = {"--build", "--preset", "--graphviz",
                                                 "--log-level"};
  const ReadArguments read =
      read_arguments(runner.args, {.value_letters = "BSGDCTAUWt", .value_names = kValues});
  const std::vector<ShellWord> source = read.values('S');
  if (!source.empty()) return resolved_path(source.back(), context);
  if (!read.operands.empty()) return resolved_path(*read.operands[0], context);
  return context.folder;
}

// cmake's build folder: -B, else the folder it runs in.
std::optional<fs::path> binary_folder(const RunnerCall& runner, const CheckContext& context) {
  const std::vector<ShellWord> binary = named_option_values("-B --build", runner.args);
  return binary.empty() ? context.folder : resolved_path(binary.back(), context);
}

std::vector<std::optional<fs::path>> loading_folders(const Runner& row, const RunnerCall& runner,
                                                     const CheckContext& context) {
  switch (row.folder) {
    case LoadFolder::kOwn:
      return {context.folder};
    case LoadFolder::kSource:
      return {source_folder(runner, context)};
    case LoadFolder::kTestDir: {
      const std::vector<ShellWord> dir = named_option_values("--test-dir", runner.args);
      return {dir.empty() ? context.folder : resolved_path(dir.back(), context)};
    }
    case LoadFolder::kPackages:
      return package_folders(runner.args, context);
  }
  return {};
}

class Loader {
 public:
  Loader(const ProgramCall& call, const RunnerCall& runner) : call_(call), runner_(runner) {}

  // What running the text of `file`, read as `language`, does.
  Effects text_effects(std::string_view text, const fs::path& file, Loaded language) const {
    CheckContext nested = call_.context.nested();
    const auto in_its_folder = [&] {
      nested.folder = file.parent_path();
      return nested;
    };
    switch (language) {
      case Loaded::kMakefile:
        return line_effects(makefile_shell_lines(text), nested);
      case Loaded::kNinja:
        return lines_effects(ninja_command_lines(text), nested);
      case Loaded::kPackageScripts: {
        const std::vector<std::string> names = package_script_names(runner_.name, runner_.args);
        const std::optional<std::vector<std::string>> scripts = package_scripts(text, names);
        if (!scripts) return {call_.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode)};
        return lines_effects(*scripts, in_its_folder());
      }
      case Loaded::kCMake: {
        std::optional<fs::path> binary = binary_folder(runner_, call_.context);
        return cmake_code_effects(text, {file.parent_path(), binary}, call_.context);
      }
      case Loaded::kMeson:
        return for_reason(EffectClass::kInterpreterCode,
                          lines_effects(meson_command_lines(text), in_its_folder()));
      case Loaded::kTox:
        return lines_effects(tox_command_lines(text), in_its_folder());
      case Loaded::kRust:
        return {effect(EffectKind::kRunsUnseen, EffectClass::kUnknownCode, shown(file))};
      default:
        return interpreter_code_effects(interpreter_of(language), text, nested).value_or(Effects{});
    }
  }

  // What loading `file` does when the line wrote it; nothing for the project's own.
  Effects file_effects(const fs::path& file, Loaded language) const {
    const auto judge = [&](std::string_view text) { return text_effects(text, file, language); };
    const AddedText added =
        interpreter_of(language).empty() ? AddedText::kNotKnown : AddedText::kJudgedAlone;
    return written_file_effects(file, shown(file), judge, call_.context, added).value_or(Effects{});
  }

  // `file` as the call would name it: from its folder when it lies below it.
  std::string shown(const fs::path& file) const {
    const std::optional<fs::path>& folder = call_.context.folder;
    return folder && below(file, *folder) ? file.lexically_relative(*folder).string()
                                          : file.string();
  }

  // A file an option names: the input for "-" (text the line shows, or a file redirected in),
  // a sink holds nothing, one the line wrote is judged, any other runs as the file it is.
  Effects named_file_effects(const ShellWord& file, Loaded language) const {
    if (file.value == "-" || file.value == "/dev/stdin") {
      if (std::optional<std::string> input = known_input(call_.command, call_.context)) {
        return text_effects(*input, call_.context.folder.value_or(fs::path()) / "-", language);
      }
      const std::vector<Redirection>& redirections = call_.command.redirections;
      const auto from = std::find_if(redirections.begin(), redirections.end(),
                                     [](const Redirection& r) { return r.op == "<"; });
      if (from == redirections.end() || call_.command.piped || is_fed_script(from->target)) {
        return {call_.does(EffectKind::kRunsUnseen, EffectClass::kUnknownCode)};
      }
      return named_file_effects(from->target, language);
    }
    if (file.value == "/dev/null") return {};
    const std::optional<fs::path> path = resolved_path(file, call_.context);
    const auto judge = [&](std::string_view text) {
      return text_effects(text, path.value_or(fs::path(file.value)), language);
    };
    if (std::optional<Effects> run = written_script_effects(file, judge, call_.context)) {
      return std::move(*run);
    }
    if (std::optional<Effect> run = script_run_effect(file, ScriptRun::kStarted, call_.context)) {
      return {std::move(*run)};
    }
    return {};
  }

  Effects row_effects(const Runner& row) const {
    const std::span<const ShellWord> args = runner_.args;
    const bool excepted = std::any_of(args.begin(), args.end(), [&](const ShellWord& arg) {
      return names_one(row.except, arg.value.substr(0, arg.value.find('=')));
    });
    if (excepted) return {};
    if (!row.uses.empty()) {
      const std::vector<const ShellWord*> words = operands(args, "");
      const auto verb = std::find_if(words.begin(), words.end(), [](const ShellWord* word) {
        return !word->value.starts_with('+');
      });
      if (verb == words.end() || !names_one(row.uses, (*verb)->value)) return {};
    }
    Effects effects;
    const std::vector<ShellWord> named = named_option_values(row.options, args);
    for (const ShellWord& file : named) append(effects, named_file_effects(file, row.language));
    if (!named.empty() && row.language != Loaded::kCMake) return effects;
    if (call_.context.written->empty()) return effects;
    // The files its operands name, when the line wrote them.
    for (const ShellWord* word :
         row.operands.empty() ? std::vector<const ShellWord*>() : operands(args, "")) {
      if (!word->value.ends_with(row.operands)) continue;
      if (const std::optional<fs::path> path = resolved_path(*word, call_.context)) {
        append(effects, file_effects(*path, row.language));
      }
    }
    for (const std::optional<fs::path>& folder : loading_folders(row, runner_, call_.context)) {
      for (const fs::path& file : written_matching(row.files, folder, call_.context)) {
        append(effects, file_effects(file, row.language));
      }
    }
    return effects;
  }

  // make's own syntax on the line: `--eval TEXT` is a makefile's text.
  Effects make_eval_effects() const {
    Effects effects;
    for (const ShellWord& text : named_option_values("--eval -E", runner_.args)) {
      append(effects, line_effects(makefile_shell_lines(text.value), call_.context.nested()));
    }
    return effects;
  }

  // `python -m MODULE`: MODULE.py or its package's __main__.py in the call's folder or a folder
  // PYTHONPATH names.
  Effects module_effects() const {
    std::string module(runner_.name);
    std::replace(module.begin(), module.end(), '.', '/');
    std::vector<std::optional<fs::path>> folders = {call_.context.folder};
    if (const std::optional<ShellWord> path = assigned(call_.prefix, "PYTHONPATH")) {
      for (const std::string_view dir : split_list(path->value, ':')) {
        folders.push_back(resolved_path(dir, call_.context));
      }
    }
    Effects effects;
    for (const std::optional<fs::path>& folder : folders) {
      if (!folder) continue;
      for (const std::string_view file : {".py", "/__main__.py", "/__init__.py"}) {
        append(effects, file_effects((*folder / (module + std::string(file))).lexically_normal(),
                                     Loaded::kPython));
      }
    }
    return effects;
  }

 private:
  const ProgramCall& call_;
  const RunnerCall& runner_;
};

}  // namespace

Report runner_file_effects(const ProgramCall& call) {
  Effects effects = startup_file_effects(call.prefix, call.context);
  const std::string_view lower = call.lower_name;
  const std::string_view name = lower;
  if (name == "export" || name == "declare" || name == "typeset") {
    append(effects, startup_file_effects(call.args, call.context));
    return partly(std::move(effects));
  }
  static const RowIndex<Runner> kIndex = index_by_names<Runner>(kRunners);
  const RunnerCall runner = runner_of(call, name);
  const Loader loader(call, runner);
  for (const Runner* row : rows_named(kIndex, runner.name))
    append(effects, loader.row_effects(*row));
  if (runner.name == "make" || runner.name == "gmake") append(effects, loader.make_eval_effects());
  if (runner.name != name && !call.context.written->empty())
    append(effects, loader.module_effects());
  append(effects, interpreter_startup_effects(call));
  return partly(std::move(effects));
}

}  // namespace quenlow::services::command_safety
