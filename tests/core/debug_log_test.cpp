/*
 * Checks the debug log through its two entry points: debug_log, which finds its folder through
 * QUENLOW_DATA_DIR, and debug_log_to, which is given the path. Each test works in its own TempDir
 * and looks at what is on disk afterwards, mostly by reading the file back as lines and matching
 * them against a stamp pattern.
 */
#include "core/debug_log.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/scoped_env.h"
#include "core/temp_dir.h"

namespace quenlow::core {
namespace {

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The space after the bracket lies outside the capture, so an empty message must still leave it
// behind: the match succeeds and captures "".
const RE2 kLine(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] (.*)$)");

TEST(DebugLog, AppendsStampedLinesToAnOwnerOnlyFile) {
  TempDir dir;
  ScopedEnv data("QUENLOW_DATA_DIR", dir.path().native());
  auto file = dir.path() / "debug.log";
  std::ofstream(file) << "earlier\n";
  chmod(file.c_str(), 0644);  // an existing file keeps its mode; a new one is owner-only
  debug_log("first");
  debug_log("");
  // The newline goes to the file as it is, so one call gives a stamped line and a bare "parts".
  // With the earlier line and the two calls before, that makes five.
  debug_log("two\nparts");
  auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier");
  std::string message;
  ASSERT_TRUE(RE2::FullMatch(lines[1], kLine, &message)) << lines[1];
  EXPECT_EQ(message, "first");
  ASSERT_TRUE(RE2::FullMatch(lines[2], kLine, &message)) << lines[2];
  EXPECT_EQ(message, "");
  EXPECT_EQ(lines[2].back(), ' ');
  ASSERT_TRUE(RE2::FullMatch(lines[3], kLine, &message));
  EXPECT_EQ(message, "two");
  EXPECT_EQ(lines[4], "parts");

  // The mode of a new file shows up only once the logger has to create the file itself.
  std::filesystem::remove(file);
  debug_log("new");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DebugLog, NoFolderMeansNoFile) {
  TempDir dir;
  auto missing = dir.path() / "missing";
  {
    ScopedEnv data("QUENLOW_DATA_DIR", missing.native());
    debug_log("dropped");
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  debug_log_to(missing / "debug.log", "dropped");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(DebugLog, LinesOfConcurrentCallersNeverMix) {
  TempDir dir;
  auto file = dir.path() / "debug.log";
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run; file may be a
    // reference because every thread is joined before the test ends.
    threads.emplace_back([&, t] {
      // Thread 0 writes 200 times 'a', thread 7 200 times 'h', so a line holding parts of two
      // writers fails the pattern or the payload comparison.
      std::string payload(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        debug_log_to(file, "t" + std::to_string(t) + " " + std::to_string(i) + " " + payload);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::set<std::string> seen;
  const RE2 kTraced(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] t(\d) (\d+) ([a-h]{200})$)");
  for (const auto& line : lines) {
    int thread = 0;
    int index = 0;
    std::string payload;
    ASSERT_TRUE(RE2::FullMatch(line, kTraced, &thread, &index, &payload)) << line;
    EXPECT_EQ(payload, std::string(200, static_cast<char>('a' + thread)));
    seen.insert(std::to_string(thread) + ":" + std::to_string(index));
  }
  // 8000 lines with 8000 distinct thread:index pairs mean that no line was lost or written twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace quenlow::core
