// The real program with --listen, driven by curl as a user would: the printed address, invokes
// with and without the token, an event stream, the page, and the start-up errors of --listen.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

#include "child_process.h"
#include "support/wait_limit.h"

namespace quenlow::e2e {
namespace {

using namespace std::chrono_literals;

struct BridgeAddress {
  std::string base;  // "http://127.0.0.1:PORT"
  std::string token;
};

class WebBridgeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "web_bridge_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "data");
    std::filesystem::create_directories(root_ / "run");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> env() const {
    return {{"QUENLOW_DATA_DIR", (root_ / "data").native()},
            {"XDG_RUNTIME_DIR", (root_ / "run").native()},
            {"QUENLOW_LOG", ""}};
  }

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args) {
    return std::make_unique<ChildProcess>(QUENLOW_BINARY, args, env());
  }

  // Starts the program with --listen on a free port and reads the address it prints.
  std::unique_ptr<ChildProcess> start_listening(BridgeAddress& address) {
    auto program = start({"--headless", "--listen", "127.0.0.1:0"});
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    std::smatch match;
    const std::regex line(
        "web bridge on (http://127\\.0\\.0\\.1:[0-9]+)/#quenlow-token=([0-9a-f]{64})\n");
    while (std::chrono::steady_clock::now() < deadline) {
      std::string errors = program->error_output();
      if (std::regex_search(errors, match, line)) {
        address = {match[1], match[2]};
        return program;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no address printed: " << program->error_output();
    return program;
  }

  // Runs curl with `args` and answers everything it wrote to standard output.
  static std::string curl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-s", "--max-time", "20"};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess process("curl", all, {});
    std::string out;
    while (auto line = process.read_line()) out += *line + "\n";
    EXPECT_EQ(process.wait(), 0) << process.error_output();
    return out;
  }

  static std::string invoke(const BridgeAddress& address, const std::string& body,
                            std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "-w", "\n%{http_code}\n", "-H", "Content-Type: application/json", "--data-binary", body};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(address.base + "/invoke");
    return curl(args);
  }

  static std::vector<std::string> with_token(const BridgeAddress& address) {
    return {"-H", "Authorization: Bearer " + address.token};
  }

  std::filesystem::path root_;
};

TEST_F(WebBridgeProgram, CurlWithTheTokenInvokesBesideStandardInput) {
  BridgeAddress address;
  auto program = start_listening(address);
  ASSERT_FALSE(address.token.empty());

  EXPECT_EQ(invoke(address, R"({"id":1,"cmd":"get_setting","args":{"key":"theme"}})",
                   with_token(address)),
            "{\"id\":1,\"ok\":null}\n200\n");
  EXPECT_EQ(invoke(address, R"({"id":2,"cmd":"set_setting","args":{"key":"theme","value":"dark"}})",
                   with_token(address)),
            "{\"id\":2,\"ok\":null}\n200\n");
  EXPECT_EQ(invoke(address, R"({"id":3,"cmd":"get_setting","args":{"key":"theme"}})",
                   with_token(address)),
            "{\"id\":3,\"ok\":\"dark\"}\n200\n");
  EXPECT_EQ(invoke(address, R"({"id":4,"cmd":"get_nothing"})", with_token(address)),
            "{\"id\":4,\"err\":\"Command get_nothing not found\"}\n200\n");

  // The same back end still answers on standard input.
  program->send(R"({"id":5,"cmd":"get_setting","args":{"key":"theme"}})");
  EXPECT_EQ(program->read_until(R"("id":5)"), R"({"id":5,"ok":"dark"})");

  program->close_input();
  EXPECT_EQ(program->wait(), 0);
  std::string errors = program->error_output();
  std::size_t first = errors.find(address.token);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(errors.find(address.token, first + 1), std::string::npos) << "token shown twice";
}

TEST_F(WebBridgeProgram, RefusesWithoutTheTokenOrFromAnotherOriginOrHost) {
  BridgeAddress address;
  auto program = start_listening(address);
  const std::string body = R"({"id":1,"cmd":"set_setting","args":{"key":"theme","value":"x"}})";
  const std::string bearer = "Authorization: Bearer " + address.token;
  const std::string port = address.base.substr(address.base.rfind(':') + 1);
  struct Case {
    std::string name;
    std::vector<std::string> headers;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"no token", {}, "{\"id\":null,\"err\":\"missing or wrong web bridge token\"}\n401\n"},
      {"wrong token",
       {"-H", "Authorization: Bearer " + std::string(64, '0')},
       "{\"id\":null,\"err\":\"missing or wrong web bridge token\"}\n401\n"},
      {"foreign origin",
       {"-H", bearer, "-H", "Origin: http://evil.example"},
       "{\"id\":null,\"err\":\"requests from other origins are refused\"}\n403\n"},
      {"other port's origin",
       {"-H", bearer, "-H", "Origin: http://127.0.0.1:1"},
       "{\"id\":null,\"err\":\"requests from other origins are refused\"}\n403\n"},
      {"rebound name",
       {"-H", bearer, "-H", "Host: evil.example:" + port},
       "{\"id\":null,\"err\":\"unexpected Host header\"}\n403\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(address, body, c.headers), c.answer) << c.name;
  EXPECT_EQ(invoke(address, R"({"id":2,"cmd":"get_setting","args":{"key":"theme"}})",
                   with_token(address)),
            "{\"id\":2,\"ok\":null}\n200\n")
      << "a refused invoke reached the back end";
  EXPECT_EQ(curl({"-w", "\n%{http_code}\n", address.base + "/events"}),
            "{\"id\":null,\"err\":\"missing or wrong web bridge token\"}\n401\n");
}

TEST_F(WebBridgeProgram, AnEventReachesACurlReaderOfTheStream) {
  BridgeAddress address;
  auto program = start_listening(address);
  ChildProcess reader(
      "curl",
      {"-s", "-N", "-H", "Authorization: Bearer " + address.token, address.base + "/events"}, {});
  ASSERT_EQ(reader.read_until(": connected"), ": connected");

  // A later start hands its link to the running program, which emits it.
  auto later = start({"quenlow://auth?token=t&refreshToken=r&username=u"});
  EXPECT_EQ(later->wait(), 0) << later->error_output();
  EXPECT_EQ(
      reader.read_until("data:"),
      R"(data: {"event":"deep-link://new-url","payload":["quenlow://auth?token=t&refreshToken=r&username=u"]})");
  EXPECT_EQ(
      program->read_until("deep-link"),
      R"({"event":"deep-link://new-url","payload":["quenlow://auth?token=t&refreshToken=r&username=u"]})");
}

TEST_F(WebBridgeProgram, ServesTheEmbeddedPageWithTheShimFirst) {
  BridgeAddress address;
  auto program = start_listening(address);
  for (const std::string path : {"/", "/app", "/login"}) {
    std::string page = curl({address.base + path});
    std::size_t shim = page.find("<script src=\"/__quenlow/bridge.js\"></script>");
    std::size_t module = page.find("<script type=\"module\"");
    ASSERT_NE(shim, std::string::npos) << page;
    ASSERT_NE(module, std::string::npos) << page;
    EXPECT_LT(shim, module) << path;
    EXPECT_EQ(page.find(address.token), std::string::npos) << "the page holds the token";
  }
  std::string shim = curl({"-D", "-", address.base + "/__quenlow/bridge.js"});
  EXPECT_NE(shim.find("Content-Type: text/javascript"), std::string::npos) << shim;
  EXPECT_NE(shim.find("window.__QUENLOW__ = Object.freeze("), std::string::npos) << shim;
  EXPECT_EQ(shim.find(address.token), std::string::npos);
}

// A port some other socket listens on.
class TakenPort {
 public:
  TakenPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  ~TakenPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(WebBridgeProgram, ListenProblemsFailTheStartWithTheirReasonFirst) {
  TakenPort taken;
  const std::string taken_address = "127.0.0.1:" + std::to_string(taken.port());
  const std::string wants =
      "Failed to launch Quenlow: --listen takes a loopback address with a port such as "
      "127.0.0.1:8080, not ";
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--listen", "0.0.0.0:8080"}, wants + "\"0.0.0.0:8080\""},
      {{"--headless", "--listen=localhost:8080"}, wants + "\"localhost:8080\""},
      {{"--headless", "--listen"}, wants + "\"\""},
      {{"--listen", "127.0.0.1:0"}, "Failed to launch Quenlow: --listen needs --headless"},
      {{"--headless", "--listen", taken_address},
       "Failed to launch Quenlow: cannot listen on " + taken_address},
  };
  for (const auto& c : cases) {
    auto program = start(c.args);
    ASSERT_EQ(program->wait(), 1) << c.first_line;
    std::string errors = program->error_output();
    EXPECT_EQ(errors.substr(0, errors.find('\n')), c.first_line);
  }
}

}  // namespace
}  // namespace quenlow::e2e
