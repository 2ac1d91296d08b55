/*
 * Checks the exact text debug_render() gives for JSON values, from a plain null up to nested
 * objects. One parameterised body compares a row's value with its expected string, so a new case
 * is just a new row. The rows share no state and can run in any order.
 */
#include "services/mcp/debug_value.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quenlow::services::mcp {
namespace {

struct RenderCase {
  const char* name;
  nlohmann::json value;
  std::string expected;
};

class DebugRenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(DebugRenderTest, Renders) {
  EXPECT_EQ(debug_render(GetParam().value), GetParam().expected);
}

// The zero row passes the length 3, since without it the string would stop after "a". ErrorObject
// is parsed with "message" first but expected with "code" first, because nlohmann::json keeps
// object keys sorted.
const RenderCase kCases[] = {
    {"Null", nullptr, "Null"},
    {"True", true, "Bool(true)"},
    {"False", false, "Bool(false)"},
    {"Integer", -32601, "Number(-32601)"},
    {"Unsigned", 18446744073709551615u, "Number(18446744073709551615)"},
    {"Float", 1.5, "Number(1.5)"},
    {"WholeFloat", 2.0, "Number(2.0)"},
    {"Text", "a\tb\r\nc\"d\\e'f", R"(String("a\tb\r\nc\"d\\e'f"))"},
    {"Zero", std::string("a\0b", 3), R"(String("a\0b"))"},
    {"Controls", "\x1b\x7f\u0085\u200b", R"(String("\u{1b}\u{7f}\u{85}\u{200b}"))"},
    {"Unicode", "数据库 é 😀", R"(String("数据库 é 😀"))"},
    {"EmptyArray", nlohmann::json::array(), "Array []"},
    {"Array", nlohmann::json::array({1, "x", nullptr}), R"(Array [Number(1), String("x"), Null])"},
    {"EmptyObject", nlohmann::json::object(), "Object {}"},
    {"ErrorObject",
     nlohmann::json::parse(R"({"message":"bad \"x\"","code":-32602,"data":{"k":[true]}})"),
     R"(Object {"code": Number(-32602), "data": Object {"k": Array [Bool(true)]}, "message": String("bad \"x\"")})"},
    {"KeyEscaped", nlohmann::json::parse(R"({"a\nb":1})"), R"(Object {"a\nb": Number(1)})"},
};

INSTANTIATE_TEST_SUITE_P(Values, DebugRenderTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quenlow::services::mcp
