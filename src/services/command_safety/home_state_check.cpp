// What tools keep for the user outside every project: caches, local repositories, build output
// bases, settings files and the global package prefix. A use that clears or rewrites that state
// changes it where a variable or option before the call puts it (a path given to the tool),
// else in the home folder (HOME=… names that) or wherever the tool keeps it: outside the
// working folder. Read-only uses (listing, verifying) and the project's own state are no row.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/option_words.h"
#include "support/text/case_map.h"

namespace quenlow::services::command_safety {
namespace {

// A use of a tool that changes its state kept for the user.
struct ToolState {
  std::string_view names;  // programs, blank-separated
  // Operands the call holds in this order, each a "|"-separated choice; "$": no operand after.
  std::string_view use;
  EffectKind kind;         // what the use does to the state
  std::string_view place;  // where it lies below the home folder; empty: not in it
  // Variables whose value names it (NAME, or NAME/below for a folder below the value).
  std::string_view variables = {};
  std::string_view options = {};  // options whose value names it
  std::string_view needs = {};    // options of which the use needs one (`clean --expunge`)
  EffectClass reason = EffectClass::kOutsidePath;  // the class when nothing names where it lies
};

constexpr auto kToolStates = std::to_array<ToolState>({
    {.names = "npm",
     .use = "cache clean|rm|clear",
     .kind = EffectKind::kRemoves,
     .place = ".npm",
     .variables = "npm_config_cache NPM_CONFIG_CACHE",
     .options = "--cache"},
    {.names = "npm pnpm",
     .use = "link|ln $",
     .kind = EffectKind::kActsIn,
     .place = {},
     .variables = "npm_config_prefix NPM_CONFIG_PREFIX",
     .options = "--prefix",
     .reason = EffectClass::kSystem},
    {.names = "yarn",
     .use = "cache clean",
     .kind = EffectKind::kRemoves,
     .place = ".cache/yarn",
     .variables = "YARN_CACHE_FOLDER XDG_CACHE_HOME/yarn",
     .options = "--cache-folder"},
    {.names = "pnpm",
     .use = "store prune",
     .kind = EffectKind::kRemoves,
     .place = ".local/share/pnpm/store",
     .variables = "npm_config_store_dir XDG_DATA_HOME/pnpm/store",
     .options = "--store-dir"},
    {.names = "bazel bazelisk",
     .use = "clean",
     .kind = EffectKind::kRemoves,
     .place = ".cache/bazel",
     .options = "--output_base --output_user_root",
     .needs = "--expunge --expunge_async"},
    {.names = "mvn mvnw",
     .use = "dependency:purge-local-repository",
     .kind = EffectKind::kRemoves,
     .place = ".m2/repository",
     .options = "-Dmaven.repo.local"},
});

// True when the call's operands hold the row's use, with one of the options it needs.
bool holds_use(const ToolState& row, std::span<const ShellWord> args) {
  const bool needed = row.needs.empty() || std::ranges::any_of(args, [&](const ShellWord& arg) {
                        return names_one(row.needs, arg.value);
                      });
  if (!needed) return false;
  const std::vector<const ShellWord*> words = operands(args, "");
  const std::vector<std::string_view> use = split_list(row.use, ' ');
  for (std::size_t start = 0; start + use.size() <= words.size() + 1; ++start) {
    std::size_t matched = 0;
    while (matched < use.size()) {
      const std::size_t at = start + matched;
      const std::vector<std::string_view> choices = split_list(use[matched], '|');
      const bool ends = at == words.size() && std::ranges::find(choices, "$") != choices.end();
      if (!ends &&
          (at >= words.size() || std::ranges::find(choices, words[at]->value) == choices.end())) {
        break;
      }
      ++matched;
    }
    if (matched == use.size()) return true;
  }
  return false;
}

// Where the state lies, as a folder or file the call names: the last value of its options,
// else of its variables; none when the call names none.
std::vector<ShellWord> named_places(const ToolState& row, const ProgramCall& call) {
  std::vector<ShellWord> places = named_option_values(row.options, call.args);
  if (!places.empty()) return {places.back()};
  for (const std::string_view variable : split_list(row.variables, ' ')) {
    const std::size_t slash = variable.find('/');
    const std::optional<ShellWord> value = assigned(call.prefix, variable.substr(0, slash));
    if (!value) continue;
    if (slash != std::string_view::npos) {
      const std::string below(variable.substr(slash));
      return {ShellWord{value->raw + below, value->value + below, value->expands, value->pattern}};
    }
    for (const std::string_view path : split_list(value->value, ':')) {
      places.push_back({std::string(path), std::string(path), value->expands, value->pattern});
    }
    return places;
  }
  return places;
}

}  // namespace

Report home_state_effects(const ProgramCall& call) {
  static const RowIndex<ToolState> kIndex = index_by_names<ToolState>(kToolStates);
  Effects effects;
  for (const ToolState* entry : rows_named(kIndex, call.lower_name)) {
    const ToolState& row = *entry;
    if (!holds_use(row, call.args)) continue;
    const std::vector<ShellWord> places = named_places(row, call);
    for (const ShellWord& place : places) effects.push_back(call.on_folder(row.kind, place));
    if (places.empty()) {
      effects.push_back(row.place.empty() ? call.does(EffectKind::kChangesSystem, row.reason)
                                          : call.in_home(row.kind, row.place, row.reason));
    }
  }
  return partly(std::move(effects));
}

}  // namespace quenlow::services::command_safety
