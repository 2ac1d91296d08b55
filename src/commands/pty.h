// The terminal session commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/command_spec.h"
#include "support/json/record.h"

namespace quenlow::core {
// Used only by reference here, so a declaration is enough and includers don't pull in the app
// header.
class App;
}
namespace quenlow::services::pty {
class PtySessions;
}

namespace quenlow::commands::pty {

// The id is chosen by the caller and is the key for later writes, resizes and the kill.
struct PtyCreateArgs {
  std::string id;
  // May be absent; pty_create hands the empty optional on instead of choosing a folder itself.
  std::optional<std::string> cwd;
  // Sizes are 16-bit, so 65535 is the largest that fits. Zero is not filtered out by the command
  // and reaches the session as given.
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  static constexpr auto json_record() {
    return json::record("PtyCreateArgs", json::field("id", &PtyCreateArgs::id),
                        json::field("cwd", &PtyCreateArgs::cwd),
                        json::field("cols", &PtyCreateArgs::cols),
                        json::field("rows", &PtyCreateArgs::rows));
  }
};

// `data` is the Base64 text of the bytes to type.
struct PtyWriteArgs {
  std::string id;
  std::string data;

  static constexpr auto json_record() {
    return json::record("PtyWriteArgs", json::field("id", &PtyWriteArgs::id),
                        json::field("data", &PtyWriteArgs::data));
  }
};

// Carries the full new size, not a difference: going from 80 to 100 columns sends 100, along with
// the row count even if that stays the same.
struct PtyResizeArgs {
  std::string id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  static constexpr auto json_record() {
    return json::record("PtyResizeArgs", json::field("id", &PtyResizeArgs::id),
                        json::field("cols", &PtyResizeArgs::cols),
                        json::field("rows", &PtyResizeArgs::rows));
  }
};

// For commands that need nothing but the session, such as pty_kill.
struct PtyIdArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("PtyIdArgs", json::field("id", &PtyIdArgs::id));
  }
};

// A session under `args.id` (an earlier one ends first); output and end as events.
void pty_create(core::App& app, services::pty::PtySessions& sessions, const PtyCreateArgs& args);
// The data is handed on still encoded; the command does not decode it.
void pty_write(services::pty::PtySessions& sessions, const PtyWriteArgs& args);
void pty_resize(services::pty::PtySessions& sessions, const PtyResizeArgs& args);
void pty_kill(services::pty::PtySessions& sessions, const PtyIdArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::pty
