// Whole files as text and as data URLs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlow::services::file_ops {

// The most bytes read_file_base64 serves.
inline constexpr std::uint64_t kDataUrlLimit = 20 * 1024 * 1024;

// The file's bytes, which must be UTF-8 (a byte-order mark stays). Throws FileOpsError
// "读取失败: {}" ("stream did not contain valid UTF-8" for other bytes). Blocking; any thread.
std::string read_file_content(const std::string& path);

// Creates the missing folders above `path`, then writes `content` as the whole file (created
// or truncated in place). Throws FileOpsError "创建目录失败: {}" or "写入失败: {}".
void write_file_content(const std::string& path, std::string_view content);

// "data:{mime};base64,{bytes}" of a file of at most kDataUrlLimit bytes (links followed).
// Throws FileOpsError "读取文件失败: {}", or "图片过大（>20MB），请用系统应用打开" for a larger
// file, which is then not read.
std::string read_file_base64(const std::string& path);

// The image MIME type of the last component's extension (after its last ".", ASCII letters
// lower-cased; a name whose only "." leads has none), "application/octet-stream" otherwise.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace quenlow::services::file_ops
