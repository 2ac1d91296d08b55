/*
 * Checks the paths the model wants to show and answers with a text listing the accepted ones and,
 * below them, the refused ones with their reasons. present_files sends each entry through
 * check_presented_file, which stores a reason in its result instead of throwing, so one bad path
 * does not sink the others. The call fails with a ToolError when the list is empty, when an entry
 * has no path or when no path is accepted. Files are judged by their status alone: none is opened,
 * and no state is kept between calls.
 */
#include "services/tools/present_files.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/json/lookup.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kPresentFilesDescription =
    "Present files to the user with interactive cards in the chat. Use this AFTER creating the "
    "key deliverables the user should actually see: reports, dashboards (.canvas.json "
    "generative UI), generated documents, charts, exported images, etc. The files will be "
    "displayed as clickable cards below your reply text; clicking a card opens the file in a "
    "separate preview window.\n"
    "\n"
    "IMPORTANT: Do NOT present intermediate files or bulk code files the user won't read (e.g. "
    "'I created 15 source files'). Present only the final deliverables of the task — usually "
    "1-3 files.";

// The rejection lines, each "  - {}", joined by line feeds.
std::string rejection_block(const std::vector<std::string>& rejections) {
  // The line feed goes before each line but the first, so the block ends without one and an empty
  // list gives an empty string.
  std::string block;
  for (const std::string& line : rejections) {
    if (!block.empty()) block += '\n';
    block += "  - " + line;
  }
  return block;
}

}  // namespace

PresentedFile check_presented_file(std::string_view file_path) {
  // A blank entry trims to an empty path and then gets the relative-path rejection too;
  // present_files tells it apart by the empty path.
  PresentedFile file{std::string(text::trim(file_path)), std::nullopt};
  const std::string& path = file.path;
  struct stat info {};
  // A relative path is refused before stat, which would resolve it against the process's working
  // directory. The NUL test is needed because c_str() ends there: "/a/x\0y" would be looked up as
  // "/a/x". stat follows links, so a link to a folder counts as a folder; a dangling link, like
  // any other stat failure, reads as a missing file.
  if (!path.starts_with('/')) {
    file.rejection = path + ": 路径必须是绝对路径";
  } else if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) {
    file.rejection = path + ": 文件不存在（请核对路径，或先 Write 创建）";
  } else if (S_ISDIR(info.st_mode)) {
    file.rejection = path + ": 是目录，请交付具体文件";
  }
  return file;
}

namespace {

// One file as the model gives it; a path of another type counts as absent.
struct PresentedFileArgs {
  std::string file_path;

  static constexpr auto json_record() {
    return json::record("PresentedFileArgs",
                        json::field("file_path", &PresentedFileArgs::file_path, json::kLenient)
                            .describe("Absolute path to the file")
                            .required());
  }
};

struct PresentFilesArgs {
  std::vector<PresentedFileArgs> files;

  static constexpr auto json_record() {
    return json::record("PresentFilesArgs",
                        json::field("files", &PresentFilesArgs::files)
                            .describe("Files to present to the user (key deliverables only, not "
                                      "intermediate/bulk code files)")
                            .required("files is required（请传入要交付的文件列表，例如 "
                                      "{\"files\":[{\"file_path\":\"...\"}]}）"));
  }
};

// What a call shows: each entry's path as given; the side effects check them again.
CallSubject presented_files(const PresentFilesArgs& args) {
  PresentedFiles files;
  for (const PresentedFileArgs& entry : args.files) files.paths.push_back(entry.file_path);
  return files;
}

std::string present_files(const PresentFilesArgs& args, const ToolContext& context) {
  const std::vector<PresentedFileArgs>* files = &args.files;
  if (files->empty()) throw ToolError("files 不能为空（只交付用户真正需要查看的成果文件）");

  std::vector<std::string> accepted;
  std::vector<std::string> rejections;
  for (const PresentedFileArgs& entry : *files) {
    PresentedFile file = check_presented_file(entry.file_path);
    // Must stay ahead of the rejection test, since an empty path carries a rejection as well and
    // would become an ordinary refused line. It ends the whole call even after accepted entries:
    // "/a/x.pdf" followed by " " presents nothing.
    if (file.path.empty()) throw ToolError("每个文件必须提供 file_path 字段");
    if (file.rejection) {
      rejections.push_back(std::move(*file.rejection));
    } else {
      // Order and duplicates are kept, so a path given twice is listed and counted twice.
      accepted.push_back(std::move(file.path));
    }
  }
  if (accepted.empty()) throw ToolError("Cannot present any file:\n" + rejection_block(rejections));

  std::string out = fmt::format("Presented {} file(s):\n", accepted.size());
  for (const std::string& path : accepted) out += "  - " + path + "\n";
  out += "\nWorkspace: " + text::to_utf8_lossy(context.workspace_dir.string()) + "\n";
  if (!rejections.empty()) {
    out += fmt::format("\nNote: {} file(s) could not be presented:\n{}", rejections.size(),
                       rejection_block(rejections));
  }
  return out;
}

}  // namespace

constinit const Tool kPresentFilesTool =
    tool<&present_files, &presented_files>("present_files", kPresentFilesDescription, kReadOnly);

}  // namespace quenlow::services::tools
