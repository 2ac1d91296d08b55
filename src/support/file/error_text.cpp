#include "support/file/error_text.h"

#include <system_error>

#include "support/file/read_file.h"

namespace quenlow::file {
namespace {

constexpr const char* kNotRegularFileText = "not a regular file";

}  // namespace

std::string system_error_text(int error) {
  if (error == kNotRegularFile) return kNotRegularFileText;
  return std::system_category().message(error);
}

std::string os_error_text(int error) {
  if (error == kNotRegularFile) return kNotRegularFileText;
  return system_error_text(error) + " (os error " + std::to_string(error) + ")";
}

}  // namespace quenlow::file
