/*
 * Runs message strings through parse_mentions and checks both halves of the result: the text left
 * once the tokens are cut out, and the mentions in the order they stood. The table test turns each
 * parsed mention into a short string, so a whole list compares in one assertion and a failure
 * prints readably. The second test looks at the variant index of each kind, which the string form
 * does not show.
 */
#include "services/context/mention.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::context {
namespace {

// A mention as "kind(a|b)" for comparing lists in one line.
std::string describe(const Mention& mention) {
  struct Describe {
    std::string operator()(const mention::File& m) const { return "file(" + m.path + ")"; }
    std::string operator()(const mention::Folder& m) const { return "folder(" + m.path + ")"; }
    std::string operator()(const mention::Skill& m) const { return "skill(" + m.name + ")"; }
    std::string operator()(const mention::Agent& m) const { return "agent(" + m.id + ")"; }
    std::string operator()(const mention::Tool& m) const { return "tool(" + m.name + ")"; }
    std::string operator()(const mention::McpServer& m) const {
      return "mcp-server(" + m.left + "|" + m.right + ")";
    }
    std::string operator()(const mention::Plugin& m) const {
      return "plugin(" + m.left + "|" + m.right + ")";
    }
    std::string operator()(const mention::Kb& m) const {
      return "kb(" + m.left + "|" + m.right + ")";
    }
  };
  // std::visit needs a call operator for each alternative of the variant, so a new mention kind
  // stops this from compiling until it has an overload above.
  return std::visit(Describe{}, mention);
}

struct MentionCase {
  std::string input;
  std::string text;
  std::vector<std::string> mentions;
};

TEST(MentionTest, ParsesTokensAndCleansTheText) {
  // For kb the value splits at its first colon, for mcp-server and plugin at its last: x:y:z
  // becomes x and y:z, while a:b:c becomes a:b and c. Without a colon both sides hold the whole
  // value. An unknown kind, a capitalised kind or an empty value leaves the token in the text.
  const std::vector<MentionCase> cases = {
      {"  plain text \n", "plain text", {}},
      {"a @[kb:x:y:z] b", "a  b", {"kb(x|y:z)"}},
      {"@[File:x] and @[unknown:y] and @[file:]", "@[File:x] and @[unknown:y] and @[file:]", {}},
      {"@[file:a.txt]@[folder:src/]", "", {"file(a.txt)", "folder(src/)"}},
      {"see @[skill:pdf] with @[agent:builtin-xiaoq] via @[tool:Grep]",
       "see  with  via",
       {"skill(pdf)", "agent(builtin-xiaoq)", "tool(Grep)"}},
      {"@[kb:base:entry]", "", {"kb(base|entry)"}},
      {"@[kb:solo]", "", {"kb(solo|solo)"}},
      {"@[kb::right] @[kb:left:]", "", {"kb(|right)", "kb(left|)"}},
      {"@[mcp-server:a:b:c] @[plugin:p:q:r]", "", {"mcp-server(a:b|c)", "plugin(p:q|r)"}},
      {"@[mcp-server:only]", "", {"mcp-server(only|only)"}},
      // A value runs to the first closing bracket; blanks, line feeds, "@" and "[" are inside.
      {"@[file:a [b] c]", "c]", {"file(a [b)"}},
      {"@[file:C:\\dir\\my file.txt] x", "x", {"file(C:\\dir\\my file.txt)"}},
      {"@[folder:two\nlines @x]!", "!", {"folder(two\nlines @x)"}},
      {"@[file:中文.md] 说明", "说明", {"file(中文.md)"}},
      {"@[file:a] @[file:a]", "", {"file(a)", "file(a)"}},
  };
  for (const auto& c : cases) {
    const ParsedMentions parsed = parse_mentions(c.input);
    EXPECT_EQ(parsed.text, c.text) << c.input;
    std::vector<std::string> described;
    for (const auto& mention : parsed.mentions) described.push_back(describe(mention));
    EXPECT_EQ(described, c.mentions) << c.input;
  }
}

TEST(MentionTest, VariantsKeepTheirDeclaredOrder) {
  const ParsedMentions parsed = parse_mentions(
      "@[file:a]@[folder:b]@[skill:c]@[agent:d]@[tool:e]@[mcp-server:f]@[plugin:g]@[kb:h]");
  ASSERT_EQ(parsed.mentions.size(), 8u);
  // The input names the kinds in declaration order, so mention i must hold alternative i, from
  // file at 0 to kb at 7. Reordering the alternatives breaks this even if parsing still works.
  for (std::size_t i = 0; i < parsed.mentions.size(); ++i) {
    EXPECT_EQ(parsed.mentions[i].index(), i);
  }
}

}  // namespace
}  // namespace quenlow::services::context
