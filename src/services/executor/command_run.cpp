/*
 * Runs one shell command and reports its output as line events while it is still running.
 * process::run hands each chunk it reads to the LineForwarder of that stream, which splits it into
 * lines, gathers one event per line and sends them when the chunk is done. After each line the
 * `sent` callback charges two rate limiters and may sleep inside the read callback, which holds up
 * reading and so slows the command. After an exit, a time-out, a cancel or a process::Error the
 * forwarders are finished first, then the closing event goes out.
 */
#include "services/executor/command_run.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>

#include "records/event_batch.h"
#include "records/events.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/process/child.h"
#include "support/process/error.h"
#include "support/process/line_splitter.h"
#include "support/process/run.h"
#include "support/runtime/blocking.h"
#include "support/runtime/cancellation.h"
#include "support/runtime/output_batch.h"
#include "support/runtime/rate_limiter.h"
#include "support/runtime/sleep.h"

namespace quenlow::services::executor {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::executor";
constexpr std::chrono::milliseconds kSmallestPause{2};

// Error number 0 means there is no system error to name; otherwise the number is added, as in "(os
// error 2)".
std::string system_text(const process::Error& error) {
  if (error.error_number() == 0) return error.what();
  return fmt::format("{} (os error {})", error.what(), error.error_number());
}

// A count too large for the signed seconds type gives no deadline; casting it would produce a
// negative time.
process::Deadline deadline_of(std::uint64_t seconds) {
  if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return process::deadline_after(process::Clock::now(),
                                 std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

// One stream's lines turned into events, until a line that is not UTF-8; after that its bytes
// are only drained. The events of one read leave together, and before every pause of the pace.
class LineForwarder {
 public:
  // The event is written to JSON once, with an empty text, and serves as a template; a line then
  // costs only its own escaping.
  LineForwarder(const CommandRequest& request, process::Stream stream,
                const records::EventEmitter& emit)
      : payload_(json::write(records::CommandOutputEvent::line_event(
                     request.session_id, "", std::string(process::to_string(stream)))),
                 "line"),
        events_(records::CommandOutputEvent::kEvent, emit) {}

  // Calls `sent(bytes)` after each line's event is gathered.
  template <class Sent>
  void feed(std::string_view bytes, Sent&& sent) {
    // Returning early still lets the caller read on, so the command does not block on a full pipe
    // after its events have ended.
    if (stopped_) return;
    splitter_.feed(bytes, [&](std::string_view line) { forward(line, sent); });
    send_gathered();
  }
  template <class Sent>
  void finish(Sent&& sent) {
    if (stopped_) return;
    splitter_.finish([&](std::string_view line) { forward(line, sent); });
    send_gathered();
  }
  // Sends the events gathered so far.
  void send_gathered() { events_.send(); }

 private:
  template <class Sent>
  void forward(std::string_view line, Sent& sent) {
    // The splitter can deliver more lines from the same chunk after one has failed; these are
    // skipped here.
    if (stopped_) return;
    // "abc\r\n" becomes "abc", while a last piece "abc\r" without LF keeps its CR.
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    // The line is checked for UTF-8 as it is escaped into its payload.
    if (!payload_.append_if_utf8(events_.text(), line)) {
      stopped_ = true;
      return;
    }
    // The payload must be closed before `sent` runs, because `sent` may send everything gathered
    // so far.
    events_.end_payload();
    sent(line.size());
  }

  records::PayloadTemplate payload_;  // the line event with this line as its text
  records::EventBatch events_;
  process::LineSplitter splitter_;
  bool stopped_ = false;
};

}  // namespace

std::int32_t execute_command_streaming(const CommandRequest& request,
                                       const records::EventEmitter& emit,
                                       const runtime::CancellationToken* cancel,
                                       const CommandRunOptions& options) {
  auto log = log::logger(kLogTarget);
  log->info("Executing command: {} (session: {})", request.command, request.session_id);

  process::Command command;
  command.program = options.shell;
  command.args = {"-c", request.command};
  if (request.cwd) command.working_dir = *request.cwd;
  command.stdin_mode = process::Stdio::null();
  std::optional<process::Child> child;
  try {
    child.emplace(process::Child::spawn(command));
  } catch (const process::Error& error) {
    throw ExecError("启动进程失败: " + system_text(error));
  }

  runtime::BlockingScope blocking;
  std::uint64_t timeout = request.timeout_secs.value_or(kDefaultTimeoutSecs);
  process::RunLimits limits;
  limits.deadline = deadline_of(timeout);
  limits.cancel = cancel;
  limits.drain_after_exit = options.drain_after_exit;

  // Indexed by the stream's value in the read callback, so the order here must match that of
  // process::Stream.
  std::array<LineForwarder, 2> forwarders{LineForwarder(request, process::Stream::kStdout, emit),
                                          LineForwarder(request, process::Stream::kStderr, emit)};
  runtime::RateLimiter line_pace(options.lines_per_second, options.line_burst);
  runtime::RateLimiter byte_pace(options.bytes_per_second, options.byte_burst);
  // Stands in when the caller gives no token, so that the sleep has one to refer to.
  runtime::CancellationToken never;
  const runtime::CancellationToken& stop = cancel ? *cancel : never;
  // The events of one read leave together; what is held goes out before a pause for the pace.
  std::optional<runtime::OutputBatch> batch;
  auto sent = [&](std::size_t bytes) {
    // Both buckets are charged for the line, and the longer debt decides: 1 ms owed for lines and
    // 5 ms for bytes make one pause of 5 ms, as both refill during the same time.
    auto owed = std::max(line_pace.spend(1), byte_pace.spend(static_cast<double>(bytes)));
    // Small debts add up in the buckets and are paid in one sleep.
    if (owed < kSmallestPause) return;
    // Both streams are flushed, not only the one being read, so no finished line waits out the
    // pause. The batch is closed before the sleep and opened again because the rest of the chunk
    // is still to come.
    for (LineForwarder& forwarder : forwarders) forwarder.send_gathered();
    batch.reset();
    runtime::sleep_for(owed, stop);
    batch.emplace();
  };

  std::int32_t exit_code = kWaitFailed;
  try {
    process::RunResult result =
        process::run(*child, limits, [&](process::Stream stream, std::string_view bytes) {
          batch.emplace();
          forwarders[static_cast<std::size_t>(stream)].feed(bytes, sent);
          batch.reset();
        });
    switch (result.end) {
      case process::RunEnd::kExited:
        // An exit without a status is reported as a failed wait.
        exit_code = result.status ? result.status->code() : kWaitFailed;
        break;
      case process::RunEnd::kTimedOut:
        log->warn("命令执行超时 ({}s)", timeout);
        exit_code = kTimedOut;
        break;
      case process::RunEnd::kCancelled:
        log->warn("进程等待失败: {}", "the program is ending");
        exit_code = kWaitFailed;
        break;
    }
  } catch (const process::Error& error) {
    // An error thrown out of the read callback would leave the batch open, so it is closed before
    // the kill, which may take time.
    batch.reset();
    log->warn("进程等待失败: {}", system_text(error));
    child->kill_and_reap(std::chrono::milliseconds(2000));
    exit_code = kWaitFailed;
  }
  // Gives out a last line that had no LF. This has to come before the closing event, which must be
  // the last one of the run.
  for (auto& forwarder : forwarders) forwarder.finish(sent);

  auto closing = records::CommandOutputEvent::final_event(request.session_id, exit_code);
  records::emit(emit, closing);
  return exit_code;
}

}  // namespace quenlow::services::executor
