/*
 * Swaps one exact piece of text in a file for another and answers with a short preview. The
 * arguments are checked, the whole file is read, the byte offsets of the matches are collected,
 * and the new content is passed on as views into the old text and the replacement. Nothing is
 * written until the number of matches has been accepted. File failures arrive as FileError and
 * leave as ToolError, with a prefix that tells reading from writing.
 */
#include <fmt/format.h>

#include <vector>

#include "services/tools/file_io.h"
#include "services/tools/read.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/file/error_text.h"
#include "support/text/lines.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kEditDescription =
    "Performs a precise string replacement in an existing file — the tool for targeted, "
    "incremental edits that leave the rest of the file untouched.\n"
    "\n"
    "Usage:\n"
    "- file_path must be an absolute path, not a relative path\n"
    "- old_string must match the file content exactly, including whitespace and indentation\n"
    "- Build a RELIABLE old_string: include unique surrounding context such as the "
    "function/struct signature or nearby unique lines; do not use short generic strings that "
    "may appear many times\n"
    "- old_string must appear exactly once in the file (or set replace_all=true for multiple "
    "identical occurrences)\n"
    "- If old_string is not found, use Read or Grep to view the current content, then retry "
    "with the exact text — never fall back to rewriting the whole file with Write";

constexpr std::string_view kOldStringRequired = "old_string is required — 必须提供要查找替换的原文";
constexpr std::size_t kPreviewBytes = 200;
constexpr std::size_t kHintBytes = 120;
constexpr std::size_t kMaxHints = 3;

// Where `needle` occurs in `text`: scanned from the start, each match taken whole, no overlaps.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view needle) {
  // The needle must not be empty, or the search would resume at the same offset and find it there
  // forever; edit_file refuses an empty old_string before calling this. Searching for "aa" gives 0
  // and 2 in "aaaa", but only 0 in "aaa", which so counts as a single match.
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    found.push_back(at);
  }
  return found;
}

// The first run of characters of `text` without white space.
std::string_view first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t next = text::ceil_char_boundary(text, i + 1);
    const std::string_view character = text.substr(i, next - i);
    if (text::trim(character).empty()) break;
    i = next;
  }
  return text.substr(0, i);
}

// Up to three lines of `content` that resemble the first non-blank line of `old_string`.
std::vector<std::string> similar_lines(std::string_view content, std::string_view old_string) {
  std::string_view needle;
  for (std::string_view line : text::split_lines(old_string)) {
    // Ends on the first line that has text. When all lines are blank the needle stays empty and no
    // hints are given.
    needle = text::trim(line);
    if (!needle.empty()) break;
  }
  std::vector<std::string> hints;
  if (needle.empty()) return hints;
  const std::string_view word = first_word(needle);
  std::size_t number = 0;
  for (std::string_view line : text::split_lines(content)) {
    // Counted before any line is skipped, so blank lines count too and the number shown is the
    // line's place in the file, starting from 1.
    ++number;
    const std::string_view trimmed = text::trim(line);
    if (trimmed.empty() || trimmed == needle) continue;
    // For the needle "int total = 0;" the line "static int total = 0;" holds it, "total = 0;" lies
    // within it, and "int count = 1;" opens with its first word. Blank lines have to be skipped
    // beforehand, as an empty text is found in any needle.
    const bool similar = trimmed.find(needle) != std::string_view::npos ||
                         needle.find(trimmed) != std::string_view::npos ||
                         trimmed.starts_with(word);
    if (!similar) continue;
    hints.push_back(fmt::format("  L{}: {}", number, text::truncate_bytes(line, kHintBytes)));
    // Keeps the first three in file order, not the three closest.
    if (hints.size() == kMaxHints) break;
  }
  return hints;
}

std::string not_found_text(const std::string& path, std::string_view content,
                           std::string_view old_string) {
  const std::vector<std::string> hints = similar_lines(content, old_string);
  if (hints.empty()) {
    return fmt::format(
        "old_string not found in file: {}. The file may have changed since it was last read — "
        "use Read to view the current content near the intended edit location, then retry with "
        "the exact text (including whitespace/indentation).",
        path);
  }
  return fmt::format(
      "old_string not found in file: {}. Possible similar lines:\n{}\nUse Read to view the "
      "current content, then retry with the exact text (including whitespace/indentation).",
      path, fmt::join(hints, "\n"));
}

std::string preview(std::string_view old_string, std::string_view new_string) {
  // One text over the limit puts both into the shortened form, so a 10-byte old text beside a
  // 500-byte new one gets the dots as well.
  if (old_string.size() <= kPreviewBytes && new_string.size() <= kPreviewBytes) {
    return fmt::format("- {}\n+ {}", old_string, new_string);
  }
  return fmt::format("- {}...\n+ {}...", text::truncate_bytes(old_string, kPreviewBytes),
                     text::truncate_bytes(new_string, kPreviewBytes));
}

// The two texts are optional so that a missing one can be told from an empty one: an empty
// new_string is valid and deletes the match.
struct EditArgs {
  std::string file_path;
  std::string path;      // read like file_path
  std::string filePath;  // read like file_path
  std::optional<std::string> old_string;
  std::optional<std::string> new_string;
  bool replace_all = false;

  static constexpr auto json_record() {
    return json::record(
        "EditArgs",
        json::field("file_path", &EditArgs::file_path)
            .describe("The absolute path to the file to edit")
            .required(),
        json::field("path", &EditArgs::path).hidden(),
        json::field("filePath", &EditArgs::filePath).hidden(),
        json::field("old_string", &EditArgs::old_string)
            .describe("The exact text to find and replace. Include enough surrounding context "
                      "(unique lines, function signatures) to make it appear exactly once in the "
                      "file. Must match exactly including whitespace and indentation.")
            .required(),
        json::field("new_string", &EditArgs::new_string)
            .describe("The text to replace old_string with")
            .required(),
        json::field("replace_all", &EditArgs::replace_all)
            .describe("If true, replace all occurrences. If false (default), old_string must "
                      "appear exactly once.")
            .offers_default());
  }
};

std::string edit_file(const EditArgs& args, const ToolContext& /*context*/) {
  const std::string* path = given_file_path(args);
  if (path == nullptr) throw ToolError("file_path is required — 必须提供要编辑文件的绝对路径");
  const std::optional<std::string>& old_string = args.old_string;
  // An empty text would match between every two characters: refused like a missing one.
  if (!old_string || old_string->empty()) throw ToolError(std::string(kOldStringRequired));
  const std::optional<std::string>& new_string = args.new_string;
  if (!new_string) throw ToolError("new_string is required — 必须提供替换后的新文本");
  const bool replace_all = args.replace_all;

  std::string content;
  try {
    // The path reaches the system as a C string and would end at the NUL, naming a different file.
    // Thrown inside the try, this error gets the same prefix as a failed read.
    if (path->find('\0') != std::string::npos) throw FileError(file::system_error_text(EINVAL));
    content = read_text_file(*path);
  } catch (const FileError& error) {
    throw ToolError(std::string("Failed to read file: ") + error.what());
  }

  const std::vector<std::size_t> found = occurrences(content, *old_string);
  if (found.empty()) throw ToolError(not_found_text(*path, content, *old_string));
  if (found.size() > 1 && !replace_all) {
    throw ToolError(
        fmt::format("old_string appears {} times in file. Use replace_all=true to replace all "
                    "occurrences, or provide a more specific old_string.",
                    found.size()));
  }

  // The new content as pieces of the old one around the replacements, written in one go.
  std::vector<std::string_view> pieces;
  pieces.reserve(found.size() * 2 + 1);
  // The pieces point into `content` and the arguments, so neither may change before the write is
  // done.
  const std::string_view whole(content);
  std::size_t from = 0;
  for (std::size_t at : found) {
    // With content "a-b-c", old text "-" and new text "+", the offsets 1 and 3 give the pieces
    // "a", "+", "b", "+", "c". The offsets must ascend without overlap, or `at - from` would wrap
    // around. Matches side by side just give an empty piece between them.
    pieces.push_back(whole.substr(from, at - from));
    pieces.push_back(*new_string);
    from = at + old_string->size();
  }
  pieces.push_back(whole.substr(from));
  try {
    replace_file_contents(*path, pieces);
  } catch (const FileError& error) {
    throw ToolError(std::string("Failed to write file: ") + error.what());
  }
  return fmt::format("Successfully edited {}\n\n{}", *path, preview(*old_string, *new_string));
}

}  // namespace

constinit const Tool kEditTool =
    tool<&edit_file, &written_file<EditArgs>>("Edit", kEditDescription, kWrites);

}  // namespace quenlow::services::tools
