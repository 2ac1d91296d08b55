/*
 * Checks that a response body can be read piece by piece while the server is still sending, and
 * that cancelling ends a request at each stage. Scripted responses can hold back their head or
 * body behind a named gate, which lets a test fix what the client has seen at a given moment.
 * Client::open hands over a stream once the head is in, and read_chunk then yields bytes until it
 * returns nullopt or throws. Cancel tests share a token with a second thread, which is joined
 * before the test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "fakes/fake_server.h"
#include "support/http/client.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The running number in each payload makes a lost or swapped event show up in the comparison.
std::vector<std::string> event_payloads(int count) {
  std::vector<std::string> payloads;
  for (int index = 0; index < count; ++index) {
    payloads.push_back(R"({"choices":[{"delta":{"content":"piece )" + std::to_string(index) +
                       R"("}}]})");
  }
  return payloads;
}

// A script whose head goes out at once and whose body waits for the gate "body".
ScriptedResponse held_stream(const std::vector<std::string>& payloads) {
  ScriptedResponse response = ScriptedResponse::sse(payloads, milliseconds(2));
  // Only the first write is gated. The later ones come after it, so a single release lets the
  // whole body go.
  response.writes.front().gate = "body";
  return response;
}

TEST(Streaming, PostReceivesFiftyEventsInOrderThroughTheReader) {
  FakeServer server;
  const auto payloads = event_payloads(50);
  server.add("POST", "/api/inference/chat", held_stream(payloads));

  // The gate is released only further down, so an open that waited for the body would hang here.
  ResponseStream stream =
      Client().open(Request::post_json(server.url("/api/inference/chat"), R"({"stream":true})"));
  // The head is here while the server still holds the whole body.
  EXPECT_EQ(stream.status(), 200);
  EXPECT_EQ(stream.header("Content-Type"), "text/event-stream");
  server.release("body");

  std::string received;
  int chunks = 0;
  // Chunks need not line up with events, so they are joined before comparing.
  while (auto chunk = stream.read_chunk()) {
    EXPECT_FALSE(chunk->empty());
    received += *chunk;
    ++chunks;
  }
  // Reading again after the end is allowed and gives nullopt once more.
  EXPECT_EQ(stream.read_chunk(), std::nullopt);

  std::string expected;
  for (const auto& payload : payloads) expected += "data: " + payload + "\n\n";
  expected += "data: [DONE]\n\n";
  EXPECT_EQ(received, expected);
  // More than one chunk shows that the body was not gathered up and delivered in one piece.
  EXPECT_GT(chunks, 1);
}

// How long a read of a silent stream takes to end after its token is cancelled, checking that it
// ends as a cancellation.
milliseconds silent_read_cancel_latency() {
  // The gate is never released in this function, so only the cancel can end the read.
  FakeServer server;
  server.add("POST", "/stream", held_stream(event_payloads(3)));
  runtime::CancellationToken token;
  ResponseStream stream = Client().open(Request::post_json(server.url("/stream"), "{}"), token);
  EXPECT_EQ(stream.status(), 200);

  // Holds the raw tick count of the clock. It is set just before the cancel and read after the
  // join, so it is filled in by then.
  std::atomic<steady_clock::time_point::rep> cancelled_at{0};
  std::thread canceller([&] {
    // The pause gives the main thread time to block in read_chunk before the cancel comes.
    std::this_thread::sleep_for(milliseconds(200));
    cancelled_at = steady_clock::now().time_since_epoch().count();
    token.cancel();
  });
  // The error is kept for later, so that the thread is joined before any check looks at it.
  std::optional<Error> error;
  try {
    stream.read_chunk();
  } catch (const Error& thrown) {
    error = thrown;
  }
  // Taken before the join, so the time the other thread needs to finish is not counted.
  const auto returned_at = steady_clock::now();
  canceller.join();

  EXPECT_TRUE(error);
  if (error) {
    EXPECT_EQ(error->kind(), ErrorKind::kCancelled);
    EXPECT_TRUE(error->is_cancelled());
    EXPECT_STREQ(error->what(), "request cancelled");
  }
  return std::chrono::duration_cast<milliseconds>(
      returned_at - steady_clock::time_point(steady_clock::duration(cancelled_at)));
}

// The best of a few tries, so a loaded machine's scheduling delay does not count as the reader's.
// The bound is wide for a busy machine and still well under the reader's one-second poll: the
// cancel woke the read.
TEST(Streaming, CancelWhileServerIsSilentEndsPromptlyAsCancellation) {
  constexpr milliseconds kPrompt(500);
  milliseconds best = milliseconds::max();
  // The loop stops at the first try under the bound, so a quick machine runs it once.
  for (int attempt = 0; attempt < 5 && best >= kPrompt; ++attempt) {
    best = std::min(best, silent_read_cancel_latency());
    // A read that ended in the wrong way is not a matter of timing, so it is not tried again.
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_LT(best, kPrompt);
}

TEST(Streaming, CancelBeforeTheHeadEndsOpen) {
  FakeServer server;
  ScriptedResponse response = ScriptedResponse::text(200, "late");
  response.gate = "head";
  server.add("GET", "/held", response);
  runtime::CancellationToken token;
  std::thread canceller([&] {
    // Waiting until the server has the request makes the cancel land while open waits for the
    // head, and not before anything was sent.
    server.wait_for_requests(1);
    token.cancel();
  });
  try {
    Client().open(Request::get(server.url("/held")), token);
    ADD_FAILURE() << "open returned";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kCancelled);
  }
  canceller.join();
}

TEST(Streaming, CancelledTokenSendsNothing) {
  FakeServer server;
  runtime::CancellationToken token;
  token.cancel();
  try {
    Client().send(Request::get(server.url("/any")), token);
    ADD_FAILURE() << "send returned";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kCancelled);
  }
  // An empty list shows that the token is checked before the request goes out.
  EXPECT_TRUE(server.requests().empty());
}

TEST(Streaming, BrokenBodyIsATransportErrorAfterTheBytesBeforeIt) {
  FakeServer server;
  // The last argument leaves out the closing [DONE] event, so the one data event is all that
  // arrives before the cut.
  ScriptedResponse response = ScriptedResponse::sse({"1"}, milliseconds(0), false);
  response.cut_off = true;
  server.add("GET", "/broken", response);
  ResponseStream stream = Client().open(Request::get(server.url("/broken")));

  std::string received;
  try {
    while (auto chunk = stream.read_chunk()) received += *chunk;
    ADD_FAILURE() << "the body ended normally";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kTransport);
    EXPECT_FALSE(error.is_cancelled());
    EXPECT_STRNE(error.what(), "");
  }
  // Bytes that came before the break are handed out first, and the error follows on a later read.
  EXPECT_EQ(received, "data: 1\n\n");
}

TEST(Streaming, ReadBodyCollectsTheRest) {
  FakeServer server;
  server.add("GET", "/events", ScriptedResponse::sse({"a", "b"}));
  ResponseStream stream = Client().open(Request::get(server.url("/events")));
  EXPECT_EQ(stream.read_body(), "data: a\n\ndata: b\n\ndata: [DONE]\n\n");
  EXPECT_EQ(stream.read_chunk(), std::nullopt);
}

TEST(Streaming, DroppingTheStreamMidBodyLeavesNothingRunning) {
  FakeServer server;
  server.add("GET", "/held-body", held_stream(event_payloads(2)));
  server.add("GET", "/after", ScriptedResponse::text(200, "fine"));
  const Client client;
  {
    // The body's gate stays shut, so the stream is destroyed at the closing brace with its body
    // unread. The same client must then still complete another request.
    ResponseStream stream = client.open(Request::get(server.url("/held-body")));
    EXPECT_EQ(stream.status(), 200);
  }
  EXPECT_EQ(client.send(Request::get(server.url("/after"))).body, "fine");
}

}  // namespace
}  // namespace quenlow::http
