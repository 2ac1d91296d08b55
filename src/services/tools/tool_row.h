// Declaring a built-in tool from its body: the body's argument record gives the schema the model
// sees and how the call's arguments are read.
//
//   struct GlobArgs { std::string pattern; … static constexpr auto json_record() { … } };
//   std::string glob(const GlobArgs& args, const ToolContext& context);
//   tool<&glob>("Glob", kGlobDescription, kReadOnly)
//
// Arguments are read as a lookup by JSON type would: a value of another type (or null) counts as
// absent, and an absent argument keeps the member's initial value, or fails the call with the
// field's required text when it has one (the first such field in record order).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "services/tools/tool.h"
#include "support/json/lookup.h"
#include "support/json/record.h"
#include "support/json/schema.h"
#include "support/json/type_info.h"
#include "support/json/value_reader.h"

namespace quenlow::services::tools {

inline constexpr bool kReadOnly = true;
inline constexpr bool kWrites = false;

// The record `Args` from a call's arguments (see above); throws ToolError with a required text.
template <json::JsonRecord Args>
Args read_tool_args(const json::Value& args) {
  Args out{};
  std::apply(
      [&](const auto&... fields) {
        (
            [&](const auto& field) {
              using Member = typename std::remove_cvref_t<decltype(field)>::Member;
              const json::Value* value = json::find_member(args, field.name);
              if (value != nullptr && !value->is_null()) {
                json::ValueReader reader(*value);
                Member read{};
                if (json::read_lenient(reader, read)) {
                  out.*field.member = std::move(read);
                  return;
                }
              }
              if (!field.missing_text.empty()) throw ToolError(std::string(field.missing_text));
            }(fields),
            ...);
      },
      Args::json_record().fields);
  return out;
}

namespace tool_detail {

template <class Body>
struct BodyOf;
template <class Args>
struct BodyOf<std::string (*)(const Args&, const ToolContext&)> {
  using ArgsType = Args;
};

template <json::JsonRecord Args>
const json::Value& schema_of() {
  static const json::Value kSchema = json::json_schema(json::type_info<Args>());
  return kSchema;
}

template <auto Body>
std::string run_body(const json::Value& args, const ToolContext& context) {
  using Args = typename BodyOf<decltype(Body)>::ArgsType;
  return Body(read_tool_args<Args>(args), context);
}

}  // namespace tool_detail

// The row of a tool whose body is `std::string body(const Args&, const ToolContext&)`.
template <auto Body>
constexpr Tool tool(std::string_view name, std::string_view description, bool read_only) {
  using Args = typename tool_detail::BodyOf<decltype(Body)>::ArgsType;
  return Tool(name, description, read_only, &tool_detail::schema_of<Args>,
              &tool_detail::run_body<Body>);
}

}  // namespace quenlow::services::tools
