// The temporary files' names, and the clean-up at start against a planted data folder.
#include "services/agent_files/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/test_support.h"

namespace quenlow::services::agent_files {
namespace {

namespace fs = std::filesystem;
using db::testing::TempDir;
using db::testing::write_text;

TEST(TempFiles, NamesOfTheProgramsOwnForm) {
  const std::string made = temp_name_for("memory.md");
  EXPECT_TRUE(made.starts_with(".memory.md.quenlow-")) << made;
  EXPECT_TRUE(is_temp_name(made)) << made;
  EXPECT_TRUE(is_temp_name(temp_name_for(std::string(200, 'n'))));
  EXPECT_EQ(temp_name_for(std::string(200, 'n')).size(), 1U + 64 + 9 + 8);
  struct Row {
    const char* name;
    bool ours;
  };
  for (const Row& row : std::vector<Row>{
           {".soul.md.quenlow-0a1b2c3d", true},
           {".x.quenlow-deadbeef", true},
           {"soul.md.quenlow-0a1b2c3d", false},   // not hidden
           {".soul.md.quenlow-0A1B2C3D", false},  // upper-case digits
           {".soul.md.quenlow-0a1b2c3", false},   // seven digits
           {".soul.md.quenlow-0a1b2c3d4", false},
           {"..quenlow-0a1b2c3d", false},  // no target name
           {".soul.md.quenlow_0a1b2c3d", false},
           {".soul.md.0a1b2c3d.tmp", false},
           {"memory.md", false},
           {".quenlow-write-0a1b2c3d.tmp", false},
       }) {
    EXPECT_EQ(is_temp_name(row.name), row.ours) << row.name;
  }
  EXPECT_FALSE(is_temp_name("." + std::string(65, 'n') + ".quenlow-0a1b2c3d"));
}

TEST(TempFiles, TheFilesAKilledProgramLeftGoAtStart) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path awareness = data / "agents" / "builtin-xiaoq" / "awareness";
  const fs::path memory = data / "agents" / "builtin-xiaoq" / "memory" / "0123456789abcdef";
  const std::vector<fs::path> stale = {
      awareness / ".soul.md.quenlow-0a1b2c3d",
      awareness / "notes" / ".deep.md.quenlow-11112222",
      memory / ".memory.md.quenlow-33334444",
      memory / ".reflection_state.json.quenlow-55556666",
      data / ".user_profile.md.quenlow-77778888",
  };
  const std::vector<fs::path> kept = {
      awareness / "soul.md",
      awareness / ".soul.md.quenlow-0A1B2C3D",
      memory / "memory.md",
      data / "skills" / "s" / ".SKILL.md.quenlow-99990000",  // not a folder the program cleans
      dir.path() / "elsewhere" / ".a.md.quenlow-aaaabbbb",
  };
  for (const fs::path& path : stale) write_text(path, "half");
  for (const fs::path& path : kept) write_text(path, "keep");
  // A link of the temp form is not followed, and the folder it leads to is left alone.
  fs::create_directory_symlink(dir.path() / "elsewhere", awareness / "linked");
  fs::create_symlink(awareness / "soul.md", awareness / ".link.md.quenlow-cccc0000");

  EXPECT_EQ(remove_stale_temp_files(data), stale.size());
  for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(awareness / ".link.md.quenlow-cccc0000"));
  EXPECT_EQ(remove_stale_temp_files(data), 0U);
  EXPECT_EQ(remove_stale_temp_files(dir.path() / "missing"), 0U);
}

}  // namespace
}  // namespace quenlow::services::agent_files
