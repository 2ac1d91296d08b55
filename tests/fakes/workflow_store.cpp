/*
 * Serves list, save and delete requests from one JSON array held in memory. workflow_answer ties a
 * shared store to an operation name through a callback that runs for each request, so responses
 * built on the same store see one another's changes. answer takes the mutex and picks the
 * operation; save relies on that lock being held and takes none itself.
 */
#include "fakes/workflow_store.h"

#include <utility>

namespace quenlow::fakes {
namespace {

ScriptedResponse json_answer(int status, const nlohmann::json& value) {
  return ScriptedResponse::text(status, value.dump(), "application/json");
}

// A missing key or another type gives an empty array, so save stores the text "[]" and not "null".
nlohmann::json list_field(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_array() ? *found : nlohmann::json::array();
}

std::string text_field(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

WorkflowStore::WorkflowStore(nlohmann::json workflows) : workflows_(std::move(workflows)) {
  if (!workflows_.is_array()) workflows_ = nlohmann::json::array();
}

ScriptedResponse WorkflowStore::answer(const std::string& operation,
                                       const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  if (operation == "list") return json_answer(200, workflows_);
  if (operation == "save") return save(request);
  if (operation == "delete") {
    // The id is what follows the last slash: "/a/wf3" gives "wf3". Without a slash, npos + 1 wraps
    // to 0 and the whole path is the id.
    const std::string id = request.path.substr(request.path.rfind('/') + 1);
    for (auto it = workflows_.begin(); it != workflows_.end(); ++it) {
      if (it->value("id", "") == id) {
        // Erasing invalidates the iterator, so the loop has to end here.
        workflows_.erase(it);
        return json_answer(200, {{"ok", true}});
      }
    }
    return json_answer(404, {{"error", "工作流不存在"}});
  }
  return json_answer(500, {{"error", "unknown workflow operation " + operation}});
}

ScriptedResponse WorkflowStore::save(const RecordedRequest& request) {
  if (!request.json || !request.json->is_object()) {
    return json_answer(400, {{"error", "body is not a JSON object"}});
  }
  const nlohmann::json& body = *request.json;
  std::string id = text_field(body, "id");
  if (id.empty()) id = "wf" + std::to_string(++saved_);
  nlohmann::json stored = {{"id", id},
                           {"name", text_field(body, "name")},
                           {"description", text_field(body, "description")},
                           {"status", "idle"},
                           {"nodesJson", list_field(body, "nodes").dump()},
                           {"edgesJson", list_field(body, "edges").dump()}};
  bool replaced = false;
  // The loop runs on after a match, so stored is copied here and moved only when nothing matched.
  for (auto& workflow : workflows_) {
    if (workflow.value("id", "") == id) {
      workflow = stored;
      replaced = true;
    }
  }
  if (!replaced) workflows_.push_back(std::move(stored));
  return json_answer(200, {{"id", id}});
}

ScriptedResponse workflow_answer(std::shared_ptr<WorkflowStore> store, std::string operation,
                                 ScriptedResponse base) {
  base.respond = [store = std::move(store), operation = std::move(operation),
                  headers = base.headers](const RecordedRequest& request) {
    ScriptedResponse answer = store->answer(operation, request);
    for (const auto& header : headers) {
      // json_answer already passes its own content type, so the base's is left out.
      if (header.first != "Content-Type") answer.headers.push_back(header);
    }
    return answer;
  };
  return base;
}

}  // namespace quenlow::fakes
