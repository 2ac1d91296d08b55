/*
 * Checks stored message parts in both directions: typed parts are written out as one JSON array,
 * and JSON rows are read back into a loose view. Writing is compared as exact text. Reading goes
 * through shapes, which flattens each part into one string so that absent or mistyped fields show
 * up as a dash.
 */
#include "records/message_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::records {
namespace {

TEST(MessagePart, WritesEachKindWithItsKeysInByteOrder) {
  const MessageParts parts = {
      StoredText{"hi"},
      StoredReasoning{"think"},
      StoredToolUse{R"({"path":"a"})", true, "Read", "no such file", "call_1"},
      StoredImage{{"data:image/png;base64,AA"}},
  };
  // The tool arguments are already JSON text and go out as a string, so their quotes are escaped
  // instead of nesting an object.
  EXPECT_EQ(parts_text(parts),
            R"([{"text":"hi","type":"text"},{"reasoning":"think","type":"reasoning"},)"
            R"({"arguments":"{\"path\":\"a\"}","error":true,"name":"Read","result":"no such file",)"
            R"("tool_call_id":"call_1","type":"tool_use"},)"
            R"({"image_url":{"url":"data:image/png;base64,AA"},"type":"image_url"}])");
  EXPECT_EQ(parts_text({}), "[]");
}

// "type/text/reasoning/url" per part, "-" for none.
std::vector<std::string> shapes(std::string_view text) {
  std::vector<std::string> out;
  for (const StoredPartView& part : read_stored_parts(text)) {
    const std::string url = part.image_url ? part.image_url->url.value_or("-") : std::string("-");
    out.push_back(part.type.value_or("-") + "/" + part.text.value_or("-") + "/" +
                  part.reasoning.value_or("-") + "/" + url);
  }
  return out;
}

TEST(StoredPartView, ReadsRowsOfAnyShapeWithoutFailing) {
  EXPECT_EQ(shapes(R"([{"type":"text","text":"a"},{"type":"image_url","image_url":{"url":"u"}}])"),
            (std::vector<std::string>{"text/a/-/-", "image_url/-/-/u"}));
  // A field of the wrong type reads as absent and its row stays: 5 as text gives "text/-/-/-", and
  // the bare 7 still yields a row of dashes.
  EXPECT_EQ(shapes(R"([{"type":"text","text":5},7,{"type":"image_url","image_url":"u"},)"
                   R"({"type":"image_url","image_url":{}},{"reasoning":"r","text":"t"}])"),
            (std::vector<std::string>{"text/-/-/-", "-/-/-/-", "image_url/-/-/-", "image_url/-/-/-",
                                      "-/t/r/-"}));
  // Input that is not a JSON array gives no parts and no error.
  EXPECT_TRUE(shapes("not json").empty());
  EXPECT_TRUE(shapes("{}").empty());
  EXPECT_TRUE(shapes("").empty());
}

}  // namespace
}  // namespace quenlow::records
