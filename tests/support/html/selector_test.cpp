/*
 * Parses selectors and runs them on one small fixed page, comparing matches as a line of "tag#id"
 * words so that order and repeats show. Searches start either from the document or from an
 * element, and the latter return its descendants alone. The parser tests then check the exact
 * error for text outside the supported subset, and look into the parsed structure to see how
 * escapes are decoded. Adding or moving an element in the page can change the expected line of
 * many rows.
 */
#include "support/html/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/html/document.h"

namespace quenlow::html {
namespace {

// The tag and id (or class) of each element, "tag#id", in the order given.
std::string describe(const std::vector<Element>& elements) {
  std::string out;
  for (const Element& element : elements) {
    if (!out.empty()) out += ' ';
    out += element.tag_name();
    // An element without an id gives its bare tag, as "html" and "title ul" do in the table below.
    if (auto id = element.attribute("id")) out += "#" + std::string(*id);
  }
  return out;
}

// d2 lies inside d1 so that nested matches occur, and the classes of l1 and l2 differ in case to
// test case sensitivity.
constexpr std::string_view kPage = R"(<!doctype html>
<html><head><title>T</title></head><body>
<div id="d1" class="result c-container">
  <h3 id="h1"><a id="a1" href="/one">One</a></h3>
  <div id="d2" class="result"><h3 id="h2"><a id="a2" href="/two">Two</a></h3></div>
  <span id="s1" class="abstract-text" lang="en-GB">x</span>
</div>
<ul><li id="l1" class="b_algo"><h2 id="h3"><a id="a3">Three</a></h2></li>
<li id="l2" class="B_ALGO other" data-kind="ad banner"></li></ul>
<x-card id="x1"><p id="p1">custom</p></x-card>
</body></html>)";

struct SelectCase {
  std::string name;
  std::string selector;
  std::string expected;
};

class SelectTest : public ::testing::TestWithParam<SelectCase> {};

// The comparison covers the whole line, so a missing, extra, repeated or misplaced element fails
// the row.
TEST_P(SelectTest, MatchesInDocumentOrderEachOnce) {
  const Document document = Document::parse(kPage);
  const Selector selector = Selector::parse(GetParam().selector);
  EXPECT_EQ(describe(document.select(selector)), GetParam().expected) << GetParam().selector;
}

// In "div.c-container, div.result, h3" the element d1 fits two alternatives but appears once, and
// h1 comes before d2 because the page has it so. "div > a" finds nothing, since each link's parent
// is a heading. "[lang|=en]" takes en-GB because a dash follows the en. The final i in
// "[class='b_algo other' i]" makes the value match "B_ALGO other".
INSTANTIATE_TEST_SUITE_P(
    Selectors, SelectTest,
    ::testing::Values(
        SelectCase{"Type", "h3", "h3#h1 h3#h2"}, SelectCase{"TypeIgnoresCase", "H3", "h3#h1 h3#h2"},
        SelectCase{"Class", ".result", "div#d1 div#d2"},
        SelectCase{"ClassIsCaseSensitive", "li.b_algo", "li#l1"}, SelectCase{"Id", "#a2", "a#a2"},
        SelectCase{"Compound", "div.result.c-container", "div#d1"},
        SelectCase{"Descendant", "h3 a", "a#a1 a#a2"},
        SelectCase{"DescendantAcrossLevels", "div a", "a#a1 a#a2"},
        SelectCase{"Child", "div > h3", "h3#h1 h3#h2"},
        SelectCase{"ChildNeedsTheDirectParent", "div > a", ""},
        SelectCase{"ChildThenDescendant", "body > div a", "a#a1 a#a2"},
        SelectCase{"GroupKeepsDocumentOrderAndEachOnce", "div.c-container, div.result, h3",
                   "div#d1 h3#h1 div#d2 h3#h2"},
        SelectCase{"GroupOverTheSameElement", "#a1, a, h3 a", "a#a1 a#a2 a#a3"},
        SelectCase{"Universal", "li *", "h2#h3 a#a3"},
        SelectCase{"AttributeSubstring", "*[class*='abstract'], *[class*='content-right']",
                   "span#s1"},
        SelectCase{"AttributeExists", "[href]", "a#a1 a#a2"},
        SelectCase{"AttributeEquals", "a[href=\"/two\"]", "a#a2"},
        SelectCase{"AttributePrefix", "[href^='/t']", "a#a2"},
        SelectCase{"AttributeSuffix", "[href$=ne]", "a#a1"},
        SelectCase{"AttributeWord", "[data-kind~=banner]", "li#l2"},
        SelectCase{"AttributeDash", "[lang|=en]", "span#s1"},
        SelectCase{"AttributeIgnoringCase", "[class='b_algo other' i]", "li#l2"},
        SelectCase{"EmptySubstringMatchesNothing", "[class*='']", ""},
        SelectCase{"CustomElement", "x-card p", "p#p1"}, SelectCase{"Html", "html", "html"},
        SelectCase{"ImpliedElementsTake", "head title, body > ul", "title ul"}),
    [](const auto& row) { return row.param.name; });

TEST(SelectBelow, FindsDescendantsOnlyWithAncestorsOutside) {
  const Document document = Document::parse(kPage);
  const Element outer = *document.select_first(Selector::parse("#d1"));
  // Not the scope itself, but its descendants, in order.
  EXPECT_EQ(describe(outer.select(Selector::parse("div, a"))), "a#a1 div#d2 a#a2");
  // "body div h3" matches inside the scope although body lies outside it.
  EXPECT_EQ(describe(outer.select(Selector::parse("body div h3"))), "h3#h1 h3#h2");
  const Element inner = *document.select_first(Selector::parse("#d2"));
  // The search starts at d2, but the chain may climb out of it: the link's parent is h2, then
  // comes d2 itself, then d1 outside the scope.
  EXPECT_EQ(describe(inner.select(Selector::parse("div > div > h3 > a"))), "a#a2");
  EXPECT_EQ(describe({*inner.select_first(Selector::parse("h3 a"))}), "a#a2");
  // The page has li elements, but none below d2, so the result is empty.
  EXPECT_FALSE(inner.select_first(Selector::parse("li")));
}

// Offsets count from 0 and name where parsing stopped. "a:hover" stops at the colon, offset 1;
// "[class='x]" runs to its end, offset 10, looking for the closing quote.
TEST(SelectorParse, RefusesTextOutsideTheSubset) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "unsupported selector \"\": expected a selector at offset 0"},
      {"a,", "unsupported selector \"a,\": expected a selector at offset 2"},
      {"a:hover", "unsupported selector \"a:hover\": unexpected character at offset 1"},
      {"a + b", "unsupported selector \"a + b\": expected a selector at offset 2"},
      {"[class", "unsupported selector \"[class\": expected \"]\" at offset 6"},
      {"[class='x]", "unsupported selector \"[class='x]\": unterminated string at offset 10"},
      {"[a!=b]", "unsupported selector \"[a!=b]\": expected an attribute operator at offset 2"},
      {"div.", "unsupported selector \"div.\": expected a class name at offset 4"},
      {"div >", "unsupported selector \"div >\": expected a selector at offset 5"},
  };
  for (const auto& [text, error] : cases) {
    try {
      Selector::parse(text);
      // Does not leave the loop, so the remaining rows are still tried.
      ADD_FAILURE() << text << " parsed";
    } catch (const SelectorError& e) {
      EXPECT_EQ(e.what(), error);
    }
  }
}

TEST(SelectorParse, ReadsEscapesAndQuotes) {
  // A raw string, so the backslashes reach the parser. In "\31 b" the hex digits name the
  // character 1, and the space ends the escape and is consumed, giving "a1b" rather than a
  // descendant selector.
  const Selector selector = Selector::parse(R"(#a\31 b, [title="say \"hi\""], .\E4 b)");
  // An ASSERT, because the lines below index these three alternatives and would read out of range
  // if one were missing.
  ASSERT_EQ(selector.alternatives().size(), 3u);
  EXPECT_EQ(selector.alternatives()[0].compounds[0].ids[0], "a1b");
  EXPECT_EQ(selector.alternatives()[1].compounds[0].attributes[0].value, "say \"hi\"");
  EXPECT_EQ(selector.alternatives()[2].compounds[0].classes[0], "\u00E4b");
}

}  // namespace
}  // namespace quenlow::html
