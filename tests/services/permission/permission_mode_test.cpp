#include "services/permission/permission_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::permission {
namespace {

TEST(PermissionModeTest, ParsesEveryListedSpellingAndNothingElse) {
  const std::vector<std::pair<std::string, PermissionMode>> cases = {
      {"acceptEdits", PermissionMode::AcceptEdits},
      {"accept_edits", PermissionMode::AcceptEdits},
      {"plan", PermissionMode::Plan},
      {"auto", PermissionMode::Auto},
      {"bypassPermissions", PermissionMode::BypassPermissions},
      {"bypass_permissions", PermissionMode::BypassPermissions},
      {"yolo", PermissionMode::BypassPermissions},
      {"dontAsk", PermissionMode::DontAsk},
      {"dont_ask", PermissionMode::DontAsk},
      // Anything else is Default.
      {"Plan", PermissionMode::Default},
      {"PLAN", PermissionMode::Default},
      {"default", PermissionMode::Default},
      {"Default", PermissionMode::Default},
      {"", PermissionMode::Default},
      {" plan", PermissionMode::Default},
      {"plan ", PermissionMode::Default},
      {"bypassPermission", PermissionMode::Default},
      {"acceptedits", PermissionMode::Default},
      {"YOLO", PermissionMode::Default},
  };
  for (const auto& [text, mode] : cases) {
    EXPECT_EQ(parse_permission_mode(text), mode) << text;
  }
}

TEST(PermissionModeTest, VariantNamesAndValues) {
  const std::vector<std::tuple<PermissionMode, int, std::string>> cases = {
      {PermissionMode::Default, 0, "Default"},
      {PermissionMode::AcceptEdits, 1, "AcceptEdits"},
      {PermissionMode::Plan, 2, "Plan"},
      {PermissionMode::Auto, 3, "Auto"},
      {PermissionMode::BypassPermissions, 4, "BypassPermissions"},
      {PermissionMode::DontAsk, 5, "DontAsk"},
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
  Set default_set = auto_set;
  default_set.erase("Bash");
  EXPECT_EQ(auto_allowed_tools(PermissionMode::Default), default_set);
  EXPECT_EQ(auto_allowed_tools(PermissionMode::AcceptEdits),
            (Set{"Read", "Write", "Edit", "Glob", "Grep", "TodoWrite", "ReadImage"}));
  EXPECT_EQ(auto_allowed_tools(PermissionMode::Plan),
            (Set{"Read", "Glob", "Grep", "WebSearch", "WebFetch", "ReadImage"}));
  EXPECT_EQ(auto_allowed_tools(PermissionMode::Auto), auto_set);
  EXPECT_EQ(auto_allowed_tools(PermissionMode::BypassPermissions), auto_set);
  EXPECT_TRUE(auto_allowed_tools(PermissionMode::DontAsk).empty());

  for (const std::string name : {"AcademicSearch", "SearchCodebase", "load_skill", "present_files",
                                 "mcp__s__t", "bash", "read"}) {
    for (const auto mode : {PermissionMode::Default, PermissionMode::Auto}) {
      EXPECT_FALSE(is_auto_allowed(mode, name)) << name;
    }
  }
  EXPECT_TRUE(is_auto_allowed(PermissionMode::Auto, "Bash"));
  EXPECT_FALSE(is_auto_allowed(PermissionMode::Plan, "TodoWrite"));
}

TEST(PermissionModeTest, BlockedByMode) {
  const std::vector<std::tuple<PermissionMode, std::string, bool>> cases = {
      {PermissionMode::DontAsk, "Read", true},
      {PermissionMode::DontAsk, "mcp__s__t", true},
      {PermissionMode::Plan, "Read", false},
      {PermissionMode::Plan, "Glob", false},
      {PermissionMode::Plan, "Grep", false},
      {PermissionMode::Plan, "WebFetch", false},
      {PermissionMode::Plan, "WebSearch", false},
      {PermissionMode::Plan, "TodoWrite", false},
      {PermissionMode::Plan, "ReadImage", false},
      {PermissionMode::Plan, "Write", true},
      {PermissionMode::Plan, "Bash", true},
      {PermissionMode::Plan, "bash", true},
      {PermissionMode::Plan, "mcp__s__t", true},
      {PermissionMode::Plan, "read", true},
      {PermissionMode::Default, "anything", false},
      {PermissionMode::AcceptEdits, "mcp__s__t", false},
      {PermissionMode::Auto, "Bash", false},
      {PermissionMode::BypassPermissions, "mcp__s__t", false},
  };
  for (const auto& [mode, name, blocked] : cases) {
    EXPECT_EQ(is_blocked_by_mode(mode, name), blocked) << to_string(mode) << " " << name;
  }
}

}  // namespace
}  // namespace quenlow::services::permission
