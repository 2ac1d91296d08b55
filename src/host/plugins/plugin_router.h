// The plugin commands a page sends through invoke ("plugin:window|minimize"): the grant check,
// then the command's row (plugin_commands.h), which reads the arguments into records and acts on
// the host's windows and desktop. Knows no platform; each host implements PluginTarget.
#pragma once

#include <mutex>

#include "host/call.h"
#include "host/plugins/grant_table.h"
#include "host/plugins/plugin_command.h"
#include "host/plugins/plugin_target.h"

namespace quenlow::host::plugins {

class PluginRouter {
 public:
  // `target` and `table` must outlive the router.
  PluginRouter(PluginTarget& target, PluginSettings settings,
               const CommandGrantTable& table = CommandGrantTable::builtin());

  // False for an application command: `call` is left untouched. True for a plugin command: the
  // call is answered, now or when its dialog closes; a granted command without a row answers
  // "Command {command} not found". Any of the host's delivering threads: plugin calls are taken
  // one at a time, whichever thread delivers them.
  bool handle(Call& call);

 private:
  PluginTarget& target_;
  PluginSettings settings_;
  const CommandGrantTable& table_;
  std::mutex mutex_;  // held while a plugin call acts on the target
};

}  // namespace quenlow::host::plugins
