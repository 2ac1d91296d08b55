// DBLP's publication search.
#include <nlohmann/json.hpp>

#include "records/command_results.h"
#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

Papers search_dblp(const SearchClient& client, std::string_view query) {
  const auto answer = client.get_json(
      client.endpoints().dblp + "/search/publ/api?q=" + encode_query(query) + "&h=6&format=json");
  return read_items(answer, "/result/hits/hit", [&](const json::Value& hit) {
    std::optional<AcademicPaper> paper;
    const json::Value* info = json::find_member(hit, "info");
    // Everything read below sits inside "info", so a hit without it is dropped, as is one without
    // a usable title.
    if (info == nullptr) return paper;
    std::optional<std::string> title = as_text(json::find_member(*info, "title"));
    if (!usable(title)) return paper;
    std::vector<std::string> authors;
    // "author" may be an array, whose entries are read one by one, or a plain string, which
    // becomes the single author. The shape has to be tested before either is read. A hit without
    // authors is still kept.
    if (const json::Value* list = json::find_pointer(*info, "/authors/author")) {
      if (list->is_array()) {
        for (const json::Value& author : *list) {
          if (auto name = records::json_text_field(author)) authors.push_back(std::move(*name));
        }
      } else if (list->is_string()) {
        authors.push_back(list->get<std::string>());
      }
    }
    // Neither citations nor an abstract is passed, so the snippet can hold only authors, venue,
    // year and DOI. The url isn't tested here: a paper whose url is empty is dropped later by
    // merge_papers or interleave_results.
    paper =
        AcademicPaper::make(std::move(*title), member_text(*info, "url"), "DBLP",
                            as_text(json::find_member(*info, "year")), std::move(authors),
                            as_text(json::find_member(*info, "venue")),
                            as_text(json::find_member(*info, "doi")), std::nullopt, std::nullopt);
    return paper;
  });
}

}  // namespace quenlow::services::search
