/*
 * Passes the arguments of the two memory commands on to the memory services and fills in the
 * default hit limit.
 */
#include "commands/memory.h"

#include <string>

#include "core/command.h"
#include "services/memory/memory_range.h"
#include "services/memory/memory_search.h"

namespace quenlow::commands::memory {

namespace {

constexpr std::uint32_t kDefaultLimit = 5;

}  // namespace

MemorySearchResults memory_search_cmd(const MemorySearchArgs& args) {
  // Only a missing limit becomes 5; an explicit 0 is handed on as 0.
  return {services::memory::search_memory(args.query, std::filesystem::path(args.workspace_dir),
                                          args.limit.value_or(kDefaultLimit))};
}

std::string memory_get_cmd(const MemoryGetArgs& args) {
  // Missing bounds are passed on as empty optionals, so the service settles the range.
  return services::memory::read_memory_range(args.file, args.start_line, args.end_line);
}

namespace {

constexpr core::CommandSpec kCommands[] = {
    core::command<&memory_search_cmd>("memory_search_cmd", core::kAsync),
    core::command<&memory_get_cmd>("memory_get_cmd", core::kAsync),
};

}  // namespace

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::memory
