// The TodoWrite tool's event: the chat's new to-do list, sent to every window after the commit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::services::tools {

// One item as written, with the kept dependency ids.
struct WrittenTodo {
  std::string content;
  std::vector<std::string> depends_on;
  std::string id;
  std::string status;

  // Keys in byte order, as the back end writes objects it builds.
  static constexpr auto json_record() {
    return json::record("WrittenTodo", json::field("content", &WrittenTodo::content),
                        json::field("depends_on", &WrittenTodo::depends_on),
                        json::field("id", &WrittenTodo::id),
                        json::field("status", &WrittenTodo::status));
  }
};

struct TodosUpdated {
  static constexpr std::string_view kEvent = "agent:todos_updated";

  std::string chat_id;
  std::vector<WrittenTodo> todos;

  static constexpr auto json_record() {
    return json::record("TodosUpdated", json::field("chat_id", &TodosUpdated::chat_id),
                        json::field("todos", &TodosUpdated::todos));
  }
};

}  // namespace quenlow::services::tools
