/*
 * Turns one conversation into edits of two text files by way of a language model. reflect_memory
 * takes the folder hold, builds the prompt from the conversation and both texts, and has the
 * answer parsed into one action list per file. change_of then applies each list to a fresh read of
 * its file, so the texts in the prompt are never written back. The folder hold lasts until the run
 * returns, while the profile lock covers only the profile's read and write. The log entry, the
 * chat part and the "done" event follow the writes because they report the change counts.
 */
#include "services/reflection/reflection_run.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>
#include <vector>

#include "db/queries.h"
#include "records/app_events.h"
#include "records/run_events.h"
#include "services/account/whole_completion.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/file_text.h"
#include "services/agent_files/paths.h"
#include "services/agent_files/workspace_key.h"
#include "services/reflection/memory_files.h"
#include "services/reflection/memory_lines.h"
#include "services/reflection/reflection_log.h"
#include "services/reflection/reflection_output.h"
#include "services/reflection/reflection_prompt.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::reflection {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRunLogTarget = "quenlow::services::reflection";
constexpr std::string_view kModel = "tier:performance";
constexpr std::uint32_t kMaxTokens = 4096;
constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kTotalTimeout{300'000};
constexpr std::string_view kMemoryUpdateTool = "记忆更新";

// The actions applied to the text a memory or profile file holds now: the number of changes and
// the new text. A file that exists but cannot be read is logged and counts no change (it is
// never rewritten from an empty start).
struct FileChange {
  int changes = 0;
  std::string text;
};

// Computes the new text but writes nothing; callers write only when `changes` is above 0, so a
// file without changes is not rewritten merely because it was split and joined. `honour_updates`
// is true for the memory and false for the profile.
FileChange change_of(const fs::path& path, const std::vector<records::ReflectionAction>& actions,
                     bool honour_updates) {
  const StoredText stored = read_stored_text(path);
  if (!stored.usable()) {
    log::logger(kRunLogTarget)
        ->warn("reflection leaves an unreadable file unchanged: {}", path.native());
    return {};
  }
  std::vector<std::string> lines = split_lines(stored.text);
  const int changes = apply_reflection_actions(lines, actions, honour_updates);
  return {changes, join_lines(lines)};
}

// The profile, which every agent shares, is read, changed and written under its lock.
int change_profile(ReflectionLocks& locks, const fs::path& path,
                   const std::vector<records::ReflectionAction>& actions) {
  // Runs of different memory folders do not wait for each other, yet share this file. Without the
  // lock around both read and write, two runs could each read the same 3 lines and add one, and
  // the later write would drop the other's line.
  const std::unique_lock hold = locks.hold_profile();
  const FileChange change = change_of(path, actions, false);
  if (change.changes > 0) replace_text_file(path, change.text);
  return change.changes;
}

// The pseudo tool call in the chat: its two events, then the part on the chat's last
// assistant message. Every failure only ends this step.
void show_memory_update_call(const ReflectionEnvironment& env, const std::string& chat_id,
                             const std::string& summary) {
  // One id for both events and the stored part, so that all three refer to the same call.
  const std::string call_id = uuid::new_v4();
  records::emit(env.emit, records::ToolCallEvent{.arguments = summary,
                                                 .chat_id = chat_id,
                                                 .started_at = std::nullopt,
                                                 .tool_call_id = call_id,
                                                 .tool_name = std::string(kMemoryUpdateTool)});
  records::emit(env.emit, records::ToolResultEvent{.chat_id = chat_id,
                                                   .error = false,
                                                   .result = summary,
                                                   .tool_call_id = call_id,
                                                   .tool_name = std::string(kMemoryUpdateTool)});
  try {
    const std::vector<db::Message> messages = db::queries::get_messages(env.pool, chat_id);
    const db::Message* last = nullptr;
    // No early exit: a later assistant message overwrites an earlier match. `last` points into
    // `messages`, which must stay unchanged until the update below.
    for (const db::Message& message : messages) {
      if (message.role == "assistant") last = &message;
    }
    if (!last) return;
    json::Value parts = json::parse(last->parts);
    // Parts that are not a list are never replaced by the pseudo part alone.
    if (!parts.is_array()) return;
    parts.push_back({{"arguments", summary},
                     {"error", false},
                     {"name", kMemoryUpdateTool},
                     {"result", summary},
                     {"tool_call_id", call_id},
                     {"type", "tool_use"}});
    db::queries::update_message_parts(env.pool, last->message_id, json::dump(parts));
  } catch (const std::exception& error) {
    log::logger(kRunLogTarget)->warn("memory update call not stored: {}", error.what());
  }
}

}  // namespace

void emit_reflection_progress(const records::EventEmitter& emit, std::string_view status,
                              std::string_view message) {
  // The event takes the message first and the status second, the reverse of the parameters. Both
  // are strings, so a swap would still compile.
  records::emit(emit, records::ReflectionProgressEvent{std::string(message), std::string(status)});
}

std::string request_reflection(const ReflectionEnvironment& env, std::string prompt) {
  return account::request_whole_completion(
      env.account, {kModel, std::move(prompt), kMaxTokens, kConnectTimeout, kTotalTimeout},
      env.cancel);
}

void reflect_memory(const ReflectionEnvironment& env, const std::string& agent_id,
                    const std::string& workspace, const std::optional<std::string>& chat_id) {
  // The id becomes part of the memory path, so it is checked before any path is built. This
  // refusal comes before the first "running" event, so it sends no progress.
  if (!agent_files::is_plain_component(agent_id)) throw Error(std::string(kUnknownAgentError));
  emit_reflection_progress(env.emit, "running", "正在反思记忆…");
  // From here on the windows have seen "running", so the failure is also sent as "error"; the
  // windows get a full sentence, the caller a short text.
  if (env.data_dir.empty()) {
    emit_reflection_progress(env.emit, "error", "无法解析数据目录");
    throw Error("data dir");
  }
  const fs::path memory_dir =
      agent_files::agent_memory_path(env.data_dir, agent_id, agent_files::workspace_key(workspace));
  // One run of the folder at a time: the next one reads what this one wrote.
  const std::optional<ReflectionLocks::FolderHold> hold =
      env.locks->hold_folder(memory_dir, env.cancel);
  // Without the hold the run ends here, before any file or message has been read.
  if (!hold) throw Error("cancelled");
  const fs::path memory_path = memory_dir / "memory.md";
  const fs::path profile_path = agent_files::user_profile_path(env.data_dir);
  const std::string conversation = recent_conversation(env.pool, workspace);
  // These two reads serve the prompt only. The model may take minutes to answer, and both files
  // are read again before they are changed.
  std::string prompt = reflection_prompt(read_stored_text(memory_path).text,
                                         read_stored_text(profile_path).text, conversation);

  emit_reflection_progress(env.emit, "running", "派遣反思模型…");
  std::string answer;
  try {
    answer = request_reflection(env, std::move(prompt));
  } catch (const account::AccountError& error) {
    // Shown first, then rethrown as Error: the background tasks log that type at debug level, as a
    // failure already seen, and other exceptions as warnings.
    emit_reflection_progress(env.emit, "error", fmt::format("反思失败：{}", error.what()));
    throw Error(error.what());
  }
  const std::optional<records::ReflectionOutput> output = parse_reflection_output(answer);
  // Nothing has been written yet, so an answer that cannot be parsed leaves both files as they
  // were and adds no log entry.
  if (!output) {
    emit_reflection_progress(env.emit, "error", "反思结果解析失败（模型输出格式异常）");
    throw Error("parse failed");
  }

  // The actions apply to the files as they are now: the user may have saved them meanwhile.
  const FileChange memory = change_of(memory_path, output->memory, true);
  // The folder is created only when there is something to put in it. If that fails, the memory
  // write and the mirroring are skipped, but the run still goes on to the profile.
  if (memory.changes > 0) {
    bool folder = true;
    try {
      agent_files::create_dirs(memory_dir);
    } catch (const agent_files::Error&) {
      folder = false;
    }
    if (folder) {
      replace_text_file(memory_path, memory.text);
      // Must follow the write, so that the mirror can pick up the new text. Calling an empty
      // std::function would throw, hence the test.
      if (env.sync_awareness) env.sync_awareness(agent_id);
    }
  }
  // Takes the profile lock while the folder hold is still held. Keep this order everywhere: code
  // that waited for a folder while holding the profile could deadlock with a run.
  const int profile_changes = change_profile(*env.locks, profile_path, output->profile);

  const std::string summary =
      fmt::format("中期记忆更新 {} 条，用户画像更新 {} 条", memory.changes, profile_changes);
  // Logged even when both counts are 0; a run without a chat passes an empty id.
  append_reflection_log(memory_dir, chat_id.value_or(""), summary);
  if (chat_id && memory.changes + profile_changes > 0) {
    show_memory_update_call(env, *chat_id, summary);
  }
  // Sent last, so a window that reloads on "done" comes after the file writes, the log entry and
  // the chat part.
  emit_reflection_progress(env.emit, "done", summary);
  log::logger(kRunLogTarget)->info("reflection done: {}", summary);
}

}  // namespace quenlow::services::reflection
