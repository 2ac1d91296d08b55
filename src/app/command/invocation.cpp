#include "app/command/invocation.h"

#include "app/command/app.h"
#include "app/state/artifact_viewer_state.h"
#include "app/state/knowledge_state.h"
#include "app/state/mcp_manager.h"
#include "app/state/md_editor_state.h"
#include "app/state/scheduler_state.h"
#include "db/pool.h"
#include "host/call.h"
#include "services/account/account_session.h"
#include "support/json/json.h"

namespace quenlow::app {

namespace {

[[noreturn]] void refuse(std::string_view key, std::string_view command, std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  throw RefusedCall(text);
}

bool is_optional(ArgKind kind) {
  switch (kind) {
    case ArgKind::kText:
    case ArgKind::kBool:
    case ArgKind::kU16:
    case ArgKind::kJson:
      return false;
    default:
      return true;
  }
}

// The kind's none, for an optional argument whose key is absent.
Invocation::Value none_of(ArgKind kind) {
  switch (kind) {
    case ArgKind::kOptText:
      return std::optional<std::string>();
    case ArgKind::kOptBool:
      return std::optional<bool>();
    case ArgKind::kOptU32:
      return std::optional<std::uint32_t>();
    case ArgKind::kOptU64:
      return std::optional<std::uint64_t>();
    case ArgKind::kOptJsonList:
      return std::shared_ptr<const Invocation::JsonList>();
    case ArgKind::kOptModelPrefs:
      return std::optional<records::ModelPrefs>();
    default:
      return std::optional<records::QuestOptions>();
  }
}

// Converts a present value by the kind's rules; throws json::Error with the reader's text.
Invocation::Value convert(ArgKind kind, const json::Value& value) {
  switch (kind) {
    case ArgKind::kText:
      return json::from_value<std::string>(value);
    case ArgKind::kOptText:
      return json::from_value<std::optional<std::string>>(value);
    case ArgKind::kBool:
      return json::from_value<bool>(value);
    case ArgKind::kOptBool:
      return json::from_value<std::optional<bool>>(value);
    case ArgKind::kU16:
      return json::from_value<std::uint16_t>(value);
    case ArgKind::kOptU32:
      return json::from_value<std::optional<std::uint32_t>>(value);
    case ArgKind::kOptU64:
      return json::from_value<std::optional<std::uint64_t>>(value);
    case ArgKind::kJson:
      return std::make_shared<const json::Value>(value);
    case ArgKind::kOptJsonList: {
      auto list = json::from_value<std::optional<Invocation::JsonList>>(value);
      if (!list) return std::shared_ptr<const Invocation::JsonList>();
      return std::make_shared<const Invocation::JsonList>(std::move(*list));
    }
    case ArgKind::kOptModelPrefs:
      return json::from_value<std::optional<records::ModelPrefs>>(value);
    case ArgKind::kOptQuestOptions:
      return json::from_value<std::optional<records::QuestOptions>>(value);
  }
  return std::monostate();
}

template <class T>
std::shared_ptr<void> lookup(const App& app, std::type_index& type) {
  type = std::type_index(typeid(T));
  return app.state<T>();
}

std::shared_ptr<void> lookup_state(const App& app, StateKind kind, std::type_index& type) {
  switch (kind) {
    case StateKind::kPool:
      return lookup<db::Pool>(app, type);
    case StateKind::kManager:
      return lookup<McpManager>(app, type);
    case StateKind::kServerConfig:
      return lookup<services::account::AccountSession>(app, type);
    case StateKind::kScheduler:
      return lookup<SchedulerState>(app, type);
    case StateKind::kKnowledge:
      return lookup<KnowledgeState>(app, type);
    case StateKind::kArtifactViewer:
      return lookup<ArtifactViewerState>(app, type);
    case StateKind::kMdEditor:
      return lookup<MdEditorState>(app, type);
  }
  return nullptr;
}

}  // namespace

Invocation Invocation::extract(App& app, const CommandSpec& spec, const host::Payload& payload) {
  Invocation invocation(app, spec.name);
  const json::Value* object = payload.json_value();
  for (const Param& param : spec.params) {
    if (param.sort == Param::Sort::kApp) continue;
    if (param.sort == Param::Sort::kState) {
      std::type_index type = typeid(void);
      auto object_ptr = lookup_state(app, param.state, type);
      if (!object_ptr) {
        throw RefusedCall("state `" + std::string(param.key) + "` of command `" +
                          std::string(spec.name) + "` is not registered");
      }
      invocation.states_.push_back({type, std::move(object_ptr)});
      continue;
    }
    if (!object) {
      refuse(param.key, spec.name,
             "command " + std::string(spec.name) + " expected a value for key " +
                 std::string(param.key) + " but the IPC call used a bytes payload");
    }
    const json::Value* value = nullptr;
    if (object->is_object()) {
      auto found = object->find(param.key);
      if (found != object->end()) value = &*found;
    }
    if (!value) {
      if (!is_optional(param.kind)) {
        refuse(param.key, spec.name,
               "command " + std::string(spec.name) + " missing required key " +
                   std::string(param.key));
      }
      invocation.args_.emplace_back(param.key, none_of(param.kind));
      continue;
    }
    try {
      invocation.args_.emplace_back(param.key, convert(param.kind, *value));
    } catch (const json::Error& error) {
      refuse(param.key, spec.name, error.what());
    }
  }
  return invocation;
}

template <class T>
const T& Invocation::get(std::string_view key) const {
  for (const auto& [name, value] : args_) {
    if (name != key) continue;
    if (const T* held = std::get_if<T>(&value)) return *held;
    break;
  }
  throw UndeclaredParam("command " + std::string(command_) + " reads argument " + std::string(key) +
                        " that it does not declare with this kind");
}

const std::string& Invocation::text(std::string_view key) const {
  return get<std::string>(key);
}

const std::optional<std::string>& Invocation::opt_text(std::string_view key) const {
  return get<std::optional<std::string>>(key);
}

bool Invocation::boolean(std::string_view key) const {
  return get<bool>(key);
}

std::optional<bool> Invocation::opt_bool(std::string_view key) const {
  return get<std::optional<bool>>(key);
}

std::uint16_t Invocation::u16(std::string_view key) const {
  return get<std::uint16_t>(key);
}

std::optional<std::uint32_t> Invocation::opt_u32(std::string_view key) const {
  return get<std::optional<std::uint32_t>>(key);
}

std::optional<std::uint64_t> Invocation::opt_u64(std::string_view key) const {
  return get<std::optional<std::uint64_t>>(key);
}

const nlohmann::json& Invocation::json(std::string_view key) const {
  return *get<std::shared_ptr<const nlohmann::json>>(key);
}

const Invocation::JsonList* Invocation::opt_json_list(std::string_view key) const {
  return get<std::shared_ptr<const JsonList>>(key).get();
}

const std::optional<records::ModelPrefs>& Invocation::opt_model_prefs(std::string_view key) const {
  return get<std::optional<records::ModelPrefs>>(key);
}

const std::optional<records::QuestOptions>& Invocation::opt_quest_options(
    std::string_view key) const {
  return get<std::optional<records::QuestOptions>>(key);
}

}  // namespace quenlow::app
