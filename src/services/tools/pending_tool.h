// A registry entry whose tool is not built yet: its definition as the model sees it, and every
// call answered "tool {name} is not available yet".
#pragma once

#include <string_view>

#include "services/tools/tool.h"

namespace quenlow::services::tools {

class PendingTool final : public Tool {
 public:
  using SchemaFn = json::Value (*)();

  constexpr PendingTool(std::string_view name, std::string_view description, SchemaFn schema,
                        bool read_only)
      : name_(name), description_(description), schema_(schema), read_only_(read_only) {}

  std::string_view name() const override { return name_; }
  std::string_view description() const override { return description_; }
  json::Value input_schema() const override { return schema_(); }
  bool is_read_only() const override { return read_only_; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override;

 private:
  std::string_view name_;
  std::string_view description_;
  SchemaFn schema_;
  bool read_only_;
};

}  // namespace quenlow::services::tools
