#include "services/command_safety/dangerous_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/command_words.h"
#include "services/command_safety/policy.h"
#include "services/command_safety/shell_lexer.h"
#include "support/text/case_map.h"
#include "support/text/trim.h"

namespace quenlow::services::command_safety {
namespace {

void strip_suffix_repeatedly(std::string_view& name, std::string_view suffix) {
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
}

// `line` with the bodies of the here-documents that cat or tee only write out (to a file, to
// the output or into a pipe) blanked for the first view: text written, not run, whatever words
// it holds. A script the line writes and then runs, or pipes into a shell or an interpreter, is
// judged by that text in the second view.
std::string without_written_texts(std::string_view line, const ShellScan& scan) {
  std::string out(line);
  for (const HereDocumentBody& body : scan.here_document_bodies) {
    const ShellCommand& command = scan.commands[body.command];
    if (command.words.empty()) continue;
    const std::string name = text::to_ascii_lower(program_name(command.words[0].value));
    if (name != "cat" && name != "tee") continue;
    for (std::size_t i = body.begin; i < body.end && i < out.size(); ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  }
  return out;
}

void add_unique(std::vector<std::string>& scripts, std::string script) {
  if (std::find(scripts.begin(), scripts.end(), script) == scripts.end()) {
    scripts.push_back(std::move(script));
  }
}

}  // namespace

bool is_one_of_ignoring_case(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view candidate) {
    return candidate.size() == name.size() && text::equals_ignore_ascii_case(candidate, name);
  });
}

std::string_view program_name(std::string_view word) {
  const std::size_t slash = word.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
  strip_suffix_repeatedly(name, ".exe");
  strip_suffix_repeatedly(name, ".cmd");
  return name;
}

CheckContext start_context(const CommandPlace& place) {
  return {place, 0, std::filesystem::path(place.cwd.empty() ? place.working_dir : place.cwd)};
}

Effects line_effects(std::string_view line, const CheckContext& context) {
  const std::string_view trimmed = text::trim(line);
  if (context.depth > kMaxNesting) {
    return {effect(EffectKind::kRunsUnseen, EffectClass::kTooDeep, std::string(trimmed))};
  }
  if (trimmed.empty()) return {};
  ShellScan scan = scan_shell_line(trimmed);
  const std::string as_written = without_written_texts(trimmed, scan);
  Effects effects;
  for (const auto& segment : split_segments(as_written)) {
    append(effects, written_word_effects(split_words(segment), context));
  }
  if (defines_recursive_function(scan)) {
    effects.push_back(effect(EffectKind::kDestroys, EffectClass::kForkBomb, std::string(trimmed)));
  }
  CheckContext walk = context;  // its commands move the folder and pass texts on in turn
  for (std::size_t i = 0; i < scan.commands.size(); ++i) {
    const ShellCommand& command = scan.commands[i];
    walk.piped_text = command.piped ? std::move(walk.output) : std::nullopt;
    walk.piped_from = command.piped ? std::move(walk.output_from) : std::nullopt;
    walk.output_from.reset();
    walk.output_piped = i + 1 < scan.commands.size() && scan.commands[i + 1].piped;
    shell_command_effects(command, walk, effects);
  }
  std::vector<std::string> scripts = command_substitutions(as_written);
  for (std::string& script : scan.substitutions) add_unique(scripts, std::move(script));
  const CheckContext nested = context.nested();
  for (const std::string& script : scripts) append(effects, line_effects(script, nested));
  return effects;
}

bool line_asks(std::string_view line, const CheckContext& context) {
  return decide(line_effects(line, context), context.place).has_value();
}

Effects for_reason(EffectClass reason, Effects effects) {
  for (Effect& e : effects) e.reason = reason;
  return effects;
}

std::string_view to_string(EffectClass kind) {
  switch (kind) {
    case EffectClass::kListedProgram:
      return "listed program";
    case EffectClass::kOutsidePath:
      return "outside path";
    case EffectClass::kSystem:
      return "system";
    case EffectClass::kHandedOn:
      return "handed on";
    case EffectClass::kUnknownCode:
      return "unknown code";
    case EffectClass::kInterpreterCode:
      return "interpreter code";
    case EffectClass::kDeletesFiles:
      return "deletes files";
    case EffectClass::kAttributes:
      return "attributes";
    case EffectClass::kVersionControl:
      return "version control";
    case EffectClass::kDatabase:
      return "database";
    case EffectClass::kForkBomb:
      return "fork bomb";
    case EffectClass::kTooDeep:
      return "too deep";
  }
  return "?";
}

std::optional<Finding> judge(std::string_view line, const CommandPlace& place) {
  return decide(line_effects(line, start_context(place)), place);
}

bool is_dangerous_command(std::string_view line, const CommandPlace& place) {
  return judge(line, place).has_value();
}

}  // namespace quenlow::services::command_safety
