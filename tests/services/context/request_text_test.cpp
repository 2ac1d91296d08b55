// The request text of a turn against real files, folders and a FIFO in a temp folder.
#include "services/context/request_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "services/context/regular_file.h"

namespace quenlow::services::context {
namespace {

namespace fs = std::filesystem;
using db::testing::write_text;

// Each test gets its own folder in dir_. traces_ gathers the lines of every build call in a test
// and is not cleared in between, so checks that read it by position rely on a single build before
// them.
class RequestTextTest : public ::testing::Test {
 protected:
  // The callback receives a string_view and keeps a std::string made from it, so a trace outlives
  // the text it was viewed from.
  std::string build(const std::string& message) {
    return build_request_text(message,
                              [this](std::string_view line) { traces_.emplace_back(line); });
  }
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  db::testing::TempDir dir_;
  std::vector<std::string> traces_;
};

// The blank line after the closing tag stays even when no text follows: a message holding just one
// file mention gives exactly this block. The trimming therefore applies to the message text, not
// to the finished request.
std::string file_block_of(const std::string& path, const std::string& text) {
  return "<user-selected-file file=\"" + path + "\">\n" + text + "\n</user-selected-file>\n\n";
}

TEST_F(RequestTextTest, AMessageWithoutMarkersIsTheMessageTrimmed) {
  EXPECT_EQ(build("  hello world \n"), "hello world");
  EXPECT_EQ(traces_, (std::vector<std::string>{"run_agent_loop mentions=0",
                                               "run_agent_loop enriched prompt built"}));
}

TEST_F(RequestTextTest, ToolDirectivesComeFirstJoinedByABlankThenSkillDirectives) {
  // The groups come out by kind, not by place in the message: the skill docx stands first in the
  // input, yet both tool directives precede it. Within a group the message order holds. The two
  // blanks around the removed token stay, which gives "do  it".
  EXPECT_EQ(build("@[skill:docx] do @[tool:A] it @[tool:B] @[skill:pdf]"),
            "Use the A tool for this request. Use the B tool for this request.\n\n"
            "This request must be fulfilled using the \"docx\" skill. First read its SKILL.md and "
            "referenced docs, then follow them to complete the task.\n"
            "This request must be fulfilled using the \"pdf\" skill. First read its SKILL.md and "
            "referenced docs, then follow them to complete the task.\n\n"
            "do  it");
  EXPECT_EQ(traces_.front(), "run_agent_loop mentions=4");
}

TEST_F(RequestTextTest, AFolderListsItsNamesInByteOrderWithFoldersMarked) {
  const fs::path folder = dir_.path() / "f";
  fs::create_directories(folder / "a");
  write_text(folder / "b.txt", "b");
  write_text(folder / "C.md", "c");
  fs::create_directory_symlink(folder / "a", folder / "link");
  // Byte order puts capitals before small letters, so C (0x43) comes ahead of a (0x61). The link
  // points at a folder but gets no slash, because only real folders are marked.
  EXPECT_EQ(build("@[folder:" + folder.string() + "] look"),
            "<user-selected-folder path=\"" + folder.string() +
                "\">\nC.md\na/\nb.txt\nlink\n</user-selected-folder>\n\nlook");
}

TEST_F(RequestTextTest, AnEmptyFolderGivesAnEmptyLineBetweenTheTags) {
  fs::create_directory(dir_.path() / "empty");
  // A folder with no entries still yields its tags, so the request shows that it is empty, while a
  // missing folder yields no block at all.
  EXPECT_EQ(folder_block(path("empty")),
            "<user-selected-folder path=\"" + path("empty") + "\">\n\n</user-selected-folder>\n\n");
  EXPECT_EQ(folder_block(path("missing")), "");
}

TEST_F(RequestTextTest, ALongFileGivesItsFirst50000Bytes) {
  write_text(dir_.path() / "long.txt", std::string(60000, 'x'));
  EXPECT_EQ(build("@[file:" + path("long.txt") + "]"),
            file_block_of(path("long.txt"), std::string(50000, 'x')));
}

TEST_F(RequestTextTest, ACharacterAcrossTheMarkIsLeftOutWhole) {
  // "你" takes three bytes: 49998, 49999 and 50000.
  write_text(dir_.path() / "cjk.txt", std::string(49998, 'a') + "你" + std::string(100, 'b'));
  // Offsets count from zero and the limit covers 0 to 49999, so just two of the three bytes would
  // fit. The cut moves back to 49998 to keep the block valid UTF-8.
  EXPECT_EQ(file_block(path("cjk.txt")), file_block_of(path("cjk.txt"), std::string(49998, 'a')));
  // A four-byte character ending exactly at the mark stays.
  write_text(dir_.path() / "emoji.txt", std::string(49996, 'a') + "😀" + "tail");
  // 49996 bytes and 4 more make exactly 50000, so the cut falls on a character boundary and
  // nothing is taken back.
  EXPECT_EQ(file_block(path("emoji.txt")),
            file_block_of(path("emoji.txt"), std::string(49996, 'a') + "😀"));
}

TEST_F(RequestTextTest, UnreadableMentionsAddNothing) {
  // In UTF-8 the byte 0xE9 opens a three-byte character, and here the file ends right after it.
  // The file is far below the limit, so this broken ending makes it unreadable instead of being
  // trimmed off like a character at the cut.
  write_text(dir_.path() / "latin1.txt", "caf\xe9");
  fs::create_directory(dir_.path() / "dir");
  // The owner may read and write the FIFO, so missing permission is not what keeps it out. A plain
  // blocking open for reading would wait for a writer here and hang the test.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  for (const char* name : {"missing.txt", "latin1.txt", "dir", "pipe"}) {
    EXPECT_EQ(file_block(path(name)), "") << name;
  }
  // A FIFO without a writer never blocks the read, as a file or as a folder.
  EXPECT_EQ(build("@[file:" + path("pipe") + "] @[folder:" + path("pipe") + "] ok"), "ok");
}

TEST_F(RequestTextTest, BlocksFollowTheMentionOrderAndRepeatsCount) {
  write_text(dir_.path() / "one.txt", "1");
  fs::create_directory(dir_.path() / "d");
  const std::string text = build("@[file:" + path("one.txt") + "] @[folder:" + path("d") +
                                 "] @[file:" + path("one.txt") + "] go");
  // The same file mentioned twice is put in twice, with the folder block between. The blanks that
  // separated the tokens do not show up between the blocks.
  EXPECT_EQ(text, file_block_of(path("one.txt"), "1") + "<user-selected-folder path=\"" +
                      path("d") + "\">\n\n</user-selected-folder>\n\n" +
                      file_block_of(path("one.txt"), "1") + "go");
}

TEST_F(RequestTextTest, APathIsReadAsWrittenAlsoOutsideAnyWorkspace) {
  db::testing::TempDir elsewhere;
  write_text(elsewhere.path() / "notes.md", "outside");
  const std::string written = (elsewhere.path() / "notes.md").string();
  // The second temp folder is unrelated to dir_, and the path in the tag is the one written in the
  // message, not a shortened or resolved form.
  EXPECT_EQ(build("@[file:" + written + "]"), file_block_of(written, "outside"));
}

TEST_F(RequestTextTest, OtherMentionKindsOnlyLeaveTheText) {
  EXPECT_EQ(build("@[agent:a1] @[mcp-server:s:t] @[plugin:p:q] @[kb:k:v] hi"), "hi");
  // The trace counts parsed mentions, including those that add no block or directive.
  EXPECT_EQ(traces_.front(), "run_agent_loop mentions=4");
}

TEST(RegularText, ReadsWholeFilesWithoutALimit) {
  db::testing::TempDir dir;
  write_text(dir.path() / "big.txt", std::string(200000, 'z'));
  // 200000 bytes is well past the 50000 that a mentioned file is cut to, which shows that the cut
  // comes from the limit a caller passes and not from the read itself.
  EXPECT_EQ(read_regular_text(dir.path() / "big.txt")->size(), 200000U);
  EXPECT_EQ(read_regular_text(dir.path() / "big.txt", 10), std::string(10, 'z'));
}

}  // namespace
}  // namespace quenlow::services::context
