#include "host/plugins/plugin_router.h"

#include <exception>
#include <string_view>

#include "host/plugins/plugin_commands.h"

namespace quenlow::host::plugins {

namespace {

constexpr std::string_view kPluginCommandPrefix = "plugin:";

const PluginCommandSpec* find_command(std::string_view name) {
  for (const PluginCommandSpec& spec : plugin_commands()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace

PluginRouter::PluginRouter(PluginTarget& target, PluginSettings settings,
                           const CommandGrantTable& table)
    : target_(target), settings_(std::move(settings)), table_(table) {}

bool PluginRouter::handle(Call& call) {
  if (!call.command.starts_with(kPluginCommandPrefix)) return false;
  std::lock_guard lock(mutex_);
  if (auto refused = refusal(table_, call.command, call.origin.window, call.origin.trusted)) {
    call.resolver.reject(*refused);
    return true;
  }
  const PluginCommandSpec* spec = find_command(call.command);
  if (!spec) {
    call.resolver.reject(not_found_text(command_part(call.command)));
    return true;
  }
  try {
    PluginContext context{target_, settings_, call.origin.window};
    spec->run(context, call);
  } catch (const std::exception& error) {
    call.resolver.reject(error.what());
  }
  return true;
}

}  // namespace quenlow::host::plugins
