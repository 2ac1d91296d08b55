// Scripts nested deeper than the check looks ask, for their depth: whatever they hold is not read.
#include <gtest/gtest.h>

#include <string>

#include "form_rows.h"
#include "services/command_safety/dangerous_command.h"

namespace quenlow::services::command_safety {
namespace {

using enum EffectClass;

TEST(DangerousCommandTest, NestingDeeperThanTheLimitAsks) {
  std::string line = "ls";
  for (int i = 0; i < 20; ++i) line = "echo $(" + line + ")";
  expect_row(asks(kTooDeep, "nested", line), {});
  std::string shallow = "ls";
  for (int i = 0; i < 3; ++i) shallow = "echo $(" + shallow + ")";
  EXPECT_FALSE(is_dangerous_command(shallow));
}

}  // namespace
}  // namespace quenlow::services::command_safety
