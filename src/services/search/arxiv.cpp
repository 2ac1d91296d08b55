// arXiv's export API: an Atom feed read with substring searches.
#include <algorithm>

#include "services/search/academic_sources.h"
#include "services/search/query_text.h"
#include "services/search/reading.h"
#include "support/text/trim.h"

namespace quenlow::services::search {

Papers search_arxiv(const SearchClient& client, std::string_view query) {
  constexpr std::size_t kEntries = 6;
  constexpr std::string_view kEntry = "<entry>";
  const auto feed = client.get_text(client.endpoints().arxiv + "/api/query?search_query=all:" +
                                    encode_query(query) + "&start=0&max_results=6");
  if (!feed) return {};

  Papers out;
  std::size_t at = feed->find(kEntry);
  // Counts entries examined, not papers kept, so an entry skipped for its empty title still uses
  // up one of the six.
  for (std::size_t examined = 0; at != std::string::npos && examined < kEntries; ++examined) {
    const std::size_t start = at + kEntry.size();
    // Finding the next entry before reading this one gives the end of the slice and lets the
    // `continue` below move on. With "<entry>" at 100 and 900, the slice runs from 107 up to 900;
    // the last entry runs to the end of the feed.
    at = feed->find(kEntry, start);
    const std::string_view entry = std::string_view(*feed).substr(
        start, at == std::string::npos ? std::string::npos : at - start);

    std::string title = decode_html_entities(xml_tag_inner(entry, "title").value_or(""));
    // xml_tag_inner leaves line breaks inside the content, so a title wrapped over two lines is
    // joined with a blank here.
    std::replace(title.begin(), title.end(), '\n', ' ');
    title = std::string(text::trim(title));
    if (title.empty()) continue;

    std::vector<std::string> authors;
    for (const std::string& name : xml_tag_all(entry, "name")) {
      authors.push_back(decode_html_entities(name));
    }
    std::optional<std::string> year;
    // A date such as "2021-03-04T10:00:00Z" gives "2021".
    if (auto published = xml_tag_inner(entry, "published")) year = first_chars(*published, 4);
    // The entry's id serves as the url. No DOI is passed, so merge_papers tells these papers apart
    // by that url and skips one whose id is missing.
    out.push_back(AcademicPaper::make(
        std::move(title), xml_tag_text(entry, "id").value_or(""), "arXiv", std::move(year),
        std::move(authors), std::nullopt, std::nullopt, std::nullopt,
        decode_html_entities(xml_tag_inner(entry, "summary").value_or(""))));
  }
  return out;
}

}  // namespace quenlow::services::search
