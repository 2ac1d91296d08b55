// Europe PMC's REST search.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"
#include "support/text/trim.h"

namespace quenlow::services::search {

Papers search_europepmc(const SearchClient& client, std::string_view query) {
  const Endpoints& endpoints = client.endpoints();
  const auto answer = client.get_json(
      endpoints.europepmc_api + "/europepmc/webservices/rest/search?query=" + encode_query(query) +
      "&resultType=core&pageSize=6&format=json");
  return read_items(answer, "/resultList/result", [&](const json::Value& item) {
    std::optional<AcademicPaper> paper;
    std::optional<std::string> title = as_text(json::find_member(item, "title"));
    if (!usable(title)) return paper;
    const std::string url = endpoints.europepmc_site + "/article/" +
                            as_text(json::find_member(item, "source")).value_or("MED") + "/" +
                            member_text(item, "id");
    std::vector<std::string> authors;
    if (auto names = as_text(json::find_member(item, "authorString"))) {
      // A view into `names`, which outlives the loop; emplace_back copies each piece, so nothing
      // in `authors` points back into it.
      std::string_view rest = *names;
      while (true) {
        const std::size_t comma = rest.find(',');
        // Without a comma, substr takes all that is left, so the last name needs no special case.
        // "Lee A, Kim B," gives "Lee A" and "Kim B", and the empty piece at the end is skipped.
        const std::string_view piece = text::trim(rest.substr(0, comma));
        if (!piece.empty()) authors.emplace_back(piece);
        // Must come before the next step: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    paper = AcademicPaper::make(
        std::move(*title), url, "EuropePMC", as_text(json::find_member(item, "pubYear")),
        std::move(authors), as_text(json::find_member(item, "journalTitle")),
        as_text(json::find_member(item, "doi")), as_integer(json::find_member(item, "citedCount")),
        as_text(json::find_member(item, "abstractText")));
    return paper;
  });
}

}  // namespace quenlow::services::search
