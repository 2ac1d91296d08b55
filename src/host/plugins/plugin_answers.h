// The answers of the plugin commands that have a form of their own, with their codecs and
// descriptions for the contract.
#pragma once

#include <string>
#include <vector>

#include "support/json/codec.h"
#include "support/json/type_info.h"

namespace quenlow::host::plugins {

// What the open dialog chose: one path, or for a multiple choice the list of paths; none when
// the dialog was cancelled.
struct OpenDialogChoice {
  std::vector<std::string> paths;
  bool multiple = false;
};

}  // namespace quenlow::host::plugins

namespace quenlow::json {

// Written as null when cancelled, else as the list of a multiple choice or the one path; read
// back the same way.
template <>
struct Codec<host::plugins::OpenDialogChoice> {
  static void write(Writer& writer, const host::plugins::OpenDialogChoice& choice) {
    if (choice.paths.empty()) {
      writer.null();
    } else if (choice.multiple) {
      Codec<std::vector<std::string>>::write(writer, choice.paths);
    } else {
      writer.string(choice.paths.front());
    }
  }
  static void read(Reader& reader, host::plugins::OpenDialogChoice& out) {
    out = {};
    switch (reader.peek()) {
      case Kind::kNull:
        reader.read_null();
        break;
      case Kind::kString:
        out.paths.push_back(reader.read_string());
        break;
      case Kind::kArray:
        out.multiple = true;
        Codec<std::vector<std::string>>::read(reader, out.paths);
        break;
      default:
        reader.invalid_type("a path, a list of paths or null");
    }
  }
};

template <>
struct Describe<host::plugins::OpenDialogChoice> {
  static constexpr const TypeInfo* kChoices[] = {
      &type_info<std::string>(), &type_info<std::vector<std::string>>(), &kNullInfo};
  static constexpr TypeInfo kInfo{Shape::kOneOf, "OpenDialogChoice", nullptr, {}, {}, {}, kChoices};
};

}  // namespace quenlow::json
