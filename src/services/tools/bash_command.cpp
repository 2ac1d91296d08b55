/*
 * Holds the parts of running a shell command that need no running process: settling the arguments,
 * building the command line for each platform, decoding output lines and composing the result
 * text. Lines pass through decode_output_line when they are not UTF-8, gather in one CappedText
 * per stream, and bash_result_text joins the two. bash_exit_line goes the other way and finds the
 * exit line in such a result, so the two must agree on its wording.
 */
#include "services/tools/bash_command.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "services/tools/tool.h"
#include "services/tools/tool_row.h"
#include "support/process/program_search.h"
#include "support/text/base64.h"
#include "support/text/charset.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

// Spells the size out as text, so it has to be changed together with kBashOutputCap.
constexpr std::string_view kTruncationNote =
    "\n\n[... output truncated, showing first 30000 bytes ...]";
constexpr std::string_view kStderrMarker = "\n[stderr] ";

}  // namespace

// The call's own folder is used exactly as given, not joined to the workspace, which only serves
// when the call names none.
BashArgs bash_args(const BashCall& call, const std::filesystem::path& workspace_dir) {
  return {call.command, call.cwd ? *call.cwd : text::to_utf8_lossy(workspace_dir.string()),
          call.timeout};
}

// Without a folder in the call the subject carries an empty one; unlike bash_args, it does not
// fill in the workspace.
CallSubject bash_subject(const BashCall& call) {
  return NamedCommand{.command = call.command, .cwd = call.cwd.value_or("")};
}

BashArgs read_bash_args(const json::Value& args, const std::filesystem::path& workspace_dir) {
  return bash_args(read_tool_args<BashCall>(args), workspace_dir);
}

bool is_multi_line(std::string_view command) {
  return command.find_first_of("\r\n") != std::string_view::npos;
}

// Without a bash to be found, a multi-line command still runs under /bin/sh. The command travels
// as one argument, so it needs no quoting here.
std::vector<std::string> linux_shell_argv(std::string_view command) {
  std::string shell = "/bin/sh";
  if (is_multi_line(command)) {
    if (auto bash = process::find_program("bash")) shell = bash->string();
  }
  return {shell, "-c", std::string(command)};
}

std::string windows_powershell_script(std::string_view command) {
  // Doubled braces are fmt's escape for single ones. The try block lets the script go on when the
  // console encoding cannot be set, and the last line passes on the exit code of the last native
  // program.
  return fmt::format(
      "try {{ [Console]::OutputEncoding = [System.Text.Encoding]::UTF8 }} catch {{}}\n{}\nexit "
      "$LASTEXITCODE",
      command);
}

std::string windows_command_line(std::string_view command) {
  if (!is_multi_line(command)) return fmt::format("\"cmd.exe\" /C chcp 65001 >nul & {}", command);
  // -EncodedCommand expects Base64 over UTF-16LE, which also carries line breaks and quotes
  // through the command line without escaping.
  std::string encoded =
      text::base64_encode(text::encode_utf16le(windows_powershell_script(command)));
  return fmt::format("\"powershell.exe\" -NoProfile -ExecutionPolicy Bypass -EncodedCommand {}",
                     encoded);
}

std::vector<std::string> windows_taskkill_args(std::uint32_t pid) {
  // /T includes the child processes and /F forces the end; without /T, programs started by the
  // shell could live on.
  return {"taskkill", "/PID", std::to_string(pid), "/T", "/F"};
}

// The order matters: valid UTF-8 is returned unchanged, even with a byte-order mark, so the first
// mark check sees only text with malformed bytes. GB18030 comes last because it is a guess without
// any mark to confirm it.
std::string decode_output_line(std::string_view bytes) {
  if (text::is_valid_utf8(bytes)) return std::string(bytes);
  if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return text::to_utf8_lossy(bytes.substr(3));
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    return text::decode_utf16le(bytes.substr(2));
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    return text::decode_utf16be(bytes.substr(2));
  }
  return text::decode_gb18030(bytes);
}

void CappedText::append(std::string_view text) {
  // Counts the full length even once the head is full, which is how truncation is noticed later.
  // With room for 10 more bytes, a 25-byte line adds 25 here and 10 to head_.
  total_ += text.size();
  if (head_.size() < kKeep) head_.append(text.substr(0, kKeep - head_.size()));
}

std::string bash_result_text(const CappedText& out, const CappedText& err, std::int32_t exit_code) {
  if (out.total() == 0 && err.total() == 0) {
    return fmt::format("[Command completed with exit code: {}]", exit_code);
  }
  // The combined text's first kKeep bytes and its whole length; nothing past them matters.
  std::string combined = out.head();
  std::uint64_t total = out.total();
  if (err.total() > 0) {
    // The marker only separates the two streams, so error output on its own appears without it.
    if (total > 0) {
      combined.append(kStderrMarker);
      total += kStderrMarker.size();
    }
    combined.append(err.head());
    total += err.total();
  }
  // Tests the real length, since `combined` is built from heads that may already be cut. The cut
  // then moves back to a character boundary so that no UTF-8 sequence is split.
  if (total > kBashOutputCap) {
    combined.resize(text::floor_char_boundary(combined, kBashOutputCap));
    combined.append(kTruncationNote);
  }
  return fmt::format("{}\n[exit code: {}]", text::trim(combined), exit_code);
}

std::string_view bash_exit_line(std::string_view result) {
  constexpr std::string_view kOpening = "\n[exit code: ";
  if (!result.ends_with(']')) return {};
  // The last match is taken, so output that itself prints such a line does not mislead the search.
  // "ok\n[exit code: -1]" gives "\n[exit code: -1]", line break included; a result whose code is
  // not all digits after an optional minus gives an empty view.
  const std::size_t at = result.rfind(kOpening);
  if (at == std::string_view::npos) return {};
  std::string_view code = result.substr(at + kOpening.size());
  code.remove_suffix(1);
  if (code.starts_with('-')) code.remove_prefix(1);
  const bool digits =
      !code.empty() && code.find_first_not_of("0123456789") == std::string_view::npos;
  return digits ? result.substr(at) : std::string_view{};
}

}  // namespace quenlow::services::tools
