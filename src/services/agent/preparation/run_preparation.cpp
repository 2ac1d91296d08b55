/*
 * Builds a run's system prompt and does the chat-side work that goes with it. run_system_prompt
 * takes the options' prompt or lets base_prompt gather awareness, memory and skill lines, then
 * adds the mode blocks. On the way base_prompt announces a memory recall as a tool call and leaves
 * it in the RunState, where before_first_iteration picks it up for the answer, so the prompt has
 * to be built first. Exceptions from reading skills or references are swallowed here: they cost
 * the run some text or an event, not its start.
 */
#include "services/agent/preparation/run_preparation.h"

#include <exception>
#include <utility>
#include <vector>

#include "db/queries.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/agent/preparation/mode_blocks.h"
#include "services/agent/preparation/skill_lines.h"
#include "services/agent/run/awareness_bundle.h"
#include "services/agent/run/memory_recall.h"
#include "services/prompt/system_prompt.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const SkillSource> skill_source(const AgentEnvironment& env) {
  return env.skills ? env.skills : folder_skill_source();
}

std::shared_ptr<const KnowledgeSource> knowledge_source(const AgentEnvironment& env) {
  return env.knowledge ? env.knowledge : catalogue_knowledge_source();
}

// Both events carry one id, which ties the result to its call; the recall's text serves as
// arguments and result alike.
void announce(RunState& run, const MemoryRecall& recall) {
  const std::string id = uuid::new_v4();
  records::emit(run, records::ToolCallEvent{.arguments = recall.text,
                                            .chat_id = run.chat_id(),
                                            .started_at = std::nullopt,
                                            .tool_call_id = id,
                                            .tool_name = recall.title});
  records::emit(run, records::ToolResultEvent{.chat_id = run.chat_id(),
                                              .error = false,
                                              .result = recall.text,
                                              .tool_call_id = id,
                                              .tool_name = recall.title});
}

// The two sources are read in separate try blocks, so a failure in one keeps the lines of the
// other. The installed lines are built in their own vector first, which leaves the workspace's
// lines untouched when that step throws.
std::vector<std::string> skill_lines(RunState& run) {
  const AgentEnvironment& env = run.env();
  const std::shared_ptr<const SkillSource> source = skill_source(env);
  std::vector<std::string> lines;
  try {
    lines = workspace_skill_lines(*source, run.input().workspace_dir);
  } catch (const std::exception&) {
    // The workspace's skills are left out.
  }
  if (!env.data_dir) return lines;
  run.trace("run_agent_loop pre list_installed_skills");
  try {
    std::vector<std::string> installed = installed_skill_lines(
        source->installed_skills(*env.data_dir), run.options().workspace_mode);
    lines.insert(lines.end(), std::make_move_iterator(installed.begin()),
                 std::make_move_iterator(installed.end()));
  } catch (const std::exception&) {
    // The installed skills are left out.
  }
  return lines;
}

std::string base_prompt(RunState& run) {
  const AgentEnvironment& env = run.env();
  const fs::path& workspace = run.input().workspace_dir;
  run.trace("run_agent_loop pre awareness/memory");
  AwarenessBundle bundle =
      load_awareness_bundle(env.data_dir, env.pool, run.options().agent_id, workspace);
  run.trace("run_agent_loop post awareness/memory");
  if (std::optional<MemoryRecall> recall = memory_recall_notice(bundle)) {
    // The events read the recall, so they go out before it is moved into the run.
    announce(run, *recall);
    run.set_memory_recall(std::move(*recall));
  }
  const std::vector<std::string> lines = skill_lines(run);
  // Noted now because the bundle is moved away while the prompt is built, and the code branch
  // below still needs the answer.
  const bool has_memory = bundle.memory.has_value();
  std::string prompt =
      prompt::build_system_prompt(workspace, lines, prompt_context(std::move(bundle)));
  run.trace("run_agent_loop system prompt built");
  if (run.options().workspace_mode == "code") {
    // The row is added before the list is read, so the event already holds the memory reference.
    if (has_memory) {
      try {
        db::queries::add_agent_ref(env.pool, run.chat_id(), "memory", "memory.md");
      } catch (const std::exception&) {
        // The list is still sent.
      }
    }
    emit_refs_updated(env, run.chat_id());
  }
  return prompt;
}

}  // namespace

std::string run_system_prompt(RunState& run) {
  // A prompt given in the options skips base_prompt entirely: no recall events, no skill lines and
  // no memory reference, though the mode blocks are still added.
  std::string prompt =
      run.options().system_prompt.empty() ? base_prompt(run) : run.options().system_prompt;
  // The temporary shared_ptr lives until the call returns, which keeps the dereferenced source
  // valid even when it was created just for this call.
  append_mode_blocks(prompt, run.options(), run.input().workspace_dir,
                     *knowledge_source(run.env()));
  return prompt;
}

void before_first_iteration(RunState& run) {
  if (const std::optional<MemoryRecall>& recall = run.memory_recall()) {
    run.answer().add_part(
        records::StoredToolUse{recall->text, false, recall->title, recall->text, uuid::new_v4()});
  }
  const std::string& mode = run.options().workspace_mode;
  const AgentEnvironment& env = run.env();
  // Calling an empty std::function throws, so both callbacks are checked before either is used.
  if ((mode != "quest" && mode != "code") || !env.index_workspace || !env.spawn) return;
  // The task owns copies of the callback and the folder, because it may outlive the run and must
  // not refer to its state.
  env.spawn([index = env.index_workspace, folder = run.input().workspace_dir] {
    try {
      index(folder);
    } catch (...) {
      // Dropped without a log line, failures included, as every background task of a run.
    }
  });
}

void emit_refs_updated(const AgentEnvironment& env, std::string_view chat_id) {
  // The event is filled completely before it is sent, so a read that fails never shows the windows
  // a partial or falsely empty list.
  records::RefsUpdatedEvent event{std::string(chat_id), {}};
  try {
    for (db::AgentRef& row : db::queries::list_agent_refs(env.pool, chat_id)) {
      event.refs.push_back({std::move(row.kind), std::move(row.name)});
    }
  } catch (const std::exception&) {
    return;
  }
  records::emit(env.emit, event);
}

}  // namespace quenlow::services::agent
