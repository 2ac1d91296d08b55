// The surroundings of one tool call in the tool tests: a temp folder with its own database and
// one chat, a context built on them, and a recorder of the events the call sends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "db/pool.h"
#include "db/test_support.h"
#include "services/tools/registry.h"
#include "services/tools/tool_context.h"

namespace quenlow::services::tools::testing {

struct SentEvent {
  std::string name;
  std::string payload;
};

class ToolTest : public ::testing::Test {
 protected:
  ToolTest();

  // Runs the registry tool `name` through execute_builtin_tool.
  ToolResult call(std::string_view name, const nlohmann::json& args);
  // Runs the tool object itself (no result cap).
  ToolResult run_tool(const Tool& tool, const nlohmann::json& args);

  std::vector<SentEvent> events() const;
  // How many events each sending carried, in order: 1 for one sent alone, more for the events
  // of one read sent in one go.
  std::vector<std::size_t> sendings() const;
  // A path inside the temp folder.
  std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }

  db::testing::TempDir dir_;
  db::Pool pool_;
  std::string chat_id_;
  ToolRegistry registry_ = builtin_tools();
  ToolContext context_;

 private:
  void record(std::string_view name, std::span<const std::string_view> payloads);

  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
  std::vector<std::size_t> sendings_;
};

}  // namespace quenlow::services::tools::testing
