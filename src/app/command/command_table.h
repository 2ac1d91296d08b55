// How a command is declared: its name, whether it answers on the delivering thread, its
// parameters in declaration order and its body.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quenlow::app {

class Invocation;

// The value kinds an argument may have.
enum class ArgKind {
  kText,
  kOptText,
  kBool,
  kOptBool,
  kU16,
  kOptU32,
  kOptU64,
  kJson,
  kOptJsonList,
  kOptModelPrefs,
  kOptQuestOptions,
};

// The shared state objects a command may take, with the parameter name each is known by.
enum class StateKind {
  kPool,            // "pool": the database pool
  kManager,         // "manager": McpManager
  kServerConfig,    // "serverConfig": the account session
  kScheduler,       // "scheduler": SchedulerState
  kKnowledge,       // "state": KnowledgeState
  kArtifactViewer,  // "state": ArtifactViewerState
  kMdEditor,        // "state": MdEditorState
};

struct Param {
  enum class Sort { kArg, kState, kApp };
  Sort sort;
  std::string_view key;  // the camelCase argument key, or the state parameter's name
  ArgKind kind = ArgKind::kText;
  StateKind state = StateKind::kPool;
};

constexpr Param arg(std::string_view key, ArgKind kind) {
  return {Param::Sort::kArg, key, kind, StateKind::kPool};
}
constexpr std::string_view state_param_name(StateKind state) {
  switch (state) {
    case StateKind::kPool:
      return "pool";
    case StateKind::kManager:
      return "manager";
    case StateKind::kServerConfig:
      return "serverConfig";
    case StateKind::kScheduler:
      return "scheduler";
    default:
      return "state";
  }
}
constexpr Param state(StateKind state) {
  return {Param::Sort::kState, state_param_name(state), ArgKind::kText, state};
}
constexpr Param app_param() {
  return {Param::Sort::kApp, "app", ArgKind::kText, StateKind::kPool};
}

enum class Mode {
  kSync,   // runs on the delivering thread and answers before the dispatcher returns
  kAsync,  // runs as one detached task
};

// A command body: reads its parameters from the invocation and answers compact JSON text, or
// throws; the exception's text becomes the call's error. Bodies of asynchronous commands run on
// a task thread, synchronous ones on the delivering thread.
using Body = std::string (*)(Invocation& invocation);

struct CommandSpec {
  std::string_view name;
  Mode mode;
  std::span<const Param> params;  // in declaration order
  Body body;                      // nullptr while the owning subsystem is not built
};

}  // namespace quenlow::app
