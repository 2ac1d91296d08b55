#include "services/permission/permission_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::permission {
namespace {

// Matching is exact, with no trimming and no folding of case, and unknown text yields a mode
// instead of an error. "plan" gives kPlan, but "plan " with a trailing space gives kDefault.
TEST(PermissionModeTest, ParsesEveryListedSpellingAndNothingElse) {
  const std::vector<std::pair<std::string, PermissionMode>> cases = {
      {"acceptEdits", PermissionMode::kAcceptEdits},
      {"accept_edits", PermissionMode::kAcceptEdits},
      {"plan", PermissionMode::kPlan},
      {"auto", PermissionMode::kAuto},
      {"bypassPermissions", PermissionMode::kBypassPermissions},
      {"bypass_permissions", PermissionMode::kBypassPermissions},
      {"yolo", PermissionMode::kBypassPermissions},
      {"dontAsk", PermissionMode::kDontAsk},
      {"dont_ask", PermissionMode::kDontAsk},
      // Anything else is Default.
      {"Plan", PermissionMode::kDefault},
      {"PLAN", PermissionMode::kDefault},
      {"default", PermissionMode::kDefault},
      {"Default", PermissionMode::kDefault},
      {"", PermissionMode::kDefault},
      {" plan", PermissionMode::kDefault},
      {"plan ", PermissionMode::kDefault},
      {"bypassPermission", PermissionMode::kDefault},
      {"acceptedits", PermissionMode::kDefault},
      {"YOLO", PermissionMode::kDefault},
  };
  for (const auto& [text, mode] : cases) {
    EXPECT_EQ(parse_permission_mode(text), mode) << text;
  }
}

// The numbers are fixed as well as the names, so reordering the enumerators fails here. The names
// are not input for the parser: kPlan prints as "Plan", which parses back to kDefault.
TEST(PermissionModeTest, VariantNamesAndValues) {
  const std::vector<std::tuple<PermissionMode, int, std::string>> cases = {
      {PermissionMode::kDefault, 0, "Default"},
      {PermissionMode::kAcceptEdits, 1, "AcceptEdits"},
      {PermissionMode::kPlan, 2, "Plan"},
      {PermissionMode::kAuto, 3, "Auto"},
      {PermissionMode::kBypassPermissions, 4, "BypassPermissions"},
      {PermissionMode::kDontAsk, 5, "DontAsk"},
  };
  for (const auto& [mode, value, name] : cases) {
    EXPECT_EQ(static_cast<int>(mode), value);
    EXPECT_EQ(to_string(mode), name);
  }
}

TEST(PermissionModeTest, AutoAllowedSets) {
  using Set = std::set<std::string>;
  const Set auto_set = {"Read",      "Write",         "Edit",          "Glob",         "Grep",
                        "Bash",      "WebSearch",     "WebFetch",      "TodoWrite",    "Task",
                        "ReadImage", "GenerateImage", "GenerateVideo", "GenerateMusic"};
  // Default is Auto's set less Bash, 13 tools out of 14, so a tool added to one set is expected in
  // the other.
  Set default_set = auto_set;
  default_set.erase("Bash");
  EXPECT_EQ(auto_allowed_tools(PermissionMode::kDefault), default_set);
  // The parentheses around the set keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(auto_allowed_tools(PermissionMode::kAcceptEdits),
            (Set{"Read", "Write", "Edit", "Glob", "Grep", "TodoWrite", "ReadImage"}));
  EXPECT_EQ(auto_allowed_tools(PermissionMode::kPlan),
            (Set{"Read", "Glob", "Grep", "WebSearch", "WebFetch", "ReadImage"}));
  EXPECT_EQ(auto_allowed_tools(PermissionMode::kAuto), auto_set);
  EXPECT_EQ(auto_allowed_tools(PermissionMode::kBypassPermissions), auto_set);
  EXPECT_TRUE(auto_allowed_tools(PermissionMode::kDontAsk).empty());

  // Names outside the sets, among them "bash" and "read", which differ from listed tools by case
  // alone.
  for (const std::string name : {"AcademicSearch", "SearchCodebase", "load_skill", "present_files",
                                 "mcp__s__t", "bash", "read"}) {
    for (const auto mode : {PermissionMode::kDefault, PermissionMode::kAuto}) {
      EXPECT_FALSE(is_auto_allowed(mode, name)) << name;
    }
  }
  EXPECT_TRUE(is_auto_allowed(PermissionMode::kAuto, "Bash"));
  EXPECT_FALSE(is_auto_allowed(PermissionMode::kPlan, "TodoWrite"));
}

// Plan blocks whatever it does not list, so the misspelt "read" is blocked, while Default lets
// even an unknown name through.
TEST(PermissionModeTest, BlockedByMode) {
  const std::vector<std::tuple<PermissionMode, std::string, bool>> cases = {
      {PermissionMode::kDontAsk, "Read", true},
      {PermissionMode::kDontAsk, "mcp__s__t", true},
      {PermissionMode::kPlan, "Read", false},
      {PermissionMode::kPlan, "Glob", false},
      {PermissionMode::kPlan, "Grep", false},
      {PermissionMode::kPlan, "WebFetch", false},
      {PermissionMode::kPlan, "WebSearch", false},
      {PermissionMode::kPlan, "TodoWrite", false},
      {PermissionMode::kPlan, "ReadImage", false},
      {PermissionMode::kPlan, "Write", true},
      {PermissionMode::kPlan, "Bash", true},
      {PermissionMode::kPlan, "bash", true},
      {PermissionMode::kPlan, "mcp__s__t", true},
      {PermissionMode::kPlan, "read", true},
      {PermissionMode::kDefault, "anything", false},
      {PermissionMode::kAcceptEdits, "mcp__s__t", false},
      {PermissionMode::kAuto, "Bash", false},
      {PermissionMode::kBypassPermissions, "mcp__s__t", false},
  };
  for (const auto& [mode, name, blocked] : cases) {
    EXPECT_EQ(is_blocked_by_mode(mode, name), blocked) << to_string(mode) << " " << name;
  }
}

}  // namespace
}  // namespace quenlow::services::permission
