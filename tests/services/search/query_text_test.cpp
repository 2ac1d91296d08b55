/*
 * Checks the two text helpers of the search sources with tables of input and expected output:
 * encode_query for text going into a request's query, decode_html_entities for text coming out of
 * a page.
 */
#include "services/search/query_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quenlow::services::search {
namespace {

// Encoding works on UTF-8 bytes, so one Chinese character becomes three escapes. A space turns
// into "+", hence a real plus must become %2B to stay distinct.
TEST(EncodeQuery, EncodesEverythingButTheUnreservedCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" ", "+"},
      {"+", "%2B"},
      {"中", "%E4%B8%AD"},
      {"\u00E9", "%C3%A9"},
      {"\n", "%0A"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a&b=c%d/e?f#g", "a%26b%3Dc%25d%2Fe%3Ff%23g"},
      {"rust async 中文", "rust+async+%E4%B8%AD%E6%96%87"},
      {"'\"<>", "%27%22%3C%3E"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(encode_query(text), encoded) << text;
}

// "&amp;" is replaced first, so "&amp;lt;" becomes "&lt;" and then "<". Each reference gets a
// single pass, which leaves "&amp;amp;" at "&amp;".
TEST(DecodeHtmlEntities, DecodesTheSixReferencesInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"&amp;lt;", "<"},
      {"a &amp; b", "a & b"},
      {"&lt;i&gt;x&lt;/i&gt;", "<i>x</i>"},
      {"&quot;q&quot; &apos;a&apos; &#39;n&#39;", "\"q\" 'a' 'n'"},
      {"&amp;amp;", "&amp;"},
      {"&nbsp;&#x27;&#60;&AMP;", "&nbsp;&#x27;&#60;&AMP;"},
      {"&amp;#39;", "'"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(decode_html_entities(text), decoded) << text;
}

}  // namespace
}  // namespace quenlow::services::search
