/*
 * Checks the helpers around a media call: trimming text, building the chat body, and reading
 * addresses, content and excerpts from the JSON answer. The full-stop and address cases are table
 * rows fed to parameterised tests, while the rest call a helper directly with literals. media_spec
 * supplies the list of answer paths for a kind, and collect_media_urls walks that list over the
 * parsed answer, so the list decides the order of the addresses. The tests share no state.
 */
#include "services/media/media_request.h"

#include <gtest/gtest.h>

#include "support/json/json.h"

namespace quenlow::services::media {
namespace {

struct StopCase {
  // GoogleTest builds the test's name from this, so it must be unique in its table and free of
  // blanks and punctuation.
  const char* name;
  std::string text;
  std::string expected;
};

class StripFullStopsTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StripFullStopsTest, RemovesOnlyTrailingFullStops) {
  EXPECT_EQ(strip_trailing_full_stops(GetParam().text), GetParam().expected);
}

// Both kinds of stop are stripped until another character ends the text: "fox.。.." loses four and
// leaves "fox", while the blank ending "fox. " shields the stop before it.
INSTANTIATE_TEST_SUITE_P(Cases, StripFullStopsTest,
                         ::testing::Values(StopCase{"Ascii", "A red fox.", "A red fox"},
                                           StopCase{"Ideographic", "一只狐狸。", "一只狐狸"},
                                           StopCase{"Mixed", "fox.。..", "fox"},
                                           StopCase{"BlankAfterTheStop", "fox. ", "fox. "},
                                           StopCase{"OnlyStops", "..。", ""},
                                           StopCase{"Inner", "a.b", "a.b"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct UrlCase {
  const char* name;
  std::string answer;
  std::vector<std::string> expected;
};

class CollectUrlsTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(CollectUrlsTest, ReadsThePathsInOrder) {
  // Every row is read with the image list, so a change to that list can change the expected
  // results below.
  const MediaSpec& image = media_spec(MediaKind::kImage);
  EXPECT_EQ(collect_media_urls(json::parse(GetParam().answer), image.answer_paths),
            GetParam().expected);
}

// The path list sets the order, not the answer: in NestedPaths "z" is written last but comes
// first, as /url precedes both /choices/0 paths. An empty string directly at a path is dropped,
// yet one inside an array is kept. An object yields its "url" only as an array element, and
// repeats stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectUrlsTest,
    ::testing::Values(
        UrlCase{"DataObjects", R"({"data":[{"url":"a"},{"url":"b"}]})", {"a", "b"}},
        UrlCase{"EmptyUrlStringIsNothing", R"({"url":""})", {}},
        UrlCase{"EmptyArrayStringIsTaken", R"({"urls":[""]})", {""}},
        UrlCase{"OtherElementsSkipped",
                R"({"data":[{"url":{"x":1}},7,null,"c",{"url":""}]})",
                {"c", ""}},
        UrlCase{"SameAddressTwiceInPathOrder", R"({"urls":["u"],"data":["u"]})", {"u", "u"}},
        UrlCase{"NestedPaths",
                R"({"choices":[{"images":["x"],"message":{"images":[{"url":"y"}]}}],"url":"z"})",
                {"z", "x", "y"}},
        UrlCase{"ObjectsNumbersAndNull", R"({"images":{"url":"a"},"url":5,"data":null})", {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MediaSpecs, EachKindReadsItsOwnPaths) {
  // Copying into a vector lets one comparison cover the paths and their order.
  const auto paths = [](MediaKind kind) {
    const auto& spec = media_spec(kind);
    return std::vector<std::string_view>(spec.answer_paths.begin(), spec.answer_paths.end());
  };
  EXPECT_EQ(paths(MediaKind::kMusic),
            (std::vector<std::string_view>{"/audio", "/audio_url", "/data", "/urls", "/url",
                                           "/choices/0/audio", "/choices/0/message/audio"}));
  EXPECT_EQ(
      paths(MediaKind::kVideo),
      (std::vector<std::string_view>{"/videos", "/images", "/data", "/urls", "/video_url", "/url",
                                     "/choices/0/videos", "/choices/0/message/videos"}));
  EXPECT_EQ(media_spec(MediaKind::kMusic).path, "/v1/music/generations");
  EXPECT_EQ(media_spec(MediaKind::kVideo).path, "/v1/chat/completions");
}

TEST(AnswerContent, ANonBlankStringOnly) {
  // The blank test does not trim what is returned: the outer blank and line feed survive.
  EXPECT_EQ(answer_content(json::parse(R"({"choices":[{"message":{"content":" hi\n"}}]})")),
            " hi\n");
  EXPECT_EQ(answer_content(json::parse(R"({"choices":[{"message":{"content":" "}}]})")),
            std::nullopt);
  EXPECT_EQ(answer_content(json::parse(R"({"choices":[{"message":{"content":5}}]})")),
            std::nullopt);
  // An answer of the wrong shape gives nullopt instead of throwing.
  EXPECT_EQ(answer_content(json::parse(R"([1])")), std::nullopt);
}

TEST(RawResponseExcerpt, CutAt1500BytesOnACharacterBoundary) {
  // {"k":"…"} is 8 bytes around the text.
  const std::string exact = R"({"k":")" + std::string(1492, 'a') + R"("})";
  // Asserted, since the next check means nothing unless the sample sits exactly on the limit.
  ASSERT_EQ(exact.size(), 1500U);
  EXPECT_EQ(raw_response_excerpt(json::parse(exact)), exact);
  // One byte more, and a character at bytes 1 499 to 1 501 that the cut would split.
  EXPECT_EQ(raw_response_excerpt(json::parse(R"({"k":")" + std::string(1493, 'a') + R"("})")),
            R"({"k":")" + std::string(1493, 'a') + "\"");
  const std::string split = R"({"k":")" + std::string(1492, 'a') + "中\"}";
  // The text starts after 6 bytes, so 1492 letters put the character at offsets 1498 to 1500, and
  // a cut at 1500 would keep two of its three bytes.
  ASSERT_EQ(split.substr(1498, 3), "中");
  const std::string cut = raw_response_excerpt(json::parse(split));
  EXPECT_EQ(cut.size(), 1498U);
  EXPECT_EQ(cut, split.substr(0, 1498));
  // The excerpt is taken from the value written out again, which sorts the keys, not from the text
  // received.
  EXPECT_EQ(raw_response_excerpt(json::parse(R"({"b":1,"a":[true,null]})")),
            R"({"a":[true,null],"b":1})");
}

TEST(NumberLines, NumbersFromOneJoinedByLineFeeds) {
  EXPECT_EQ(number_lines({"a", "b"}), "1. a\n2. b");
  // An empty item still takes a number; an empty list gives no text at all.
  EXPECT_EQ(number_lines({""}), "1. ");
  EXPECT_EQ(number_lines({}), "");
}

TEST(ChatMediaBody, CompactWithKeysInByteOrder) {
  // Comparing the whole text fixes the key order and the "1.0", which a comparison of parsed
  // values could miss.
  EXPECT_EQ(
      chat_media_body("img-1", "A fox. Aspect ratio: 1:1"),
      R"({"max_tokens":4096,"messages":[{"content":"A fox. Aspect ratio: 1:1","role":"user"}],)"
      R"("model":"img-1","stream":false,"temperature":1.0})");
}

}  // namespace
}  // namespace quenlow::services::media
