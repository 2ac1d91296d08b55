#include "records/event_batch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "records/event_sink.h"
#include "records/events.h"
#include "support/json/io.h"

namespace quenlow::records {
namespace {

// A line's payload from the template is the record written with that line, to the byte.
TEST(PayloadTemplate, WritesTheRecordWithTheGivenText) {
  const PayloadTemplate payload(json::write(CommandOutputEvent::line_event("s\"1", "", "stdout")),
                                "line");
  for (std::string_view text :
       {"", "plain", "quote \" backslash \\ tab \t nul \x01", "中文行", "\"line\":\"\"", "line"}) {
    std::string out = "before|";
    ASSERT_TRUE(payload.append_if_utf8(out, text)) << text;
    EXPECT_EQ(out, "before|" + json::write(CommandOutputEvent::line_event("s\"1", std::string(text),
                                                                          "stdout")))
        << text;
  }
}

TEST(PayloadTemplate, TextThatIsNotUtf8LeavesTheBufferAsItWasOrIsReplaced) {
  const PayloadTemplate payload(R"({"chunk":"","done":false})", "chunk");
  std::string out = "kept";
  EXPECT_FALSE(payload.append_if_utf8(out, "a\xFF"));
  EXPECT_EQ(out, "kept");
  payload.append(out, "a\xFF");
  EXPECT_EQ(out, "kept{\"chunk\":\"a\xEF\xBF\xBD\",\"done\":false}");
}

// The payloads gathered leave in one sending through an emitter that takes several, one by one
// through one that takes one at a time; the batch is empty afterwards.
TEST(EventBatch, SendsItsPayloadsInOrderOnceAndEmpties) {
  std::vector<std::string> sendings;
  const EventEmitter several(
      [&](std::string_view event, std::string_view payload) {
        sendings.push_back(std::string(event) + " one " + std::string(payload));
      },
      [&](std::string_view event, std::span<const std::string_view> payloads) {
        std::string all = std::string(event) + " each";
        for (std::string_view payload : payloads) all += " " + std::string(payload);
        sendings.push_back(all);
      });
  const EventEmitter single = [&](std::string_view event, std::string_view payload) {
    sendings.push_back(std::string(event) + " one " + std::string(payload));
  };
  for (const EventEmitter* emit : {&several, &single}) {
    EventBatch batch("e:x", *emit);
    batch.send();  // nothing gathered: nothing sent
    for (std::string_view payload : {"1", "[2]", "{}"}) {
      batch.text() += payload;
      batch.end_payload();
    }
    EXPECT_FALSE(batch.empty());
    batch.send();
    EXPECT_TRUE(batch.empty());
    batch.send();
  }
  EXPECT_EQ(sendings, (std::vector<std::string>{"e:x each 1 [2] {}", "e:x one 1", "e:x one [2]",
                                                "e:x one {}"}));
}

// Payloads of many short lines leave once they hold kMostBytes, so a read's events take bounded
// memory.
TEST(EventBatch, SendsByItselfOnceItHoldsItsMost) {
  std::vector<std::size_t> sendings;
  const EventEmitter emit([](std::string_view, std::string_view) {},
                          [&](std::string_view, std::span<const std::string_view> payloads) {
                            sendings.push_back(payloads.size());
                          });
  EventBatch batch("e:x", emit);
  const std::string payload(1024, 'p');
  for (std::size_t i = 0; i < EventBatch::kMostBytes / payload.size() + 3; ++i) {
    batch.text() += payload;
    batch.end_payload();
  }
  EXPECT_EQ(sendings, (std::vector<std::size_t>{EventBatch::kMostBytes / payload.size()}));
  batch.send();
  EXPECT_EQ(sendings, (std::vector<std::size_t>{EventBatch::kMostBytes / payload.size(), 3}));
}

// The payloads a writer appends leave straight through an emitter that takes them so, gathered
// through one that takes finished payloads; the writer runs exactly once either way, also
// without an emitter, when the host takes nothing or fails; its own failure is not swallowed.
TEST(WriteEvents, EachWriterRunsOnceWhicheverWayItsPayloadsLeave) {
  std::vector<std::string> sendings;
  const auto one = [&](std::string_view event, std::string_view payload) {
    sendings.push_back(std::string(event) + " one " + std::string(payload));
  };
  const auto each = [&](std::string_view event, std::span<const std::string_view> payloads) {
    std::string all = std::string(event) + " each";
    for (std::string_view payload : payloads) all += " " + std::string(payload);
    sendings.push_back(all);
  };
  const auto framed = [&](std::string_view event, const PayloadWriter& write) {
    std::string out = std::string(event) + " written";
    write(PayloadFrame{out, " <", ">"});
    sendings.push_back(out);
  };
  struct Case {
    EventEmitter emit;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {EventEmitter(one, each, framed), {"e:x written <1> <[2]> <{}>"}},
      {EventEmitter(one, each), {"e:x each 1 [2] {}"}},
      {EventEmitter(one), {"e:x one 1", "e:x one [2]", "e:x one {}"}},
      {EventEmitter(), {}},
      {EventEmitter(one, each, [](std::string_view, const PayloadWriter&) {}), {}},
      {EventEmitter(
           one, each,
           [](std::string_view, const PayloadWriter&) { throw std::runtime_error("window gone"); }),
       {}},
  };
  for (const Case& c : cases) {
    sendings.clear();
    int runs = 0;
    write_events(c.emit, "e:x", [&](const PayloadFrame& frame) {
      ++runs;
      for (std::string_view payload : {"1", "[2]", "{}"}) {
        frame.out += frame.before;
        frame.out += payload;
        frame.out += frame.after;
      }
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sendings, c.sent);
  }
  EXPECT_THROW(write_events(EventEmitter(one, each, framed), "e:x",
                            [](const PayloadFrame&) { throw std::runtime_error("own"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace quenlow::records
