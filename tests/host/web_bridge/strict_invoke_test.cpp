// Invoke messages read strictly by both hosts that take them from outside the program: the
// headless host (lines on standard input) and the browser bridge (POST /invoke). A key given
// twice at any depth, a message nested too deep or not UTF-8 is refused under its id when the id
// could be read, and nothing runs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge_protocol.h"
#include "host/headless/headless_host.h"
#include "host/headless/web_bridge.h"
#include "host/web_bridge/bridge_client.h"

namespace quenlow::host::headless {
namespace {

struct InvokeCase {
  const char* name;
  std::string message;
  std::string answer;
  bool runs = false;  // the message is a sound invoke: its command runs ("echo" answers its args)
};

std::string deep(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

const std::vector<InvokeCase>& cases() {
  static const std::vector<InvokeCase> table = {
      {"the command given twice",
       R"({"id":1,"cmd":"get_setting","cmd":"delete_chat","args":{"id":"c"}})",
       R"({"id":1,"err":"invalid invoke message: duplicate key `cmd` at line 1 column 33"})"},
      {"the id given twice", R"({"id":2,"id":3,"cmd":"echo"})",
       R"({"id":2,"err":"invalid invoke message: duplicate key `id` at line 1 column 12"})"},
      {"the arguments given twice", R"({"id":4,"cmd":"echo","args":{},"args":{"a":1}})",
       R"({"id":4,"err":"invalid invoke message: duplicate key `args` at line 1 column 37"})"},
      {"an argument given twice", R"({"id":5,"cmd":"echo","args":{"key":"a","key":"b"}})",
       R"({"id":5,"err":"invalid invoke message: duplicate key `key` at line 1 column 44"})"},
      {"a key twice deep in the arguments",
       R"({"id":6,"cmd":"echo","args":{"images":[{"data":"a","name":"x","data":"b"}]}})",
       R"({"id":6,"err":"invalid invoke message: duplicate key `data` at line 1 column 68"})"},
      {"a key twice in a member nobody reads", R"({"id":7,"cmd":"echo","extra":{"a":1,"a":2}})",
       R"({"id":7,"err":"invalid invoke message: duplicate key `a` at line 1 column 39"})"},
      {"a key twice inside the id", R"({"id":{"a":1,"a":2},"cmd":"echo"})",
       R"({"id":null,"err":"invalid invoke message: duplicate key `a` at line 1 column 16"})"},
      {"nesting deeper than 127 levels", R"({"id":8,"cmd":"echo","args":)" + deep(200) + "}",
       R"({"id":8,"err":"invalid invoke message: recursion limit exceeded at line 1 column 155"})"},
      {"text that is not UTF-8", "{\"id\":9,\"cmd\":\"echo\",\"args\":{\"k\":\"\xff\"}}",
       R"({"id":9,"err":"invalid invoke message: invalid unicode code point at line 1 column 36"})"},
      {"trailing text after the invoke", R"({"id":10,"cmd":"echo"} {"id":11})",
       R"({"id":10,"err":"invalid invoke message: trailing characters at line 1 column 24"})"},
      {"the same key in sibling objects",
       R"({"id":12,"cmd":"echo","args":{"a":{"k":1},"b":{"k":2}}})",
       R"({"id":12,"ok":{"a":{"k":1},"b":{"k":2}}})", true},
      {"a command in the other member order", R"({"args":{"k":[1,{"k":2}]},"cmd":"echo","id":13})",
       R"({"id":13,"ok":{"k":[1,{"k":2}]}})", true},
  };
  return table;
}

// Records every call that reaches the back end; "echo" answers with its arguments.
class Recorder {
 public:
  void deliver(Call call) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(call.command);
    }
    call.resolver.resolve(call.payload.json_value()->dump());
  }
  std::vector<std::string> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> commands_;
};

// Runs a HeadlessHost over `input` and returns what it wrote.
std::string run_headless(const std::string& input, Recorder& recorder) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  });
  {
    HeadlessHost host(in[0], out[1]);
    host.run([] {}, [&](Call call) { recorder.deliver(std::move(call)); });
  }
  writer.join();
  close(in[0]);
  close(out[1]);
  reader.join();
  close(out[0]);
  return output;
}

std::vector<std::string> expected_commands() {
  std::vector<std::string> commands;
  for (const auto& c : cases()) {
    if (c.runs) commands.push_back("echo");
  }
  return commands;
}

TEST(StrictInvoke, TheHeadlessHostRefusesEachLineUnderItsIdAndRunsNothing) {
  std::string input;
  for (const auto& c : cases()) input += c.message + "\n";
  Recorder recorder;
  std::string output = run_headless(input, recorder);
  std::size_t at = 0;
  for (const auto& c : cases()) {
    std::size_t end = output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_EQ(output.substr(at, end - at), c.answer) << c.name;
    at = end + 1;
  }
  EXPECT_EQ(recorder.commands(), expected_commands());
}

class StrictBridgeTest : public ::testing::Test {
 protected:
  StrictBridgeTest() {
    WebBridgeOptions options;
    options.address = {"127.0.0.1", 0};
    options.assets = [](std::string_view, std::string_view) { return std::nullopt; };
    bridge_ = std::make_unique<WebBridge>(std::move(options));
    bridge_->serve([this](Call call) { recorder_.deliver(std::move(call)); });
  }

  Recorder recorder_;
  std::unique_ptr<WebBridge> bridge_;
};

TEST_F(StrictBridgeTest, TheBrowserBridgeRefusesEachMessageUnderItsIdAndRunsNothing) {
  for (const auto& c : cases()) {
    auto client = client_for(bridge_->port());
    Answer answer =
        answer_of(client.Post("/invoke", bearer(bridge_->token()), c.message, "application/json"));
    EXPECT_EQ(answer.status, c.runs ? 200 : 400) << c.name;
    EXPECT_EQ(answer.body, c.answer) << c.name;
  }
  EXPECT_EQ(recorder_.commands(), expected_commands());
}

TEST(StrictInvoke, TheHeadlessHostRefusesALineBeyondTheCapUnderItsIdAndGoesOn) {
  std::string big = R"({"id":21,"cmd":"echo","args":{"v":")";
  big += std::string(bridge::kMaxInvokeBytes, 'a') + "\"}}";
  Recorder recorder;
  std::string output =
      run_headless(big + "\n" + R"({"id":22,"cmd":"echo","args":1})" + "\n", recorder);
  EXPECT_EQ(output, R"({"id":21,"err":"invalid invoke message: )" + std::to_string(big.size()) +
                        " bytes is more than the limit of 67108864 bytes\"}\n" +
                        R"({"id":22,"ok":1})" + "\n");
  EXPECT_EQ(recorder.commands(), std::vector<std::string>{"echo"});
}

// Sends all of `bytes`; false when the connection refuses the rest.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

TEST_F(StrictBridgeTest, TheBrowserBridgeRefusesABodyBeyondTheCapUnread) {
  // The head announces a body beyond the cap: the answer comes at once, the body unread.
  const std::string head =
      "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge_->port()) +
      "\r\nAuthorization: Bearer " + bridge_->token() +
      "\r\nContent-Type: application/json\r\nContent-Length: 67108865\r\n"
      "Connection: close\r\n\r\n";
  // Filling 64 MB can take seconds on a busy machine: done before connecting, so the head goes
  // out at once, as a client's would (the bridge closes a connection that stays silent).
  const std::string body(bridge::kMaxInvokeBytes + 1, 'a');
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(bridge_->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(send_all(fd, head));
  std::thread sender([&] { send_all(fd, body); });
  std::string response;
  char buffer[4096];
  // The answer's body is one JSON object; the bridge may keep the connection open after it.
  for (ssize_t n; !response.ends_with('}') && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    response.append(buffer, n);
  }
  sender.join();
  ::close(fd);
  EXPECT_EQ(response.rfind("HTTP/1.1 413", 0), 0u) << response;
  EXPECT_TRUE(response.ends_with(
      R"({"id":null,"err":"invalid invoke message: 67108865 bytes is more than the limit of 67108864 bytes"})"))
      << response;
  EXPECT_TRUE(recorder_.commands().empty());
}

// A chunked body has no length to refuse it by: it is read only up to the cap, and the answer
// comes while the client is still sending (a body read to its end would be held whole first).
TEST_F(StrictBridgeTest, TheBrowserBridgeStopsReadingAChunkedBodyAtTheCap) {
  const std::string head =
      "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge_->port()) +
      "\r\nAuthorization: Bearer " + bridge_->token() +
      "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string chunk(1 << 20, 'a');
  chunk = "100000\r\n" + chunk + "\r\n";  // 1 MiB
  constexpr std::size_t kOffered = 256;   // MiB, four times the cap
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(bridge_->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(send_all(fd, head));
  std::atomic<std::size_t> sent{0};
  std::thread sender([&] {
    while (sent < kOffered && send_all(fd, chunk)) ++sent;
    if (sent == kOffered) send_all(fd, "0\r\n\r\n");
  });
  std::string response;
  char buffer[4096];
  for (ssize_t n; !response.ends_with('}') && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    response.append(buffer, n);
  }
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  EXPECT_EQ(response.rfind("HTTP/1.1 413", 0), 0u) << response.substr(0, 200);
  EXPECT_TRUE(response.ends_with(
      R"({"id":null,"err":"invalid invoke message: 67108865 bytes is more than the limit of 67108864 bytes"})"))
      << response.substr(0, 200);
  EXPECT_LT(sent.load(), kOffered) << "the whole body was read";
  EXPECT_TRUE(recorder_.commands().empty());
}

}  // namespace
}  // namespace quenlow::host::headless
