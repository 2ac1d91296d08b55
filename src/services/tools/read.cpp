#include "services/tools/read.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "services/tools/file_io.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/file/error_text.h"
#include "support/text/case_map.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

// The numbered result is cut at this many bytes.
constexpr std::size_t kResultCap = 50000;
constexpr std::size_t kChunk = 64 * 1024;

constexpr std::string_view kImageExtensions[] = {"png",  "jpg", "jpeg", "gif",
                                                 "webp", "bmp", "svg",  "ico"};

constexpr std::string_view kReadDescription =
    "Reads a file from the local filesystem. You can access any file directly by using this "
    "tool. If the User provides a path to a file, assume that path is valid; it is okay to read "
    "a file that does not exist, an error will be returned.\n"
    "\n"
    "Usage:\n"
    "- file_path must be an absolute path, not a relative path\n"
    "- By default reads the whole file (up to 2000 lines); optionally pass offset (1-based start "
    "line) and limit (max lines)\n"
    "- Returns content with line-number prefixes; image files are reported as [Image file] "
    "metadata\n"
    "- This tool can only read files, not directories.";

// The example path in the missing-path text is one of the running platform.
#ifdef _WIN32
constexpr std::string_view kPathRequired =
    "file_path is required — 必须提供要读取文件的绝对路径（例如 file_path: "
    "\"C:\\\\work\\\\a.txt\"）";
#else
constexpr std::string_view kPathRequired =
    "file_path is required — 必须提供要读取文件的绝对路径（例如 file_path: \"/home/user/a.txt\"）";
#endif

// Checks UTF-8 over a stream of chunks; a character may be split between two chunks.
class Utf8Stream {
 public:
  // False once the bytes so far cannot be UTF-8.
  bool feed(std::string_view chunk) {
    if (!carry_.empty()) {
      const std::size_t length = sequence_length(carry_[0]);
      const std::size_t take = std::min(length - carry_.size(), chunk.size());
      carry_.append(chunk.substr(0, take));
      chunk.remove_prefix(take);
      if (carry_.size() < length) return true;  // the chunk ended inside the character again
      if (!text::is_valid_utf8(carry_)) return false;
      carry_.clear();
    }
    chunk.remove_prefix(ascii_prefix(chunk));
    const std::size_t whole = complete_prefix(chunk);
    if (!text::is_valid_utf8(chunk.substr(0, whole))) return false;
    carry_.assign(chunk.substr(whole));
    return true;
  }

  // False when the stream ended inside a character.
  bool finish() const { return carry_.empty(); }

 private:
  // The length of the leading run of ASCII bytes, eight at a time (most text is ASCII).
  static std::size_t ascii_prefix(std::string_view bytes) {
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, 8);
      if (word & 0x8080808080808080ULL) break;
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
    return at;
  }

  // The length of the sequence a lead byte opens (ill-formed leads are judged when complete).
  static std::size_t sequence_length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  }

  // The length of `bytes` without a last character that starts but does not end in it.
  static std::size_t complete_prefix(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[size - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      return sequence_length(bytes[size - back]) > back ? size - back : size;
    }
    return size;
  }

  std::string carry_;
};

// Builds the numbered lines [start, start + limit) while the file streams through, keeping no
// more than the cap (and a few bytes to find a character boundary) of the result.
class NumberedLines {
 public:
  NumberedLines(std::uint64_t start, std::optional<std::uint64_t> limit)
      : start_(start),
        end_(limit && *limit <= std::numeric_limits<std::uint64_t>::max() - start
                 ? start + *limit
                 : std::numeric_limits<std::uint64_t>::max()) {}

  void feed(std::string_view chunk) {
    while (!chunk.empty()) {
      const auto* newline = static_cast<const char*>(std::memchr(chunk.data(), '\n', chunk.size()));
      const std::size_t length =
          newline ? static_cast<std::size_t>(newline - chunk.data()) : chunk.size();
      add(chunk.substr(0, length));
      if (newline == nullptr) return;
      end_line();
      chunk.remove_prefix(length + 1);
    }
  }

  void finish() {
    if (!open_) return;
    if (pending_cr_) content("\r");
    end_line();
  }

  std::uint64_t line_count() const { return line_; }
  // The result's length in bytes, cut or not.
  std::uint64_t total() const { return total_; }
  // The result, cut to the cap at a character boundary when longer.
  std::string take() {
    if (total_ > kResultCap) out_.resize(text::floor_char_boundary(out_, kResultCap));
    return std::move(out_);
  }

 private:
  bool in_range() const { return line_ >= start_ && line_ < end_; }

  void start_line() {
    open_ = true;
    if (in_range() && total_ <= kResultCap) append(fmt::format("{:>6}→", line_ + 1));
  }

  void add(std::string_view segment) {
    if (segment.empty()) return;
    if (!open_) start_line();
    if (pending_cr_) {
      pending_cr_ = false;
      content("\r");
    }
    if (segment.back() == '\r') {
      pending_cr_ = true;
      segment.remove_suffix(1);
    }
    content(segment);
  }

  void end_line() {
    if (!open_) start_line();
    pending_cr_ = false;  // a "\r" right before "\n" is not part of the line
    if (in_range()) append("\n");
    ++line_;
    open_ = false;
  }

  void content(std::string_view bytes) {
    if (in_range()) append(bytes);
  }

  void append(std::string_view bytes) {
    total_ += bytes.size();
    constexpr std::size_t kKept = kResultCap + 4;
    if (out_.size() < kKept) out_.append(bytes.substr(0, kKept - out_.size()));
  }

  std::uint64_t start_;
  std::uint64_t end_;
  std::uint64_t line_ = 0;   // index of the current (or next) line
  bool open_ = false;        // the current line has started
  bool pending_cr_ = false;  // the current line's last byte so far is a "\r"
  std::uint64_t total_ = 0;
  std::string out_;
};

struct ReadArgs {
  std::string file_path;
  std::string path;      // read like file_path
  std::string filePath;  // read like file_path
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;

  static constexpr auto json_record() {
    return json::record(
        "ReadArgs",
        json::field("file_path", &ReadArgs::file_path)
            .describe("The absolute path to the file to read")
            .required(),
        json::field("path", &ReadArgs::path).hidden(),
        json::field("filePath", &ReadArgs::filePath).hidden(),
        json::field("offset", &ReadArgs::offset)
            .describe("Starting line number (1-based). If not provided, starts from the "
                      "beginning."),
        json::field("limit", &ReadArgs::limit)
            .describe("Maximum number of lines to read. If not provided, reads all lines."));
  }
};

std::string read_file(const ReadArgs& args, const ToolContext& /*context*/) {
  const std::string* path_arg = given_file_path(args);
  if (path_arg == nullptr) throw ToolError(std::string(kPathRequired));
  const std::string& path = *path_arg;
  const std::uint64_t offset = args.offset.value_or(1);
  const std::optional<std::uint64_t> limit = args.limit;

  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) {
    throw ToolError("File not found: " + path);
  }
  if (S_ISDIR(info.st_mode)) throw ToolError("Path is a directory, not a file: " + path);

  const std::string extension = lowercase_extension(path);
  for (std::string_view image : kImageExtensions) {
    if (extension != image) continue;
    if (::stat(path.c_str(), &info) != 0) throw ToolError(file::system_error_text(errno));
    return fmt::format("[Image file: {} ({} bytes)]", path, info.st_size);
  }

  std::optional<RegularFile> file;
  try {
    file.emplace(RegularFile::open(path));
  } catch (const FileError& error) {
    throw ToolError(std::string("Failed to read file: ") + error.what());
  }
  const std::uint64_t start = offset == 0 ? 0 : offset - 1;
  NumberedLines lines(start, limit);
  Utf8Stream utf8;
  std::uint64_t file_bytes = 0;
  std::array<char, kChunk> chunk{};
  bool valid = true;
  while (valid) {
    std::size_t got = 0;
    try {
      got = file->read(chunk);
    } catch (const FileError& error) {
      throw ToolError(std::string("Failed to read file: ") + error.what());
    }
    if (got == 0) break;
    const std::string_view bytes(chunk.data(), got);
    valid = utf8.feed(bytes);
    lines.feed(bytes);
    file_bytes += got;
  }
  if (!valid || !utf8.finish()) {
    throw ToolError(fmt::format("[Binary file: {} ({} bytes)]", path, file->size()));
  }
  lines.finish();

  if (start >= lines.line_count()) {
    return fmt::format("[Offset {} is beyond file length ({} lines)]", offset, lines.line_count());
  }
  const bool cut = lines.total() > kResultCap;
  std::string result = lines.take();
  if (cut) {
    result += fmt::format("\n\n[... file truncated, showing first {} bytes of {} total ...]",
                          kResultCap, file_bytes);
  }
  return result;
}

}  // namespace

std::string lowercase_extension(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.size() <= 1) return {};
  return text::to_lower(std::string_view(extension).substr(1));
}

constinit const Tool kReadTool = tool<&read_file>("Read", kReadDescription, kReadOnly);

}  // namespace quenlow::services::tools
