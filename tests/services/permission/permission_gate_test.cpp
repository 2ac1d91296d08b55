#include "services/permission/permission_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/test_support.h"
#include "support/log/logger.h"

namespace quenlow::services::permission {
namespace {

constexpr PermissionDecision A = PermissionDecision::kAllow;
constexpr PermissionDecision R = PermissionDecision::kRefuse;
constexpr PermissionDecision Q = PermissionDecision::kAsk;

using command_safety::EffectClass;

struct Call {
  std::string tool;
  std::string command;
  std::optional<EffectClass> because = std::nullopt;  // why the gate asks, where it does
};

// The class of effect that makes the gate ask for `command`, "none" when it runs.
std::string reason(std::string_view command, const command_safety::CommandPlace& place = {}) {
  const std::optional<command_safety::Finding> finding = command_safety::judge(command, place);
  return finding ? std::string(command_safety::to_string(finding->kind)) : "none";
}

TEST(PermissionGateTest, ModesTimesTools) {
  const std::vector<Call> calls = {
      {"Read", ""},
      {"TodoWrite", ""},
      {"Bash", "ls -la"},
      {"Bash", "rm -rf build", EffectClass::kListedProgram},
      {"bash", "rm -rf build"},
      {"mcp__s__t", ""},
      {"AcademicSearch", ""},
  };
  const std::vector<std::pair<PermissionMode, std::vector<PermissionDecision>>> table = {
      {PermissionMode::kDefault, {A, A, A, Q, A, A, A}},
      {PermissionMode::kAcceptEdits, {A, A, A, Q, A, A, A}},
      {PermissionMode::kPlan, {A, A, R, R, R, R, R}},
      {PermissionMode::kAuto, {A, A, A, A, A, A, A}},
      {PermissionMode::kBypassPermissions, {A, A, A, A, A, A, A}},
      {PermissionMode::kDontAsk, {R, R, R, R, R, R, R}},
  };
  for (const auto& [mode, decisions] : table) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(decide_tool_permission(mode, calls[i].tool, calls[i].command, [] { return false; }),
                decisions[i])
          << to_string(mode) << " " << calls[i].tool << " " << calls[i].command;
    }
  }
  for (const Call& call : calls) {
    if (call.because) {
      EXPECT_EQ(reason(call.command), to_string(*call.because)) << call.command;
    }
  }
}

// A stored always-allow answer comes before the mode's rules: DontAsk runs exactly the tools
// the chat allowed, Plan runs an always-allowed tool, and an allowed Bash runs whatever its
// command. An MCP tool the mode does not block never needs the lookup.
TEST(PermissionGateTest, AStoredAlwaysAllowComesBeforeTheModesBlock) {
  const std::string rm = "rm -rf /";
  EXPECT_EQ(reason(rm), to_string(EffectClass::kListedProgram));
  struct Row {
    PermissionMode mode;
    std::string tool;
    std::string command;
    bool stored;
    PermissionDecision decision;
  };
  const std::vector<Row> rows = {
      {PermissionMode::kDontAsk, "Read", {}, false, R},
      {PermissionMode::kDontAsk, "Read", {}, true, A},
      {PermissionMode::kDontAsk, "Bash", rm, true, A},
      {PermissionMode::kDontAsk, "mcp__s__t", {}, true, A},
      {PermissionMode::kPlan, "Bash", rm, false, R},
      {PermissionMode::kPlan, "Bash", rm, true, A},
      {PermissionMode::kPlan, "Write", {}, true, A},
      {PermissionMode::kPlan, "mcp__s__t", {}, false, R},
      {PermissionMode::kPlan, "mcp__s__t", {}, true, A},
      {PermissionMode::kPlan, "TodoWrite", {}, false, A},
      {PermissionMode::kPlan, "bash", rm, false, R},
      {PermissionMode::kDefault, "bash", rm, false, A},
      {PermissionMode::kDefault, "mcp_s_t", {}, false, A},
      {PermissionMode::kDefault, "Bash", rm, false, Q},
      {PermissionMode::kDefault, "Bash", rm, true, A},
      {PermissionMode::kAcceptEdits, "Bash", rm, true, A},
  };
  for (const Row& row : rows) {
    int lookups = 0;
    const auto lookup = [&] {
      ++lookups;
      return row.stored;
    };
    EXPECT_EQ(decide_tool_permission(row.mode, row.tool, row.command, lookup), row.decision)
        << to_string(row.mode) << " " << row.tool << " stored=" << row.stored;
    EXPECT_EQ(lookups, 1) << to_string(row.mode) << " " << row.tool;
  }

  int lookups = 0;
  const auto counting = [&] {
    ++lookups;
    return false;
  };
  EXPECT_EQ(decide_tool_permission(PermissionMode::kDefault, "mcp__s__t", {}, counting), A);
  EXPECT_EQ(lookups, 0);
}

// A Bash call's command is judged where it runs: the run's folder, or the call's own "cwd".
TEST(PermissionGateTest, BashIsJudgedInItsFolder) {
  const command_safety::CommandPlace inside{.working_dir = "/work/project", .cwd = {}};
  const command_safety::CommandPlace elsewhere{.working_dir = "/work/project", .cwd = "/etc"};
  EXPECT_EQ(
      decide_tool_permission(PermissionMode::kDefault, "Bash", ": > notes.txt", nullptr, inside),
      A);
  EXPECT_EQ(
      decide_tool_permission(PermissionMode::kDefault, "Bash", ": > notes.txt", nullptr, elsewhere),
      Q);
  EXPECT_EQ(reason(": > notes.txt", elsewhere), to_string(EffectClass::kOutsidePath));
}

// A Bash call that names no command (its record read none) runs.
TEST(PermissionGateTest, BashWithoutACommandRuns) {
  EXPECT_EQ(decide_tool_permission(PermissionMode::kDefault, "Bash", "", nullptr), A);
}

// A question's reason goes to the debug log as its class and program; the rest of the line,
// which may carry a secret, stays out of it.
TEST(PermissionGateTest, AQuestionLogsItsClassAndProgramOnly) {
  log::init({log::Output::kStderr, std::string("")});
  db::testing::LogCapture capture({"quenlow::services::permission"});
  const std::string command = "curl -H 'Authorization: Bearer s3cr3t' -o ../other/x https://x";
  ASSERT_EQ(decide_tool_permission(PermissionMode::kDefault, "Bash", command, {},
                                   {.working_dir = "/work/project", .cwd = {}}),
            Q);
  ASSERT_EQ(decide_tool_permission(PermissionMode::kDefault, "Bash", "ls -la", {}, {}), A);
  const std::vector<std::string> lines = capture.levelled_lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], "DEBUG quenlow::services::permission: command asks: outside path (curl)");
}

}  // namespace
}  // namespace quenlow::services::permission
