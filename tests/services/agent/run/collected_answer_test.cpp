/*
 * Checks how the replies and tool parts collected during a run become the assistant row that is
 * stored when the run is interrupted, hits its turn limit or ends with a final text. add_reply
 * feeds the joined text, the reasoning and the parts, add_shown feeds only the text and the
 * reasoning, and add_part adds a part directly. The row methods then combine these in different
 * ways, so each ending is compared as exact JSON. Several rows are taken from one answer in turn,
 * which relies on building a row leaving the collected state alone.
 */
#include "services/agent/run/collected_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::services::agent {
namespace {

ModelReply reply(std::string content, std::string reasoning = {}) {
  ModelReply out;
  out.content = std::move(content);
  out.reasoning = std::move(reasoning);
  return out;
}

// Puts the stored parts and the searchable text into one string, so a single comparison covers
// both; they can differ, as the turn limit shows.
std::string parts_of(const AssistantRow& row) {
  return records::parts_text(row.parts) + " | " + row.searchable;
}

TEST(CollectedAnswer, RepliesJoinByLineAndOnlyCarriedOnRepliesAddParts) {
  CollectedAnswer answer;
  answer.add_reply(reply("a", "r1"));
  answer.add_shown(reply("b", "r2"));
  EXPECT_EQ(answer.text(), "a\nb");
  EXPECT_EQ(answer.reasoning(), "r1\nr2");
  // "b" and "r2" came through add_shown, so they are missing here although the joined texts above
  // contain them.
  EXPECT_EQ(records::parts_text(answer.parts()),
            R"([{"reasoning":"r1","type":"reasoning"},{"text":"a","type":"text"}])");
  answer.clear();
  EXPECT_TRUE(answer.text().empty() && answer.reasoning().empty() && answer.parts().empty());
}

TEST(CollectedAnswer, EachEndingMakesItsRow) {
  CollectedAnswer text_only;
  text_only.add_shown(reply("ab"));
  // The marker follows the text after an empty line and also goes into the searchable text.
  EXPECT_EQ(parts_of(*text_only.interrupted_row()),
            R"([{"text":"ab\n\n[Interrupted]","type":"text"}] | ab)"
            "\n\n[Interrupted]");
  // The part keeps the shown "ab" before the notice, but only "L" is searchable.
  EXPECT_EQ(parts_of(text_only.turn_limit_row("L")), R"([{"text":"ab\n\nL","type":"text"}] | L)");
  // The final text replaces the shown "ab" instead of following it.
  EXPECT_EQ(parts_of(text_only.final_row("F")), R"([{"text":"F","type":"text"}] | F)");

  CollectedAnswer reasoning_only;
  reasoning_only.add_shown(reply("", "r"));
  // With no text there is no marker either: the row starts with an empty text part and its
  // searchable text is empty.
  EXPECT_EQ(parts_of(*reasoning_only.interrupted_row()),
            R"([{"text":"","type":"text"},{"reasoning":"r","type":"reasoning"}] | )");
  EXPECT_EQ(parts_of(reasoning_only.turn_limit_row("L")),
            R"([{"reasoning":"r","type":"reasoning"}] | L)");

  CollectedAnswer with_parts;
  with_parts.add_part(records::StoredToolUse{"{}", false, "Read", "ok", "c1"});
  EXPECT_EQ(parts_of(with_parts.turn_limit_row("L")),
            R"([{"arguments":"{}","error":false,"name":"Read","result":"ok","tool_call_id":"c1",)"
            R"("type":"tool_use"},{"text":"L","type":"text"}] | L)");

  // An interrupted run keeps the tool_use parts of the tools that ran beside its text.
  EXPECT_EQ(parts_of(*with_parts.interrupted_row()),
            R"([{"text":"","type":"text"},{"arguments":"{}","error":false,"name":"Read",)"
            R"("result":"ok","tool_call_id":"c1","type":"tool_use"}] | )");
  with_parts.add_reply(reply("said", "thought"));
  with_parts.add_shown(reply("more"));
  // "said" was collected as text and as a part, yet it appears once, inside the joined text. Text
  // comes first, then reasoning, then the tool call, although the tool call was added first.
  EXPECT_EQ(parts_of(*with_parts.interrupted_row()),
            R"([{"text":"said\nmore\n\n[Interrupted]","type":"text"},)"
            R"({"reasoning":"thought","type":"reasoning"},{"arguments":"{}","error":false,)"
            R"("name":"Read","result":"ok","tool_call_id":"c1","type":"tool_use"}] | said)"
            "\nmore\n\n[Interrupted]");

  // An interruption with nothing collected stores no row, while the turn limit still needs one to
  // carry its notice.
  const CollectedAnswer nothing;
  EXPECT_EQ(nothing.interrupted_row(), std::nullopt);
  EXPECT_EQ(parts_of(nothing.turn_limit_row("L")), R"([{"text":"L","type":"text"}] | L)");
}

}  // namespace
}  // namespace quenlow::services::agent
