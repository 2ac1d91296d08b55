/*
 * Checks the Markdown export of a chat at three levels. The renderer is called with messages in
 * memory and a fixed time, so its output can be compared whole. The readers of a message's parts
 * are compared with a slower reference that walks a parsed JSON tree. The export command then runs
 * against the database and a real file, both when it succeeds and when it fails.
 */
#include "commands/chat_export.h"

#include <gtest/gtest.h>

#include <chrono>

#include "chat_fixture.h"
#include "commands/chat_parts.h"
#include "support/json/json.h"
#include "support/json/lookup.h"
#include "support/time/local_format.h"

namespace quenlow::commands {
namespace {

using ChatExport = ChatFixture;

// Sets only the role and the parts and leaves the other fields at their defaults.
db::Message message(std::string role, std::string parts) {
  db::Message m;
  m.role = std::move(role);
  m.parts = std::move(parts);
  return m;
}

TEST(RenderChatMarkdown, SectionsByRoleWithTheTextsOrTheImageNote) {
  struct Row {
    std::string name;
    std::vector<db::Message> messages;
    std::string sections;  // what follows the header
  };
  // The heading depends on the exact role: "user" and "assistant" have their own, and anything
  // else, even "User", falls under 工具. Texts are joined without a separator, and the image note
  // appears only when there is no text. A message with neither gets no heading at all.
  const std::vector<Row> rows = {
      {"no messages", {}, ""},
      {"two texts joined",
       {message("user", R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])")},
       "## 我\n\nab\n\n"},
      {"text of another type counts, a non-string text does not",
       {message("assistant", R"([{"type":"thinking","text":"x"},{"type":"text","text":1}])")},
       "## AI\n\nx\n\n"},
      {"images only",
       {message("user", R"([{"type":"image_url"},{"type":"image_url"}])")},
       "## 我\n\n（图片消息）\n\n"},
      {"text and images",
       {message("user", R"([{"type":"image_url"},{"type":"text","text":"t"}])")},
       "## 我\n\nt\n\n"},
      {"other roles",
       {message("tool", R"([{"text":"r"}])"), message("system", R"([{"text":"s"}])"),
        message("User", R"([{"text":"u"}])")},
       "### 工具\n\nr\n\n### 工具\n\ns\n\n### 工具\n\nu\n\n"},
      {"nothing to show",
       {message("user", "[]"), message("user", "not json"), message("user", R"([{"type":"x"}])"),
        message("user", R"({"text":"not a list"})")},
       ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(chat::render_chat_markdown("T", row.messages, "2026-12-14 08:05:09"),
              "# T\n\n> 导出时间：2026-12-14 08:05:09\n\n" + row.sections)
        << row.name;
  }
}

// The parts' text and image count as they were read before: the generic value and lookups.
chat::PartsText parts_through_the_tree(std::string_view parts, std::uint64_t& images) {
  chat::PartsText out;
  images = 0;
  const std::optional<json::Value> value = chat::try_parse_json(parts);
  // Text that does not parse, or is not an array, reads as empty. The count was set to 0 above, so
  // the caller gets a defined value on this early return too.
  if (!value || !value->is_array()) return out;
  for (const json::Value& part : *value) {
    // Any part with a string under "text" adds to the result whatever its type is, which is why a
    // "thinking" part is exported too.
    if (const std::string* text = json::find_string(part, "text")) out.text += *text;
    const std::string* type = json::find_string(part, "type");
    if (type && *type == "image_url") {
      out.has_image = true;
      ++images;
    }
  }
  return out;
}

TEST(PartsText, EveryStoredTextReadsAsTheTreeReadIt) {
  // The inputs aim at places where two JSON readers may disagree: repeated keys, lone surrogates,
  // invalid UTF-8, a byte order mark, numbers out of range, trailing commas and deep nesting. The
  // entry with a NUL byte gives its length of 16, since a plain literal would end at the NUL. The
  // last two nest 127 and 128 arrays deep, counting the outer one. Add new entries at the end,
  // because one is picked by its index below.
  const std::vector<std::string> texts = {
      "",
      "not json",
      "null",
      "{}",
      R"({"text":"not a list"})",
      "[]",
      R"(["text",1,null,[{"text":"nested"}]])",
      R"([{"type":"text","text":"a"},{"type":"text"},{"text":null},{"text":1},{"text":["x"]}])",
      R"([{"type":"image_url"},{"type":"Image_url"},{"type":null},{"type":["image_url"]}])",
      R"([{"type":"image_url","image_url":"not an object"},{"image_url":{"url":5}}])",
      R"([{"text":"first","text":"last"},{"text":"kept","text":2},{"text":2,"text":"won"}])",
      R"([{"type":"image_url","type":"text","text":"t"},{"type":"text","type":"image_url"}])",
      R"([{"unknown":{"deep":[1,2,{"x":true}]},"text":"u","more":-1.5e300}])",
      R"([{"text":"\u00e9\ud83d\ude00\n\"\\\/\u0000"}])",
      R"([{"text":"\ud800"}])",
      R"([{"text":"\x"}])",
      R"([{"text":"a","n":18446744073709551616,"m":-9223372036854775809}])",
      R"([{"text":"a","n":1e400}])",
      R"([{"text":"a","n":1e-400}])",
      R"([{"text":"a","n":01}])",
      "[{\"text\":\"bad \xFF byte\"}]",
      "[{\"text\":\"\xED\xA0\x80\"}]",
      "\xEF\xBB\xBF[{\"text\":\"bom\"}]",
      std::string("[{\"text\":\"a\"}]\0x", 16),
      " [{\"text\":\"spaced\"}] \n",
      R"([{"text":"a"}] x)",
      R"([{"text":"a"},])",
      R"([{"text":"a",}])",
      R"([{"text":"a"})",
      "[{\"text\":\"a\"}," + std::string(126, '[') + std::string(126, ']') + "]",
      "[{\"text\":\"a\"}," + std::string(127, '[') + std::string(127, ']') + "]",
  };
  for (const std::string& text : texts) {
    std::uint64_t images = 0;
    const chat::PartsText expected = parts_through_the_tree(text, images);
    const chat::PartsText read = chat::parts_text(text);
    EXPECT_EQ(read.text, expected.text) << text;
    EXPECT_EQ(read.has_image, expected.has_image) << text;
    EXPECT_EQ(chat::image_part_count(text), images) << text;
  }
  // Pins one result outright, since the loop would also pass if both readers were wrong in the
  // same way. The last of a repeated key counts: "last" replaces "first", the 2 after "kept"
  // leaves no text, and "won" replaces the 2.
  EXPECT_EQ(chat::parts_text(texts[10]).text, "lastwon");
}

TEST_F(ChatExport, HelloWorldIsExactlyTheDocumentInLocalTime) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // Stored in reverse order, so the expected document also shows that the export sorts by
  // sequence.
  add_message("c", 1, "assistant", R"([{"type":"text","text":"world"}])");
  add_message("c", 0, "user", R"([{"type":"text","text":"hello"}])");
  exec("UPDATE chats SET context_summary = 's', summary_seq = 1");  // covered rows still export
  const std::filesystem::path file = dir_ / "out.md";
  // The old content is longer than the export, so a write that did not truncate the file would
  // leave a tail and fail the last comparison.
  db::testing::write_text(file, "an older file that is replaced, and longer than the export");

  // The clock may pass to the next second during the call, so the time in the file may match
  // either reading.
  const auto before = std::chrono::system_clock::now();
  EXPECT_EQ(invoke("export_chat", R"({"id":"c","path":")" + file.native() + R"("})"), "ok null");
  const auto after = std::chrono::system_clock::now();

  const std::string text = db::testing::read_text(file);
  const std::string head = "# 新对话\n\n> 导出时间：";
  // Asserted rather than expected, because the cuts below rely on this prefix being there.
  ASSERT_EQ(text.rfind(head, 0), 0U) << text;
  // A time such as "2026-12-14 08:05:09" is 19 characters long.
  const std::string time = text.substr(head.size(), 19);
  EXPECT_TRUE(time == timefmt::local_datetime(before) || time == timefmt::local_datetime(after))
      << time;
  EXPECT_EQ(text.substr(head.size() + 19), "\n\n## 我\n\nhello\n\n## AI\n\nworld\n\n");
}

TEST_F(ChatExport, FailuresLeaveNoFile) {
  exec("INSERT INTO chats (id) VALUES ('c')");
  // The parent folder does not exist, and the export must report that instead of creating it.
  const std::filesystem::path missing_folder = dir_ / "no" / "x.md";
  EXPECT_EQ(invoke("export_chat", R"({"id":"c","path":")" + missing_folder.native() + R"("})"),
            "err No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
  // The path is an existing directory, so it cannot be opened for writing.
  EXPECT_EQ(invoke("export_chat", R"({"id":"c","path":")" + dir_.native() + R"("})"),
            "err Is a directory");
  const std::filesystem::path file = dir_ / "y.md";
  // The folder is writable here, so the unknown chat is the only reason to fail, and no empty file
  // may be left behind.
  EXPECT_EQ(invoke("export_chat", R"({"id":"other","path":")" + file.native() + R"("})"),
            "err 对话不存在");
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quenlow::commands
