/*
 * Reads line ranges from memory files in a temporary folder and checks the numbered text, the
 * bounds and the refusals. The fixture writes a ten-line notes.md before each test, and its range
 * helper calls read_memory_range and turns a MemoryError into text, so results and refusals are
 * compared alike. Tests that need other content write their own file first and pass its path.
 */
#include "services/memory/memory_range.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/test_support.h"

namespace quenlow::services::memory {
namespace {

namespace fs = std::filesystem;
using db::testing::TempDir;
using db::testing::write_text;

class MemoryRangeTest : public ::testing::Test {
 protected:
  MemoryRangeTest() {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + "\n";
    write_text(file_, text);
  }

  // An empty path stands for the fixture's notes.md. An exception other than MemoryError is not
  // caught and fails the test.
  std::string range(std::optional<std::uint32_t> start, std::optional<std::uint32_t> end,
                    const fs::path& file = {}) {
    try {
      return read_memory_range((file.empty() ? file_ : file).string(), start, end);
    } catch (const MemoryError& error) {
      return std::string("error: ") + error.what();
    }
  }

  // Must stay declared before file_, whose initialiser uses its path.
  TempDir temp_;
  fs::path file_ = temp_.path() / "ws" / ".work" / "memory" / "notes.md";
};

// Numbers are right-aligned in six columns: five blanks before 3, four before 10. The padding is
// right up to 99.
std::string numbered(int from, int to) {
  std::string out;
  for (int k = from; k <= to; ++k) {
    out +=
        std::string(k < 10 ? 5 : 4, ' ') + std::to_string(k) + "→line " + std::to_string(k) + "\n";
  }
  return out;
}

TEST_F(MemoryRangeTest, RangesOfATenLineFile) {
  EXPECT_EQ(range(std::nullopt, std::nullopt), numbered(1, 10));
  EXPECT_EQ(range(11, std::nullopt), "[Line range is beyond file length]");
  EXPECT_EQ(range(8, 50), numbered(8, 10));
  EXPECT_EQ(range(5, 4), "");
  EXPECT_EQ(range(5, 2), "");
  EXPECT_EQ(range(0, 2), numbered(1, 2));
  EXPECT_EQ(range(3, 3), "     3→line 3\n");
}

TEST_F(MemoryRangeTest, LinesStandAsTheyAreInTheFile) {
  const fs::path main = temp_.path() / "ws" / ".work" / "MEMORY.md";
  write_text(main, "  abc  \r\nabc\n");
  // The carriage return goes with the line ending, while blanks at both ends of the line stay.
  EXPECT_EQ(range(1, std::nullopt, main), "     1→  abc  \n     2→abc\n");
  write_text(main, "");
  // An empty file has no first line, so even an open range lies beyond it.
  EXPECT_EQ(range(std::nullopt, std::nullopt, main), "[Line range is beyond file length]");
}

TEST_F(MemoryRangeTest, OnlyMemoryFilesAreRead) {
  const fs::path txt = temp_.path() / "ws" / ".work" / "memory" / "notes.txt";
  write_text(txt, "secret\n");
  EXPECT_EQ(range(1, 1, txt), "error: Not a memory file: " + txt.string());
  const fs::path outside = temp_.path() / "ws" / "notes.md";
  write_text(outside, "secret\n");
  EXPECT_EQ(range(1, 1, outside), "error: Not a memory file: " + outside.string());
  // The path passes through .work/memory but resolves to ws/notes.md, which exists, so the refusal
  // comes from its place. The message repeats the path as it was given.
  const fs::path climbing = temp_.path() / "ws" / ".work" / "memory" / ".." / ".." / "notes.md";
  EXPECT_EQ(range(1, 1, climbing), "error: Not a memory file: " + climbing.string());
  // A link that looks like a memory file but leads elsewhere is judged by its target.
  fs::create_symlink(outside, temp_.path() / "ws" / ".work" / "memory" / "link.md");
  EXPECT_EQ(range(1, 1, temp_.path() / "ws" / ".work" / "memory" / "link.md"),
            "error: Not a memory file: " +
                (temp_.path() / "ws" / ".work" / "memory" / "link.md").string());
  // The name and place are accepted, so this fails later, at the read, with a different message.
  EXPECT_EQ(range(1, 1, temp_.path() / "ws" / ".work" / "memory" / "gone.md"),
            "error: Failed to read file: No such file or directory");
  const fs::path bad = temp_.path() / "ws" / ".work" / "MEMORY.md";
  write_text(bad, std::string("\xff", 1));
  EXPECT_EQ(range(1, 1, bad), "error: Failed to read file: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace quenlow::services::memory
