// GitHub's repository search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"

namespace quenlow::services::search {

// Returns an empty list when the request fails or when "/items" is not an array, so a caller can't
// tell a failure from a search without hits.
std::vector<SearchResult> search_github(const SearchClient& client, std::string_view query) {
  constexpr std::size_t kTaken = 5;
  // The query is encoded so that a "&" or "#" in it stays inside the value of "q": "c++ json" is
  // sent as "q=c%2B%2B+json".
  const auto answer = client.get_json(client.endpoints().github_api + "/search/repositories?q=" +
                                          encode_query(query) + "&per_page=5",
                                      {{"Accept", "application/vnd.github.v3+json"}});
  if (!answer) return {};
  // Points into `answer`, which must stay alive until the loop is done.
  const json::Value* items = array_at(*answer, "/items");
  if (items == nullptr) return {};

  std::vector<SearchResult> out;
  // The bound holds even if the answer carries more items than "per_page" asked for.
  for (std::size_t i = 0; i < items->size() && i < kTaken; ++i) {
    // A null or missing description reads as "", so such a repository is kept with an empty
    // snippet.
    const json::Value& item = (*items)[i];
    // A repository without a page address stays; the merge drops it.
    out.push_back({.title = member_text(item, "full_name"),
                   .url = member_text(item, "html_url"),
                   .snippet = member_text(item, "description"),
                   .source = "GitHub"});
  }
  return out;
}

}  // namespace quenlow::services::search
