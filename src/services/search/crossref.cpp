// Crossref's works search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

Papers search_crossref(const SearchClient& client, std::string_view query) {
  const Endpoints& endpoints = client.endpoints();
  const auto answer =
      client.get_json(endpoints.crossref + "/works?query=" + encode_query(query) +
                      "&rows=6&select=title,DOI,author,container-title,published,URL,abstract");
  // The answer is passed on unchecked, so a failed request is left to read_items to handle.
  return read_items(answer, "/message/items", [&](const json::Value& item) {
    // Returning this while it is still empty drops the item. The early exits return the variable
    // rather than std::nullopt because the lambda's return type is deduced and must be the same at
    // every return.
    std::optional<AcademicPaper> paper;
    const json::Value* titles = json::find_member(item, "title");
    // The title comes as an array, of which the first entry is used. The emptiness check must come
    // first, as indexing an empty constant array is undefined.
    if (titles == nullptr || !titles->is_array() || titles->empty()) return paper;
    std::optional<std::string> title = as_text(&(*titles)[0]);
    if (!usable(title)) return paper;

    std::optional<std::string> doi = as_text(json::find_member(item, "DOI"));
    std::string url = as_text(json::find_member(item, "URL"))
                          .value_or(endpoints.doi_resolver + "/" + doi.value_or(""));
    std::vector<std::string> authors;
    if (const json::Value* list = json::find_member(item, "author"); list && list->is_array()) {
      for (const json::Value& author : *list) {
        // An author without a usable name is left out, and the others keep their order.
        if (auto name = format_author_name(author)) authors.push_back(std::move(*name));
      }
    }
    std::optional<std::string> venue;
    if (const json::Value* containers = json::find_member(item, "container-title");
        containers && containers->is_array() && !containers->empty()) {
      venue = as_text(&(*containers)[0]);
    }
    std::optional<std::string> year;
    // The date is an array of arrays, so [[2020, 5, 1]] gives 2020. A missing or non-integer year
    // leaves the field unset and the paper is still kept.
    if (auto value = as_integer(json::find_pointer(item, "/published/date-parts/0/0"))) {
      year = std::to_string(*value);
    }
    paper = AcademicPaper::make(std::move(*title), std::move(url), "CrossRef", std::move(year),
                                std::move(authors), std::move(venue), std::move(doi), std::nullopt,
                                as_text(json::find_member(item, "abstract")));
    return paper;
  });
}

}  // namespace quenlow::services::search
