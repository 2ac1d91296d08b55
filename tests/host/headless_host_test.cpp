#include "host/headless/headless_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/runtime/output_batch.h"
#include "support/wait_limit.h"

namespace quenlow::host::headless {
namespace {

// Runs a HeadlessHost on `input` and answers every call with its command name.
class HeadlessRun {
 public:
  explicit HeadlessRun(const std::string& input) {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    HeadlessHost host(in[0], out[1]);
    status_ = host.run([&] { host.emit("started", "true"); },
                       [&](Call call) {
                         commands_.push_back(call.command);
                         EXPECT_TRUE(call.origin.trusted);
                         // The reader's thread may wait for a short read.
                         EXPECT_EQ(call.delivery, Delivery::kMayWait);
                         call.resolver.resolve("\"" + call.command + "\"");
                       });
    host.emit_to("main", "to-main", "1");
    host.emit_to("nowhere", "lost", "1");
    close(in[0]);
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output_.append(buffer, n);
    close(out[0]);
  }

  int status() const { return status_; }
  const std::string& output() const { return output_; }
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  int status_ = -1;
  std::string output_;
  std::vector<std::string> commands_;
};

TEST(HeadlessHost, AnswersEachLineInOrderAndEndsAtEndOfInput) {
  HeadlessRun run(
      "{\"id\":1,\"cmd\":\"a\",\"args\":{}}\n"
      "\n"
      "   \r\n"
      "nonsense\n"
      "{\"id\":\"two\",\"cmd\":\"b\"}");
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(run.commands(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(run.output(),
            "{\"event\":\"started\",\"payload\":true}\n"
            "{\"id\":1,\"ok\":\"a\"}\n"
            "{\"id\":null,\"err\":\"invalid invoke message: expected ident at line 1 column "
            "2\"}\n"
            "{\"id\":\"two\",\"ok\":\"b\"}\n"
            "{\"event\":\"to-main\",\"payload\":1,\"window\":\"main\"}\n");
}

// A pipe on its output is widened to the system's usual largest, so a command's events of one
// read leave in one write and wake the reader once.
TEST(HeadlessHost, AnOutputPipeIsWidened) {
  int probe[2];
  ASSERT_EQ(pipe(probe), 0);
  const bool allowed = fcntl(probe[1], F_SETPIPE_SZ, 1 << 20) >= 0;
  close(probe[0]);
  close(probe[1]);
  if (!allowed) GTEST_SKIP() << "this system refuses pipes of 1 MiB";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(fcntl(out[1], F_GETPIPE_SZ), 64 * 1024);
  {
    HeadlessHost host(-1, out[1]);
    EXPECT_EQ(fcntl(out[1], F_GETPIPE_SZ), 1 << 20);
  }
  close(out[0]);
  close(out[1]);
}

TEST(HeadlessHost, WindowsAreLabelsAndTheDesktopIsAbsent) {
  HeadlessHost host(-1, -1);
  EXPECT_TRUE(host.has_window("main"));
  EXPECT_FALSE(host.has_window("md-editor"));
  EXPECT_THROW(host.show_window("md-editor"), HostError);
  host.create_window({"md-editor", "Quenlow", 920, 680, 560, 420, "index.html"});
  EXPECT_TRUE(host.has_window("md-editor"));
  EXPECT_NO_THROW(host.show_window("md-editor"));
  EXPECT_THROW(host.open_with_system("/tmp"), HostError);
  EXPECT_TRUE(host.open_dialog({}).empty());
  EXPECT_FALSE(host.save_dialog({}).has_value());
}

TEST(LineWriter, LinesFromManyThreadsStayWhole) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::string collected;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) collected.append(buffer, n);
  });
  {
    LineWriter writer(out[1]);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&writer, t] {
        std::string line(5000, static_cast<char>('a' + t));
        for (int i = 0; i < 200; ++i) writer.write_line(line);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  close(out[1]);
  reader.join();
  close(out[0]);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < collected.size();) {
    std::size_t end = collected.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string line = collected.substr(at, end - at);
    ASSERT_EQ(line.size(), 5000u);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    ++lines;
    at = end + 1;
  }
  EXPECT_EQ(lines, 1600u);
}

// Every write to a packet socket arrives as one packet: the writes, as the reader sees them.
std::vector<std::string> packets_of(int fd) {
  std::vector<std::string> packets;
  std::string buffer(1 << 20, '\0');
  for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;) {
    packets.emplace_back(buffer.data(), static_cast<std::size_t>(n));
  }
  return packets;
}

TEST(LineWriter, LinesOfOneBatchLeaveInOneWriteAfterWhatCameBefore) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  int size = 4 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  {
    HeadlessHost host(-1, fds[1]);
    host.emit("before", "1");
    {
      runtime::OutputBatch batch;
      host.emit("a", R"({"chunk":"x\n"})");
      {
        runtime::OutputBatch inner;
        host.emit_to("main", "b", "2");
      }
      EXPECT_TRUE(packets_of(fds[0]) ==
                  std::vector<std::string>{"{\"event\":\"before\",\"payload\":1}\n"});
    }
    host.emit("after", "3");
  }
  EXPECT_EQ(packets_of(fds[0]),
            (std::vector<std::string>{"{\"event\":\"a\",\"payload\":{\"chunk\":\"x\\n\"}}\n"
                                      "{\"event\":\"b\",\"payload\":2,\"window\":\"main\"}\n",
                                      "{\"event\":\"after\",\"payload\":3}\n"}));
  close(fds[0]);
  close(fds[1]);
}

// Several events of one name are the lines each would be alone, written in one write.
TEST(HeadlessHost, SeveralEventsOfOneNameLeaveInOneWrite) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  {
    HeadlessHost host(-1, fds[1]);
    const std::vector<std::string_view> payloads = {R"({"line":"a"})", "2", R"("\n")"};
    host.emit_each("e:lines", payloads);
    host.emit("after", "3");
  }
  EXPECT_EQ(packets_of(fds[0]),
            (std::vector<std::string>{"{\"event\":\"e:lines\",\"payload\":{\"line\":\"a\"}}\n"
                                      "{\"event\":\"e:lines\",\"payload\":2}\n"
                                      "{\"event\":\"e:lines\",\"payload\":\"\\n\"}\n",
                                      "{\"event\":\"after\",\"payload\":3}\n"}));
  close(fds[0]);
  close(fds[1]);
}

// Payloads written straight into the output leave as the same lines, in one write, as the same
// payloads sent together.
TEST(HeadlessHost, PayloadsWrittenIntoTheOutputLeaveAsTheSameLines) {
  const std::vector<std::string_view> payloads = {R"({"line":"a"})", "2", R"("\n")"};
  std::vector<std::vector<std::string>> sent;
  for (const bool written : {false, true}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    {
      HeadlessHost host(-1, fds[1]);
      if (written) {
        host.emit_written("e:lines", [&](const records::PayloadFrame& frame) {
          for (std::string_view payload : payloads) {
            frame.out += frame.before;
            frame.out += payload;
            frame.out += frame.after;
          }
        });
      } else {
        host.emit_each("e:lines", payloads);
      }
      host.emit("after", "3");
    }
    sent.push_back(packets_of(fds[0]));
    close(fds[0]);
    close(fds[1]);
  }
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[1].size(), 2U);
}

TEST(LineWriter, AHeldBatchLeavesAtItsSizeBoundAndBeforeALineFromOutside) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::mutex mutex;
  std::string collected;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      std::lock_guard lock(mutex);
      collected.append(buffer, static_cast<std::size_t>(n));
    }
  });
  auto received = [&] {
    std::lock_guard lock(mutex);
    return collected.size();
  };
  const std::string line(1000, 'x');
  const std::size_t lines = LineWriter::kHeldBytes / (line.size() + 1) + 1;
  {
    LineWriter writer(out[1]);
    runtime::OutputBatch batch;
    for (std::size_t i = 0; i < lines; ++i) writer.write_line(line);
    // Still inside the batch: the lines that reached the bound are out.
    EXPECT_TRUE(poll_until([&] { return received() == lines * (line.size() + 1); }));
    writer.write_line("held");
    std::thread outside([&] { writer.write_line("outside"); });
    outside.join();
    EXPECT_TRUE(poll_until([&] { return received() == lines * (line.size() + 1) + 13; }));
  }
  close(out[1]);
  reader.join();
  close(out[0]);
  EXPECT_TRUE(collected.ends_with("x\nheld\noutside\n"));
}

}  // namespace
}  // namespace quenlow::host::headless
