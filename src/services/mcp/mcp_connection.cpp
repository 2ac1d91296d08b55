/*
 * Runs an MCP server as a child process and trades JSON-RPC messages with it, one line of text
 * each. start() spawns the process; request() takes the exchange lock, writes its line and loops
 * over read_line(), which cuts lines out of the bytes polled from stdout, until an answer fits.
 * The lock also guards the byte buffer, the id counter and the closed flag, so helpers such as
 * read_line() and end_locked() count on their caller holding it. Teardown goes through
 * end_locked(), which acts once; close() first cancels the token that wakes a waiting exchange,
 * then takes the lock.
 */
#include "services/mcp/mcp_connection.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "services/mcp/debug_value.h"
#include "services/mcp/mcp_error.h"
#include "support/file/error_text.h"
#include "support/json/error.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/process/error.h"
#include "support/process/output_tail.h"
#include "support/process/run.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::mcp {
namespace {

using process::Clock;

constexpr std::string_view kConnectionLogTarget = "quenlow::services::mcp";

// JSON white space at both ends removed (what the reader itself skips around a value).
std::string_view trim_json_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// A line that names a method is the server's own request or notification, not an answer.
std::optional<json::Value> server_message(std::string_view line) {
  // The text search is a cheap filter that spares other answers a second parse. A hit proves
  // nothing, since a result may hold a nested "method" key, so the parsed top level decides.
  if (line.find("\"method\"") == std::string_view::npos) return std::nullopt;
  try {
    json::Value value = json::parse(line);
    if (value.is_object() && value.contains("method")) return value;
  } catch (const json::Error&) {
    // Not JSON at all: the answer reader reports it.
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<McpConnection> McpConnection::start(records::McpServerConfig config,
                                                    const std::string& program,
                                                    McpTimeouts timeouts) {
  process::Command command;
  command.program = program;
  command.args = config.args;
  if (config.env) {
    for (const auto& [name, value] : *config.env) command.environment.set(name, value);
  }
  command.stdin_mode = process::Stdio::pipe();
  command.stdout_mode = process::Stdio::pipe();
  command.grouping = process::Grouping::kNewProcessGroup;
  try {
    // The tail supplies the command's stderr setting, so it must exist before the spawn; it starts
    // reading only once the spawn has worked.
    auto stderr_tail = std::make_unique<process::OutputTail>(kMcpStderrTailBytes);
    command.stderr_mode = stderr_tail->stdio();
    process::Child child = process::Child::spawn(command);
    stderr_tail->start();
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<McpConnection>(
        new McpConnection(std::move(config), std::move(child), std::move(stderr_tail), timeouts));
  } catch (const process::Error& error) {
    throw McpError(fmt::format("启动 MCP 服务器失败: {}", error.what()));
  }
}

McpConnection::McpConnection(records::McpServerConfig config, process::Child child,
                             std::unique_ptr<process::OutputTail> stderr_tail, McpTimeouts timeouts)
    : config_(std::move(config)),
      timeouts_(timeouts),
      stderr_tail_(std::move(stderr_tail)),
      child_(std::move(child)) {
  // Kept as a copy so that pid() needs no lock and still answers after the child is reaped.
  pid_ = child_.pid();
}

// Dropping the last reference can block: close() gives a server that is still running the close
// grace before its group is killed.
McpConnection::~McpConnection() {
  close();
}

void McpConnection::set_listings(std::vector<records::McpToolInfo> tools,
                                 std::vector<McpResourceInfo> resources) {
  tools_ = std::move(tools);
  resources_ = std::move(resources);
}

int McpConnection::pid() const {
  return pid_;
}

std::chrono::milliseconds McpConnection::timeout_for(std::string_view method) const {
  if (method == "initialize") return timeouts_.initialize;
  if (method == "tools/list" || method == "resources/list") return timeouts_.list;
  return timeouts_.call;
}

void McpConnection::throw_timeout(std::string_view method) {
  // An answer that may still come would only belong to this request: the server goes.
  end_locked(fmt::format("did not answer {} in time", method), false);
  throw McpError(fmt::format("MCP 请求超时: {}", method));
}

void McpConnection::throw_closed() const {
  throw McpError(fmt::format("MCP server '{}' not connected", config_.id));
}

json::Value McpConnection::request(std::string_view method, std::optional<json::Value> params) {
  // The clock starts before the lock is taken, so time spent queued behind another exchange
  // counts. With a 30 s listing limit and 12 s in the queue, 18 s are left for writing and
  // reading.
  const process::Deadline deadline = process::deadline_after(Clock::now(), timeout_for(method));
  std::unique_lock lock(exchange_, std::defer_lock);
  if (deadline) {
    // The exchange holding the lock ends this connection itself when it times out.
    if (!lock.try_lock_until(*deadline)) throw McpError(fmt::format("MCP 请求超时: {}", method));
  } else {
    lock.lock();
  }
  // Another exchange or close() may have ended the connection while this one waited for the lock.
  if (closed_) throw_closed();

  records::JsonRpcRequest request;
  // Taken under the lock, so ids rise in the order the requests are written.
  request.id = next_id_++;
  request.method = std::string(method);
  request.params = std::move(params);
  std::string line;
  line.reserve(128);
  line = request.serialize();
  line += '\n';
  // A time-out ends the connection, since part of the line may already be in the pipe and a later
  // request would be appended to it. Cancellation comes from close(), which does the ending itself
  // once it gets the lock. Other errors count as the server having stopped reading.
  if (int error = write_line(line, deadline); error != 0) {
    if (error == ETIMEDOUT) throw_timeout(method);
    if (error == ECANCELED) throw_closed();
    // left_ marks an end the server brought about, which exit_message() reports. The ending comes
    // before left_text_locked() because that text needs the exit status, and it is graceful so
    // that a server already on its way out can leave with its own status instead of dying by
    // SIGKILL.
    left_ = true;
    end_locked("stopped reading its input", true);
    throw McpError(left_text_locked());
  }

  for (;;) {
    std::optional<std::string> got = read_line(method, deadline);
    // No line at all becomes empty text, which passes the blank-line test below and fails in the
    // parser, where the closed output is noticed.
    std::string_view answer = got ? std::string_view(*got) : std::string_view();
    // This failure, like an unparsable line while stdout is open, leaves the connection up; the
    // line is already out of the buffer.
    if (!text::is_valid_utf8(answer)) {
      throw McpError("读取响应失败: stream did not contain valid UTF-8");
    }
    std::string_view trimmed = trim_json_space(answer);
    if (got && trimmed.empty()) continue;  // a blank line
    if (auto message = server_message(answer)) {
      answer_server_request(*message, deadline);
      continue;
    }
    records::JsonRpcResponse response;
    try {
      response = records::JsonRpcResponse::deserialize(answer);
    } catch (const json::Error& error) {
      // Once stdout has closed, a parse failure is put down to the server leaving, which covers
      // both no line at all and a last line cut short.
      if (child_.output_open(process::Stream::kStdout)) {
        throw McpError(fmt::format("解析响应失败: {} ({})", error.what(), trimmed));
      }
      // The output ended before an answer: the server left during the call.
      left_ = true;
      end_locked("ended its output", true);
      throw McpError(left_text_locked());
    }
    // An answer without an id is taken as this request's. If request 4 threw on an unparsable line
    // and its real answer comes late, request 5 skips that answer here.
    if (response.id && *response.id != request.id) continue;  // the answer to an earlier request
    if (response.error) throw McpError(fmt::format("MCP 错误: {}", debug_render(*response.error)));
    return response.result ? std::move(*response.result) : json::Value();
  }
}

void McpConnection::notify(std::string_view method) {
  // Unlike request(), this waits for the lock without a limit; the deadline below covers the write
  // alone.
  std::lock_guard lock(exchange_);
  if (closed_) throw_closed();
  json::Value message = {{"jsonrpc", "2.0"}, {"method", std::string(method)}};
  std::string line = json::dump(message) + "\n";
  auto deadline = process::deadline_after(Clock::now(), timeout_for(method));
  if (int error = write_line(line, deadline); error != 0) {
    if (error == ETIMEDOUT) throw_timeout(method);
    if (error == ECANCELED) throw_closed();
    std::string text = file::system_error_text(error);
    left_ = true;
    end_locked("stopped reading its input", true);
    throw McpError(text);
  }
}

int McpConnection::write_line(std::string_view line, process::Deadline deadline) {
  // Handing over closing_ lets close() interrupt a write that is stuck because the server does not
  // read.
  return child_.write_stdin_until(line, deadline, &closing_);
}

std::optional<std::string> McpConnection::read_line(std::string_view method,
                                                    process::Deadline deadline) {
  for (;;) {
    // The search resumes at scanned_, so a long line arriving in pieces is not searched from its
    // start each time. With "ab" pending and scanned_ at 2, the arrival of "c\nd" puts the LF at
    // offset 3: end is 4, "abc\n" is handed out and "d" stays.
    if (const void* found =
            std::memchr(pending_.data() + scanned_, '\n', pending_.size() - scanned_)) {
      std::size_t end = static_cast<const char*>(found) - pending_.data() + 1;
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end);
      // What remains has not been searched and may already hold further complete lines.
      scanned_ = 0;
      return line;
    }
    scanned_ = pending_.size();
    // Checked after the search found no LF, so the cap measures one unfinished line, not several
    // finished ones waiting in the buffer.
    if (pending_.size() > kMcpLineCap) {
      end_locked(fmt::format("sent a line longer than {} bytes", kMcpLineCap), false);
      throw McpError(fmt::format("读取响应失败: response line longer than {} bytes", kMcpLineCap));
    }
    // Reached only when no full line is buffered, so lines that came before the pipe closed are
    // handed out first.
    if (!child_.output_open(process::Stream::kStdout)) {
      if (pending_.empty()) return std::nullopt;
      std::string line = std::move(pending_);  // the last bytes, without a line end
      pending_.clear();
      scanned_ = 0;
      return line;
    }
    process::PollEvent event;
    try {
      event = child_.poll(deadline, &closing_, false);
    } catch (const process::Error& error) {
      throw McpError(fmt::format("读取响应失败: {}", error.what()));
    }
    switch (event.kind) {
      case process::PollEvent::Kind::kOutput:
        if (event.stream == process::Stream::kStdout) pending_.append(event.bytes);
        break;
      case process::PollEvent::Kind::kTimedOut:
        throw_timeout(method);
      case process::PollEvent::Kind::kCancelled:
        throw_closed();
      // An exit alone does not end the read: output written before it may still be in the pipe.
      case process::PollEvent::Kind::kStreamEnd:
      case process::PollEvent::Kind::kExited:
      case process::PollEvent::Kind::kFinished:
        break;  // the next turn sees the closed pipe
    }
  }
}

void McpConnection::answer_server_request(const json::Value& message, process::Deadline deadline) {
  auto id = message.find("id");
  if (id == message.end() || id->is_null()) return;  // a notification: nothing to answer
  json::Value reply = {{"jsonrpc", "2.0"}, {"id", *id}};
  // server_message() has checked that the key exists, which operator[] on a const value requires.
  const auto& method = message["method"];
  if (method.is_string() && method.get_ref<const std::string&>() == "ping") {
    reply["result"] = json::Value::object();
  } else {
    reply["error"] = {{"code", -32601}, {"message", "Method not found"}};
  }
  // A reply that cannot be written shows up in the exchange itself soon enough.
  write_line(json::dump(reply) + "\n", deadline);
}

void McpConnection::close() {
  // Cancelled before locking: an exchange in flight holds the lock, and without the wake-up
  // close() could wait until that exchange's deadline.
  closing_.cancel();
  std::lock_guard lock(exchange_);
  end_locked({}, true);
}

bool McpConnection::check_alive() {
  if (ended_) return false;
  std::unique_lock lock(exchange_, std::try_to_lock);
  if (!lock.owns_lock()) return true;
  // ended_ was read without the lock, so the connection may have been closed since.
  if (closed_) return false;
  try {
    if (!child_.try_wait()) return true;
  } catch (const process::Error&) {
    // Reaped elsewhere: gone all the same.
  }
  end_locked("exited", false);
  return false;
}

std::string McpConnection::last_words() const {
  // The group is gone by now, so the pipe ends as soon as the last of it has been read.
  process::OutputTail::Text tail = stderr_tail_->text(std::chrono::seconds(1));
  std::string bytes = tail.bytes;
  // A cut can fall inside a multi-byte character, so the text is moved on to a character boundary.
  if (tail.cut) bytes.erase(0, text::ceil_char_boundary(bytes, 0));
  std::string said(text::trim(text::to_utf8_lossy(bytes)));
  return tail.cut && !said.empty() ? "…" + said : said;
}

std::string McpConnection::left_text_locked() {
  const auto status = child_.exit_status();
  std::string text = "MCP 服务器已退出";
  if (status && status->signal()) {
    text += fmt::format("（信号 {}）", *status->signal());
  } else if (status) {
    text += fmt::format("（退出码 {}）", status->exit_code());
  }
  const std::string said = last_words();
  return said.empty() ? text : text + "：" + said;
}

std::optional<std::string> McpConnection::exit_message() {
  if (!left_) return std::nullopt;
  std::string said = last_words();
  if (!said.empty()) return said;
  // left_ is set before the ending is complete, so taking the lock waits until end_locked() has
  // finished with the child and its status can be read.
  std::lock_guard lock(exchange_);
  auto status = child_.exit_status();
  if (!status) return "服务器未应答就退出了";
  if (status->signal()) return fmt::format("服务器未应答就退出了（信号 {}）", *status->signal());
  return fmt::format("服务器未应答就退出了（退出码 {}）", status->exit_code());
}

void McpConnection::end_locked(std::string_view reason, bool graceful) {
  // The first ending wins: a later close() or the destructor neither kills nor logs again.
  if (closed_) return;
  closed_ = true;
  ended_ = true;
  // End of input is the server's cue to leave, so it comes before the grace wait.
  child_.close_stdin();
  if (graceful) child_.wait(process::deadline_after(Clock::now(), timeouts_.close_grace));
  // Whatever the server left behind in its group goes with it.
  child_.kill_group(SIGKILL);
  child_.kill_and_reap(std::chrono::seconds(2));
  // Other holders may keep this object for a while, so a buffer that may have grown to megabytes
  // is given back now.
  pending_.clear();
  pending_.shrink_to_fit();
  scanned_ = 0;
  if (reason.empty()) return;
  auto status = child_.exit_status();
  log::logger(kConnectionLogTarget)
      ->warn("MCP server {} {}; disconnected ({})", config_.id, reason,
             status ? status->describe() : std::string("not reaped"));
}

json::Value mcp_request(McpConnection& connection, std::string_view method,
                        std::optional<json::Value> params) {
  return connection.request(method, std::move(params));
}

}  // namespace quenlow::services::mcp
