/*
 * Checks how the application's data folder and the home folder are found from three environment
 * variables, with the user's password entry as the last resort. Each case sets the variables
 * through a scoped guard, which puts the old values back at the end. The environment belongs to
 * the whole process, so these cases must not overlap with others that read or change it.
 */
#include "core/data_dir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace quenlow::core {
namespace {

namespace fs = std::filesystem;

// Sets (or, for nullopt, unsets) the three variables for one scope and restores them after.
class DataEnv {
 public:
  DataEnv(std::optional<std::string> data_dir, std::optional<std::string> xdg,
          std::optional<std::string> home) {
    set("QUENLOW_DATA_DIR", data_dir);
    set("XDG_DATA_HOME", xdg);
    set("HOME", home);
  }
  // A copy would restore the saved values a second time, at the end of another scope.
  DataEnv(const DataEnv&) = delete;
  DataEnv& operator=(const DataEnv&) = delete;
  ~DataEnv() {
    // A variable that was unset before is unset again, which differs from leaving it empty.
    for (auto& [name, old] : saved_) old ? setenv(name, old->c_str(), 1) : unsetenv(name);
  }

 private:
  // The old value is copied before the change, because the pointer from getenv may not stay valid
  // once the variable is set again.
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_[count_++] = {name, old ? std::optional<std::string>(old) : std::nullopt};
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

  // One slot for each of the three set calls in the constructor. A fourth variable needs a larger
  // array, as set does not check the bound.
  std::pair<const char*, std::optional<std::string>> saved_[3];
  int count_ = 0;
};

// Returns an empty string if the user has no password entry or the entry has no folder.
std::string password_home() {
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

struct ResolveCase {
  const char* name;
  std::optional<std::string> data_dir;
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  std::string expected;  // "<pw>" stands for the password entry's home folder
};

// GoogleTest finds this by its name and prints the short row name in place of the raw bytes of the
// row.
void PrintTo(const ResolveCase& row, std::ostream* out) {
  *out << row.name;
}

class ResolveAppDataDirTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveAppDataDirTest, PicksTheFirstUsableSource) {
  const auto& row = GetParam();
  DataEnv env(row.data_dir, row.xdg, row.home);
  std::string expected = row.expected;
  // Replaces the four characters of the marker at run time, since the folder depends on who runs
  // the test.
  if (expected.starts_with("<pw>")) expected.replace(0, 4, password_home());
  auto resolved = resolve_app_data_dir();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->string(), expected);
}

// The order is the explicit folder, then XDG_DATA_HOME, then the home folder. The explicit one is
// used unchanged, even if relative, while the others get the application's subfolder. Empty values
// count as unset, and a relative XDG_DATA_HOME such as "share" is passed over in favour of the
// home folder.
INSTANTIATE_TEST_SUITE_P(
    Sources, ResolveAppDataDirTest,
    ::testing::Values(
        ResolveCase{"explicit_dir_wins", "/tmp/q data", "/x/share", "/home/u", "/tmp/q data"},
        ResolveCase{"explicit_dir_taken_as_given", "rel/dir", std::nullopt, "/home/u", "rel/dir"},
        ResolveCase{"xdg_next", std::nullopt, "/x/share", "/home/u", "/x/share/com.quenlow.app"},
        ResolveCase{"empty_explicit_dir_is_unset", "", "/x/share", "/home/u",
                    "/x/share/com.quenlow.app"},
        ResolveCase{"home_last", std::nullopt, std::nullopt, "/home/u",
                    "/home/u/.local/share/com.quenlow.app"},
        ResolveCase{"empty_xdg_is_unset", std::nullopt, "", "/home/u",
                    "/home/u/.local/share/com.quenlow.app"},
        ResolveCase{"relative_xdg_is_ignored", std::nullopt, "share", "/home/u",
                    "/home/u/.local/share/com.quenlow.app"},
        ResolveCase{"password_entry_without_home", std::nullopt, std::nullopt, std::nullopt,
                    "<pw>/.local/share/com.quenlow.app"},
        ResolveCase{"password_entry_with_empty_home", "", "", "",
                    "<pw>/.local/share/com.quenlow.app"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ResolveAppDataDirTest, ReadsTheEnvironmentAfreshAndCreatesNothing) {
  auto root = fs::path(::testing::TempDir()) / "data_dir_test";
  // Removes what an earlier run may have left, or the last check would fail for no fault of the
  // resolver.
  fs::remove_all(root);
  DataEnv env((root / "first").string(), std::nullopt, "/home/u");
  EXPECT_EQ(resolve_app_data_dir(), root / "first");
  // Changed behind the guard's back on purpose: a result remembered from the first call would
  // still say "first". The guard restores the value from before the test either way.
  setenv("QUENLOW_DATA_DIR", (root / "second").c_str(), 1);
  EXPECT_EQ(resolve_app_data_dir(), root / "second");
  EXPECT_FALSE(fs::exists(root));
}

TEST(HomeDirTest, PrefersHomeThenThePasswordEntry) {
  {
    DataEnv env(std::nullopt, std::nullopt, "/home/someone");
    EXPECT_EQ(home_dir(), fs::path("/home/someone"));
  }
  // The block above has ended, so its guard has restored the environment before this one saves and
  // clears it.
  DataEnv env(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(home_dir(), fs::path(password_home()));
}

}  // namespace
}  // namespace quenlow::core
