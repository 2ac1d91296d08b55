// Semantic Scholar's paper search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

Papers search_semantic_scholar(const SearchClient& client, std::string_view query) {
  // The service returns the members named in "fields", so a member read below must be listed there
  // too. The limit of 6 matches kItemsExamined.
  const auto answer = client.get_json(
      client.endpoints().semantic_scholar + "/graph/v1/paper/search?query=" + encode_query(query) +
      "&limit=6&fields=title,abstract,year,authors,citationCount,venue,externalIds,url");
  return read_items(answer, "/data", [&](const json::Value& item) {
    std::optional<AcademicPaper> paper;
    std::optional<std::string> title = as_text(json::find_member(item, "title"));
    // Returning the still empty `paper` makes read_items skip this item.
    if (!usable(title)) return paper;
    std::vector<std::string> authors;
    if (const json::Value* list = json::find_member(item, "authors")) {
      authors = author_names(*list);
    }
    std::optional<std::string> year;
    // A year that is not a JSON integer is left unset: 2019 gives "2019", null gives none.
    if (auto value = as_integer(json::find_member(item, "year"))) year = std::to_string(*value);
    // A missing "url" becomes an empty string, whereas a missing venue, DOI, citation count or
    // abstract is passed on as none.
    paper = AcademicPaper::make(
        std::move(*title), member_text(item, "url"), "SemanticScholar", std::move(year),
        std::move(authors), as_text(json::find_member(item, "venue")),
        text_at(item, "/externalIds/DOI"), as_integer(json::find_member(item, "citationCount")),
        as_text(json::find_member(item, "abstract")));
    return paper;
  });
}

}  // namespace quenlow::services::search
