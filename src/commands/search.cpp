#include "commands/search.h"

#include <vector>

#include "app/command/command.h"
#include "records/command_results.h"

namespace quenlow::commands::search {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::vector<records::SearchResult>(const WebSearchArgs&)>("web_search",
                                                                           app::kAsync),
    app::planned<std::vector<records::ImageSearchResult>(const ImageSearchArgs&)>(
        "image_search_cmd", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::search
