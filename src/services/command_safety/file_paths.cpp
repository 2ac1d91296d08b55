// Where the file operands of a line lead, as lexically normal paths, and the folder a `cd` moves
// relative paths to. Paths are read lexically, never looked up; a glob that may match ".."
// (`.*`) leads somewhere unknown. Whether a path lies outside the working folder is the
// policy's to say.
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"

namespace quenlow::services::command_safety {
namespace {

namespace fs = std::filesystem;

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

// `path` with a link the line made at its start put in place by where the link leads (none: not
// known); links to links are followed a few steps.
std::optional<fs::path> through_links(fs::path path, const Links& links) {
  for (int step = 0; step < 8 && !links.empty(); ++step) {
    const auto link = std::ranges::find_if(links, [&](const auto& entry) {
      const auto [end, _] =
          std::mismatch(entry.first.begin(), entry.first.end(), path.begin(), path.end());
      return end == entry.first.end();
    });
    if (link == links.end()) return path;
    if (!link->second) return std::nullopt;
    const fs::path rest = path.lexically_relative(link->first);
    path = rest == "." ? *link->second : (*link->second / rest).lexically_normal();
  }
  return path;
}

// Where `cd`'s or pushd's operand `target` leads from the folder `context` stands in: the folder
// before the last move for "-" and $OLDPWD; none where only the shell knows.
std::optional<fs::path> folder_after(const ShellWord& target, const CheckContext& context) {
  if (target.value == "-" || target.raw == "$OLDPWD" || target.raw == "\"$OLDPWD\"" ||
      target.raw == "${OLDPWD}" || target.raw == "\"${OLDPWD}\"") {
    return context.previous_folder;
  }
  if (target.expands || target.raw.starts_with('~')) return std::nullopt;
  const fs::path path(target.value);
  if (path.is_absolute()) return path.lexically_normal();
  if (!context.folder) return std::nullopt;
  return (*context.folder / path).lexically_normal();
}

// True when the substitution `raw` (`$(ls *.py)`, `$(git ls-files)`, `$(find . -name '*.c')`)
// only lists names below the folder it runs in: every name it prints lies there.
bool lists_names_below(std::string_view raw) {
  if (raw.starts_with('"') && raw.ends_with('"') && raw.size() >= 2) {
    raw = raw.substr(1, raw.size() - 2);
  }
  if (raw.starts_with("$(") && raw.ends_with(')')) {
    raw = raw.substr(2, raw.size() - 3);
  } else if (raw.size() >= 2 && raw.starts_with('`') && raw.ends_with('`')) {
    raw = raw.substr(1, raw.size() - 2);
  } else {
    return false;
  }
  if (raw.find_first_of("$`;&|<>()~\\\n") != std::string_view::npos) return false;
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t end = std::min(raw.find(' ', at), raw.size());
    if (end > at) words.push_back(raw.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return false;
  const bool lister = words[0] == "ls" || words[0] == "find" || words[0] == "fd" ||
                      (words[0] == "git" && words.size() > 1 && words[1] == "ls-files");
  if (!lister) return false;
  return std::ranges::none_of(words, [](std::string_view word) {
    const std::string_view bare = word.substr(
        word.find_first_not_of("'\"") == std::string_view::npos ? 0
                                                                : word.find_first_not_of("'\""));
    return bare.starts_with('/') || bare.starts_with("..") ||
           bare.find("/..") != std::string_view::npos || bare == "-L" || bare == "-follow";
  });
}

}  // namespace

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

std::optional<fs::path> resolved_path(const ShellWord& word, const CheckContext& context) {
  if (word.expands && lists_names_below(word.raw) && context.folder) {
    return through_links(*context.folder, *context.links);  // names below the folder
  }
  if (word.expands || word.raw.starts_with('~')) return std::nullopt;
  if (word.pattern && glob_may_climb(word.value)) return std::nullopt;
  return resolved_path(word.value, context);
}

std::optional<fs::path> resolved_path(std::string_view path, const CheckContext& context) {
  if (path.starts_with('~')) return std::nullopt;
  const fs::path given(path);
  if (given.is_absolute()) return through_links(given.lexically_normal(), *context.links);
  if (!context.folder) return std::nullopt;
  return through_links((*context.folder / given).lexically_normal(), *context.links);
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
  std::optional<fs::path> next;  // home, a stack entry (`pushd +1`): somewhere unknown
  if (name == "popd") {
    if (targets.empty() && !context.folder_stack.empty()) {
      next = context.folder_stack.back();
      context.folder_stack.pop_back();
    } else {
      context.folder_stack.clear();
    }
  } else if (targets.size() == 1) {
    const std::string_view target = targets[0]->value;
    const bool stack_entry =
        name == "pushd" && target != "-" && (target.starts_with('+') || target.starts_with('-'));
    if (!stack_entry) next = folder_after(*targets[0], context);
  }
  if (name == "pushd") context.folder_stack.push_back(context.folder);
  context.previous_folder = std::exchange(context.folder, next);
}

void note_link(const std::optional<fs::path>& link, const std::optional<std::string>& target,
               LinkKind kind, CheckContext& context) {
  if (!link) return;
  std::optional<fs::path> leads;
  if (target && !target->empty() && !target->starts_with('~')) {
    const fs::path given(*target);
    if (given.is_absolute()) {
      leads = given.lexically_normal();
    } else if (kind == LinkKind::kSymbolic) {
      leads = (link->parent_path() / given).lexically_normal();
    } else {
      leads = resolved_path(*target, context);
    }
  }
  (*context.links)[*link] = leads ? through_links(*leads, *context.links) : std::nullopt;
}

}  // namespace quenlow::services::command_safety
