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

// A built-in tool: one constant object without state. Any thread may use it.
class Tool {
 public:
  Tool() = default;
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;
  virtual ~Tool() = default;

  // The model-facing name; unique, compared byte for byte.
  virtual std::string_view name() const = 0;
  // The text shown to the model.
  virtual std::string_view description() const = 0;
  // A new JSON schema object of the arguments: "type", "properties", "required".
  virtual json::Value input_schema() const = 0;
  virtual bool is_read_only() const = 0;

  // Runs one call on the calling thread (the run's task) and answers its outcome; never throws.
  // `args` is the call's parsed arguments (normally an object, any JSON value accepted).
  ToolResult execute(const json::Value& args, const ToolContext& context) const;

 protected:
  // The tool's body: answers the success text or throws ToolError with the error text. Any
  // other exception becomes a failure with its own text.
  virtual std::string run(const json::Value& args, const ToolContext& context) const = 0;
};

}  // namespace quenlow::services::tools
