/*
 * Checks the text shown for HTTP status codes, both with the code in front and as the phrase
 * alone. Both forms share one placeholder for codes that have no phrase.
 */
#include "support/http/status_text.h"

#include <gtest/gtest.h>

namespace quenlow::http {
namespace {

struct StatusCase {
  int code;
  std::string_view text;
};

TEST(StatusText, GivesCodeAndStandardPhrase) {
  // The last three rows lie inside the usual ranges but have no phrase. The number is still shown,
  // so 299 gives "299 <unknown status code>" and not the text of a neighbour such as 200.
  const StatusCase cases[] = {
      {100, "100 Continue"},
      {200, "200 OK"},
      {203, "203 Non-Authoritative Information"},
      {204, "204 No Content"},
      {301, "301 Moved Permanently"},
      {308, "308 Permanent Redirect"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {408, "408 Request Timeout"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {451, "451 Unavailable For Legal Reasons"},
      {500, "500 Internal Server Error"},
      {502, "502 Bad Gateway"},
      {503, "503 Service Unavailable"},
      {504, "504 Gateway Timeout"},
      {511, "511 Network Authentication Required"},
      {299, "299 <unknown status code>"},
      {306, "306 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(status_text(code), text) << code;
  }
}

TEST(StatusText, ReasonPhraseAlone) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  // A code beyond the usual classes gets the same placeholder and raises no error.
  EXPECT_EQ(reason_phrase(999), "<unknown status code>");
}

}  // namespace
}  // namespace quenlow::http
