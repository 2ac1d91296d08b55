// Reading tool arguments by their JSON type: a value of another type counts as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/json/value.h"

namespace quenlow::services::tools {

// The member `key` when it is a string, else null.
const std::string* string_arg(const json::Value& args, const char* key);

// The first of "file_path", "path", "filePath" that is a non-empty string, else null.
const std::string* file_path_arg(const json::Value& args);

// The member `key` when it is a JSON integer from 0 up, else none.
std::optional<std::uint64_t> non_negative_integer_arg(const json::Value& args, const char* key);

// True only when the member `key` is JSON true.
bool true_arg(const json::Value& args, const char* key);

}  // namespace quenlow::services::tools
