#include "services/indexer/index_changes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenlow::services::indexer {
namespace {

TEST(IndexChanges, NewAndChangedFilesInWalkOrderComparedAsTexts) {
  const StoredStamps stored{{"/w/same", "100"}, {"/w/touched", "100"}, {"/w/gone", "5"}};
  std::vector<WorkspaceFile> walked{
      {"/w/new", "1", "n"}, {"/w/same", "100", "s"}, {"/w/touched", "0100", "t"}};
  const std::vector<WorkspaceFile> changed = filter_changed_files(walked, stored);
  ASSERT_EQ(changed.size(), 2U);
  EXPECT_EQ(changed[0].path, "/w/new");
  EXPECT_EQ(changed[1].path, "/w/touched");
  EXPECT_EQ(changed[1].content, "t");
  EXPECT_EQ(filter_changed_files(walked, {}).size(), 3U);
}

TEST(IndexChanges, StalePathsAreTheStoredOnesNotWalked) {
  const StoredStamps stored{{"/w/a", "1"}, {"/w/b", "1"}, {"/w/c", "1"}};
  std::vector<std::string> stale = stale_index_paths(stored, {"/w/b"});
  std::sort(stale.begin(), stale.end());
  EXPECT_EQ(stale, (std::vector<std::string>{"/w/a", "/w/c"}));
  EXPECT_EQ(stale_index_paths(stored, {}).size(), 3U);
  EXPECT_TRUE(stale_index_paths({}, {"/w/a"}).empty());
}

}  // namespace
}  // namespace quenlow::services::indexer
