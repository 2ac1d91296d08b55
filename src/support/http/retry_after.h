// The Retry-After header (RFC 9110 section 10.2.3): how long a server asks the client to wait
// before it sends again.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quenlow::http {

// The wait a Retry-After value asks for at `now`: a number of seconds ("120"), or an HTTP date
// ("Fri, 31 Dec 1999 23:59:59 GMT", also the obsolete RFC 850 and asctime forms), a date in the
// past counting as no wait. None for a value of neither form. Pure apart from libcurl's date
// reader; any thread.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now);

}  // namespace quenlow::http
