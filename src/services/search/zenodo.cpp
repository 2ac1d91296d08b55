// Zenodo's records search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

Papers search_zenodo(const SearchClient& client, std::string_view query) {
  const Endpoints& endpoints = client.endpoints();
  const auto answer = client.get_json(
      endpoints.zenodo_api + "/api/records?q=" + encode_query(query) + "&size=6&type=publication");
  // Gives an empty optional for a hit that has no metadata or no usable title. The links and the
  // id sit on the hit itself, while the title, creators, date, DOI and description are read from
  // its "metadata" member.
  return read_items(answer, "/hits/hits", [&](const json::Value& hit) {
    std::optional<AcademicPaper> paper;
    const json::Value* metadata = json::find_member(hit, "metadata");
    if (metadata == nullptr) return paper;
    std::optional<std::string> title = as_text(json::find_member(*metadata, "title"));
    if (!usable(title)) return paper;
    // The three sources of the link are tried in order, and the last one builds an address from
    // the id, so `url` holds a value by the time it is dereferenced below.
    std::optional<std::string> url = text_at(hit, "/links/self_html");
    if (!url) url = text_at(hit, "/links/record_html");
    // A numeric id leaves the record page without one.
    if (!url) url = endpoints.zenodo_site + "/records/" + member_text(hit, "id");
    // Stays empty when the record lists no creators; that alone does not drop the paper.
    std::vector<std::string> authors;
    if (const json::Value* list = json::find_member(*metadata, "creators")) {
      authors = author_names(*list);
    }
    std::optional<std::string> year;
    if (auto date = as_text(json::find_member(*metadata, "publication_date"))) {
      // The year is the date's leading four characters, so "2021-03-05" gives "2021"; nothing here
      // checks that they are digits.
      year = first_chars(*date, 4);
    }
    paper = AcademicPaper::make(std::move(*title), std::move(*url), "Zenodo", std::move(year),
                                std::move(authors), std::nullopt,
                                as_text(json::find_member(*metadata, "doi")), std::nullopt,
                                as_text(json::find_member(*metadata, "description")));
    return paper;
  });
}

}  // namespace quenlow::services::search
