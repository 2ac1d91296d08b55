#include "services/tools/todo_write.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "db/connection.h"
#include "db/error.h"
#include "records/event_sink.h"
#include "services/tools/schema.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/json/io.h"
#include "support/json/lookup.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kInsertTodo =
    "INSERT INTO todos (id, chat_id, content, status, depends_on, created_at) VALUES ($1, $2, $3, "
    "$4, $5, datetime('now'))";

// The item's own id when it is a new non-empty text, else the first free "todo-{n}" from the
// number of ids taken so far.
std::string take_id(const json::Value& item, std::set<std::string>& taken) {
  const std::string* own = json::find_string(item, "id");
  if (own && !own->empty() && taken.insert(*own).second) return *own;
  for (std::size_t n = taken.size() + 1;; ++n) {
    std::string id = fmt::format("todo-{}", n);
    if (taken.insert(id).second) return id;
  }
}

WrittenTodo normalise(const json::Value& item, std::set<std::string>& taken) {
  WrittenTodo todo;
  todo.id = take_id(item, taken);
  const std::string* content = json::find_string(item, "content");
  todo.content = content ? *content : std::string();
  const std::string* status = json::find_string(item, "status");
  todo.status = status ? *status : std::string("pending");
  if (const json::Value* depends_on = json::find_member(item, "depends_on");
      depends_on && depends_on->is_array()) {
    for (const json::Value& dependency : *depends_on) {
      if (dependency.is_string()) todo.depends_on.push_back(dependency.get<std::string>());
    }
  }
  return todo;
}

class TodoWriteTool final : public Tool {
 public:
  std::string_view name() const override { return "TodoWrite"; }
  std::string_view description() const override {
    return "Creates or updates a todo list for tracking task progress. Use this for any task "
           "involving multiple steps or tool calls.";
  }
  json::Value input_schema() const override {
    json::Value status = property(
        "string",
        "Current status of the task. pending_confirmation: awaiting user confirmation before "
        "execution; blocked_by: execution blocked by unfinished dependency tasks (see "
        "depends_on).");
    status["enum"] = {"pending",   "in_progress",          "completed",
                      "cancelled", "pending_confirmation", "blocked_by"};
    json::Value depends_on =
        property("array",
                 "Optional: ids of todos that must be completed before this task can start (task "
                 "dependency chain). Used together with blocked_by status.");
    depends_on["items"] = {{"type", "string"}};
    json::Value item =
        object_schema({{"id", property("string", "Unique identifier for the todo item")},
                       {"content", property("string", "The task description")},
                       {"status", std::move(status)},
                       {"depends_on", std::move(depends_on)}},
                      {"id", "content", "status"});
    json::Value todos =
        property("array", "The complete list of todos. This replaces the entire todo list.");
    todos["items"] = std::move(item);
    return object_schema({{"todos", std::move(todos)}}, {"todos"});
  }
  bool is_read_only() const override { return false; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const json::Value* items = json::find_member(args, "todos");
    if (items == nullptr || !items->is_array()) throw ToolError("todos is required");

    TodosUpdated written{context.chat_id, {}};
    {
      std::optional<db::Lease> lease;
      std::optional<db::Transaction> transaction;
      try {
        lease.emplace(context.pool.acquire());
        transaction.emplace(**lease);
      } catch (const db::Error& error) {
        throw ToolError(fmt::format("Failed to begin transaction: {}", error.what()));
      }
      try {
        (*lease)->prepare("DELETE FROM todos WHERE chat_id = $1").bind("$1", context.chat_id).run();
      } catch (const db::Error& error) {
        throw ToolError(fmt::format("Failed to clear todos: {}", error.what()));
      }
      std::set<std::string> taken;
      for (const json::Value& item : *items) {
        WrittenTodo todo = normalise(item, taken);
        try {
          (*lease)
              ->prepare(kInsertTodo)
              .bind("$1", todo.id)
              .bind("$2", context.chat_id)
              .bind("$3", todo.content)
              .bind("$4", todo.status)
              .bind("$5", json::write(todo.depends_on))
              .run();
        } catch (const db::Error& error) {
          throw ToolError(fmt::format("Failed to insert todo: {}", error.what()));
        }
        written.todos.push_back(std::move(todo));
      }
      try {
        transaction->commit();
      } catch (const db::Error& error) {
        throw ToolError(fmt::format("Failed to commit todos: {}", error.what()));
      }
    }
    records::emit(context, written);
    return fmt::format("Updated {} todos.", written.todos.size());
  }
};

}  // namespace

const Tool& todo_write_tool() {
  static const TodoWriteTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
