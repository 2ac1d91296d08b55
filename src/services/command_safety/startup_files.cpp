// What an interpreter loads before its program: the files its options name (node's --require,
// perl's -M, ruby's -r, vim's -S and -u) and those the variables every later interpreter reads
// name (PYTHONPATH's sitecustomize.py, NODE_OPTIONS, PERL5OPT, RUBYOPT, MAKEFILES, VIMINIT). A
// file the line wrote is judged by what it holds, as a script the line wrote and runs.
#include <string>
#include <vector>

#include "services/command_safety/build_files.h"
#include "services/command_safety/command_check.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// Family settles two things: which option reader interpreter_startup_effects runs on a call, and,
// through interpreter_of, the language a loaded file is judged in. kOther has no option reader,
// but startup_file_effects uses it for the Python files it finds.
enum class Family { kNode, kPerl, kRuby, kVim, kOther };

Family family_of(std::string_view program) {
  // Lower case first, so that "Node" and "NODE" match the lower-case lists below.
  const std::string name = text::to_ascii_lower(program);
  if (names_one("node nodejs bun", name)) return Family::kNode;
  if (of_family(name, "perl")) return Family::kPerl;
  if (of_family(name, "ruby")) return Family::kRuby;
  if (names_one("vim vi nvim ex view gvim vimdiff rvim", name)) return Family::kVim;
  return Family::kOther;
}

std::string_view interpreter_of(Family family) {
  switch (family) {
    case Family::kNode:
      return "node";
    case Family::kPerl:
      return "perl";
    case Family::kRuby:
      return "ruby";
    case Family::kVim:
      return "vim";
    case Family::kOther:
      break;
  }
  // kOther comes here, so PYTHONPATH and PYTHONSTARTUP files are judged as Python. A new Family
  // that breaks out of the switch would be judged as Python too.
  return "python3";
}

ShellWord word_of(std::string value) {
  return {value, value};
}

// What the interpreter `family` loading `file` does when the line wrote it.
Effects loaded_code(Family family, const ShellWord& file, const CheckContext& context) {
  const auto judge = [&](std::string_view code) {
    CheckContext nested = context.nested();
    return interpreter_code_effects(interpreter_of(family), code, nested).value_or(Effects{});
  };
  // An empty result counts as no effects. Callers rely on this to offer several candidate paths
  // for one module without first finding out which of them exists.
  return written_script_effects(file, judge, context, AddedText::kJudgedAlone).value_or(Effects{});
}

// The value of an option among `words`, given as `-x VALUE`, `-xVALUE`, `--name VALUE` or
// `--name=VALUE`; `i` moves past what it read.
std::optional<std::string> option_value(std::span<const ShellWord> words, std::size_t& i,
                                        std::string_view letter, std::string_view names) {
  // i must be a valid index. With no match it stays where it was, so a caller can try another
  // option on the same word. When the value is the next word, i ends on that value and the
  // caller's own ++i steps past it.
  const std::string_view word = words[i].value;
  const std::size_t equals = word.find('=');
  // For "--require=./a.js" equals is 9, so the name is "--require" and the value "./a.js". Without
  // "=" equals is npos, and substr keeps the whole word as the name.
  if (word.starts_with("--") && names_one(names, word.substr(0, equals))) {
    if (equals != std::string_view::npos) return std::string(word.substr(equals + 1));
    if (i + 1 < words.size()) return words[++i].value;
    return std::nullopt;
  }
  if (letter.empty() || !word.starts_with(letter)) return std::nullopt;
  // Everything after the letter is the value, with any "=" kept: "-MFoo=bar" gives "Foo=bar",
  // which perl_modules cuts down itself.
  if (word.size() > letter.size()) return std::string(word.substr(letter.size()));
  if (i + 1 < words.size()) return words[++i].value;
  return std::nullopt;
}

// A bare "hook" or "lib/hook" is not a path here: node_files passes over it, and ruby_features
// looks it up in its folders.
bool is_path(std::string_view value) {
  return value.starts_with("./") || value.starts_with("../") || value.starts_with('/');
}

// Node's -r, --require, --import and --loader files given by a path.
Effects node_files(std::span<const ShellWord> words, const CheckContext& context) {
  Effects effects;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::optional<std::string> file =
        option_value(words, i, "-r", "--require --import --loader --experimental-loader");
    if (file && is_path(*file))
      append(effects, loaded_code(Family::kNode, word_of(*file), context));
  }
  return effects;
}

// Perl's -M and -m modules, looked up in the -I folders and `dirs`.
Effects perl_modules(std::span<const ShellWord> words, std::vector<std::string> dirs,
                     const CheckContext& context) {
  // Modules are gathered first and looked up after the loop, so an -I that follows an -M still
  // counts: "-MFoo -Ilib" tries lib/Foo.pm.
  std::vector<std::string> modules;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (std::optional<std::string> dir = option_value(words, i, "-I", "")) {
      dirs.push_back(std::move(*dir));
    } else if (std::optional<std::string> module = option_value(words, i, "-M", "")) {
      modules.push_back(std::move(*module));
    } else if (std::optional<std::string> used = option_value(words, i, "-m", "")) {
      modules.push_back(std::move(*used));
    }
  }
  Effects effects;
  for (std::string module : modules) {
    // "-M-strict" unloads a module, so the leading "-" is not part of its name. The next line
    // drops the import list: "Foo::Bar=baz" becomes "Foo::Bar", then "Foo/Bar", and with the
    // folder "lib" the file is lib/Foo/Bar.pm.
    module = module.substr(module.starts_with('-') ? 1 : 0);
    module = module.substr(0, module.find_first_of("= "));
    for (std::size_t at = module.find("::"); at != std::string::npos; at = module.find("::")) {
      module.replace(at, 2, "/");
    }
    // Each folder is tried, with no stop at the first match, so the order of dirs does not decide
    // what is judged. With no folders nothing is looked up.
    for (const std::string& dir : dirs) {
      append(effects, loaded_code(Family::kPerl, word_of(dir + "/" + module + ".pm"), context));
    }
  }
  return effects;
}

// Ruby's -r features: a path as given (with ".rb" or without), else in the -I folders and `dirs`.
Effects ruby_features(std::span<const ShellWord> words, std::vector<std::string> dirs,
                      const CheckContext& context) {
  std::vector<std::string> features;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (std::optional<std::string> dir = option_value(words, i, "-I", "")) {
      dirs.push_back(std::move(*dir));
    } else if (std::optional<std::string> feature = option_value(words, i, "-r", "--require")) {
      features.push_back(std::move(*feature));
    }
  }
  Effects effects;
  for (const std::string& feature : features) {
    std::vector<std::string> files;
    if (is_path(feature)) {
      // "./hook" may name hook itself or hook.rb, so both are tried.
      files = {feature, feature + ".rb"};
    } else {
      for (const std::string& dir : dirs) files.push_back(dir + "/" + feature + ".rb");
    }
    for (const std::string& file : files) {
      append(effects, loaded_code(Family::kRuby, word_of(file), context));
    }
  }
  return effects;
}

// Vim's -S script (Session.vim without one) and -u start-up file.
Effects vim_scripts(std::span<const ShellWord> words, const CheckContext& context) {
  Effects effects;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i].value;
    std::optional<std::string> file;
    if (word == "-S") {
      // A following word that starts with "-" is another option, not the script: "-S -u my.vim"
      // gives Session.vim, and the next round reads -u.
      const bool named = i + 1 < words.size() && !words[i + 1].value.starts_with('-');
      file = named ? words[++i].value : std::string("Session.vim");
    } else if (word == "-u" && i + 1 < words.size()) {
      file = words[++i].value;
      // These are Vim's special values for -u, which stand for start-up modes and not for files.
      if (names_one("NONE NORC DEFAULTS", *file)) file.reset();
    }
    if (file) append(effects, loaded_code(Family::kVim, word_of(*file), context));
  }
  return effects;
}

// The words a variable's value holds, as the interpreter reads its options from it.
std::vector<ShellWord> value_words(const ShellWord& value) {
  std::vector<ShellWord> words;
  // Splitting "--require ./a.js" into two words lets option_value take the second as the value of
  // the first, as on a command line.
  for (const std::string_view word : split_list(value.value, ' ')) {
    words.push_back(word_of(std::string(word)));
  }
  return words;
}

// The folders are returned as copies, because the value passed in is often a temporary that is
// gone once the caller walks the list. An unset variable gives no folders.
std::vector<std::string> folder_list(const std::optional<ShellWord>& value) {
  std::vector<std::string> dirs;
  if (!value) return dirs;
  for (const std::string_view dir : split_list(value->value, ':')) dirs.emplace_back(dir);
  return dirs;
}

}  // namespace

Effects startup_file_effects(std::span<const ShellWord> assignments, const CheckContext& context) {
  if (assignments.empty()) return {};
  Effects effects;
  // PYTHONPATH=lib:src gives four candidates, the two file names in lib and the same two in src.
  for (const std::string& dir : folder_list(assigned(assignments, "PYTHONPATH"))) {
    for (const std::string_view file : {"/sitecustomize.py", "/usercustomize.py"}) {
      append(effects, loaded_code(Family::kOther, word_of(dir + std::string(file)), context));
    }
  }
  if (const std::optional<ShellWord> file = assigned(assignments, "PYTHONSTARTUP")) {
    append(effects, loaded_code(Family::kOther, *file, context));
  }
  if (const std::optional<ShellWord> options = assigned(assignments, "NODE_OPTIONS")) {
    append(effects, node_files(value_words(*options), context));
  }
  if (const std::optional<ShellWord> options = assigned(assignments, "PERL5OPT")) {
    append(effects, perl_modules(value_words(*options),
                                 folder_list(assigned(assignments, "PERL5LIB")), context));
  }
  if (const std::optional<ShellWord> options = assigned(assignments, "RUBYOPT")) {
    append(effects, ruby_features(value_words(*options),
                                  folder_list(assigned(assignments, "RUBYLIB")), context));
  }
  if (const std::optional<ShellWord> files = assigned(assignments, "MAKEFILES")) {
    for (const ShellWord& file : value_words(*files)) {
      // A makefile is not interpreter code, so its shell lines are taken out and judged as a
      // command line instead of going through loaded_code.
      const auto judge = [&](std::string_view text) {
        return line_effects(makefile_shell_lines(text), context.nested());
      };
      append(effects, written_script_effects(file, judge, context).value_or(Effects{}));
    }
  }
  // These two hold editor commands, not a file name, so the value itself is judged. Vim reads
  // EXINIT only when VIMINIT is unset, but both are judged here.
  for (const std::string_view variable : {"VIMINIT", "EXINIT"}) {
    if (const std::optional<ShellWord> code = assigned(assignments, variable)) {
      CheckContext nested = context.nested();
      append(effects, interpreter_code_effects("vim", code->value, nested).value_or(Effects{}));
    }
  }
  return effects;
}

Effects interpreter_startup_effects(const ProgramCall& call) {
  // The option readers only look into files the line wrote, so with none written there is nothing
  // to find. startup_file_effects cannot take this shortcut, as VIMINIT and EXINIT carry their
  // code in the value.
  if (call.context.written->empty()) return {};
  switch (family_of(call.name)) {
    case Family::kNode:
      return node_files(call.args, call.context);
    case Family::kPerl:
      // Library folders come from the assignments in front of this call, and the readers add the
      // -I folders to them.
      return perl_modules(call.args, folder_list(assigned(call.prefix, "PERL5LIB")), call.context);
    case Family::kRuby:
      return ruby_features(call.args, folder_list(assigned(call.prefix, "RUBYLIB")), call.context);
    case Family::kVim:
      return vim_scripts(call.args, call.context);
    case Family::kOther:
      break;
  }
  return {};
}

}  // namespace quenlow::services::command_safety
