/*
 * Turns a numeric HTTP status into its standard phrase by binary search in a table fixed at
 * compile time. The text form puts the number in front of whatever that lookup returns, so a code
 * without an entry still gives a usable string instead of an error. Nothing here changes at run
 * time, so calls from several threads need no locking.
 */
#include "support/http/status_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quenlow::http {
namespace {

using Phrase = std::pair<int, std::string_view>;

// Sorted by code, for binary search.
constexpr std::array kPhrases{
    Phrase{100, "Continue"},
    Phrase{101, "Switching Protocols"},
    Phrase{102, "Processing"},
    Phrase{103, "Early Hints"},
    Phrase{200, "OK"},
    Phrase{201, "Created"},
    Phrase{202, "Accepted"},
    Phrase{203, "Non-Authoritative Information"},
    Phrase{204, "No Content"},
    Phrase{205, "Reset Content"},
    Phrase{206, "Partial Content"},
    Phrase{207, "Multi-Status"},
    Phrase{208, "Already Reported"},
    Phrase{226, "IM Used"},
    Phrase{300, "Multiple Choices"},
    Phrase{301, "Moved Permanently"},
    Phrase{302, "Found"},
    Phrase{303, "See Other"},
    Phrase{304, "Not Modified"},
    Phrase{305, "Use Proxy"},
    Phrase{307, "Temporary Redirect"},
    Phrase{308, "Permanent Redirect"},
    Phrase{400, "Bad Request"},
    Phrase{401, "Unauthorized"},
    Phrase{402, "Payment Required"},
    Phrase{403, "Forbidden"},
    Phrase{404, "Not Found"},
    Phrase{405, "Method Not Allowed"},
    Phrase{406, "Not Acceptable"},
    Phrase{407, "Proxy Authentication Required"},
    Phrase{408, "Request Timeout"},
    Phrase{409, "Conflict"},
    Phrase{410, "Gone"},
    Phrase{411, "Length Required"},
    Phrase{412, "Precondition Failed"},
    Phrase{413, "Payload Too Large"},
    Phrase{414, "URI Too Long"},
    Phrase{415, "Unsupported Media Type"},
    Phrase{416, "Range Not Satisfiable"},
    Phrase{417, "Expectation Failed"},
    Phrase{418, "I'm a teapot"},
    Phrase{421, "Misdirected Request"},
    Phrase{422, "Unprocessable Entity"},
    Phrase{423, "Locked"},
    Phrase{424, "Failed Dependency"},
    Phrase{425, "Too Early"},
    Phrase{426, "Upgrade Required"},
    Phrase{428, "Precondition Required"},
    Phrase{429, "Too Many Requests"},
    Phrase{431, "Request Header Fields Too Large"},
    Phrase{451, "Unavailable For Legal Reasons"},
    Phrase{500, "Internal Server Error"},
    Phrase{501, "Not Implemented"},
    Phrase{502, "Bad Gateway"},
    Phrase{503, "Service Unavailable"},
    Phrase{504, "Gateway Timeout"},
    Phrase{505, "HTTP Version Not Supported"},
    Phrase{506, "Variant Also Negotiates"},
    Phrase{507, "Insufficient Storage"},
    Phrase{508, "Loop Detected"},
    Phrase{510, "Not Extended"},
    Phrase{511, "Network Authentication Required"},
};

// Stops the build when an entry is added out of order, since the search below would then miss
// codes that are present. Pairs compare by code first and phrase second, so a repeated code can
// still pass; the lookup would return the first of the two.
static_assert(std::is_sorted(kPhrases.begin(), kPhrases.end()));

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and callers may keep
// it.
std::string_view reason_phrase(int code) {
  // Finds the first entry whose code is not below the one asked for, which need not be equal: 306
  // lands on 307.
  auto found =
      std::lower_bound(kPhrases.begin(), kPhrases.end(), code,
                       [](const Phrase& phrase, int value) { return phrase.first < value; });
  // The end test comes first because a code above 511 leaves no entry to read.
  if (found == kPhrases.end() || found->first != code) return "<unknown status code>";
  return found->second;
}

// 404 gives "404 Not Found", and 306 gives "306 <unknown status code>".
std::string status_text(int code) {
  std::string text = std::to_string(code);
  text += ' ';
  text += reason_phrase(code);
  return text;
}

}  // namespace quenlow::http
