/*
 * Checks the pieces that a model request is made of, each one alone and without a server.
 * offered_tools picks the tools for the run's mode, to_openai_tools puts them into the wire
 * format, and request_body_text writes them with the messages, the temperature and the token
 * limit. Further tests cover the HTTP request around the body, the model name taken from a
 * response header, and the copy of the body written to disk.
 */
#include "services/agent/run/inference_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "db/test_support.h"
#include "records/chat_completion_request.h"
#include "services/account/account_client.h"
#include "support/http/request.h"
#include "support/json/io.h"

namespace quenlow::services::agent {
namespace {

const std::vector<std::string> kBuiltinNames = {
    "Read",      "Write",          "Edit",          "Glob",          "Grep",       "Bash",
    "WebSearch", "AcademicSearch", "WebFetch",      "TodoWrite",     "Task",       "SearchCodebase",
    "ReadImage", "GenerateImage",  "GenerateVideo", "GenerateMusic", "load_skill", "present_files"};

// Adds one tool with an MCP name to the built-in ones, to show that a name outside that list is
// offered too. The schemas are minimal because only the names are checked.
std::vector<ToolDefinition> builtin_like() {
  std::vector<ToolDefinition> tools;
  for (const std::string& name : kBuiltinNames) {
    tools.push_back({name, name + " tool", json::Value{{"type", "object"}}});
  }
  tools.push_back({"mcp__fs__read", "MCP", json::Value{{"type", "object"}}});
  return tools;
}

std::vector<std::string> names_of(const std::vector<ToolDefinition>& tools) {
  std::vector<std::string> names;
  for (const ToolDefinition& tool : tools) names.push_back(tool.name);
  return names;
}

bool offers(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Each case lists only the tools that matter for its mode; a tool in neither list is not checked.
TEST(OfferedTools, FollowTheWorkspaceMode) {
  struct Case {
    const char* mode;
    const char* image_model;
    std::vector<std::string> offered;
    std::vector<std::string> removed;
  };
  // GenerateImage depends on more than the mode: video offers it even without an image model,
  // while image offers it only once a model such as "img-1" is set.
  const std::vector<Case> cases = {
      {"chat",
       "",
       {"Read", "Bash", "mcp__fs__read"},
       {"SearchCodebase", "GenerateImage", "GenerateVideo", "GenerateMusic", "ReadImage"}},
      {"quest", "", {"SearchCodebase"}, {"GenerateImage", "ReadImage"}},
      {"code", "", {"SearchCodebase"}, {"GenerateImage", "ReadImage", "GenerateVideo"}},
      {"video", "", {"GenerateVideo", "GenerateImage"}, {"ReadImage", "GenerateMusic"}},
      {"music", "", {"GenerateMusic"}, {"GenerateImage", "ReadImage", "SearchCodebase"}},
      {"image", "", {"ReadImage"}, {"GenerateImage", "GenerateVideo"}},
      {"image", "img-1", {"ReadImage", "GenerateImage"}, {"GenerateVideo"}},
  };
  for (const Case& row : cases) {
    AgentRunOptions options;
    options.workspace_mode = row.mode;
    options.image_model = row.image_model;
    const auto names = names_of(offered_tools(builtin_like(), options, std::nullopt));
    for (const std::string& name : row.offered)
      EXPECT_TRUE(offers(names, name)) << row.mode << name;
    for (const std::string& name : row.removed)
      EXPECT_FALSE(offers(names, name)) << row.mode << name;
  }
}

TEST(OfferedTools, DispatchExpertOnlyForTheExpertsTeamInCodeMode) {
  const ToolDefinition expert{"DispatchExpert", "experts", json::Value::object()};
  AgentRunOptions options;
  // Turning tools off removes all the built-in and MCP tools, yet DispatchExpert is still offered.
  // The two checks after it change one condition at a time to show that both the team mode and the
  // workspace mode are needed.
  options.tools_enabled = false;
  options.team_mode = "experts";
  options.workspace_mode = "code";
  EXPECT_EQ(names_of(offered_tools(builtin_like(), options, expert)),
            std::vector<std::string>{"DispatchExpert"});
  options.workspace_mode = "chat";
  EXPECT_TRUE(offered_tools(builtin_like(), options, expert).empty());
  options.workspace_mode = "code";
  options.team_mode = "agent";
  EXPECT_TRUE(offered_tools(builtin_like(), options, expert).empty());
}

TEST(RequestTemperature, ClampsTheOptionElseFollowsTheMode) {
  struct Case {
    std::optional<double> temperature;
    const char* mode;
    double expected;
  };
  // A given temperature is limited to the range 0 to 1.5, so 2.0 becomes 1.5 and -0.5 becomes 0.0,
  // and it wins over the mode: 0.3 stays 0.3 in code. Without one, code and quest use 0.6 and the
  // other modes here 0.8.
  const std::vector<Case> cases = {{2.0, "chat", 1.5}, {-0.5, "chat", 0.0}, {0.3, "code", 0.3},
                                   {{}, "code", 0.6},  {{}, "quest", 0.6},  {{}, "chat", 0.8},
                                   {{}, "image", 0.8}};
  for (const Case& row : cases) {
    AgentRunOptions options;
    options.temperature = row.temperature;
    options.workspace_mode = row.mode;
    EXPECT_DOUBLE_EQ(request_temperature(options), row.expected) << row.mode;
  }
}

TEST(InitialMaxTokens, DoublesWhenThinkingIsOn) {
  AgentRunOptions options;
  EXPECT_EQ(initial_max_tokens(options), 16384U);
  // The limit becomes 2 × 16384 = 32768; the budget of 4096 is not added to it.
  options.thinking_budget = 4096;
  EXPECT_EQ(initial_max_tokens(options), 32768U);
}

TEST(RequestBodyText, WritesKeysInByteOrderAndToolKeysOnlyWithTools) {
  const records::Conversation messages = {records::system_message("s")};
  // An empty tool array must give the same body as no tools, without the keys tools and
  // tool_choice.
  const json::Value none = json::Value::array();
  // Members left out of the initializer take their defaults, so this also fixes the token limit,
  // streaming and the temperature. The body is compared as text, which makes the key order part of
  // the check.
  EXPECT_EQ(records::request_body_text({.messages = messages, .model = "m1", .tools = &none}),
            R"({"max_tokens":16384,"messages":[{"content":"s","role":"system"}],"model":"m1",)"
            R"("stream":true,"temperature":0.8})");
  const json::Value tools = to_openai_tools({{"Read", "reads", json::Value{{"type", "object"}}}});
  EXPECT_EQ(records::request_body_text({.messages = messages,
                                        .model = "m1",
                                        .max_tokens = 32768,
                                        .stream = false,
                                        .parallel_tool_calls = true,
                                        .temperature = 0.6,
                                        .tools = &tools}),
            R"({"max_tokens":32768,"messages":[{"content":"s","role":"system"}],"model":"m1",)"
            R"("parallel_tool_calls":true,"stream":false,"temperature":0.6,"tool_choice":"auto",)"
            R"("tools":[{"function":{"description":"reads","name":"Read","parameters":)"
            R"({"type":"object"}},"type":"function"}]})");
  // When parallel calls are off the key is left out, not written as false, and tool_choice stays
  // because there are tools.
  const std::string without_parallel = records::request_body_text(
      {.messages = messages, .model = "m1", .parallel_tool_calls = false, .tools = &tools});
  EXPECT_EQ(without_parallel.find("parallel_tool_calls"), std::string::npos);
  EXPECT_NE(without_parallel.find(R"("tool_choice":"auto")"), std::string::npos);
}

TEST(ResolvedTierModel, ReadsTheHeaderOnlyForSmartTiers) {
  struct Case {
    const char* live;
    std::optional<std::string> header;
    std::optional<std::string> resolved;
  };
  // The live name must be "auto" or start with "tier:"; "tier" without the colon does not count.
  // The header value is ignored if it is absent, is "auto" again, or contains a line break or
  // bytes outside ASCII. A tab is accepted.
  const std::vector<Case> cases = {
      {"auto", "m2", "m2"},
      {"tier:", "m2", "m2"},
      {"tier:fast", "m3\tx", "m3\tx"},
      {"tier", "m2", std::nullopt},
      {"deepseek-v4-flash", "m2", std::nullopt},
      {"auto", std::nullopt, std::nullopt},
      {"auto", "auto", std::nullopt},
      {"auto", "m\xC3\xA9", std::nullopt},
      {"auto", "m\n2", std::nullopt},
  };
  for (const Case& row : cases) {
    // The view points into row.header, which outlives the call, so no copy is needed.
    std::optional<std::string_view> header;
    if (row.header) header = *row.header;
    EXPECT_EQ(resolved_tier_model(row.live, header), row.resolved) << row.live;
  }
}

TEST(InferenceRequest, PostsJsonWithTheBearerAndTheTimeOuts) {
  const account::AccountCall call{account::kInferenceChatPath, "", kInferenceConnectTimeout,
                                  kInferenceTotalTimeout};
  const http::Request request =
      account::account_request("http://h/api/inference/chat", "{}", "tok", call);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "{}");
  EXPECT_EQ(find_header(request.headers, "Content-Type"), "application/json");
  EXPECT_EQ(find_header(request.headers, "Authorization"), "Bearer tok");
  // Comparing durations converts the units, so these are 10 seconds to connect and 5 minutes for
  // the whole request, whatever unit the constants use.
  EXPECT_EQ(request.connect_timeout, std::chrono::milliseconds(10'000));
  EXPECT_EQ(request.total_timeout, std::chrono::milliseconds(300'000));
}

TEST(WriteRequestDump, ReplacesTheFileOwnerOnlyAndCreatesNoFolder) {
  db::testing::TempDir dir;
  write_request_dump(dir.path(), 2, "{\"a\":1}");
  // Uses the same number again with a shorter text. If the file were not cut first, the rest of
  // the longer text would remain after "{}".
  write_request_dump(dir.path(), 2, "{}");
  const auto file = dir.path() / "req_dump_iter2.json";
  EXPECT_EQ(db::testing::read_text(file), "{}");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask keeps only the permission bits, since st_mode also holds the file type. Only the
  // owner may read and write the dump, which contains the request body.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  // A missing folder must neither be created nor raise an error that escapes to the caller.
  write_request_dump(dir.path() / "missing", 1, "{}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace quenlow::services::agent
