/*
 * Composes the texts of refused calls. The byte-body and missing-key helpers build only the detail
 * and leave the throw to refuse_argument, so their refusals share its prefix.
 */
#include "core/arguments.h"

#include <string>

namespace quenlow::core {

void refuse_argument(std::string_view key, std::string_view command, std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  throw RefusedCall(text);
}

void refuse_byte_body(std::string_view key, std::string_view command) {
  std::string detail = "command ";
  detail.append(command).append(" expected a value for key ").append(key);
  detail.append(" but the IPC call used a bytes payload");
  refuse_argument(key, command, detail);
}

void refuse_missing(std::string_view key, std::string_view command) {
  // Key "id" of command "open" gives the detail "command open missing required key id".
  std::string detail = "command ";
  detail.append(command).append(" missing required key ").append(key);
  refuse_argument(key, command, detail);
}

}  // namespace quenlow::core
