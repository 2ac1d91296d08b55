// PubMed through the NCBI E-utilities: the id search, then the summaries of those ids.
#include <nlohmann/json.hpp>

#include "services/search/query_text.h"
#include "services/search/scholarly_items.h"
#include "support/json/lookup.h"

namespace quenlow::services::search {

// Two requests in sequence: the first yields ids alone, the second the records for them. If either
// fails, the result is empty.
Papers search_pubmed(const SearchClient& client, std::string_view query) {
  const Endpoints& endpoints = client.endpoints();
  const auto found = client.get_json(
      endpoints.eutils + "/entrez/eutils/esearch.fcgi?db=pubmed&term=" + encode_query(query) +
      "&retmax=6&retmode=json");
  if (!found) return {};
  std::vector<std::string> ids;
  if (const json::Value* list = array_at(*found, "/esearchresult/idlist")) {
    ids = json::string_elements(*list);
  }
  // The cap is applied before the second request, so no more than six ids are asked for, whatever
  // the first answer holds.
  if (ids.size() > kItemsExamined) ids.resize(kItemsExamined);
  // Without ids there is nothing to ask for, so the second request is not sent.
  if (ids.empty()) return {};

  // The ids come from the answer: each is encoded, so none can add keys to the request.
  std::string joined;
  for (const std::string& id : ids) {
    // The separating comma is added outside the encoding, so it stays a separator: ids "12" and
    // "34" give "12,34", while a comma inside an id becomes "%2C".
    if (!joined.empty()) joined += ',';
    joined += encode_query(id);
  }
  const auto summary = client.get_json(
      endpoints.eutils + "/entrez/eutils/esummary.fcgi?db=pubmed&id=" + joined + "&retmode=json");
  if (!summary) return {};
  const json::Value* result = json::find_member(*summary, "result");
  // Stands in for a record that is absent. It is declared outside the loop because `record` may
  // refer to it, and its missing title makes the loop skip that id.
  const json::Value missing;

  Papers out;
  // Walks the ids rather than the members of "result", which keeps the papers in the order of the
  // id search.
  for (const std::string& id : ids) {
    const json::Value* found_record = result ? json::find_member(*result, id) : nullptr;
    const json::Value& record = found_record != nullptr ? *found_record : missing;
    std::optional<std::string> title = as_text(json::find_member(record, "title"));
    if (!usable(title)) continue;
    std::vector<std::string> authors;
    if (const json::Value* list = json::find_member(record, "authors")) {
      authors = author_names(*list);
    }
    std::optional<std::string> year;
    // Takes the leading four characters as the year: "2021 Mar 4" gives "2021".
    if (auto date = as_text(json::find_member(record, "pubdate"))) year = first_chars(*date, 4);
    // The three trailing empty values are the DOI, the citation count and the abstract, which are
    // not read from the summary.
    out.push_back(AcademicPaper::make(std::move(*title), endpoints.pubmed_site + "/" + id + "/",
                                      "PubMed", std::move(year), std::move(authors),
                                      as_text(json::find_member(record, "source")), std::nullopt,
                                      std::nullopt, std::nullopt));
  }
  return out;
}

}  // namespace quenlow::services::search
