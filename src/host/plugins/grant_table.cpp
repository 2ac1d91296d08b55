/*
 * Resolves a capability's permission list into two maps, grants and denials, keyed by plugin
 * command. The constructor finds the manifest of each permission and add() expands default sets
 * recursively until it reaches single allow or deny entries. Lookups then only read the maps:
 * allows() consults denials before grants, and refusal() turns its answer into an error text. A
 * permission that cannot be resolved throws, so no partly filled table comes into use.
 */
#include "host/plugins/grant_table.h"

#include <algorithm>
#include <stdexcept>

namespace quenlow::host::plugins {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr int kMaxSetDepth = 8;

// Finds the manifest whose key, followed by ":", starts the identifier, and sets `name` to the
// rest. The longest key wins: with keys "core" and "core:window", "core:window:allow-minimize"
// gives the second and "allow-minimize". `name` is left alone when nothing matches.
const Manifest* manifest_of(std::span<const Manifest> manifests, std::string_view identifier,
                            std::string_view& name) {
  const Manifest* best = nullptr;
  for (const Manifest& manifest : manifests) {
    if (identifier.size() > manifest.key.size() && identifier.starts_with(manifest.key) &&
        identifier[manifest.key.size()] == ':' &&
        (!best || manifest.key.size() > best->key.size())) {
      best = &manifest;
    }
  }
  if (best) name = identifier.substr(best->key.size() + 1);
  return best;
}

// "allow-start-dragging" names start_dragging; the dialog's ask and confirm both mean message.
std::string command_of(std::string_view manifest, std::string_view hyphenated) {
  if (manifest == "dialog" && (hyphenated == "ask" || hyphenated == "confirm")) return "message";
  std::string command(hyphenated);
  std::replace(command.begin(), command.end(), '-', '_');
  return command;
}

// Call keys leave out the "core:" part: "core:window" with "start_dragging" becomes
// "plugin:window|start_dragging".
std::string key_of(std::string_view manifest, std::string_view command) {
  if (manifest.starts_with("core:")) manifest.remove_prefix(5);
  return std::string(kPluginPrefix) + std::string(manifest) + "|" + std::string(command);
}

}  // namespace

CommandGrantTable::CommandGrantTable(std::span<const Manifest> manifests,
                                     const Capability& capability) {
  for (std::string_view permission : capability.permissions) {
    std::string_view name;
    const Manifest* manifest = manifest_of(manifests, permission, name);
    if (!manifest) throw std::invalid_argument("unknown permission " + std::string(permission));
    add(manifest->key, name, capability, manifests, 0);
  }
}

void CommandGrantTable::add(std::string_view manifest_key, std::string_view permission,
                            const Capability& capability, std::span<const Manifest> manifests,
                            int depth) {
  // Ends the expansion of sets that contain each other, which would otherwise recurse without
  // limit.
  if (depth > kMaxSetDepth) throw std::invalid_argument("permission sets nest too deeply");
  // Always found: both callers pass a key taken from a manifest of this same span.
  auto manifest = std::find_if(manifests.begin(), manifests.end(),
                               [&](const Manifest& m) { return m.key == manifest_key; });
  if (permission == "default") {
    for (std::string_view member : manifest->default_set) {
      std::string_view name = member;
      const Manifest* owner = &*manifest;
      // A member with a colon names its own manifest; one without belongs to the set's manifest.
      if (member.find(':') != std::string_view::npos) {
        owner = manifest_of(manifests, member, name);
        if (!owner) throw std::invalid_argument("unknown permission " + std::string(member));
      }
      add(owner->key, name, capability, manifests, depth + 1);
    }
    return;
  }
  bool allow = permission.starts_with("allow-");
  if (!allow && !permission.starts_with("deny-")) {
    throw std::invalid_argument("unknown permission " + std::string(permission));
  }
  // 6 and 5 are the lengths of "allow-" and "deny-", so "allow-start-dragging" yields
  // "start_dragging".
  std::string command = command_of(manifest_key, permission.substr(allow ? 6 : 5));
  // A misspelt command fails here at construction instead of leaving a grant that no call could
  // match.
  if (std::find(manifest->commands.begin(), manifest->commands.end(), command) ==
      manifest->commands.end()) {
    throw std::invalid_argument("unknown permission " + std::string(manifest_key) + ":" +
                                std::string(permission));
  }
  // Labels are copied into strings, so the table does not depend on the capability's views. A
  // command reached twice gets two entries, which does not change what is allowed.
  CommandGrant grant{true, {capability.windows.begin(), capability.windows.end()}};
  std::sort(grant.windows.begin(), grant.windows.end());
  (allow ? grants_ : denied_)[key_of(manifest_key, command)].push_back(std::move(grant));
}

std::span<const CommandGrant> CommandGrantTable::grants(std::string_view key) const {
  auto found = grants_.find(key);
  if (found == grants_.end()) return {};
  return found->second;
}

bool CommandGrantTable::allows(std::string_view key, std::string_view label, bool local) const {
  auto matches = [&](const CommandGrant& grant) {
    return grant.local == local &&
           std::find(grant.windows.begin(), grant.windows.end(), label) != grant.windows.end();
  };
  // A denial overrides every grant of the command and ignores window labels: denied for one
  // window, it is refused in all. Entries are all made local, so a call from a remote page matches
  // no grant.
  if (auto denied = denied_.find(key); denied != denied_.end()) {
    if (std::any_of(denied->second.begin(), denied->second.end(),
                    [&](const CommandGrant& grant) { return grant.local == local; }))
      return false;
  }
  auto entries = grants(key);
  return std::any_of(entries.begin(), entries.end(), matches);
}

// Counts grants, not commands: a command granted twice adds two, and denials add nothing.
std::size_t CommandGrantTable::entry_count() const {
  std::size_t count = 0;
  for (const auto& [key, entries] : grants_) count += entries.size();
  return count;
}

// The views point into the map's keys, so they must not outlive the table.
std::vector<std::string_view> CommandGrantTable::keys() const {
  std::vector<std::string_view> out;
  out.reserve(grants_.size());
  for (const auto& [key, entries] : grants_) out.push_back(key);
  return out;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::optional<std::string> refusal(const CommandGrantTable& table, std::string_view command,
                                   std::string_view label, bool local) {
  // The prefix alone separates the two kinds of command, so an application command never reaches
  // the table.
  if (!command.starts_with(kPluginPrefix)) {
    // Application commands: any window, own pages only.
    if (local) return std::nullopt;
    return not_allowed_text(command);
  }
  if (table.allows(command, label, local)) return std::nullopt;
  return not_allowed_text(command);
}

}  // namespace quenlow::host::plugins
