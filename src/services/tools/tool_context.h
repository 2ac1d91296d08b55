// What one tool call receives besides its arguments. The caller builds a new context for each
// call and keeps it alive until the call has answered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "records/event_sink.h"
#include "services/permission/permission_mode.h"
#include "services/tools/loaded_image_cache.h"
#include "services/tools/sub_agent.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::indexer {
class IndexerState;
}  // namespace quenlow::services::indexer

namespace quenlow::services::account {
class AccountSession;
}  // namespace quenlow::services::account

namespace quenlow::services::tools {

// Sends events with their compact JSON payloads to every window, one or several of one name at
// once; failures are the sender's.
using ToolEventSink = records::EventEmitter;

// What tools reach of the application: its events and its data folder.
struct ToolApp {
  ToolEventSink emit{};              // none: events are dropped
  std::filesystem::path data_dir{};  // the application data folder; empty when unknown
};

struct ToolContext {
  ToolApp app{};
  std::string chat_id{};                  // the chat whose run made the call
  std::filesystem::path workspace_dir{};  // the run's working folder; may be empty
  std::string image_model{};              // the media models of the run; empty = none
  std::string video_model{};
  std::string music_model{};
  db::Pool pool;  // the database; always given
  // Per tool name, the largest success text in estimated tokens (2000 without an entry).
  std::map<std::string, std::uint64_t> tool_result_limits{};
  std::shared_ptr<account::AccountSession> server_auth{};  // the account session; none when absent
  std::shared_ptr<services::indexer::IndexerState> indexer{};
  std::shared_ptr<LoadedImageCache> image_cache{};  // the run's; never null in a run
  permission::PermissionMode permission_mode = permission::PermissionMode::kDefault;
  runtime::CancellationToken cancel{};  // the run's; long waits end on it
  SubAgentRunner run_sub_agent{};       // the Task tool's sub-agents; none: they cannot run

  // Sends an event through app.emit; a missing sink or a failing one is ignored.
  void emit(std::string_view event, std::string_view payload_json) const;
};

}  // namespace quenlow::services::tools
