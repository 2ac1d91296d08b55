/*
 * Loads a file as text, overwrites a file, and packs a file into a base64 data URL whose MIME type
 * comes from its name alone. The operations that touch the disk first refuse a path with a NUL
 * byte, then report a failed step by throwing with that step's prefix. No state is kept between
 * calls.
 */
#include "services/file_ops/file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "services/file_ops/file_ops_error.h"
#include "support/file/error_text.h"
#include "support/file/read_file.h"
#include "support/file/write_all.h"
#include "support/text/base64.h"
#include "support/text/case_map.h"
#include "support/text/utf8.h"

namespace quenlow::services::file_ops {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr const char* kTooLarge = "图片过大（>20MB），请用系统应用打开";

}  // namespace

std::string read_file_content(const std::string& path) {
  refuse_nul(path, "读取失败");
  file::FileRead read = file::read_file(path);
  if (!read) throw step_failed("读取失败", file::os_error_text(read.error));
  if (!text::is_valid_utf8(read.bytes)) {
    throw step_failed("读取失败", "stream did not contain valid UTF-8");
  }
  // A member of a local is not moved implicitly on return; without the move the whole content
  // would be copied.
  return std::move(read.bytes);
}

void write_file_content(const std::string& path, std::string_view content) {
  refuse_nul(path, "写入失败");
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as "a.txt" has an empty parent, so there is nothing to create.
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) throw step_failed("创建目录失败", file::os_error_text(error.value()));
  }
  // The mode applies only to a newly created file and is narrowed by the umask; an existing file
  // keeps its permissions.
  const file::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) throw step_failed("写入失败", file::os_error_text(errno));
  if (const int error = file::write_all(fd.get(), content)) {
    throw step_failed("写入失败", file::os_error_text(error));
  }
}

std::string read_file_base64(const std::string& path) {
  refuse_nul(path, "读取文件失败");
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    throw step_failed("读取文件失败", file::os_error_text(errno));
  // Checked before the read so an oversized file is not loaded. Exactly 20971520 bytes still
  // passes.
  if (static_cast<std::uint64_t>(status.st_size) > kDataUrlLimit) throw FileOpsError(kTooLarge);
  // A file that grew since its size was read is still held to the limit.
  const file::FileRead read = file::read_file(path, {}, kDataUrlLimit + 1);
  if (!read) throw step_failed("读取文件失败", file::os_error_text(read.error));
  const std::string& bytes = read.bytes;
  if (bytes.size() > kDataUrlLimit) throw FileOpsError(kTooLarge);
  std::string_view mime = mime_type_for_path(path);
  std::string url;
  // The 13 is "data:" (5) plus ";base64," (8), so the appends below fit the reserved space.
  url.reserve(mime.size() + 13 + text::base64_encoded_size(bytes.size()));
  url += "data:";
  url += mime;
  url += ";base64,";
  url += text::base64_encode(bytes);
  return url;
}

std::string_view mime_type_for_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::string_view name =
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // The last dot of ".." is at index 1, so the leading-dot test below would not catch it.
  if (name == "..") return kOctetStream;
  auto dot = name.rfind('.');
  // ".png" has its dot at 0 and counts as having no extension; "a.tar.PNG" goes on with "PNG".
  if (dot == std::string_view::npos || dot == 0) return kOctetStream;
  std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return kOctetStream;
  std::string lower = text::to_ascii_lower(extension);
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"png", "image/png"},    {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},    {"webp", "image/webp"},   {"bmp", "image/bmp"},
      {"ico", "image/x-icon"}, {"svg", "image/svg+xml"},
  };
  for (const auto& [known, mime] : kTable) {
    // The view points at a string literal, so it stays valid after `path` is gone.
    if (lower == known) return mime;
  }
  return kOctetStream;
}

}  // namespace quenlow::services::file_ops
