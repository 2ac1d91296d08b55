// The policy: what a line does, weighed once against where it runs. The checks say what each
// call reads, writes, removes, runs or changes; only here is a path compared with the working
// folder.
#include "services/command_safety/policy.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace quenlow::services::command_safety {
namespace {

namespace fs = std::filesystem;

// Scratch folders whose files belong to nobody's work.
constexpr std::array<std::string_view, 3> kTemporaryFolders = {"/tmp", "/var/tmp", "/dev/shm"};
// Files whose writing destroys nothing.
constexpr std::array<std::string_view, 5> kSinks = {"/dev/null", "/dev/stdout", "/dev/stderr",
                                                    "/dev/tty", "/dev/zero"};

// `path` lexically normal as text, without a trailing "/" (paths are compared as text, which
// costs far less than comparing their components).
std::string normal_text(std::string_view path) {
  std::string text(path);
  if (text.find("/.") != std::string::npos || text.find("//") != std::string::npos ||
      text.starts_with('.')) {
    text = fs::path(text).lexically_normal().native();
  }
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// True when the normal text `path` names something strictly below the normal text `folder`.
bool is_below_text(std::string_view path, std::string_view folder) {
  if (folder.empty() || folder == ".") return false;
  if (folder == "/") return path.size() > 1 && path.starts_with('/');
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// A scratch folder holds nobody's work unless the working folder `root` itself lies in it: then
// its other entries (the folders beside the working folder) may be someone's work too. With
// `itself`, the scratch folder counts as well as what lies below it. Both are normal texts.
bool is_scratch(std::string_view path, std::string_view root, bool itself) {
  const auto scratch = std::find_if(
      kTemporaryFolders.begin(), kTemporaryFolders.end(), [&](std::string_view folder) {
        return is_below_text(path, folder) || (itself && path == folder);
      });
  return scratch != kTemporaryFolders.end() && !is_below_text(root, *scratch);
}

bool is_sink(std::string_view path) {
  return std::find(kSinks.begin(), kSinks.end(), path) != kSinks.end() ||
         path.starts_with("/dev/fd/") || path.starts_with("/proc/self/fd/");
}

}  // namespace

bool lands_outside(const Spot& spot, EffectKind kind, const CommandPlace& place) {
  if (!spot.path) return true;
  const fs::path& path = *spot.path;
  const std::string text = normal_text(path.native());
  const std::string root = normal_text(place.working_dir.empty() ? place.cwd : place.working_dir);
  const bool writes = kind == EffectKind::kWrites || kind == EffectKind::kAppends ||
                      kind == EffectKind::kActsIn || kind == EffectKind::kUnknown;
  if (spot.folder) {
    if (text.empty() || text == "." || (!root.empty() && text == root)) return false;
    // Work that lands in a scratch folder itself (`cd /tmp && …`, `cp x /tmp`) stays there.
    if (writes && is_scratch(text, root, true)) return false;
  }
  if (writes && is_sink(path.native())) return false;
  if (kind != EffectKind::kRuns && is_scratch(text, root, false)) return false;
  if (path.is_absolute()) return !is_below_text(text, root);
  // Relative to an unnamed working folder: inside unless it climbs out of it.
  return text.empty() || text == ".." || text.starts_with("../");
}

bool asks(const Effect& effect, const CommandPlace& place) {
  if (!on_path(effect.kind)) return true;
  if (effect.kind == EffectKind::kReads) return false;
  return lands_outside(effect.spot, effect.kind, place);
}

std::optional<Finding> decide(std::span<const Effect> effects, const CommandPlace& place) {
  const auto asking =
      std::find_if(effects.begin(), effects.end(), [&](const Effect& e) { return asks(e, place); });
  if (asking == effects.end()) return std::nullopt;
  return Finding{asking->reason, asking->words};
}

std::string_view to_string(EffectKind kind) {
  switch (kind) {
    case EffectKind::kReads:
      return "reads";
    case EffectKind::kWrites:
      return "writes";
    case EffectKind::kAppends:
      return "appends";
    case EffectKind::kReplaces:
      return "replaces";
    case EffectKind::kRemoves:
      return "removes";
    case EffectKind::kMoves:
      return "moves";
    case EffectKind::kSetsAttributes:
      return "sets attributes";
    case EffectKind::kRuns:
      return "runs";
    case EffectKind::kActsIn:
      return "acts in";
    case EffectKind::kUnknown:
      return "unknown use";
    case EffectKind::kChangesSystem:
      return "changes the system";
    case EffectKind::kHandsOn:
      return "hands on";
    case EffectKind::kRunsUnseen:
      return "runs unseen code";
    case EffectKind::kDestroys:
      return "destroys";
  }
  return "?";
}

}  // namespace quenlow::services::command_safety
