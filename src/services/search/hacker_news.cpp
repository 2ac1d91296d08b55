// Hacker News search (run by Algolia), linked to the item pages of the Hacker News site.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

std::vector<SearchResult> search_hacker_news(const SearchClient& client, std::string_view query) {
  constexpr std::size_t kTaken = 5;
  constexpr std::size_t kSnippetChars = 200;
  const auto answer =
      client.get_json(client.endpoints().hacker_news_search +
                      "/api/v1/search?query=" + encode_query(query) + "&hitsPerPage=5");
  if (!answer) return {};
  const json::Value* hits = array_at(*answer, "/hits");
  if (hits == nullptr) return {};

  std::vector<SearchResult> out;
  for (std::size_t i = 0; i < hits->size() && i < kTaken; ++i) {
    const json::Value& hit = (*hits)[i];
    // A story's text when the hit has the member at all (null included), else a comment's.
    const char* snippet_key = json::find_member(hit, "story_text") ? "story_text" : "comment_text";
    out.push_back(
        {.title = member_text(hit, "title"),
         .url = client.endpoints().hacker_news_site + "/item?id=" + member_text(hit, "objectID"),
         .snippet = first_chars(member_text(hit, snippet_key), kSnippetChars),
         .source = "HackerNews"});
  }
  return out;
}

}  // namespace quenlow::services::search
