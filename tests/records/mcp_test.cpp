/*
 * Checks the records for MCP servers: configurations, answers about tools and servers, and
 * JSON-RPC requests and responses. Refusal tables run a text through a reader and compare the
 * result of error_text() with an exact message and column, or "" when the text must read.
 * Configurations and responses can be read from an object or from an array with the fields in
 * order; writing gives objects, checked against golden text.
 */
#include "records/mcp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"
#include "support/json/json.h"

namespace quenlow::records {
namespace {

// Leaves out `env`, which may be absent. The columns in the rows built from this text depend on
// its length of 62 characters.
constexpr const char* kServer = R"({"id":"a","name":"A","command":"npx","args":[],"enabled":true})";

TEST(McpServerConfig, ListReadsWholeOrNotAtAll) {
  // Columns count from 1. `[` and kServer take 63, so a second entry of 45 characters after a
  // comma closes at 63 + 1 + 45 = 109, where the missing `enabled` is noticed. Null is accepted
  // for `env` but not for `args` or `enabled`, and an entry given as an array must have all six
  // elements.
  const std::vector<ReadRow> rows = {
      {"[]", ""},
      {" [ ] \r\n", ""},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {std::string("[") + kServer + "]", ""},
      {std::string("[") + kServer + R"(,{"id":"b","name":"B","command":"c","args":[]}])",
       "missing field `enabled` at line 1 column 109"},
      {std::string("[") + kServer +
           R"(,{"id":"b","name":"B","command":"c","args":[],"enabled":null}])",
       "invalid type: null, expected a boolean at line 1 column 123"},
      {R"([{"id":"b","name":"B","command":"c","args":null,"enabled":true}])",
       "invalid type: null, expected a sequence at line 1 column 47"},
      {R"([{"id":"b","name":"B","command":"c","args":["-y",1],"enabled":true}])",
       "invalid type: integer `1`, expected a string at line 1 column 50"},
      {R"([{"id":"b","name":"B","command":"c","args":[],"env":{"K":1},"enabled":true}])",
       "invalid type: integer `1`, expected a string at line 1 column 58"},
      {R"([{"id":"b","name":"B","command":"c","args":[],"env":[],"enabled":true}])",
       "invalid type: sequence, expected a map at line 1 column 52"},
      {R"([{"id":"b","id":"c","name":"B","command":"c","args":[],"enabled":true}])",
       "duplicate field `id` at line 1 column 15"},
      {R"([{"name":"B","command":"c","args":[],"enabled":true}])",
       "missing field `id` at line 1 column 52"},
      {R"(["b"])",
       "invalid type: string \"b\", expected struct McpServerConfig at line 1 column 4"},
      {R"([["b","B","c",[],null,true]])", ""},
      {R"([["b","B","c",[],null]])",
       "invalid length 5, expected struct McpServerConfig with 6 elements at line 1 column 22"},
      {std::string("[") + kServer + "] []", "trailing characters at line 1 column 66"},
      {std::string("[") + kServer, "EOF while parsing a list at line 1 column 63"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { McpServerConfig::read_list(row.text); }), row.error);
  }
}

TEST(McpServerConfig, WritesBackWhatItRead) {
  // Key order is fixed whatever the input order, and the unknown `type` is dropped. An absent
  // `env` comes back as `null`, yet an empty map stays `{}`, so the two remain distinct. Inside
  // `env` a repeated key is allowed and the last value wins, unlike a repeated field of the
  // record; keys are written sorted, so Z, A, Z becomes A, Z with Z at 3.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {R"({"type":"stdio","enabled":false,"args":["-y","@x/y"],"command":"npx","name":"文件","id":"fs"})",
       R"({"id":"fs","name":"文件","command":"npx","args":["-y","@x/y"],"env":null,"enabled":false})"},
      {R"({"id":"a","name":"A","command":"c","args":[],"env":null,"enabled":true})",
       R"({"id":"a","name":"A","command":"c","args":[],"env":null,"enabled":true})"},
      {R"({"id":"a","name":"A","command":"c","args":[],"env":{},"enabled":true})",
       R"({"id":"a","name":"A","command":"c","args":[],"env":{},"enabled":true})"},
      {R"({"id":"a","name":"A","command":"c","args":[],"env":{"Z":"1","A":"2","Z":"3"},"enabled":true})",
       R"({"id":"a","name":"A","command":"c","args":[],"env":{"A":"2","Z":"3"},"enabled":true})"},
      {R"(["a","A","c",["x"],{"K":"v"},true])",
       R"({"id":"a","name":"A","command":"c","args":["x"],"env":{"K":"v"},"enabled":true})"},
  };
  for (const auto& [text, written] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(McpServerConfig::deserialize(text).serialize(), written);
  }
  // An object and an array side by side show that the form is chosen per entry, not per list.
  const auto list = McpServerConfig::read_list(
      R"([{"id":"a","name":"A","command":"c","args":[],"enabled":true},["b","B","d",[],null,false]])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].env);
  EXPECT_EQ(list[1].id, "b");
  EXPECT_EQ(McpServerConfig::serialize_list(list),
            R"([{"id":"a","name":"A","command":"c","args":[],"env":null,"enabled":true},)"
            R"({"id":"b","name":"B","command":"d","args":[],"env":null,"enabled":false}])");
  EXPECT_EQ(McpServerConfig::serialize_list({}), "[]");
}

TEST(McpAnswers, MatchTheirGoldenText) {
  // The record's own keys keep their fixed order, while the schema is a json::Value whose object
  // keys are written sorted, so `type` moves from first to last.
  McpToolInfo tool{
      "read_file", std::nullopt,
      json::parse(
          R"({"type":"object","properties":{"path":{"type":"string"}},"required":["path"]})")};
  EXPECT_EQ(tool.serialize(),
            R"({"name":"read_file","description":null,"input_schema":)"
            R"({"properties":{"path":{"type":"string"}},"required":["path"],"type":"object"}})");
  tool.description = "读取文件";
  // A default Value is JSON null, and the key is written all the same.
  tool.input_schema = json::Value();
  EXPECT_EQ(tool.serialize(),
            R"({"name":"read_file","description":"读取文件","input_schema":null})");

  EXPECT_EQ(
      (McpServerStatus{"fs", "文件系统", 11, 0, true}.serialize()),
      R"({"id":"fs","name":"文件系统","tools_count":11,"resources_count":0,"connected":true})");
  EXPECT_EQ(
      (McpMarketEntry{"fs",
                      "Filesystem",
                      "读写文件",
                      "npx",
                      {"-y", "@modelcontextprotocol/server-filesystem"},
                      true,
                      false}
           .serialize()),
      R"({"id":"fs","name":"Filesystem","description":"读写文件","command":"npx",)"
      R"("args":["-y","@modelcontextprotocol/server-filesystem"],"needs_node":true,"installed":false})");
}

TEST(JsonRpcRequest, ParamsSortedOrLeftOut) {
  // Absent params drop the key altogether instead of writing `null`.
  EXPECT_EQ((JsonRpcRequest{"2.0", 1, "tools/list", std::nullopt}.serialize()),
            R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  const JsonRpcRequest call{
      "2.0", 18446744073709551615u, "tools/call",
      json::parse(R"({"name":"echo","arguments":{"text":"第一行\n第二行","b":true,"a":null}})")};
  // The escape inside the argument is parsed into a real newline and must be escaped again on
  // writing. A raw one would split the request in two for a peer that reads line by line.
  const std::string line = call.serialize();
  EXPECT_EQ(line,
            R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"tools/call",)"
            R"("params":{"arguments":{"a":null,"b":true,"text":"第一行\n第二行"},"name":"echo"}})");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // `jsonrpc` and `id` are left to their defaults, "2.0" and 0. Empty params are still params, so
  // `{}` is written.
  JsonRpcRequest defaulted;
  defaulted.method = "initialize";
  defaulted.params = json::parse("{}");
  EXPECT_EQ(defaulted.serialize(), R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
}

// Nests `depth` arrays inside the response object, so the text is depth + 1 levels deep. The part
// before the first bracket is 26 characters, which puts bracket number 127 at column 153.
std::string nested(int depth) {
  return R"({"jsonrpc":"2.0","result":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(JsonRpcResponse, ReadsOneLine) {
  // `jsonrpc` must be a string, but its value isn't checked, so "1.0" reads. An id must be written
  // as an integer: `1.0` and `1e3` are refused though their values are whole. 18446744073709551615
  // is the largest u64; one more is taken as floating point and refused as such. Nesting may reach
  // 127 levels, object included, so nested(126) reads and nested(127) does not.
  const std::vector<ReadRow> rows = {
      {R"({"jsonrpc":"2.0","id":1,"result":{}})", ""},
      {R"({"id":1,"result":{}})", "missing field `jsonrpc` at line 1 column 20"},
      {R"({"jsonrpc":"1.0"})", ""},
      {R"({"jsonrpc":2})", "invalid type: integer `2`, expected a string at line 1 column 12"},
      {R"({"jsonrpc":"2.0","id":"1"})",
       "invalid type: string \"1\", expected u64 at line 1 column 25"},
      {R"({"jsonrpc":"2.0","id":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"({"jsonrpc":"2.0","id":1.0})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 25"},
      {R"({"jsonrpc":"2.0","id":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 25"},
      {R"({"jsonrpc":"2.0","id":18446744073709551615})", ""},
      {R"({"jsonrpc":"2.0","id":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 42"},
      {R"({"jsonrpc":"2.0","id":1,"id":2})", "duplicate field `id` at line 1 column 28"},
      {R"({"jsonrpc":"2.0","id":1}{"jsonrpc":"2.0","id":2})",
       "trailing characters at line 1 column 25"},
      {"{\"jsonrpc\":\"2.0\",\"id\":1}  \r", ""},
      {R"({"jsonrpc":"2.0","id":1)", "EOF while parsing an object at line 1 column 23"},
      {R"(["2.0",1,{"ok":true},null])", ""},
      {R"(["2.0",1,{"ok":true}])",
       "invalid length 3, expected struct JsonRpcResponse with 4 elements at line 1 column 21"},
      {R"("pong")",
       "invalid type: string \"pong\", expected struct JsonRpcResponse at line 1 column 6"},
      {nested(126), ""},
      {nested(127), "recursion limit exceeded at line 1 column 153"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { JsonRpcResponse::deserialize(row.text); }), row.error);
  }
}

TEST(JsonRpcResponse, NullAndAbsentAreNone) {
  const auto ok =
      JsonRpcResponse::deserialize(R"({"jsonrpc":"2.0","id":1,"result":{},"error":null})");
  EXPECT_EQ(ok.jsonrpc, "2.0");
  EXPECT_EQ(ok.id, 1u);
  ASSERT_TRUE(ok.result);
  EXPECT_TRUE(ok.result->is_object());
  EXPECT_FALSE(ok.error);

  const auto bare = JsonRpcResponse::deserialize(R"({"jsonrpc":"2.0","id":null})");
  // This asks for presence, not value: an id of 0 would count as set.
  EXPECT_FALSE(bare.id || bare.result || bare.error);

  // Fields are found by name, so `jsonrpc` may come last. The error is kept as plain JSON and
  // dumped with sorted keys.
  const auto failed = JsonRpcResponse::deserialize(
      R"({"result":null,"error":{"message":"no","code":-32601},"jsonrpc":"2.0"})");
  EXPECT_FALSE(failed.result);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(json::dump(*failed.error), R"({"code":-32601,"message":"no"})");

  // The positions are `jsonrpc`, `id`, `result`, `error`, and the closing null can't be left off.
  const auto positional = JsonRpcResponse::deserialize(R"(["2.0",7,[1,2],null])");
  EXPECT_EQ(positional.id, 7u);
  EXPECT_EQ(json::dump(*positional.result), "[1,2]");
}

}  // namespace
}  // namespace quenlow::records
