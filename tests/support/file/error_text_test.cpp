#include "support/file/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quenlow::file {
namespace {

TEST(ErrorText, TheSystemsDescriptionAloneOrWithItsNumber) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(system_error_text(EISDIR), "Is a directory");
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quenlow::file
