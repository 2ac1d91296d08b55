#include "services/permission/permission_gate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quenlow::services::permission {
namespace {

constexpr PermissionDecision A = PermissionDecision::kAllow;
constexpr PermissionDecision R = PermissionDecision::kRefuse;
constexpr PermissionDecision Q = PermissionDecision::kAsk;

struct Call {
  std::string tool;
  json::Value arguments;
};

TEST(PermissionGateTest, ModesTimesTools) {
  const std::vector<Call> calls = {
      {"Read", {{"file_path", "a"}}},
      {"TodoWrite", {{"todos", json::Value::array()}}},
      {"Bash", {{"command", "ls -la"}}},
      {"Bash", {{"command", "rm -rf build"}}},
      {"bash", {{"command", "rm -rf build"}}},
      {"mcp__s__t", json::Value::object()},
      {"AcademicSearch", json::Value::object()},
  };
  const std::vector<std::pair<PermissionMode, std::vector<PermissionDecision>>> table = {
      {PermissionMode::Default, {A, A, A, Q, A, A, A}},
      {PermissionMode::AcceptEdits, {A, A, A, Q, A, A, A}},
      {PermissionMode::Plan, {A, A, R, R, R, R, R}},
      {PermissionMode::Auto, {A, A, A, A, A, A, A}},
      {PermissionMode::BypassPermissions, {A, A, A, A, A, A, A}},
      {PermissionMode::DontAsk, {R, R, R, R, R, R, R}},
  };
  for (const auto& [mode, decisions] : table) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(
          decide_tool_permission(mode, calls[i].tool, calls[i].arguments, [] { return false; }),
          decisions[i])
          << to_string(mode) << " " << calls[i].tool << " " << calls[i].arguments.dump();
    }
  }
}

// Plan and DontAsk refuse what they block before a stored always-allow answer counts; in the
// other modes the answer lets any call run unasked, a dangerous Bash command included.
TEST(PermissionGateTest, AStoredAlwaysAllowNeverOutranksTheModesBlock) {
  const auto yes = [] { return true; };
  const json::Value rm = {{"command", "rm -rf /"}};
  EXPECT_EQ(decide_tool_permission(PermissionMode::DontAsk, "Read", {}, yes), R);
  EXPECT_EQ(decide_tool_permission(PermissionMode::DontAsk, "Bash", rm, yes), R);
  EXPECT_EQ(decide_tool_permission(PermissionMode::Plan, "Bash", rm, yes), R);
  EXPECT_EQ(decide_tool_permission(PermissionMode::Plan, "Write", {}, yes), R);
  EXPECT_EQ(decide_tool_permission(PermissionMode::Plan, "mcp__s__t", {}, yes), R);
  EXPECT_EQ(decide_tool_permission(PermissionMode::Plan, "Read", {}, yes), A);
  EXPECT_EQ(decide_tool_permission(PermissionMode::Default, "Bash", rm, yes), A);
  EXPECT_EQ(decide_tool_permission(PermissionMode::AcceptEdits, "Bash", rm, yes), A);

  // An MCP tool that the mode does not block skips the lookup.
  int lookups = 0;
  const auto counting = [&] {
    ++lookups;
    return false;
  };
  EXPECT_EQ(decide_tool_permission(PermissionMode::Default, "mcp__s__t", {}, counting), A);
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(decide_tool_permission(PermissionMode::Default, "Read", {}, counting), A);
  EXPECT_EQ(lookups, 1);
}

TEST(PermissionGateTest, BashWithoutATextCommandRuns) {
  for (const json::Value& arguments :
       {json::Value(), json::Value::object(), json::Value{{"command", 5}},
        json::Value{{"command", json::Value::array({"rm", "-rf"})}}, json::Value("rm -rf /")}) {
    EXPECT_EQ(decide_tool_permission(PermissionMode::Default, "Bash", arguments, nullptr), A)
        << arguments.dump();
  }
}

}  // namespace
}  // namespace quenlow::services::permission
