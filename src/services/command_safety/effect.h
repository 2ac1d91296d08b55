// What a command line does, as the checks of its programs report it: one call reads, writes,
// removes or runs a path, works in a folder, changes the machine or hands work on. The policy
// (policy.h) decides from all of it. Internal to the module.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {

enum class EffectKind {
  // On a path; the policy weighs where the path leads.
  kReads,           // reads the file or folder
  kWrites,          // writes the file's content: creates, overwrites or truncates it
  kAppends,         // adds to the end of the file
  kReplaces,        // puts another entry in the path's place: a copy, move or link onto it
  kRemoves,         // removes the entry
  kMoves,           // takes the entry away to another place: the source of a move
  kSetsAttributes,  // changes the entry's owner, group, mode, access list or attributes
  kRuns,            // runs the file as code: a script, a program, a file a runner loads
  kActsIn,          // works in the folder: what it builds, installs, fetches or cleans lands there
  kUnknown,         // is given the path in a use that no row of the program names
  // On no path; they ask wherever the call runs.
  kChangesSystem,  // changes the machine rather than files
  kHandsOn,        // hands work on to another runner that the line does not show
  kRunsUnseen,     // runs code the line does not show: fed, expanded, sourced or written unseen
  kDestroys,       // destroys wherever it acts: a listed program, a destructive option or verb
};

// The effect's name as the debug log prints it ("writes").
std::string_view to_string(EffectKind kind);

// True for the effects that name a path.
constexpr bool on_path(EffectKind kind) {
  return kind <= EffectKind::kUnknown;
}

// Where a path effect lands.
struct Spot {
  // Lexically normal, relative to an unnamed working folder when that has no name; none when
  // only the shell knows (an expansion, "~", a folder a `cd` made unknown).
  std::optional<std::filesystem::path> path;
  // The path may name a folder that work lands in (a copy's destination, a folder a program
  // works in): the working folder itself and a scratch folder itself then count as inside.
  bool folder = false;
};

struct Effect {
  EffectKind kind;
  EffectClass reason;  // the class of the finding when the effect asks
  std::string words;   // the words that showed it
  Spot spot = {};      // for the effects on a path
};

using Effects = std::vector<Effect>;

// An effect on no path.
inline Effect effect(EffectKind kind, EffectClass reason, std::string words) {
  return {.kind = kind, .reason = reason, .words = std::move(words)};
}

// Appends `more` to `effects`.
inline void append(Effects& effects, Effects more) {
  if (effects.empty()) {
    effects = std::move(more);
    return;
  }
  effects.insert(effects.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
}

// What one program check reports of a call: nothing when the program is none of its own; else
// the effects it found, and that it knows the use, so that the call's words it gives no effect
// only name what the program reads.
struct Report {
  bool known = false;
  Effects effects = {};

  void add(Effect effect) { effects.push_back(std::move(effect)); }
  void add(Effects more) { append(effects, std::move(more)); }
};

// Not the check's program: the checks after and the general rule judge it.
inline Report not_known() {
  return {};
}
// A use the check knows, with `effects`: its other words are read at most.
inline Report known(Effects effects = {}) {
  return {.known = true, .effects = std::move(effects)};
}
// Effects the check found of a program whose other words it leaves to the general rule.
inline Report partly(Effects effects) {
  return {.known = false, .effects = std::move(effects)};
}

}  // namespace quenlow::services::command_safety
