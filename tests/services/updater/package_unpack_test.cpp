#include "services/updater/package_unpack.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/temp_dir.h"
#include "services/updater/update_error.h"
#include "services/updater/update_package.h"

namespace quenlow::services::updater {
namespace {

using testing::PackageEntry;

struct EntryCase {
  const char* path;
  const char* link;
  bool safe;
};

class UnsafeEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(UnsafeEntryTest, KeepsEveryEntryInsideTheFolder) {
  EXPECT_EQ(!unsafe_entry(GetParam().path, GetParam().link).has_value(), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, UnsafeEntryTest,
    ::testing::Values(EntryCase{"bin/quenlow", "", true}, EntryCase{"./bin/", "", true},
                      EntryCase{"a/./b", "", true}, EntryCase{"../x", "", false},
                      EntryCase{"bin/../../x", "", false}, EntryCase{"/etc/passwd", "", false},
                      EntryCase{"", "", false}, EntryCase{"lib/libx.so", "libx.so.1", true},
                      EntryCase{"lib/a/link", "../b/file", true},
                      EntryCase{"lib/link", "../../outside", false},
                      EntryCase{"link", "/etc/passwd", false}, EntryCase{"link", "..", false}));

TEST(UnpackPackage, WritesFilesFoldersAndLinks) {
  TempDir dir;
  const auto package = dir.path() / "p.tar.gz";
  testing::write_package(package, {{"bin/", "", "", 0755},
                                   {"bin/quenlow", "#!/bin/sh\n", "", 0755},
                                   {"share/quenlow/installed", "x", "", 0644},
                                   {"bin/alias", "", "quenlow", 0777}});
  const auto into = dir.path() / "into";
  std::filesystem::create_directory(into);
  unpack_package(package, into);
  EXPECT_EQ((testing::snapshot(into)),
            (std::map<std::string, std::string>{{"bin", "<dir>"},
                                                {"bin/alias", "-> quenlow"},
                                                {"bin/quenlow", "#!/bin/sh\n"},
                                                {"share", "<dir>"},
                                                {"share/quenlow", "<dir>"},
                                                {"share/quenlow/installed", "x"}}));
  EXPECT_EQ(std::filesystem::status(into / "bin/quenlow").permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
}

TEST(UnpackPackage, RefusesAnEntryOutsideAndWritesNothingThere) {
  TempDir dir;
  const auto package = dir.path() / "p.tar.gz";
  testing::write_package(package,
                         {{"bin/quenlow", "new", "", 0755}, {"../x", "escaped", "", 0644}});
  const auto into = dir.path() / "into";
  std::filesystem::create_directory(into);
  try {
    unpack_package(package, into);
    FAIL() << "unpacked";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "更新安装包中含有不安全的路径：../x");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(UnpackPackage, RefusesALinkOutThenAFileThroughIt) {
  TempDir dir;
  const auto package = dir.path() / "p.tar.gz";
  testing::write_package(package, {{"out", "", "..", 0777}, {"out/x", "escaped", "", 0644}});
  const auto into = dir.path() / "into";
  std::filesystem::create_directory(into);
  EXPECT_THROW(unpack_package(package, into), UpdateError);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(UnpackPackage, RefusesWhatIsNotAPackage) {
  TempDir dir;
  const auto package = dir.path() / "p.tar.gz";
  std::ofstream(package) << "not an archive";
  const auto into = dir.path() / "into";
  std::filesystem::create_directory(into);
  try {
    unpack_package(package, into);
    FAIL() << "unpacked";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "更新安装包已损坏，无法解压");
  }
}

}  // namespace
}  // namespace quenlow::services::updater
