/*
 * Gates a generation behind a folder check and a single claim on the shared state, then carries
 * that claim into a background task. Refusals are thrown to the caller, while the outcome of a
 * task that did start travels as a closing progress event.
 */
#include "services/knowledge/generation_task.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "support/text/trim.h"

namespace quenlow::services::knowledge {

void start_knowledge_generation(const KnowledgeEnvironment& env, KnowledgeState& state,
                                std::string_view workspace, const SpawnTask& spawn) {
  std::string folder(text::trim(workspace));
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    throw Error(std::string(kNoWorkspaceError));
  }
  std::optional<KnowledgeState::Claim> claim = state.try_claim();
  if (!claim) throw Error(std::string(kAlreadyRunningError));
  // A task is copyable, a claim is not: the task shares it and hands it over when it runs.
  auto held = std::make_shared<std::optional<KnowledgeState::Claim>>(std::move(claim));
  // The claim is moved out of `held` on the run, so the task may run only once even though it can
  // be copied.
  const bool started = spawn([env, held, folder = std::move(folder)] {
    knowledge_generation_task(env, std::move(**held), folder);
  });
  // Unwinding drops `held`, so a spawn that kept no copy of the task leaves the flag free for the
  // next attempt.
  if (!started) throw Error("the background task could not be started");
}

void knowledge_generation_task(const KnowledgeEnvironment& env, KnowledgeState::Claim claim,
                               const std::string& workspace) {
  // Having a value is what marks success; an empty failure text still closes as an error.
  std::optional<std::string> message;
  std::string failure;
  try {
    message = generate_knowledge_base(env, workspace);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown error";
  }
  { const KnowledgeState::Claim released = std::move(claim); }
  if (message) {
    emit_knowledge_progress(env.emit, "done", 100, *message, true);
  } else {
    emit_knowledge_progress(env.emit, "error", 0, failure, true);
  }
}

}  // namespace quenlow::services::knowledge
