// The file commands: reading, writing and listing paths, ZIP archives, opening paths with the
// system and the artifact viewer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}
namespace quenlow::records {
struct DirEntryInfo;
}
namespace quenlow::services::file_ops {
class SystemOpener;
}

namespace quenlow::commands::file_ops {

class ArtifactViewerState;

// A path, used as the caller gives it.
struct PathArgs {
  std::string path;

  static constexpr auto json_record() {
    return json::record("PathArgs", json::field("path", &PathArgs::path));
  }
};

struct OpenArtifactWindowArgs {
  std::string file_path;

  static constexpr auto json_record() {
    return json::record("OpenArtifactWindowArgs",
                        json::field("filePath", &OpenArtifactWindowArgs::file_path));
  }
};

struct WriteFileContentArgs {
  std::string path;
  std::string content;

  static constexpr auto json_record() {
    return json::record("WriteFileContentArgs", json::field("path", &WriteFileContentArgs::path),
                        json::field("content", &WriteFileContentArgs::content));
  }
};

struct CreateZipArgs {
  std::string source_dir;
  std::string output_path;

  static constexpr auto json_record() {
    return json::record("CreateZipArgs", json::field("sourceDir", &CreateZipArgs::source_dir),
                        json::field("outputPath", &CreateZipArgs::output_path));
  }
};

// An entry create_zip left out of the archive: its name in the archive's form and why, in words
// for the user ("链接指向源文件夹之外", "命名管道", "套接字", "设备文件").
struct ZipSkippedEntry {
  std::string name;
  std::string reason;

  static constexpr auto json_record() {
    return json::record("ZipSkippedEntry", json::field("name", &ZipSkippedEntry::name),
                        json::field("reason", &ZipSkippedEntry::reason));
  }
};

// The answer of create_zip when something was left out.
struct CreateZipSkipped {
  std::vector<ZipSkippedEntry> skipped;

  static constexpr auto json_record() {
    return json::record("CreateZipSkipped", json::field("skipped", &CreateZipSkipped::skipped));
  }
};

struct ExtractZipArgs {
  std::string zip_path;
  std::string output_dir;

  static constexpr auto json_record() {
    return json::record("ExtractZipArgs", json::field("zipPath", &ExtractZipArgs::zip_path),
                        json::field("outputDir", &ExtractZipArgs::output_dir));
  }
};

// The answer of workspace_status.
struct WorkspaceStatus {
  bool exists = false;
  bool empty = false;

  static constexpr auto json_record() {
    return json::record("WorkspaceStatus", json::field("exists", &WorkspaceStatus::exists),
                        json::field("empty", &WorkspaceStatus::empty));
  }
};

// The bodies; each error text names the failed step ("读取失败: {}").
std::string read_file_content(const PathArgs& args);
void write_file_content(const WriteFileContentArgs& args);
std::string read_file_base64(const PathArgs& args);
std::vector<records::DirEntryInfo> list_directory(const PathArgs& args);
WorkspaceStatus workspace_status(const PathArgs& args);
std::uint64_t get_file_size(const PathArgs& args);
// create_zip answers null when every entry went in; else what was left out (links out of the
// source folder, FIFOs, sockets, devices). The temporary files of both are recorded in the data
// folder while they are written (core::kPartRecordsFolder), so a start after a kill removes
// them.
std::optional<CreateZipSkipped> create_zip(core::App& app, const CreateZipArgs& args);
void extract_zip(core::App& app, const ExtractZipArgs& args);
// Synchronous: they start xdg-open and return.
void reveal_in_folder(const services::file_ops::SystemOpener& opener, const PathArgs& args);
void open_with_system(const services::file_ops::SystemOpener& opener, const PathArgs& args);

// The artifact viewer: the path it shows (none before the first open), and opening a path in
// it: the path is stored, then the open window switches to it ("artifact:open") and comes to
// the front, or the window is built. Throws core::HostError when the build fails.
std::optional<std::string> get_artifact_viewer_path(ArtifactViewerState& state);
void open_artifact_window(core::App& app, ArtifactViewerState& state,
                          const OpenArtifactWindowArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::file_ops
