// The browser bridge's pure pieces: event framing, the event fan-out and the page document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/headless/web_bridge_events.h"
#include "host/headless/web_bridge_page.h"
#include "support/runtime/output_batch.h"
#include "support/wait_limit.h"

namespace quenlow::host::headless {
namespace {

using namespace std::chrono_literals;

// Whether thread `tid` of this process is asleep in a wait, as /proc tells it.
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(stat), {}};
  // The thread's name stands in parentheses and may itself contain spaces or a closing one, so the
  // last `)` is the reliable mark. The state letter follows after one space: in `42 (x) S 1` the
  // mark is at 5 and the state at 7. If the file cannot be read the text is empty and the answer
  // is false.
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

TEST(SseFrame, OneDataLinePerLine) {
  // A CR LF pair counts as one line break, and a break at the very end leaves an empty last line
  // with a `data:` of its own. Empty input still gives one frame.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"event":"e","payload":1})", "data: {\"event\":\"e\",\"payload\":1}\n\n"},
      {"", "data: \n\n"},
      {"a\nb", "data: a\ndata: b\n\n"},
      {"a\r\nb\r\n", "data: a\ndata: b\ndata: \n\n"},
  };
  for (const auto& [data, frame] : cases) EXPECT_EQ(sse_frame(data), frame) << data;
}

TEST(InjectShim, TheShimComesBeforeThePageScripts) {
  const std::string tag = "<script src=\"/__quenlow/bridge.js\"></script>";
  // The shim goes before the first script tag, in upper or lower case and in head or body. Without
  // one it goes before `</head>`, and failing that to the very start. `<scripted>` is not a script
  // tag, and neither is a `<script` cut off by the end of the text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n"
       "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script>\r\n</head>\r\n"
       "<body><div id=\"root\"></div></body>\r\n</html>\r\n",
       "<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n" + tag +
           "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script>\r\n</head>\r\n"
           "<body><div id=\"root\"></div></body>\r\n</html>\r\n"},
      {"<head><title>x</title></head><body><script src=a></script></body>",
       "<head><title>x</title></head><body>" + tag + "<script src=a></script></body>"},
      {"<HEAD><SCRIPT\tsrc=a></SCRIPT></HEAD>", "<HEAD>" + tag + "<SCRIPT\tsrc=a></SCRIPT></HEAD>"},
      {"<head><scripted></scripted></head>", "<head><scripted></scripted>" + tag + "</head>"},
      {"<head></head><body></body>", "<head>" + tag + "</head><body></body>"},
      {"<p>no head</p>", tag + "<p>no head</p>"},
      {"", tag},
      {"<script", tag + "<script"},
  };
  for (const auto& [html, served] : cases) EXPECT_EQ(inject_shim(html), served) << html;
}

TEST(EventHub, StreamsGetEveryEventOrTheirWindowsInOrder) {
  EventHub hub;
  auto main = hub.open("main");
  auto editor = hub.open("md-editor");
  hub.publish("1");
  hub.publish("2", "md-editor");
  hub.publish("3");
  std::string out;
  EXPECT_EQ(main->next(0ms, out), EventStream::Next::kFrames);
  // One call takes all the waiting frames, joined in order. "2" was for the other window, so the
  // main stream goes from "1" to "3".
  EXPECT_EQ(out, "13");
  out.clear();
  EXPECT_EQ(editor->next(0ms, out), EventStream::Next::kFrames);
  EXPECT_EQ(out, "123");
  out.clear();
  EXPECT_EQ(main->next(1ms, out), EventStream::Next::kIdle);
  EXPECT_EQ(out, "");

  hub.remove(editor);
  hub.publish("4");
  // The test still holds the removed stream, which simply gets nothing more; it is idle, not
  // closed.
  EXPECT_EQ(editor->next(0ms, out), EventStream::Next::kIdle);
  EXPECT_EQ(main->next(0ms, out), EventStream::Next::kFrames);
  EXPECT_EQ(out, "4");
}

TEST(EventHub, CountsTheFramesOfTheStreamFurthestBehind) {
  EventHub hub;
  EXPECT_EQ(hub.undelivered(), 0u);
  auto main = hub.open("main");
  auto editor = hub.open("md-editor");
  hub.publish("1");
  hub.publish("2", "md-editor");
  hub.publish("3");
  // The main stream is behind by two frames and the editor by three: the largest backlog counts,
  // not the sum of five.
  EXPECT_EQ(hub.undelivered(), 3u);
  std::string out;
  ASSERT_EQ(editor->next(0ms, out), EventStream::Next::kFrames);
  EXPECT_EQ(hub.undelivered(), 2u);
  ASSERT_EQ(main->next(0ms, out), EventStream::Next::kFrames);
  EXPECT_EQ(hub.undelivered(), 0u);
  hub.publish("4");
  hub.remove(main);
  hub.remove(editor);
  // Both streams had "4" waiting, but a removed stream no longer counts, so nobody is left to
  // deliver to.
  EXPECT_EQ(hub.undelivered(), 0u);
}

TEST(EventHub, AWaitingReaderWakesForAFrame) {
  EventHub hub;
  auto stream = hub.open("main");
  std::thread emitter([&] {
    // Gives the reader time to be waiting in next() already when the frame is published.
    std::this_thread::sleep_for(20ms);
    hub.publish("late");
  });
  std::string out;
  EXPECT_EQ(stream->next(kWaitLimit, out), EventStream::Next::kFrames);
  EXPECT_EQ(out, "late");
  emitter.join();
}

// Frames published inside a batch wake the reader only when the batch closes: a waiting reader
// takes them in one go, in order.
TEST(EventHub, TheFramesOfOneBatchReachAWaitingReaderTogether) {
  EventHub hub;
  auto stream = hub.open("main");
  std::string out;
  std::atomic<pid_t> reader_id{0};
  std::thread reader([&] {
    reader_id = gettid();
    EXPECT_EQ(stream->next(kWaitLimit, out), EventStream::Next::kFrames);
  });
  // The batch opens once the reader waits: one that came later would take what it found.
  EXPECT_TRUE(poll_until([&] { return reader_id != 0 && asleep(reader_id); }));
  {
    // The batch ends with this block, which is when the sleeping reader is to be woken. Waking it
    // at the first frame could give it "1" alone.
    runtime::OutputBatch batch;
    hub.publish("1");
    hub.publish("2");
    hub.publish("3");
  }
  // `out` is written by the reader's thread without a lock, so it may be read only after the join.
  reader.join();
  EXPECT_EQ(out, "123");
  EXPECT_EQ(hub.undelivered(), 0u);
}

TEST(EventHub, ClosingDrainsFirstAndLaterStreamsOpenClosed) {
  EventHub hub;
  auto stream = hub.open("main");
  hub.publish("last");
  hub.close_all();
  hub.publish("after");
  std::string out;
  EXPECT_EQ(stream->next(0ms, out), EventStream::Next::kFrames);
  EXPECT_EQ(out, "last");
  // The stream reports its end only once the frame from before the closing has been taken. "after"
  // was published too late and never appears.
  EXPECT_EQ(stream->next(kWaitLimit, out), EventStream::Next::kClosed);
  auto late = hub.open("main");
  EXPECT_EQ(late->next(kWaitLimit, out), EventStream::Next::kClosed);
  EXPECT_EQ(out, "last");
}

TEST(EventHub, AReaderThatFallsTooFarBehindIsClosedNotWaitedFor) {
  EventHub hub;
  auto slow = hub.open("main");
  auto fast = hub.open("main");
  const std::string frame(1024 * 1024, 'x');
  std::string out;
  // Counting from 0 up to and including the limit publishes just more than the limit in total: a
  // limit of 4 MiB, for example, would take five frames of 1 MiB.
  for (std::size_t sent = 0; sent <= EventHub::kMaxBacklog; sent += frame.size()) {
    hub.publish(frame);
    out.clear();
    // Emptied in every round, this stream never has more than one frame waiting and so stays open.
    ASSERT_EQ(fast->next(0ms, out), EventStream::Next::kFrames);
  }
  out.clear();
  // The slow stream does not get its backlog before the end, unlike a stream ended by close_all():
  // it is closed at once and `out` stays empty.
  EXPECT_EQ(slow->next(kWaitLimit, out), EventStream::Next::kClosed);
  EXPECT_EQ(out, "");
  hub.publish("still");
  EXPECT_EQ(fast->next(0ms, out), EventStream::Next::kFrames);
  EXPECT_EQ(out, "still");
}

}  // namespace
}  // namespace quenlow::host::headless
