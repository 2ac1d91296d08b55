// The interface of every built-in tool, a call's arguments as its record, its outcome and the
// error a tool throws inside.
#pragma once

#include <any>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// What a call acts on, named by its tool's row from the call's record: the permission gate and
// the side effects of a success read it here, never a key of the raw arguments.
struct NamedCommand {  // Bash's command and its own folder
  std::string command;
  std::string cwd;  // empty: the run's folder
};
struct WrittenFile {  // the file Write or Edit writes, as given
  std::string path;
};
struct PresentedFiles {  // the files present_files shows, each "file_path" as given
  std::vector<std::string> paths;
};
using CallSubject = std::variant<std::monostate, NamedCommand, WrittenFile, PresentedFiles>;

// The command `subject` names; an empty one for a call that names none.
const NamedCommand& named_command(const CallSubject& subject);

// A call's arguments read once into its tool's record. A value of another type (or null) counts
// as absent: the member keeps its initial value.
struct ToolArgs {
  std::any record;                        // the tool's argument record
  std::vector<std::string_view> missing;  // fields the schema requires, absent or null, in order
  // What the call fails with before its body: the required text of the first field that did
  // not read, or the reader's error for a value it cannot take (nested too deep); empty: none.
  std::string failure;
  CallSubject subject;
};

// A built-in tool: one row of the registry's table, made by tool<&body>() (tool_row.h). Constant
// data; any thread may use it.
class Tool {
 public:
  // Reads a call's arguments into the tool's record; never throws for a value of any shape.
  using Reader = ToolArgs (*)(const json::Value& args);
  // Runs the body on a record `Reader` made: answers the success text or throws ToolError with
  // the error text (any other exception becomes a failure with its own text).
  using Runner = std::string (*)(const std::any& record, const ToolContext& context);
  // The JSON schema of the arguments, written once per process.
  using Schema = const json::Value& (*)();

  constexpr Tool(std::string_view name, std::string_view description, bool read_only, Schema schema,
                 Reader reader, Runner run)
      : name_(name),
        description_(description),
        read_only_(read_only),
        schema_(schema),
        read_(reader),
        run_(run) {}

  // The model-facing name; unique, compared byte for byte.
  std::string_view name() const { return name_; }
  // The text shown to the model.
  std::string_view description() const { return description_; }
  // The JSON schema object of the arguments: "type", "properties", "required".
  const json::Value& input_schema() const { return schema_(); }
  bool is_read_only() const { return read_only_; }

  // The call's parsed arguments (normally an object, any JSON value accepted) as the record.
  ToolArgs read(const json::Value& args) const { return read_(args); }

  // Runs one call read by `read` on the calling thread (the run's task) and answers its outcome:
  // the failure text when a required field did not read, else the body's. Never throws.
  ToolResult execute(const ToolArgs& args, const ToolContext& context) const;
  // `execute(read(args), context)`.
  ToolResult execute(const json::Value& args, const ToolContext& context) const;

 private:
  std::string_view name_;
  std::string_view description_;
  bool read_only_;
  Schema schema_;
  Reader read_;
  Runner run_;
};

}  // namespace quenlow::services::tools
