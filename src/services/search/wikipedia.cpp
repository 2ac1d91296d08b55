// Wikipedia's search interface, per language edition.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "services/search/web_sources.h"

namespace quenlow::services::search {
namespace {

// Every occurrence of `from` removed.
std::string remove_all(std::string text, std::string_view from) {
  // The search resumes at the erased spot, so neighbouring occurrences are found too, but one
  // formed by joining text across that spot is not: removing "ab" from "aabb" leaves "ab". `from`
  // must not be empty, since it would match at the same place for ever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.erase(at, from.size());
  }
  return text;
}

}  // namespace

std::vector<SearchResult> search_wikipedia(const SearchClient& client, std::string_view query,
                                           std::string_view language) {
  constexpr std::size_t kTaken = 5;
  const auto answer =
      client.get_json(with_language(client.endpoints().wikipedia_api, language) +
                      "/w/api.php?action=query&list=search&srsearch=" + encode_query(query) +
                      "&format=json&srlimit=5");
  // A request without an answer and an answer without the hits array both end as an empty list, so
  // the caller cannot tell them from a search with no hits.
  if (!answer) return {};
  const json::Value* hits = array_at(*answer, "/query/search");
  if (hits == nullptr) return {};

  const std::string site = with_language(client.endpoints().wikipedia_site, language);
  const std::string label = "Wikipedia(" + std::string(language) + ")";
  std::vector<SearchResult> out;
  for (std::size_t i = 0; i < hits->size() && i < kTaken; ++i) {
    const json::Value& hit = (*hits)[i];
    std::string title = member_text(hit, "title");
    // The link needs its own copy: the title keeps its spaces for display and is moved away below,
    // while the page name gets underscores, so "Alan Turing" links to "/wiki/Alan_Turing".
    std::string page = title;
    for (char& c : page) {
      if (c == ' ') c = '_';
    }
    const std::string snippet = remove_all(
        remove_all(member_text(hit, "snippet"), "<span class=\"searchmatch\">"), "</span>");
    out.push_back({.title = std::move(title),
                   .url = site + "/wiki/" + page,
                   .snippet = snippet,
                   .source = label});
  }
  return out;
}

}  // namespace quenlow::services::search
