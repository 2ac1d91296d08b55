/*
 * Records what a successful tool call leaves behind and tells the windows.
 * record_tool_side_effects picks one branch: a written file becomes an artifact row, presented
 * files become deliverables, and an MCP tool name becomes a reference of the chat. Paths are made
 * relative to the workspace before they are stored and resolved against it again when the list is
 * sent. Both artifact branches end in emit_artifacts_updated, which reads the rows back from the
 * database.
 */
#include "services/agent/tool_turn/side_effects.h"

#include <exception>
#include <optional>
#include <string>

#include "db/queries.h"
#include "records/run_events.h"
#include "services/agent/preparation/run_preparation.h"
#include "services/agent/run/mcp_tools.h"
#include "services/agent/tool_turn/workspace_paths.h"
#include "services/mcp/tool_bridge.h"
#include "services/tools/present_files.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {
namespace {

std::shared_ptr<log::Logger> agent_log() {
  return log::logger("quenlow::services::agent");
}

// Lets database exceptions through; both callers catch and log them.
void insert_artifact(db::Connection& db, std::string_view chat_id, std::string_view path,
                     std::string_view kind, std::string_view tool_name) {
  db.prepare(
        "INSERT INTO artifacts (id, chat_id, path, kind, tool_name, created_at) "
        "VALUES ($1, $2, $3, $4, $5, datetime('now'))")
      .bind_all(uuid::new_v4(), chat_id, path, kind, tool_name)
      .run();
}

bool has_artifact(const db::Pool& pool, std::string_view chat_id, std::string_view path) {
  try {
    db::ConnectionRef db(pool);
    return db->prepare("SELECT id FROM artifacts WHERE chat_id = $1 AND path = $2 LIMIT 1")
        .bind_all(chat_id, path)
        .fetch_optional([](const db::Row&) { return true; })
        .has_value();
  } catch (const std::exception&) {
    // The caller then tries the insert, whose own failure would be logged.
    return false;  // counts as no row
  }
}

void record_file_artifact(const SideEffectScope& scope, std::string_view tool_name,
                          const tools::WrittenFile& file) {
  const std::string path = relative_to_workspace(file.path, scope.workspace_dir);
  // Without a path relative to the workspace there is neither a row nor an event.
  if (path.empty()) return;
  // An existing row is left untouched, so a file already shown as a deliverable keeps that kind
  // when it is edited later.
  if (!has_artifact(scope.env.pool, scope.chat_id, path)) {
    try {
      db::ConnectionRef db(scope.env.pool);
      insert_artifact(*db, scope.chat_id, path, "file", tool_name);
    } catch (const std::exception& error) {
      agent_log()->warn("Failed to record artifact for chat {}: {}", scope.chat_id, error.what());
    }
  }
  // Sent even when the row was already there or the insert failed, since the call reported a write
  // to the file either way.
  emit_artifacts_updated(scope.env, scope.chat_id, scope.workspace_dir);
}

void record_deliverable(const SideEffectScope& scope, std::string_view path) {
  try {
    db::ConnectionRef db(scope.env.pool);
    // Tries the update first, so a file recorded earlier by a write is promoted in place rather
    // than listed twice. Only when no row changed, as for a file the chat has not recorded yet, is
    // a new one inserted.
    const std::int64_t changed =
        db->prepare(
              "UPDATE artifacts SET kind = 'deliverable', tool_name = 'present_files' "
              "WHERE chat_id = $1 AND path = $2")
            .bind_all(scope.chat_id, path)
            .run();
    if (changed == 0) insert_artifact(*db, scope.chat_id, path, "deliverable", "present_files");
  } catch (const std::exception& error) {
    agent_log()->warn("Failed to record deliverable for chat {}: {}", scope.chat_id, error.what());
  }
}

// The files present_files showed; the entries it refused are no deliverables.
void record_deliverables(const SideEffectScope& scope, const tools::PresentedFiles& files) {
  bool recorded = false;
  for (const std::string& file_path : files.paths) {
    const tools::PresentedFile presented = tools::check_presented_file(file_path);
    // Each path is checked again here because the call's arguments list everything that was asked
    // for, including entries the tool refused.
    if (presented.rejection) continue;
    const std::string path = relative_to_workspace(presented.path, scope.workspace_dir);
    if (path.empty()) continue;
    record_deliverable(scope, path);
    // Marks that a path qualified, not that its row was written: a database failure is caught
    // inside record_deliverable. One event after the loop then covers all files.
    recorded = true;
  }
  if (recorded) emit_artifacts_updated(scope.env, scope.chat_id, scope.workspace_dir);
}

void record_mcp_reference(const SideEffectScope& scope, std::string_view tool_name) {
  if (mcp::record_mcp_reference(scope.env.pool, std::string(scope.chat_id), tool_name)) {
    emit_refs_updated(scope.env, scope.chat_id);
  }
}

}  // namespace

void record_tool_side_effects(const SideEffectScope& scope, const tools::TypedCall& call) {
  // The subject is looked at before the name, so the MCP branch is reached only by calls that name
  // no files. A call that fits none of the three leaves nothing behind.
  if (const auto* file = std::get_if<tools::WrittenFile>(&call.args.subject)) {
    record_file_artifact(scope, call.name, *file);
  } else if (const auto* files = std::get_if<tools::PresentedFiles>(&call.args.subject)) {
    record_deliverables(scope, *files);
  } else if (is_mcp_tool_name(call.name)) {
    record_mcp_reference(scope, call.name);
  }
}

void emit_artifacts_updated(const AgentEnvironment& env, std::string_view chat_id,
                            const std::filesystem::path& workspace_dir) {
  records::ArtifactsUpdatedEvent payload{std::string(chat_id), {}};
  try {
    for (db::Artifact& row : db::queries::list_artifacts(env.pool, chat_id)) {
      // Must be worked out before row.path is moved into the payload below.
      std::string abs_path = resolve_against_workspace(row.path, workspace_dir);
      payload.artifacts.push_back({.abs_path = std::move(abs_path),
                                   .id = std::move(row.id),
                                   .kind = std::move(row.kind),
                                   .path = std::move(row.path),
                                   .tool_name = std::move(row.tool_name)});
    }
  } catch (const std::exception&) {
    // A failure halfway drops the whole event, since the windows would take a partial list for the
    // full one.
    return;
  }
  records::emit(env.emit, payload);
}

}  // namespace quenlow::services::agent
