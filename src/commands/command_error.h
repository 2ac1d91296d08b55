// The failure a command body reports in its own words ("对话不存在"); the dispatcher rejects
// the call with its text, unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace quenlow::commands {

class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};

// The text of every command that finds no chat by the id it was given.
inline constexpr const char* kChatNotFound = "对话不存在";

}  // namespace quenlow::commands
