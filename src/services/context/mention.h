// Mention tokens "@[kind:value]" that the chat input writes into a user message.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quenlow::services::context {

namespace mention {
struct File {
  std::string path;
};
struct Folder {
  std::string path;
};
struct Skill {
  std::string name;
};
struct Agent {
  std::string id;
};
struct Tool {
  std::string name;
};
// The value split at its last colon (both pieces the whole value when it has none).
struct McpServer {
  std::string left;
  std::string right;
};
struct Plugin {
  std::string left;
  std::string right;
};
// The value split at its first colon (both pieces the whole value when it has none).
struct Kb {
  std::string left;
  std::string right;
};
}  // namespace mention

// The variants in their declared order; the agent loop selects entries by variant.
using Mention = std::variant<mention::File, mention::Folder, mention::Skill, mention::Agent,
                             mention::Tool, mention::McpServer, mention::Plugin, mention::Kb>;

struct ParsedMentions {
  std::string text;               // the input without its mention tokens, trimmed
  std::vector<Mention> mentions;  // in order of appearance, repeats kept
};

// Finds every "@[kind:value]" token of the eight kinds; never fails. Any thread.
ParsedMentions parse_mentions(std::string_view text);

}  // namespace quenlow::services::context
