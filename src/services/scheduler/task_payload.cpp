/*
 * Reads a task's JSON payload into a plain struct and builds the text of a run from it. A member
 * that is missing or of the wrong type is dropped without an error, so a damaged payload still
 * gives a usable struct.
 */
#include "services/scheduler/task_payload.h"

#include <nlohmann/json.hpp>

#include "support/json/lookup.h"

namespace quenlow::services::scheduler {
namespace {

std::optional<std::string> string_member(const json::Value& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::vector<std::string> array_member(const json::Value& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return {};
  return json::string_elements(*found);
}

}  // namespace

TaskPayload read_task_payload(const json::Value& payload) {
  TaskPayload out;
  if (!payload.is_object()) return out;
  // An absent message collapses to empty text, while model and work_dir stay distinguishable from
  // an empty string.
  out.message = string_member(payload, "message").value_or("");
  out.model = string_member(payload, "model");
  out.work_dir = string_member(payload, "workDir");
  out.context_files = array_member(payload, "contextFiles");
  out.context_dirs = array_member(payload, "contextDirs");
  return out;
}

// One file a.txt, one folder src and the message Go give three lines: @[file:a.txt], @[folder:src]
// and Go. Paths are inserted without escaping.
std::string run_text(const TaskPayload& payload) {
  std::string text;
  for (const auto& file : payload.context_files) text += "@[file:" + file + "]\n";
  for (const auto& dir : payload.context_dirs) text += "@[folder:" + dir + "]\n";
  text += payload.message;
  return text;
}

}  // namespace quenlow::services::scheduler
