#include "services/updater/package_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "services/updater/update_error.h"
#include "support/log/logger.h"

namespace quenlow::services::updater {
namespace {

struct ReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

[[noreturn]] void broken(archive* a) {
  log::logger("quenlow::services::updater")
      ->warn("update package unreadable: {}",
             archive_error_string(a) ? archive_error_string(a) : "unknown");
  throw UpdateError("更新安装包已损坏，无法解压");
}

// The components of a relative path, or none when one is "..", the path is absolute or empty.
std::optional<std::vector<std::string_view>> inner_components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::string> unsafe_entry(std::string_view path, std::string_view link) {
  const std::string refused = "更新安装包中含有不安全的路径：" + std::string(path);
  auto parts = inner_components(path);
  if (!parts || path.find('\0') != std::string_view::npos) return refused;
  if (link.empty()) return std::nullopt;
  // A link target is resolved from the entry's own folder and must not climb out of the root.
  if (link.front() == '/') return refused;
  std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(parts->size()) - 1;
  std::size_t start = 0;
  while (start <= link.size()) {
    std::size_t slash = link.find('/', start);
    if (slash == std::string_view::npos) slash = link.size();
    std::string_view part = link.substr(start, slash - start);
    if (part == "..") {
      if (--depth < 0) return refused;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = slash + 1;
  }
  return std::nullopt;
}

void unpack_package(const std::filesystem::path& archive_path, const std::filesystem::path& into) {
  std::unique_ptr<archive, ReadCloser> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    broken(reader.get());
  }
  std::unique_ptr<archive, WriteCloser> writer(archive_write_disk_new());
  // Entries are written at `into` joined with their checked path, so the absolute-path guard
  // cannot apply; libarchive still refuses to write through a link.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_entry* entry = nullptr;
  while (true) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) broken(reader.get());
    const std::string path = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    const mode_t type = archive_entry_filetype(entry);
    const char* symlink = archive_entry_symlink(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      throw UpdateError("更新安装包中含有不支持的文件类型：" + path);
    }
    if (auto refused = unsafe_entry(path, symlink ? symlink : "")) throw UpdateError(*refused);
    if (hardlink) {
      if (auto refused = unsafe_entry(hardlink, "")) throw UpdateError(*refused);
      archive_entry_set_hardlink(entry, (into / hardlink).c_str());
    }
    archive_entry_set_pathname(entry, (into / path).c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) broken(writer.get());
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        broken(writer.get());
      }
    }
    if (status != ARCHIVE_EOF) broken(reader.get());
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) broken(writer.get());
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) broken(writer.get());
}

}  // namespace quenlow::services::updater
