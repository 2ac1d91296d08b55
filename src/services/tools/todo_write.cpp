/*
 * Replaces a chat's stored to-do list with the one the model sends, then announces it. Items pass
 * one by one through normalise, which settles ids and defaults, and are inserted in the same
 * transaction that deleted the old rows. The normalised items are gathered along the way, so the
 * event carries what was stored rather than what was sent. It goes out only after the commit.
 */
#include <fmt/format.h>

#include <optional>
#include <set>

#include "db/connection.h"
#include "db/error.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/json/io.h"
#include "support/json/lookup.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kInsertTodo =
    "INSERT INTO todos (id, chat_id, content, status, depends_on, created_at) VALUES ($1, $2, $3, "
    "$4, $5, datetime('now'))";

// Offered to the model in the schema; normalise copies a given status without comparing it to this
// list.
constexpr std::string_view kStatuses[] = {"pending",   "in_progress",          "completed",
                                          "cancelled", "pending_confirmation", "blocked_by"};

// One todo as the model gives it; a member of another type counts as absent.
struct TodoItemArgs {
  std::string id;
  std::string content;
  std::optional<std::string> status;
  std::vector<std::optional<std::string>> depends_on;  // the texts among the ids

  static constexpr auto json_record() {
    return json::record(
        "TodoItemArgs",
        json::field("id", &TodoItemArgs::id, json::kLenient)
            .describe("Unique identifier for the todo item")
            .required(),
        json::field("content", &TodoItemArgs::content, json::kLenient)
            .describe("The task description")
            .required(),
        json::field("status", &TodoItemArgs::status, json::kLenient)
            .describe("Current status of the task. pending_confirmation: awaiting user "
                      "confirmation before execution; blocked_by: execution blocked by "
                      "unfinished dependency tasks (see depends_on).")
            .required()
            .one_of(kStatuses),
        json::field("depends_on", &TodoItemArgs::depends_on, json::kLenient)
            .describe("Optional: ids of todos that must be completed before this task can start "
                      "(task dependency chain). Used together with blocked_by status."));
  }
};

struct TodoWriteArgs {
  std::vector<TodoItemArgs> todos;

  static constexpr auto json_record() {
    return json::record(
        "TodoWriteArgs",
        json::field("todos", &TodoWriteArgs::todos)
            .describe("The complete list of todos. This replaces the entire todo list.")
            .required("todos is required"));
  }
};

// The item's own id when it is a new non-empty text, else the first free "todo-{n}" from the
// number of ids taken so far.
std::string take_id(const TodoItemArgs& item, std::set<std::string>& taken) {
  if (!item.id.empty() && taken.insert(item.id).second) return item.id;
  for (std::size_t n = taken.size() + 1;; ++n) {
    std::string id = fmt::format("todo-{}", n);
    if (taken.insert(id).second) return id;
  }
}

records::WrittenTodo normalise(const TodoItemArgs& item, std::set<std::string>& taken) {
  records::WrittenTodo todo;
  todo.id = take_id(item, taken);
  todo.content = item.content;
  todo.status = item.status.value_or("pending");
  for (const std::optional<std::string>& dependency : item.depends_on) {
    // An element that was not a text is an empty optional and is dropped; the others keep their
    // order.
    if (dependency) todo.depends_on.push_back(*dependency);
  }
  return todo;
}

constexpr std::string_view kTodoWriteDescription =
    "Creates or updates a todo list for tracking task progress. Use this for any task "
    "involving multiple steps or tool calls.";

std::string todo_write(const TodoWriteArgs& args, const ToolContext& context) {
  const std::vector<TodoItemArgs>* items = &args.todos;

  records::TodosUpdated written{context.chat_id, {}};
  {
    // Optionals let both objects be built inside the try yet live on after it. The transaction is
    // declared second so that it is destroyed first, while the lease still exists; both are gone
    // before the event is emitted.
    std::optional<db::Lease> lease;
    std::optional<db::Transaction> transaction;
    try {
      lease.emplace(context.pool.acquire());
      transaction.emplace(**lease);
    } catch (const db::Error& error) {
      throw ToolError(fmt::format("Failed to begin transaction: {}", error.what()));
    }
    try {
      (*lease)->prepare("DELETE FROM todos WHERE chat_id = $1").bind_all(context.chat_id).run();
    } catch (const db::Error& error) {
      throw ToolError(fmt::format("Failed to clear todos: {}", error.what()));
    }
    // Starts empty on each call, so ids are kept apart within this list only, not against earlier
    // ones.
    std::set<std::string> taken;
    for (const TodoItemArgs& item : *items) {
      records::WrittenTodo todo = normalise(item, taken);
      try {
        (*lease)
            ->prepare(kInsertTodo)
            .bind_all(todo.id, context.chat_id, todo.content, todo.status,
                      json::write(todo.depends_on))
            .run();
      } catch (const db::Error& error) {
        throw ToolError(fmt::format("Failed to insert todo: {}", error.what()));
      }
      // Moved only after the insert, which still needed the fields.
      written.todos.push_back(std::move(todo));
    }
    try {
      // A ToolError thrown above leaves the block before this point, so a failed insert never
      // commits a half-written list.
      transaction->commit();
    } catch (const db::Error& error) {
      throw ToolError(fmt::format("Failed to commit todos: {}", error.what()));
    }
  }
  records::emit(context, written);
  return fmt::format("Updated {} todos.", written.todos.size());
}

}  // namespace

constinit const Tool kTodoWriteTool =
    tool<&todo_write>("TodoWrite", kTodoWriteDescription, kWrites);

}  // namespace quenlow::services::tools
