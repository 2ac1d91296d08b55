#include "commands/search.h"

#include <vector>

#include "core/command.h"
#include "records/command_results.h"

namespace quenlow::commands::search {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::vector<records::SearchResult>(const WebSearchArgs&)>("web_search",
                                                                            core::kAsync),
    core::planned<std::vector<records::ImageSearchResult>(const ImageSearchArgs&)>(
        "image_search_cmd", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::search
