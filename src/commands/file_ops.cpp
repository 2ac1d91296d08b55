/*
 * Exposes file reading and writing, folder listing, ZIP work, system openers and the artifact
 * viewer window as commands. Most bodies pass straight through to the file services; the ZIP
 * commands also hand over the data folder's records of temporary files. The viewer path lives in a
 * shared state object, set when a window is asked for and read back by a separate command. The
 * table at the end pairs some reads with a check on the raw arguments that tells whether the call
 * is short.
 */
#include "commands/file_ops.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/artifact_viewer_state.h"
#include "commands/second_window.h"
#include "core/app.h"
#include "core/command.h"
#include "core/data_dir.h"
#include "core/debug_log.h"
#include "records/app_events.h"
#include "records/command_results.h"
#include "services/file_ops/file_content.h"
#include "services/file_ops/file_ops_error.h"
#include "services/file_ops/file_size.h"
#include "services/file_ops/folder_listing.h"
#include "services/file_ops/system_opener.h"
#include "support/file/part_records.h"
#include "support/json/json.h"
#include "support/json/lookup.h"
#include "support/runtime/blocking.h"
#include "support/zip/folder_archive.h"

namespace quenlow::commands::file_ops {

namespace files = services::file_ops;

namespace {

// The lookup, the switch and the build must all use this one label; with differing labels an open
// viewer would not be found again.
constexpr std::string_view kViewerLabel = "artifact-viewer";

// There is no default case, so a compiler can warn when a new reason lacks its text; a value
// outside the enumeration gives an empty text.
std::string skip_reason_text(zip::SkippedEntry::Reason reason) {
  switch (reason) {
    case zip::SkippedEntry::Reason::kLinkOutside:
      return "链接指向源文件夹之外";
    case zip::SkippedEntry::Reason::kLinkMissing:
      return "链接目标不存在";
    case zip::SkippedEntry::Reason::kLinkLoop:
      return "链接循环";
    case zip::SkippedEntry::Reason::kFifo:
      return "命名管道";
    case zip::SkippedEntry::Reason::kSocket:
      return "套接字";
    case zip::SkippedEntry::Reason::kDevice:
      return "设备文件";
  }
  return {};
}

// The data folder's records of temporary files; none while no data folder is set.
file::PartRecords part_records(const core::App& app) {
  if (app.data_dir().empty()) return {};
  return file::PartRecords(app.data_dir() / core::kPartRecordsFolder);
}

}  // namespace

std::string read_file_content(const PathArgs& args) {
  return files::read_file_content(args.path);
}

void write_file_content(const WriteFileContentArgs& args) {
  files::write_file_content(args.path, args.content);
}

std::string read_file_base64(const PathArgs& args) {
  return files::read_file_base64(args.path);
}

std::vector<records::DirEntryInfo> list_directory(const PathArgs& args) {
  return files::list_directory(args.path);
}

WorkspaceStatus workspace_status(const PathArgs& args) {
  files::FolderStatus status = files::workspace_status(args.path);
  return {status.exists, status.empty};
}

std::uint64_t get_file_size(const PathArgs& args) {
  // A large tree takes a while: the pool may run other calls meanwhile.
  runtime::BlockingScope blocking;
  return files::get_file_size(args.path);
}

std::optional<CreateZipSkipped> create_zip(core::App& app, const CreateZipArgs& args) {
  // Both paths are checked before the archive work starts, each with the failure text for its own
  // side: reading the source or creating the ZIP.
  files::refuse_nul(args.source_dir, "读取目录失败");
  files::refuse_nul(args.output_path, "创建ZIP失败");
  runtime::BlockingScope blocking;
  std::vector<zip::SkippedEntry> skipped = zip::create_zip_file(
      args.source_dir, args.output_path, std::chrono::system_clock::now(), part_records(app));
  // Skipped entries do not fail the command. No answer means that nothing was left out; otherwise
  // each entry is listed by name with its reason.
  if (skipped.empty()) return std::nullopt;
  CreateZipSkipped answer;
  for (const zip::SkippedEntry& entry : skipped) {
    answer.skipped.push_back({entry.name, skip_reason_text(entry.reason)});
  }
  return answer;
}

void extract_zip(core::App& app, const ExtractZipArgs& args) {
  files::refuse_nul(args.zip_path, "打开ZIP失败");
  // Checked without a text of its own, unlike the archive path above.
  files::refuse_nul(args.output_dir);
  runtime::BlockingScope blocking;
  zip::extract_zip_file(args.zip_path, args.output_dir, part_records(app));
}

std::optional<std::string> get_artifact_viewer_path(ArtifactViewerState& state) {
  return state.get();
}

void open_artifact_window(core::App& app, ArtifactViewerState& state,
                          const OpenArtifactWindowArgs& args) {
  // Stored first: a new window's first question and an existing one's switch both see it.
  state.set(args.file_path);
  // Asked once, so the log line and the branch below agree even if the window closes in between.
  const bool existing = app.host().has_window(kViewerLabel);
  core::debug_log("open_artifact_window path=" + args.file_path +
                  " existing=" + (existing ? "true" : "false"));
  if (existing) {
    // An open viewer is told the path by event. A newly built one gets no event from here and
    // reads the path through get_artifact_viewer_path.
    present_window(app, kViewerLabel, records::ArtifactOpenEvent{args.file_path});
    return;
  }
  core::debug_log("open_artifact_window building new webview window (build_window on the pool)");
  try {
    build_window(app, second_window_spec(kViewerLabel, "Quenlow 交付预览", 1120, 780, 600, 440,
                                         WindowFrame::kPageOnly));
  } catch (const core::HostError& error) {
    // Logged and then rethrown, so the caller still sees the failure. Exceptions of other types
    // pass through without this log line.
    core::debug_log(std::string("open_artifact_window build failed: ") + error.what());
    throw;
  }
  core::debug_log("open_artifact_window window built OK");
}

void reveal_in_folder(const files::SystemOpener& opener, const PathArgs& args) {
  opener.reveal_in_folder(args.path);
}

void open_with_system(const files::SystemOpener& opener, const PathArgs& args) {
  opener.open_with_system(args.path);
}

namespace {

// The reads short enough to answer where a call arrives: a regular file of at most 256 KiB, a
// folder whose own size is at most 4 KiB (its entries fit one block on ext4; about 200 entries on
// tmpfs, 2 KiB of names on btrfs), the size of anything but a folder (a folder's is a walk).
constexpr std::uint64_t kShortFileBytes = 256 * 1024;
constexpr std::uint64_t kShortFolderBytes = 4096;

// The status of the call's `path`; none when it has none, or it cannot be read.
std::optional<struct stat> named_status(const json::Value* args) {
  // Works on the raw JSON, before it has become a PathArgs, so absent arguments, a non-object and
  // a missing or non-string "path" all have to be handled here.
  const std::string* path = args && args->is_object() ? json::find_string(*args, "path") : nullptr;
  // c_str() ends at the first NUL for stat, which would then examine a shorter path than the one
  // given.
  if (path == nullptr || path->find('\0') != std::string::npos) return std::nullopt;
  struct stat status {};
  // stat follows symbolic links, so a link is judged by the type and size of its target.
  if (::stat(path->c_str(), &status) != 0) return std::nullopt;
  return status;
}

// The limit is inclusive: a file of 262144 bytes is small, one of 262145 is not. A path without a
// status answers false.
bool names_a_small_file(const json::Value* args) {
  const auto status = named_status(args);
  // The regular-file test keeps out pipes and devices, whose reported size does not tell how long
  // a read would take.
  return status && S_ISREG(status->st_mode) &&
         static_cast<std::uint64_t>(status->st_size) <= kShortFileBytes;
}

// Tests the size of the folder's own inode, not the sum of its contents, so a folder holding one
// huge file can still be small.
bool names_a_small_folder(const json::Value* args) {
  const auto status = named_status(args);
  return status && S_ISDIR(status->st_mode) &&
         static_cast<std::uint64_t>(status->st_size) <= kShortFolderBytes;
}

// False for a folder and also for a path that cannot be examined, so a missing file is not
// reported as short.
bool names_no_folder(const json::Value* args) {
  const auto status = named_status(args);
  return status && !S_ISDIR(status->st_mode);
}

// Each check must suit its command: both file reads share the file limit, the listing uses the
// folder limit, and the size query only rules out folders. The checks look at the path before the
// body runs, so the file may have changed by then.
constexpr core::CommandSpec kCommands[] = {
    core::command<&get_artifact_viewer_path>("get_artifact_viewer_path", core::kSync),
    core::command<&reveal_in_folder>("reveal_in_folder", core::kSync),
    core::command<&open_with_system>("open_with_system", core::kSync),
    core::command<&open_artifact_window>("open_artifact_window", core::kAsync),
    core::short_when(core::command<&read_file_content>("read_file_content", core::kRead),
                     &names_a_small_file),
    core::command<&write_file_content>("write_file_content", core::kAsync),
    core::short_when(core::command<&read_file_base64>("read_file_base64", core::kRead),
                     &names_a_small_file),
    core::short_when(core::command<&list_directory>("list_directory", core::kRead),
                     &names_a_small_folder),
    core::command<&workspace_status>("workspace_status", core::kRead),
    core::short_when(core::command<&get_file_size>("get_file_size", core::kRead), &names_no_folder),
    core::command<&create_zip>("create_zip", core::kAsync),
    core::command<&extract_zip>("extract_zip", core::kAsync),
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run of
// the program.
std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::file_ops
