// The tool definitions the model is offered, byte for byte: names, read-only flags,
// descriptions and argument schemas of every built-in tool, against the golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "services/tools/registry.h"
#include "support/json/json.h"

namespace quenlow::services::tools {
namespace {

// One line a tool: {"name","read_only","description","parameters"} in compact JSON. The project's
// JSON is named in full: the suite's other files mean nlohmann::json by `json`.
std::string offered_definitions() {
  std::string out;
  for (const ToolDefinition& definition : tool_definitions(builtin_tools())) {
    const quenlow::json::Value line = {{"name", definition.name},
                                       {"read_only", definition.read_only},
                                       {"description", definition.description},
                                       {"parameters", definition.parameters}};
    out += quenlow::json::dump(line) + "\n";
  }
  return out;
}

TEST(ToolSchemas, AreTheGoldenBytes) {
  std::ifstream file(QUENLOW_TOOL_SCHEMAS_GOLDEN, std::ios::binary);
  ASSERT_TRUE(file) << QUENLOW_TOOL_SCHEMAS_GOLDEN;
  std::ostringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(offered_definitions(), golden.str());
}

}  // namespace
}  // namespace quenlow::services::tools
