// A tool as the model is shown it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/json/value.h"

namespace quenlow::services::agent {

struct ToolDefinition {
  std::string name;
  std::string description;
  json::Value parameters;  // the JSON schema of the arguments
};

}  // namespace quenlow::services::agent
