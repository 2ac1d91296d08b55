/*
 * Checks the token estimates for plain text, for request messages and for stored database
 * messages, and the plain text drawn from stored parts. Short tables pin down the rule and its
 * range edges. A longer test builds mixed UTF-8 text at shifting offsets and compares the estimate
 * with a count made by simple arithmetic, so that a block-wise implementation must agree at each
 * alignment. The stored-message estimates use the same plain text that the last test checks by
 * itself.
 */
#include "services/context/token_estimate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/json/io.h"

namespace quenlow::services::context {
namespace {

// Appends the UTF-8 form of `code`.
void append_utf8(std::string& out, char32_t code) {
  // The lead byte tells the length and each following byte carries six bits: 0x4E00 becomes E4 B8
  // 80. Surrogates, 0xD800 to 0xDFFF, are not filtered out, so callers must not pass them; the
  // list below goes from 0xD7A4 straight to 0xE000.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

struct TextCase {
  std::string text;
  std::uint64_t tokens;
};

struct RequestCase {
  records::Conversation messages;
  std::uint64_t tokens;
};

// Sets just the role and the parts, the raw JSON text as the database holds it.
db::Message stored(std::string parts) {
  db::Message message;
  message.role = "user";
  message.parts = std::move(parts);
  return message;
}

TEST(TokenEstimateTest, EstimatesTextRequestsAndStoredMessages) {
  // Each character in the three ranges, 0x3040 to 0x30FF, 0x4E00 to 0x9FFF and 0xAC00 to 0xD7A3,
  // counts one token. The bytes of everything else are added up and divided by four, rounding down
  // once at the end: 100 letters and one ideograph give 25 + 1 = 26.
  const std::vector<TextCase> texts = {
      {"", 0},
      {"abc", 0},
      {"abcd", 1},
      {"中文", 2},
      {"あいうえお", 5},
      {"한국", 2},
      {"，", 0},           // fullwidth comma: three bytes of "other" text
      {"😀", 1},            // four bytes
      {"中文abcdefg", 3},  // 2 + 7 / 4
      // The edges of the three ranges.
      {"\u3040\u30FF", 2},
      {"\u303F", 0},
      {"\u3100", 0},
      {"\u4E00\u9FFF", 2},
      {"\u4DFF", 0},
      {"\uA000", 0},
      {"\uAC00\uD7A3", 2},
      {"\uD7A4", 0},
      {"\u3000", 0},
      {std::string(100, 'a') + "中", 26},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(estimate_text_tokens(c.text), c.tokens) << c.text;
  }

  using records::ChatCompletionMessage;
  const auto text = [](std::string role, std::string content) {
    return ChatCompletionMessage{std::move(content), std::nullopt, std::move(role), std::nullopt,
                                 std::nullopt};
  };
  ChatCompletionMessage parts = text("user", "");
  parts.content = std::vector<records::ContentPart>{records::TextPart{"abcdabcd"}};
  ChatCompletionMessage calls = text("assistant", "");
  // This message still costs 6: "assistant" has nine bytes, so 2, plus the fixed 4. The
  // twelve-byte id adds nothing.
  calls.tool_calls = std::vector<records::ToolCall>{{{"", ""}, "abcdabcdabcd", "function"}};
  // The shapes a message can take, and what each costs.
  const std::vector<RequestCase> requests = {
      {{}, 0},
      {{text("user", "abcd")}, 6},  // 1 + 1 + 4
      {{parts}, 5},                 // a content array counts 0
      {{calls}, 6},                 // tool calls count 0
      {{text("", "")}, 4},
      {{text("system", "中文"), text("tool", "abcdefgh")}, 14},
  };
  // A message costs the estimate of its role, that of its text content, and 4. In the last row
  // "system" gives 1 + 2 + 4 = 7 and "tool" gives 1 + 2 + 4 = 7, together 14.
  for (const auto& c : requests) {
    EXPECT_EQ(estimate_request_tokens(c.messages), c.tokens) << json::write(c.messages);
  }

  const std::vector<db::Message> rows = {stored("[]"),
                                         stored(R"([{"type":"text","text":"abcd"}])")};
  const std::vector<const db::Message*> none;
  const std::vector<const db::Message*> both = {&rows[0], &rows[1]};
  // Without messages the second argument comes back unchanged, so it is a base that the messages
  // add to.
  EXPECT_EQ(estimate_tokens(none, 7), 7u);
  // The first row has no text and costs 8, the second costs 1 for "abcd" and 8 more, together 17.
  // The JSON around the text is not counted: its 31 bytes would have given 7.
  EXPECT_EQ(estimate_tokens(both, 0), 8u + 1 + 8);
}

TEST(TokenEstimateTest, LongTextsCountEveryRangeEdgeAtEveryOffset) {
  // Counted and uncounted characters around each range edge, at shifting byte offsets, so
  // every position of a 32-byte block and the tail are covered.
  const std::vector<std::pair<char32_t, bool>> chars = {
      {0x3040, true},  {0x30FF, true},  {0x303F, false}, {0x3100, false}, {0x4E00, true},
      {0x4DFF, false}, {0x9FFF, true},  {0xA000, false}, {0xAC00, true},  {0xABFF, false},
      {0xD7A3, true},  {0xD7A4, false}, {0xD79F, true},  {0xE000, false}, {0x1F600, false},
      {0x00E9, false}, {'x', false},    {0x5000, true},  {0xC000, true},  {0xD000, true},
  };
  // Shifts 0 to 32 move the text through each offset within a 32-byte block and one step into the
  // next.
  for (std::size_t shift = 0; shift < 33; ++shift) {
    std::string text(shift, 'a');
    std::uint64_t counted = 0;
    for (int round = 0; round < 30; ++round) {
      for (const auto& [code, is_counted] : chars) {
        append_utf8(text, code);
        if (is_counted) ++counted;
      }
    }
    // Every counted character in the list takes three bytes, so 3 * counted is their share of the
    // size. One round has 58 bytes and 10 counted characters; at shift 0, thirty rounds give 300 +
    // (1740 - 900) / 4 = 510.
    EXPECT_EQ(estimate_text_tokens(text), counted + (text.size() - 3 * counted) / 4) << shift;
  }
  // Long enough that the per-lane counters are added up several times.
  std::string ideographs;
  for (int i = 0; i < 10000; ++i) ideographs += "中";
  EXPECT_EQ(estimate_text_tokens(ideographs + "abcd"), 10001u);
}

TEST(TokenEstimateTest, PlainTextOfStoredParts) {
  // Text parts are joined with line feeds and only the outer ends of the result are trimmed, with
  // U+3000 treated as a blank. Images become one closing line with their number. Parts with a
  // wrong type are skipped one by one, while input that is not a JSON array gives an empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", ""},
      {"not json", ""},
      {R"({"type":"text","text":"a"})", ""},
      {R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])", "a\nb"},
      {R"([{"type":"text","text":"t"},{"type":"image_url"},{"type":"image_url"}])",
       "t\n（2 张图片）"},
      {R"([{"type":"image_url","image_url":{"url":"x"}},{"type":"image_url"}])", "（2 张图片）"},
      {R"([{"type":"text","text":1},{"type":"text","text":"x"}])", "x"},
      {R"([{"type":"text","text":"  a "},{"type":"text","text":" b\u3000"}])", "a \n b"},
      {R"([{"text":"no type"},{"type":5,"text":"x"},{"type":"tool_use","text":"y"},"z"])", ""},
      {R"([{"type":"reasoning","reasoning":"r"},{"type":"text","text":"ok"}])", "ok"},
  };
  for (const auto& [parts, expected] : cases) {
    EXPECT_EQ(message_plain_text(parts), expected) << parts;
  }
}

}  // namespace
}  // namespace quenlow::services::context
