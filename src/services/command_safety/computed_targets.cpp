#include "services/command_safety/computed_targets.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string>

namespace quenlow::services::command_safety {
namespace {

// NAME=VALUE as awk reads an assignment among its files.
bool is_awk_assignment(std::string_view word) {
  static const RE2 kAssignment("[A-Za-z_][A-Za-z0-9_]*=.*");
  return RE2::FullMatch(word, kAssignment);
}

ShellWord assigned_value(const ShellWord& word) {
  const std::size_t equals = word.value.find('=');
  return {word.raw, word.value.substr(equals + 1), word.expands, word.pattern};
}

// Every file the call names: its arguments, and the values of its assignments.
std::vector<ShellWord> every_named_file(const NamedWords& words) {
  std::vector<ShellWord> files;
  for (const ShellWord& word : words.arguments) {
    files.push_back(is_awk_assignment(word.value) ? assigned_value(word) : word);
  }
  for (const ShellWord& word : words.assignments) files.push_back(assigned_value(word));
  return files;
}

// The argument `index` of `arguments` counts from `first` (python's sys.argv[1] is the first).
std::optional<std::vector<ShellWord>> argument_at(std::span<const ShellWord> arguments,
                                                  const std::string& index, int first) {
  const int at = std::stoi(index) - first;
  if (at < 0 || at >= static_cast<int>(arguments.size())) return std::vector<ShellWord>();
  return std::vector<ShellWord>{arguments[static_cast<std::size_t>(at)]};
}

// awk: FILENAME is each file read, ARGV[n] the n-th operand, a variable the value an assignment
// gives it, unless the code assigns it too.
std::optional<std::vector<ShellWord>> awk_target_files(std::string_view target,
                                                       std::string_view skeleton,
                                                       const NamedWords& words) {
  static const RE2 kArgv("ARGV\\[\\s*(\\d+)\\s*\\]");
  static const RE2 kName("[A-Za-z_][A-Za-z0-9_]*");
  std::string index;
  if (target == "FILENAME") {
    std::vector<ShellWord> files;
    for (const ShellWord& word : words.arguments) {
      if (!is_awk_assignment(word.value)) files.push_back(word);
    }
    return files;
  }
  if (RE2::FullMatch(target, kArgv, &index)) return argument_at(words.arguments, index, 1);
  if (!RE2::FullMatch(target, kName)) return std::nullopt;
  const RE2 assigned("\\b" + std::string(target) + "\\s*(?:=[^=]|\\+=|getline)");
  if (RE2::PartialMatch(skeleton, assigned)) return std::nullopt;
  std::vector<ShellWord> values;
  const std::string prefix = std::string(target) + "=";
  for (const ShellWord& word : words.assignments) {
    if (word.value.starts_with(prefix)) values.push_back(assigned_value(word));
  }
  for (const ShellWord& word : words.arguments) {
    if (word.value.starts_with(prefix)) values.push_back(assigned_value(word));
  }
  if (values.empty()) return std::nullopt;
  return values;
}

// The argument lists of the other languages, by the index the code reads.
std::optional<std::vector<ShellWord>> argument_target_files(Language language,
                                                            std::string_view target,
                                                            const NamedWords& words) {
  static const RE2 kPython("sys\\s*\\.\\s*argv\\s*\\[\\s*(\\d+)\\s*\\]");
  static const RE2 kPerl("\\$ARGV\\s*\\[\\s*(\\d+)\\s*\\]");
  static const RE2 kRuby("ARGV\\s*\\[\\s*(\\d+)\\s*\\]");
  static const RE2 kPhp("\\$argv\\s*\\[\\s*(\\d+)\\s*\\]");
  std::string index;
  if (language == Language::kPython && RE2::FullMatch(target, kPython, &index)) {
    return argument_at(words.arguments, index, 1);
  }
  if (language == Language::kPerl && RE2::FullMatch(target, kPerl, &index)) {
    return argument_at(words.arguments, index, 0);
  }
  if (language == Language::kRuby && RE2::FullMatch(target, kRuby, &index)) {
    return argument_at(words.arguments, index, 0);
  }
  if (language == Language::kPhp && RE2::FullMatch(target, kPhp, &index)) {
    return argument_at(words.arguments, index, 1);
  }
  return std::nullopt;
}

}  // namespace

std::vector<ShellWord> awk_assignments(std::span<const ShellWord> args) {
  std::vector<ShellWord> found;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i].value;
    if ((arg == "-v" || arg == "--assign") && i + 1 < args.size()) {
      found.push_back(args[++i]);
    } else if (arg.starts_with("-v") && arg.size() > 2) {
      found.push_back({args[i].raw, std::string(arg.substr(2)), args[i].expands});
    } else if (arg.starts_with("--assign=")) {
      found.push_back({args[i].raw, std::string(arg.substr(9)), args[i].expands});
    }
  }
  return found;
}

Effects computed_write_effects(Language language, std::string_view target, const CodeText& text,
                               const NamedWords& words, EffectClass reason,
                               const CheckContext& context) {
  const std::optional<std::vector<ShellWord>> files =
      language == Language::kAwk ? awk_target_files(target, text.skeleton, words)
                                 : argument_target_files(language, target, words);
  std::vector<ShellWord> candidates = files ? *files : every_named_file(words);
  if (!files) {
    for (const auto& [at, literal] : text.literals) {
      if (literal.starts_with('/') || literal.starts_with('~') || literal.starts_with("..")) {
        candidates.push_back({literal, literal, false});
      }
    }
  }
  Effects effects;
  for (const ShellWord& file : candidates) {
    effects.push_back(path_effect(EffectKind::kWrites, spot_of(file, context), reason,
                                  std::string(target) + " " + file.raw));
  }
  return effects;
}

}  // namespace quenlow::services::command_safety
