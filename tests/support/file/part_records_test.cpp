#include "support/file/part_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/temp_dir.h"

namespace quenlow::file {
namespace {

namespace fs = std::filesystem;

class PartRecordsTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return dir_.path(); }
  fs::path records_folder() const { return root() / "data" / "part-records"; }

  // The names in `folder`, sorted; none when it is missing.
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      found.push_back(it->path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // A writer in a process of its own that records `part`, writes it and ends without a word:
  // a program killed while writing.
  void killed_writer(const fs::path& part) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PartRecord record = PartRecords(records_folder()).record(part);
      std::ofstream(part) << "half an archive";
      ::_exit(record.path().empty() ? 1 : 0);  // no destructor runs, as after a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  TempDir dir_;
};

TEST_F(PartRecordsTest, ARecordLastsWhileItsPartIsWritten) {
  const PartRecords records(records_folder());
  {
    PartRecord record = records.record(root() / "out" / ".a.zip.part");
    ASSERT_FALSE(record.path().empty());
    EXPECT_EQ(record.path().parent_path(), records_folder());
    std::ifstream in(record.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, (root() / "out" / ".a.zip.part").native() + "\n");
    EXPECT_EQ(fs::status(records_folder()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(record.path()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(names(records_folder()), std::vector<std::string>{});
  // Records of none record nothing.
  EXPECT_TRUE(PartRecords().record(root() / "x.part").path().empty());
  EXPECT_EQ(PartRecords().remove_unheld(), 0U);
}

// What killed writers left goes, wherever it lies; the part of a writer still at work stays with
// its record, and a record whose part is already gone (renamed into place) goes alone.
TEST_F(PartRecordsTest, RemovesThePartsOfKilledWritersAndLeavesALiveWritersPart) {
  fs::create_directories(root() / "one");
  fs::create_directories(root() / "two" / "deep");
  killed_writer(root() / "one" / ".a.zip.quenlow-zip-1.part");
  killed_writer(root() / "two" / "deep" / ".quenlow-unzip-2.part");
  killed_writer(root() / "two" / ".renamed.part");
  fs::rename(root() / "two" / ".renamed.part", root() / "two" / "b.txt");
  ASSERT_EQ(names(records_folder()).size(), 3U);

  const PartRecords records(records_folder());
  const fs::path live_part = root() / "one" / ".live.part";
  PartRecord live = records.record(live_part);
  std::ofstream(live_part) << "being written";

  EXPECT_EQ(records.remove_unheld(), 2U);
  EXPECT_EQ(names(root() / "one"), (std::vector<std::string>{".live.part"}));
  EXPECT_EQ(names(root() / "two"), (std::vector<std::string>{"b.txt", "deep"}));
  EXPECT_EQ(names(root() / "two" / "deep"), std::vector<std::string>{});
  EXPECT_EQ(names(records_folder()), std::vector<std::string>{live.path().filename()});
}

// A recorded part that is no regular file by now (a folder, a link, a FIFO in its place) is not
// touched; its record goes.
TEST_F(PartRecordsTest, APartThatIsNoRegularFileStays) {
  fs::create_directories(root() / "out");
  const fs::path target = root() / "precious.txt";
  std::ofstream(target) << "keep";
  killed_writer(root() / "out" / ".link.part");
  fs::remove(root() / "out" / ".link.part");
  fs::create_symlink(target, root() / "out" / ".link.part");
  killed_writer(root() / "out" / ".pipe.part");
  fs::remove(root() / "out" / ".pipe.part");
  ASSERT_EQ(::mkfifo((root() / "out" / ".pipe.part").c_str(), 0600), 0);

  EXPECT_EQ(PartRecords(records_folder()).remove_unheld(), 0U);
  EXPECT_EQ(names(root() / "out"), (std::vector<std::string>{".link.part", ".pipe.part"}));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(names(records_folder()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quenlow::file
