// The interface of every built-in tool, its outcome and the error a tool throws inside.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "support/json/value.h"

namespace quenlow::services::tools {

struct ToolContext;

// A tool's failure inside its body; its text is the error text, without any prefix (kept
// whole, NUL bytes of outside input included).
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(std::string text) : std::runtime_error(text), text_(std::move(text)) {}

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The outcome of one call: a success text or an error text, neither prefixed. The loops send a
// failure to the model as "Error: {text}".
class ToolResult {
 public:
  static ToolResult success(std::string text) { return ToolResult(true, std::move(text)); }
  static ToolResult failure(std::string text) { return ToolResult(false, std::move(text)); }

  bool ok() const { return ok_; }
  const std::string& text() const& { return text_; }
  std::string&& text() && { return std::move(text_); }

 private:
  ToolResult(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}

  bool ok_;
  std::string text_;
};

// A built-in tool: one row of the registry's table, made by tool<&body>() (tool_row.h). Constant
// data; any thread may use it.
class Tool {
 public:
  // Reads the call's arguments and runs the body: answers the success text or throws ToolError
  // with the error text (any other exception becomes a failure with its own text).
  using Runner = std::string (*)(const json::Value& args, const ToolContext& context);
  // The JSON schema of the arguments, written once per process.
  using Schema = const json::Value& (*)();

  constexpr Tool(std::string_view name, std::string_view description, bool read_only, Schema schema,
                 Runner run)
      : name_(name), description_(description), read_only_(read_only), schema_(schema), run_(run) {}

  // The model-facing name; unique, compared byte for byte.
  std::string_view name() const { return name_; }
  // The text shown to the model.
  std::string_view description() const { return description_; }
  // The JSON schema object of the arguments: "type", "properties", "required".
  const json::Value& input_schema() const { return schema_(); }
  bool is_read_only() const { return read_only_; }

  // Runs one call on the calling thread (the run's task) and answers its outcome; never throws.
  // `args` is the call's parsed arguments (normally an object, any JSON value accepted).
  ToolResult execute(const json::Value& args, const ToolContext& context) const;

 private:
  std::string_view name_;
  std::string_view description_;
  bool read_only_;
  Schema schema_;
  Runner run_;
};

}  // namespace quenlow::services::tools
