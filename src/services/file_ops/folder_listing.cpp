/*
 * Lists one folder level for display and answers whether a folder exists and is empty. Both walks
 * read entries with readdir, skip the dot entries and close the handle through DirHandle on every
 * way out. The listing collects entries first and then orders them through a separate key list,
 * while the status check stops at the first real entry.
 */
#include "services/file_ops/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "services/file_ops/file_ops_error.h"
#include "support/file/error_text.h"
#include "support/text/case_map.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"
#include "support/time/utc_format.h"

namespace quenlow::services::file_ops {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Uses whole seconds only; the nanosecond part of the time is dropped.
std::string modified_text(const struct stat& info) {
  auto instant = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec)));
  return timefmt::format_utc(instant, "%Y-%m-%d %H:%M:%S");
}

}  // namespace

std::vector<records::DirEntryInfo> list_directory(const std::string& path) {
  refuse_nul(path, "读取目录失败");
  DirHandle dir(::opendir(path.c_str()));
  if (!dir) throw step_failed("读取目录失败", file::os_error_text(errno));
  // "/tmp" becomes "/tmp/", while "/" stays as it is, so joined paths get no doubled slash.
  std::string prefix = path;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');

  std::vector<records::DirEntryInfo> entries;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) break;  // the end, or a failure: what was listed so far stands
    if (is_dot_entry(entry->d_name)) continue;
    records::DirEntryInfo info;
    info.name = text::to_utf8_lossy(entry->d_name);
    info.path = text::to_utf8_lossy(prefix + entry->d_name);
    struct stat status {};
    // Looks up the raw name, since the converted one may differ from the bytes on disk. When this
    // fails the entry is still listed, without these details.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      info.is_dir = S_ISDIR(status.st_mode);
      info.size = info.is_dir ? 0 : static_cast<std::uint64_t>(status.st_size);
      info.modified = modified_text(status);
    }
    entries.push_back(std::move(info));
  }

  // Lower-cased once per entry; the stable sort keeps the listing order of equal keys.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    keys.emplace_back(text::to_lower(entries[i].name), i);
  // Sorts small key and index pairs, leaving the entries in place. With folder "b" and files "c"
  // and "A", the order is b, A, c.
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    bool a_dir = entries[a.second].is_dir;
    bool b_dir = entries[b.second].is_dir;
    if (a_dir != b_dir) return a_dir;
    return a.first < b.first;
  });
  std::vector<records::DirEntryInfo> sorted;
  sorted.reserve(entries.size());
  // Entries may be moved out only now, because the comparison above reads them through the stored
  // index.
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  return sorted;
}

FolderStatus workspace_status(const std::string& path) {
  // A path holding a NUL byte names no folder.
  if (text::trim(path).empty() || path.find('\0') != std::string::npos) return {};
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  DirHandle dir(::opendir(path.c_str()));
  // The folder exists but cannot be opened, so it is reported as empty.
  if (!dir) return {true, true};
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart. A failure answers not empty.
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) return {true, errno == 0};
    if (!is_dot_entry(entry->d_name)) return {true, false};
  }
}

}  // namespace quenlow::services::file_ops
