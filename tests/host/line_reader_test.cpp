#include "host/headless/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace quenlow::host::headless {
namespace {

// The lines a reader gives for `input` written through a pipe in chunks of `chunk` bytes.
std::vector<Line> read_lines(const std::string& input, std::size_t max_line, std::size_t chunk) {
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
  std::vector<Line> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  writer.join();
  close(fds[0]);
  return lines;
}

TEST(LineReader, SplitsLinesAcrossChunks) {
  for (std::size_t chunk : {1u, 3u, 1000u}) {
    auto lines = read_lines("a\n\nbcd\nlast", 100, chunk);
    ASSERT_EQ(lines.size(), 4u) << chunk;
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_EQ(lines[1].text, "");
    EXPECT_EQ(lines[2].text, "bcd");
    EXPECT_EQ(lines[3].text, "last");
  }
}

TEST(LineReader, CutsAnOverlongLineAndGoesOn) {
  auto lines = read_lines("0123456789\nok\n", 4, 3);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].too_long);
  EXPECT_EQ(lines[0].text, "0123");
  EXPECT_FALSE(lines[1].too_long);
  EXPECT_EQ(lines[1].text, "ok");
}

TEST(LineReader, EmptyInputHasNoLines) {
  EXPECT_TRUE(read_lines("", 10, 1).empty());
}

}  // namespace
}  // namespace quenlow::host::headless
