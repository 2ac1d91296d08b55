// Which window may call which plugin command. The grants are resolved once from the
// application's capability (its windows and permission list) against the permission manifests
// of the plugins; application commands need no grant. Read-only after construction, so any
// thread may look up.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::host::plugins {

// One grant of a command: for pages of the application's own origin, in the windows whose label
// equals one of `windows` (sorted; no wildcards are used).
struct CommandGrant {
  bool local = true;
  std::vector<std::string> windows;
};

// A plugin's permission manifest: the commands its "allow-…"/"deny-…" permissions name, and
// the members of its default set (a local permission "allow-x" or a qualified set
// "core:path:default").
struct Manifest {
  std::string_view key;  // "core:window", "dialog"
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_set;
};

// The application's capability: the windows it covers and the permissions it lists.
struct Capability {
  std::vector<std::string_view> windows;
  std::vector<std::string_view> permissions;
};

class CommandGrantTable {
 public:
  // Expands every permission of `capability` (sets recursively) into one grant per reached
  // command. Throws std::invalid_argument for a permission that no manifest holds.
  CommandGrantTable(std::span<const Manifest> manifests, const Capability& capability);

  // The program's table: the built-in manifests and the capability of its three windows.
  static const CommandGrantTable& builtin();

  // The grants under a command key ("plugin:window|minimize"); empty when none.
  std::span<const CommandGrant> grants(std::string_view key) const;
  // True when the window `label` may call `key` from a page of the own origin (`local`), or,
  // for a remote page, when a remote grant exists.
  bool allows(std::string_view key, std::string_view label, bool local) const;

  std::size_t key_count() const { return grants_.size(); }
  std::size_t entry_count() const;
  // Every key, sorted.
  std::vector<std::string_view> keys() const;

 private:
  void add(std::string_view manifest, std::string_view permission, const Capability& capability,
           std::span<const Manifest> manifests, int depth);

  std::map<std::string, std::vector<CommandGrant>, std::less<>> grants_;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_;
};

// The built-in permission manifests and the program's capability.
std::span<const Manifest> builtin_manifests();
const Capability& builtin_capability();

// "Command {command} not allowed by ACL".
std::string not_allowed_text(std::string_view command);

// The refusal of a call of `command` from window `label` (a page of the own origin when
// `local`): none when it may go on. Plugin commands need a grant; application commands need
// only a local page.
std::optional<std::string> refusal(const CommandGrantTable& table, std::string_view command,
                                   std::string_view label, bool local);

}  // namespace quenlow::host::plugins
