/*
 * Checks the set of built-in tools and the steps a call passes through. tool_definitions turns the
 * registry into the list offered to the model and appends MCP tools; read_call turns a name and
 * raw arguments into a TypedCall; missing_required_args names absent arguments;
 * execute_builtin_tool runs the call and shortens a long success as truncate_tool_result does.
 * Tests use the real registry, or one holding a scripted tool when a body has to answer a chosen
 * text or throw. That script is one global, so it must be set just before the call it is meant
 * for.
 */
#include "services/tools/registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using testing::ToolTest;

struct Entry {
  const char* name;
  bool read_only;
};

// Definitions are compared with this list index by index, so a tool added in the middle shifts
// each row after it. The size of the array is the expected count, and the MCP test below relies on
// 18 as well.
constexpr Entry kRegistryOrder[] = {
    {"Read", true},           {"Write", false},         {"Edit", false},
    {"Glob", true},           {"Grep", true},           {"Bash", false},
    {"WebSearch", true},      {"AcademicSearch", true}, {"WebFetch", true},
    {"TodoWrite", false},     {"Task", false},          {"SearchCodebase", true},
    {"ReadImage", true},      {"GenerateImage", false}, {"GenerateVideo", false},
    {"GenerateMusic", false}, {"load_skill", true},     {"present_files", true},
};

TEST(ToolDefinitions, TheEighteenBuiltInsInRegistryOrder) {
  const std::vector<ToolDefinition> definitions = tool_definitions(builtin_tools());
  // Asserted, because the loop uses one index for both lists and a longer definition list would
  // run past the array.
  ASSERT_EQ(definitions.size(), std::size(kRegistryOrder));
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    SCOPED_TRACE(kRegistryOrder[i].name);
    EXPECT_EQ(definitions[i].name, kRegistryOrder[i].name);
    EXPECT_EQ(definitions[i].read_only, kRegistryOrder[i].read_only);
    EXPECT_FALSE(definitions[i].description.empty());
    EXPECT_FALSE(definitions[i].description.ends_with("\n"));
  }
}

// Every built-in must require at least one argument, and a required name must be a declared
// property, or the model would be asked for a field the schema does not describe.
TEST(ToolDefinitions, EverySchemaIsAnObjectWithTypedDescribedPropertiesAndKnownRequiredNames) {
  for (const ToolDefinition& definition : tool_definitions(builtin_tools())) {
    SCOPED_TRACE(definition.name);
    const Json& schema = definition.parameters;
    EXPECT_EQ(schema.at("type"), "object");
    ASSERT_TRUE(schema.at("properties").is_object());
    for (const auto& [key, property] : schema.at("properties").items()) {
      EXPECT_TRUE(property.at("type").is_string()) << key;
      EXPECT_TRUE(property.at("description").is_string()) << key;
    }
    ASSERT_TRUE(schema.at("required").is_array());
    EXPECT_FALSE(schema.at("required").empty());
    for (const Json& name : schema.at("required")) {
      EXPECT_TRUE(schema.at("properties").contains(name.get<std::string>())) << name;
    }
  }
}

TEST(ToolDefinitions, RequiredNamesInSchemaOrder) {
  const ToolRegistry registry = builtin_tools();
  // The result of find is used unchecked, so the names must be registered ones. The auto return
  // type copies the list, which may then outlive its schema.
  const auto required = [&](std::string_view name) {
    return registry.find(name)->input_schema().at("required");
  };
  EXPECT_EQ(required("Edit"), Json({"file_path", "old_string", "new_string"}));
  EXPECT_EQ(required("Write"), Json({"file_path", "content"}));
  EXPECT_EQ(required("Task"), Json({"description", "prompt"}));
  EXPECT_EQ(required("TodoWrite"), Json({"todos"}));
  EXPECT_EQ(required("load_skill"), Json({"skill_id"}));
}

TEST(ToolDefinitions, SchemaDetailsTheModelReads) {
  const ToolRegistry registry = builtin_tools();
  const Json edit = registry.find("Edit")->input_schema();
  EXPECT_EQ(edit["properties"]["replace_all"]["default"], false);
  const Json todos = registry.find("TodoWrite")->input_schema()["properties"]["todos"];
  EXPECT_EQ(todos["items"]["properties"]["status"]["enum"],
            Json({"pending", "in_progress", "completed", "cancelled", "pending_confirmation",
                  "blocked_by"}));
  EXPECT_EQ(todos["items"]["required"], Json({"id", "content", "status"}));
  // nlohmann reads a list of name and value pairs as an object, so this is {"type": "string"},
  // while the flat list of strings above is an array.
  EXPECT_EQ(todos["items"]["properties"]["depends_on"]["items"], Json({{"type", "string"}}));
  const Json files = registry.find("present_files")->input_schema()["properties"]["files"];
  EXPECT_EQ(files["items"]["required"], Json({"file_path"}));
  EXPECT_EQ(registry.find("Bash")->input_schema()["properties"]["timeout"]["default"], 300);
  EXPECT_EQ(registry.find("Grep")->input_schema()["properties"]["max_results"]["default"], 100);
}

TEST(ToolDefinitions, DescriptionsAreTheFixedTexts) {
  const ToolRegistry registry = builtin_tools();
  EXPECT_EQ(registry.find("TodoWrite")->description(),
            "Creates or updates a todo list for tracking task progress. Use this for any task "
            "involving multiple steps or tool calls.");
  const std::string_view read = registry.find("Read")->description();
  EXPECT_TRUE(read.starts_with("Reads a file from the local filesystem."));
  EXPECT_NE(read.find("\n\nUsage:\n- file_path must be an absolute path"), std::string_view::npos);
  EXPECT_TRUE(read.ends_with("\n- This tool can only read files, not directories."));
  const std::string_view bash = registry.find("Bash")->description();
  EXPECT_EQ(bash.find("cmd.exe"), std::string_view::npos) << "the Linux build runs /bin/sh";
  EXPECT_NE(bash.find("/bin/sh"), std::string_view::npos);
}

TEST(ToolDefinitions, McpToolsFollowTheBuiltInsAndAreNeverReadOnly) {
  // The offered name joins mcp, server and tool with double underscores: "s" and "t" give
  // mcp__s__t. The null schema of the second entry shows that a schema is passed on as it is, not
  // replaced by an empty object.
  const std::vector<McpToolRef> mcp = {
      {"s", "t", "a tool", Json{{"type", "object"}, {"properties", Json::object()}}},
      {"github", "create_issue", "", Json(nullptr)},
  };
  const std::vector<ToolDefinition> definitions = tool_definitions(builtin_tools(), mcp);
  ASSERT_EQ(definitions.size(), 20u);
  EXPECT_EQ(definitions[18].name, "mcp__s__t");
  EXPECT_EQ(definitions[18].description, "a tool");
  EXPECT_EQ(definitions[18].parameters, mcp[0].input_schema);
  EXPECT_FALSE(definitions[18].read_only);
  EXPECT_EQ(definitions[19].name, "mcp__github__create_issue");
  EXPECT_TRUE(definitions[19].parameters.is_null());
  EXPECT_FALSE(definitions[19].read_only);
}

struct MissingCase {
  const char* label;
  const char* tool;
  Json args;
  // nullopt means that nothing is missing or that the registry has no such tool.
  std::optional<std::string> expected;
};

class MissingRequiredArgs : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingRequiredArgs, Answers) {
  const MissingCase& row = GetParam();
  EXPECT_EQ(missing_required_args(builtin_tools().read_call(row.tool, row.args)), row.expected);
}

// Only absence and null count as missing. A content of 5 passes, and "path" does not stand in for
// file_path here although the Read tool itself accepts it. Arguments that are not an object hold
// no names, so [1, 2] for Edit lists all three. A name in other case, an MCP name or an unknown
// one gives no message, since the registry has no schema to compare with.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingRequiredArgs,
    ::testing::Values(
        MissingCase{"all_given", "Read", Json{{"file_path", "/a"}}, std::nullopt},
        MissingCase{"absent", "Read", Json::object(),
                    "Read 工具参数校验失败：缺少必填参数 file_path"},
        MissingCase{"null_counts_as_missing", "Write",
                    Json{{"file_path", "/a"}, {"content", nullptr}},
                    "Write 工具参数校验失败：缺少必填参数 content"},
        MissingCase{"wrong_type_is_the_tools_business", "Write",
                    Json{{"file_path", "/a"}, {"content", 5}}, std::nullopt},
        MissingCase{"both_strings_of_edit", "Edit", Json{{"file_path", "/a"}},
                    "Edit 工具参数校验失败：缺少必填参数 old_string, new_string"},
        MissingCase{"array_lists_every_name_in_schema_order", "Edit", Json::array({1, 2}),
                    "Edit 工具参数校验失败：缺少必填参数 file_path, old_string, new_string"},
        MissingCase{"null_arguments", "Task", Json(nullptr),
                    "Task 工具参数校验失败：缺少必填参数 description, prompt"},
        MissingCase{"fallback_key_is_not_the_required_one", "Read", Json{{"path", "/a"}},
                    "Read 工具参数校验失败：缺少必填参数 file_path"},
        MissingCase{"names_match_exactly", "read", Json::object(), std::nullopt},
        MissingCase{"mcp_tool", "mcp__s__t", Json::object(), std::nullopt},
        MissingCase{"unknown_tool", "Nope", Json::object(), std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// What the gate and the side effects read of a call, as one line.
std::string subject_line(const CallSubject& subject) {
  // std::visit compiles only if each alternative of CallSubject can be passed to an overload here,
  // so a new kind of subject needs its own.
  struct Line {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(const NamedCommand& named) const {
      return "command " + named.command + " in " + named.cwd;
    }
    std::string operator()(const WrittenFile& file) const { return "writes " + file.path; }
    std::string operator()(const PresentedFiles& files) const {
      std::string line = "shows";
      // Each path gets a space before it and is not trimmed: " /w/a " and "/w/b" give two spaces
      // in both places.
      for (const std::string& path : files.paths) line += " " + path;
      return line;
    }
  };
  return std::visit(Line{}, subject);
}

struct SubjectCase {
  const char* label;
  const char* tool;
  Json args;
  const char* subject;
};

class ReadCallSubject : public ::testing::TestWithParam<SubjectCase> {};

// A call's subject comes from its tool's record, read once: a value of another type is none,
// Write and Edit name the path they write (the spare keys included); a call the registry lacks
// has only its arguments, whose "command" text a refusal quotes.
TEST_P(ReadCallSubject, IsReadFromTheRecord) {
  const SubjectCase& row = GetParam();
  const TypedCall call = builtin_tools().read_call(row.tool, row.args);
  EXPECT_EQ(call.name, row.tool);
  EXPECT_EQ(call.arguments, row.args);
  EXPECT_EQ(subject_line(call.args.subject), row.subject);
}

// Bash gives a command subject even from unusable values: 5 and true become empty texts, hence
// "command  in ". An MCP or unknown tool gives one only if "command" is a string, so 1 gives none.
// Read's extra "command" key is ignored, because its record decides. Write and Edit fall back to
// path or filePath when file_path is absent or empty; with just the number 3 there is no path and
// so no subject.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCallSubject,
    ::testing::Values(
        SubjectCase{"bash", "Bash", Json{{"command", "ls"}}, "command ls in "},
        SubjectCase{"bash_folder", "Bash", Json{{"command", "ls"}, {"cwd", "/etc"}},
                    "command ls in /etc"},
        SubjectCase{"bash_other_types", "Bash", Json{{"command", 5}, {"cwd", true}},
                    "command  in "},
        SubjectCase{"bash_not_an_object", "Bash", Json::array({"rm"}), "command  in "},
        SubjectCase{"write", "Write", Json{{"file_path", "/w/a"}, {"content", "x"}}, "writes /w/a"},
        SubjectCase{"write_spare_key", "Write", Json{{"path", "/w/b"}}, "writes /w/b"},
        SubjectCase{"edit_spare_key", "Edit", Json{{"file_path", ""}, {"filePath", "/w/c"}},
                    "writes /w/c"},
        SubjectCase{"edit_without_path", "Edit", Json{{"file_path", 3}}, "none"},
        SubjectCase{"present_files", "present_files",
                    Json{{"files", {{{"file_path", " /w/a "}}, {{"file_path", "/w/b"}}}}},
                    "shows  /w/a  /w/b"},
        SubjectCase{"read", "Read", Json{{"file_path", "/w/a"}, {"command", "ls"}}, "none"},
        SubjectCase{"mcp", "mcp__s__run", Json{{"command", "ls"}}, "command ls in "},
        SubjectCase{"mcp_other_type", "mcp__s__run", Json{{"command", 1}}, "none"},
        SubjectCase{"unknown_name", "bash", Json{{"command", "rm -rf /"}}, "command rm -rf / in "}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The required texts fail the call before its body, the first in record order.
TEST(ReadCall, TheFirstUnreadRequiredFieldFailsTheCall) {
  const ToolRegistry registry = builtin_tools();
  // A number where text is required counts as unread, so the text is the same as for an absent
  // command.
  EXPECT_EQ(registry.read_call("Bash", Json{{"command", 5}}).args.failure, "command is required");
  EXPECT_EQ(registry.read_call("Task", Json{{"description", 1}, {"prompt", 2}}).args.failure,
            "description is required");
  EXPECT_EQ(registry.read_call("Bash", Json{{"command", "ls"}}).args.failure, "");
  // No failure at this stage: the Read tool answers a missing path with its own longer text when
  // it runs.
  EXPECT_EQ(registry.read_call("Read", Json::object()).args.failure, "");
}

class ExecuteBuiltinTool : public ToolTest {};

TEST_F(ExecuteBuiltinTool, UnknownAndMcpNamesFailWithTheirTexts) {
  struct Row {
    const char* name;
    const char* text;
  };
  // Names match in exact case, so "read" is unknown. The MCP prefix needs two underscores, which
  // is why mcp_github_x is merely unknown, and an empty name is answered in the same way.
  for (const Row& row :
       {Row{"read", "Unknown tool: read"},
        Row{"mcp__github__create_issue",
            "MCP tool 'mcp__github__create_issue' must be dispatched through "
            "McpManager"},
        Row{"mcp_github_x", "Unknown tool: mcp_github_x"}, Row{"", "Unknown tool: "}}) {
    const ToolResult result = call(row.name, Json::object());
    EXPECT_FALSE(result.ok()) << row.name;
    EXPECT_EQ(result.text(), row.text);
  }
}

TEST_F(ExecuteBuiltinTool, TaskRunsItsSubAgentThroughTheContextsRunner) {
  std::vector<SubAgentTask> asked;
  // Set by the test so that finding it in the recorded task shows that the mode was taken from the
  // context.
  context_.permission_mode = permission::PermissionMode::kPlan;
  // Records the task instead of running an agent, which shows what the tool built: the description
  // goes into the system prompt and the prompt passes on unchanged.
  context_.run_sub_agent = [&asked](const SubAgentTask& task, const ToolContext&) {
    asked.push_back(task);
    return ToolResult::success("sub answer");
  };
  const ToolResult result = call("Task", Json{{"description", "d"}, {"prompt", "p"}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(result.text(), "sub answer");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].model, "deepseek-v4-flash");
  EXPECT_EQ(asked[0].system_prompt,
            "You are a sub-agent. Your task: d\n\nComplete the task and return the result. Be "
            "concise.");
  EXPECT_EQ(asked[0].prompt, "p");
  EXPECT_EQ(asked[0].max_turns, 10U);
  EXPECT_EQ(asked[0].permission_mode, permission::PermissionMode::kPlan);

  // Capture starts after the successful call, so the lines below belong to the failing call alone.
  // The event count at the end covers both calls.
  db::testing::LogCapture logs({"quenlow::services::tools"});
  context_.run_sub_agent = [](const SubAgentTask&, const ToolContext&) {
    return ToolResult::failure("No choices");
  };
  EXPECT_EQ(call("Task", Json{{"description", "d"}, {"prompt", "p"}}).text(),
            "Sub-agent failed: No choices");
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "quenlow::services::tools: Executing built-in tool: Task",
                              "quenlow::services::tools: Tool Task failed: Sub-agent failed: No "
                              "choices"}));
  EXPECT_EQ(events().size(), 4U);
}

// What the scripted tool's body answers, or throws as another exception.
struct Script {
  std::string text;
  bool throw_other = false;
};
// Global because the tool is built from a plain function given as a template argument, which can
// hold no state. Each scripted_tool call replaces the whole value, so no throw flag is left over
// from an earlier test.
Script g_script;

struct ScriptedArgs {
  // Optional, so the schema requires no name; the test of a schema without required names depends
  // on this.
  std::optional<std::string> note;
  static constexpr auto json_record() {
    return quenlow::json::record("ScriptedArgs", quenlow::json::field("note", &ScriptedArgs::note));
  }
};

std::string scripted(const ScriptedArgs&, const ToolContext&) {
  if (g_script.throw_other) throw std::logic_error(g_script.text);
  return g_script.text;
}

// A tool whose body answers what the test sets, or throws.
const Tool& scripted_tool(std::string text, bool throw_other = false) {
  // Static, so that the returned reference and the pointer handed to a ToolRegistry stay valid
  // after the function ends. All callers share the object: a second scripted_tool call also
  // changes what the first reference answers.
  static constexpr Tool kTool = tool<&scripted>("Scripted", "scripted", kReadOnly);
  g_script = {std::move(text), throw_other};
  return kTool;
}

// The std::logic_error must not leave run_tool; its what() text becomes the result with nothing
// added.
TEST_F(ExecuteBuiltinTool, AnyExceptionOfABodyBecomesItsFailureText) {
  const Tool& tool = scripted_tool("boom", true);
  const ToolResult result = run_tool(tool, Json::object());
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "boom");
}

TEST_F(ExecuteBuiltinTool, SchemaWithoutRequiredNeverYieldsAMessage) {
  const Tool& tool = scripted_tool("x");
  EXPECT_EQ(missing_required_args(ToolRegistry({&tool}).read_call("Scripted", Json::object())),
            std::nullopt);
}

TEST_F(ExecuteBuiltinTool, SuccessIsCappedByTheDefaultLimit) {
  // The default limit is 2000 tokens. The numbers in these tests fit a count of 3.5 bytes a token,
  // rounded down, and a cut that keeps 3 bytes a token: 7004 / 3.5 gives 2001, one too many, so
  // 2000 * 3 = 6000 bytes stay.
  const Tool& tool = scripted_tool(std::string(7004, 'a'));
  const ToolResult result =
      execute_builtin_tool(ToolRegistry({&tool}).read_call("Scripted", {}), context_);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.text(),
            std::string(6000, 'a') +
                "\n\n...[output truncated: 2001 tokens total, showing first 2000 tokens]");
}

TEST_F(ExecuteBuiltinTool, FailuresAreNeverCut) {
  // 9000 bytes are more than a success may have, so it is the failed state that keeps the text
  // whole.
  const Tool& tool = scripted_tool(std::string(9000, 'e'), true);
  const ToolResult result =
      execute_builtin_tool(ToolRegistry({&tool}).read_call("Scripted", {}), context_);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text().size(), 9000u);
}

class TruncateToolResult : public ToolTest {};

// 7003 / 3.5 is 2000.86, rounded down to 2000 and within the limit; one more byte makes 2001.
// Because counting and cutting use different rates, that one byte shortens the text to 6000.
TEST_F(TruncateToolResult, DefaultLimitPassesUpTo7003Bytes) {
  EXPECT_EQ(truncate_tool_result(std::string(7003, 'x'), "Read", context_), std::string(7003, 'x'));
  EXPECT_EQ(truncate_tool_result(std::string(7004, 'x'), "Read", context_),
            std::string(6000, 'x') +
                "\n\n...[output truncated: 2001 tokens total, showing first 2000 tokens]");
}

TEST_F(TruncateToolResult, CutMovesBackToTheStartOfACharacter) {
  // 5999 ASCII bytes, then three-byte characters: byte 6000 falls inside the first of them.
  const std::string text = std::string(5999, 'x') + [] {
    std::string tail;
    for (int i = 0; i < 1000; ++i) tail += "中";
    return tail;
  }();
  const std::string out = truncate_tool_result(text, "Read", context_);
  EXPECT_EQ(out.substr(0, out.find("\n\n...")), std::string(5999, 'x'));
  EXPECT_EQ(out.substr(5999),
            "\n\n...[output truncated: 2571 tokens total, showing first 2000 tokens]");
}

// The exit line is 15 bytes and is counted, 8015 / 3.5 = 2290, but it is spared from the cut and
// put back after the notice. The caller can thus still tell how a long command ended, at the price
// of a result longer by that line.
TEST_F(TruncateToolResult, ACommandKeepsItsExitCodeLast) {
  const std::string output(8000, 'o');
  EXPECT_EQ(truncate_tool_result(output + "\n[exit code: 1]", "Bash", context_),
            std::string(6000, 'o') +
                "\n\n...[output truncated: 2290 tokens total, showing first 2000 tokens]"
                "\n[exit code: 1]");
  EXPECT_TRUE(truncate_tool_result(output + "\n[exit code: -9]", "Bash", context_)
                  .ends_with("showing first 2000 tokens]\n[exit code: -9]"));
  // Output that only looks like a code line, and the same line from another tool, are cut.
  for (const auto& [text, tool] : {std::pair{output + "\n[exit code: x]", "Bash"},
                                   std::pair{output + "\n[exit code: 1] and more", "Bash"},
                                   std::pair{output + "\n[exit code: 1]", "Read"}}) {
    // Each text fails one condition: x is no number, words follow the bracket, or the tool is not
    // Bash. The message prints from byte 8000 on, past the filler.
    EXPECT_TRUE(truncate_tool_result(text, tool, context_).ends_with("showing first 2000 tokens]"))
        << tool << ": " << text.substr(8000);
  }
}

TEST_F(TruncateToolResult, LimitOfTheMapApplies) {
  context_.tool_result_limits = {{"Read", 0}, {"Grep", 10}};
  // Even limit 0 passes 3 bytes, since 3 / 3.5 rounds down to 0 tokens; 4 bytes count as 1, and
  // then only the notice remains.
  EXPECT_EQ(truncate_tool_result("abc", "Read", context_), "abc");
  EXPECT_EQ(truncate_tool_result("abcd", "Read", context_),
            "\n\n...[output truncated: 1 tokens total, showing first 0 tokens]");
  // 38 / 3.5 rounds down to 10 and fits; 39 gives 11, so 10 * 3 = 30 bytes stay.
  EXPECT_EQ(truncate_tool_result(std::string(38, 'g'), "Grep", context_), std::string(38, 'g'));
  EXPECT_EQ(
      truncate_tool_result(std::string(39, 'g'), "Grep", context_),
      std::string(30, 'g') + "\n\n...[output truncated: 11 tokens total, showing first 10 tokens]");
  // Write has no entry in the map and falls back to the default of 2000.
  EXPECT_TRUE(truncate_tool_result(std::string(7004, 'w'), "Write", context_)
                  .ends_with("showing first 2000 tokens]"));
}

}  // namespace
}  // namespace quenlow::services::tools
