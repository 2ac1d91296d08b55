// Small readers of tool arguments and of outside JSON by type: a value of another type counts as
// absent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "services/tools/tool.h"
#include "support/json/value.h"

namespace quenlow::services::tools {

// The member `key` when it is a JSON integer from 0 up, else none.
std::optional<std::uint64_t> non_negative_integer_arg(const json::Value& args, const char* key);

// The first of a file tool's `file_path`, `path`, `filePath` that is non-empty, else null.
template <class Args>
const std::string* given_file_path(const Args& args) {
  for (const std::string* value : {&args.file_path, &args.path, &args.filePath}) {
    if (!value->empty()) return value;
  }
  return nullptr;
}

// What a call of a file-writing tool acts on: the file given_file_path names, none without one.
template <class Args>
CallSubject written_file(const Args& args) {
  const std::string* path = given_file_path(args);
  if (path == nullptr) return {};
  return WrittenFile{.path = *path};
}

}  // namespace quenlow::services::tools
