// `Agent`: one row of `agents` (an agent persona).
#pragma once

#include <string>

#include "support/json/record.h"

namespace quenlow::db {

// The members alone do not reach the JSON: both writers go through json_record, so a new member
// stays out of the output until it is listed there too.
struct Agent {
  std::string id;
  std::string name;
  std::string description;
  std::string avatar;
  std::string system_prompt;
  std::string style_preset;
  std::string style_prompt;
  bool memory_enabled = false;
  bool auto_reflect = false;
  std::string default_model;  // a model id or ""
  bool is_builtin = false;
  std::string created_at;
  std::string updated_at;

  void serialize(std::string& out) const;
  std::string to_json_text() const;

  // Ties each JSON key to its member. Unlike the list in Chat, no field here is marked
  // kMayLackColumn, and the texts are plain strings, so this type cannot tell an absent text from
  // an empty one.
  static constexpr auto json_record() {
    using json::field;
    return json::record(
        "Agent", field("id", &Agent::id), field("name", &Agent::name),
        field("description", &Agent::description), field("avatar", &Agent::avatar),
        field("system_prompt", &Agent::system_prompt), field("style_preset", &Agent::style_preset),
        field("style_prompt", &Agent::style_prompt),
        field("memory_enabled", &Agent::memory_enabled),
        field("auto_reflect", &Agent::auto_reflect), field("default_model", &Agent::default_model),
        field("is_builtin", &Agent::is_builtin), field("created_at", &Agent::created_at),
        field("updated_at", &Agent::updated_at));
  }
};

}  // namespace quenlow::db
