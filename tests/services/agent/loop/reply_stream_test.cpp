// The stream reader over canned chunks: how a stream ends, what the reply holds, which deltas
// went out, and the line cap.
#include "services/agent/loop/reply_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http/error.h"

namespace quenlow::services::agent {
namespace {

// The chunks of a stream, then its end or a failure.
class CannedChunks final : public ChunkSource {
 public:
  // The optional hook runs on every request for a chunk, which lets a test act at an exact point
  // in the stream.
  explicit CannedChunks(std::vector<std::string> chunks, std::optional<http::Error> failure = {},
                        std::function<void(std::size_t)> before = {})
      : chunks_(std::move(chunks)), failure_(std::move(failure)), before_(std::move(before)) {}

  std::optional<std::string> next_chunk() override {
    // Runs before the chunk is handed out. Once the chunks are used up, the index passed is their
    // count.
    if (before_) before_(next_);
    if (next_ < chunks_.size()) return chunks_[next_++];
    // The failure comes after the last chunk, so whatever was read before it must survive in the
    // reply.
    if (failure_) throw *failure_;
    return std::nullopt;
  }

 private:
  std::vector<std::string> chunks_;
  std::optional<http::Error> failure_;
  std::function<void(std::size_t)> before_;  // called with the index of the chunk asked for
  std::size_t next_ = 0;
};

// The first newline ends the data line and the second makes the blank line that closes an event.
std::string data(const std::string& payload) {
  return "data: " + payload + "\n\n";
}

// The text goes into the JSON as it is, so callers must not pass quotes or backslashes.
std::string content(const std::string& text) {
  return R"({"choices":[{"delta":{"content":")" + text + R"("}}]})";
}

// How a stream ended, as one word and its text.
std::string describe(const StreamEnd& end) {
  if (std::holds_alternative<StreamEnded>(end)) return "ended";
  if (std::holds_alternative<StreamCancelled>(end)) return "cancelled";
  if (const auto* error = std::get_if<StreamReportedError>(&end)) return "error: " + error->message;
  // The last alternative is taken without a test; std::get would throw if the variant held
  // something else.
  return "broken: " + std::get<StreamBroken>(end).text;
}

struct Read {
  std::string end;
  std::string content;
  std::vector<std::string> deltas;
  std::vector<std::uint32_t> chunk_counts;
};

// Runs one reader to the end of its source and gathers all that can be observed. The defaults are
// a token that never fires and the normal line cap.
Read read_all(ChunkSource& source, const runtime::CancellationToken& token = {},
              std::size_t cap = kStreamLineCap) {
  Read out;
  ReplyStreamReader reader(source, token, cap);
  ModelReply reply;
  // Both callbacks write to one list with a "c:" or "r:" mark, so the order between content and
  // reasoning can be checked as well.
  const DeltaSink sink{
      [&](std::string_view text) { out.deltas.push_back("c:" + std::string(text)); },
      [&](std::string_view text) { out.deltas.push_back("r:" + std::string(text)); }};
  out.end = describe(
      reader.read(reply, sink, [&](std::uint32_t count) { out.chunk_counts.push_back(count); }));
  // Copied however the stream ended, so tests can see the partial text of a cancelled or failed
  // one.
  out.content = reply.content;
  return out;
}

struct StreamCase {
  const char* name;
  std::vector<std::string> chunks;
  std::string end;
  std::string content;
};

class StreamEnds : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamEnds, ReadsTheCannedChunks) {
  CannedChunks source(GetParam().chunks);
  const Read read = read_all(source);
  EXPECT_EQ(read.end, GetParam().end);
  EXPECT_EQ(read.content, GetParam().content);
}

// In the split event the first chunk has no newline, so nothing is parsed until the second
// completes the line. After [DONE] the rest of that chunk stays buffered: "late" is read once the
// next chunk arrives, followed by "next", which gives "latenext". A last line without a newline is
// still read at the end of the stream. An error event stops the reading at once, so "never" is not
// added.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamEnds,
    testing::Values(
        StreamCase{"two_events_and_done",
                   {data(content("a")), data(content("b")), "data: [DONE]\n\n"},
                   "ended",
                   "ab"},
        StreamCase{"crlf_lines", {"data: " + content("a") + "\r\n\r\n"}, "ended", "a"},
        StreamCase{"event_split_across_chunks",
                   {"data: {\"choices\":[{\"del", "ta\":{\"content\":\"x\"}}]}\n"},
                   "ended",
                   "x"},
        StreamCase{"last_event_without_newline",
                   {data(content("a")), "data: " + content("b")},
                   "ended",
                   "ab"},
        StreamCase{"lines_after_done_wait_for_the_next_chunk",
                   {"data: [DONE]\n" + data(content("late")), data(content("next"))},
                   "ended",
                   "latenext"},
        StreamCase{"other_lines_and_bad_json_are_skipped",
                   {": comment\nevent: message\ndata:{}\ndata: {oops\n", data(content("ok"))},
                   "ended",
                   "ok"},
        StreamCase{"an_error_event_ends_the_stream",
                   {data(content("part")), data(R"({"error":{"message":"rate limited"}})"),
                    data(content("never"))},
                   "error: rate limited",
                   "part"},
        StreamCase{"nothing", {}, "ended", ""}),
    [](const testing::TestParamInfo<StreamCase>& param_info) { return param_info.param.name; });

// The first event names the reasoning before the content, yet the content is sent first. The
// counter reports a running total for each chunk, here 1 and then 2.
TEST(ReplyStreamReader, SendsDeltasInOrderAndCountsEveryChunk) {
  CannedChunks source({data(R"({"choices":[{"delta":{"reasoning_content":"r","content":"c"}}]})"),
                       data(content("d"))});
  const Read read = read_all(source);
  EXPECT_EQ(read.deltas, (std::vector<std::string>{"c:c", "r:r", "c:d"}));
  EXPECT_EQ(read.chunk_counts, (std::vector<std::uint32_t>{1, 2}));
}

TEST(ReplyStreamReader, ACancelledTokenDropsTheNextChunk) {
  runtime::CancellationToken token;
  CannedChunks source({data(content("a")), data(content("b"))}, std::nullopt,
                      [&](std::size_t index) {
                        // Fires while the second chunk is being asked for. That chunk is still
                        // delivered and counted, but its "b" never reaches the reply.
                        if (index == 1) token.cancel();
                      });
  const Read read = read_all(source, token);
  EXPECT_EQ(read.end, "cancelled");
  EXPECT_EQ(read.content, "a");
  EXPECT_EQ(read.chunk_counts, (std::vector<std::uint32_t>{1, 2}));
}

TEST(ReplyStreamReader, TransportErrorsBreakTheStreamAndCancellationsEndIt) {
  CannedChunks broken({data(content("a"))}, http::Error(http::ErrorKind::kTransport, "reset"));
  EXPECT_EQ(read_all(broken).end, "broken: Stream read error: reset");
  // A cancelled request ends the stream as cancelled even though the token has not fired.
  CannedChunks cancelled({}, http::Error(http::ErrorKind::kCancelled, "cancelled"));
  EXPECT_EQ(read_all(cancelled).end, "cancelled");
  runtime::CancellationToken token;
  token.cancel();
  // With a fired token, a timeout too counts as cancelled and not as a broken stream.
  CannedChunks timed_out({}, http::Error(http::ErrorKind::kTimeout, "timed out"));
  EXPECT_EQ(read_all(timed_out, token).end, "cancelled");
}

TEST(ReplyStreamReader, ALineOverTheCapBreaksTheStream) {
  const std::string expected = "broken: Stream read error: stream line longer than 64 bytes";
  // A line still growing over several chunks, and a whole line in one chunk.
  CannedChunks growing({"data: {\"choices\":[{\"delta\":{\"content\":\"", std::string(40, 'x'),
                        std::string(40, 'y'), "\"}}]}\n"});
  // The first chunk has 39 bytes and the second brings the line to 79, over the cap of 64 before
  // any newline has come. The reader must not wait for the end of the line to notice.
  EXPECT_EQ(read_all(growing, {}, 64).end, expected);
  CannedChunks whole({data(content(std::string(80, 'z')))});
  EXPECT_EQ(read_all(whole, {}, 64).end, expected);
  // At the cap exactly the line is read.
  const std::string line = "data: " + content(std::string(64 - 6 - content("").size(), 'w'));
  ASSERT_EQ(line.size(), 64U);
  CannedChunks at_cap({line + "\n"});
  // The newline does not count towards the cap, so this chunk of 65 bytes passes.
  EXPECT_EQ(read_all(at_cap, {}, 64).end, "ended");
}

}  // namespace
}  // namespace quenlow::services::agent
