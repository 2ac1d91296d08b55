/*
 * Walks a workspace and yields its small text files, either with their content or as stamps only.
 * Both walks use the same options, so they select entries by the same rules.
 * collect_workspace_files hands each file's path to read_workspace_file, which opens, measures and
 * reads it and then tests the bytes, while list_workspace_files stops at an lstat. A file that
 * fails a check is dropped and the walk goes on.
 */
#include "services/indexer/workspace_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "support/file/read_file.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"
#include "support/walk/walker.h"

namespace quenlow::services::indexer {
namespace {

struct FileRead {
  std::string bytes;
  std::string mtime;
};

std::string mtime_text(const struct stat& info) {
  // Fractions of a second are dropped: a time of 12.9 s gives "12".
  if (info.st_mtim.tv_sec < 0) return {};
  return std::to_string(info.st_mtim.tv_sec);
}

// The whole file when it is a regular file of at most the limit, read once. Opened without
// following a link and without waiting on a FIFO that replaced the file since the listing.
std::optional<FileRead> read_candidate(const std::string& path) {
  const file::OpenedFile file = file::open_file(path, {.follow_links = false});
  if (!file) return std::nullopt;
  const struct stat& info = file.info;
  // The stat data of the opened file turns an oversized one away before any byte is read; exactly
  // 1 000 000 bytes still passes.
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kMaxWorkspaceFileBytes) {
    return std::nullopt;
  }
  FileRead read{std::string(), mtime_text(info)};
  read.bytes.reserve(static_cast<std::size_t>(info.st_size));
  // One byte more than the limit shows a file that grew past it while being read.
  if (file::read_up_to(file.fd.get(), read.bytes, kMaxWorkspaceFileBytes + 1) != 0) {
    return std::nullopt;
  }
  if (read.bytes.size() > kMaxWorkspaceFileBytes) return std::nullopt;
  return read;
}

bool is_text(std::string_view bytes) {
  const std::string_view probe = bytes.substr(0, kBinaryProbeBytes);
  // The short probe runs before the scan of the whole content. A NUL after the first 8 192 bytes
  // does not exclude a file, since NUL is itself valid UTF-8.
  if (probe.find('\0') != std::string_view::npos) return false;
  return text::is_valid_utf8(bytes) && !text::trim(bytes).empty();
}

walk::WalkOptions walk_options(const runtime::CancellationToken* cancel) {
  walk::WalkOptions options;
  options.include_hidden = false;
  options.follow_links = false;
  options.cancel = cancel;
  return options;
}

}  // namespace

std::vector<WorkspaceFile> collect_workspace_files(std::string_view workspace,
                                                   const runtime::CancellationToken* cancel) {
  std::vector<WorkspaceFile> files;
  walk::walk(workspace, walk_options(cancel), [&](const walk::WalkEntry& entry) {
    if (entry.type != walk::EntryType::kFile) return walk::WalkAction::kContinue;
    if (std::optional<WorkspaceFile> file = read_workspace_file(std::string(entry.path))) {
      files.push_back(std::move(*file));
    }
    return walk::WalkAction::kContinue;
  });
  return files;
}

std::vector<ListedFile> list_workspace_files(std::string_view workspace,
                                             const runtime::CancellationToken* cancel) {
  std::vector<ListedFile> files;
  walk::walk(workspace, walk_options(cancel), [&](const walk::WalkEntry& entry) {
    if (entry.type != walk::EntryType::kFile) return walk::WalkAction::kContinue;
    std::string path(entry.path);
    struct stat info {};
    // lstat describes a link itself, so a link that took the file's place since the walk listed it
    // fails S_ISREG.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::uint64_t>(info.st_size) <= kMaxWorkspaceFileBytes) {
      // The time text comes from the same mtime_text that stamps a WorkspaceFile, so the two can
      // be compared as strings.
      files.push_back({std::move(path), mtime_text(info), info.st_size});
    }
    return walk::WalkAction::kContinue;
  });
  return files;
}

std::optional<WorkspaceFile> read_workspace_file(std::string path) {
  std::optional<FileRead> read = read_candidate(path);
  if (!read || !is_text(read->bytes)) return std::nullopt;
  return WorkspaceFile{std::move(path), std::move(read->mtime), std::move(read->bytes)};
}

}  // namespace quenlow::services::indexer
