// The arguments of the plugin commands, as pages send them, read with the record layer.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::host::plugins {

// The window commands name the page's own window; they act on the calling window whatever
// the label says.
struct WindowArgs {
  std::optional<std::string> label;
  static constexpr auto json_record() {
    return json::record("WindowArgs", json::field("label", &WindowArgs::label));
  }
};

struct SetTitleArgs {
  std::optional<std::string> label;
  std::string value;
  static constexpr auto json_record() {
    return json::record("SetTitleArgs", json::field("label", &SetTitleArgs::label),
                        json::field("value", &SetTitleArgs::value));
  }
};

struct FilterArgs {
  std::string name;
  std::vector<std::string> extensions;
  static constexpr auto json_record() {
    return json::record("DialogFilter", json::field("name", &FilterArgs::name),
                        json::field("extensions", &FilterArgs::extensions));
  }
};

struct OpenOptionsArgs {
  std::optional<bool> directory;
  std::optional<bool> multiple;
  std::optional<std::string> title;
  std::optional<std::vector<FilterArgs>> filters;
  static constexpr auto json_record() {
    return json::record("OpenDialogOptions", json::field("directory", &OpenOptionsArgs::directory),
                        json::field("multiple", &OpenOptionsArgs::multiple),
                        json::field("title", &OpenOptionsArgs::title),
                        json::field("filters", &OpenOptionsArgs::filters));
  }
};

struct OpenArgs {
  std::optional<OpenOptionsArgs> options;
  static constexpr auto json_record() {
    return json::record("OpenDialogArgs", json::field("options", &OpenArgs::options));
  }
};

struct SaveOptionsArgs {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<FilterArgs>> filters;
  static constexpr auto json_record() {
    return json::record("SaveDialogOptions", json::field("title", &SaveOptionsArgs::title),
                        json::field("defaultPath", &SaveOptionsArgs::default_path),
                        json::field("filters", &SaveOptionsArgs::filters));
  }
};

struct SaveArgs {
  std::optional<SaveOptionsArgs> options;
  static constexpr auto json_record() {
    return json::record("SaveDialogArgs", json::field("options", &SaveArgs::options));
  }
};

struct ShellOpenArgs {
  std::string path;
  std::optional<std::string> with;
  static constexpr auto json_record() {
    return json::record("ShellOpenArgs", json::field("path", &ShellOpenArgs::path),
                        json::field("with", &ShellOpenArgs::with));
  }
};

struct ExitArgs {
  std::optional<std::int32_t> code;
  static constexpr auto json_record() {
    return json::record("ExitArgs", json::field("code", &ExitArgs::code));
  }
};

// A link scheme of the deep-link commands ("quenlow").
struct DeepLinkArgs {
  std::string protocol;
  static constexpr auto json_record() {
    return json::record("DeepLinkArgs", json::field("protocol", &DeepLinkArgs::protocol));
  }
};

struct EmitArgs {
  std::string event;
  json::Value payload;
  static constexpr auto json_record() {
    return json::record("EmitArgs", json::field("event", &EmitArgs::event),
                        json::field("payload", &EmitArgs::payload, json::kDefaulted));
  }
};

struct EmitToArgs {
  std::string target;
  std::string event;
  json::Value payload;
  static constexpr auto json_record() {
    return json::record("EmitToArgs", json::field("target", &EmitToArgs::target),
                        json::field("event", &EmitToArgs::event),
                        json::field("payload", &EmitToArgs::payload, json::kDefaulted));
  }
};

}  // namespace quenlow::host::plugins
