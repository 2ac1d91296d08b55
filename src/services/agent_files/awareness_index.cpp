#include "services/agent_files/awareness_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "support/json/json.h"
#include "support/json/record.h"
#include "support/json/value.h"
#include "support/text/utf8.h"
#include "support/time/local_format.h"

namespace quenlow::services::agent_files {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexFile = "index_meta.json";

struct IndexFile {
  std::string file;
  std::uint64_t size = 0;

  static constexpr auto json_record() {
    return json::record("IndexFile", json::field("file", &IndexFile::file),
                        json::field("size", &IndexFile::size));
  }
};

// The content of index_meta.json; its keys are in byte order.
struct IndexMeta {
  std::uint64_t file_count = 0;
  std::vector<IndexFile> files;

  static constexpr auto json_record() {
    return json::record("IndexMeta", json::field("file_count", &IndexMeta::file_count),
                        json::field("files", &IndexMeta::files));
  }
};

// One file of the walk: its path relative to the walked folder, its size and last write.
struct WalkedFile {
  fs::path relative;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

class DirStream {
 public:
  explicit DirStream(const fs::path& dir) : dir_(::opendir(dir.c_str())) {
    if (dir_ == nullptr) throw_errno(errno);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() { ::closedir(dir_); }
  // The next name, none at the end; throws on a failed read.
  std::optional<std::string> next() {
    for (;;) {
      errno = 0;
      const dirent* item = ::readdir(dir_);
      if (item == nullptr) {
        if (errno != 0) throw_errno(errno);
        return std::nullopt;
      }
      const std::string_view name = item->d_name;
      if (name != "." && name != "..") return std::string(name);
    }
  }

 private:
  DIR* dir_;
};

// Depth first with an explicit stack: a folder's own files first, then its subfolders, the one
// found last walked first. Links are files here and are never followed.
void walk(const fs::path& root, const std::function<void(const WalkedFile&)>& on_file) {
  std::vector<fs::path> stack{fs::path()};
  while (!stack.empty()) {
    const fs::path relative = std::move(stack.back());
    stack.pop_back();
    const fs::path dir = relative.empty() ? root : root / relative;
    DirStream listing(dir);
    while (std::optional<std::string> name = listing.next()) {
      struct stat st {};
      if (::lstat((dir / *name).c_str(), &st) != 0) throw_errno(errno);
      const fs::path child = relative.empty() ? fs::path(*name) : relative / *name;
      if (S_ISDIR(st.st_mode)) {
        stack.push_back(child);
        continue;
      }
      const auto modified = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(st.st_mtim.tv_sec) +
              std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
      on_file({child, static_cast<std::uint64_t>(st.st_size), modified});
    }
  }
}

}  // namespace

std::uint64_t rebuild_awareness_index(const fs::path& awareness_dir) {
  IndexMeta meta;
  walk(awareness_dir, [&meta](const WalkedFile& file) {
    meta.files.push_back({text::to_utf8_lossy(file.relative.native()), file.size});
  });
  meta.file_count = meta.files.size();
  write_file(awareness_dir / kIndexFile, json::write(meta));
  return meta.file_count;
}

std::optional<std::uint64_t> read_awareness_index_count(const fs::path& awareness_dir) {
  const std::optional<std::string> text = read_utf8_file(awareness_dir / kIndexFile);
  if (!text) return std::nullopt;
  try {
    const json::Value document = json::parse(*text);
    if (!document.is_object()) return 0;
    const auto member = document.find("file_count");
    if (member == document.end()) return 0;
    if (member->is_number_unsigned()) return member->get<std::uint64_t>();
    return 0;  // negative, a fraction, an exponent or no number
  } catch (const std::exception&) {
    return 0;
  }
}

records::AwarenessIndexStats awareness_stats(const fs::path& awareness_dir) {
  records::AwarenessIndexStats stats;
  std::optional<std::chrono::system_clock::time_point> oldest;
  std::optional<std::chrono::system_clock::time_point> newest;
  walk(awareness_dir, [&](const WalkedFile& file) {
    ++stats.file_count;
    stats.size += file.size;
    if (!oldest || file.modified < *oldest) oldest = file.modified;
    if (!newest || file.modified > *newest) newest = file.modified;
  });
  if (oldest) {
    stats.range =
        timefmt::format_local(*oldest, "%m-%d") + " ~ " + timefmt::format_local(*newest, "%m-%d");
  }
  stats.path = text::to_utf8_lossy(awareness_dir.native());
  return stats;
}

}  // namespace quenlow::services::agent_files
