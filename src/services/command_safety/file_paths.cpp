// Where the file operands of a line lead, as lexically normal paths, and the folder a `cd` moves
// relative paths to. Paths are read lexically, never looked up; a glob that may match ".."
// (`.*`) leads somewhere unknown. Whether a path lies outside the working folder is the
// policy's to say.
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"

namespace quenlow::services::command_safety {
namespace {

namespace fs = std::filesystem;

// True when the glob `pattern` (*, ?, […]) matches `name`.
bool glob_matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (glob_matches(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] == '[') {
    const std::size_t close = pattern.find(']', 2);
    if (close != std::string_view::npos) {
      const std::string_view set = pattern.substr(1, close - 1);
      const bool negated = set.starts_with('!') || set.starts_with('^');
      const bool in_set = set.substr(negated ? 1 : 0).find(name[0]) != std::string_view::npos;
      return in_set != negated && glob_matches(pattern.substr(close + 1), name.substr(1));
    }
  }
  return (pattern[0] == '?' || pattern[0] == name[0]) &&
         glob_matches(pattern.substr(1), name.substr(1));
}

// True when a component of the glob `path` may match "..", as `.*` does in most shells: the
// path may then lead above the folder it names.
bool glob_may_climb(std::string_view path) {
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view component = path.substr(at, end - at);
    if (component.starts_with('.') && component != ".." && glob_matches(component, "..")) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<fs::path> resolved_path(const ShellWord& word, const CheckContext& context) {
  if (word.expands || word.raw.starts_with('~')) return std::nullopt;
  if (word.pattern && glob_may_climb(word.value)) return std::nullopt;
  return resolved_path(word.value, context);
}

std::optional<fs::path> resolved_path(std::string_view path, const CheckContext& context) {
  if (path.starts_with('~')) return std::nullopt;
  const fs::path given(path);
  if (given.is_absolute()) return given.lexically_normal();
  if (!context.folder) return std::nullopt;
  return (*context.folder / given).lexically_normal();
}

Spot spot_of(const ShellWord& word, const CheckContext& context, bool folder) {
  return {resolved_path(word, context), folder};
}

Spot spot_of(std::string_view path, const CheckContext& context, bool folder) {
  return {resolved_path(path, context), folder};
}

bool names_another_host(std::string_view path) {
  const std::size_t colon = path.find(':');
  return colon != std::string_view::npos &&
         path.substr(0, colon).find('/') == std::string_view::npos;
}

void change_folder(std::string_view name, std::span<const ShellWord> args, CheckContext& context) {
  const std::vector<const ShellWord*> targets = operands(args, "");
  // `pushd DIR` moves as `cd DIR`; `pushd +N` and popd go to a stack entry.
  const bool stack_entry =
      name == "popd" ||
      (name == "pushd" && !targets.empty() &&
       (targets[0]->value.starts_with('+') || targets[0]->value.starts_with('-')));
  if (stack_entry || targets.size() != 1 || targets[0]->expands ||
      targets[0]->raw.starts_with('~') || targets[0]->value == "-") {
    context.folder.reset();  // home, the previous folder, a stack entry: somewhere unknown
    return;
  }
  const fs::path target(targets[0]->value);
  if (target.is_absolute()) {
    context.folder = target.lexically_normal();
  } else if (context.folder) {
    context.folder = (*context.folder / target).lexically_normal();
  }
}

}  // namespace quenlow::services::command_safety
