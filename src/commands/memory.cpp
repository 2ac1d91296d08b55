#include "commands/memory.h"

#include <string>

#include "core/command.h"

namespace quenlow::commands::memory {

constexpr core::CommandSpec kCommands[] = {
    core::planned<MemorySearchResults(const MemorySearchArgs&)>("memory_search_cmd", core::kAsync),
    core::planned<std::string(const MemoryGetArgs&)>("memory_get_cmd", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::memory
