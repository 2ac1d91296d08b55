// The account server's workflow service kept in memory, for the workflow page's tests: a save
// stores the workflow as the server lists it (nodes and edges as JSON texts) and answers its id,
// the list answers every stored workflow, a delete removes one.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/recorded_request.h"
#include "fakes/script.h"

namespace quenlow::fakes {

class WorkflowStore {
 public:
  // `workflows`: the list the store starts with.
  explicit WorkflowStore(nlohmann::json workflows = nlohmann::json::array());

  // The answer of `operation` ("list", "save" or "delete") to `request`.
  ScriptedResponse answer(const std::string& operation, const RecordedRequest& request);

 private:
  ScriptedResponse save(const RecordedRequest& request);

  std::mutex mutex_;
  nlohmann::json workflows_;
  int saved_ = 0;
};

// A response made by `store` for `operation`, with `base`'s headers.
ScriptedResponse workflow_answer(std::shared_ptr<WorkflowStore> store, std::string operation,
                                 ScriptedResponse base);

}  // namespace quenlow::fakes
