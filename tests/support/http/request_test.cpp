/*
 * Checks how requests are built and how header lists are searched, with no server involved.
 */
#include "support/http/request.h"

#include <gtest/gtest.h>

namespace quenlow::http {
namespace {

TEST(Request, PostJsonSetsBodyAndContentType) {
  const Request request = Request::post_json("http://h/x", R"({"a":1})");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://h/x");
  EXPECT_EQ(request.body, R"({"a":1})");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(request.headers, (Headers{{"Content-Type", "application/json"}}));
  EXPECT_TRUE(request.follow_redirects);
  EXPECT_EQ(request.max_redirects, 10);
}

TEST(Request, SetJsonBodyReplacesAnEarlierContentType) {
  Request request = Request::get("http://h/");
  request.header("content-type", "text/plain").header("Authorization", "Bearer t");
  // The old entry is found although its name is in lower case. It is removed and the new one is
  // appended, which is why Authorization now comes first.
  set_json_body(request, "[]");
  EXPECT_EQ(request.headers,
            (Headers{{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(request.body, "[]");
}

TEST(Headers, FindIgnoresCaseAndTakesTheFirst) {
  const Headers headers{{"Set-Cookie", "a"}, {"set-cookie", "b"}, {"X-Empty", ""}};
  EXPECT_EQ(find_header(headers, "SET-COOKIE"), "a");
  // A header with an empty value is found as "", which differs from the nullopt of a missing one.
  EXPECT_EQ(find_header(headers, "x-empty"), "");
  EXPECT_EQ(find_header(headers, "Missing"), std::nullopt);
}

}  // namespace
}  // namespace quenlow::http
