/*
 * Checks how the files found by a walk are compared with the stamps already stored for them. One
 * comparison sorts the walked files into changed and unchanged and also lists those whose stored
 * stamp has no size; a second one finds stored paths that the walk did not meet. The inputs are
 * built in memory, so no database or disk takes part, and the parameterised cases each put a
 * single file against a single stamp.
 */
#include "services/indexer/index_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quenlow::services::indexer {
namespace {

std::vector<std::string> paths_of(const std::vector<ListedFile>& files) {
  std::vector<std::string> paths;
  for (const ListedFile& file : files) paths.push_back(file.path);
  return paths;
}

TEST(IndexChanges, NewAndChangedFilesInWalkOrderComparedAsTexts) {
  // "0100" and "100" are the same number but different texts, so the touched file counts as
  // changed. The stored path that was not walked shows up in neither list.
  const StoredStamps stored{
      {"/w/same", {"100", 5}}, {"/w/touched", {"100", 5}}, {"/w/gone", {"5", 5}}};
  const std::vector<ListedFile> walked{
      {"/w/new", "1", 1}, {"/w/same", "100", 5}, {"/w/touched", "0100", 5}};
  const StampChanges changes = compare_stamps(walked, stored);
  EXPECT_EQ(paths_of(changes.changed), (std::vector<std::string>{"/w/new", "/w/touched"}));
  EXPECT_EQ(paths_of(changes.unchanged), std::vector<std::string>{"/w/same"});
  EXPECT_TRUE(changes.sizeless.empty());
  // With nothing stored, all three walked files are new.
  EXPECT_EQ(compare_stamps(walked, {}).changed.size(), 3U);
}

struct StampCase {
  const char* name;
  StoredStamp stored;
  ListedFile listed;
  bool changed;
  bool sizeless;
};

class StampCompareTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampCompareTest, SizeAndMtimeBothCount) {
  const StampCase& row = GetParam();
  // The stamp is stored under the listed file's own path, so the file lands in exactly one of the
  // two lists.
  const StampChanges changes = compare_stamps({row.listed}, {{row.listed.path, row.stored}});
  EXPECT_EQ(changes.changed.size(), row.changed ? 1U : 0U);
  EXPECT_EQ(changes.unchanged.size(), row.changed ? 0U : 1U);
  EXPECT_EQ(changes.sizeless.size(), row.sizeless ? 1U : 0U);
}

// A stored stamp without a size is judged by mtime alone: "100" against "100" is unchanged and
// sizeless, "100" against "99" is changed and not listed as sizeless.
INSTANTIATE_TEST_SUITE_P(
    Stamps, StampCompareTest,
    ::testing::Values(StampCase{"Same", {"100", 7}, {"/w/a", "100", 7}, false, false},
                      StampCase{"OtherSize", {"100", 7}, {"/w/a", "100", 8}, true, false},
                      StampCase{"OtherMtime", {"100", 7}, {"/w/a", "101", 7}, true, false},
                      StampCase{"EmptyMtimeSame", {"", 7}, {"/w/a", "", 7}, false, false},
                      StampCase{"SizelessSameMtime", {"100", {}}, {"/w/a", "100", 8}, false, true},
                      StampCase{"SizelessOtherMtime", {"100", {}}, {"/w/a", "99", 8}, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IndexChanges, StalePathsAreTheStoredOnesNotWalked) {
  const StoredStamps stored{{"/w/a", {"1", 1}}, {"/w/b", {"1", 1}}, {"/w/c", {"1", {}}}};
  std::vector<std::string> stale = stale_index_paths(stored, {"/w/b"});
  // Sorted first, so the test does not depend on the order in which stale paths come back.
  std::sort(stale.begin(), stale.end());
  EXPECT_EQ(stale, (std::vector<std::string>{"/w/a", "/w/c"}));
  EXPECT_EQ(stale_index_paths(stored, {}).size(), 3U);
  EXPECT_TRUE(stale_index_paths({}, {"/w/a"}).empty());
}

}  // namespace
}  // namespace quenlow::services::indexer
