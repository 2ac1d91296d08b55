/*
 * Checks that write_all puts a whole buffer into a descriptor and reports failure through its
 * return value: 0 for success, otherwise an errno code. The bytes are read back from the file and
 * compared.
 */
#include "support/file/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/temp_dir.h"
#include "support/file/unique_fd.h"

namespace quenlow::file {
namespace {

TEST(WriteAll, WritesEveryByteOrAnswersTheError) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "out.bin";
  // The explicit length 4 keeps the zero byte, giving 307204 bytes; code that stopped at a NUL
  // would lose the tail.
  const std::string bytes = std::string(300 * 1024, 'x') + std::string("\0end", 4);
  {
    const UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(out);
    EXPECT_EQ(write_all(out.get(), bytes), 0);
    EXPECT_EQ(write_all(out.get(), ""), 0);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), bytes);

  // A descriptor open for reading only cannot be written.
  const UniqueFd read_only(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // The error code is the return value itself, so the test never reads errno.
  EXPECT_EQ(write_all(read_only.get(), "more"), EBADF);
}

}  // namespace
}  // namespace quenlow::file
