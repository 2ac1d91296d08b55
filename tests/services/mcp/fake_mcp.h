// Test helper: configs that start the scripted MCP server with a script written for the test.
#pragma once

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/temp_dir.h"
#include "records/mcp.h"
#include "support/wait_limit.h"

namespace quenlow::services::mcp::testing {

// The answer line of a request, "{id}" filled in by the fake.
inline std::string result_line(const std::string& result_json) {
  return R"({"jsonrpc":"2.0","id":{id},"result":)" + result_json + "}";
}

// Method -> steps -> actions (see tests/fakes/mcp_fake_server.cpp).
using Methods = std::map<std::string, std::vector<std::vector<std::string>>>;

class FakeMcp {
 public:
  explicit FakeMcp(Methods methods = {}, std::vector<std::string> startup = {}) {
    log_ = dir_.path() / "received.log";
    script_ = dir_.path() / "script.json";
    nlohmann::json script = {{"log", log_.string()}, {"methods", methods}};
    if (!startup.empty()) script["startup"] = startup;
    std::ofstream(script_) << script.dump();
  }

  records::McpServerConfig config(const std::string& id, const std::string& name = "Fake") const {
    records::McpServerConfig config;
    config.id = id;
    config.name = name;
    config.command = QUENLOW_MCP_FAKE_SERVER;
    config.args = {script_.string()};
    config.enabled = true;
    return config;
  }

  // Everything the server has received so far, byte for byte.
  std::string received() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }

 private:
  TempDir dir_;
  std::filesystem::path log_;
  std::filesystem::path script_;
};

// True once no process is left in group `pgid` (init may still be reaping killed members).
inline bool group_gone(int pgid) {
  return poll_until([&] { return ::kill(-pgid, 0) != 0 && errno == ESRCH; });
}

}  // namespace quenlow::services::mcp::testing
