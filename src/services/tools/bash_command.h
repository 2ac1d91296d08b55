// The Bash tool's pure parts: its arguments, the shell a command runs under, the Windows command
// lines, how one output line is decoded, and how the output becomes the result text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/tools/tool.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::services::tools {

inline constexpr std::uint64_t kDefaultBashTimeoutSeconds = 300;
inline constexpr std::size_t kBashOutputCap = 30000;

struct BashArgs {
  std::string command;
  std::string cwd;  // used unchanged: neither resolved nor checked
  std::uint64_t timeout_seconds = kDefaultBashTimeoutSeconds;
};

// The Bash tool's arguments as the model gives them.
struct BashCall {
  std::string command;
  std::optional<std::string> cwd;
  std::uint64_t timeout = kDefaultBashTimeoutSeconds;

  static constexpr auto json_record() {
    return json::record(
        "BashCall",
        json::field("command", &BashCall::command)
            .describe("The shell command to execute")
            .required("command is required"),
        json::field("cwd", &BashCall::cwd)
            .describe("Working directory for the command. Defaults to the workspace directory."),
        json::field("timeout", &BashCall::timeout)
            .describe("Timeout in seconds. Default: 300.")
            .offers_default());
  }
};

// The call with `cwd` defaulting to the workspace as text.
BashArgs bash_args(const BashCall& call, const std::filesystem::path& workspace_dir);
// What the permission gate judges: the command, and the call's own folder when it names one.
CallSubject bash_subject(const BashCall& call);
// `command` (required string), `cwd` (a string, else the workspace as text) and `timeout` (a
// JSON integer from 0 up, else 300). Throws ToolError "command is required".
BashArgs read_bash_args(const json::Value& args, const std::filesystem::path& workspace_dir);

// True when the command holds a line feed or a carriage return anywhere.
bool is_multi_line(std::string_view command);

// The argument vector on Linux: `/bin/sh -c command`, or `bash -c command` (found on PATH,
// /bin/sh when there is none) for a command of several lines.
std::vector<std::string> linux_shell_argv(std::string_view command);

// The Windows command lines: "\"cmd.exe\" /C chcp 65001 >nul & {command}" for one line, else
// the PowerShell script (UTF-8 output, the command, its exit code) as UTF-16LE in base64 after
// "\"powershell.exe\" -NoProfile -ExecutionPolicy Bypass -EncodedCommand ".
std::string windows_command_line(std::string_view command);
// The script PowerShell runs for a command of several lines.
std::string windows_powershell_script(std::string_view command);
// `taskkill` arguments that end the process tree of `pid`.
std::vector<std::string> windows_taskkill_args(std::uint32_t pid);

// One output line (terminator included) as text: valid UTF-8 as it is; else a UTF-8 byte-order
// mark dropped (lossy UTF-8), a UTF-16 one (FF FE / FE FF, the rest as UTF-16), else GBK.
// Malformed sequences become U+FFFD.
std::string decode_output_line(std::string_view bytes);

// The first bytes of one stream's decoded text, and how long it was in all: enough to build
// the capped result while the memory stays flat however much the command prints.
class CappedText {
 public:
  // Enough to tell where the cap's character boundary falls.
  static constexpr std::size_t kKeep = kBashOutputCap + 4;

  void append(std::string_view text);
  const std::string& head() const { return head_; }
  std::uint64_t total() const { return total_; }

 private:
  std::string head_;
  std::uint64_t total_ = 0;
};

// The result text: standard output, then "\n[stderr] " and standard error when both have text
// (standard error alone without the marker); cut at 30000 bytes with the note; trimmed and
// followed by "\n[exit code: N]"; "[Command completed with exit code: N]" when both are empty.
std::string bash_result_text(const CappedText& out, const CappedText& err, std::int32_t exit_code);

// The last line "\n[exit code: N]" of a result text of bash_result_text, empty when the text
// does not end with one (the whole text "[Command completed with exit code: N]" included).
std::string_view bash_exit_line(std::string_view result);

}  // namespace quenlow::services::tools
