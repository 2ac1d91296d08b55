// One running MCP server: its child process (in a process group of its own), the JSON-RPC line
// exchange over its standard input and output, and the tools and resources it listed when it
// was connected.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/mcp.h"
#include "support/json/value.h"
#include "support/process/child.h"
#include "support/runtime/cancellation.h"
#include "support/runtime/timed_mutex.h"

namespace quenlow::process {
class OutputTail;
}

namespace quenlow::services::mcp {

// The longest line a server may send (as the model's stream may): room for a large image in one
// answer. A longer one fails its request and ends the connection.
inline constexpr std::size_t kMcpLineCap = std::size_t{32} << 20;

// How much of a server's standard error is kept: its last bytes, what a start failure shows.
inline constexpr std::size_t kMcpStderrTailBytes = 2048;

// How long one exchange may take, from the request until its answer line has been read.
struct McpTimeouts {
  std::chrono::milliseconds initialize{std::chrono::seconds(120)};
  std::chrono::milliseconds list{std::chrono::seconds(30)};   // tools/list, resources/list
  std::chrono::milliseconds call{std::chrono::seconds(120)};  // tools/call and anything else
  // How long a closed server gets to leave by itself before its group is killed.
  std::chrono::milliseconds close_grace{std::chrono::seconds(2)};
};

// One resource a server listed; only their number is shown anywhere.
struct McpResourceInfo {
  std::string uri;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;
};

class McpConnection {
 public:
  // Starts the server: `program` with the config's arguments, stdin and stdout piped, the last
  // kMcpStderrTailBytes of its stderr kept (read on a thread of its own, so a chatty server never
  // blocks), this process's environment plus the config's `env`, in a process group of its own.
  // Throws McpError "启动 MCP 服务器失败: {}" with the system's text. Any thread.
  static std::shared_ptr<McpConnection> start(records::McpServerConfig config,
                                              const std::string& program,
                                              McpTimeouts timeouts = {});

  McpConnection(const McpConnection&) = delete;
  McpConnection& operator=(const McpConnection&) = delete;
  // Closes the server (see close()).
  ~McpConnection();

  const records::McpServerConfig& config() const { return config_; }
  // The listings of connect time: filled by set_listings() before the connection is shared,
  // never changed after that, so any thread may read them.
  const std::vector<records::McpToolInfo>& tools() const { return tools_; }
  const std::vector<McpResourceInfo>& resources() const { return resources_; }
  void set_listings(std::vector<records::McpToolInfo> tools,
                    std::vector<McpResourceInfo> resources);
  // The server's process id and group (tests look for orphans by group).
  int pid() const;

  // One JSON-RPC exchange: the next id, the request line written, then lines read until the
  // answer with that id (blank lines, notifications and answers to earlier requests skipped; a
  // server "ping" answered, other server requests refused with -32601). Answers the result,
  // null when the answer has none. Throws McpError with "读取响应失败: {}", "解析响应失败: {}
  // ({})", "MCP 错误: {}", "MCP 请求超时: {method}", "MCP 服务器已退出（退出码 N）：{the last of
  // its stderr}" when the server left (its input or output ended), or "MCP server '{}' not
  // connected" once closed. A server that is gone, a time-out and a line past kMcpLineCap end
  // the connection: its group is killed, it is reaped and a WARN line says why. One exchange at a
  // time per connection; other connections are not held up. Any thread.
  json::Value request(std::string_view method, std::optional<json::Value> params);
  // Writes a notification line (no id, no answer read). Throws McpError with the system's text.
  void notify(std::string_view method);
  // Ends the server: an exchange in flight fails at once, stdin is closed, the server gets the
  // close grace to leave, then its whole group is killed and it is reaped. Idempotent. Any
  // thread.
  void close();
  // False once the connection is closed, or when the server has exited on its own since the
  // last exchange: then it is reaped and closed, and a WARN line "MCP server {id} exited ({exit
  // status}); disconnected" says so. Never waits for an exchange in flight (that one finds out
  // itself). Any thread.
  bool check_alive();
  // Why the server went, once it ended by itself (its output ended or it stopped reading): the
  // last of its stderr (invalid UTF-8 replaced, trimmed, "…" first when older bytes were
  // dropped), or its exit status when it wrote nothing there. None while it runs or when it was
  // ended here (time-out, close). Any thread; may wait up to a second for the stderr pipe's end.
  std::optional<std::string> exit_message();

 private:
  McpConnection(records::McpServerConfig config, process::Child child,
                std::unique_ptr<process::OutputTail> stderr_tail, McpTimeouts timeouts);

  std::chrono::milliseconds timeout_for(std::string_view method) const;
  // The next line (with its LF when it has one); none at the end of the output with nothing
  // left. Caller holds exchange_.
  std::optional<std::string> read_line(std::string_view method, process::Deadline deadline);
  // Writes `line` within the deadline; the errno value, 0 on success. Caller holds exchange_.
  int write_line(std::string_view line, process::Deadline deadline);
  // A request line of the server's own ("ping" and others). Caller holds exchange_.
  void answer_server_request(const json::Value& message, process::Deadline deadline);
  // The last of the server's stderr (invalid UTF-8 replaced, trimmed, "…" first when older bytes
  // were dropped); may wait up to a second for the pipe's end.
  std::string last_words() const;
  // What a call meets when the server has left: "MCP 服务器已退出（退出码 N）：{last_words}" (or
  // "（信号 N）", and no "：…" when it wrote nothing there). Caller holds exchange_, the server
  // reaped.
  std::string left_text_locked();
  [[noreturn]] void throw_timeout(std::string_view method);
  [[noreturn]] void throw_closed() const;
  // Ends the server for `reason` (logged at WARN with its exit status when there is one): stdin
  // closed, the group killed at once (after the close grace when `graceful`), reaped. Caller
  // holds exchange_.
  void end_locked(std::string_view reason, bool graceful);

  const records::McpServerConfig config_;
  const McpTimeouts timeouts_;
  std::vector<records::McpToolInfo> tools_;
  std::vector<McpResourceInfo> resources_;
  runtime::CancellationToken closing_;  // cancelled by close(): ends an exchange's wait
  int pid_ = -1;
  std::atomic<bool> ended_{false};  // closed_, readable without the lock
  std::atomic<bool> left_{false};   // the server ended the connection itself
  const std::unique_ptr<process::OutputTail> stderr_tail_;

  runtime::TimedMutex exchange_;  // one exchange at a time; guards everything below
  process::Child child_;
  std::uint64_t next_id_ = 1;
  std::string pending_;      // bytes read after the last line handed out
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no LF
  bool closed_ = false;
};

// One exchange with the time-out of its method: "initialize", the two listings, the rest.
json::Value mcp_request(McpConnection& connection, std::string_view method,
                        std::optional<json::Value> params = std::nullopt);

}  // namespace quenlow::services::mcp
