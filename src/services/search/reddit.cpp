// Reddit's search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

std::vector<SearchResult> search_reddit(const SearchClient& client, std::string_view query) {
  constexpr std::size_t kTaken = 5;
  constexpr std::size_t kSnippetChars = 200;
  // The "User-Agent" given here replaces the client's desktop one for this request.
  const auto answer = client.get_json(
      client.endpoints().reddit + "/search.json?q=" + encode_query(query) + "&limit=5",
      {{"User-Agent", "Quenlow/0.1"}});
  if (!answer) return {};
  const json::Value* children = array_at(*answer, "/data/children");
  if (children == nullptr) return {};

  // A null value used for entries without "data". It lives outside the loop because `post` may
  // refer to it.
  const json::Value missing;
  std::vector<SearchResult> out;
  // Holds the result to five even if the answer carries more than "limit" asked for.
  for (std::size_t i = 0; i < children->size() && i < kTaken; ++i) {
    const json::Value* data = json::find_member((*children)[i], "data");
    // An entry without "data" is not skipped: it gives a result with an empty title and snippet.
    const json::Value& post = data != nullptr ? *data : missing;
    // "permalink" is joined directly to the site's address, so "/r/x/1" becomes the site followed
    // by "/r/x/1". The post's text is cut to 200 characters.
    out.push_back({.title = member_text(post, "title"),
                   .url = client.endpoints().reddit_site + member_text(post, "permalink"),
                   .snippet = first_chars(member_text(post, "selftext"), kSnippetChars),
                   .source = "Reddit"});
  }
  return out;
}

}  // namespace quenlow::services::search
