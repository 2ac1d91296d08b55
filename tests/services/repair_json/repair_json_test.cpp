#include "services/repair_json/repair_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/json/json.h"

namespace quenlow::services::tools {
namespace {

struct RepairCase {
  std::string input;
  std::string expected;
};

TEST(RepairJsonTest, RepairsWhatWasCutOff) {
  const std::vector<RepairCase> cases = {
      // Blank input.
      {"", "{}"},
      {" \t\r\n ", "{}"},
      {"\u3000", "{}"},
      // Cut inside a string value, a key, after ':' or ','.
      {R"({"a":"b)", R"({"a":"b"})"},
      {R"({"k)", R"({"k": null})"},
      {R"({"a":1,"k)", R"({"a":1,"k": null})"},
      {R"({"a":)", R"({"a":null})"},
      {R"({"a":1,)", R"({"a":1})"},
      {"[1,2,  ", "[1,2]"},
      {"[1,2,\u3000", "[1,2]"},
      // Nested brackets close innermost first.
      {R"({"a":[1,{"b":[2)", R"({"a":[1,{"b":[2]}]})"},
      {R"({"path":"/tmp/x","content":"line1\nli)", R"({"path":"/tmp/x","content":"line1\nli"})"},
      // A dangling backslash is dropped; an escaped one stays; three are all dropped.
      {"{\"a\":\"b\\", R"({"a":"b"})"},
      {"{\"a\":\"b\\\\", R"({"a":"b\\"})"},
      {"{\"a\":\"b\\\\\\", R"({"a":"b"})"},
      // A closed key with no ':' falls back to the text before the last comma.
      {R"({"a":1,"b")", R"({"a":1})"},
      {R"({"b")", "{}"},
      // A bare word cut short.
      {R"({"a":tr)", "{}"},
      {R"({"a":1,"b":tr)", R"({"a":1})"},
      // A closer that does not match the open bracket does not pop it.
      {R"({"a":1])", "{}"},
      // Text with no JSON in it.
      {"hello", "{}"},
      {",", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_json(c.input), c.expected) << c.input;
  }
}

TEST(RepairJsonTest, ReturnsValidTextByteForByte) {
  const std::vector<std::string> valid = {
      R"({"a":"b"})", "  {\"a\" : [1, 2.5, true, null]}\r\n",           "[1,2]", "42", R"("text")",
      "\n\t{}\n",     R"({"emoji":"😀","cjk":"中文","esc":"\u00e9\n"})",
  };
  for (const auto& text : valid) {
    EXPECT_EQ(repair_json(text), text) << text;
  }
}

TEST(RepairJsonTest, NestingBeyondTheLimitGivesAnEmptyObject) {
  const std::string at_limit =
      std::string(kRepairMaxDepth, '[') + std::string(kRepairMaxDepth, ']');
  EXPECT_EQ(repair_json(at_limit), at_limit);
  const std::string too_deep =
      std::string(kRepairMaxDepth + 1, '[') + std::string(kRepairMaxDepth + 1, ']');
  EXPECT_EQ(repair_json(too_deep), "{}");
  EXPECT_EQ(repair_json(std::string(kRepairMaxDepth + 1, '[')), "{}");
  EXPECT_EQ(repair_json(std::string(kRepairMaxDepth, '[')), at_limit);
}

// Callers read the repaired text with the program's strict reader, so whatever repair_json
// answers must be JSON to that reader too: 128 levels are one too many for it, and a NUL byte
// (which the validating parser takes for the end of its input) is never JSON.
TEST(RepairJsonTest, AnswersOnlyTextTheProgramsReaderTakes) {
  const std::vector<RepairCase> cases = {
      {std::string(128, '[') + std::string(128, ']'), "{}"},
      {std::string(128, '['), "{}"},
      {std::string(127, '[') + std::string(127, ']'),
       std::string(127, '[') + std::string(127, ']')},
      {std::string("{}\0", 3), "{}"},
      {std::string("{}\0{}", 5), "{}"},
      {std::string("{\"a\":1,\0", 8), R"({"a":1})"},
      {std::string("[\"a\0", 4), "{}"},
  };
  for (const auto& c : cases) {
    const std::string repaired = repair_json(c.input);
    EXPECT_EQ(repaired, c.expected) << c.input;
    EXPECT_NO_THROW(json::parse(repaired)) << c.input;
  }
}

TEST(RepairJsonTest, JsonTextIsOneValueWithJsonWhiteSpaceOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{}", true},
      {" {} ", true},
      {"{}{}", false},
      {"{} x", false},
      {"\u00A0{}", false},        // not JSON white space
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark
      {R"(["\ud800"])", false},   // a lone surrogate
      {"[\"\xFF\"]", false},      // invalid UTF-8 in a string
      {"[1e400]", false},         // out of range
      {"[01]", false},
      {"[1,]", false},
      {"// c\n{}", false},
      {std::string("{}\0", 3), false},  // a NUL byte after the value
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(is_json_text(text), expected) << text;
  }
}

TEST(RepairJsonTest, CompletionAnswersOnlyWhatParses) {
  EXPECT_EQ(complete_truncated_json(R"({"a":[1,2)"), std::optional<std::string>(R"({"a":[1,2]})"));
  EXPECT_EQ(complete_truncated_json(R"({"a")"), std::nullopt);
  EXPECT_EQ(complete_truncated_json("{\"a\":\"b\\"), std::nullopt);
  EXPECT_EQ(complete_truncated_json(R"({"a":tr)"), std::nullopt);
  // White space outside strings changes nothing of what was last seen.
  EXPECT_EQ(complete_truncated_json("{\"a\": \n"), std::optional<std::string>("{\"a\": \nnull}"));
  // U+3000 counts as white space there, but the completed text is still no JSON.
  EXPECT_EQ(complete_truncated_json("{\"a\":\u3000"), std::nullopt);
}

}  // namespace
}  // namespace quenlow::services::tools
