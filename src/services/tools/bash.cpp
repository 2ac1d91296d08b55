// The Bash tool: one shell command in its own process group, every output line decoded and
// sent as `bash:output` while it runs, the whole group killed on time-out or cancellation.
#include <fmt/format.h>

#include <chrono>

#include "records/event_batch.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/tools/bash_command.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/json/io.h"
#include "support/process/child.h"
#include "support/process/error.h"
#include "support/process/line_splitter.h"
#include "support/process/run.h"
#include "support/runtime/output_batch.h"

namespace quenlow::services::tools {
namespace {

// The shell the tool runs differs by platform; the description says which.
#ifdef _WIN32
constexpr std::string_view kBashDescription =
    "Executes a shell command and returns the output (Windows: cmd.exe, UTF-8 codepage enforced "
    "automatically). Prefer the built-in Read/Write/Edit tools for file operations instead of "
    "shell echo/redirection to avoid encoding corruption. Note: PowerShell 5.1 reads .ps1 "
    "scripts without BOM as ANSI — pass commands via -Command, or save scripts as UTF-8 with BOM "
    "before executing. Commands run locally on the user's machine. Supports streaming output in "
    "real-time.";
#else
constexpr std::string_view kBashDescription =
    "Executes a shell command and returns the output (Linux: /bin/sh, or bash for multi-line "
    "commands; output is read as UTF-8). Prefer the built-in Read/Write/Edit tools for file "
    "operations instead of shell echo/redirection to avoid encoding corruption. Commands run "
    "locally on the user's machine. Supports streaming output in real-time.";
#endif

// How long output is still read after the shell has exited: a background process may keep the
// pipes open for ever.
constexpr std::chrono::milliseconds kDrainAfterExit{1000};
// How long a killed group gets to die before the call gives up waiting for it.
constexpr std::chrono::milliseconds kReapBound{2000};

// One stream's lines: decoded, kept (capped) for the result, sent as events, those of one read
// of the pipe in one go, each written once, straight into the host's output.
class StreamLines {
 public:
  StreamLines(const ToolContext& context, process::Stream stream)
      : context_(context),
        payload_(json::write(records::BashOutputEvent{context.chat_id, "", false, std::nullopt,
                                                      std::string(process::to_string(stream))}),
                 "chunk") {}

  void feed(std::string_view bytes) {
    write([&](const records::PayloadFrame& frame) {
      splitter_.feed(bytes, [&](std::string_view line) { take(frame, line); });
    });
  }
  void finish() {
    write([&](const records::PayloadFrame& frame) {
      splitter_.finish([&](std::string_view line) { take(frame, line); });
    });
  }
  const CappedText& text() const { return text_; }

 private:
  void write(const records::PayloadWriter& lines) {
    records::write_events(context_.app.emit, records::BashOutputEvent::kEvent, lines);
  }

  void take(const records::PayloadFrame& frame, std::string_view line) {
    frame.out += frame.before;
    // A line is checked for UTF-8 as it is escaped into its payload.
    if (payload_.append_if_utf8(frame.out, line)) {
      text_.append(line);
    } else {
      const std::string decoded = decode_output_line(line);
      text_.append(decoded);
      payload_.append(frame.out, decoded);
    }
    frame.out += frame.after;
  }

  const ToolContext& context_;
  records::PayloadTemplate payload_;  // the event with this line's text as its chunk
  process::LineSplitter splitter_;
  CappedText text_;
};

std::string run_bash(const BashCall& args, const ToolContext& context) {
  BashArgs bash = bash_args(args, context.workspace_dir);
  process::Command command;
  std::vector<std::string> argv = linux_shell_argv(bash.command);
  command.program = argv.front();
  command.args.assign(argv.begin() + 1, argv.end());
  command.working_dir = bash.cwd;
  command.environment =
      process::Environment::inherit().set("PYTHONUTF8", "1").set("PYTHONIOENCODING", "utf-8");
  command.stdin_mode = process::Stdio::null();

  auto start = process::Clock::now();
  std::optional<process::Child> child;
  try {
    child.emplace(process::Child::spawn(command));
  } catch (const process::Error& error) {
    throw ToolError(fmt::format("Failed to spawn command: {}", error.what()));
  }
  StreamLines out(context, process::Stream::kStdout);
  StreamLines err(context, process::Stream::kStderr);
  process::RunLimits limits;
  limits.deadline =
      process::deadline_after(start, std::chrono::duration<std::uint64_t>(bash.timeout_seconds));
  limits.cancel = &context.cancel;
  limits.drain_after_exit = kDrainAfterExit;
  limits.reap_bound = kReapBound;
  process::RunResult result;
  try {
    result = process::run(*child, limits, [&](process::Stream stream, std::string_view bytes) {
      // The events of one read leave together.
      runtime::OutputBatch batch;
      (stream == process::Stream::kStdout ? out : err).feed(bytes);
    });
  } catch (const process::Error& error) {
    throw ToolError(fmt::format("Process wait failed: {}", error.what()));
  }
  if (result.end == process::RunEnd::kTimedOut) {
    throw ToolError(fmt::format("Command timed out after {} seconds", bash.timeout_seconds));
  }
  if (result.end == process::RunEnd::kCancelled) throw ToolError("Command cancelled");
  out.finish();
  err.finish();
  std::int32_t exit_code = result.status ? result.status->code() : -1;
  records::emit(context, records::BashOutputEvent{context.chat_id, "", true, exit_code, "stdout"});
  return bash_result_text(out.text(), err.text(), exit_code);
}

}  // namespace

constinit const Tool kBashTool = tool<&run_bash, &bash_subject>("Bash", kBashDescription, kWrites);

}  // namespace quenlow::services::tools
