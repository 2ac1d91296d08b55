// Deep links of the application's scheme and later starts of the program: the deep-link
// integration that turns a later start's link into the "deep-link://new-url" event, and the two
// handlers that log what arrived. Queries and fragments never reach the log.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/app_events.h"

namespace quenlow::core {
class App;
}

namespace quenlow::app {

// The event a later start's link arrives as.
inline constexpr std::string_view kDeepLinkEvent = records::DeepLinkNewUrlEvent::kEvent;
// The schemes the application owns.
inline constexpr std::array<std::string_view, 1> kDeepLinkSchemes = {"quenlow"};

// An absolute URL cut into the parts the log may show.
struct UrlParts {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // the authority's host, without user info or port
  std::string path;                 // up to the query or fragment
};

// The parts of `text` when it is an absolute URL ("scheme:…"), none otherwise.
std::optional<UrlParts> parse_absolute_url(std::string_view text);

// Scheme, host and path only: "quenlow://auth?token=…#x" gives "quenlow://auth".
std::string url_for_log(const UrlParts& url);

// `text` cut before its first "?" or "#".
std::string_view cut_query(std::string_view text);

// An argument as a log line may show it: cut before its query, and, when it is a URL with an
// authority, without the authority's user info ("quenlow://user:PASSWORD@host/p?q" gives
// "quenlow://host/p").
std::string arg_for_log(std::string_view arg);

// ["a", "b"]: each text quoted, with \", \\ and control characters escaped.
std::string quoted_list(const std::vector<std::string>& texts);

// The link a start's argument list carries: exactly two entries (program, link) whose second is
// an absolute URL of one of `schemes`.
std::optional<std::string> deep_link_in_args(const std::vector<std::string>& args,
                                             std::span<const std::string_view> schemes);

// The listener of "deep-link://new-url": logs "deep link received: [...]" at INFO with each URL
// as scheme, host and path; a payload that is not a JSON list of absolute URLs is ignored.
void on_deep_link(std::string_view payload_json);

// The program's own start: a link in its arguments becomes the current link and is emitted.
void handle_own_start_link(core::App& app, const std::vector<std::string>& args);

// A later start handed over its arguments and working folder: the deep-link integration emits
// its link, then "new app instance opened with [...]" is logged at INFO with every argument as
// arg_for_log shows it. Windows are left as they are; the working folder is not used.
void on_second_instance(core::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace quenlow::app
