/*
 * Parses HTML strings and checks the resulting tree through selectors: text, attributes, tag names
 * and the order of matches. Broken markup must still give a document, whereas a time limit or a
 * stop request ends the parse with a ParseError that tells the two apart. Very deep pages check
 * that parsing, querying and freeing do not exhaust the stack. Elements are handles obtained from
 * a document, and the last test uses one after its document has moved.
 */
#include "support/html/document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "support/html/selector.h"
#include "support/text/trim.h"
#include "support/wait_limit.h"

namespace quenlow::html {
namespace {

std::string text_of(const Document& document, std::string_view selector) {
  auto element = document.select_first(Selector::parse(selector));
  return element ? element->text() : "<none>";
}

TEST(Document, TextJoinsEveryTextNodeWithoutSeparators) {
  const Document document = Document::parse(
      "<body><p>Hello</p><p>World</p><div id=x> a <!-- no --><b>b</b>"
      "<script>var s = 1;</script><style>p{}</style></div></body>");
  // The comment adds nothing, but script and style contents count as text. Nothing is put between
  // the paragraphs.
  EXPECT_EQ(text_of(document, "body"), "HelloWorld a bvar s = 1;p{}");
  EXPECT_EQ(text_of(document, "#x"), " a bvar s = 1;p{}");
}

TEST(Document, ReferencesAreDecodedAndNbspCollapses) {
  const Document document =
      Document::parse("<p title='&quot;q&quot; &amp; &#x27;'>a&nbsp;&nbsp;b &lt;c&gt;\n\td</p>");
  const Element paragraph = *document.select_first(Selector::parse("p"));
  // text() returns the characters as parsed, with no-break spaces and line breaks intact;
  // collapsing is a separate step that also turns the two no-break spaces into one space.
  EXPECT_EQ(paragraph.text(), "a\u00A0\u00A0b <c>\n\td");
  EXPECT_EQ(text::collapse_white_space(paragraph.text()), "a b <c> d");
  EXPECT_EQ(paragraph.attribute("title"), "\"q\" & '");
  // Attribute names are looked up without regard to case, and an absent one gives nullopt, not an
  // empty value.
  EXPECT_EQ(paragraph.attribute("TITLE"), "\"q\" & '");
  EXPECT_EQ(paragraph.attribute("href"), std::nullopt);
}

TEST(Document, AnyInputIsADocument) {
  struct Case {
    std::string input;
    std::string body_text;
  };
  // Even an empty input gets html and body elements. Stray end tags vanish, a NUL byte in the text
  // is dropped, and each invalid byte becomes one U+FFFD, so \xFF\xFE gives two.
  const std::vector<Case> cases = {
      {"", ""},
      {"just words", "just words"},
      {R"({"key": [1, 2]})", R"({"key": [1, 2]})"},
      {"<p>unclosed <b>bold <i>both</p> after", "unclosed bold both after"},
      {"</div></span><<>>", "<<>>"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"bad \xFF\xFE utf-8", "bad \uFFFD\uFFFD utf-8"},
  };
  for (const auto& [input, body_text] : cases) {
    const Document document = Document::parse(input);
    EXPECT_EQ(document.root().tag_name(), "html");
    EXPECT_EQ(text_of(document, "body"), body_text) << input;
  }
}

TEST(Document, TitleIsOneTextNode) {
  const Document document = Document::parse("<title>  A &amp; <b>B</b> </title><p>x");
  // Inside title the reference is decoded, but <b> is not a tag and stays as text.
  EXPECT_EQ(text_of(document, "title"), "  A & <b>B</b> ");
}

TEST(Document, TemplateContentCountsAsDescendants) {
  const Document document = Document::parse("<template><p id=t>inside</p></template>");
  EXPECT_EQ(text_of(document, "template p"), "inside");
}

TEST(Document, CustomAndForeignElementsHaveTheirNames) {
  const Document document = Document::parse("<My-Widget>w</My-Widget><svg><circle/></svg>");
  EXPECT_EQ(document.select_first(Selector::parse("my-widget"))->tag_name(), "my-widget");
  EXPECT_EQ(document.select_first(Selector::parse("svg circle"))->tag_name(), "circle");
}

// The divs are never closed, so each lies inside the one before it and the link ends up innermost,
// at the given depth.
std::string nested_divs(int depth) {
  std::string page;
  for (int i = 0; i < depth; ++i) page += "<div>";
  return page + "<a href=x>deep</a>";
}

TEST(Document, DeepNestingIsQueriedAndFreedWithoutRecursion) {
  const Document document = Document::parse(nested_divs(20'000));
  // Two matches out of 20000 nested divs: the outermost div through "body > div", then the link.
  // Document order puts the div first although its alternative is written second.
  const auto links = document.select(Selector::parse("div div a, body > div"));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].text(), "deep");
  EXPECT_EQ(document.select_first(Selector::parse("body"))->text(), "deep");
  // Each div matches, but all except the first lie inside another match.
  EXPECT_EQ(document.select_outermost(Selector::parse("div")).size(), 1u);
}

TEST(Document, ATimeLimitEndsAQuadraticParse) {
  const auto started = std::chrono::steady_clock::now();
  try {
    // Depth makes this parse slow: 300000 open divs against a limit of 200 ms, the number that the
    // message repeats.
    Document::parse(nested_divs(300'000), {.time_limit = std::chrono::milliseconds(200)});
    ADD_FAILURE() << "parsed";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "parsing took longer than 200 ms");
    EXPECT_FALSE(e.cancelled());
  }
  // Ended by the limit, long before the whole quadratic parse.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
  // An ordinary page stays well inside the same limit.
  const Document page =
      Document::parse("<p>fine</p>", {.time_limit = std::chrono::milliseconds(200)});
  EXPECT_EQ(page.select_first(Selector::parse("p"))->text(), "fine");
}

TEST(Document, AStopRequestEndsTheParse) {
  std::stop_source source;
  // Requested before the parse starts, so the outcome does not depend on timing.
  source.request_stop();
  try {
    Document::parse(nested_divs(1000), {.stop = source.get_token()});
    ADD_FAILURE() << "parsed";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "parsing cancelled");
    EXPECT_TRUE(e.cancelled());
  }
}

TEST(Document, SelectOutermostSkipsMatchesInsideMatches) {
  const Document document = Document::parse(
      "<div id=a class=c><div id=b class=c></div></div><p class=c id=d><span class=c id=e>");
  std::string ids;
  for (const Element& element : document.select_outermost(Selector::parse(".c"))) {
    ids += std::string(*element.attribute("id"));
  }
  // b lies inside a, and e inside d, so both are skipped although they match ".c" themselves.
  EXPECT_EQ(ids, "ad");
}

TEST(Document, MovedDocumentKeepsItsElements) {
  Document first = Document::parse("<p>kept</p>");
  // Taken before the move and read after it, so an Element must not depend on the address of the
  // Document object it came from.
  const Element paragraph = *first.select_first(Selector::parse("p"));
  Document second = std::move(first);
  EXPECT_EQ(paragraph.text(), "kept");
  EXPECT_EQ(second.select(Selector::parse("p")).size(), 1u);
}

}  // namespace
}  // namespace quenlow::html
