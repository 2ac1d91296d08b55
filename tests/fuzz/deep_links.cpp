// Deep links and start arguments as the log shows them: any text is cut before its query and
// fragment and loses the user info of its authority; a JSON list of links is logged or ignored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/deep_link.h"
#include "fuzz_check.h"

using namespace quenlow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string logged = app::arg_for_log(text);
  fuzz::check(logged.find_first_of("?#") == std::string::npos, "no query or fragment is logged");
  fuzz::check(app::cut_query(text).size() <= text.size(), "cut_query only cuts");
  if (const auto url = app::parse_absolute_url(text)) {
    const std::string shown = app::url_for_log(*url);
    fuzz::check(shown.find_first_of("?#") == std::string::npos, "url_for_log shows no query");
    if (url->host) fuzz::check(url->host->find('@') == std::string::npos, "a host has no user");
  }
  const std::vector<std::string> args = {"quenlow", std::string(text)};
  app::deep_link_in_args(args, app::kDeepLinkSchemes);
  app::quoted_list(args);
  app::on_deep_link(text);
  return 0;
}
