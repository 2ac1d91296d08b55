// The numbered Markdown list the search tools answer: one entry per hit,
// "{n}. [{title}]({url})\n   {snippet}\n   Source: {source}\n\n", fields inserted unescaped.
#pragma once

#include <fmt/format.h>

#include <string>

namespace quenlow::services::tools {

// `hits` is any list whose elements have title, url, snippet and source texts.
template <typename Hits>
std::string search_listing(const Hits& hits) {
  std::string out;
  std::size_t number = 0;
  for (const auto& hit : hits) {
    fmt::format_to(std::back_inserter(out), "{}. [{}]({})\n   {}\n   Source: {}\n\n", ++number,
                   hit.title, hit.url, hit.snippet, hit.source);
  }
  return out;
}

}  // namespace quenlow::services::tools
