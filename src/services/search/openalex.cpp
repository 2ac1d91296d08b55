// OpenAlex's works search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {
namespace {

// `doi` without every leading resolver link, the secure form first, then the plain one.
std::optional<std::string> strip_resolver(std::string doi, const std::string& host) {
  for (const std::string& prefix : {"https://" + host + "/", "http://" + host + "/"}) {
    while (doi.starts_with(prefix)) doi.erase(0, prefix.size());
  }
  // A value that was nothing but the resolver link counts as no DOI, not as an empty one.
  if (doi.empty()) return std::nullopt;
  return doi;
}

}  // namespace

Papers search_openalex(const SearchClient& client, std::string_view query) {
  const Endpoints& endpoints = client.endpoints();
  const auto answer =
      client.get_json(endpoints.openalex + "/works?search=" + encode_query(query) + "&per-page=6");
  // The lambda captures by reference, which holds because read_items calls it before returning.
  // Returning `paper` while it is still empty makes read_items skip the item.
  return read_items(answer, "/results", [&](const json::Value& item) {
    std::optional<AcademicPaper> paper;
    // "title" decides whenever the key is there, whatever it holds.
    const json::Value* title_value = json::find_member(item, "title");
    // With "title" null and "display_name" set, the result is still none and the item is dropped;
    // "display_name" counts just when the key "title" is absent.
    std::optional<std::string> title =
        as_text(title_value != nullptr ? title_value : json::find_member(item, "display_name"));
    if (!usable(title)) return paper;

    // The landing page comes first, then the work's "id", then an empty address; a missing address
    // does not drop the paper.
    std::string url = text_at(item, "/primary_location/landing_page_url")
                          .value_or(as_text(json::find_member(item, "id")).value_or(""));
    std::optional<std::string> doi;
    if (auto given = as_text(json::find_member(item, "doi"))) {
      doi = strip_resolver(std::move(*given), endpoints.doi_host);
    }
    std::vector<std::string> authors;
    // The kind is checked before the loop, as iterating a JSON object would walk its member
    // values.
    if (const json::Value* list = json::find_member(item, "authorships");
        list && list->is_array()) {
      for (const json::Value& authorship : *list) {
        // An authorship without a name is left out, and the others keep their order.
        if (auto name = text_at(authorship, "/author/display_name")) {
          authors.push_back(std::move(*name));
        }
      }
    }
    std::optional<std::string> venue = text_at(item, "/host_venue/display_name");
    // The second place is read when the first holds no string; an empty string there still counts
    // as a venue.
    if (!venue) venue = text_at(item, "/primary_location/source/display_name");
    std::optional<std::string> year;
    // The year must be a JSON integer: 2021 gives "2021", while the string "2021" leaves the year
    // unset.
    if (auto value = as_integer(json::find_member(item, "publication_year"))) {
      year = std::to_string(*value);
    }
    // Stays empty when the item has no index.
    std::string abstract;
    if (const json::Value* index = json::find_member(item, "abstract_inverted_index")) {
      abstract = rebuild_inverted_abstract(*index);
    }
    // Moving out of `*title` is sound because usable() has already ruled out an empty optional.
    paper = AcademicPaper::make(std::move(*title), std::move(url), "OpenAlex", std::move(year),
                                std::move(authors), std::move(venue), std::move(doi),
                                as_integer(json::find_member(item, "cited_by_count")),
                                std::move(abstract));
    return paper;
  });
}

}  // namespace quenlow::services::search
