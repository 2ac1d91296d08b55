/*
 * Writes a complete text to a file for a tool call, replacing what was there. The argument record
 * is read first, written_file derives the call's subject from it, and write_file then checks the
 * arguments, creates missing parent folders and replaces the contents. Both functions pick the
 * path through given_file_path, so the file reported as the subject is the file written. Failures
 * found on the way end the call as a ToolError.
 */
#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "services/tools/file_io.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/file/error_text.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kWriteDescription =
    "Creates a NEW file, or fully rewrites an existing file when the user explicitly asks for a "
    "complete rewrite.\n"
    "\n"
    "Usage:\n"
    "- file_path must be an absolute path, not a relative path\n"
    "- content is the full text to write (UTF-8)\n"
    "\n"
    "IMPORTANT — do NOT use Write for partial modifications of an existing file: ALWAYS prefer "
    "the Edit tool for targeted, incremental changes (it preserves the unchanged parts of the "
    "file). Using Write to overwrite an existing file with largely identical content loses "
    "formatting, comments, and unmodified code, and wastes tokens.";

struct WriteArgs {
  std::string file_path;
  std::string path;      // read like file_path
  std::string filePath;  // read like file_path
  // Optional because an empty text is a valid request that leaves an empty file, while an absent
  // one is an error.
  std::optional<std::string> content;

  // The required fields carry no text of their own here; write_file words those errors, after the
  // hidden spellings of the path have had their chance.
  static constexpr auto json_record() {
    return json::record("WriteArgs",
                        json::field("file_path", &WriteArgs::file_path)
                            .describe("The absolute path to the file to write")
                            .required(),
                        json::field("path", &WriteArgs::path).hidden(),
                        json::field("filePath", &WriteArgs::filePath).hidden(),
                        json::field("content", &WriteArgs::content)
                            .describe("The content to write to the file")
                            .required());
  }
};

std::string write_file(const WriteArgs& args, const ToolContext& /*context*/) {
  const std::string* path = given_file_path(args);
  if (path == nullptr) throw ToolError("file_path is required — 必须提供要写入文件的绝对路径");
  const std::optional<std::string>& content = args.content;
  if (!content) throw ToolError("content is required — 必须提供要写入的文件内容");
  // The system calls stop at the first NUL, so "/tmp/a\0b" would act on "/tmp/a". Such a path is
  // refused before anything touches the disk.
  if (path->find('\0') != std::string::npos) {
    throw ToolError("Failed to write file: " + file::system_error_text(EINVAL));
  }

  struct stat info {};
  // Has to be asked before the write, after which the file exists in either case. A stat that
  // fails for whatever reason counts as a new file.
  const bool existed = ::stat(path->c_str(), &info) == 0;
  const std::filesystem::path target(*path);
  // A bare name such as "notes.txt" has an empty parent, for which there is no folder to create.
  if (const std::filesystem::path parent = target.parent_path(); !parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) throw ToolError("Failed to create directories: " + error.message());
  }
  try {
    const std::string_view pieces[] = {*content};
    replace_file_contents(target, pieces);
  } catch (const FileError& error) {
    throw ToolError(std::string("Failed to write file: ") + error.what());
  }

  // The size is in bytes, not characters: "é" in UTF-8 counts as 2.
  std::string result = fmt::format("Successfully wrote {} bytes to {}", content->size(), *path);
  if (existed) {
    result +=
        "\nNOTE: this file already existed and was fully overwritten. For partial "
        "modifications of existing files, prefer the Edit tool next time.";
  }
  return result;
}

}  // namespace

// written_file is the subject function: it runs when the arguments are read, before the body.
constinit const Tool kWriteTool =
    tool<&write_file, &written_file<WriteArgs>>("Write", kWriteDescription, kWrites);

}  // namespace quenlow::services::tools
