// 1 000 sequential tools/call round trips to a local MCP server through the MCP client
// (`call_mcp_tool`: registry lookup, request line, id-matched answer, content text), against the
// same requests written and answered by a bare loop on the same kind of pipe, in one run (five
// rounds of each, interleaved; the medians are compared); and the resident memory after the
// first 100 calls and after the last round, which must stay flat. On a busy machine the
// wake-ups across cores dominate both loops; `taskset -c N` (one core for both sides) shows the
// client's own cost.
//
// The server is this program started with "--serve": it answers every request line with a
// small content result carrying the request's id.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "median.h"
#include "records/mcp.h"
#include "services/mcp/connect.h"
#include "services/mcp/mcp_manager.h"
#include "services/mcp/tool_bridge.h"
#include "support/log/logger.h"
#include "support/process/child.h"
#include "support/process/program_search.h"

namespace {

namespace mcp = quenlow::services::mcp;
namespace process = quenlow::process;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 1000;
constexpr int kRounds = 5;

// The server side: the id is copied from the request into a fixed answer.
int serve() {
  std::string line;
  while (std::getline(std::cin, line)) {
    auto at = line.find("\"id\":");
    if (at == std::string::npos) continue;  // the initialized notification
    auto end = line.find(',', at);
    std::string id = line.substr(at + 5, end - at - 5);
    std::cout << R"({"jsonrpc":"2.0","id":)" << id
              << R"(,"result":{"content":[{"type":"text","text":"pong"}]}})" << '\n'
              << std::flush;
  }
  return 0;
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

std::string request_line(std::uint64_t id) {
  quenlow::records::JsonRpcRequest request;
  request.id = id;
  request.method = "tools/call";
  request.params = quenlow::json::Value{{"arguments", {{"text", "ping"}}}, {"name", "echo"}};
  return request.serialize() + "\n";
}

// The same exchanges with nothing but a pipe: write the line, read to its LF.
class BareLoop {
 public:
  explicit BareLoop(const std::string& self) : child_(spawn(self)) {}
  ~BareLoop() {
    child_.close_stdin();
    child_.kill_and_reap(std::chrono::seconds(2));
  }

  double round_ms() {
    auto started = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      if (!child_.write_stdin(request_line(++id_))) std::abort();
      for (;;) {
        auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
          pending_.erase(0, newline + 1);
          break;
        }
        auto event = child_.poll(std::nullopt, nullptr, false);
        if (event.kind != process::PollEvent::Kind::kOutput) std::abort();
        pending_.append(event.bytes);
      }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  }

 private:
  static process::Child spawn(const std::string& self) {
    process::Command command;
    command.program = self;
    command.args = {"--serve"};
    command.stdin_mode = process::Stdio::pipe();
    command.stderr_mode = process::Stdio::null();
    return process::Child::spawn(command);
  }

  process::Child child_;
  std::uint64_t id_ = 0;
  std::string pending_;
};

double client_round_ms(mcp::McpManager& manager, long* rss_after_100) {
  auto started = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    auto outcome = mcp::call_mcp_tool(&manager, "mcp__bench__echo", R"({"text":"ping"})");
    if (outcome.is_error || outcome.text != "pong") {
      std::cerr << "call failed: " << outcome.text << '\n';
      std::exit(1);
    }
    if (i == 99 && rss_after_100 && *rss_after_100 == 0) *rss_after_100 = rss_kb();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

using quenlow::bench::median;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return serve();
  quenlow::log::init({quenlow::log::Output::kStderr, std::string("quenlow=warn")});
  std::string self = process::current_executable().value_or(argv[0]).string();

  BareLoop bare(self);
  mcp::McpManager manager;
  quenlow::records::McpServerConfig config;
  config.id = "bench";
  config.name = "bench";
  config.command = self;
  config.args = {"--serve"};
  config.enabled = true;
  mcp::connect_mcp_server(config, manager);

  long rss_after_100 = 0;
  std::vector<double> client_rounds;
  std::vector<double> bare_rounds;
  for (int round = 0; round < kRounds; ++round) {
    client_rounds.push_back(client_round_ms(manager, &rss_after_100));
    bare_rounds.push_back(bare.round_ms());
  }
  long rss_after_all = rss_kb();
  double client_ms = median(client_rounds);
  double bare_ms = median(bare_rounds);

  std::printf("tools/call round trips:  %d sequential, median of %d rounds\n", kCalls, kRounds);
  std::printf("MCP client:              %.1f us per call (%.1f ms in all)\n",
              client_ms * 1000 / kCalls, client_ms);
  std::printf("bare pipe loop:          %.1f us per call (%.1f ms in all)\n",
              bare_ms * 1000 / kCalls, bare_ms);
  std::printf("ratio client / bare:     %.2f\n", client_ms / bare_ms);
  std::printf("RSS after 100 calls:     %ld KiB\n", rss_after_100);
  std::printf("RSS after %d calls:    %ld KiB (%+ld KiB)\n", kCalls * kRounds, rss_after_all,
              rss_after_all - rss_after_100);
  return 0;
}
