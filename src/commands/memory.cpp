#include "commands/memory.h"

#include <string>

#include "app/command/command.h"

namespace quenlow::commands::memory {

constexpr app::CommandSpec kCommands[] = {
    app::planned<MemorySearchResults(const MemorySearchArgs&)>("memory_search_cmd", app::kAsync),
    app::planned<std::string(const MemoryGetArgs&)>("memory_get_cmd", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::memory
