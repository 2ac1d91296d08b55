/*
 * Inserts the shim's script tag into a page by plain text search, without parsing the HTML. The
 * rest of the document is copied unchanged around the insertion point.
 */
#include "host/headless/web_bridge_page.h"

#include <algorithm>

#include "support/text/case_map.h"

namespace quenlow::host::headless {

namespace {

// Position of the tag `<name` followed by white space, ">" or "/", in any letter case.
std::size_t find_tag(std::string_view html, std::string_view name) {
  // The bound keeps the character after the name inside the text. `name` must be lower case, as
  // only the page's side is folded.
  for (std::size_t at = 0; at + name.size() + 1 < html.size(); ++at) {
    if (html[at] != '<') continue;
    bool same = std::equal(name.begin(), name.end(), html.begin() + static_cast<long>(at) + 1,
                           [](char a, char b) { return a == text::to_ascii_lower(b); });
    if (!same) continue;
    // Without this test "</head" would also match "</header>".
    char after = html[at + name.size() + 1];
    if (after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' ||
        after == '\r' || after == '\f') {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string inject_shim(std::string_view html) {
  std::size_t at = find_tag(html, "script");
  if (at == std::string_view::npos) at = find_tag(html, "/head");
  // In "<head></head>" the tag goes in at offset 6, just ahead of "</head>".
  if (at == std::string_view::npos) at = 0;
  std::string tag = "<script src=\"" + std::string(kShimPath) + "\"></script>";
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at));
  out.append(tag);
  out.append(html.substr(at));
  return out;
}

}  // namespace quenlow::host::headless
