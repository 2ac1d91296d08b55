#include "services/agent/tool_turn/workspace_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlow::services::agent {
namespace {

struct RelativeCase {
  const char* name;
  std::string path;
  std::string workspace;
  std::string relative;
};

class RelativeToWorkspace : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeToWorkspace, Answers) {
  EXPECT_EQ(relative_to_workspace(GetParam().path, GetParam().workspace), GetParam().relative);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeToWorkspace,
    testing::Values(
        RelativeCase{"inside", "/ws/src/a.txt", "/ws", "src/a.txt"},
        RelativeCase{"trailing_separator", "/ws/src/a.txt", "/ws/", "src/a.txt"},
        RelativeCase{"windows_separators", "C:\\proj\\src\\a.txt", "C:\\proj\\", "src/a.txt"},
        RelativeCase{"the_workspace_itself", "/ws/", "/ws", ""},
        RelativeCase{"outside_kept_as_given", "D:\\other\\b.txt", "C:\\proj", "D:\\other\\b.txt"},
        RelativeCase{"a_longer_sibling_is_outside", "/wsx/a.txt", "/ws", "/wsx/a.txt"},
        RelativeCase{"case_matters", "/WS/a.txt", "/ws", "/WS/a.txt"},
        RelativeCase{"empty_workspace_drops_a_leading_slash", "/abs/x", "", "abs/x"},
        RelativeCase{"empty_workspace_keeps_a_relative_path", "rel/x", "", "rel/x"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ResolveAgainstWorkspace, AbsolutePathsStayAndOthersJoinTheBase) {
  EXPECT_EQ(resolve_against_workspace("/abs/a.txt", "/ws"), "/abs/a.txt");
  EXPECT_EQ(resolve_against_workspace("src/a.txt", "/ws"), "/ws/src/a.txt");
  EXPECT_EQ(resolve_against_workspace("src/a.txt", "/ws/"), "/ws/src/a.txt");
  EXPECT_EQ(resolve_against_workspace("src/a.txt", ""), "src/a.txt");
  EXPECT_EQ(resolve_against_workspace("bad\xff.txt", "/ws"), "/ws/bad\xef\xbf\xbd.txt");
}

}  // namespace
}  // namespace quenlow::services::agent
