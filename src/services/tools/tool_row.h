// Declaring a built-in tool from its body: the body's argument record gives the schema the model
// sees and how the call's arguments are read; a row may name what the call acts on.
//
//   struct GlobArgs { std::string pattern; … static constexpr auto json_record() { … } };
//   std::string glob(const GlobArgs& args, const ToolContext& context);
//   tool<&glob>("Glob", kGlobDescription, kReadOnly)
//   tool<&run_bash, &bash_subject>("Bash", kBashDescription, kWrites)  // CallSubject of a BashCall
//
// Arguments are read as a lookup by JSON type would: a value of another type (or null) counts as
// absent, and an absent argument keeps the member's initial value, or fails the call with the
// field's required text when it has one (the first such field in record order).
#pragma once

#include <any>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "services/tools/tool.h"
#include "support/json/error.h"
#include "support/json/lookup.h"
#include "support/json/record.h"
#include "support/json/schema.h"
#include "support/json/type_info.h"
#include "support/json/value_reader.h"

namespace quenlow::services::tools {

inline constexpr bool kReadOnly = true;
inline constexpr bool kWrites = false;

// The record `Args` read from a call's arguments, with what ToolArgs reports of them.
template <json::JsonRecord Args>
struct ReadRecord {
  Args record{};
  std::vector<std::string_view> missing;
  std::string failure;
};

namespace tool_detail {

// Reads `value` into `member`; false when it does not fit (the reader's error kept in `failure`
// unless an earlier field failed).
template <class Member>
bool read_member(const json::Value& value, Member& member, std::string& failure) {
  try {
    json::ValueReader reader(value);
    Member read{};
    if (!json::read_lenient(reader, read)) return false;
    member = std::move(read);
    return true;
  } catch (const json::Error& error) {
    if (failure.empty()) failure = error.what();
    return false;
  }
}

template <json::JsonRecord Args, class Field>
void read_field(const json::Value& args, const Field& field, ReadRecord<Args>& out) {
  const json::Value* value = json::find_member(args, field.name);
  const bool given = value != nullptr && !value->is_null();
  if (!given && field.schema.required && !field.schema.hidden) out.missing.push_back(field.name);
  if (given && read_member(*value, out.record.*field.member, out.failure)) return;
  if (out.failure.empty()) out.failure = std::string(field.missing_text);
}

}  // namespace tool_detail

// Every field of `Args` from the call's arguments (see above), in record order; never throws.
template <json::JsonRecord Args>
ReadRecord<Args> read_record(const json::Value& args) {
  ReadRecord<Args> out;
  std::apply([&](const auto&... fields) { (tool_detail::read_field(args, fields, out), ...); },
             Args::json_record().fields);
  return out;
}

// The record `Args` from a call's arguments; throws ToolError with the failure of read_record.
template <json::JsonRecord Args>
Args read_tool_args(const json::Value& args) {
  ReadRecord<Args> read = read_record<Args>(args);
  if (!read.failure.empty()) throw ToolError(std::move(read.failure));
  return std::move(read.record);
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

template <json::JsonRecord Args, auto Subject>
ToolArgs read_args(const json::Value& args) {
  ReadRecord<Args> read = read_record<Args>(args);
  ToolArgs out;
  if constexpr (!std::is_null_pointer_v<decltype(Subject)>) out.subject = Subject(read.record);
  out.record = std::move(read.record);
  out.missing = std::move(read.missing);
  out.failure = std::move(read.failure);
  return out;
}

template <auto Body>
std::string run_body(const std::any& record, const ToolContext& context) {
  using Args = typename BodyOf<decltype(Body)>::ArgsType;
  return Body(std::any_cast<const Args&>(record), context);
}

}  // namespace tool_detail

// The row of a tool whose body is `std::string body(const Args&, const ToolContext&)`; `Subject`,
// when given, is `CallSubject subject(const Args&)`: what a call acts on (tool.h).
template <auto Body, auto Subject = nullptr>
constexpr Tool tool(std::string_view name, std::string_view description, bool read_only) {
  using Args = typename tool_detail::BodyOf<decltype(Body)>::ArgsType;
  return Tool(name, description, read_only, &tool_detail::schema_of<Args>,
              &tool_detail::read_args<Args, Subject>, &tool_detail::run_body<Body>);
}

}  // namespace quenlow::services::tools
