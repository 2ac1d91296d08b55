// DOAJ's article search; the query is a path segment here.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

Papers search_doaj(const SearchClient& client, std::string_view query) {
  const Endpoints& endpoints = client.endpoints();
  const auto answer = client.get_json(endpoints.doaj_api + "/api/search/articles/" +
                                      encode_query(query) + "?pageSize=6");
  return read_items(answer, "/results", [&](const json::Value& item) {
    std::optional<AcademicPaper> paper;
    // The bibliographic fields sit in this nested object, while the id used for the fallback link
    // belongs to the outer item.
    const json::Value* bibjson = json::find_member(item, "bibjson");
    if (bibjson == nullptr) return paper;
    std::optional<std::string> title = as_text(json::find_member(*bibjson, "title"));
    if (!usable(title)) return paper;
    std::string url = text_at(*bibjson, "/link/0/url")
                          .value_or(endpoints.doaj_site + "/article/" + member_text(item, "id"));
    std::vector<std::string> authors;
    if (const json::Value* list = json::find_member(*bibjson, "author")) {
      authors = author_names(*list);
    }
    // No DOI is passed, so merge_papers knows these papers by url alone and won't match one with
    // the same article from a source that gives its DOI.
    paper = AcademicPaper::make(std::move(*title), std::move(url), "DOAJ",
                                as_text(json::find_member(*bibjson, "year")), std::move(authors),
                                text_at(*bibjson, "/journal/title"), std::nullopt, std::nullopt,
                                std::nullopt);
    return paper;
  });
}

}  // namespace quenlow::services::search
