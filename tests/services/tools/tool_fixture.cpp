/*
 * Builds the context that tools run in and records the events they emit. The constructor creates
 * the database and one chat in the temp folder and points both forms of the emitter at record().
 * Tools then run through the registry or directly, on the same context_, so a test's change to it
 * affects later calls.
 */
#include "services/tools/tool_fixture.h"

#include "db/init/init_db.h"
#include "db/queries.h"

namespace quenlow::services::tools::testing {

// Members initialise in the header's order: folder, pool, chat, then context, each using the ones
// before. The mutex and event lists come after context_, so nothing may emit until construction
// ends.
ToolTest::ToolTest()
    : pool_(db::init::init_db(dir_.path() / "data")),
      chat_id_(db::queries::create_chat(pool_, std::nullopt, std::nullopt, std::nullopt).id),
      context_{
          .app = {.emit = records::EventEmitter(
                      [this](std::string_view name, std::string_view payload) {
                        record(name, std::span<const std::string_view>(&payload, 1));
                      },
                      [this](std::string_view name, std::span<const std::string_view> payloads) {
                        record(name, payloads);
                      }),
                  .data_dir = dir_.path() / "data"},
          .chat_id = chat_id_,
          .workspace_dir = dir_.path() / "workspace",
          .pool = pool_,
          .image_cache = std::make_shared<LoadedImageCache>()} {}

ToolResult ToolTest::call(std::string_view name, const nlohmann::json& args) {
  return execute_builtin_tool(registry_, name, args, context_);
}

ToolResult ToolTest::run_tool(const Tool& tool, const nlohmann::json& args) {
  return tool.execute(args, context_);
}

std::vector<SentEvent> ToolTest::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::size_t> ToolTest::sendings() const {
  std::lock_guard lock(mutex_);
  return sendings_;
}

void ToolTest::record(std::string_view name, std::span<const std::string_view> payloads) {
  std::lock_guard lock(mutex_);
  for (std::string_view payload : payloads)
    events_.push_back({std::string(name), std::string(payload)});
  sendings_.push_back(payloads.size());
}

}  // namespace quenlow::services::tools::testing
