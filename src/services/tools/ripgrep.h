// The Grep tool's use of ripgrep: finding the program, its arguments, and reading its JSON
// output into "path:line:text" lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/tools/json_shortener.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::services::tools {

inline constexpr std::uint32_t kDefaultGrepMaxCount = 100;
inline constexpr std::size_t kGrepResultCap = 100;

struct GrepArgs {
  std::string pattern;
  std::string path;  // used unchanged
  std::optional<std::string> include;
  std::optional<std::string> exclude;
  std::uint32_t max_count = kDefaultGrepMaxCount;  // per file, inside ripgrep
};

// The Grep tool's arguments as the model gives them.
struct GrepCall {
  std::string pattern;
  std::optional<std::string> path;
  std::optional<std::string> include;
  std::optional<std::string> exclude;
  std::uint64_t max_results = kDefaultGrepMaxCount;

  static constexpr auto json_record() {
    return json::record(
        "GrepCall",
        json::field("pattern", &GrepCall::pattern)
            .describe("The regular expression pattern to search for")
            .required("pattern is required"),
        json::field("path", &GrepCall::path)
            .describe("The directory or file to search in. Defaults to the current working "
                      "directory."),
        json::field("include", &GrepCall::include)
            .describe("File pattern to include (e.g. *.rs). Only files matching this pattern "
                      "will be searched."),
        json::field("exclude", &GrepCall::exclude)
            .describe("File pattern to exclude. Files matching this pattern will be skipped."),
        json::field("max_results", &GrepCall::max_results)
            .describe("Maximum number of results to return. Default: 100.")
            .offers_default());
  }
};

// The call with `path` defaulting to the workspace as text and `max_results` cut to its low 32
// bits.
GrepArgs grep_args(const GrepCall& call, const std::filesystem::path& workspace_dir);
// `pattern` (required string), `path` (a string, else the workspace as text), `include` and
// `exclude` (strings, the empty one too), `max_results` (a JSON integer from 0 up, its low 32
// bits; else 100). Throws ToolError "pattern is required".
GrepArgs read_grep_args(const json::Value& args, const std::filesystem::path& workspace_dir);

// The names tried beside the program, in order.
std::vector<std::filesystem::path> ripgrep_candidates(const std::filesystem::path& program_dir);

// The first executable candidate beside the program (when its folder is known), else `rg` on
// `path_value`; none when neither has one.
std::optional<std::filesystem::path> find_ripgrep(
    const std::optional<std::filesystem::path>& program_dir, std::string_view path_value);

// ripgrep's arguments: JSON output, the per-file limit, the globs, "--" and then the pattern
// and the path, each one argument, so neither is ever read as an option.
std::vector<std::string> ripgrep_args(const GrepArgs& args);

// The members of one ripgrep JSON message that Grep reads, each as a lookup in the parsed
// message would find it: a member that is missing or of another type reads as empty or 0, a key
// given twice keeps its last value.
struct RgText {
  std::string text;
  static constexpr auto json_record() {
    return json::record("RgText", json::field("text", &RgText::text, json::kLenient));
  }
};

struct RgMatchData {
  RgText path;
  RgText lines;
  std::uint64_t line_number = 0;
  static constexpr auto json_record() {
    return json::record("RgMatchData", json::field("path", &RgMatchData::path, json::kLenient),
                        json::field("lines", &RgMatchData::lines, json::kLenient),
                        json::field("line_number", &RgMatchData::line_number, json::kLenient));
  }
};

struct RgMessage {
  std::string type;
  RgMatchData data;
  static constexpr auto json_record() {
    return json::record("RgMessage", json::field("type", &RgMessage::type, json::kLenient),
                        json::field("data", &RgMessage::data, json::kLenient));
  }
};

// The message of one line of ripgrep's output (valid UTF-8); none when it is not JSON.
std::optional<RgMessage> read_rg_message(std::string_view line);

// Of a match line longer than this only its first bytes are shown, followed by
// " [... line cut after {} bytes ...]".
inline constexpr std::size_t kGrepLineCap = 4 * 1024;

// Collects the "match" messages of ripgrep's JSON lines as they arrive: the first 100 as
// "path:line:text" (text without trailing white space), all of them counted. A line of any
// length is read in bounded memory: of each message only its first 4 KiB of every string and
// first 16 elements of every array are kept, so an endless line costs a few megabytes at most.
class MatchCollector {
 public:
  // The next bytes of ripgrep's standard output.
  void feed(std::string_view bytes);
  // The end of the output: a last line without LF counts too.
  void finish();
  // One whole line of standard output, without its LF.
  void add_line(std::string_view line);

  const std::vector<std::string>& shown() const { return shown_; }
  std::size_t total() const { return total_; }

 private:
  void end_line();
  void add_message(std::string_view message);

  JsonShortener line_{kGrepLineCap, 16, std::size_t{8} << 20};
  bool line_open_ = false;  // bytes of an unfinished line were fed
  std::vector<std::string> shown_;
  std::size_t total_ = 0;
};

// The result: the shown lines with "\n\n[... showing first 100 of {} matches ...]" when there
// were more; without any, "No matches found. (stderr: {})" for an error text (unless it says
// "No files were searched"), else "No matches found.".
std::string grep_result_text(const MatchCollector& matches, std::string_view stderr_bytes);

}  // namespace quenlow::services::tools
