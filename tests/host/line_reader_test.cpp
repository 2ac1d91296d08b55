#include "host/headless/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace quenlow::host::headless {
namespace {

// A line as read, copied out of the reader's buffer.
struct ReadLine {
  std::string text;
  bool too_long = false;
  std::size_t length = 0;
};

// The lines a reader gives for `input` written through a pipe in chunks of `chunk` bytes.
std::vector<ReadLine> read_lines(const std::string& input, std::size_t max_line,
                                 std::size_t chunk) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      auto part = input.substr(at, chunk);
      EXPECT_EQ(write(fds[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    close(fds[1]);
  });
  LineReader reader(fds[0], max_line);
  std::vector<ReadLine> lines;
  while (auto line = reader.next()) {
    lines.push_back({std::string(line->text), line->too_long, line->length});
  }
  writer.join();
  close(fds[0]);
  return lines;
}

TEST(LineReader, SplitsLinesAcrossChunks) {
  for (std::size_t chunk : {1u, 3u, 1000u, 70000u}) {
    const std::string long_line(150000, 'x');
    auto lines = read_lines("a\n\nbcd\n" + long_line + "\nlast", 200000, chunk);
    ASSERT_EQ(lines.size(), 5u) << chunk;
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_EQ(lines[1].text, "");
    EXPECT_EQ(lines[2].text, "bcd");
    EXPECT_EQ(lines[3].text, long_line);
    EXPECT_EQ(lines[4].text, "last");
    EXPECT_EQ(lines[4].length, 4u);
  }
}

TEST(LineReader, SkipsAnOverlongLineKeepingItsHeadAndGoesOn) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t max_line;
    std::size_t chunk;
    std::string head;
    std::size_t length;
  };
  const std::string big = "{\"id\":7," + std::string(300000, 'y');
  const std::vector<Case> cases = {
      {"small bound, small chunks", "0123456789\nok\n", 4, 3, "0123456789", 10},
      {"line ends inside the first read", "0123456789\nok\n", 4, 100, "0123456789", 10},
      {"line much longer than the head", big + "\nok\n", 1000, 65536,
       big.substr(0, LineReader::kHeadBytes), big.size()},
      {"line ends with the input", big + "\nok", 1000, 4096, big.substr(0, LineReader::kHeadBytes),
       big.size()},
  };
  for (const auto& c : cases) {
    auto lines = read_lines(c.input, c.max_line, c.chunk);
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_TRUE(lines[0].too_long) << c.name;
    EXPECT_EQ(lines[0].text, c.head) << c.name;
    EXPECT_EQ(lines[0].length, c.length) << c.name;
    EXPECT_FALSE(lines[1].too_long) << c.name;
    EXPECT_EQ(lines[1].text, "ok") << c.name;
  }
}

TEST(LineReader, ALineOfExactlyTheBoundIsKept) {
  auto lines = read_lines("abcd\nabcde\n", 4, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].too_long);
  EXPECT_EQ(lines[0].text, "abcd");
  EXPECT_TRUE(lines[1].too_long);
}

TEST(LineReader, AnOverlongLastLineWithoutLineFeedIsStillReported) {
  auto lines = read_lines("ok\n0123456789", 4, 5);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "ok");
  EXPECT_TRUE(lines[1].too_long);
  EXPECT_EQ(lines[1].length, 10u);
}

TEST(LineReader, EmptyInputHasNoLines) {
  EXPECT_TRUE(read_lines("", 10, 1).empty());
}

}  // namespace
}  // namespace quenlow::host::headless
