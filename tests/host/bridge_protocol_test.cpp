#include "host/bridge_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quenlow::host::bridge {
namespace {

TEST(ParseInvoke, ReadsIdCommandAndArguments) {
  auto parsed = parse_invoke(R"({"id":7,"cmd":"get_setting","args":{"key":"a"}})");
  auto* invoke = std::get_if<Invoke>(&parsed);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->id, "7");
  EXPECT_EQ(invoke->command, "get_setting");
  ASSERT_NE(invoke->payload.json_value(), nullptr);
  EXPECT_EQ(invoke->payload.json_value()->dump(), R"({"key":"a"})");
}

TEST(ParseInvoke, KeepsAnyIdAsJsonText) {
  auto parsed = parse_invoke(R"({"cmd":"x","id":{"b":"é","a":[1.5]}})");
  auto* invoke = std::get_if<Invoke>(&parsed);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->id, R"({"a":[1.5],"b":"é"})");
  EXPECT_TRUE(invoke->payload.json_value()->is_null());
}

TEST(ParseInvoke, RefusesMalformedMessages) {
  struct Case {
    const char* text;
    const char* id;
    const char* message;
  };
  const Case cases[] = {
      {"junk", "null", "invalid invoke message: expected value at line 1 column 1"},
      {"[1]", "null", "invalid invoke message: expected a JSON object"},
      {R"({"cmd":"x"})", "null", "invalid invoke message: missing key `id`"},
      {R"({"id":"q"})", R"("q")", "invalid invoke message: `cmd` must be a string"},
      {R"({"id":3,"cmd":4})", "3", "invalid invoke message: `cmd` must be a string"},
      {R"({"id":3,"cmd":"x"} x)", "3",
       "invalid invoke message: trailing characters at line 1 column 20"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_invoke(c.text);
    auto* bad = std::get_if<BadInvoke>(&parsed);
    ASSERT_NE(bad, nullptr) << c.text;
    EXPECT_EQ(bad->id, c.id) << c.text;
    EXPECT_EQ(bad->message, c.message) << c.text;
  }
}

TEST(FormatReply, ALongAnswerStandsAsTheAddressItIsFetchedFrom) {
  EXPECT_EQ(format_fetch_reply(R"("a")", "quenlow-app://localhost/__quenlow/answer/x"),
            R"({"id":"a","fetch":"quenlow-app://localhost/__quenlow/answer/x"})");
}

TEST(FormatReply, WritesOkValueOrQuotedError) {
  EXPECT_EQ(format_reply("1", {true, R"({"a":null})"}), R"({"id":1,"ok":{"a":null}})");
  EXPECT_EQ(format_reply(R"("x")", {false, "bad \"key\"\n"}),
            R"({"id":"x","err":"bad \"key\"\n"})");
  // A host that sends a long value where it lies sends the same message.
  std::string pieces;
  append_ok_reply_head(pieces, "1");
  EXPECT_EQ(pieces + R"({"a":null})" + std::string(kOkReplyTail),
            format_reply("1", {true, R"({"a":null})"}));
  std::string out = "before";
  append_reply(out, "2", {true, "[]"});
  EXPECT_EQ(out, R"(before{"id":2,"ok":[]})");
}

TEST(FormatEvent, WritesNameAndPayload) {
  EXPECT_EQ(format_event("deep-link://new-url", R"(["quenlow://a"])"),
            R"({"event":"deep-link://new-url","payload":["quenlow://a"]})");
  std::string head;
  append_event_head(head, "bash:output");
  EXPECT_EQ(head + "1" + std::string(kEventTail), format_event("bash:output", "1"));
  EXPECT_EQ(format_window_event("md-editor", "md-editor:open", "null"),
            R"({"event":"md-editor:open","payload":null,"window":"md-editor"})");
}

}  // namespace
}  // namespace quenlow::host::bridge
